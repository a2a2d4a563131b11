/*
 * Paints and drives the rows of a settings page: a shared base row, and variants that open a page,
 * toggle a switch or show a check mark. The base asks onPressedInternal() for a handler, and an
 * empty one means the row does not react; the same question is asked again at each click. Painting
 * runs from paintEvent() through the background to rowItems(), which draws from the right edge
 * inwards and leaves the rest to the label. Rows do not change their own value on a click: they
 * call back, and the page sets the new state. A change that affects the handler must be followed
 * by refreshPressable().
 */
#include "ui/setting_buttons.h"

#include "app/focus/directional_focus.h"
#include "app/themes.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace korvane::ui {

namespace {

const QColor kBorder = argb(0xFF43454A);
const QColor kLabel = argb(0xFFECEDEE);
const QColor kGrey = argb(0xFFA2A4AA);
const QColor kDisabled = argb(0xFF7A7882);
const QColor kDisabledTv = argb(0xFF57565D);
const QColor kOnTrack = argb(0xFF8A7ECB);

// The width of the gap between the label block and what stands at its right.
int gapOf(double r) { return qRound(16 * r); }

}  // namespace

// ---- style ----------------------------------------------------------------------------

SettingButtonColors settingButtonColors(bool focused, bool hovered, bool enableButtonColor) {
    // Focus wins over hover. This colour comes from the default theme, whereas the label colour
    // comes from the theme of the row itself. An idle row without the button colour is fully
    // transparent, so whatever lies behind it shows through.
    const QColor white = MyAppTheme::colorBTWhite(defaultTheme());
    if (focused) return {argb(0xFF43454A), white};
    if (hovered) return {argb(0xFF414146), white};
    return {enableButtonColor ? argb(0xFF202122) : QColor(0, 0, 0, 0), kLabel};
}

// A press adds its overlay to the focus or hover colour instead of replacing it.
void SettingButtonStyle::paintBackground(QPainter& painter, const QRect& area, bool focused,
                                         bool hovered, bool pressed) const {
    painter.fillRect(area, colors(focused, hovered).background);
    // Half strength: the light overlay of the TV edition would otherwise hide the label.
    if (pressed) painter.fillRect(area, withAlphaFactor(pressOverlay, 0.5));
}

SettingButtonStyle settingButtonStyle(bool enableButtonColor) {
    SettingButtonStyle style;
    style.enableButtonColor = enableButtonColor;
    style.pressOverlay = MyAppTheme::cmnColorAtvButtonAFocusedFill();
    return style;
}

// ---- base -----------------------------------------------------------------------------

SettingColumnButton::SettingColumnButton(const QString& label, SettingRowOptions options,
                                         QWidget* parent)
    : InteractiveButton(InteractiveButtonOptions{Qt::StrongFocus, ActivationKeys::enterClicks},
                        parent),
      _label(label),
      _options(std::move(options)) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // refreshPressable() is not called in this constructor: a virtual call made here would not
    // reach the subclass's onPressedInternal(). The subclasses call it from their own
    // constructors.
    connect(this, &QAbstractButton::clicked, this, [this] { press(); });
}

void SettingColumnButton::setLabel(const QString& label) {
    if (_label == label) return;
    _label = label;
    setAccessibleName(label);
    update();
}

void SettingColumnButton::setValueText(const QString& text, std::optional<QColor> color) {
    // Text and colour are compared together, so a change of colour alone still repaints.
    if (_options.valueText == text && _options.valueTextColor == color) return;
    _options.valueText = text;
    _options.valueTextColor = color;
    update();
}

void SettingColumnButton::setRowEnabled(bool enabled) {
    _options.enabled = enabled;
    // Must follow the assignment, since the handlers of some rows look at the flag.
    refreshPressable();
    update();
}

// This builds the handler without running it, so onPressedInternal() must have no side effects.
bool SettingColumnButton::isPressable() { return static_cast<bool>(onPressedInternal()); }

void SettingColumnButton::press() {
    // Asked afresh: the page may have changed what the row does since it was drawn.
    if (std::function<void()> handler = onPressedInternal()) handler();
}

