/*
 * Paints one of three pictures from plain shapes, all measured from the widget's rectangle, so
 * they scale with it. The icon kind is a single square; the other two share a phone, an arrow and
 * a panel that holds the same icon, and differ only in the phone's text.
 */
#include "points/tallymo_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane::points {

namespace {
const QColor kYellow(0xDB, 0xDB, 0x46);
const QColor kPanel(0x2A, 0x2B, 0x2F);

void drawAppIcon(QPainter& p, const QRectF& box) {
    // The icon is the largest centred square: a box of 100 x 60 gives s = 60, from x = 20 to x =
    // 80.
    const double s = std::min(box.width(), box.height());
    const QRectF sq(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawRoundedRect(sq, s * 0.22, s * 0.22);
    // A coin with a "T".
    p.setBrush(Qt::black);
    p.drawEllipse(sq.adjusted(s * 0.2, s * 0.2, -s * 0.2, -s * 0.2));
    QFont f;
    // The floor keeps the font size valid and readable in a tiny box: s = 10 would give 3 and is
    // raised to 6.
    f.setPixelSize(std::max(6, static_cast<int>(s * 0.38)));
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(kYellow);
    p.drawText(sq, Qt::AlignCenter, QStringLiteral("T"));
}

void drawPhone(QPainter& p, const QRectF& box, const QString& screenText) {
    p.setPen(QPen(Qt::white, std::max(1.0, box.width() * 0.03)));
    p.setBrush(kPanel);
    p.drawRoundedRect(box, box.width() * 0.15, box.width() * 0.15);
    QFont f;
    f.setPixelSize(std::max(6, static_cast<int>(box.width() * 0.16)));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(kYellow);
    p.drawText(box, Qt::AlignCenter, screenText);
}
}  // namespace

TallymoPicture::TallymoPicture(Kind kind, QWidget* parent) : QWidget(parent), _kind(kind) {
    // Clicks go through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void TallymoPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (_kind == Kind::icon) {
        drawAppIcon(p, r);
        return;
    }
    // A phone at the left, an arrow, the screen of this app at the right.
    // The drawing is 3.4 heights wide: it keeps that shape inside the box.
    const double h = std::min(r.height(), r.width() / 3.4);
    const double top = r.center().y() - h / 2;
    const QRectF phone(r.center().x() - h * 1.6, top + h * 0.05, h * 0.5, h * 0.9);
    drawPhone(p, phone, _kind == Kind::code ? QStringLiteral("ABCD") : QStringLiteral("DL"));
    const QRectF tv(r.center().x() + h * 0.3, top + h * 0.15, h * 1.3, h * 0.7);
    p.setPen(QPen(Qt::white, std::max(1.0, h * 0.02)));
    p.setBrush(kPanel);
    p.drawRoundedRect(tv, h * 0.05, h * 0.05);
    drawAppIcon(p, tv.adjusted(tv.width() * 0.3, tv.height() * 0.15, -tv.width() * 0.3,
                               -tv.height() * 0.15));
    p.setPen(QPen(kYellow, std::max(1.0, h * 0.04), Qt::SolidLine, Qt::RoundCap));
    const double y = r.center().y();
    // The arrow keeps 0.15 h clear of both shapes: with h = 100 it runs from 95 left of the centre
    // to 15 right of it.
    const double x1 = phone.right() + h * 0.15;
    const double x2 = tv.left() - h * 0.15;
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
    p.drawLine(QPointF(x2, y), QPointF(x2 - h * 0.1, y - h * 0.08));
    p.drawLine(QPointF(x2, y), QPointF(x2 - h * 0.1, y + h * 0.08));
}

}  // namespace korvane::points
