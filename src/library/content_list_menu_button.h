#pragma once

// The library's view menu: a button that opens the menu of view modes (series or title),
// sort orders, selection mode and the error-only switch. The library's header and its TV
// side box hold it; the group page's header holds it without the view-mode section.

#include "store/recordings/content_library.h"
#include "ui/interactive_button.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvane::ui {
class MenuController;
}

namespace korvane::library {

// One row of the view menu, as data.
struct ContentListMenuRow {
    enum class Kind { header, entry, spacer };
    enum class Action {
        none,
        viewSeries,
        viewTitle,
        sortNewest,
        sortOldest,
        sortMostGood,
        toggleSelectMode,
        toggleShowErrorOnly
    };
    Kind kind = Kind::entry;
    QString label;
    QString subLabel;
    QString iconName;  // under assets/icons/
    bool checked = false;
    bool rightArrow = false;
    bool hasSwitch = false;
    bool switchValue = false;
    bool top = false;  // rounded top corners
    bool bottom = false;
    bool hasBorder = true;
    bool autofocus = false;
    Action action = Action::none;
};

// "(12)", or "(99+)" above 99.
[[nodiscard]] QString errorCountLabel(int errorCount);

// The rows top to bottom: the view-mode section (with `withViewMode`), the sort section, the
// selection row (not on TV) and the error row (when there are errors).
[[nodiscard]] QList<ContentListMenuRow> contentListMenuRows(
    const store::ContentFilterCondition& condition, int errorCount, bool withViewMode, bool tv);

class ContentListMenuButton final : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        // None hides the view-mode section (the group page).
        std::function<void(store::ContentViewMode)> onViewModeChanged;
        std::function<void(store::ContentSortMode)> onSortModeChanged;
        std::function<void()> onToggleSelectModeChanged;
        std::function<void(bool)> onShowErrorOnlyChanged;
        // After the menu opened or closed through this button.
        std::function<void()> onMenuOpened;
        std::function<void()> onMenuClosed;
    };
    explicit ContentListMenuButton(Params params, QWidget* parent = nullptr);
    ~ContentListMenuButton() override;

    void setCondition(const store::ContentFilterCondition& condition);
    void setErrorCount(int errorCount);
    // A disabled button ignores presses.
    void setMenuEnabled(bool enabled);
    [[nodiscard]] bool menuEnabled() const { return _enabled; }

    [[nodiscard]] QAbstractButton* button() const { return _button; }
    [[nodiscard]] bool isMenuOpen() const;
    // What a press on the button does: closes the open menu, else opens it (when enabled).
    void toggle();
    void close();

    [[nodiscard]] QList<ContentListMenuRow> rows() const;
    // Presses the entry with `label` as a person does; false when the menu is closed or has
    // none.
    bool pressEntry(const QString& label);
    // Moves the error-only switch; false when the menu is closed or has none.
    bool moveSwitch();

    [[nodiscard]] QSize sizeHint() const override;
    // The button's side (the TV edition's grows with the screen).
    void setSide(int side);

  private:
    void _open();
    void _run(ContentListMenuRow::Action action, bool close);

    Params _params;
    store::ContentFilterCondition _condition;
    int _errorCount = 0;
    bool _enabled = true;
    QAbstractButton* _button;
    ui::MenuController* _menu;
    bool _switchValue = false;
};

}  // namespace korvane::library