void SettingColumnButton::refreshPressable() { setActionable(isPressable()); }

bool SettingColumnButton::event(QEvent* e) {
    // Before the first show: a member that did not refresh in its constructor is right too.
    if (e->type() == QEvent::Polish) refreshPressable();
    return InteractiveButton::event(e);
}

void SettingColumnButton::showEvent(QShowEvent* e) {
    InteractiveButton::showEvent(e);
    if (_options.autoFocus && !_autoFocusAsked) {
        // Set once and not cleared, so a row that is hidden and shown again does not ask for the
        // focus a second time.
        _autoFocusAsked = true;
        // After the rows shown with it, in their order, so the first of them wins.
        QPointer<SettingColumnButton> self(this);
        // The guarded pointer turns null if the row is deleted before the queued call runs.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->_autoFocus();
            },
            Qt::QueuedConnection);
    }
}

void SettingColumnButton::_autoFocus() {
    // The row may have been hidden, or have lost its focus policy, between the request and this
    // call.
    if (!isVisible() || focusPolicy() == Qt::NoFocus) return;
    // The page (the focus scope a navigator makes of it), or the window.
    QWidget* scope = focus::nearestScope(this);
    QWidget* focused = QApplication::focusWidget();
    // Focus on the scope itself counts as no focus yet. With two such rows on one page, the first
    // takes the focus, and the second then finds it inside the scope and leaves it there.
    if (focused != nullptr && scope != nullptr && focused != scope && scope->isAncestorOf(focused))
        return;
    setFocus(Qt::OtherFocusReason);
}

double SettingColumnButton::ratio() const { return sizeRatio(this); }

// At a ratio of 1.5 this is 48 on TV and 24 elsewhere.
int SettingColumnButton::sidePadding() const { return qRound((isTv() ? 32 : 16) * ratio()); }

QFont SettingColumnButton::labelFont() const {
    // The weight is that of the default style, so the label and the value text share one font
    // whatever the row's background.
    return styleFont(themeOf(this).textTheme.bodyMedium, (isTv() ? 26 : 15) * ratio(),
                     settingButtonStyle().fontWeight);
}

QFont SettingColumnButton::smallFont() const {
    return styleFont(themeOf(this).textTheme.bodyMedium, (isTv() ? 20 : 12) * ratio(), 400);
}

QColor SettingColumnButton::defaultLabelColor(bool focused) const {
    // On TV a focused label keeps its idle colour.
    return focused && !isTv() ? MyAppTheme::colorBTWhite(themeOf(this)) : kLabel;
}

QColor SettingColumnButton::disabledTextColor() { return isTv() ? kDisabledTv : kDisabled; }

QColor SettingColumnButton::stateLabelColor(bool focused) const {
    // Being disabled outranks the row's own label colour, and that colour in turn outranks the
    // focus colour.
    if (!_options.enabled) return disabledTextColor();
    return _options.labelColor.value_or(defaultLabelColor(focused));
}

QSize SettingColumnButton::sizeHint() const {
    const double r = ratio();
    // An override is taken as it is. Otherwise the TV height follows the ratio and the other does
    // not: at 1.5 they are 147 and 64.
    const int h = heightOverride().value_or(isTv() ? qRound(98 * r) : 64);
    return {qRound(360 * r), h};
}

// The width may shrink to 120 at any ratio, with the texts elided; the height stays that of the
// size hint.
QSize SettingColumnButton::minimumSizeHint() const { return {120, sizeHint().height()}; }

