/*
 * Builds popup menus that are child widgets of the anchor's window, along with their rows, anchor
 * buttons and TV key handling. A MenuController holds the open state and drives a MenuPopup:
 * open() places and shows it, close() hides it and gives the focus back, and the opened and closed
 * signals let buttons and callbacks follow. The menu-building functions create the anchor, hand
 * the rows to the popup with setItems and attach both to the controller; until that is done,
 * open() does nothing. While shown, the popup also filters the application's events.
 */
#include "ui/menu_anchor.h"

#include "app/focus/directional_focus.h"

#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvane::ui {

// ---------------------------------------------------------------------------------------------
// MenuController

MenuController::MenuController(QObject* parent) : QObject(parent) {}

// Hides an open popup without emitting closed, so close callbacks do not run during destruction.
// The popup is deleted here whichever widget is its parent at that moment.
MenuController::~MenuController() {
    if (_open) {
        _open = false;
        if (_popup) _popup->hide();
    }
    delete _popup.data();
}

void MenuController::attach(QWidget* anchor, MenuPopup* popup) {
    _anchor = anchor;
    // A replaced popup is deleted; the comparison keeps a second attach of the same popup from
    // destroying it.
    if (_popup && _popup != popup) delete _popup.data();
    _popup = popup;
    if (_popup) _popup->setController(this);
}

void MenuController::open() {
    if (_open || !_anchor || !_popup) return;
    QWidget* window = _anchor->window();
    // placeFor works in the coordinates of the popup's parent, so the popup must be a child of the
    // window first. This also has to come before show(), because setParent hides a widget.
    if (_popup->parentWidget() != window) _popup->setParent(window);
    // Set before the popup appears and the signal goes out, so slots that read isOpen() see the
    // new state.
    _open = true;
    _popup->placeFor(_anchor);
    _popup->show();
    _popup->raise();
    emit opened();
}

void MenuController::close() {
    // A second close() stops here, so each opening gives at most one closed signal.
    if (!_open) return;
    // Cleared before hiding, so code that runs because of the hide or the focus change already
    // sees a closed menu.
    _open = false;
    if (_popup) {
        // The focus has to be read before hide(), which moves it away from a hidden widget. If it
        // was outside the menu, it is left where it is.
        QWidget* focused = QApplication::focusWidget();
        const bool hadFocus =
            focused != nullptr && (focused == _popup || _popup->isAncestorOf(focused));
        _popup->hide();
        // Hiding the focused item would hand the focus to whatever comes next in the window
        // (the menu's first tile); it goes back to what opened the menu, and a dialog opened
        // from the menu returns it there when it closes.
        if (hadFocus && _anchor && _anchor->isVisible() && _anchor->focusPolicy() != Qt::NoFocus)
            _anchor->setFocus(Qt::PopupFocusReason);
    }
    emit closed();
}

// ---------------------------------------------------------------------------------------------
// MenuPopup

