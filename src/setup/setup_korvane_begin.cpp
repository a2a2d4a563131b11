/*
 * Builds the page for a tuner just found and decides which setup page follows. Its checks start
 * from a zero timer and run as a chain of callbacks: firmware status, terrestrial channels, then
 * the area code, whose reply clears _loading and enables the button. Pressing the button closes
 * the ping stream, checks the firmware afresh and leads to the update page, the list of existing
 * channels or the area page. The callbacks hold a QPointer, since a reply may arrive after the
 * page is gone.
 */
#include "setup/setup_korvane_begin.h"

#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "setup/setup_korvane_area.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_update_firmware.h"
#include "store/channels/channel_list_loader.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>

namespace korvane::setup {

namespace {
const QString kCategory = QStringLiteral("setup");
}

SetupKorvaneBegin::SetupKorvaneBegin(SetupEnvPtr env, DiscoveredDevice device, QWidget* parent)
    : SetupPage(
          std::move(env), ui::isTv() ? AppBar::none : AppBar::back,
          [this] {
              stopLiveCheck();
              if (Navigator* nav = navigator()) nav->pop();
          },
          parent),
      _device(std::move(device)) {
    setObjectName(QStringLiteral("SetupKorvaneBegin"));
    // The parameter env hides the accessor of that name and has already been moved from, hence
    // this->env().
    ProviderScope& scope = *this->env()->scope;
    QPointer<SetupKorvaneBegin> self(this);
    _reader =
        std::make_shared<ProviderStateReader>(scope, [self] { return self && self->isMounted(); });
    _firmware = new FirmwareInformation(FirmwareSettings::fromConfig(),
                                        &scope.read(tunerIdentityProbeProvider), nullptr, this);

    addGap(40);
    addCentred(assetImage(QStringLiteral("images/ani_tuner-select.png"), QSize(285, 144), this));
    addGap(12);
    addText(QStringLiteral("Tarviko"), 16, 600);
    auto* serial = addText(_device.deviceSerial, 12, 400, QColor(0x8E, 0x90, 0x99));
    auto look = serial->look();
    look.lineHeight = 1.8;
    serial->setLook(look);
    addGap(80);
    addText(
        QStringLiteral(
            "チューナーが見つかりました。\n電源ランプがやわらかく変化します。\n\nこのチューナーをセ"
            "ットアップします。"),
        12);
    addStretch();
    _next = ui::commonButtonInSetup(
        this, QStringLiteral("情報取得中..."),
        [self] {
            if (self) self->nextPage();
        },
        std::nullopt, false);
    _next->setObjectName(QStringLiteral("nextButton"));
    addCentred(_next);
    addGap(56);

    // _startChecks looks up the page's route, which can't exist while the constructor is still
    // running.
    QTimer::singleShot(0, this, [self] {
        if (self) self->_startChecks();
    });
}

SetupKorvaneBegin::~SetupKorvaneBegin() { stopLiveCheck(); }

// Closes the old stream first, so at most one is held when the return from the update page opens
// it again. If opening throws, _liveCheck stays empty and the page works on without the ping.
void SetupKorvaneBegin::startLiveCheck(const QString& address) {
    stopLiveCheck();
    try {
        _liveCheck.emplace(createPingDeviceDispatcher(address, _reader));
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("ping stream not opened"), kCategory, QString::fromUtf8(e.what()));
        return;
    }
    QPointer<SetupKorvaneBegin> self(this);
    // Items carry nothing; an error ends the check quietly, without a retry.
    _liveCheck->onMessage([](const dovur::v1::PingDeviceResponse&) {})
        .onError([self](const GrpcError&) {
            if (self) self->_liveCheck.reset();
        })
        .onDone([] {});
}

void SetupKorvaneBegin::stopLiveCheck() {
    if (!_liveCheck) return;
    _liveCheck->cancel();
    _liveCheck.reset();
}

// Stores the result before calling then, because nextPage reads _fwCheckResult there. When the
// page has gone, then is not called, which is why the continuations use self without testing it
// first.
void SetupKorvaneBegin::_checkFirmware(std::function<void()> then) {
    QPointer<SetupKorvaneBegin> self(this);
    _firmware->existNewCore(_device.toHttpUrl(), [self, then](const FwCheckResult& result) {
        if (!self || !self->isMounted()) return;
        self->_fwCheckResult = result;
        then();
    });
}