void SettingColumnButton::paintLine(QPainter& painter, const QRect& area, const QString& text,
                                    const QFont& font, const QColor& color, Qt::Alignment align) {
    // Callers hold their widths at 0 or more, so in a very narrow row the text is left out here.
    if (text.isEmpty() || area.width() <= 0) return;
    painter.setFont(font);
    painter.setPen(color);
    // Elided with the metrics of the font it is painted in, so the shortened text suits the area.
    painter.drawText(area, align | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
}

// Draws the chevron and then the value text from the right edge inwards, and returns the area left
// over for the label.
QRect SettingColumnButton::paintValue(QPainter& painter, const QRect& area, const QColor& color,
                                      bool chevron,
                                      const std::optional<QColor>& chevronColor) const {
    const double r = ratio();
    // One past the last free pixel, as QRect::right() is inclusive; it moves left with each part
    // drawn.
    int right = area.right() + 1;
    if (chevron) {
        // A right-pointing chevron, 8 x 14 (12 x 22 on TV) at the ratio.
        const double w = (isTv() ? 12 : 8) * r;
        const double h = (isTv() ? 22 : 14) * r;
        const QRectF box(right - w, area.center().y() - h / 2 + 0.5, w, h);
        QPainterPath path;
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.left(), box.bottom());
        // Saved and restored so that the pen and the antialiasing do not carry over to the texts
        // drawn next.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(chevronColor.value_or(color), std::max(1.5, 2 * r), Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
        right -= qRound(w) + qRound(12 * r);
    }
    if (!_options.valueText.isEmpty()) {
        const QFont font = labelFont();
        // The value gets at most three fifths of what is left. In an area 300 wide at ratio 1, the
        // chevron and its gap take 20 and leave 280, of which the value may use 168. A value that
        // needs 94 moves `right` to 186, and after the gap of 16 the label has 170.
        const int available = std::max(0, right - area.left()) * 3 / 5;
        // A little over the advance: the elision measures the drawn glyphs, which may reach
        // past it.
        const int natural = QFontMetrics(font).horizontalAdvance(_options.valueText) + 4;
        const int w = std::min(natural, available);
        paintLine(painter, QRect(right - w, area.top(), w, area.height()), _options.valueText, font,
                  color, Qt::AlignRight | Qt::AlignVCenter);
        right -= w;
    }
    // When neither chevron nor value was drawn, there is no gap and the label has the full width.
    const int gap = right < area.right() + 1 ? gapOf(r) : 0;
    return {area.left(), area.top(), std::max(0, right - gap - area.left()), area.height()};
}

void SettingColumnButton::buttonLabel(QPainter& painter, const QRect& area, bool focused) const {
    const QFont font = labelFont();
    const QColor color = stateLabelColor(focused);
    if (_options.caption.isEmpty()) {
        paintLine(painter, area, _label, font, color);
        return;
    }
    const QFont small = smallFont();
    const int lh = QFontMetrics(font).height();
    const int ch = QFontMetrics(small).height();
    // Caption and label are centred as one block: in an area 64 high with lines of 14 and 18, the
    // caption starts at 16 and the label at 30.
    const int top = area.top() + (area.height() - lh - ch) / 2;
    const QColor captionColor = _options.enabled
                                    ? _options.labelColor.value_or(defaultLabelColor(focused))
                                    : disabledTextColor();
    paintLine(painter, QRect(area.left(), top, area.width(), ch), _options.caption, small,
              captionColor);
    paintLine(painter, QRect(area.left(), top + ch, area.width(), lh), _label, font, color);
}

void SettingColumnButton::rowItems(QPainter& painter, const QRect& content, bool focused) const {
    const bool enabled = _options.enabled;
    const QColor value = enabled ? _options.valueTextColor.value_or(defaultLabelColor(focused))
                                 : disabledTextColor();
    QColor chevron = kDisabled;
    if (enabled) chevron = focused ? MyAppTheme::colorBTWhite(themeOf(this)) : kGrey;
    // paintValue() has to run before the label is drawn, because its result is the label's area.
    buttonLabel(painter, paintValue(painter, content, value, true, chevron), focused);
}

void SettingColumnButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int bottom = _options.bottomBorder ? 1 : 0;
    // The border line has a pixel row of its own at the bottom, which the background and the
    // contents leave free.
    const QRect area(0, 0, width(), height() - bottom);
    // A row that does not react shows no hover or focus.
    const bool live = isEnabled();
    const bool focused = live && isFocused();
    settingButtonStyle(_options.filledBackground)
        .paintBackground(p, area, focused, live && isHovered(), live && isDown());
    if (bottom != 0) p.fillRect(QRect(0, height() - 1, width(), 1), kBorder);
    const int pad = sidePadding();
    // The subclasses that override rowItems() replace what stands in the row, while background,
    // border and side padding stay the same for all.
    rowItems(p, area.adjusted(pad, 0, -pad, 0), focused);
}

