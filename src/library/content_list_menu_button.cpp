/*
 * Turns the filter condition and error count into a list of row data, builds one widget per row in
 * a popup, and sends each press back to the owner through callbacks. The condition is only read
 * here: a press reports the wanted change, and the owner passes the new state back with
 * setCondition. Rows are built afresh at each opening, so new state appears the next time the menu
 * opens. While it is open, _switchValue alone follows the error switch.
 */
#include "library/content_list_menu_button.h"

#include "app/themes.h"
#include "library/card_paint.h"
#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace korvane::library {

using ui::argb;
using Row = ContentListMenuRow;

// 99 gives "(99)" and 100 gives "(99+)"; a negative count is shown as "(0)".
QString errorCountLabel(int errorCount) {
    return errorCount > 99 ? QStringLiteral("(99+)")
                           : u'(' + QString::number(std::max(0, errorCount)) + u')';
}

QList<Row> contentListMenuRows(const store::ContentFilterCondition& c, int errorCount,
                               bool withViewMode, bool tv) {
    using store::ContentSortMode;
    using store::ContentViewMode;
    // Rows are plain data with no widgets, so the same list serves both rows() and the popup. The
    // order of appending is the order on screen.
    QList<Row> rows;
    auto header = [&](const QString& label, bool top) {
        Row r;
        r.kind = Row::Kind::header;
        r.label = label;
        r.top = top;
        r.hasBorder = true;
        rows << r;
    };
    // The returned pointer points into the list and holds only until the next append, so callers
    // set their extra fields at once.
    auto entry = [&](const QString& label, const QString& icon, bool checked, Row::Action a,
                     bool border = true) {
        Row r;
        r.label = label;
        r.iconName = icon;
        r.checked = checked;
        r.action = a;
        r.hasBorder = border;
        rows << r;
        return &rows.last();
    };
    auto spacer = [&] {
        Row r;
        r.kind = Row::Kind::spacer;
        r.hasBorder = false;
        rows << r;
    };
    if (withViewMode) {
        header(QStringLiteral("表示の切り替え"), true);
        entry(QStringLiteral("シリーズで表示"), QStringLiteral("actionmenu_series.svg"),
              c.viewMode == ContentViewMode::series, Row::Action::viewSeries)
            ->autofocus = true;
        entry(QStringLiteral("タイトルで表示"), QStringLiteral("actionmenu_title.svg"),
              c.viewMode == ContentViewMode::title, Row::Action::viewTitle, false);
        spacer();
    }
    // Without the view-mode section this header is the first row, so it takes the rounded top
    // corners, and the first sort entry below takes the autofocus.
    header(QStringLiteral("並べ替え"), !withViewMode);
    Row* first = entry(QStringLiteral("新しい順"), QStringLiteral("actionmenu_newest.svg"),
                       c.sortMode == ContentSortMode::newest, Row::Action::sortNewest);
    if (!withViewMode) first->autofocus = true;
    entry(QStringLiteral("古い順"), QStringLiteral("actionmenu_oldest.svg"),
          c.sortMode == ContentSortMode::oldest, Row::Action::sortOldest);
    entry(QStringLiteral("Goodが多い順"), QStringLiteral("actionmenu_mostgood.svg"),
          c.sortMode == ContentSortMode::mostGood, Row::Action::sortMostGood, false);
    spacer();
    if (!tv) {
        Row* select = entry(QStringLiteral("選択する"), QStringLiteral("actionmenu_select.svg"),
                            false, Row::Action::toggleSelectMode);
        select->rightArrow = true;
    }
    // The label ends with a space that separates it from the count drawn right after it, and
    // pressEntry needs that space to match this row.
    if (errorCount != 0) {
        Row* error = entry(QStringLiteral("録画エラーを表示 "), QString(), false,
                           Row::Action::toggleShowErrorOnly, false);
        error->subLabel = errorCountLabel(errorCount);
        error->hasSwitch = true;
        error->switchValue = c.showErrorOnly;
    }
    // The last row closes the panel's rounded shape.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // On TV without errors the list ends in a spacer. The rounding then goes to the last sort
        // entry above it, which also loses its border.
        if (it->kind == Row::Kind::spacer) continue;
        it->bottom = true;
        it->hasBorder = false;
        break;
    }
    return rows;
}

