/*
 * Shows the tuner that was found and holds a ping stream to it while the user decides. The stream
 * lives in the optional _liveCheck, so an empty optional means that none is open. A queued start
 * opens it once the page is mounted; the route's popped signal, both buttons and the destructor
 * close it through stopLiveCheck, which may therefore be called repeatedly.
 */
#include "setup/setup_tv_result.h"

#include "app/navigation/navigator.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "setup/handoff_page_column.h"
#include "setup/setup_tv_connect_completed.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace korvane::setup {

// "AB_12_34" gives "AB | 34", dropping the middle part. split returns at least one entry even for
// an empty string, so front and back are valid for every input.
QString SetupTvResult::serialText(const QString& deviceSerial) {
    const QStringList parts = deviceSerial.split(QLatin1Char('_'));
    return parts.front() + QStringLiteral(" | ") + parts.back();
}

SetupTvResult::SetupTvResult(SetupEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : ui::SettingPageBase(QString(), parent), _env(std::move(env)), _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("SetupTvResult"));
    QPointer<SetupTvResult> self(this);
    // The reader is shared and handed to the stream, so its liveness check goes through the
    // QPointer instead of a bare this.
    _reader = std::make_shared<ProviderStateReader>(*_env->scope,
                                                    [self] { return self && self->isMounted(); });
    const bool tv = ui::isTv();
    auto* body = new HandoffPageColumn(this);
    body->addGap(tv ? 16 : 32);
    body->addImage(QStringLiteral("images/ani_tuner-select.png"), QSizeF(285, 144));
    body->addGap(12);
    body->addText(QStringLiteral("Tarviko"), tv ? 24 : 16, 600);
    body->addText(serialText(_tuner.deviceSerial), tv ? 18 : 12, 400, HandoffPageColumn::kGrey)
        ->setObjectName(QStringLiteral("serialText"));
    body->addGap(40);
    body->addText(
        QStringLiteral("接続するチューナーが見つかりました。\n電源ランプがやわらかく変化し"
                       "ます。\n\nこのチューナーと接続しますか？"),
        tv ? 20 : 13);
    body->addStretch();
    _connect = ui::commonButtonInSetup(body, QStringLiteral("接続する"), [self] {
        if (self) self->_connect_();
    });
    _connect->setObjectName(QStringLiteral("connectButton"));
    body->addWidget(_connect);
    body->addGap(16);
    ui::SizedCommonButtonOptions other;
    other.state = ui::CommonButtonState::cancel;
    _other = ui::sizedCommonButton(
        body, QStringLiteral("別のチューナーと接続する"),
        [self] {
            if (self) self->_other_();
        },
        other);
    _other->setObjectName(QStringLiteral("otherTunerButton"));
    body->addWidget(_other);
    body->addGap(56);
    setBody(body);

    // Deferred because route() is needed here, and the page can be put on the navigator only after
    // its constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isMounted()) return;
        self->_connect->setFocus(Qt::OtherFocusReason);
        // The stream closes as soon as the page leaves the stack, not when it is deleted.
        connect(self->route(), &Route::popped, self, [self] { self->stopLiveCheck(); });
        self->startLiveCheck(self->_tuner.toHttpUrl());
    });
}

SetupTvResult::~SetupTvResult() { stopLiveCheck(); }

// Ends a running stream first, so at most one is open. If opening throws, the error is logged,
// _liveCheck stays empty and the page works on without a stream.
void SetupTvResult::startLiveCheck(const QString& address) {
    stopLiveCheck();
    try {
        _liveCheck.emplace(createPingDeviceDispatcher(address, _reader));
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("ping stream not opened: ") + QString::fromUtf8(e.what()),
                  QStringLiteral("setup"));
        return;
    }
    QPointer<SetupTvResult> self(this);
    // Items carry nothing; an error or the tuner's end leaves the page usable.
    _liveCheck->onMessage([](const dovur::v1::PingDeviceResponse&) {})
        .onError([self](const GrpcError& error) {
            qDebug().noquote() << "pingDevice error:" << error.text();
            // The stream has ended by itself, so it is dropped without cancel. isLiveChecking then
            // reports false.
            if (self) self->_liveCheck.reset();
        })
        .onDone([self] {
            qDebug().noquote() << "pingDevice closed";
            if (self) self->_liveCheck.reset();
        });
}

void SetupTvResult::stopLiveCheck() {
    if (!_liveCheck) return;
    _liveCheck->cancel();
    _liveCheck.reset();
}

// The stream is stopped before the mounted check, so it ends even when no navigation follows.
void SetupTvResult::_connect_() {
    stopLiveCheck();
    if (!isMounted()) return;
    Navigator::of(this)->push(new SetupTvConnectCompleted(_env, _tuner));
}

// The pop can raise popped and so call stopLiveCheck again; that second call finds _liveCheck
// empty and returns.
void SetupTvResult::_other_() {
    stopLiveCheck();
    if (!isMounted()) return;
    popIfCurrent(this);
}

}  // namespace korvane::setup