// ---- next view ------------------------------------------------------------------------

SettingNextViewButton::SettingNextViewButton(const QString& label, SettingNextView next,
                                             SettingRowOptions options, QWidget* parent)
    : SettingColumnButton(label, std::move(options), parent), _next(std::move(next)) {
    // `_next` is set by now, so the handler can be judged; the class derived from this one does
    // not change the handler and needs no call of its own.
    refreshPressable();
}

void SettingNextViewButton::setNextView(SettingNextView next) {
    _next = std::move(next);
    // The new value may have nothing to open or call, which turns the row off, or the other way
    // round.
    refreshPressable();
}

std::function<void()> SettingNextViewButton::onPressedInternal() {
    // Either a page builder or a tap callback is enough to make an enabled row react.
    if (!rowEnabled() || (!_next.pageBuilder && !_next.onTap)) return {};
    return [this] { _open(); };
}

void SettingNextViewButton::_open() {
    // A page builder takes precedence: with both set, `onTap` is not called.
    if (!_next.pageBuilder) {
        if (_next.onTap) _next.onTap();
        return;
    }
    Navigator* nav = Navigator::of(this);
    // Without a navigator nothing happens at all, and `beforeOpen` is not called either.
    if (nav == nullptr) return;
    // Copies: the page may give the row new callbacks while the opened page is up.
    const SettingNextView next = _next;
    if (next.beforeOpen) next.beforeOpen();
    QWidget* page = next.pageBuilder();
    // A builder may return null to open nothing, but `beforeOpen` has already run by then.
    if (page == nullptr) return;
    Route* route =
        nav->push(page, next.routeSettings.value_or(RouteSettings{kDefaultRouteName, {}}),
                  RouteTransition::slide);
    if (!next.onResult && !next.onReturn) return;
    // The lambda holds its own copy, so the callbacks used are those the row had when the page was
    // opened, even if setNextView() has replaced them since.
    route->whenPopped(this, [next](const QVariant& result) {
        // One callback runs, not both: `onResult` if there is one, otherwise `onReturn`, which
        // gets no result.
        if (next.onResult) {
            next.onResult(result);
        } else {
            next.onReturn();
        }
    });
}

SettingMultiLineTitleNextViewButton::SettingMultiLineTitleNextViewButton(const QString& label,
                                                                         const QString& description,
                                                                         SettingNextView next,
                                                                         SettingRowOptions options,
                                                                         QWidget* parent)
    : SettingNextViewButton(label, std::move(next), std::move(options), parent),
      _description(description) {}

// The focus argument is ignored, so both lines keep their colours in every state.
void SettingMultiLineTitleNextViewButton::buttonLabel(QPainter& painter, const QRect& area,
                                                      bool) const {
    const QFont font = labelFont();
    const QFont small = smallFont();
    const int lh = QFontMetrics(font).height();
    // Without a description its height and gap are 0, which centres the label alone, and
    // paintLine() skips the empty text.
    const int dh = _description.isEmpty() ? 0 : QFontMetrics(small).height();
    const int gap = _description.isEmpty() ? 0 : qRound(4 * ratio());
    const int top = area.top() + (area.height() - lh - gap - dh) / 2;
    paintLine(painter, QRect(area.left(), top, area.width(), lh), label(), font, kLabel);
    paintLine(painter, QRect(area.left(), top + lh + gap, area.width(), dh), _description, small,
              kGrey);
}

// ---- toggle ---------------------------------------------------------------------------

namespace {

// Only these three options go to the base row, so its caption, value text and colours keep their
// defaults; the toggle keeps the description itself.
SettingRowOptions toggleRowOptions(const SettingToggleButton::Options& o) {
    SettingRowOptions row;
    row.bottomBorder = o.bottomBorder;
    row.filledBackground = o.filledBackground;
    row.autoFocus = o.autoFocus;
    return row;
}

}  // namespace

