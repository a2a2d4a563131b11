/*
 * Provides the app's buttons: a general one whose look depends on its state, its options and the
 * platform, and simpler ones with fixed styles. For the general button resolveCommonButtonColors
 * is the one source of colours, used by the painter, the label and the label's look, so that they
 * agree. Hover and focus changes lead only to _refreshColors; a new fixed width, a show or a
 * window resize goes through _applyMetrics, which ends in the same refresh. The click handlers
 * hold the caller's action, and a button without one does nothing, except the back button, which
 * then pops the nearest navigator.
 */
#include "ui/common_button.h"

#include "ui/prepared_text.h"

#include "ui/icons.h"
#include "ui/navigator_host.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvane::ui {

namespace {

// Alpha 0 also stands for having no border: paintRounded skips such a border, and
// resolveCommonButtonColors tests for it.
const QColor kTransparent = QColor(0, 0, 0, 0);

// The colours of one state before validity, focus and custom colours are applied. Hover has a fill
// and a text of its own but no border, so the border stays the same while hovered.
struct StateLook {
    QColor fill;
    QColor text;
    QColor border;
    QColor hoverFill;
    QColor hoverText;
};

// The desktop (and neither-flag) table.
StateLook desktopLook(const ThemeData& t, CommonButtonState s, bool outlined) {
    const ColorScheme& c = t.colorScheme;
    const QColor white = MyAppTheme::colorBTWhite(t);
    switch (s) {
        case CommonButtonState::cancel: {
            const QColor text = outlined ? white : argb(0xFFECEDEE);
            return {kTransparent, text, kTransparent, argb(0xFF414146), text};
        }
        // The idle fill is given even when outlined, because resolveCommonButtonColors drops it in
        // that case.
        case CommonButtonState::prior:
            return {c.primary, outlined ? white : c.surface, outlined ? c.primary : kTransparent,
                    argb(0xFFD1C7FF), c.surface};
        case CommonButtonState::normal:
            return {kTransparent, c.primary, c.primary, argb(0xFF202122), c.primary};
        case CommonButtonState::alert:
            return {c.error, white, outlined ? c.error : kTransparent, argb(0xFFFF7D86), white};
        case CommonButtonState::control:
            return {argb(0xFF2D2E2F), white, outlined ? argb(0xFF2D2E2F) : kTransparent,
                    argb(0xFF414146), white};
        case CommonButtonState::dazovare:
            return {argb(0xFFDBDB46), outlined ? argb(0xFFDBDB46) : c.surface,
                    outlined ? argb(0xFFDBDB46) : kTransparent,
                    outlined ? argb(0xFF414146) : argb(0xFFFFFF70),
                    outlined ? argb(0xFFDBDB46) : c.surface};
    }
    // Reached only by a value without a case above; the colours are then unset.
    return {};
}

// On TV this one colour serves as the idle text, the border and the usual fill under focus.
QColor tvAccent(const ThemeData& t, CommonButtonState s) {
    if (s == CommonButtonState::alert) return t.colorScheme.error;
    if (s == CommonButtonState::dazovare) return argb(0xFFDBDB46);
    return t.colorScheme.primary;
}

QColor tvFill(const ThemeData& t, CommonButtonState s) {
    switch (s) {
        case CommonButtonState::cancel:
        case CommonButtonState::prior:
            return t.colorScheme.primary;
        case CommonButtonState::normal:
            return kTransparent;
        case CommonButtonState::alert:
            return t.colorScheme.error;
        case CommonButtonState::control:
            return argb(0xFF2D2E2F);
        case CommonButtonState::dazovare:
            return argb(0xFFDBDB46);
    }
    return kTransparent;
}

void paintRounded(QPainter& p, const QRectF& r, double radius, const ButtonColors& colors) {
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1-pixel pen on whole pixels: a 100 x 40 rectangle gives a path
    // from 0.5 to 99.5 across, whose stroke covers 0 to 1 and 99 to 100.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, colors.background);
    if (colors.border.alpha() > 0) {
        p.setPen(QPen(colors.border, 1.0));
        p.drawPath(path);
    }
}

}  // namespace