namespace {

const QColor kBorder = argb(0xFF3A3B40);

QColor menuBackground() { return ui::isTv() ? QColor(Qt::black) : argb(0xFF1B1B1C); }

// Draws one rounded rectangle, then covers the half whose corners must stay square: a top row gets
// a plain rectangle over its lower half. Winding fill keeps the overlap filled, where the default
// odd-even rule would cut it out. A row with neither flag uses radius 0.
void fillShape(QPainter& p, const QRectF& r, const QColor& c, bool top, bool bottom,
               double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, top || bottom ? radius : 0, top || bottom ? radius : 0);
    if (!top) path.addRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
    if (!bottom) path.addRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2));
    p.fillPath(path.simplified(), c);
}

// A header, entry or spacer of the view menu.
class MenuRowWidget final : public ui::InteractiveButton {
  public:
    // The base class is initialised before the members, so the options can still read row.kind
    // there. After that row has been moved from, and the body must use _row.
    MenuRowWidget(Row row, double scale, std::function<void(bool onSwitch)> pressed)
        : ui::InteractiveButton(ui::InteractiveButtonOptions{
              row.kind == Row::Kind::entry ? Qt::StrongFocus : Qt::NoFocus,
              ui::ActivationKeys::enterClicks, row.kind == Row::Kind::entry, true}),
          _row(std::move(row)),
          _s(scale),
          _pressed(std::move(pressed)) {
        setObjectName(_row.kind == Row::Kind::entry ? QStringLiteral("menuRow:") + _row.label
                                                    : QStringLiteral("menuLabel"));
        const int h = _row.kind == Row::Kind::entry ? 52 : _row.kind == Row::Kind::header ? 30 : 6;
        setFixedSize(int(std::lround(272 * _s)), int(std::lround(h * _s)));
        setText(_row.label);
        // Headers and spacers let the mouse through to the widget beneath them, and they take no
        // focus either, so only entries react.
        if (_row.kind != Row::Kind::entry) setAttribute(Qt::WA_TransparentForMouseEvents);
        // _lastOnSwitch tells whether the click landed on the switch. It is cleared after use, so
        // that a later click from the keyboard counts as a press on the row itself.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (_row.kind == Row::Kind::entry && _pressed) _pressed(_lastOnSwitch);
            _lastOnSwitch = false;
        });
    }
    [[nodiscard]] const Row& row() const { return _row; }
    void setSwitchValue(bool v) {
        _row.switchValue = v;
        update();
    }
    // Used for both painting and hit testing, so the two cannot drift apart. At scale 1 in a 272 x
    // 52 row the switch spans x 211 to 256 and y 14 to 38.
    [[nodiscard]] QRectF switchRect() const {
        const double w = 45 * _s, h = 24 * _s;
        return {width() - 16 * _s - w, (height() - h) / 2, w, h};
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Must be set before the base handler runs, because that handler emits clicked and the
        // slot reads the flag.
        _lastOnSwitch = _row.hasSwitch && switchRect().contains(e->position());
        ui::InteractiveButton::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const bool lit = _row.kind == Row::Kind::entry && (isHovered() || isFocused());
        QColor bg = menuBackground();
        // A focused row on TV gets a light fill, so its text and icon turn dark further down; the
        // two choices must change together.
        if (lit) bg = ui::isTv() && isFocused() ? argb(0xFFECEDEE) : argb(0xFF2D2E2F);
        fillShape(p, r, _row.kind == Row::Kind::spacer ? argb(0xFF000000) : bg, _row.top,
                  _row.bottom, 12 * _s);
        // The line lies inside the row's own bottom edge, half a unit high, so rows can be stacked
        // without gaps.
        if (_row.hasBorder) p.fillRect(QRectF(0, r.bottom() - 0.5, r.width(), 0.5), kBorder);
        if (_row.kind == Row::Kind::spacer) return;
        const QFont base = font();
        if (_row.kind == Row::Kind::header) {
            const QFont f = card::font(base, 10 * _s, 500);
            p.setFont(f);
            p.setPen(argb(0xFFA2A4AA));
            p.drawText(r.adjusted(16 * _s, 0, -16 * _s, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       _row.label);
            return;
        }
        const QColor text = ui::isTv() && isFocused() ? argb(0xFF1B1B1C)
                            : lit                     ? QColor(Qt::white)
                                                      : argb(0xFFECEDEE);
        // x moves right as each part is drawn. At scale 1 the label starts at 52 after an icon (16
        // + 20 + 16) and at 16 without one.
        double x = 16 * _s;
        const double iconSize = 20 * _s;
        if (!_row.iconName.isEmpty()) {
            const QPixmap icon =
                ui::tintedSvg(ui::assetFile(QStringLiteral("assets/icons/") + _row.iconName),
                              QSize(int(iconSize), int(iconSize)), text, devicePixelRatioF());
            p.drawPixmap(QPointF(x, (height() - iconSize) / 2), icon);
            x += iconSize + 16 * _s;
        }
        const QFont labelFont = card::font(base, 16 * _s, 400);
        const QFont subFont = card::font(base, 12 * _s, 400);
        const QFontMetricsF lfm(labelFont), sfm(subFont);
        p.setPen(text);
        p.setFont(labelFont);
        // Centres the text box rather than the baseline: in a row 52 high with ascent 14 and
        // descent 4 the baseline is 31, and the text spans 17 to 35. The smaller sub-label shares
        // this baseline.
        const double baseline = (height() + lfm.ascent() - lfm.descent()) / 2;
        p.drawText(QPointF(x, baseline), _row.label);
        x += lfm.horizontalAdvance(_row.label);
        if (!_row.subLabel.isEmpty()) {
            p.setFont(subFont);
            p.drawText(QPointF(x, baseline), _row.subLabel);
        }
        double right = width() - 16 * _s;
        if (_row.checked) {
            const double c = 18 * _s;
            QPainterPath tick;
            tick.moveTo(right - c * 0.85, height() / 2.0);
            tick.lineTo(right - c * 0.55, height() / 2.0 + c * 0.3);
            tick.lineTo(right - c * 0.05, height() / 2.0 - c * 0.32);
            p.setPen(QPen(text, 2 * _s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
            // Moves the edge past the tick, so that an arrow on the same row would stand to its
            // left: at scale 1 from 256 to 234.
            right -= c + 4 * _s;
        }
        if (_row.rightArrow) {
            const double c = 18 * _s;
            ui::paintGlyph(p, ui::Glyph::chevronRight, QRectF(right - c, (height() - c) / 2, c, c),
                           text);
        }
        if (_row.hasSwitch) {
            const QRectF sw = switchRect();
            p.setPen(Qt::NoPen);
            p.setBrush(_row.switchValue ? ui::themeOf(this).colorScheme.primary : argb(0xFF57565D));
            p.drawRoundedRect(sw, sw.height() / 2, sw.height() / 2);
            // The knob keeps a margin of 2 on each side. At scale 1 it is 20 wide and starts at x
            // 213 when off and 234 when on.
            const double d = sw.height() - 4 * _s;
            const double tx = _row.switchValue ? sw.right() - 2 * _s - d : sw.left() + 2 * _s;
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(tx, sw.top() + 2 * _s, d, d));
        }
    }

  private:
    Row _row;
    double _s;
    std::function<void(bool)> _pressed;
    bool _lastOnSwitch = false;
};

// The 40 x 40 menu button: three lines with a knob each, white when it reacts.
class MenuIconButton final : public ui::InteractiveButton {
  public:
    MenuIconButton() : ui::InteractiveButton(ui::InteractiveButtonOptions{}) {
        setObjectName(QStringLiteral("contentListMenuButton"));
        setAccessibleName(QStringLiteral("表示メニュー"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        if (isEnabled() && (isFocused() || isHovered())) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::isTv() && isFocused() ? argb(0xFFECEDEE) : argb(0x33FFFFFF));
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
        }
        QColor c = isEnabled() ? QColor(Qt::white) : argb(0xFF57565D);
        if (isEnabled() && ui::isTv() && isFocused()) c = argb(0xFF1B1B1C);
        // All measures follow the shorter side, so setSide scales the whole icon. At 40 the lines
        // are 20 long and 6.8 apart, each with its knob at a different fraction of its length.
        const double s = std::min(r.width(), r.height());
        const double w = s * 0.5, x0 = r.center().x() - w / 2;
        const std::array<double, 3> knobs = {0.7, 0.3, 0.55};
        p.setPen(QPen(c, std::max(1.5, s / 18), Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double y = r.center().y() + (i - 1) * s * 0.17;
            p.drawLine(QPointF(x0, y), QPointF(x0 + w, y));
            p.setBrush(c);
            p.drawEllipse(QPointF(x0 + w * knobs[static_cast<size_t>(i)], y), s / 22, s / 22);
        }
    }
};

}  // namespace

ContentListMenuButton::ContentListMenuButton(Params params, QWidget* parent)
    : QWidget(parent),
      _params(std::move(params)),
      _button(new MenuIconButton),
      _menu(new ui::MenuController(this)) {
    _button->setParent(this);
    connect(_button, &QAbstractButton::clicked, this, [this] { toggle(); });
    // The cleanup hangs on the controller's signal and not on close(), so it also runs when the
    // menu is closed by other means.
    connect(_menu, &ui::MenuController::closed, this, [this] {
        ui::unregisterOpenMenu(this);
        if (_params.onMenuClosed) _params.onMenuClosed();
    });
    const int side = ui::isTv() ? int(std::lround(90 * ui::sizeRatio(this))) : 40;
    setFixedSize(side, side);
    _button->setGeometry(0, 0, side, side);
}

// The open-menu registration is keyed by this object, so it must go before the object does.
ContentListMenuButton::~ContentListMenuButton() { ui::unregisterOpenMenu(this); }

QSize ContentListMenuButton::sizeHint() const { return size(); }

// The inner button is placed by hand, without a layout, so its geometry has to be set together
// with the outer size.
void ContentListMenuButton::setSide(int side) {
    setFixedSize(side, side);
    _button->setGeometry(0, 0, side, side);
}

// Only stored: an open menu keeps the rows and the switch value it was opened with.
void ContentListMenuButton::setCondition(const store::ContentFilterCondition& condition) {
    _condition = condition;
}

void ContentListMenuButton::setErrorCount(int errorCount) { _errorCount = errorCount; }

// Disabling also closes an open menu, so no entry can be pressed while the button is off.
void ContentListMenuButton::setMenuEnabled(bool enabled) {
    _enabled = enabled;
    _button->setEnabled(enabled);
    if (!enabled) close();
}

bool ContentListMenuButton::isMenuOpen() const { return _menu->isOpen(); }

// The presence of the view-mode callback decides whether that section exists; there is no separate
// flag for it.
QList<ContentListMenuRow> ContentListMenuButton::rows() const {
    return contentListMenuRows(_condition, _errorCount,
                               static_cast<bool>(_params.onViewModeChanged), ui::isTv());
}

// The open check comes before the enabled check, so an open menu can be closed in either state.
void ContentListMenuButton::toggle() {
    if (_menu->isOpen()) {
        close();
        return;
    }
    if (!_enabled) return;
    _open();
}

void ContentListMenuButton::close() {
    if (_menu->isOpen()) _menu->close();
}

// Builds the row widgets, hands them to a popup, attaches and registers it, and then opens it.
// onMenuOpened comes last, when isMenuOpen() can already be asked.
void ContentListMenuButton::_open() {
    const double s = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    QList<QWidget*> items;
    // The callbacks below may outlive this widget, so they hold a guarded pointer and do nothing
    // once it is gone.
    QPointer<ContentListMenuButton> self(this);
    QWidget* focus = nullptr;
    for (const Row& row : rows()) {
        const Row::Action action = row.action;
        auto* w = new MenuRowWidget(row, s, [self, action](bool onSwitch) {
            if (!self) return;
            // A click on the switch itself moves it and leaves the menu open; a click elsewhere on
            // the row runs its action and closes the menu.
            if (onSwitch) {
                self->moveSwitch();
                return;
            }
            self->_run(action, true);
        });
        if (row.autofocus) focus = w;
        items << w;
    }
    // Starts from the same condition as the rows just built, so the drawn switch and this value
    // agree until moveSwitch changes both.
    _switchValue = _condition.showErrorOnly;
    auto* popup = new ui::MenuPopup(this);
    popup->setObjectName(QStringLiteral("contentListMenu"));
    popup->setShape(ui::isTv() ? 24 * s : 8, menuBackground());
    popup->setMenuWidth(int(std::lround(272 * s)));
    // Keeps 16 of the available height free; the lower bound avoids a negative limit when there is
    // less than that.
    popup->setHeightLimit([](int h) { return std::max(0, h - 16); });
    popup->setItems(items);
    _menu->attach(_button, popup);
    ui::registerOpenMenu(this, [self] {
        if (self) self->close();
    });
    _menu->open();
    // Focus is given after opening, since a hidden widget cannot hold it. Only TV needs it, where
    // the menu is worked with keys.
    if (ui::isTv() && focus) focus->setFocus(Qt::OtherFocusReason);
    if (_params.onMenuOpened) _params.onMenuOpened();
}

// Turns a row's action into the matching callback. A callback that was not supplied is skipped, so
// the owner may leave out what it does not handle.
void ContentListMenuButton::_run(Row::Action action, bool closeAfter) {
    using store::ContentSortMode;
    using store::ContentViewMode;
    // The menu closes first: what the action changes rebuilds the screen under it.
    if (closeAfter) close();
    switch (action) {
        case Row::Action::viewSeries:
            if (_params.onViewModeChanged) _params.onViewModeChanged(ContentViewMode::series);
            break;
        case Row::Action::viewTitle:
            if (_params.onViewModeChanged) _params.onViewModeChanged(ContentViewMode::title);
            break;
        case Row::Action::sortNewest:
            if (_params.onSortModeChanged) _params.onSortModeChanged(ContentSortMode::newest);
            break;
        case Row::Action::sortOldest:
            if (_params.onSortModeChanged) _params.onSortModeChanged(ContentSortMode::oldest);
            break;
        case Row::Action::sortMostGood:
            if (_params.onSortModeChanged) _params.onSortModeChanged(ContentSortMode::mostGood);
            break;
        case Row::Action::toggleSelectMode:
            if (_params.onToggleSelectModeChanged) _params.onToggleSelectModeChanged();
            break;
        case Row::Action::toggleShowErrorOnly:
            // Flips the value the switch shows now, not the one in _condition. If the menu opened
            // with it off and the switch was then moved on, pressing the row reports false.
            if (_params.onShowErrorOnlyChanged) _params.onShowErrorOnlyChanged(!_switchValue);
            break;
        case Row::Action::none:
            break;
    }
}

// The label must match exactly, and headers are passed over even if their text is the same.
// click() involves no mouse position, so the error row runs as a row press: it reports the flipped
// value and closes the menu.
bool ContentListMenuButton::pressEntry(const QString& label) {
    if (!_menu->isOpen() || !_menu->popup()) return false;
    for (QWidget* w : _menu->popup()->items()) {
        // The cast holds because _open fills the popup with MenuRowWidget objects only. Any other
        // kind of item added there would break this and moveSwitch.
        auto* row = static_cast<MenuRowWidget*>(w);
        if (row->row().kind != Row::Kind::entry || row->row().label != label) continue;
        row->click();
        return true;
    }
    return false;
}

// Reached from a click on the switch and also callable directly. It does not touch _condition:
// unless the owner passes the new value to setCondition, the next opening shows the old one.
bool ContentListMenuButton::moveSwitch() {
    if (!_menu->isOpen() || !_menu->popup()) return false;
    for (QWidget* w : _menu->popup()->items()) {
        auto* row = static_cast<MenuRowWidget*>(w);
        if (!row->row().hasSwitch) continue;
        // The switch leaves the menu open and shows its new value.
        _switchValue = !_switchValue;
        // The value and the drawing are updated before the callback, so the owner is told only
        // once the menu already shows the new state.
        row->setSwitchValue(_switchValue);
        if (_params.onShowErrorOnlyChanged) _params.onShowErrorOnlyChanged(_switchValue);
        return true;
    }
    return false;
}

}  // namespace korvane::library
