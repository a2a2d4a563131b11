#pragma once

#include "app/themes.h"
#include "ui/interactive_button.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;

namespace korvane::ui {

class MenuPopup;

// Opens and closes one menu. The anchor that owns the menu attaches its popup; the
// controller deletes the popup with itself.
class MenuController final : public QObject {
    Q_OBJECT
  public:
    explicit MenuController(QObject* parent = nullptr);
    ~MenuController() override;

    void attach(QWidget* anchor, MenuPopup* popup);
    [[nodiscard]] QWidget* anchor() const { return _anchor; }
    [[nodiscard]] MenuPopup* popup() const { return _popup; }

    [[nodiscard]] bool isOpen() const { return _open; }
    void open();
    void close();

  signals:
    void opened();
    void closed();

  private:
    QPointer<QWidget> _anchor;
    QPointer<MenuPopup> _popup;
    bool _open = false;
};

// The panel of an open menu: a column of items in a vertical scroller at most a third of the
// window high, drawn in the window's own overlay just under its anchor. A press anywhere
// outside it (or Escape) closes it; that press still reaches what was pressed.
class MenuPopup final : public QWidget {
    Q_OBJECT
  public:
    explicit MenuPopup(QWidget* parent = nullptr);

    void setItems(const QList<QWidget*>& items);
    [[nodiscard]] const QList<QWidget*>& items() const { return _items; }
    // The panel's width; none: as wide as its widest item.
    void setMenuWidth(std::optional<int> width) { _width = width; }
    // Held to the anchor's width instead of its natural width.
    void setMatchAnchorWidth(bool match) { _matchAnchor = match; }
    void setAlignmentOffset(QPoint offset) { _offset = offset; }
    void setShape(double radius, QColor background, QColor border = {});
    // The tallest the panel may be for a window height; a third of it unless told otherwise.
    void setHeightLimit(std::function<int(int windowHeight)> limit) {
        _heightLimit = std::move(limit);
    }

    // Where it stands for the anchor and the window (called when it opens).
    void placeFor(QWidget* anchor);
    // Scrolls so that item `index` stands in the middle of the visible part.
    void scrollToItem(int index);
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] int maxMenuHeight() const;

