#include "ui/setting_buttons.h"

#include "app/themes.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane::ui {

namespace {

const QColor kBorder = argb(0xFF43454A);
const QColor kLabel = argb(0xFFECEDEE);
const QColor kGrey = argb(0xFFA2A4AA);
const QColor kOnTrack = argb(0xFF8A7ECB);

}  // namespace

SettingButtonColors settingButtonColors(bool focused, bool hovered, bool enableButtonColor) {
    const QColor white = MyAppTheme::colorBTWhite(defaultTheme());
    if (focused) return {argb(0xFF43454A), white};
    if (hovered) return {argb(0xFF414146), white};
    return {enableButtonColor ? argb(0xFF202122) : QColor(0, 0, 0, 0), kLabel};
}

SettingToggleButton::SettingToggleButton(const QString& label, bool value,
                                         std::function<void(bool)> onChanged, Options options,
                                         QWidget* parent)
    : InteractiveButton(InteractiveButtonOptions{Qt::StrongFocus, ActivationKeys::enterClicks},
                        parent),
      _label(label),
      _value(value),
      _onChanged(std::move(onChanged)),
      _options(std::move(options)) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setActionable(_enabled && _onChanged);
    connect(this, &QAbstractButton::clicked, this, [this] { _press(); });
    if (_options.autoFocus) {
        QMetaObject::invokeMethod(
            this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}

void SettingToggleButton::setValue(bool value) {
    if (_value == value) return;
    _value = value;
    update();
}

void SettingToggleButton::setRowEnabled(bool enabled) {
    _enabled = enabled;
    setActionable(_enabled && _onChanged);
    update();
}

void SettingToggleButton::_press() {
    if (!_enabled || !_onChanged) return;
    _onChanged(!_value);
}

double SettingToggleButton::_ratio() const { return sizeRatio(this); }

QSize SettingToggleButton::sizeHint() const {
    const double r = _ratio();
    const int h = isTv() ? qRound(98 * r) : 64;
    return {qRound(360 * r), h};
}

QSize SettingToggleButton::minimumSizeHint() const { return {120, sizeHint().height()}; }

QRect SettingToggleButton::switchRect() const {
    const double r = _ratio();
    const int pad = qRound((isTv() ? 32 : 16) * r);
    const int w = qRound(52 * r);
    const int h = qRound(32 * r);
    const int bottom = _options.bottomBorder ? 1 : 0;
    return {width() - pad - w, (height() - bottom - h) / 2, w, h};
}

void SettingToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = _ratio();
    const bool focused = isFocused() && _enabled;
    const bool hovered = isHovered() && _enabled;
    const SettingButtonColors colors =
        settingButtonColors(focused, hovered, _options.filledBackground);
    const int bottom = _options.bottomBorder ? 1 : 0;
    const QRect area(0, 0, width(), height() - bottom);
    p.fillRect(area, colors.background);
    if (bottom != 0) p.fillRect(QRect(0, height() - 1, width(), 1), kBorder);

    const ThemeData& theme = themeOf(this);
    // The TV edition never draws its texts in the highlight white.
    QColor labelColor = kLabel;
    if (!_enabled) {
        labelColor = kGrey;
    } else if (focused && !isTv()) {
        labelColor = MyAppTheme::colorBTWhite(theme);
    }
    const int pad = qRound((isTv() ? 32 : 16) * r);
    const QRect sw = switchRect();
    const QRect textArea(pad, 0, std::max(0, sw.left() - 2 * pad), area.height());
    const QFont labelFont = styleFont(theme.textTheme.bodyMedium, (isTv() ? 26 : 15) * r, 700);
    const QFont descFont = styleFont(theme.textTheme.bodyMedium, (isTv() ? 20 : 12) * r, 400);
    p.setFont(labelFont);
    p.setPen(labelColor);
    if (_options.description.isEmpty()) {
        p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_label, Qt::ElideRight, textArea.width()));
    } else {
        const int lh = QFontMetrics(labelFont).height();
        const int dh = QFontMetrics(descFont).height();
        const int top = (area.height() - lh - dh) / 2;
        p.drawText(QRect(textArea.left(), top, textArea.width(), lh), Qt::AlignLeft,
                   p.fontMetrics().elidedText(_label, Qt::ElideRight, textArea.width()));
        p.setFont(descFont);
        p.setPen(kGrey);
        p.drawText(
            QRect(textArea.left(), top + lh, textArea.width(), dh), Qt::AlignLeft,
            p.fontMetrics().elidedText(_options.description, Qt::ElideRight, textArea.width()));
    }

    // The switch: a rounded track, the knob at the right while on.
    const QColor track = _value ? kOnTrack : argb(0xFF414146);
    QColor knob = _value ? argb(0xFFFFFFFF) : argb(0xFF8E9099);
    QColor trackPaint = track;
    if (!_enabled) {
        trackPaint.setAlphaF(0.4);
        knob.setAlphaF(0.6);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(sw), sw.height() / 2.0, sw.height() / 2.0);
    p.fillPath(path, trackPaint);
    if (!_value) {
        p.setPen(QPen(argb(0xFF8E9099), 2 * r));
        p.drawPath(path);
    }
    const double d = _value ? sw.height() * 0.75 : sw.height() * 0.5;
    const double cx = _value ? sw.right() - sw.height() / 2.0 : sw.left() + sw.height() / 2.0;
    const double cy = sw.center().y() + 0.5;
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QPointF(cx, cy), d / 2, d / 2);
}

}  // namespace korvane::ui