// The base is initialised first and only reads `options`, so the description can be moved out
// afterwards.
SettingToggleButton::SettingToggleButton(const QString& label, bool value,
                                         std::function<void(bool)> onChanged, Options options,
                                         QWidget* parent)
    : SettingColumnButton(label, toggleRowOptions(options), parent),
      _value(value),
      _onChanged(std::move(onChanged)),
      _description(std::move(options.description)) {
    refreshPressable();
}

void SettingToggleButton::setValue(bool value) {
    // Setting the value from the page does not call `_onChanged`, so answering the callback with
    // setValue() cannot loop.
    if (_value == value) return;
    _value = value;
    update();
}

std::function<void()> SettingToggleButton::onPressedInternal() {
    if (!rowEnabled() || !_onChanged) return {};
    // Reports the wanted value without storing it: the switch stays where it is until setValue()
    // is called.
    return [this] { _onChanged(!_value); };
}

QRect SettingToggleButton::switchRect() const {
    const double r = ratio();
    const int w = qRound(52 * r);
    const int h = qRound(32 * r);
    const int bottom = rowOptions().bottomBorder ? 1 : 0;
    // Measured from the widget itself, not from the painted content. A row of 360 x 64 with a
    // border, ratio 1 and padding 16 puts it at x = 360 - 16 - 52 = 292 and y = (64 - 1 - 32) / 2
    // = 15.
    return {width() - sidePadding() - w, (height() - bottom - h) / 2, w, h};
}

void SettingToggleButton::rowItems(QPainter& p, const QRect& content, bool focused) const {
    p.setRenderHint(QPainter::Antialiasing);
    const double r = ratio();
    const bool enabled = rowEnabled();
    const QColor labelColor = enabled ? defaultLabelColor(focused) : kGrey;
    const QRect sw = switchRect();
    // The text ends one gap before the switch: with the switch at 292 and the content starting at
    // 16, it has 292 - 16 - 16 = 260. The outer max() stops a narrow row from giving a negative
    // width.
    const QRect textArea(content.left(), content.top(),
                         std::max(0, sw.left() - gapOf(r) - content.left()), content.height());
    const QFont font = labelFont();
    if (_description.isEmpty()) {
        paintLine(p, textArea, label(), font, labelColor);
    } else {
        const QFont small = smallFont();
        const int lh = QFontMetrics(font).height();
        const int dh = QFontMetrics(small).height();
        const int top = textArea.top() + (textArea.height() - lh - dh) / 2;
        paintLine(p, QRect(textArea.left(), top, textArea.width(), lh), label(), font, labelColor);
        paintLine(p, QRect(textArea.left(), top + lh, textArea.width(), dh), _description, small,
                  kGrey);
    }

    // The switch: a rounded track, the knob at the right while on.
    const QColor track = _value ? kOnTrack : argb(0xFF414146);
    QColor knob = _value ? argb(0xFFFFFFFF) : argb(0xFF8E9099);
    QColor trackPaint = track;
    // Dimmed by alpha, so that on and off can still be told apart in a disabled row.
    if (!enabled) {
        trackPaint.setAlphaF(0.4);
        knob.setAlphaF(0.6);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(sw), sw.height() / 2.0, sw.height() / 2.0);
    p.fillPath(path, trackPaint);
    // Only the off state has an outline.
    if (!_value) {
        p.setPen(QPen(argb(0xFF8E9099), 2 * r));
        p.drawPath(path);
    }
    // The knob grows when on: in a track 32 high it is 24 across, and 16 when off. Its centre
    // stays half the track's height from the end it stands at.
    const double d = _value ? sw.height() * 0.75 : sw.height() * 0.5;
    const double cx = _value ? sw.right() - sw.height() / 2.0 : sw.left() + sw.height() / 2.0;
    const double cy = sw.center().y() + 0.5;
    // Clears the pen left by the outline or the texts, which would otherwise ring the knob.
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QPointF(cx, cy), d / 2, d / 2);
}

