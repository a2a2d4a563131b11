#include "setup/setup_whether_to_connect_tuner.h"

#include "core/app_preferences.h"
#include "setup/setup_permission_sending_activity.h"
#include "setup/setup_select_connection_way.h"
#include "ui/common_button.h"

#include <QPointer>

namespace korvane::setup {

SetupWhetherToConnectTuner::SetupWhetherToConnectTuner(SetupEnvPtr env, QWidget* parent)
    : SetupPage(std::move(env), AppBar::back, {}, parent) {
    setObjectName(QStringLiteral("SetupWhetherToConnectTuner"));
    addGap(40);
    addText(QStringLiteral("テレビチューナーを\nセットアップ"), 24, 600);
    addGap(40);
    addCentred(assetImage(QStringLiteral("images/setup_tvlogo.png"), QSize(216, 128), this));
    addGap(30);
    addText(
        QStringLiteral("※ ネットワーク情報へのアクセスのため、ローカルネットワークへのアクセス許可"
                       "ダイアログが表示される場合があります。"),
        11, 400, QColor(0x8E, 0x90, 0x99));
    addGap(20);
    addStretch();
    QPointer<SetupWhetherToConnectTuner> self(this);
    _next = ui::commonButtonInSetup(this, QStringLiteral("次へ"), [self] {
        AppPreferences::instance().setBool(prefkeys::skipSetup, false);
        if (self && self->isMounted()) self->pushPage(new SetupSelectConnectionWay(self->env()));
    });
    _next->setObjectName(QStringLiteral("nextButton"));
    addCentred(_next);
    addGap(12);
    _noTuner = ui::commonButtonInSetup(
        this, QStringLiteral("テレビチューナーを持っていない"),
        [self] {
            // From here on the app opens the shell, even if the wizard is left before its end.
            AppPreferences::instance().setBool(prefkeys::skipSetup, true);
            if (self && self->isMounted())
                self->pushPage(new SetupPermissionSendingActivity(self->env(), std::nullopt));
        },
        ui::CommonButtonState::normal);
    _noTuner->setObjectName(QStringLiteral("noTunerButton"));
    addCentred(_noTuner);
    addGap(56);
}

}  // namespace korvane::setup
