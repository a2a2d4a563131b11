/*
 * Closes the tuner part of the wizard. The constructor saves the tuner at once, and _load follows
 * on a later turn of the event loop, when the page can be on a navigator. What _load reads from
 * skipSetup decides the rest: _isFirstSetup chooses both the main button's target and whether
 * _back undoes the mark.
 */
#include "setup/setup_korvane_end.h"

#include "app/navigation/navigator.h"
#include "connection/discover_device.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "setup/setup_openers.h"
#include "setup/setup_permission_sending_activity.h"
#include "ui/common_button.h"

#include <QPointer>
#include <QTimer>

namespace korvane::setup {

SetupKorvaneEnd::SetupKorvaneEnd(SetupEnvPtr env, DiscoveredDevice device, QWidget* parent)
    : SetupPage(
          std::move(env), AppBar::back, [this] { _back(); }, parent),
      _device(std::move(device)) {
    setObjectName(QStringLiteral("SetupKorvaneEnd"));
    addGap(40);
    addText(QStringLiteral("チューナーのセットアップが完了しました"), 24, 600);
    addGap(40);
    addStretch();
    QPointer<SetupKorvaneEnd> self(this);
    _main = ui::commonButtonInSetup(
        this, QStringLiteral("次へ"),
        [self] {
            if (self) self->_next();
        },
        std::nullopt, true, true);
    _main->setObjectName(QStringLiteral("mainButton"));
    addCentred(_main);
    addGap(56);

    // From now on the app connects to this tuner, even if the user goes back.
    DeviceScanController::saveDevice(_device);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_load();
    });
}

void SetupKorvaneEnd::_load() {
    AppPreferences& prefs = AppPreferences::instance();
    // A missing value counts as a first setup. The mark is set here, on opening, and not when the
    // button is pressed.
    if (prefs.getBool(prefkeys::skipSetup).value_or(false)) {
        _isFirstSetup = false;
        _main->setLabel(QStringLiteral("完了する"));
    } else {
        prefs.setBool(prefkeys::skipSetup, true);
    }
    _loaded = true;
    // The Back key and the mouse's back button go the same way as the back arrow.
    QPointer<SetupKorvaneEnd> self(this);
    if (Navigator* nav = navigator()) {
        if (Route* route = nav->routeOf(this))
            route->setPopHandler([self] {
                if (self) self->_back();
            });
    }
}

void SetupKorvaneEnd::_next() {
    if (!isMounted()) return;
    if (_isFirstSetup) {
        pushPage(new SetupPermissionSendingActivity(env(), _device));
    } else {
        _nextView();
    }
}

void SetupKorvaneEnd::_nextView() {
    // The flag serves once: it is cleared before going home, so a later re-setup takes the route
    // below unless it is set again.
    auto& skipDazovare = env()->scope->read(skipDazovareSettingProvider);
    if (skipDazovare.value()) {
        skipDazovare.set(false);
        goHome(*env(), this);
        return;
    }
    // nav is not null here: _next, the sole caller, has checked isMounted().
    Navigator* nav = navigator();
    const auto isSetupRoot = [](Route* r) {
        return r->settings().name == QLatin1String("/setup_root");
    };
    const QList<Route*> routes = nav->routes();
    if (std::any_of(routes.begin(), routes.end(), isSetupRoot)) {
        nav->popUntil(isSetupRoot);
    } else {
        // Nothing to go back to: the shell, so the navigator never runs out of pages.
        goHome(*env(), this);
    }
}

void SetupKorvaneEnd::_back() {
    // Before _load has run, _isFirstSetup is still its default true, so without the _loaded check
    // a quick Back in a re-setup would clear the stored mark.
    if (_isFirstSetup && _loaded) AppPreferences::instance().setBool(prefkeys::skipSetup, false);
    if (Navigator* nav = navigator()) nav->pop();
}

}  // namespace korvane::setup
