/*
 * Drives a tuner's firmware update as a small state machine whose texts, picture and buttons all
 * follow from _state through _setState. The main button enters nextView, which checks versions and
 * readiness before _updateProcess sends the command. Once the tuner accepts it, _startPolling asks
 * repeatedly for the installed version until _finishPoll moves the page to the end state or
 * reports a failure. While the update runs, regular connection updates are switched off;
 * _updateSent and _resumed make sure that _resumeSupervisor hands control back just once per
 * accepted command. Layout is separate: _applyHeight adapts sizes to the window, whatever the
 * state.
 */
#include "setup/setup_update_firmware.h"

#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "connection/discover_device.h"
#include "connection/grpc_firmware_tuner_calls.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "tuner/grpc_request.h"
#include "tuner/polling_service.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

using ui::FwUpdateState;

namespace {

const QString kCategory = QStringLiteral("setup");

// There is no default label, so a compiler that checks switches can point out a new FwUpdateState
// that lacks a title. The return after the switch covers values outside the enumerators. explainOf
// and mainLabelOf are built the same way.
QString titleOf(FwUpdateState s) {
    switch (s) {
        case FwUpdateState::begin:
            return QStringLiteral("最新のファームウェアを\nご利用いただけます");
        case FwUpdateState::wait:
            return QStringLiteral("ファームウェア更新中");
        case FwUpdateState::end:
            return QStringLiteral("ファームウェアの更新が\n完了しました");
        case FwUpdateState::skip:
            return QStringLiteral("後ほど、ファームウェアを\n更新してください");
        case FwUpdateState::error:
            return QStringLiteral("チューナーが正常に応答していない\n可能性があります");
    }
    return {};
}

QString explainOf(FwUpdateState s, bool inSetup) {
    switch (s) {
        case FwUpdateState::begin:
            return QStringLiteral(
                "より快適にお使いいただくため、\n最新のファームウェアをご用意しました。\n更新は約3"
                "〜5分で完了します。");
        case FwUpdateState::wait:
            return QStringLiteral("約3〜5分で完了します、しばらくお待ちください...");
        case FwUpdateState::end:
            // Outside the first setup there is nothing to continue, so the explanation stays
            // empty.
            return inSetup ? QStringLiteral("初回設定を続けます。") : QString();
        case FwUpdateState::skip:
            return QStringLiteral(
                "より快適にお使いいただくため、\n最新のファームウェア更新をご用意しました。\n\n録画"
                "中または録画開始直前のため更新できません。\n後ほどアップデートを行ってください。");
        case FwUpdateState::error:
            return QStringLiteral(
                "ファームウェアの更新が5分以上経過しても完了しない場合は、次の手順を試してください"
                "。\n\n1. 電源プラグを抜き、数秒後に再び差し込んでください。\n\n2. "
                "チューナーの電源ランプが点灯するまでお待ちください。\n\n3. "
                "アプリを再起動してください。");
    }
    return {};
}

QString mainLabelOf(FwUpdateState s) {
    switch (s) {
        case FwUpdateState::begin:
            return QStringLiteral("アップデートを開始する");
        case FwUpdateState::wait:
            return QStringLiteral("5分以上経過しても更新が完了しない");
        case FwUpdateState::end:
            return QStringLiteral("次へ");
        case FwUpdateState::skip:
            return QStringLiteral("スキップ");
        case FwUpdateState::error:
            return QStringLiteral("戻る");
    }
    return {};
}

}  // namespace

