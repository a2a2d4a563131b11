/*
 * Fills a settings page with one column of heading, explanation and alert button, and makes the
 * message view for a dialog. The column's views and spacers are created once; a callback given to
 * the page restyles them in place for a ratio, so a new scale needs no new widgets. What the
 * button does is left to the caller's onPressed.
 */
#include "settings/reset_page_body.h"

#include "app/themes.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_list.h"
#include "ui/setting_page_base.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QVBoxLayout>

namespace korvane::settings {

ui::CommonButton* buildResetPageBody(ui::SettingPageBase* page, const QString& heading,
                                     const QString& explanation, std::function<void()> onPressed) {
    auto* list = new ui::SettingList;
    page->setBody(list);
    const bool tv = ui::isTv();
    auto* column = list->add(new QWidget);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(0);
    auto* title = new ui::TextView(heading, {}, column);
    layout->addWidget(title);
    // Kept as a pointer because the ratio callback resizes it; 16 is its height at ratio 1.
    auto* titleGap = new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(titleGap);
    auto* text = new ui::TextView(explanation, {}, column);
    text->setObjectName(QStringLiteral("resetExplanation"));
    layout->addWidget(text);
    auto* buttonGap = new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(buttonGap);
    // The texts, margins and gaps follow the page's scale.
    page->followRatio([layout, title, titleGap, text, buttonGap, tv](double r) {
        const ThemeData& theme = ui::themeOf(title);
        // Margins and gaps follow the ratio on every edition, the fonts on a TV only. At 1.5 a TV
        // gets a margin of 48 and a heading of 39; elsewhere the margin becomes 24 and the heading
        // stays at 16.
        const int margin = qRound((tv ? 32 : 16) * r);
        layout->setContentsMargins(margin, 0, margin, 0);
        ui::TextLook big;
        big.color = ui::argb(0xFFECEDEE);
        big.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 26 * r : 16, 600);
        title->setLook(big);
        ui::TextLook small;
        small.color = ui::argb(0xFFA2A4AA);
        small.lineHeight = 1.5;
        small.font = ui::styleFont(theme.textTheme.bodyMedium, tv ? 20 * r : 12, 400);
        text->setLook(small);
        titleGap->changeSize(0, qRound(16 * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
        buttonGap->changeSize(0, qRound(32 * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // The resized spacers take effect once the layout is made to measure again.
        layout->invalidate();
    });
    ui::SizedCommonButtonOptions o;
    o.state = ui::CommonButtonState::alert;
    o.autoFocus = tv;
    auto* button =
        ui::sizedCommonButton(column, QStringLiteral("初期化する"), std::move(onPressed), o);
    button->setObjectName(QStringLiteral("resetButton"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    list->addStretch();
    return button;
}

ui::TextView* resetDialogMessage(const QString& text) {
    // Made without a parent, so the caller has to hand it to a dialog or delete it.
    auto* view = new ui::TextView(text, ui::textStyleInDialogMessage(defaultTheme()));
    view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return view;
}

}  // namespace korvane::settings
