/*
 * Asks for consent to send usage data and then leads out of the wizard. The stored consent is
 * loaded after the constructor has returned; from then on the toggle, the member and the
 * preference change together in setAgreed. The next button opens the points page when there is an
 * opener for it and goes home otherwise, while resizeEvent fits the widths and one gap to the
 * window.
 */
#include "setup/setup_permission_sending_activity.h"

#include "core/app_preferences.h"
#include "setup/setup_openers.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane::setup {

double SetupPermissionSendingActivity::contentWidth(double availableWidth) {
    // From 402 up the margin is 20 in all, with a cap of 480 that is reached at 500: 402 gives
    // 382. Below that the margin shrinks with the width: 360 loses 15 and gives 345.
    if (availableWidth >= 402) return std::min(availableWidth - 20, 480.0);
    return availableWidth - availableWidth / 480.0 * 20.0;
}

SetupPermissionSendingActivity::SetupPermissionSendingActivity(
    SetupEnvPtr env, std::optional<DiscoveredDevice> device, QWidget* parent)
    : SetupPage(std::move(env), ui::isTv() ? AppBar::none : AppBar::back, {}, parent),
      _device(std::move(device)) {
    setObjectName(QStringLiteral("SetupPermissionSendingActivity"));
    const double r = ui::isTv() ? designRatio() : 1.0;
    addGap(40);
    addText(QStringLiteral("利用データの送信"), ui::isTv() ? 26 * r : 18, 400);
    addGap(40);
    QPointer<SetupPermissionSendingActivity> self(this);
    _toggle = new ui::SettingToggleButton(
        QStringLiteral("利用データを送信する"), _agreed,
        [self](bool value) {
            if (self) self->setAgreed(value);
        },
        this);
    _toggle->setObjectName(QStringLiteral("activityToggle"));
    addCentred(_toggle);
    addGap(40);
    _explanation = addText(
        QStringLiteral(
            "番組に「Good!!」したり、ポイ活機能を利用するときに、利用データを送信します。オフにし"
            "ても、通常どおりアプリをご利用いただけます。\n\n※オンにすると、利用規約に同意し"
            "たものとみなします。"),
        12, 400, QColor(Qt::white), Qt::AlignLeft | Qt::AlignTop);
    // The text is left-aligned inside its fixed width; this centres the block itself.
    column()->setAlignment(_explanation, Qt::AlignHCenter);
    // Kept in a member, though owned by the layout, because resizeEvent changes its height.
    column()->addSpacerItem(_termsGap = new QSpacerItem(0, 40));
    _terms = ui::commonButtonMini1(this, QStringLiteral("利用規約"), [self] {
        if (!self || !self->isMounted()) return;
        (void)ui::showWebDialog(self, self->env()->settings.activityTermsUrl,
                                ui::LaunchMode::externalApplication);
    });
    _terms->setObjectName(QStringLiteral("activityTermsButton"));
    addCentred(_terms);
    addStretch();
    _next = ui::commonButtonInSetup(
        this, QStringLiteral("次へ"),
        [self] {
            if (!self || !self->isMounted()) return;
            if (QWidget* points = openDazovareFromSetup(self->env(), self->_device)) {
                self->pushPage(points);
            } else {
                goHome(*self->env(), self);
            }
        },
        std::nullopt, true, ui::isTv());
    _next->setObjectName(QStringLiteral("nextButton"));
    addCentred(_next);
    addGap(56);

    // After the first frame: what is stored (true when nothing is), written back so a first
    // setup stores its consent.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->setAgreed(
            AppPreferences::instance().getBool(prefkeys::activityLogAgreed).value_or(true));
    });
}

void SetupPermissionSendingActivity::setAgreed(bool agreed) {
    _agreed = agreed;
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, agreed);
    _toggle->setValue(agreed);
}

void SetupPermissionSendingActivity::resizeEvent(QResizeEvent* e) {
    SetupPage::resizeEvent(e);
    const int w = qRound(contentWidth(width()));
    _toggle->setFixedWidth(w);
    // The text is 32 narrower than the toggle, 313 for a page 360 wide; the lower bound of 0 keeps
    // the width from going negative on a tiny page.
    _explanation->setFixedWidth(std::max(0, w - 32));
    _termsGap->changeSize(0, height() < 650 ? 30 : 40);
}

}  // namespace korvane::setup
