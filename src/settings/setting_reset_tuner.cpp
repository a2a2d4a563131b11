/*
 * Resets the tuner over the network, waits until it answers again and leads on to the first setup.
 * After the question, _runTask sends the call, and callbacks and timers carry the run through
 * _afterReset, _pollHealth and _searchAgain. One promise, _task, joins these steps: the step that
 * ends the run calls _finishTask, and the Outcome it resolves goes to _finish, which shows the
 * result. The connection supervisor is paused during the run and resumed by _finishTask or the
 * destructor.
 */
#include "settings/setting_reset_tuner.h"

#include "settings/reset_page_body.h"

#include "app/navigation/navigator.h"
#include "app/themes.h"
#include "connection/connection_providers.h"
#include "connection/discover_device.h"
#include "connection/page_toast_sink.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "setup/setup_begin.h"
#include "setup/setup_page.h"
#include "tuner/polling_registry.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/setting_list.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingResetTuner");

const QString kExplanation = QStringLiteral(
    "以下の情報が削除されます。\n\n・チャンネルスキャン情報\n・番組情報（8日分）\n・録画予約\n"
    "・チューナーに登録した端末登録情報\n・クラウドストレージの登録情報\n"
    "・地上波用アッテネーター設定\n・お知らせ情報\n\n※この操作では録画番組は削除されません。");

}  // namespace

SettingResetTuner::SettingResetTuner(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("チューナーの初期化"), parent),
      _env(std::move(env)),
      _tuner(std::move(tuner)),
      _toasts(std::make_unique<PageToastSink>(this)) {
    setObjectName(QStringLiteral("SettingResetTuner"));
    // The hooks given to the scanner below capture this reference, so the scope has to outlive
    // every call the scanner makes through them.
    ProviderScope& scope = *_env->scope;
    QPointer<SettingResetTuner> self(this);
    // The reader gets a test that turns false once the page is gone or no longer mounted, and a
    // plain pointer to the toast sink that this page owns.
    _reader = std::make_shared<ProviderStateReader>(
        scope, [self] { return self && self->isMounted(); }, _toasts.get());

    _button =
        buildResetPageBody(this, QStringLiteral("チューナーを初期化します"), kExplanation, [self] {
            if (self) self->_onPressed();
        });

    _scanner = new DeviceScanController(
        DiscoveryContext{
            _env->setupEnv()->lan, nullptr, &scope.read(connectedDevicesProvider),
            &scope.read(tunerIdentityProbeProvider),
            LanLinkHooks{
                [&scope] { return scope.read(krConnectionStateProvider).value(); },
                [&scope](KrConnectionState s) { scope.read(krConnectionStateProvider).set(s); },
                [&scope] { return scope.read(outsideConnectProvider).value(); },
                {}}},
        this);
}

SettingResetTuner::~SettingResetTuner() {
    // A page that goes while it resets ends its waiting dialog and leaves the supervisor
    // running again.
    if (_task) {
        Promise<Outcome> task = *_task;
        _task.reset();
        task.resolve(Outcome::closed);
    }
    // Does nothing when no pause is in force, as on a page that never started a reset.
    _pauseSupervisor(false);
}

bool SettingResetTuner::canReset() const {
    return !_env->scope->read(outsideConnectProvider).value();
}

bool SettingResetTuner::_shown() const { return isMounted(); }

void SettingResetTuner::_setStage(Stage stage) {
    // stageChanged is sent for real changes only; setting the same stage twice sends one signal.
    if (_stage == stage) return;
    _stage = stage;
    emit stageChanged(stage);
}

void SettingResetTuner::_pauseSupervisor(bool paused) {
    // Makes repeated calls harmless: after _finishTask has resumed the supervisor, the
    // destructor's call finds the flag false and stops here. A page that never paused it also
    // never switches the provider on.
    if (_supervisorPaused == paused) return;
    _supervisorPaused = paused;
    ProviderScope* scope = _env->scope;
    if (scope == nullptr || scope->isDisposed()) return;
    scope->read(isKrConnectionUpdateEnabledProvider).set(!paused);
}

void SettingResetTuner::_onPressed() {
    // The stage leaves idle as soon as _reset asks its question, so a second press during the
    // question or the run is dropped.
    if (!_shown() || _stage != Stage::idle) return;
    if (!canReset()) {
        _ignoreReset();
        return;
    }
    (void)_reset();
}

void SettingResetTuner::_ignoreReset() {
    (void)ui::dialogMessage1Text(
        this, QStringLiteral("チューナーと同じLANに接続した状態で、再度お試しください。"),
        QStringLiteral("リモート接続中は初期化できません"));
}

