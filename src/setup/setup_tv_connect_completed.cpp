/*
 * Builds the completion page, stores the tuner in the constructor, and leaves the preference work
 * to _load, which a zero timer starts. _load reads skipSetup and settles _firstSetup, which then
 * steers both _pressed and onBackPressed. In a first setup _load also writes the mark it has just
 * read, so it must run only once per page: a second run would find the mark set and take the page
 * for a re-setup.
 */
#include "setup/setup_tv_connect_completed.h"

#include "app/navigation/navigator.h"
#include "connection/discover_device.h"
#include "core/app_preferences.h"
#include "setup/handoff_page_column.h"
#include "setup/setup_openers.h"
#include "setup/setup_page.h"
#include "setup/setup_permission_sending_activity.h"
#include "ui/common_button.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvane::setup {

SetupTvConnectCompleted::SetupTvConnectCompleted(SetupEnvPtr env, DiscoveredDevice tuner,
                                                 QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("チューナーとの接続が完了しました"), parent),
      _env(std::move(env)),
      _tuner(std::move(tuner)) {
    setObjectName(QStringLiteral("SetupTvConnectCompleted"));
    setDirectPop(false);
    setTvTopGap(true);
    const bool tv = ui::isTv();
    auto* body = new HandoffPageColumn(this);
    body->addGap(tv ? 16 : 32);
    body->addImage(QStringLiteral("images/illust_completed.png"), QSizeF(400, 240));
    body->addGap(32);
    body->addText(QStringLiteral("以下の設定が完了しています。\n\n・チューナーとの接続\n・チャンネ"
                                 "ルスキャン"),
                  tv ? 20 : 13);
    body->addStretch();
    QPointer<SetupTvConnectCompleted> self(this);
    _main = ui::commonButtonInSetup(body, QStringLiteral("次へ"), [self] {
        if (self) self->_pressed();
    });
    _main->setObjectName(QStringLiteral("mainButton"));
    body->addWidget(_main);
    body->addGap(56);
    setBody(body);

    // From now on the app connects to this tuner, even if the user goes back.
    DeviceScanController::saveDevice(_tuner);
    // Queued, so it runs from the event loop after the constructor has returned. Focus comes after
    // _load, when the button already has its final label.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->_load();
        self->_main->setFocus(Qt::OtherFocusReason);
    });
}

void SetupTvConnectCompleted::_load() {
    AppPreferences& prefs = AppPreferences::instance();
    if (prefs.getBool(prefkeys::skipSetup).value_or(false)) {
        _firstSetup = false;
        _main->setLabel(QStringLiteral("完了する"));
    } else {
        prefs.setBool(prefkeys::skipSetup, true);
    }
    _loaded = true;
}

void SetupTvConnectCompleted::_pressed() {
    if (!isMounted()) return;
    Navigator* nav = Navigator::of(this);
    if (_firstSetup) {
        nav->push(SetupPage::routed(new SetupPermissionSendingActivity(_env, _tuner)));
        return;
    }
    const auto isSetupRoot = [](Route* r) {
        return r->settings().name == QLatin1String("/setup_root");
    };
    const QList<Route*> routes = nav->routes();
    // Looked up before popping because popUntil stops only at a match: from /setup_root, X, this
    // page, it ends on /setup_root.
    if (std::any_of(routes.begin(), routes.end(), isSetupRoot)) {
        nav->popUntil(isSetupRoot);
    } else {
        // Nothing to return to: the shell, so the navigator never runs out of pages.
        goHome(*_env, this);
    }
}

Future<bool> SetupTvConnectCompleted::onBackPressed() {
    // Before _load has run, _firstSetup is just its default true. Without the _loaded test, an
    // early back press in a re-setup would clear a mark that this page never set.
    if (_firstSetup && _loaded) AppPreferences::instance().setBool(prefkeys::skipSetup, false);
    return makeReadyFuture(true);
}

}  // namespace korvane::setup