CommonButtonState effectiveButtonState(const CommonButtonOptions& o, const AppEnv& e) {
    // A state set by the caller wins on every platform; only the default differs.
    if (o.state) return *o.state;
    return e.isTv ? CommonButtonState::normal : CommonButtonState::prior;
}

bool effectiveOutlined(const CommonButtonOptions& o, const AppEnv& e) {
    // On neither TV nor desktop, outlined counts only together with forcedOutlined; alone it gives
    // a filled button there.
    if (!e.isTv && !e.isDesktop && !o.forcedOutlined) return false;
    return o.outlined;
}

ButtonColors resolveCommonButtonColors(const ThemeData& t, const CommonButtonOptions& o,
                                       ButtonInteraction in, const AppEnv& e) {
    const CommonButtonState s = effectiveButtonState(o, e);
    const bool outlined = effectiveOutlined(o, e);
    // Dims the idle fill and text of a disabled button. Custom colours are used as given, without
    // this factor.
    const double alpha = o.isValid ? 1.0 : 0.5;
    // A disabled control takes neither hover nor focus.
    const bool hovered = o.isValid && in.hovered;
    const bool focused = o.isValid && in.focused;
    const bool inFocusing = o.inFocusing.value_or(false);
    // Needed on TV too, since the hover fill comes from this table on every platform.
    const StateLook desk = desktopLook(t, s, outlined);

    QColor stateText, border, idleFill;
    if (e.isTv) {
        stateText = tvAccent(t, s);
        border = tvAccent(t, s);
        idleFill = outlined ? kTransparent : tvFill(t, s);
    } else {
        stateText = desk.text;
        border = desk.border;
        idleFill = outlined ? kTransparent : desk.fill;
    }
    // Only the idle fill and the border go; focus and hover below can still fill a text-only
    // button.
    if (o.textOnly) {
        idleFill = kTransparent;
        border = kTransparent;
    }

    ButtonColors out;
    const bool tvFocused = focused && e.isTv;
    // The first match wins: focus, then hover, then the custom background, then the idle fill.
    // Plain focus counts only on TV, while inFocusing counts on every platform and for a disabled
    // button as well.
    if (tvFocused || inFocusing) {
        if (o.forcedOutlined && o.customBgColor && e.isTv)
            out.background = *o.customBgColor;
        else
            out.background = stateText;
    } else if (hovered) {
        out.background = desk.hoverFill;
    } else if (o.customBgColor) {
        out.background = *o.customBgColor;
    } else {
        out.background = withAlphaFactor(idleFill, alpha);
    }

    // The text has to suit the background chosen above. A focused normal button on TV has the
    // primary colour as its fill, so without a custom text colour it falls through to the surface
    // colour; its idle text is primary too and would vanish.
    if (!tvFocused && !hovered && !inFocusing) {
        out.text = o.customTextColor ? *o.customTextColor : withAlphaFactor(stateText, alpha);
    } else if (hovered && e.isDesktop) {
        out.text = desk.hoverText;
    } else if (o.customTextColor) {
        out.text = *o.customTextColor;
    } else if (e.isTv) {
        out.text = t.colorScheme.surface;
    } else if (s == CommonButtonState::alert || s == CommonButtonState::control) {
        out.text = MyAppTheme::colorBTWhite(t);
    } else {
        out.text = stateText;
    }

    // A disabled TV button keeps its accent border at about half strength (128 of 255); a
    // text-only one, or one on another platform, has none.
    if (o.isValid)
        out.border = border;
    else
        out.border =
            e.isTv && !o.textOnly ? withAlphaFactor(tvAccent(t, s), 128.0 / 255.0) : kTransparent;
    if (o.isValid && border.alpha() == 0) out.border = kTransparent;
    return out;
}