SetupUpdateFirmware::SetupUpdateFirmware(SetupEnvPtr env, DiscoveredDevice device, bool canGoBack,
                                         bool inSetup,
                                         std::function<void(const DiscoveredDevice&)> onMoved,
                                         QWidget* parent)
    : SetupPage(
          std::move(env), AppBar::back, [this] { _back(); }, parent),
      _target(std::move(device)),
      _canGoBack(canGoBack),
      _inSetup(inSetup),
      _onMoved(std::move(onMoved)) {
    // The widgets are created first, then _setState fills them and _applyHeight sizes them. Both
    // use members such as _gaps, _warningRows and _unsolved, so they can run only after the whole
    // column has been built.
    setObjectName(QStringLiteral("SetupUpdateFirmware"));
    ProviderScope& scope = *this->env()->scope;
    QPointer<SetupUpdateFirmware> self(this);
    _reader =
        std::make_shared<ProviderStateReader>(scope, [self] { return self && self->_alive(); });
    _calls = std::make_unique<GrpcFirmwareTunerCalls>(_reader);
    _firmware =
        new FirmwareInformation(FirmwareSettings::fromConfig(),
                                &scope.read(tunerIdentityProbeProvider), _calls.get(), this);
    _scanner = new DeviceScanController(DiscoveryContext{this->env()->lan,
                                                         nullptr,
                                                         &scope.read(connectedDevicesProvider),
                                                         &scope.read(tunerIdentityProbeProvider),
                                                         {}},
                                        this);
    _poll = new PollingService(QStringLiteral("firmware update"), this);
    // Only a hidden or suspended app idles the poll, not one that merely lost the focus.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // _pollCycle reads this flag. A window that is merely inactive keeps _active true, so the
        // update is still followed while the user works in another window.
        _active = s != Qt::ApplicationSuspended && s != Qt::ApplicationHidden;
    });

    // Each entry holds the spacer, its normal height and its compact height; _applyHeight switches
    // between the two.
    _gaps.push_back({addGap(24), 24, 8});
    _title = addText(titleOf(_state), 24, 600);
    _title->setFixedWidth(354);
    column()->setAlignment(_title, Qt::AlignHCenter);
    _gaps.push_back({addGap(16), 16, 8});
    _image = new QWidget(this);
    auto* il = new QVBoxLayout(_image);
    il->setContentsMargins(0, 0, 0, 0);
    // The object name equals the asset path. _setState compares it with the wanted path to choose
    // the visible picture, so both lists of names must match.
    for (const char* name :
         {"images/fw_update_begin.png", "images/fw_update_wait.png", "images/fw_update_end.png"}) {
        QWidget* img = assetImage(QString::fromLatin1(name), QSize(284, 144), _image);
        img->setObjectName(QString::fromLatin1(name));
        il->addWidget(img, 0, Qt::AlignHCenter);
    }
    addCentred(_image);
    _gaps.push_back({addGap(16), 16, 8});
    _explain = addText(explainOf(_state, _inSetup), 12);
    _explain->setFixedWidth(354);
    column()->setAlignment(_explain, Qt::AlignHCenter);
    _gaps.push_back({addGap(16), 16, 8});
    _warning = new QWidget(this);
    _warning->setObjectName(QStringLiteral("firmWarning"));
    _warning->setStyleSheet(QStringLiteral(
        "#firmWarning { background: #1B1B1C; border: 1px solid #414146; border-radius: 12px; }"));
    _warning->setFixedWidth(354);
    auto* wl = new QVBoxLayout(_warning);
    wl->setContentsMargins(16, 12, 16, 12);
    ui::TextLook look;
    look.font = ui::styleFont(ui::themeOf(this).textTheme.bodyMedium, 12, 400);
    look.color = QColor(0xEC, 0xED, 0xEE);
    look.lineHeight = 1.5;
    _warningText = new ui::TextView({}, look, _warning);
    _warningText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    wl->addWidget(_warningText);
    // The same look is reused for the rows below, changed only to a dimmer colour. The rows are
    // collected in _warningRows so that _applyHeight can rescale their font.
    look.color = QColor(0x8E, 0x90, 0x99);
    for (const QString& t :
         {QStringLiteral("アプリを終了したり、バックグラウンドへ移動しないでください"),
          QStringLiteral("チューナーの電源やネットワーク接続を切らないでください")}) {
        auto* row = new QWidget(_warning);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 4, 0, 0);
        rl->addWidget(assetImage(QStringLiteral("images/no_entry.svg"), QSize(16, 16), row), 0,
                      Qt::AlignTop);
        auto* tv = new ui::TextView(t, look, row);
        tv->setFixedWidth(290);
        rl->addWidget(tv, 1);
        wl->addWidget(row);
        _warningRows.push_back(tv);
    }
    addCentred(_warning);
    addStretch();
    _main = ui::commonButtonInSetup(this, mainLabelOf(_state), [self] {
        if (!self) return;
        // In the error state this button is the way back. nextView does nothing there, so the
        // press has to go to _back.
        if (self->_state == FwUpdateState::error) {
            self->_back();
        } else {
            self->nextView();
        }
    });
    _main->setObjectName(QStringLiteral("mainButton"));
    addCentred(_main);
    _gaps.push_back({addGap(12), 12, 8});
    _unsolved = ui::commonButtonInSetup(
        this, QStringLiteral("解決できない"),
        [self] {
            if (self) (void)ui::showWebDialog(self, self->env()->settings.supportUrl);
        },
        ui::CommonButtonState::normal);
    _unsolved->setObjectName(QStringLiteral("unsolvedButton"));
    addCentred(_unsolved);
    _gaps.push_back({addGap(56), 56, 16});
    _setState(FwUpdateState::begin);
    _applyHeight();

    // Waits for the event loop because the route can be found only after the page has been pushed,
    // which cannot happen before the constructor returns. _firstCheck starts here too, after the
    // pop handler is in place.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (Navigator* nav = self->navigator()) {
            if (Route* route = nav->routeOf(self)) {
                route->setPopHandler([self] {
                    if (!self) return;
                    // The same condition shows the back button in _setState, so change both
                    // together. In wait, end and skip a pop request is ignored, and the user
                    // leaves end or skip with the main button.
                    if ((self->_state == FwUpdateState::begin && self->_canGoBack) ||
                        self->_state == FwUpdateState::error)
                        self->_back();
                });
            }
        }
        self->_firstCheck();
    });
}