void SetupKorvaneBegin::_startChecks() {
    if (!isMounted()) return;
    // The stream closes as soon as the page leaves the stack, not when it is deleted later.
    if (Route* route = navigator()->routeOf(this))
        connect(route, &Route::popped, this, [this] { stopLiveCheck(); });
    const QString address = _device.toHttpUrl();
    startLiveCheck(address);
    QPointer<SetupKorvaneBegin> self(this);
    _checkFirmware([self, address] {
        // The chain goes on here whatever the firmware status was. One terrestrial channel is
        // enough to lead the user through the list of existing channels later.
        store::fetchChannelList(address, self->_reader, WaveSource::TR)
            .then(self,
                  [self, address](const QList<QVariantMap>& channels) {
                      if (!self->isMounted()) return;
                      if (!channels.isEmpty()) self->_hasScannedChannels = true;
                      callCdsGetTunerInfoProperty(address, self->_reader, {})
                          .then(self, [self](const dovur::v1::CdsGetTunerInfoProperty& reply) {
                              if (!self->isMounted()) return;
                              // Only a reply that succeeded names the area; a failed one keeps
                              // 東京.
                              if (reply.resultcode() == 0 && reply.has_property())
                                  self->_areaCode = static_cast<int>(reply.property().krareacode());
                              // Reached for a failed reply as well, so a nonzero resultcode still
                              // enables the button, with _areaCode left at 23.
                              self->_loading = false;
                              self->_setBusy(false);
                          });
                  })
            .onError([](const std::exception_ptr&) {});
    });
}

// The label follows _loading alone, the button needs both: during nextPage _loading is false and
// busy is true, so it reads "次へ" but is disabled.
void SetupKorvaneBegin::_setBusy(bool busy) {
    _next->setLabel(_loading ? QStringLiteral("情報取得中...") : QStringLiteral("次へ"));
    _next->setValid(!_loading && !busy);
}

void SetupKorvaneBegin::nextPage() {
    if (_loading || _inNextPage || !isMounted()) return;
    // The firmware check may take up to 10 s: the button stays disabled so the next page
    // is pushed once.
    _inNextPage = true;
    _setBusy(true);
    stopLiveCheck();
    QPointer<SetupKorvaneBegin> self(this);
    _checkFirmware([self] {
        self->_inNextPage = false;
        self->_setBusy(false);
        const FwVersion v = self->_fwCheckResult.status;
        // unknown is treated like latest, so a check without a clear answer does not hold up the
        // setup.
        if (v == FwVersion::latest || v == FwVersion::unknown) {
            self->_afterFirmware();
            return;
        }
        // An update is offered: finishing or skipping it goes on; leaving it keeps the
        // user here with the lamp lit again.
        Route* route = self->pushPage(new SetupUpdateFirmware(
            self->env(), self->_device, true, true, [self](const DiscoveredDevice& moved) {
                // The ping, the next firmware check and the pages pushed later then use the
                // changed device.
                if (self) self->_device = moved;
            }));
        if (route == nullptr) return;
        route->whenPopped(self, [self](const QVariant& result) {
            if (!self || !self->isMounted()) return;
            // An invalid QVariant means the page was popped without a result. A valid one goes on
            // whatever its value, even false.
            if (!result.isValid()) {
                self->startLiveCheck(self->_device.toHttpUrl());
                return;
            }
            self->_afterFirmware();
        });
    });
}

void SetupKorvaneBegin::_afterFirmware() {
    QPointer<SetupKorvaneBegin> self(this);
    if (_hasScannedChannels) {
        // The channels the tuner already has: "もう一度スキャンする" answers true and leads to
        // the area page; back answers false and the user stays here.
        Route* route = pushPage(new SetupKorvaneChannelList(env(), _device, true, true, false));
        if (route == nullptr) return;
        // The list page was opened with existingChannels true, so it answers with a bool. A pop
        // without an answer converts to false and also keeps the user here.
        route->whenPopped(this, [self](const QVariant& rescan) {
            if (self && self->isMounted() && rescan.toBool()) self->_openArea();
        });
        return;
    }
    _openArea();
}

// SetupKorvaneChannelList::returnScanPage pops back to this route name, so the two strings must
// stay equal.
void SetupKorvaneBegin::_openArea() {
    pushPage(new SetupKorvaneArea(env(), _device, _areaCode, false, false, true),
             QStringLiteral("/setup_scan_root"));
}

}  // namespace korvane::setup
