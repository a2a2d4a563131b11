/*
 * Picks the page that fits the points user's state and, when opened from setup, finishes the
 * sign-in. Changes of the user, of the sign-in view flag and the end of the restore all lead to
 * _rebuild(), which decides afresh from the current state and calls _show(). From setup, a
 * signed-in user also gets one queued _complete(), which may register the device, publishes the
 * result and opens the home unless step 3 is to move on itself.
 */
#include "points/dazovare_setting_screen.h"

#include "app/wizard_window_size.h"
#include "core/logger.h"
#include "core/providers.h"
#include "points/intro_page.h"
#include "points/mission_clear_page.h"
#include "ui/loading_indicator.h"
#include "vendor/cloud_auth_app.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvane::points {

namespace {
vendor::CloudAuthApp& app() { return vendor::CloudAuthApp::instance(); }
}  // namespace

DazovareSettingScreen::DazovareSettingScreen(PointsEnvPtr env, bool fromSetup,
                                             std::optional<DiscoveredDevice> device,
                                             std::function<void()> onGoHome, QWidget* parent)
    : QWidget(parent),
      _env(std::move(env)),
      _fromSetup(fromSetup),
      _device(std::move(device)),
      _onGoHome(std::move(onGoHome)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    ProviderScope& scope = *_env->scope;
    connect(&app(), &vendor::CloudAuthApp::userChanged, this, [this] { _rebuild(); });
    scope.read(showSignInViewProvider).listen(this, [this](bool) { _rebuild(); });
    // The rebuild follows whatever the outcome of the restore, as _rebuild() reads the user and
    // restored() again by itself.
    if (!app().restored()) {
        QPointer<DazovareSettingScreen> self(this);
        app().restore().whenDone(this, [self](const Future<void>&) {
            if (self) self->_rebuild();
        });
    }
    // After the first frame, before any completion the first build schedules: a new screen
    // starts without a sign-in of step 3 in progress and without a registration result.
    QPointer<DazovareSettingScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->_env->scope->read(showSignInViewProvider).set(false);
            self->_env->scope->read(dovAppRegistResultProvider).set(std::nullopt);
        },
        Qt::QueuedConnection);
    // Fresh rows for the history page.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->_env->scope->read(pointHistoryModelProvider).fetchHistory();
        },
        Qt::QueuedConnection);
    _sizer = new WizardWindowSizer(_env->window, this);
    // Must stay below the queued calls: Qt runs calls posted to one object in posting order, so a
    // completion posted here comes after the reset.
    _rebuild();
}

DazovareSettingScreen::~DazovareSettingScreen() = default;

void DazovareSettingScreen::_rebuild() {
    const auto& user = app().currentUser();
    // A user who is already known counts even before the restore has ended.
    if (!user && !app().restored()) {
        _show(Shown::waiting);
        return;
    }
    // Tests whether the optional is empty, not its value: the first known state is kept for good,
    // true for signed out. A later sign-in therefore still finds true.
    if (!_firstSeen) _firstSeen = !user.has_value();
    if (!user) {
        _show(Shown::intro);
        return;
    }
    if (!_fromSetup) {
        _show(Shown::missions);
        return;
    }
    _show(Shown::empty);
    // Once per screen: a later rebuild (another provider change) neither registers again nor
    // replaces the stack again.
    if (_completionScheduled) return;
    _completionScheduled = true;
    // Read now and passed along, because the reset queued in the constructor can clear the flag
    // before _complete() runs.
    const bool watched = _env->scope->read(showSignInViewProvider).value();
    QPointer<DazovareSettingScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, watched] {
            if (self) self->_complete(watched);
        },
        Qt::QueuedConnection);
}

void DazovareSettingScreen::_show(Shown kind) {
    // _shown starts as Shown::empty, so without _hasShown a first _show(Shown::empty) would return
    // with no page built. Keeping the page for an equal kind preserves its state across rebuilds.
    if (_hasShown && kind == _shown) return;
    _hasShown = true;
    _shown = kind;
    // deleteLater() keeps the old page alive until the event loop runs again, so a handler still
    // running in it can finish.
    if (_page) _page->deleteLater();
    _page = nullptr;
    switch (kind) {
        case Shown::waiting:
            _page = new QWidget(this);
            (new QVBoxLayout(_page))
                ->addWidget(ui::loadingIndicator(this, _page), 0, Qt::AlignCenter);
            break;
        case Shown::intro:
            _page = new IntroPage(_env, _fromSetup, _onGoHome, this);
            break;
        case Shown::missions:
            _page = new MissionClearPage(_env, this);
            break;
        case Shown::empty:
            _page = new QWidget(this);
            break;
    }
    _layout->addWidget(_page);
    // A child added to a parent that is already visible stays hidden until it is shown.
    _page->show();
}

void DazovareSettingScreen::_complete(bool watchedSignInView) {
    QPointer<DazovareSettingScreen> self(this);
    auto finish = [self, watchedSignInView](std::optional<vendor::DovAppRegistResult> result) {
        if (!self) return;
        // Published before the return below, so the result is there for step 3's path too.
        self->_env->scope->read(dovAppRegistResultProvider).set(result);
        // Step 3 started this sign-in: it moves on to step 4 itself.
        if (watchedSignInView) return;
        const bool bonus = result && result->success() && result->appliedBonus();
        if (self->_env->openers.openHome) self->_env->openers.openHome(self, bonus);
    };
    // A user who was signed in when the screen first knew the state registers nothing: the result
    // is empty and the home opens with bonus false.
    if (_firstSeen != true) {
        finish(std::nullopt);
        return;
    }
    vendor::registDovApp(*_env->scope, _device)
        .whenDone(this, [finish](const Future<vendor::DovAppRegistResult>& f) {
            vendor::DovAppRegistResult result;
            // A throw from result() turns into a default result, so finish() runs after a failure
            // as well.
            try {
                result = f.result();
            } catch (...) {
                result = {};
            }
            finish(result);
        });
}

}  // namespace korvane::points