// _poll is a child object and is deleted only later by the QObject base, so it is still valid
// here. After a normal _leave, _updateSent is already false and nothing is resumed twice.
SetupUpdateFirmware::~SetupUpdateFirmware() {
    _poll->stopPolling();
    // Closed while the update ran (or looked stuck): the supervisor goes on.
    if (_updateSent) _resumeSupervisor();
}

QString SetupUpdateFirmware::titleText() const { return _title->text(); }

// Sets the state and refreshes everything that depends on it, so _state should change only through
// here. It starts no work itself: calls, polling and the supervisor are left to the callers.
void SetupUpdateFirmware::_setState(FwUpdateState state) {
    _state = state;
    ui::TextLook titleLook = _title->look();
    titleLook.font.setPixelSize(state == FwUpdateState::error ? 16 : 24);
    _title->setLook(titleLook);
    _title->setText(titleOf(state));
    _explain->setText(explainOf(state, _inSetup));
    _explain->setAlignment(state == FwUpdateState::error ? Qt::AlignLeft | Qt::AlignTop
                                                         : Qt::AlignHCenter | Qt::AlignTop);
    // The names must equal the object names given in the constructor. Skip and error have no
    // picture, so the null pointer hides the whole container and not just its children.
    const char* image = state == FwUpdateState::begin  ? "images/fw_update_begin.png"
                        : state == FwUpdateState::wait ? "images/fw_update_wait.png"
                        : state == FwUpdateState::end  ? "images/fw_update_end.png"
                                                       : nullptr;
    for (QWidget* img : _image->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        img->setVisible(image != nullptr && img->objectName() == QLatin1String(image));
    _image->setVisible(image != nullptr);
    _warning->setVisible(state == FwUpdateState::begin || state == FwUpdateState::wait);
    _warningText->setText(
        state == FwUpdateState::begin
            ? QStringLiteral(
                  "アップデート開始後は\n完了するまで画面をそのままにしてお待ちください。")
            : QStringLiteral("完了するまで画面をそのままにしてお待ちください。"));
    _main->setLabel(mainLabelOf(state));
    // The way on is a filled button; the report that the wait takes too long an outlined one;
    // the skip a plain text button.
    const bool tv = ui::isTv();
    if (state == FwUpdateState::wait)
        _main->setLook(ui::CommonButtonState::normal, true);
    else if (state == FwUpdateState::skip)
        _main->setLook(ui::CommonButtonState::normal, false, true);
    else
        _main->setLook(std::nullopt, tv);
    _unsolved->setVisible(state == FwUpdateState::error);
    if (backButton() != nullptr)
        backButton()->setVisible((state == FwUpdateState::begin && _canGoBack) ||
                                 state == FwUpdateState::error);
    // The texts change height with the state (their wrapped lines included).
    _title->setMinimumHeight(_title->heightForWidth(354));
    _explain->setMinimumHeight(_explain->heightForWidth(354));
    column()->invalidate();
}

bool SetupUpdateFirmware::isCompact() const { return isCompactHeight(_windowHeight()); }

int SetupUpdateFirmware::_windowHeight() const {
    const QWidget* w = window();
    return w != nullptr ? w->height() : height();
}

// Called on show, on the page's own resize and on the window's resize, so it has to be repeatable.
// Every size is computed from the fixed full values and not from the current ones, which keeps
// repeated calls from shrinking the page further.
void SetupUpdateFirmware::_applyHeight() {
    const int h = _windowHeight();
    const bool compact = isCompactHeight(h);
    setCompactAppBar(compact);
    // A changed spacer takes effect only when its layout is invalidated, which the last line of
    // this method does.
    for (const Gap& g : _gaps) g.item->changeSize(0, compact ? g.compact : g.full);
    // The warning's texts shrink with a low window, the picture below 555 pixels.
    const double warningPx = compact ? std::max(8.0, 12.0 * h / 700.0) : 12.0;
    auto resize = [warningPx](ui::TextView* t) {
        ui::TextLook look = t->look();
        // An unchanged size returns early, which avoids setting the look anew at every step of a
        // window drag.
        if (look.font.pixelSize() == qRound(warningPx)) return;
        look.font.setPixelSize(qRound(warningPx));
        t->setLook(look);
    };
    resize(_warningText);
    for (ui::TextView* t : _warningRows) resize(t);
    // Integer arithmetic: a height of 400 gives 144 * 400 / 555 = 103, and from 555 upwards it
    // stays 144. The lower bound of 1 keeps a very small window from producing a zero height.
    const int pictureH = h < 555 ? std::max(1, 144 * h / 555) : 144;
    for (QWidget* img : _image->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        img->setFixedSize(284, pictureH);
    column()->invalidate();
}

void SetupUpdateFirmware::resizeEvent(QResizeEvent* e) {
    SetupPage::resizeEvent(e);
    _applyHeight();
}

void SetupUpdateFirmware::showEvent(QShowEvent* e) {
    SetupPage::showEvent(e);
    // The window's height decides, also where a scroll view keeps the page at its minimum.
    QWidget* w = window();
    // The page may be shown inside a different window than before, so the filter moves along with
    // it. When the page is itself the window, no filter is needed because resizeEvent already
    // reports its size.
    if (w != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        if (w != this) w->installEventFilter(this);
    }
    _applyHeight();
}

bool SetupUpdateFirmware::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _watchedWindow && e->type() == QEvent::Resize) _applyHeight();
    // The event is only observed here and passed on, so the window still handles its own resize.
    return SetupPage::eventFilter(watched, e);
}

