/*
 * Draws one menu entry and keeps the state it is drawn from. The setters store a value and ask for
 * a repaint, plus a new geometry when the size depends on it. The box colour takes its own path:
 * hover, focus and primary colour changes reach _updateBox, which picks a target and either jumps
 * to it or animates _box, and paintEvent fills with whatever _box holds at that moment.
 */
#include "shell/left_menu_tile.h"

#include "app/themes.h"
#include "shell/svg_icon_cache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {
constexpr int kDesktopSize = 56;
constexpr int kBoxAnimMs = 150;
}  // namespace

LeftMenuTile::LeftMenuTile(Look look, int index, const QString& label, QWidget* parent)
    // Keyboard and remote reach the entries; on the desktop a click does not move focus. Enter
    // and Return activate an entry like Space (a remote's OK key).
    : ui::InteractiveButton({.focusPolicy = look == Look::desktop ? Qt::TabFocus : Qt::StrongFocus,
                             .keys = ui::ActivationKeys::enterClicks},
                            parent),
      _look(look),
      _index(index),
      _label(label),
      _boxAnim(new QVariantAnimation(this)) {
    setText(label);
    setToolTip(look == Look::desktop ? label : QString());
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover, true);
    // A zero duration is how the TV look turns the fade off: _updateBox tests the duration and
    // sets the colour at once.
    _boxAnim->setDuration(look == Look::desktop ? kBoxAnimMs : 0);
    connect(_boxAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _box = v.value<QColor>();
        update();
    });
}

void LeftMenuTile::setIconPath(const QString& path) {
    if (path == _iconPath) return;
    _iconPath = path;
    update();
}

void LeftMenuTile::setItemEnabled(bool enabled) {
    if (enabled == _itemEnabled) return;
    _itemEnabled = enabled;
    update();
}

void LeftMenuTile::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    _expanded = expanded;
    updateGeometry();
    update();
}

void LeftMenuTile::setScale(double scale) {
    // The shell hands over the scale on each TV layout pass, so an unchanged value must not ask
    // for a new geometry again.
    if (std::abs(scale - _scale) < 1e-9) return;
    _scale = scale;
    updateGeometry();
    update();
}

void LeftMenuTile::setPrimaryColor(const QColor& color) {
    _primary = color;
    _updateBox();
}

void LeftMenuTile::setLabelColors(const QColor& focused, const QColor& normal) {
    _labelFocused = focused;
    _labelNormal = normal;
    update();
}

QSize LeftMenuTile::sizeHint() const {
    if (_look == Look::desktop) return QSize(kDesktopSize, kDesktopSize);
    // With a window 1280 wide the scale is about 0.667, so the closed tile is 99 by 55 and the
    // opened one 197 by 55.
    const double width = _expanded ? 296 : 148;
    return QSize(qRound(width * _scale), qRound(82 * _scale));
}

void LeftMenuTile::_updateBox() {
    const bool lit = _look == Look::desktop ? isHovered() : hasFocus();
    const QColor target = lit ? _primary : QColor(Qt::black);
    // An equal colour is no reason to return while the animation runs: it may be passing through
    // the target on its way elsewhere.
    if (target == _box && _boxAnim->state() != QAbstractAnimation::Running) return;
    _boxAnim->stop();
    if (_boxAnim->duration() == 0 || !isVisible()) {
        _box = target;
        update();
        return;
    }
    // Starting from the colour shown now lets a hover that ends halfway fade back without a jump.
    _boxAnim->setStartValue(_box);
    _boxAnim->setEndValue(target);
    _boxAnim->start();
}

void LeftMenuTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!_itemEnabled) p.setOpacity(0.4);
    p.fillRect(rect(), _box);
    if (_look == Look::desktop) {
        paintAssetSvg(p, _iconPath, QRectF(0, 0, width(), height()));
        if (hasFocus()) {
            // Focus is always drawn: keyboard users must see where they are.
            QPen pen(QColor(0xFF, 0xFF, 0xFF), 2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
        }
        return;
    }
    const double s = _scale;
    const QRectF iconBox(33 * s, (height() - 44 * s) / 2.0, 44 * s, 44 * s);
    paintAssetSvg(p, _iconPath, iconBox);
    if (_expanded) {
        const bool lit = hasFocus();
        QFont f;
        f.setFamilies(
            themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("ARIBFont")}));
        f.setPixelSize(std::max(1, qRound(26 * s)));
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(lit ? _labelFocused : _labelNormal);
        const double x = 148 * s;
        // At scale 1 the opened tile leaves 296 - 148 - 10 = 138 for the text; a tile still 148
        // wide gives -10, which the clamp turns into 0.
        const QRectF textBox(x, 0, std::clamp(width() - x - 10 * s, 0.0, 138 * s), height());
        const QString shown =
            QFontMetrics(f).elidedText(_label, Qt::ElideRight, qRound(textBox.width()));
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

void LeftMenuTile::interactionChanged(InteractionChange) { _updateBox(); }

}  // namespace korvane