MenuPopup::MenuPopup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("korvaneMenu"));
    // Keeps presses on the panel's own area from travelling on to the window that is its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column keeps the size that setItems and placeFor give it instead of being stretched to
    // the viewport.
    _scroll->setWidgetResizable(false);
    // No style sheet here: it would take over the palettes by which rows colour their content.
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _column = new QWidget;
    _scroll->setWidget(_column);
    // After setWidget, which turns the fill on: the panel's own paint is the background, and a
    // filled column would lay the palette's light window colour under light item text.
    _column->setAutoFillBackground(false);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin bar that floats over the items instead of narrowing them.
    _bar = new QScrollBar(Qt::Vertical, this);
    _bar->setStyleSheet(
        QStringLiteral("QScrollBar { background: transparent; width: 6px; margin: 2px 0; }"
                       "QScrollBar::handle { background: rgba(236,237,238,110); border-radius: "
                       "3px; min-height: 20px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    QScrollBar* inner = _scroll->verticalScrollBar();
    // The two bars follow each other through these connections. The loop ends by itself, because a
    // scroll bar emits valueChanged only when its value really changes.
    connect(inner, &QScrollBar::rangeChanged, _bar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, _bar, &QScrollBar::setValue);
    connect(_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    _bar->hide();
    // An explicit hide keeps the popup from appearing together with its parent when the window is
    // shown.
    hide();
}

// Stacks the rows at their hinted sizes, which makes the column as wide as the widest. Hints of
// 100x40 and 160x40 give a column of 160x80, and placeFor falls back on that width when no menu
// width was set.
void MenuPopup::setItems(const QList<QWidget*>& items) {
    for (QWidget* old : _items)
        if (old != nullptr) old->removeEventFilter(this);
    _items = items;
    for (QWidget* item : _items) item->installEventFilter(this);
    int y = 0;
    int w = 0;
    for (QWidget* item : _items) {
        item->setParent(_column);
        const QSize s = item->sizeHint();
        item->setGeometry(0, y, s.width(), s.height());
        y += s.height();
        w = std::max(w, s.width());
        item->show();
    }
    _column->resize(w, y);
}

void MenuPopup::setShape(double radius, QColor background, QColor border) {
    _radius = radius;
    _background = background;
    _border = border;
}

int MenuPopup::maxMenuHeight() const {
    const QWidget* w = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (w == nullptr) return 0;
    // Without a limit function, a window 900 high allows a menu of 300; anything taller scrolls.
    return _heightLimit ? _heightLimit(w->height()) : w->height() / 3;
}

// Lays out the rows and sets the popup's geometry in window coordinates. It runs on each open(),
// so a window resized or an anchor moved since the last time is taken into account.
void MenuPopup::placeFor(QWidget* anchor) {
    QWidget* window = parentWidget();
    if (window == nullptr || anchor == nullptr) return;
    // Matching the anchor wins over a set width, which wins over the widest row; the window's
    // width caps the result.
    int width = _width.value_or(_column->width());
    if (_matchAnchor) width = anchor->width();
    width = std::min(width, window->width());
    // Items take the menu's width.
    int y = 0;
    for (QWidget* item : _items) {
        const int h = item->sizeHint().height();
        item->setGeometry(0, y, width, h);
        y += h;
    }
    _column->resize(width, y);
    // Ten rows of 44 need 440; with a limit of 300 the panel is 300 high and the column scrolls
    // inside it.
    const int height = std::min(y, maxMenuHeight());
    const QPoint below = anchor->mapTo(window, QPoint(0, anchor->height())) + _offset;
    // Shifts the menu left when it would pass the right edge: in a window 1000 wide, a menu of 300
    // that should start at 850 starts at 700.
    int x = std::clamp(below.x(), 0, std::max(0, window->width() - width));
    int top = below.y();
    if (top + height > window->height()) {
        // No room below: open above the anchor, or as low as fits.
        const int above = anchor->mapTo(window, QPoint(0, 0)).y() - height - _offset.y();
        // The vertical offset is subtracted above the anchor, so the gap is the same on either
        // side. With a window 900 high, an anchor at 700 that is 40 high, an offset of 4 and a
        // menu of 300, below would run from 744 to 1044, so the menu opens at 700 - 300 - 4 = 396.
        top = above >= 0 ? above : std::max(0, window->height() - height);
    }
    setGeometry(x, top, width, height);
    _scroll->setGeometry(rect());
    const bool scrolls = y > height;
    QScrollBar* inner = _scroll->verticalScrollBar();
    _bar->setRange(inner->minimum(), inner->maximum());
    // The connections between the bars carry range and value but not the page step, which sets the
    // handle's length.
    _bar->setPageStep(height);
    _bar->setValue(inner->value());
    _bar->setGeometry(width - 8, 0, 8, height);
    _bar->setVisible(scrolls);
    _bar->raise();
}

void MenuPopup::scrollToItem(int index) {
    if (index < 0 || index >= _items.size()) return;
    QWidget* item = _items[index];
    QScrollBar* bar = _scroll->verticalScrollBar();
    const int visible = _scroll->viewport()->height();
    // Puts the middle of the row at the middle of the viewport. A 40-high row at 400 in a viewport
    // of 300 gives 400 + 20 - 150 = 270; the first row gives -130, which the clamp turns into 0.
    const int target = item->y() + item->height() / 2 - visible / 2;
    bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
}

void MenuPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.fillPath(path, _background);
    // An invalid or fully transparent border colour means no outline at all.
    if (_border.isValid() && _border.alpha() > 0) {
        p.setPen(_border);
        p.drawPath(path);
    }
}

// Moves the focus among enabled rows that accept it, stopping at the ends rather than wrapping.
// With three such rows, Down on the last one clamps 3 back to 2.
void MenuPopup::_moveFocus(int step) {
    QList<QWidget*> focusable;
    for (QWidget* w : _items)
        if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus) focusable << w;
    if (focusable.isEmpty()) return;
    // The index is -1 when the focus is not on a focusable row; Down then starts at the first and
    // Up at the last.
    const int i = static_cast<int>(focusable.indexOf(QApplication::focusWidget()));
    const int n = static_cast<int>(focusable.size());
    int j = i < 0 ? (step > 0 ? 0 : n - 1) : std::clamp(i + step, 0, n - 1);
    focusable[j]->setFocus(Qt::OtherFocusReason);
    _scroll->ensureWidgetVisible(focusable[j], 0, 0);
}