Future<bool> SettingResetTuner::_reset() {
    _setStage(Stage::confirming);
    // Set by the button callback alone. When the dialog ends without that press, the flag stays
    // false and the stage goes back to idle with nothing sent to the tuner.
    auto confirmed = std::make_shared<bool>(false);
    ui::DialogMessage4Options o;
    o.buttonState = ui::CommonButtonState::alert;
    o.onPressedWithCtx = [confirmed](ui::DialogOverlay* dialog) {
        *confirmed = true;
        if (dialog) dialog->close();
    };
    QPointer<SettingResetTuner> self(this);
    return ui::dialogMessage4(this,
                              resetDialogMessage(QStringLiteral(
                                  "初期化が完了すると、初回設定画面が表示されます。\n"
                                  "チューナーの接続設定から再設定を行ってください。\n\n"
                                  "※完了までに約60秒かかります。")),
                              QStringLiteral("初期化する"),
                              QStringLiteral("チューナーを初期化します。\nよろしいですか？"), o)
        .then(this,
              [self, confirmed]() -> Future<bool> {
                  if (!*confirmed || !self->_shown()) {
                      self->_setStage(Stage::idle);
                      return makeReadyFuture(false);
                  }
                  // Cleared for each run: an old count would use up healthTries too early, and an
                  // old device would be passed to the setup.
                  self->_found.reset();
                  self->_attempts = 0;
                  return ui::showLoadingDialog<Outcome>(
                             self, [self] { return self->_runTask(); },
                             QStringLiteral("しばらくお待ちください"),
                             QStringLiteral("チューナーを初期化しています。完了までに約60秒かか"
                                            "りますので、そのままお待ちください。"))
                      .then(self, [self](Outcome outcome) { return self->_finish(outcome); });
              })
        .onError([self](std::exception_ptr) {
            // An exception can leave the supervisor paused and the stage in the middle of a run,
            // so both are put back if the page still exists.
            if (self) {
                self->_pauseSupervisor(false);
                self->_setStage(Stage::idle);
            }
            return false;
        });
}

Future<SettingResetTuner::Outcome> SettingResetTuner::_runTask() {
    _task.emplace();
    // Taken before the call starts, because a step that ends the run empties _task.
    Future<Outcome> done = _task->future();
    // Paused before the call goes out, so the supervisor is already off when the tuner starts to
    // reset.
    _pauseSupervisor(true);
    _setStage(Stage::resetting);
    QPointer<SettingResetTuner> self(this);
    callXKrcX_ResetAll(krWebUrlWithPort(_tuner), _reader, UiContext(this))
        .then(this, [self](const ResetAllOutcome& outcome) { self->_afterReset(outcome); })
        .onError([](std::exception_ptr) {});
    return done;
}

void SettingResetTuner::_afterReset(const ResetAllOutcome& outcome) {
    if (!_shown()) {
        _finishTask(Outcome::closed);
        return;
    }
    // The tuner's own refusal: nothing was erased and nothing stops. A call that ended
    // without an answer may be a tuner that restarted first: the health checks decide.
    if (outcome.answered && outcome.reply.resultcode() != 0) {
        Logger::e(
            QStringLiteral("the tuner refused the reset (%1)").arg(outcome.reply.resultcode()),
            kCategory);
        _finishTask(Outcome::refused);
        return;
    }
    if (!outcome.answered)
        Logger::trace(QStringLiteral("the reset call ended without an answer; asking the tuner"),
                      kCategory);
    // Placed after the refusal test, so a refused reset leaves the pollers running.
    _env->scope->read(pollingRegistryProvider).shutdownAll();
    _setStage(Stage::settling);
    QPointer<SettingResetTuner> self(this);
    _env->after(_env->timings.resetSettle, this, [self] {
        if (!self) return;
        self->_setStage(Stage::polling);
        self->_pollHealth();
    });
}