double sizedButtonDesignWidth(double screenWidth, std::optional<double> fixWidth, const AppEnv& e) {
    double a = fixWidth ? *fixWidth : ((e.isTv || e.isDesktop) ? 480.0 : 354.0);
    // Keeps a margin on narrow screens. A 480-wide button keeps its width on a screen of 511, but
    // at 510 it becomes 462 and at 500 it becomes 452. Below 48 the result is negative, which
    // designSize raises to 0.
    if (screenWidth <= a + 30.0) a = screenWidth - 48.0;
    return a;
}

// ---------------------------------------------------------------------------------------------

CommonButton::CommonButton(const QString& label, std::function<void()> onPressed,
                           CommonButtonOptions options, QWidget* parent)
    : InteractiveButton({.keys = ActivationKeys::allAnimate}, parent),
      _options(std::move(options)),
      _onPressed(std::move(onPressed)) {
    setText(label);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // paintEvent draws no text, so a child has to show the content: the custom one, which the
    // button takes as its own, or a label view.
    if (_options.customChild != nullptr) {
        _options.customChild->setParent(this);
        // A child that handles mouse events would otherwise keep presses from the button.
        _options.customChild->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        _labelView = new TextView(label, {}, this);
        _labelView->setSingleLine(true);
        _labelView->setAlignment(Qt::AlignCenter);
    }
    // A button without an action takes no input, though its colours follow isValid alone.
    const bool enabled = _options.isValid && _onPressed != nullptr;
    setActionable(enabled);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Tested at each click, because setValid can change the flag after the connection is made.
        if (_options.isValid && _onPressed) _onPressed();
    });
    if (_options.autoFocus && enabled) {
        // Queued, so that the focus is requested once control is back in the event loop, after the
        // caller has had the chance to place the button.
        QMetaObject::invokeMethod(
            this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    _applyMetrics();
}

void CommonButton::setValid(bool valid) {
    if (_options.isValid == valid) return;
    _options.isValid = valid;
    // Validity alone does not make the button actionable: it also needs an action, as in the
    // constructor.
    setActionable(valid && _onPressed != nullptr);
    _refreshColors();
    update();
}

void CommonButton::setLabel(const QString& label) {
    if (_labelView != nullptr) _labelView->setText(label);
    setAccessibleName(label);
}

void CommonButton::setLook(std::optional<CommonButtonState> state, bool outlined, bool textOnly) {
    // Passing no state brings back the platform's default. None of the three values enters
    // designSize or the label's font, so refreshing the colours is enough.
    _options.state = state;
    _options.outlined = outlined;
    _options.textOnly = textOnly;
    _refreshColors();
}

void CommonButton::setSizedWidth(std::optional<double> fixWidth) {
    _sizedWidth = fixWidth;
    _applyMetrics();
}

CommonButtonState CommonButton::state() const { return effectiveButtonState(_options, env()); }

QSize CommonButton::designSize() const {
    const AppEnv e = env();
    const double r = sizeRatio(this);
    double designWidth = 0;
    if (_sizedWidth) {
        designWidth = sizedButtonDesignWidth(screenSizeOf(this).width(), *_sizedWidth, e);
    } else if (_options.constraintMaxWidth) {
        designWidth = *_options.constraintMaxWidth;
    } else {
        designWidth = (e.isTv || e.isDesktop) ? 480.0 : 354.0;
    }
    // On TV both sides scale with the ratio: 480 x 72 becomes 240 x 36 at 0.5. Elsewhere only the
    // width scales and the height stays 46.
    const double h = e.isTv ? 72.0 * r : 46.0;
    return {qMax(0, qRound(designWidth * r)), qRound(h)};
}

QSize CommonButton::sizeHint() const { return designSize(); }

QSize CommonButton::minimumSizeHint() const { return {0, designSize().height()}; }

void CommonButton::_applyMetrics() {
    const QSize d = designSize();
    // A maximum and not a fixed width: with the minimum hint of 0 a narrow layout can shrink the
    // button, but none can stretch it past its design width.
    setMaximumWidth(d.width());
    setFixedHeight(d.height());
    updateGeometry();
    if (_labelView != nullptr) {
        // The font scales with the ratio on TV, so the label's look is renewed along with the
        // size.
        _labelView->setLook(commonButtonLabelLook(
            themeOf(this), _options, {isHovered(), hasFocus()}, env(), sizeRatio(this)));
    }
    _refreshColors();
}

ButtonColors CommonButton::currentColors() const {
    // Hover and focus are read at each call, so the painter and the label see the same current
    // state.
    return resolveCommonButtonColors(themeOf(this), _options, {isHovered(), hasFocus()}, env());
}

void CommonButton::_refreshColors() {
    if (_labelView != nullptr) {
        const ButtonColors colors = currentColors();
        _labelView->setColor(colors.text);
        // The fill is solid under the label (the border runs round the edge, the ring inside
        // it); one that lets the page show through is over the page's colour, if known.
        std::optional<QColor> backdrop;
        if (colors.background.alpha() == 255) {
            backdrop = colors.background;
        } else if (_pageBackdrop) {
            backdrop = PreparedText::over(*_pageBackdrop, colors.background);
        }
        // Set even when empty, so that the backdrop of an earlier state does not linger, as when a
        // hover ends on a button with a transparent fill.
        _labelView->setBackdrop(backdrop);
    }
    update();
}

void CommonButton::setPageBackdrop(std::optional<QColor> color) {
    _pageBackdrop = color;
    _refreshColors();
}

void CommonButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double radius = 4.0 * sizeRatio(this);
    paintRounded(p, rect(), radius, currentColors());
    // The desktop's colours do not change with the focus: a keyboard user sees it by a ring.
    if (isDesktop() && hasFocus() && _keyboardFocus && _options.isValid) {
        QPainterPath ring;
        // The 2-pixel pen straddles its path, so an inset of 1 keeps the ring inside the button,
        // over the outermost 2 pixels.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        p.setPen(QPen(MyAppTheme::colorBTWhite(themeOf(this)), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ring);
    }
}