// Serves keys that reach the popup itself; for a focused row, eventFilter takes the same keys
// earlier. The handled cases return with the event still accepted, so it does not go on to the
// window.
void MenuPopup::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Back:
            if (_controller) _controller->close();
            return;
        case Qt::Key_Down:
            _moveFocus(1);
            return;
        case Qt::Key_Up:
            _moveFocus(-1);
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

bool MenuPopup::eventFilter(QObject* watched, QEvent* e) {
    // The filter sits on the application as well as on the rows, so a key counts only when its
    // receiver is one of the rows.
    if (e->type() == QEvent::KeyPress && _items.contains(qobject_cast<QWidget*>(watched))) {
        // The scroller would take the arrows for itself: the menu moves the focus instead.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            _moveFocus(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_Back) {
            if (_controller) _controller->close();
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool insideMenu = w != nullptr && (w == this || isAncestorOf(w));
        QWidget* anchor = _controller ? _controller->anchor() : nullptr;
        const bool onAnchor =
            w != nullptr && anchor != nullptr && (w == anchor || anchor->isAncestorOf(w));
        // The anchor toggles the menu itself; any other press closes it and goes on.
        if (!insideMenu && !onAnchor && _controller) {
            QPointer<MenuController> c = _controller;
            // The close waits for the event loop, so the press is delivered before hiding moves
            // the focus. With the controller as context, the timer is dropped if the controller is
            // destroyed first.
            QTimer::singleShot(0, c, [c] {
                if (c) c->close();
            });
        }
    }
    return false;
}

void MenuPopup::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Tied to visibility, so a closed menu does not look at every event of the application. A
    // repeated show is harmless, since installing the same filter again does not duplicate it.
    qApp->installEventFilter(this);
}

void MenuPopup::hideEvent(QHideEvent* e) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Item styles and items

MenuItemStyle defaultMenuItemStyle(const ThemeData& theme, double w) {
    // Desktop rows change with hover and ignore focus; on other platforms it is the other way
    // round. The lambdas copy the colour they need, because they outlive the call that borrowed
    // the theme.
    MenuItemStyle s;
    const QColor white = MyAppTheme::colorBTWhite(theme);
    if (isDesktop()) {
        s.background = [](bool hovered, bool) {
            return hovered ? argb(0xFF2D2E2F) : argb(0xFF1B1B1C);
        };
        s.foreground = [white](bool hovered, bool) { return hovered ? white : argb(0xFFECEDEE); };
    } else {
        s.background = [](bool, bool focused) {
            return focused ? argb(0xFF414146) : argb(0xFF000000);
        };
        s.foreground = [white](bool, bool focused) { return focused ? white : argb(0xFFA2A4AA); };
    }
    // Only the TV font follows the width ratio: a ratio of 0.5 gives size 12, while other
    // platforms stay at 14.
    s.font = isTv() ? styleFont(theme.textTheme.bodyMedium, 24 * w, 600)
                    : styleFont(theme.textTheme.bodyMedium, 14, 500);
    return s;
}

// Ignores hover and reacts to focus alone, on every platform; a focused row takes the surface
// colour for its content.
MenuItemStyle customItemStyle(const ThemeData& theme) {
    MenuItemStyle s;
    const QColor surface = theme.colorScheme.surface;
    s.background = [](bool, bool focused) {
        return focused ? MyAppTheme::cmnColorAtvButtonAFocusedFill() : argb(0xFF000000);
    };
    s.foreground = [surface](bool, bool focused) { return focused ? surface : argb(0xFFA2A4AA); };
    s.font = styleFont(theme.textTheme.bodyMedium, 14, 500);
    return s;
}