    // Set by the controller.
    void setController(MenuController* controller) { _controller = controller; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void _moveFocus(int step);

    QScrollArea* _scroll;
    QScrollBar* _bar;
    QWidget* _column;
    QList<QWidget*> _items;
    std::optional<int> _width;
    bool _matchAnchor = false;
    QPoint _offset;
    double _radius = 0;
    QColor _background = QColor(0, 0, 0, 0);
    QColor _border;
    QPointer<MenuController> _controller;
    std::function<int(int)> _heightLimit;
};

// How a menu item looks in each interaction state.
struct MenuItemStyle {
    std::function<QColor(bool hovered, bool focused)> background;
    std::function<QColor(bool hovered, bool focused)> foreground;  // text and icons
    QFont font;
    std::optional<QSize> fixedSize;  // none: the menu's width x the item height
};

// The default item style of customMenuAnchor.
[[nodiscard]] MenuItemStyle defaultMenuItemStyle(const ThemeData& theme, double widthRatio);
// The TV programme guide's item style.
[[nodiscard]] MenuItemStyle customItemStyle(const ThemeData& theme);

// One entry of a menu: the builder's content in a box `itemHeight` high, the first item's top
// corners and the last item's bottom corners rounded 12.
class MenuItemButton final : public InteractiveButton {
    Q_OBJECT
  public:
    MenuItemButton(QWidget* content, MenuItemStyle style, QSize size, bool roundTop,
                   bool roundBottom, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* content() const { return _content; }
    [[nodiscard]] QColor currentBackground() const;
    [[nodiscard]] QColor currentForeground() const;
    [[nodiscard]] bool roundsTop() const { return _roundTop; }
    [[nodiscard]] bool roundsBottom() const { return _roundBottom; }
    [[nodiscard]] QSize sizeHint() const override { return _size; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _refresh();
    QWidget* _content;
    MenuItemStyle _style;
    QSize _size;
    bool _roundTop;
    bool _roundBottom;
};

// The index a menu of `count` items preselects: `requested` when it is one of its items,
// else the first item on the TV edition and none (-1) elsewhere.
[[nodiscard]] int effectiveAutofocusIndex(std::optional<int> requested, int count, bool tv);

using MenuAnchorBuilder = std::function<QWidget*(QWidget* context, MenuController* controller)>;
using MenuItemBuilder = std::function<QWidget*(int index)>;

struct CustomMenuAnchorOptions {
    QPoint alignmentOffset;
    std::optional<int> autofocusIndex;
    std::optional<MenuItemStyle> customMenuStyle;
    int itemHeight = 52;
};

// A keyboard- and focus-friendly menu of `count` items opened from the anchor that
// `anchorBuilder` makes (it opens it through the controller). The menu is `menuWidth` wide (at
// most the window's width), at most a third of the window high, scrolls to the preselected
// item when it opens and, on the TV edition, focuses it. Returns the anchor.
QWidget* customMenuAnchor(const MenuAnchorBuilder& anchorBuilder, QWidget* context,
                          const MenuItemBuilder& itemBuilder, int count,
                          std::function<void(int)> onSelected, MenuController* controller,
                          double menuWidth, std::function<void()> onClose = {},
                          std::function<void()> onOpen = {}, CustomMenuAnchorOptions options = {});

// A ready-made drop-down button that owns its menu; only one such menu is open at a time.
class CustomMenuAnchorButton final : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        double menuWidth = 200;
        int itemHeight = 52;
        int count = 0;
        MenuItemBuilder itemBuilder;
        std::function<void(int)> onSelected;
        QWidget* content = nullptr;       // the button's face
        std::function<void()> onPressed;  // after every toggle
        std::optional<int> autofocusIndex;
    };
    explicit CustomMenuAnchorButton(Params params, QWidget* parent = nullptr);
    ~CustomMenuAnchorButton() override;

    [[nodiscard]] MenuController* controller() const { return _controller; }
    [[nodiscard]] QAbstractButton* button() const { return _button; }
    // Closes the menu, and again after the next frame if it is still open.
    void close();

  private:
    MenuController* _controller;
    QAbstractButton* _button = nullptr;
    Params _params;
};

// The bare anchor for menus with submenus: the items of `itemBuilder`, a panel with corners of
// radius 4 as wide as the menu needs (a date or a year is often wider than its anchor).
QWidget* customMenuAnchorWithSubmenu(MenuController* controller,
                                     const MenuAnchorBuilder& anchorBuilder, QWidget* context,
                                     const MenuItemBuilder& itemBuilder, int count,
                                     QPoint alignmentOffset = {}, std::function<void()> onOpen = {},
                                     std::function<void()> onClose = {});

// The content of one action-menu row: the option's icon (36 x sizeRatio, tinted 0xFF1B1B1C
// while highlighted, else `iconColor` or 0xFFA2A4AA), a gap of 8, the label (24 x sizeRatio,
// weight 600) in the row's text colour, and a chevron for a submenu. A box 52 high with a
// bottom rule for a divider; 60 % opacity when disabled.
struct PopupMenuItemView {
    QString label;
    QString iconPath;
    bool divider = false;
    bool submenu = false;
    bool enabled = true;
};
[[nodiscard]] QWidget* createActionMenuItem(const PopupMenuItemView& item, const ThemeData& theme,
                                            bool highlighted, std::optional<QColor> iconColor = {},
                                            QWidget* context = nullptr);

// On the TV edition, for the first button of a row: Left (no modifiers, repeats included)
// closes the controller's menu and asks the shell to move the focus to its left menu.
// Elsewhere the button is left as it is. Returns the button.
QWidget* wrapIfFirstForTv(bool isFirst, MenuController* controller, QWidget* button);

}  // namespace korvane::ui
