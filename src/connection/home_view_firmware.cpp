// The home view's forced-update check: a tuner whose firmware is older than the forced
// version is updated before anything else, unless it is reached from outside, records or
// is about to record, or a video plays.

#include "app/navigation/navigator.h"
#include "connection/grpc_firmware_tuner_calls.h"
#include "connection/home_view.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/dialogs.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Shared by the refusal dialogs, which show it as their title.
const QString kNewFirmwareTitle = QStringLiteral("最新のファームウェアがあります");

// The versions under the blocking dialog's title.
QWidget* versionContent(const FwCheckResult& r, QWidget* context) {
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(context).textTheme.bodyMedium, 12, 400);
    look.color = QColor(0xEC, 0xED, 0xEE);
    l->addWidget(new ui::TextView(QStringLiteral("バージョン:"), look, box));
    // The two-argument arg fills both places in one pass, so version strings are never searched
    // for markers themselves. Latest "2.1" on a tuner with "2.0" gives "2.1  (現在: 2.0)".
    auto* version = new ui::TextView(
        QStringLiteral("%1  (現在: %2)").arg(r.latestVersion, r.deviceVersion), look, box);
    version->setContentsMargins(12, 0, 0, 0);
    l->addWidget(version);
    // An empty release note leaves out its heading as well.
    if (!r.releaseNote.isEmpty()) {
        l->addWidget(new ui::TextView(QStringLiteral("更新内容:"), look, box));
        look.font = ui::styleFont(ui::themeOf(context).textTheme.bodyMedium, 11, 400);
        l->addWidget(new ui::TextView(r.releaseNote, look, box));
    }
    // Caps the box, so a long release note cannot stretch the dialog.
    box->setMaximumHeight(180);
    return box;
}

}  // namespace

void HomeView::checkFirmware() {
    // _fwChecked ends the check for good, while _fwChecking holds off further triggers as long as
    // a call, dialog or update page is open. A path that ends without clearing _fwChecking blocks
    // later checks.
    if (!_config.firmwareUpdatePage || _fwChecked || _fwChecking) return;
    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    if (devices.isEmpty()) return;
    _fwChecking = true;
    // The outside flag and the tuner are taken now, so the callbacks judge the connection the
    // check began with.
    const bool remote = _scope.read(outsideConnectProvider).value();
    const DiscoveredDevice tuner = devices.front();
    // Made on the first check and reused. The information object holds a raw pointer to _fwCalls,
    // which must therefore stay in place while calls run.
    if (_firmware == nullptr) {
        _fwCalls =
            std::make_unique<GrpcFirmwareTunerCalls>(std::make_shared<ProviderStateReader>(_scope));
        _firmware =
            new FirmwareInformation(FirmwareSettings::fromConfig(),
                                    &_scope.read(tunerIdentityProbeProvider), _fwCalls.get(), this);
    }
    QPointer<HomeView> self(this);
    // The flags change only once the user closes the dialog, so a trigger arriving meanwhile
    // cannot open a second one.
    auto refused = [self](const QString& message) {
        ui::DialogMessage1TextOptions o;
        o.closeButtonLabel = QStringLiteral("OK");
        ui::dialogMessage1Text(self, message, kNewFirmwareTitle, o).then(self, [self] {
            self->_fwChecked = true;
            self->_fwUpdatePending = true;
            self->_fwChecking = false;
        });
    };
    _firmware->existNewCore(
        tuner.toHttpUrl(), [self, remote, tuner, refused](const FwCheckResult& r) {
            // The view may have been destroyed while the tuner was answering.
            if (!self) return;
            if (r.status != FwVersion::existForceUpdateVersion) {
                self->_fwChecked = true;
                self->_fwUpdatePending = false;
                self->_fwChecking = false;
                return;
            }
            // Asked again at a later trigger.
            if (self->_config.isVideoPlaying && self->_config.isVideoPlaying()) {
                // _fwChecked stays false, so the next call of checkFirmware repeats the whole
                // check, version call included.
                self->_fwChecking = false;
                return;
            }
            if (remote) {
                refused(QStringLiteral(
                    "宅外からチューナに接続中のため、ファームウェアの更新を行えませんでした。\n"
                    "宅内でアプリを再起動して更新を行ってください。"));
                return;
            }
            // Asked last, because only a forced update that nothing else rules out needs the
            // tuner's own consent.
            self->_firmware->canUpdateFw(tuner.toHttpUrl(), [self, tuner, r, refused](bool can) {
                if (!self) return;
                if (!can) {
                    refused(QStringLiteral(
                        "録画中または予約開始直前のためファームウェアの更新を行えませんでした。\n"
                        "録画や予約がない時間にアプリを再起動して更新を行ってください。"));
                    return;
                }
                self->_fwChecked = true;
                // The dialog takes the handle by reference; the copy held by the callback keeps it
                // alive until the dialog has closed.
                auto handle = std::make_shared<ui::DialogHandle>();
                ui::dialogBlockingMessage(self, *handle, versionContent(r, self))
                    .then(self, [self, tuner, handle] {
                        // Without a navigator the update page cannot be opened, so both flags are
                        // cleared and a later trigger starts over.
                        Navigator* nav = Navigator::of(self);
                        if (nav == nullptr) {
                            self->_fwChecked = false;
                            self->_fwChecking = false;
                            return;
                        }
                        Route* route = nav->push(self->_config.firmwareUpdatePage(tuner));
                        route->whenPopped(self, [self](const QVariant&) {
                            // Closing the update page also closes whatever pages remain above the
                            // first one.
                            if (Navigator* n = Navigator::of(self)) n->popToFirst();
                            self->_fwChecking = false;
                        });
                    });
            });
        });
}

}  // namespace korvane