MenuItemButton::MenuItemButton(QWidget* content, MenuItemStyle style, QSize size, bool roundTop,
                               bool roundBottom, QWidget* parent)
    // Up and Down are the menu's: it moves the focus between its items.
    : InteractiveButton({.keys = ActivationKeys::enterClicks, .upDownToParent = true}, parent),
      _content(content),
      _style(std::move(style)),
      _size(size),
      _roundTop(roundTop),
      _roundBottom(roundBottom) {
    setFont(_style.font);
    if (_content != nullptr) {
        _content->setParent(this);
        // Presses and hover go to the button and not to the content that covers it.
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        _content->setFont(_style.font);
    }
    resize(size);
    _refresh();
}

// A style without a background function leaves the row transparent, and the panel shows through.
QColor MenuItemButton::currentBackground() const {
    return _style.background ? _style.background(isHovered(), hasFocus()) : QColor(0, 0, 0, 0);
}

QColor MenuItemButton::currentForeground() const {
    return _style.foreground ? _style.foreground(isHovered(), hasFocus()) : QColor(Qt::white);
}

// The content inherits this palette, so changing it here recolours labels and nested widgets
// without the row knowing what they are. It has to run again whenever hover or focus changes,
// since both feed the colours.
void MenuItemButton::_refresh() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, currentForeground());
    pal.setColor(QPalette::ButtonText, currentForeground());
    setPalette(pal);
    update();
}

void MenuItemButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double top = _roundTop ? 12 : 0;
    const double bottom = _roundBottom ? 12 : 0;
    // The outline runs clockwise from the left edge. Positive Qt angles go counter-clockwise,
    // hence the -90 sweeps: the first arc goes from 180 (left) to 90 (top). Each arc starts where
    // the line before it ended, and a radius of 0 skips the arc and leaves a square corner.
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    if (top > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    if (top > 0) path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom),
                   0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    p.fillPath(path, currentBackground());
}

void MenuItemButton::resizeEvent(QResizeEvent*) {
    if (_content != nullptr) _content->setGeometry(rect());
}

void MenuItemButton::interactionChanged(InteractionChange) { _refresh(); }

