/*
 * Sets up a card's popup menu once and fills it with new rows at each opening.
 * attachCardActionMenu ties the opening and closing to the app-wide menu slot and to the card's
 * repaint; openCardActionMenu builds the rows, hands them to the popup, opens it and moves the
 * focus.
 */
#include "ui/card_action_menu.h"

#include "ui/active_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

namespace korvane::ui {

MenuController* attachCardActionMenu(QWidget* card) {
    auto* menu = new MenuController(card);
    // The guarded pointer turns the callbacks below into no-ops once the card is gone.
    QPointer<QWidget> self(card);
    actionMenu(
        {}, [card](QWidget*, MenuController*) -> QWidget* { return card; }, card, menu,
        [self] {
            if (!self) return;
            unregisterOpenMenu(self.data());
            self->update();
        },
        [self, menu] {
            if (!self) return;
            QPointer<MenuController> m(menu);
            // The card's address identifies the entry, so the closing callback above must
            // unregister with the same pointer.
            registerOpenMenu(self.data(), [m] {
                if (m && m->isOpen()) m->close();
            });
            self->update();
        });
    return menu;
}

QList<QPointer<ActionMenuItem>> openCardActionMenu(QWidget* card, MenuController* menu,
                                                   const QList<CardMenuRow>& rows, bool liked,
                                                   std::function<void(PopupMenuOption)> run,
                                                   std::optional<int> width) {
    const ThemeData& theme = themeOf(card);
    QPointer<QWidget> self(card);
    QPointer<MenuController> controller(menu);
    QList<QWidget*> widgets;
    QList<QPointer<ActionMenuItem>> out;
    ActionMenuItem* focus = nullptr;
    for (const CardMenuRow& r : rows) {
        const bool likeRow =
            r.option == PopupMenuOption::like || r.option == PopupMenuOption::unlike;
        ActionMenuItem::Params p;
        p.screenSize = screenSizeOf(card);
        p.theme = &theme;
        // As wide as the guide's TV menus, so that the TV edition's labels fit.
        p.width = width ? *width : qRound(397 * sizeRatio(card));
        p.autofocus = r.autofocus;
        if (likeRow && liked) p.accentColor = theme.colorScheme.primary;
        p.useAccent = likeRow && liked;
        const PopupMenuItemView view{optionLabel(r.option), getPopupMenuIconPath(r.option),
                                     r.divider, r.submenu, r.enabled};
        // view is copied, as the builder may run after this pass of the loop has ended.
        p.builder = [view, &theme, self](bool highlighted) {
            return createActionMenuItem(view, theme, highlighted, {}, self.data());
        };
        if (r.enabled) {
            p.onPressed = [self, controller, run, o = r.option] {
                if (!self) return;
                // The menu closes before the option runs, so an option that opens the same menu
                // again is not undone by the close.
                if (controller) controller->close();
                if (run) run(o);
            };
        }
        auto* row = new ActionMenuItem(std::move(p));
        row->setObjectName(QStringLiteral("actionMenuRow"));
        row->setAccessibleName(view.label);
        if (r.autofocus && focus == nullptr) focus = row;
        widgets << row;
        out << row;
    }
    menu->popup()->setItems(widgets);
    // The menu stands where the card will be, not where a running scroll has it now.
    scrollIntoView(card, 0.35, std::chrono::milliseconds(0));
    menu->open();
    // Without an autofocus row the focus stays where open() left it.
    if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
    return out;
}

}  // namespace korvane::ui