// Runs once after opening and changes the page only if the tuner cannot update now. The second
// call then separates a tuner that reports a failure (error) from one that is merely unavailable
// for updating (skip).
void SetupUpdateFirmware::_firstCheck() {
    QPointer<SetupUpdateFirmware> self(this);
    _firmware->canUpdateFw(_target.toHttpUrl(), [self](bool can) {
        // The state is checked again after each reply because the user may have pressed the main
        // button meanwhile. A late answer must not overwrite wait or end.
        if (!self || !self->_alive() || can || self->_state != FwUpdateState::begin) return;
        callXKrcX_Test(self->_target.toHttpUrl(), self->_reader, std::chrono::milliseconds(2000))
            .then(self, [self](const dovur::v1::XKrcX_Test& reply) {
                if (!self->_alive() || self->_state != FwUpdateState::begin) return;
                self->_setState(reply.resultcode() == kFailureResultCode ? FwUpdateState::error
                                                                         : FwUpdateState::skip);
            });
    });
}

// Handles the main button for every state except error. From begin, the version check decides
// first: latest goes to end, unknown to error, and otherwise canUpdateFw chooses between updating
// and skip.
void SetupUpdateFirmware::nextView() {
    QPointer<SetupUpdateFirmware> self(this);
    switch (_state) {
        case FwUpdateState::begin:
            // The checks are asynchronous and the page stays in begin while they run, so a second
            // press would start them again. When the update goes ahead, _busy stays true until it
            // fails or _finishPoll runs.
            if (_busy) return;
            _busy = true;
            _firmware->existNewCore(_target.toHttpUrl(), [self](const FwCheckResult& r) {
                if (!self || !self->_alive()) return;
                if (r.status == FwVersion::latest) {
                    self->_busy = false;
                    self->_setState(FwUpdateState::end);
                } else if (r.status == FwVersion::unknown) {
                    self->_busy = false;
                    self->_setState(FwUpdateState::error);
                } else {
                    self->_firmware->canUpdateFw(self->_target.toHttpUrl(), [self](bool can) {
                        if (!self || !self->_alive()) return;
                        if (can) {
                            self->_updateProcess();
                        } else {
                            self->_busy = false;
                            self->_setState(FwUpdateState::skip);
                        }
                    });
                }
            });
            return;
        case FwUpdateState::end:
        case FwUpdateState::skip:
            _leave(QVariant(true));
            return;
        case FwUpdateState::wait:
            // Only the display changes. Polling goes on, so a tuner that finishes late still takes
            // the page from error to end.
            _setState(FwUpdateState::error);
            return;
        case FwUpdateState::error:
            return;
    }
}