// Of 5 rows, a request for 2 gives 2; a request for 7, or none, gives the first row on TV and -1,
// meaning no preselection, elsewhere.
int effectiveAutofocusIndex(std::optional<int> requested, int count, bool tv) {
    if (requested && *requested >= 0 && *requested < count) return *requested;
    return tv ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------
// customMenuAnchor

QWidget* customMenuAnchor(const MenuAnchorBuilder& anchorBuilder, QWidget* context,
                          const MenuItemBuilder& itemBuilder, int count,
                          std::function<void(int)> onSelected, MenuController* controller,
                          double menuWidth, std::function<void()> onClose,
                          std::function<void()> onOpen, CustomMenuAnchorOptions o) {
    const double w = widthRatio(context);
    const int screenW = screenSizeOf(context).width();
    // An unknown screen width of 0 is not used as a cap, since it would shrink the menu to
    // nothing. A menu of 600 on a screen 400 wide becomes 400.
    const int width = static_cast<int>(
        std::lround(screenW > 0 ? std::min(menuWidth, double(screenW)) : menuWidth));
    const bool tv = isTv();
    const int autofocus = effectiveAutofocusIndex(o.autofocusIndex, count, tv);
    const MenuItemStyle style =
        o.customMenuStyle.value_or(defaultMenuItemStyle(themeOf(context), w));

    QWidget* anchor = anchorBuilder(context, controller);
    // The anchor is only the first parent; open() moves the popup to the anchor's window.
    auto* popup = new MenuPopup(anchor);
    popup->setMenuWidth(width);
    popup->setAlignmentOffset(o.alignmentOffset);
    QList<QWidget*> items;
    QPointer<MenuController> ctrl(controller);
    for (int i = 0; i < count; ++i) {
        const QSize size = style.fixedSize.value_or(QSize(width, o.itemHeight));
        // Only the outer corners of the list are rounded; a single row is both first and last and
        // gets all four.
        auto* item = new MenuItemButton(itemBuilder(i), style, QSize(size.width(), o.itemHeight),
                                        i == 0, i == count - 1);
        item->setObjectName(QStringLiteral("menuItem%1").arg(i));
        // The menu closes before the selection is reported, so the focus is already back on the
        // anchor if onSelected opens a dialog, and onClose has run by then. The selection is
        // reported even when the controller is gone.
        QObject::connect(item, &QAbstractButton::clicked, item, [ctrl, onSelected, i] {
            if (ctrl) ctrl->close();
            if (onSelected) onSelected(i);
        });
        items << item;
    }
    popup->setItems(items);
    controller->attach(anchor, popup);
    // With the popup as context, the connection ends when the popup is deleted, so the row
    // pointers copied into the lambda are not used after a replacement.
    QObject::connect(controller, &MenuController::opened, popup,
                     [popup, autofocus, tv, onOpen, items] {
                         if (onOpen) onOpen();
                         // The size is checked again because an empty menu on TV still asks for
                         // row 0.
                         if (autofocus < 0 || autofocus >= items.size()) return;
                         // Only TV moves the focus into the menu; elsewhere the preselected row is
                         // just scrolled into view.
                         if (tv) items[autofocus]->setFocus(Qt::OtherFocusReason);
                         QPointer<MenuPopup> p(popup);
                         // After the menu has been laid out: the preselected item to the middle, at
                         // once.
                         QTimer::singleShot(0, popup, [p, autofocus] {
                             if (p) p->scrollToItem(autofocus);
                         });
                     });
    if (onClose) QObject::connect(controller, &MenuController::closed, popup, onClose);
    return anchor;
}

// ---------------------------------------------------------------------------------------------
// CustomMenuAnchorButton

namespace {

// The face of a menu button, which keeps its active look while the menu is open. That is why it
// refreshes on the controller's signals as well as on its own hover and focus changes.
class AnchorFaceButton final : public InteractiveButton {
  public:
    AnchorFaceButton(QWidget* content, MenuController* controller, QWidget* parent)
        : InteractiveButton({.keys = ActivationKeys::enterClicks}, parent),
          _content(content),
          _controller(controller) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (_content != nullptr) {
            _content->setParent(this);
            _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        connect(controller, &MenuController::opened, this, [this] { _refresh(); });
        connect(controller, &MenuController::closed, this, [this] { _refresh(); });
        _refresh();
    }
    QSize sizeHint() const override {
        // A plain widget without a layout has an invalid hint, so it gets the fallback size, as
        // does a missing content.
        if (_content != nullptr && _content->sizeHint().isValid()) return _content->sizeHint();
        return {120, 40};
    }

    // TV fills the face for focus, desktop for hover, and both keep the fill while the menu is
    // open; other platforms draw only the outline.
    QColor background() const {
        const bool open = _controller && _controller->isOpen();
        if (isTv())
            return (hasFocus() || open) ? MyAppTheme::cmnColorAtvButtonAFocusedFill()
                                        : QColor(0, 0, 0, 0);
        if (isDesktop()) return (isHovered() || open) ? argb(0xFF414146) : QColor(0, 0, 0, 0);
        return QColor(0, 0, 0, 0);
    }
    QColor foreground() const {
        const ThemeData& t = themeOf(this);
        const bool active = hasFocus() || isHovered() || (_controller && _controller->isOpen());
        // Only an active face on TV swaps its colour; on other platforms the content stays the
        // same in every state.
        if (active && isTv()) return t.colorScheme.surface;
        return MyAppTheme::colorBTWhite(t);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres, so it is sharp and not
        // cut at the right and bottom edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.fillPath(path, background());
        p.setPen(argb(0xFF585A60));
        p.drawPath(path);
    }
    void resizeEvent(QResizeEvent*) override {
        if (_content != nullptr) _content->setGeometry(rect());
    }
    void interactionChanged(InteractionChange) override { _refresh(); }

  private:
    // Reads the controller's state at the time of the call, so it relies on open() and close()
    // changing that state before they emit.
    void _refresh() {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, foreground());
        pal.setColor(QPalette::ButtonText, foreground());
        setPalette(pal);
        update();
    }
    QWidget* _content;
    // Guarded because the controller can be destroyed before the face, which then treats the menu
    // as closed.
    QPointer<MenuController> _controller;
};

}  // namespace

