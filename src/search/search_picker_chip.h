#pragma once

// The two-level drop-down chips of the search results: the day-time chip (a date, then one
// of its hours) and the year-month chip (a year, then one of its months). A chip is rebuilt
// by its owner with the current selection; it keeps none of its own. Any choice closes the
// whole menu, submenu included.

#include "search/picker_menus.h"
#include "ui/menu_anchor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;

namespace korvane::search {

struct PickerEntry {
    QString text;
    bool checkMarks = false;
    bool checked = false;
    std::vector<PickerEntry> children;  // a submenu when not empty
    std::function<void()> onChosen;     // a leaf's choice
};

class SearchPickerChip final : public QWidget {
    Q_OBJECT
  public:
    // `tv`: the TV filter column's look; the focus goes to the first entry when the menu opens.
    SearchPickerChip(QString anchorText, std::vector<PickerEntry> entries, bool registersOpenMenu,
                     QWidget* parent = nullptr, bool tv = false);
    ~SearchPickerChip() override;

    [[nodiscard]] const QString& anchorText() const { return _anchorText; }
    [[nodiscard]] const std::vector<PickerEntry>& entries() const { return _entries; }
    [[nodiscard]] QAbstractButton* button() const { return _button; }
    [[nodiscard]] ui::MenuController* menuController() const { return _menu; }
    [[nodiscard]] bool isMenuOpen() const;
    // The submenu of entry `index` (opened by its entry's press).
    void openSubmenu(int index);
    [[nodiscard]] ui::MenuController* submenuController() const { return _sub; }
    [[nodiscard]] int openSubmenuIndex() const { return _subIndex; }
    // Closes the menu and its submenu.
    void menuClose();

  private:
    void _choose(const PickerEntry& entry);

    QString _anchorText;
    std::vector<PickerEntry> _entries;
    ui::MenuController* _menu;
    QPointer<ui::MenuController> _sub;
    QList<QWidget*> _items;
    QAbstractButton* _button = nullptr;
    int _subIndex = -1;
    double _scale = 0;  // the TV's size ratio; 0 on the desktop
};

// The programme tab's day-time chip: eight Japan days from `now`, each with its hours; a
// choice hands over the instant of that hour. The anchor shows the selection ("日時" without).
// The TV's chip (`tv`) starts with "すべて", which hands over an invalid date-time, and takes
// part in the one-open-menu rule.
[[nodiscard]] SearchPickerChip* dayTimeFilterChip(std::function<void(QDateTime)> onChanged,
                                                  const std::optional<QDateTime>& selected,
                                                  const QDateTime& now, QWidget* parent,
                                                  bool tv = false);
// The recorded tab's year-month chip: "すべて" (hands over none), then the years of the
// recordings with their months; a month hands over its first Japan day.
[[nodiscard]] SearchPickerChip* yearMonthFilterChip(
    const std::optional<QDateTime>& lower, const std::optional<QDateTime>& upper,
    std::function<void(std::optional<QDate>)> onChanged, const std::optional<QDate>& selected,
    const QDateTime& now, QWidget* parent, bool tv = false);

}  // namespace korvane::search
