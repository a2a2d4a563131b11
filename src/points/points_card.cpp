/*
 * Draws a rounded gradient card with three centred lines: a title, the points held and the cap.
 * The scale is applied once, in the constructor, so a new scale needs a new card. Afterwards only
 * the balance changes, through setHeldPoints.
 */
#include "points/points_card.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane::points {

namespace {
QLabel* text(QWidget* parent, const QString& t, int px, int weight) {
    auto* l = new QLabel(t, parent);
    // Plain text keeps QLabel from guessing that a string is rich text.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    l->setPalette(p);
    return l;
}
}  // namespace

PointsCard::PointsCard(std::optional<qint64> heldPoints, int cap, double r, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // Scaled sizes are cut to whole pixels, not rounded: at 0.9 the cap's 12 becomes 10.8 and then
    // 10.
    column->setContentsMargins(0, static_cast<int>(16 * r), 0, static_cast<int>(16 * r));
    column->setSpacing(static_cast<int>(4 * r));
    column->addWidget(text(this, QStringLiteral("Tarvikoポイント"), static_cast<int>(14 * r), 600));
    _balance = text(this, QStringLiteral("-"), static_cast<int>(40 * r), 800);
    column->addWidget(_balance);
    _cap = text(this, QStringLiteral("保有上限") + QString::number(cap), static_cast<int>(12 * r),
                500);
    column->addWidget(_cap);
    // Must follow the creation of _balance, which it writes to.
    setHeldPoints(heldPoints);
}

void PointsCard::setHeldPoints(std::optional<qint64> heldPoints) {
    // No value shows a dash, while a known balance of zero shows 0.
    _balance->setText(heldPoints ? QString::number(*heldPoints) : QStringLiteral("-"));
}

QString PointsCard::balanceText() const { return _balance->text(); }
QString PointsCard::capText() const { return _cap->text(); }

void PointsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Spans the current height, so the second colour reaches the bottom edge at any size.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xF2, 0xF0, 0x7A));
    g.setColorAt(1, QColor(0xDB, 0xDB, 0x46));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), 8, 8);
}

}  // namespace korvane::points