CustomMenuAnchorButton::CustomMenuAnchorButton(Params params, QWidget* parent)
    : QWidget(parent), _controller(new MenuController(this)), _params(std::move(params)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CustomMenuAnchorOptions o;
    o.autofocusIndex = _params.autofocusIndex;
    o.itemHeight = _params.itemHeight;
    QWidget* anchor = customMenuAnchor(
        [this](QWidget*, MenuController* c) {
            auto* face = new AnchorFaceButton(_params.content, c, this);
            // The builder runs inside customMenuAnchor, so _button is set by the time that call
            // returns.
            _button = face;
            connect(face, &QAbstractButton::clicked, this, [this] {
                if (_controller->isOpen())
                    _controller->close();
                else
                    _controller->open();
                // Runs on every click, after the toggle, so the callback already sees whether the
                // menu is open.
                if (_params.onPressed) _params.onPressed();
            });
            return face;
        },
        this, _params.itemBuilder, _params.count, _params.onSelected, _controller,
        _params.menuWidth, [this] { unregisterOpenMenu(this); },
        [this] {
            // The registered callback can be stored beyond this call, so it holds a guarded
            // pointer and does nothing once the button is gone. The entry is keyed by this, the
            // same pointer that closing and the destructor pass to remove it.
            QPointer<CustomMenuAnchorButton> self(this);
            registerOpenMenu(this, [self] {
                if (self) self->close();
            });
        },
        o);
    layout->addWidget(anchor);
}

// Needed for a menu that is still open: the controller's destructor does not emit closed, so the
// callback that normally unregisters would not run.
CustomMenuAnchorButton::~CustomMenuAnchorButton() { unregisterOpenMenu(this); }

void CustomMenuAnchorButton::close() {
    if (_controller->isOpen()) _controller->close();
    QPointer<MenuController> c(_controller);
    // Looks once more after the event loop turns, and closes the menu again if something reopened
    // it in the meantime.
    QTimer::singleShot(0, c, [c] {
        if (c && c->isOpen()) c->close();
    });
}

// ---------------------------------------------------------------------------------------------

QWidget* customMenuAnchorWithSubmenu(MenuController* controller,
                                     const MenuAnchorBuilder& anchorBuilder, QWidget* context,
                                     const MenuItemBuilder& itemBuilder, int count,
                                     QPoint alignmentOffset, std::function<void()> onOpen,
                                     std::function<void()> onClose) {
    QWidget* anchor = anchorBuilder(context, controller);
    auto* popup = new MenuPopup(anchor);
    popup->setAlignmentOffset(alignmentOffset);
    popup->setShape(4, argb(0xFF202122));
    // As wide as its widest item, never held to the anchor's width.
    int widest = 0;
    QList<QWidget*> items;
    for (int i = 0; i < count; ++i) {
        // The built widgets are the rows themselves. They are not wrapped in MenuItemButton, so
        // closing on a click and preselecting a row are not provided here, and handling clicks is
        // up to the widgets.
        items << itemBuilder(i);
        widest = std::max(widest, items.back()->sizeHint().width());
    }
    popup->setItems(items);
    popup->setMenuWidth(widest);
    controller->attach(anchor, popup);
    if (onOpen) QObject::connect(controller, &MenuController::opened, popup, onOpen);
    if (onClose) QObject::connect(controller, &MenuController::closed, popup, onClose);
    return anchor;
}

// ---------------------------------------------------------------------------------------------
// createActionMenuItem