void SetupUpdateFirmware::_updateProcess() {
    ProviderScope& scope = *env()->scope;
    // Switched off before the first request, so that connection updates do not interfere while the
    // command is prepared and sent. The failed helper switches it on again.
    scope.read(isKrConnectionUpdateEnabledProvider).set(false);
    QPointer<SetupUpdateFirmware> self(this);
    // Shared by the three failures before the wait: no update information, a refused command and a
    // failed call. The state is still begin, so the empty follow-up leaves the page ready for
    // another attempt.
    auto failed = [self] {
        if (!self) return;
        self->_busy = false;
        self->env()->scope->read(isKrConnectionUpdateEnabledProvider).set(true);
        if (self->_alive()) self->_showFailure([] {});
    };
    _firmware->fetchUpdateInfo(
        [self, failed](std::optional<UpdateInfo> info, const QString& error) {
            if (!self) return;
            if (!info) {
                Logger::e(QStringLiteral("firmware information not read"), kCategory, error);
                failed();
                return;
            }
            callXKrcX_UpdateFirmware(self->_target.toHttpUrl(), self->_reader, info->url)
                .then(self,
                      [self, failed, info = *info](const dovur::v1::XKrcX_UpdateFirmware& reply) {
                          // Only an accepted command starts the wait: a refusal would otherwise
                          // leave the tuner dropped and the page waiting for nothing.
                          if (reply.resultcode() != 0) {
                              failed();
                              return;
                          }
                          // From here on _resumeSupervisor is responsible for restoring the
                          // providers. Both flags are set before the device action ends and
                          // polling starts, so any later exit finds them right, also on a second
                          // attempt.
                          self->_updateSent = true;
                          self->_resumed = false;
                          self->env()->scope->read(deviceActionProvider).set(OneShotAction::end);
                          self->_setState(FwUpdateState::wait);
                          self->_startPolling(info);
                      })
                .onError([failed](const std::exception_ptr&) { failed(); });
        });
}

void SetupUpdateFirmware::_startPolling(const UpdateInfo& info) {
    // Reset for each update, so that a retry also gets its idle first cycle.
    _sawActiveCycle = false;
    QPointer<SetupUpdateFirmware> self(this);
    _poll->startPolling(
        std::chrono::milliseconds(env()->timings.firmwarePollMs),
        [self, info](PollDone done) {
            if (!self) {
                // Even with the page gone, the cycle is reported as finished, so that the poller
                // is not left waiting for done.
                done(std::nullopt);
                return;
            }
            self->_pollCycle(info, done);
        },
        [self] {
            // A cycle that threw: the page stays as it is, the supervisor goes on.
            if (self) self->_resumeSupervisor();
        });
}