void CommonButton::focusInEvent(QFocusEvent* e) {
    // Focus from a click shows no ring; focus by Tab, or by setFocus with another reason as
    // autoFocus uses, does.
    _keyboardFocus = e->reason() != Qt::MouseFocusReason;
    InteractiveButton::focusInEvent(e);
}

void CommonButton::resizeEvent(QResizeEvent*) {
    if (_labelView != nullptr) _labelView->setGeometry(rect());
    if (_options.customChild != nullptr) {
        QWidget* c = _options.customChild;
        // The custom child gets its preferred size, cut to the button's, and is centred: a 100 x
        // 20 child in a 240 x 46 button stands at 70, 13.
        QSize s = c->sizeHint().boundedTo(size());
        c->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
}

void CommonButton::showEvent(QShowEvent* e) {
    InteractiveButton::showEvent(e);
    QWidget* w = window();
    // The button may have moved to another window since the last show. The filter moves with it,
    // so that only the present window's resizes are followed.
    if (w != _watchedWindow) {
        if (_watchedWindow) _watchedWindow->removeEventFilter(this);
        _watchedWindow = w;
        // A button without a parent is its own window and must not filter its own events.
        if (w != this) w->installEventFilter(this);
    }
    // Sizes worked out before the show may rest on another window, so they are taken again here.
    _applyMetrics();
}

bool CommonButton::eventFilter(QObject* watched, QEvent* e) {
    // The resize is only observed; the event still goes on to the base filter.
    if (watched == _watchedWindow && e->type() == QEvent::Resize) _applyMetrics();
    return InteractiveButton::eventFilter(watched, e);
}

void CommonButton::interactionChanged(InteractionChange) { _refreshColors(); }

CommonButton* commonButton(QWidget* parent, const QString& label, std::function<void()> onPressed,
                           CommonButtonOptions options) {
    return new CommonButton(label, std::move(onPressed), std::move(options), parent);
}

TextLook commonButtonLabelLook(const ThemeData& theme, const CommonButtonOptions& options,
                               ButtonInteraction interaction, const AppEnv& env, double sizeRatio) {
    // Everything needed comes in as arguments, so a label's look can be worked out without a
    // button.
    TextLook look;
    // The TV font scales with the ratio, 24 at 1 and 12 at 0.5; elsewhere it stays 14, in step
    // with the fixed height of 46.
    look.font = env.isTv ? styleFont(theme.textTheme.bodyMedium, 24 * sizeRatio, 600)
                         : styleFont(theme.textTheme.bodyMedium, 14, 700);
    if (options.fixedLabel) look.font = fixedTextFont(look.font);
    look.lineHeight = 1.0;
    look.color = resolveCommonButtonColors(theme, options, interaction, env).text;
    return look;
}

CommonButtonOptions commonButtonOptions(const SizedCommonButtonOptions& o) {
    // fixWidth has no counterpart here; sizedCommonButton hands it to the button after
    // construction.
    CommonButtonOptions c;
    c.state = o.state;
    c.isValid = o.isValid;
    // When left open, a TV button is outlined and one elsewhere is not.
    c.outlined = o.outlined.value_or(isTv());
    c.forcedOutlined = o.forcedOutlined;
    c.textOnly = o.textOnly;
    c.autoFocus = o.autoFocus;
    c.customBgColor = o.customBgColor;
    c.customChild = o.customChild;
    c.fixedLabel = o.fixedLabel;
    return c;
}

CommonButton* sizedCommonButton(QWidget* parent, const QString& label,
                                std::function<void()> onPressed, SizedCommonButtonOptions o) {
    auto* b = new CommonButton(label, std::move(onPressed), commonButtonOptions(o), parent);
    // The constructor has already applied its metrics without this width, so the call applies them
    // again.
    b->setSizedWidth(o.fixWidth);
    return b;
}

SizedCommonButtonOptions setupButtonOptions(std::optional<CommonButtonState> state, bool isValid,
                                            bool autoFocus) {
    SizedCommonButtonOptions o;
    o.state = state;
    o.isValid = isValid;
    o.autoFocus = autoFocus;
    // Makes commonButtonLabelLook pass the label's font through fixedTextFont.
    o.fixedLabel = true;
    return o;
}

CommonButton* commonButtonInSetup(QWidget* parent, const QString& label,
                                  std::function<void()> onPressed,
                                  std::optional<CommonButtonState> state, bool isValid,
                                  bool autoFocus) {
    return sizedCommonButton(parent, label, std::move(onPressed),
                             setupButtonOptions(state, isValid, autoFocus));
}

// ---------------------------------------------------------------------------------------------

CommonButtonMini1::CommonButtonMini1(const QString& label, std::function<void()> onPressed,
                                     QWidget* parent)
    : InteractiveButton({.keys = ActivationKeys::allAnimate}, parent) {
    setText(label);
    // Must come before the move below, which leaves onPressed unspecified. The action cannot
    // change later, so this settles it.
    setEnabled(onPressed != nullptr);
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onPressed)] {
        if (fn) fn();
    });
}

