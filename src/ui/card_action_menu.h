#pragma once

// The TV edition's action menu of a card: a remote's press on the card opens it over the card,
// one row per option, and a press on a row runs the option.

#include "ui/popup_menu.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace korvane::ui {

// One row of a card's action menu.
struct CardMenuRow {
    PopupMenuOption option;
    bool divider = true;   // a rule under the row
    bool submenu = false;  // a chevron at its end
    bool enabled = true;
    bool autofocus = false;  // the first such row takes the focus
};

// The menu anchored to the card itself, with no rows yet: only one menu is open app-wide,
// and the card repaints as it opens and closes.
[[nodiscard]] MenuController* attachCardActionMenu(QWidget* card);

// Opens `menu` with `rows` (`width` pixels wide, 397 r when none; a like row in the accent
// colour while `liked`) where the card will stand once scrolled into view, and focuses the
// first autofocus row. A press closes the menu, then gives `run` its option. Returns the
// rows, which the caller deletes before opening it again.
QList<QPointer<ActionMenuItem>> openCardActionMenu(QWidget* card, MenuController* menu,
                                                   const QList<CardMenuRow>& rows, bool liked,
                                                   std::function<void(PopupMenuOption)> run,
                                                   std::optional<int> width = std::nullopt);

}  // namespace korvane::ui