// One polling step. A tuner that is not found, refuses or fails to answer just ends the cycle
// without a verdict, as can be expected while it restarts. The first reply with result code 0
// settles the outcome.
void SetupUpdateFirmware::_pollCycle(const UpdateInfo& info,
                                     std::function<void(std::optional<QString>)> done) {
    if (!_active) {
        done(std::nullopt);
        return;
    }
    // The first cycle with the app active asks nothing. Since one valid reply is decisive, a tuner
    // that still answers with its old version right after the command would otherwise count as a
    // failed update.
    if (!_sawActiveCycle) {
        _sawActiveCycle = true;
        done(std::nullopt);
        return;
    }
    QPointer<SetupUpdateFirmware> self(this);
    _scanner->discoverPairedDeviceOnly(
        _target.uuid, [self, info, done](std::optional<DiscoveredDevice> found) {
            if (!self || !found) {
                done(std::nullopt);
                return;
            }
            // Asked where the tuner answered: a tuner that moved is followed.
            DiscoveredDevice at = self->_target;
            at.address = found->address;
            callXKrcGetDeviceInfo(at.toHttpUrl(), self->_reader, {})
                .then(self,
                      [self, info, done, at](const dovur::v1::XKrcGetDeviceInfo& reply) {
                          if (reply.resultcode() != 0) {
                              done(std::nullopt);
                              return;
                          }
                          if (at.address != self->_target.address) {
                              self->_target = at;
                              // The stored connection is rewritten only if it belongs to this
                              // tuner. Updating another tuner must not change which one the app
                              // connects to; _onMoved is told in both cases.
                              if (AppPreferences::instance().getString(prefkeys::connectedUuid) ==
                                  at.uuid)
                                  DeviceScanController::saveDevice(at);
                              if (self->_onMoved) self->_onMoved(at);
                          }
                          // Success means the offered version is no longer newer than the
                          // installed one. With 1.3 offered, a reply of 1.3 succeeds and a reply
                          // of 1.2 fails.
                          const bool success = !FirmwareInformation::isNewerCore(
                              info.version, QString::fromStdString(reply.version()));
                          // Polling stops before done reports the cycle as over and before
                          // _finishPoll, whose failure dialog leads back to begin, where a new
                          // update may start polling again.
                          self->_poll->stopPolling();
                          done(std::nullopt);
                          self->_finishPoll(success);
                      })
                .onError([done](const std::exception_ptr&) { done(std::nullopt); });
        });
}

// Clears _busy and resumes the supervisor for either outcome, before any dialog opens. After a
// failure the page returns to begin only when the dialog has closed.
void SetupUpdateFirmware::_finishPoll(bool success) {
    _busy = false;
    _resumeSupervisor();
    if (success) {
        _setState(FwUpdateState::end);
        return;
    }
    QPointer<SetupUpdateFirmware> self(this);
    if (_alive())
        _showFailure([self] {
            if (self) self->_setState(FwUpdateState::begin);
        });
}

// Safe to call repeatedly: it acts only after an accepted command and then clears _updateSent. If
// _leave has already resumed, the destructor's check finds false. The flags change before the
// scope test, so a disposed scope simply ends the matter.
void SetupUpdateFirmware::_resumeSupervisor() {
    if (_resumed || !_updateSent) return;
    _resumed = true;
    _updateSent = false;
    ProviderScope* scope = env()->scope;
    if (scope == nullptr || scope->isDisposed()) return;
    // Connection updates are enabled before the start action is issued, the reverse of the order
    // used when the update began.
    scope->read(isKrConnectionUpdateEnabledProvider).set(true);
    scope->read(deviceActionProvider).set(OneShotAction::start);
}

// Runs the follow-up once the dialog's future completes. The callers differ only there: failed
// passes an empty function, while _finishPoll passes the return to begin.
void SetupUpdateFirmware::_showFailure(std::function<void()> then) {
    ui::DialogMessage1TextOptions o;
    o.closeButtonLabel = QStringLiteral("再更新する");
    QPointer<SetupUpdateFirmware> self(this);
    ui::dialogMessage1Text(
        this, QString(),
        QStringLiteral("ファームウェアの更新に失敗しました\nもう一度、更新を行なってください"), o)
        .then(self, [then] { then(); });
}

void SetupUpdateFirmware::_back() {
    if (_state == FwUpdateState::error) {
        // Nothing was started: there is nothing to wait for, so the page closes.
        if (!_updateSent && !_poll->isPolling()) {
            _leave(QVariant());
            return;
        }
        _setState(FwUpdateState::wait);
        return;
    }
    _leave(QVariant());
}

// The result tells the opener how the page ended: end and skip pass true, back passes an empty
// QVariant. Polling and the supervisor are settled before the pop, so neither depends on when the
// page is deleted.
void SetupUpdateFirmware::_leave(const QVariant& result) {
    _poll->stopPolling();
    if (_updateSent) _resumeSupervisor();
    if (Navigator* nav = navigator()) nav->pop(result);
}

}  // namespace korvane::setup
