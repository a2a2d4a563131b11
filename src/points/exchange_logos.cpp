/*
 * Paints nine name tiles in a grid of three by three, centred in the widget. Every measure derives
 * from the tile height, which is worked out anew on each paint, so no layout is stored and a
 * resize needs no extra handling.
 */
#include "points/exchange_logos.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane::points {

// Clicks pass through to whatever lies beneath the tiles.
ExchangeLogos::ExchangeLogos(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void ExchangeLogos::paintEvent(QPaintEvent*) {
    // Generic kinds of exchange, not names of partners.
    static const QStringList kinds = {
        QStringLiteral("電子マネー"), QStringLiteral("ギフト券"),   QStringLiteral("共通ポイント"),
        QStringLiteral("マイル"),     QStringLiteral("コード決済"), QStringLiteral("商品券"),
        QStringLiteral("寄付"),       QStringLiteral("ゲーム"),     QStringLiteral("ほか多数")};
    constexpr int columns = 3;
    constexpr int rows = 3;
    // The tiles keep their 3:1 shape and fit the height they are given.
    const double tileH = std::min(height() / (rows + 0.4 * (rows - 1)),
                                  width() / (columns * 3.0 + 0.4 * (columns - 1)) / 1.0);
    const double tileW = tileH * 3.0;
    const double gap = tileH * 0.4;
    const double totalW = columns * tileW + (columns - 1) * gap;
    const double totalH = rows * tileH + (rows - 1) * gap;
    const double x0 = (width() - totalW) / 2;
    const double y0 = (height() - totalH) / 2;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    // The floor of 8 keeps the pixel size above zero, which Qt requires, even in a tiny widget.
    f.setPixelSize(std::max(8, static_cast<int>(tileH * 0.36)));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    for (int i = 0; i < kinds.size(); ++i) {
        // Fills row by row: i = 5 lands in column 2 of row 1.
        const QRectF tile(x0 + (i % columns) * (tileW + gap), y0 + (i / columns) * (tileH + gap),
                          tileW, tileH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2A, 0x2B, 0x2F));
        p.drawRoundedRect(tile, tileH * 0.18, tileH * 0.18);
        p.setPen(QColor(0xDB, 0xDB, 0x46));
        p.drawText(tile, Qt::AlignCenter, kinds[i]);
    }
}

}  // namespace korvane::points