namespace {

// The content of an action row: icon, label and optional chevron, placed by hand in resizeEvent.
// It lets mouse events through to the widget under it.
class ActionMenuItemView final : public QWidget {
  public:
    ActionMenuItemView(const PopupMenuItemView& item, const ThemeData& theme, bool highlighted,
                       std::optional<QColor> iconColor, double r)
        : _divider(item.divider) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _iconSide = static_cast<int>(std::lround(36 * r));
        // Highlighting wins over a given icon colour; without either, the icon is grey.
        const QColor tint = highlighted ? argb(0xFF1B1B1C) : iconColor.value_or(argb(0xFFA2A4AA));
        _icon = new IconView(item.iconPath, _iconSide, tint, this);
        TextLook look;
        look.font = styleFont(theme.textTheme.bodyMedium, 24 * r, 600);
        look.lineHeight = 1.3;
        if (!item.enabled) look.color = argb(0xFFA2A4AA);
        _label = new TextView(item.label, look, this);
        _label->setSingleLine(true);
        _label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Rows are narrow (182 by default) for a 24-pixel label: a long label is set smaller
        // rather than cut.
        _label->setShrinkToFit(static_cast<int>(std::lround(14 * r)));
        _label->setObjectName(QStringLiteral("actionMenuItemLabel"));
        if (item.submenu) _chevron = new IconView(Glyph::chevronRight, _iconSide, QColor(), this);
        if (!item.enabled) {
            // The effect covers the whole widget, so icon, label and chevron fade together. The
            // widget takes ownership of it.
            auto* fx = new QGraphicsOpacityEffect(this);
            fx->setOpacity(0.6);
            setGraphicsEffect(fx);
        }
    }
    QSize sizeHint() const override { return {200, 52}; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // Padding 5 left and right, 8 top and bottom; an icon that does not fit the height left
        // is drawn smaller rather than cut.
        const QRect inner = rect().adjusted(5, 8, -5, -8);
        // A row 52 high leaves 52 - 16 = 36, just enough for an unscaled icon; a row of 40 leaves
        // 24. Below 16 the height turns negative, which the outer max stops at 0.
        const int side = std::max(0, std::min(_iconSide, inner.height()));
        _icon->setFixedSize(side, side);
        _icon->move(inner.left(), inner.top() + (inner.height() - side) / 2);
        // QRect::right() is the last pixel inside, so 1 is added to get the edge. In a row 200
        // wide with 36-pixel icons the edge is 195, the chevron starts at 159, and the label gets
        // 49 to 159, or 110 pixels.
        int right = inner.right() + 1;
        if (_chevron != nullptr) {
            _chevron->setFixedSize(side, side);
            _chevron->move(right - side, inner.top() + (inner.height() - side) / 2);
            right -= side;
        }
        const int x = inner.left() + side + 8;
        // The label is centred on the whole row so that its glyphs are not cut by the padding.
        _label->setGeometry(x, 0, std::max(0, right - x), height());
    }
    void paintEvent(QPaintEvent*) override {
        if (!_divider) return;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), argb(0xFF585A60));
    }

  private:
    bool _divider;
    int _iconSide;
    IconView* _icon;
    TextView* _label;
    IconView* _chevron = nullptr;
};

}  // namespace

// The context only supplies the size ratio. The view is returned without a parent, so the caller
// has to place it in one.
QWidget* createActionMenuItem(const PopupMenuItemView& item, const ThemeData& theme,
                              bool highlighted, std::optional<QColor> iconColor, QWidget* context) {
    return new ActionMenuItemView(item, theme, highlighted, iconColor, sizeRatio(context));
}

// ---------------------------------------------------------------------------------------------
// wrapIfFirstForTv

namespace {

// Takes a plain Left press on the watched button, closes its menu if open and passes the move on
// to whatever handles the handoff to the left.
class LeftHandoffFilter final : public QObject {
  public:
    LeftHandoffFilter(MenuController* controller, QObject* parent)
        : QObject(parent), _controller(controller) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Arrow keys carry the keypad modifier on some platforms, so it is ignored; Left with
        // Shift, Ctrl or another modifier goes on to the button.
        if (k->key() != Qt::Key_Left || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Closing comes before the handoff, because close() may put the focus back on the anchor
        // and would otherwise undo the move.
        if (_controller && _controller->isOpen()) _controller->close();
        raiseHandoffToLeft();
        return true;
    }

  private:
    QPointer<MenuController> _controller;
};

}  // namespace

QWidget* wrapIfFirstForTv(bool isFirst, MenuController* controller, QWidget* button) {
    if (!isTv() || !isFirst || button == nullptr) return button;
    // The button is returned itself, not inside a wrapper. It is the filter's parent, so the
    // filter lives exactly as long as the button needs it.
    button->installEventFilter(new LeftHandoffFilter(controller, button));
    button->setProperty(focus::kHandlesLeftKeyProperty, true);
    return button;
}

}  // namespace korvane::ui