void SettingResetTuner::_pollHealth() {
    if (!_shown()) {
        _finishTask(Outcome::closed);
        return;
    }
    // With healthTries at 3, checks go out while _attempts is 0, 1 and 2; the round that finds 3
    // gives up.
    if (_attempts >= _env->timings.healthTries) {
        Logger::e(QStringLiteral("the tuner did not answer %1 health checks after the reset")
                      .arg(_attempts),
                  kCategory);
        _finishTask(Outcome::unanswered);
        return;
    }
    QPointer<SettingResetTuner> self(this);
    // The wait comes before each check, the first one included. The first check therefore leaves
    // after resetSettle plus one healthInterval.
    _env->after(_env->timings.healthInterval, this, [self] {
        if (!self) return;
        // The page can be covered or left during the wait, so this is tested again before a try is
        // counted and sent.
        if (!self->_shown()) {
            self->_finishTask(Outcome::closed);
            return;
        }
        ++self->_attempts;
        callXKrcX_Test(krWebUrlWithPort(self->_tuner), self->_reader,
                       self->_env->timings.healthDeadline)
            .then(self,
                  [self](const dovur::v1::XKrcX_Test& reply) {
                      // A reply with a non-zero code is a used try: _attempts has already gone up,
                      // so _pollHealth either waits for another round or ends the run.
                      if (reply.resultcode() != 0) {
                          self->_pollHealth();
                          return;
                      }
                      self->_setStage(Stage::beforeSearch);
                      // A good reply does not end the run yet; the search for the tuner starts
                      // after one more delay.
                      self->_env->after(self->_env->timings.rediscoveryDelay, self, [self] {
                          if (self) self->_searchAgain();
                      });
                  })
            .onError([](std::exception_ptr) {});
    });
}

void SettingResetTuner::_searchAgain() {
    if (!_shown()) {
        _finishTask(Outcome::closed);
        return;
    }
    _setStage(Stage::searching);
    QPointer<SettingResetTuner> self(this);
    _scanner->checkPairedDevice2([self] { return self && self->_shown(); }, std::nullopt,
                                 [self](bool found) {
                                     if (!self) return;
                                     const QList<DiscoveredDevice> devices =
                                         self->_env->scope->read(connectedDevicesProvider).value();
                                     // front() needs a list with an entry, so both conditions are
                                     // tested. If the search finds nothing, _found stays empty and
                                     // the outcome is still healthy, since the tuner has answered
                                     // its check.
                                     if (found && !devices.isEmpty())
                                         self->_found = devices.front();
                                     self->_finishTask(Outcome::healthy);
                                 });
}

void SettingResetTuner::_finishTask(Outcome outcome) {
    // These are the outcomes that lead on to the setup; after a refused or closed run the provider
    // keeps its value.
    if (outcome == Outcome::healthy || outcome == Outcome::unanswered) {
        // The setup that follows leaves out its points step.
        _env->scope->read(skipDazovareSettingProvider).set(true);
    }
    // Comes before the promise is resolved, so the supervisor is enabled again by the time _finish
    // runs.
    _pauseSupervisor(false);
    if (_task) {
        // The promise is copied out and _task emptied before resolving, so code that runs in
        // response finds no open task. A later call skips this block and the promise is resolved
        // once.
        Promise<Outcome> task = *_task;
        _task.reset();
        task.resolve(outcome);
    }
}

Future<bool> SettingResetTuner::_finish(Outcome outcome) {
    QPointer<SettingResetTuner> self(this);
    // Tested first, because the other outcomes show a dialog and need the page on screen.
    if (outcome == Outcome::closed || !_shown()) {
        _setStage(Stage::idle);
        return makeReadyFuture(false);
    }
    if (outcome == Outcome::refused) {
        // Back to idle, so the user can press the button again later.
        _setStage(Stage::idle);
        return ui::dialogMessage1Text(this, QStringLiteral("時間をあけてお試しください"),
                                      QStringLiteral("チューナーの初期化に失敗しました"))
            .then([] { return false; });
    }
    // Healthy and unanswered runs both go on to the setup. They differ in the message and in
    // _found, which an unanswered run leaves empty.
    _setStage(Stage::finishing);
    ui::DialogMessage1TextOptions o;
    o.closeButtonLabel = QStringLiteral("OK");
    Future<void> dialog =
        outcome == Outcome::healthy
            ? ui::dialogMessage1Text(
                  this,
                  QStringLiteral("チューナーの初期化が完了しました。続けて、初回設定を行ってくだ"
                                 "さい。"),
                  QStringLiteral("初期化が完了しました"), o)
            : ui::dialogMessage1Text(
                  this, QStringLiteral("チューナーが見つかりませんでした\n接続を確認してください"),
                  QString(), o);
    return dialog.then(this, [self]() {
        // The page can go while the message is open, so it is tested once more before the
        // navigation.
        if (!self->_shown()) {
            self->_setStage(Stage::idle);
            return false;
        }
        Navigator* nav = Navigator::of(self);
        self->_setStage(Stage::done);
        if (nav == nullptr) return false;
        // The predicate answers false for each route, so no earlier page is kept below the setup.
        nav->pushAndRemoveUntil(
            setup::SetupPage::routed(new setup::SetupBegin(self->_env->setupEnv(), self->_found)),
            [](Route*) { return false; }, RouteSettings{QStringLiteral("/setup_begin"), {}});
        return true;
    });
}

}  // namespace korvane::settings