// ---- check ----------------------------------------------------------------------------

SettingCheckButton::SettingCheckButton(const QString& label, SettingCheck check,
                                       SettingRowOptions options, QWidget* parent)
    : SettingColumnButton(label, std::move(options), parent), _check(std::move(check)) {
    refreshPressable();
}

void SettingCheckButton::setChecked(bool checked) {
    if (_check.checked == checked) return;
    _check.checked = checked;
    update();
}

void SettingCheckButton::setAvailable(bool available) {
    if (_check.available == available) return;
    _check.available = available;
    // No refreshPressable() is needed, because the handler does not depend on this flag; it
    // changes the colours only.
    update();
}

void SettingCheckButton::setOnTap(std::function<void()> onTap) {
    _check.onTap = std::move(onTap);
    refreshPressable();
}

std::function<void()> SettingCheckButton::onPressedInternal() {
    // The callback alone decides whether the row reacts; neither `available` nor the row's enabled
    // flag is asked.
    if (!_check.onTap) return {};
    return [this] {
        // A copy: the callback may replace the row's callback.
        const std::function<void()> tap = _check.onTap;
        // The mark is not changed here; that is left to setChecked().
        tap();
    };
}

QRect SettingCheckButton::checkRect() const {
    const double r = ratio();
    const int s = qRound((isTv() ? 32 : 20) * r);
    const int bottom = rowOptions().bottomBorder ? 1 : 0;
    // The place of the mark is the same whether it is checked or not, so the texts do not shift
    // when it appears.
    return {width() - sidePadding() - s, (height() - bottom - s) / 2, s, s};
}

void SettingCheckButton::rowItems(QPainter& p, const QRect& content, bool) const {
    const double r = ratio();
    const QColor labelColor = _check.available ? kLabel : kDisabled;
    const QRect mark = checkRect();
    if (_check.checked) {
        QPainterPath tick;
        // The insets make the tick wider than high. For a mark of 20 the box is 16 x 11.2: the
        // stroke starts 10.56 down at the left, turns at the bottom 8.16 from the mark's left
        // edge, and ends at the top right.
        const QRectF b = QRectF(mark).adjusted(mark.width() * 0.12, mark.height() * 0.22,
                                               -mark.width() * 0.08, -mark.height() * 0.22);
        tick.moveTo(b.left(), b.top() + b.height() * 0.55);
        tick.lineTo(b.left() + b.width() * 0.36, b.bottom());
        tick.lineTo(b.right(), b.top());
        // Keeps the tick's pen and antialiasing away from the texts painted below.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_check.checkColor.value_or(kGrey), std::max(2.0, 2.5 * r), Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.restore();
    }
    const QRect beforeMark(content.left(), content.top(),
                           std::max(0, mark.left() - gapOf(r) - content.left()), content.height());
    // The value stands to the left of the mark without a chevron, and what it leaves free goes to
    // the label and the description.
    const QRect left =
        paintValue(p, beforeMark, rowOptions().valueTextColor.value_or(labelColor), false, {});
    const QFont font = labelFont();
    if (_check.description.isEmpty()) {
        paintLine(p, left, label(), font, labelColor);
        return;
    }
    const QFont small = smallFont();
    const int lh = QFontMetrics(font).height();
    const int dh = QFontMetrics(small).height();
    const int gap = qRound(4 * r);
    // With an area 63 high, lines of 18 and 14 and a gap of 4, the block is 36 high: the label
    // starts at 13 and the description at 35.
    const int top = left.top() + (left.height() - lh - gap - dh) / 2;
    paintLine(p, QRect(left.left(), top, left.width(), lh), label(), font, labelColor);
    // Without a colour of its own the description follows the label, and so greys with it when the
    // choice is not available.
    paintLine(p, QRect(left.left(), top + lh + gap, left.width(), dh), _check.description, small,
              _check.descriptionColor.value_or(labelColor));
}

}  // namespace korvane::ui