QFont CommonButtonMini1::_font() const {
    const double r = sizeRatio(this);
    return styleFont(themeOf(this).textTheme.bodyMedium, isTv() ? 22 * r : 12, 600);
}

QSize CommonButtonMini1::sizeHint() const {
    const double r = sizeRatio(this);
    // The same font that paintEvent draws with, so the measured width matches the text.
    const QFontMetrics fm(_font());
    // The default padding of an outlined button elsewhere: 16 left and right, 8 top and bottom.
    const double padH = isTv() ? 24 * r : 16;
    const double padV = isTv() ? 16 * r : 8;
    // The label with its padding, but no less than 120 x 36 times the ratio. Off TV at ratio 1, a
    // label 60 wide needs 92 and gets 120, while one 100 wide gets 132.
    const int w = qMax(qRound(120 * r), qRound(fm.horizontalAdvance(text()) + 2 * padH));
    const int h = qMax(qRound(36 * r), qRound(fm.height() + 2 * padV));
    return {w, h};
}

void CommonButtonMini1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ThemeData& t = themeOf(this);
    const double r = sizeRatio(this);
    const bool tvFocused = isTv() && hasFocus();
    ButtonColors c;
    c.background =
        tvFocused ? t.colorScheme.primary : (isHovered() ? argb(0xFF202122) : kTransparent);
    c.text = tvFocused ? t.colorScheme.surface : t.colorScheme.primary;
    c.border = t.colorScheme.primary;
    // Off TV the radius of 18 is half the least height of 36, which gives round ends.
    paintRounded(p, rect(), (isTv() ? 28 : 18) * r, c);
    p.setFont(_font());
    p.setPen(c.text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

CommonButtonMini1* commonButtonMini1(QWidget* parent, const QString& label,
                                     std::function<void()> onPressed) {
    return new CommonButtonMini1(label, std::move(onPressed), parent);
}

// ---------------------------------------------------------------------------------------------

CommonTvButtonStyle commonTvButtonStyle(std::optional<QColor> customDefaultColor,
                                        std::optional<QSizeF> customSize, bool withBorder) {
    return {customDefaultColor, customSize, withBorder};
}

TvStyledButton::TvStyledButton(const QString& label, CommonTvButtonStyle style,
                               std::function<void()> onPressed, QWidget* parent)
    : InteractiveButton({.keys = ActivationKeys::allAnimate, .pointingCursor = false}, parent),
      _style(std::move(style)) {
    setText(label);
    // Tested before the move into the click handler, as in CommonButtonMini1.
    setEnabled(onPressed != nullptr);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [fn = std::move(onPressed)] {
        if (fn) fn();
    });
}

