/*
 * Draws a fixed-size button that carries a bar along its bottom while it is selected, and passes
 * its value to a callback on a click. Text and size are settled once in the constructor; after
 * that only the selected flag and the focus and hover state change, and a change of these asks for
 * a repaint. A click does not select the button by itself, as the flag changes only through
 * setSelected().
 */
#include "home/range_item_widget.h"

#include "app/themes.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace korvane::home {

RangeItemWidget::RangeItemWidget(int value, bool selected, const std::function<QString(int)>& label,
                                 std::function<void(int)> onSelected, QWidget* parent)
    : ui::InteractiveButton({Qt::StrongFocus, ui::ActivationKeys::allClick}, parent),
      _value(value),
      _selected(selected) {
    setObjectName(QStringLiteral("RangeItemWidget"));
    setText(label ? label(value) : QString::number(value));
    setAccessibleName(text());
    const double r = ui::isTv() ? ui::sizeRatio(parent) : 1.0;
    QFont f = font();
    // Measured in bold even for an unselected button, so setSelected() can switch the weight later
    // without a resize.
    f.setPixelSize(12);
    f.setBold(true);
    // Never narrower than its label.
    const int textW = QFontMetrics(f).horizontalAdvance(text()) + 16;
    // Off the TV a 50 wide label gives 66, so 76 wins; a 90 wide one gives 106 and widens the
    // button.
    setFixedSize(std::max(ui::isTv() ? qRound(136 * r) : 76, textW),
                 ui::isTv() ? qRound(64 * r) : 36);
    connect(this, &QAbstractButton::clicked, this, [this, fn = std::move(onSelected)] {
        if (fn) fn(_value);
    });
}

void RangeItemWidget::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    update();
}

void RangeItemWidget::interactionChanged(InteractionChange change) {
    if (change == InteractionChange::focus && isFocused() && ui::isTv()) ui::scrollIntoView(this);
    update();
}

void RangeItemWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ui::themeOf(this);
    const double r = ui::isTv() ? ui::sizeRatio(this) : 1.0;
    if (isHovered()) p.fillRect(rect(), QColor::fromRgba(0xFF202122));
    const double boxH = 24 * r;
    // Inset by 4 left and right and centred in height: off the TV, 24 in 36 leaves 6 above and
    // below.
    const QRectF box(4, (height() - boxH) / 2.0, width() - 8, boxH);
    if (isFocused()) {
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, MyAppTheme::cmnColorAtvButtonAFocusedFill());
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(_selected ? QFont::Bold : QFont::Medium);
    p.setFont(f);
    p.setPen(isFocused() ? theme.colorScheme.surface
             : _selected ? QColor::fromRgba(0xFFECEDEE)
                         : QColor::fromRgba(0xFFA2A4AA));
    p.drawText(box, Qt::AlignCenter, text());
    if (_selected) {
        const double bar = ui::isTv() ? 8 * r : 3;
        p.fillRect(QRectF(0, height() - bar, width(), bar), MyAppTheme::mainDarkColor(theme));
    }
}

}  // namespace korvane::home
