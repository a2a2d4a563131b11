/*
 * Builds the waiting page, starts the hand-off server and then the SSDP responder, and turns the
 * first delivered tuner into the result page. The constructor calls _start at once; a failure
 * there goes to _fail, which stops what already runs and shows the reason. A delivered tuner comes
 * through the server's callback to _onHandoff, and from then on _handingOff blocks further
 * hand-offs and the back key. Failure, hand-off, back and the destructor each call _stop, so it
 * can run more than once for one page.
 */
#include "setup/handoff_wait_screen.h"

#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/lan_handoff_server.h"
#include "connection/ssdp_message.h"
#include "connection/ssdp_responder.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "host/device_methods.h"
#include "setup/handoff_page_column.h"
#include "setup/setup_tv_result.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>

namespace korvane::setup {

namespace {

const QString kCategory = QStringLiteral("HandoffWait");
void trace(const QString& line) {
    Logger::trace(QStringLiteral("[HandoffWait] ") + line, kCategory);
}

}  // namespace

HandoffWaitScreen::HandoffWaitScreen(SetupEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("スマホ／タブレットからの接続を待っています"), parent),
      _env(std::move(env)) {
    setObjectName(QStringLiteral("HandoffWaitScreen"));
    setDirectPop(false);
    setTvTopGap(true);
    const bool tv = ui::isTv();
    auto* body = new HandoffPageColumn(this);
    body->addGap(tv ? 24 : 32);
    body->addImage(QStringLiteral("images/illust_send.png"), QSizeF(400, 240));
    body->addGap(32);
    body->addText(
        QStringLiteral("スマホ／タブレットのZelアプリを開き、設定から「チューナー接続情報の共有」を"
                       "選んで、この端末を指定してください。"),
        tv ? 20 : 14);
    body->addGap(16);
    body->addText(QStringLiteral("※スマホ／タブレットと、この端末が同じネットワークに\n　接続され"
                                 "ている必要があります。"),
                  tv ? 16 : 12, 400, HandoffPageColumn::kGrey);
    body->addGap(24);
    _failureLine = body->addText(QString(), tv ? 16 : 12, 500, ui::themeOf(this).colorScheme.error);
    _failureLine->setObjectName(QStringLiteral("handoffFailure"));
    _failureLine->hide();
    body->addStretch();
    setBody(body);

    QPointer<HandoffWaitScreen> self(this);
    // Comes after the body is built, because a failed start writes to _failureLine at once.
    _start();
    // The TV's name goes into the answers; without one they carry none.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        host::DeviceMethods* device = HlsProxyServerLifecycleManager::instance().deviceMethods();
        if (device == nullptr) return;
        self->_deviceName = device->getDeviceName();
        // The responder is null when the HTTP server did not start, since _start returns before
        // making it.
        if (self->_ssdp) self->_ssdp->setDeviceName(self->_deviceName);
    });
}

HandoffWaitScreen::~HandoffWaitScreen() { _stop(); }

bool HandoffWaitScreen::isListening() const {
    return _server && _server->isRunning() && _ssdp && _ssdp->isRunning();
}

quint16 HandoffWaitScreen::port() const { return _server ? _server->port() : 0; }

void HandoffWaitScreen::_start() {
    trace(QStringLiteral("_start begin"));
    ProviderScope& scope = *_env->scope;
    QPointer<HandoffWaitScreen> self(this);
    _server = std::make_unique<LanHandoffServer>(
        _env->handoff, _env->lan.interfaces, &scope.read(tunerIdentityProbeProvider),
        [self](const QVariantMap&, const DiscoveredDevice& tuner) {
            // The callback belongs to the server, so it checks that the page still exists before
            // calling into it.
            if (self) self->_onHandoff(tuner);
        });
    QString error;
    if (!_server->start(&error)) {
        _fail(QStringLiteral("HTTP server: ") + error);
        return;
    }
    trace(QStringLiteral("HTTP server started port=%1").arg(_server->port()));
    // The responder is built with the port of the running server, so it cannot be made any
    // earlier.
    _ssdp = std::make_unique<SsdpResponder>(_env->lan, ssdp::kTvUniqueServiceName, _server->port());
    if (_deviceName) _ssdp->setDeviceName(_deviceName);
    if (!_ssdp->start(&error)) {
        // This also takes down the HTTP server that has already started, through _stop in _fail.
        _fail(QStringLiteral("SSDP responder: ") + error);
        return;
    }
    trace(QStringLiteral("SSDP responder started"));
}

void HandoffWaitScreen::_fail(const QString& reason) {
    trace(QStringLiteral("_start FAILED: ") + reason);
    // Nothing half-started stays behind a page that cannot be reached.
    _stop();
    _failure = reason;
    _failureLine->setText(
        QStringLiteral("接続を待つことができません（%1）。\n戻ってもう一度お試しく"
                       "ださい。")
            .arg(reason));
    _failureLine->show();
}

void HandoffWaitScreen::_stop() {
    // The responder stops first, so that no answer names a server that is already closed. Both
    // objects stay allocated, so server() and responder() still return them afterwards.
    if (_ssdp) _ssdp->stop();
    if (_server) _server->stop();
}

void HandoffWaitScreen::_onHandoff(const DiscoveredDevice& tuner) {
    if (_handingOff || !isMounted()) return;
    // Set before the server stops and the signal goes out, so a second delivery during either is
    // dropped by the check above.
    _handingOff = true;
    _stop();
    emit takingOver(tuner);
    // The result page takes this page's place: back from it goes to the start page.
    QPointer<HandoffWaitScreen> self(this);
    // The page change waits for the next turn of the event loop: this method runs inside the
    // server's callback, and replacing the page can destroy it together with the server it owns.
    QTimer::singleShot(0, this, [self, tuner] {
        if (!self) return;
        Navigator* nav = Navigator::of(self);
        Route* mine = self->route();
        // The page may have lost its place in the navigator in the meantime; then nothing is
        // pushed.
        if (nav == nullptr || mine == nullptr || !mine->isActive()) return;
        nav->pushAndRemoveUntil(new SetupTvResult(self->_env, tuner),
                                [mine](Route* r) { return r != mine; });
    });
}

Future<bool> HandoffWaitScreen::onBackPressed() {
    // A hand-off being taken over finishes first.
    if (_handingOff) return makeReadyFuture(false);
    _stop();
    return makeReadyFuture(isMounted());
}

}  // namespace korvane::setup