QSize TvStyledButton::sizeHint() const {
    // A custom size is in design units like the default and is scaled as well: 308 x 68 becomes
    // 154 x 34 at ratio 0.5.
    const QSizeF s = _style.customSize.value_or(QSizeF(308, 68)) * sizeRatio(this);
    return s.toSize();
}

ButtonColors TvStyledButton::currentColors() const {
    const bool active = hasFocus() || isHovered();
    const QColor focusFill = MyAppTheme::cmnColorAtvButtonAFocusedFill();
    ButtonColors c;
    // The custom colour changes roles: it is the text of an idle button and the fill of an active
    // one, whose text then turns to the surface colour to stand out.
    c.background = active ? _style.customDefaultColor.value_or(focusFill) : kTransparent;
    c.text = active ? themeOf(this).colorScheme.surface
                    : _style.customDefaultColor.value_or(argb(0xFFA2A4AA));
    if (!_style.withBorder)
        c.border = kTransparent;
    else if (_style.customDefaultColor)
        c.border = *_style.customDefaultColor;
    else
        c.border = active ? focusFill : argb(0xFFA2A4AA);
    return c;
}

void TvStyledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double r = sizeRatio(this);
    const ButtonColors c = currentColors();
    paintRounded(p, rect(), 6 * r, c);
    p.setFont(styleFont(themeOf(this).textTheme.bodyMedium, 24 * r, 500));
    p.setPen(c.text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------

CommonBackButton::CommonBackButton(std::function<void()> onPressed, QWidget* parent)
    : InteractiveButton({}, parent) {
    setFixedSize(40, 40);
    setToolTip(QString());
    connect(this, &QAbstractButton::clicked, this, [this, fn = std::move(onPressed)] {
        // An action from the caller replaces the navigation altogether; it has to pop the page
        // itself if that is wanted.
        if (fn) {
            fn();
            return;
        }
        // Looked up at the click and not at construction, so the button's place at that moment
        // decides. With no navigator, or one that cannot pop, nothing happens.
        if (NavigatorHost* nav = nearestNavigator(this); nav != nullptr && nav->canPop())
            nav->pop();
    });
}

void CommonBackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0xFF2D2E2F));
        p.drawEllipse(rect());
    }
    // Padding left 8: the 24-pixel arrow sits right of the centre by 4.
    const QRectF icon(8 + (32 - 24) / 2.0, (40 - 24) / 2.0, 24, 24);
    paintGlyph(p, Glyph::backIos, icon, MyAppTheme::colorBTWhite(themeOf(this)));
}

}  // namespace korvane::ui
