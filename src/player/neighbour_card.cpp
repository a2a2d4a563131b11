/*
 * Prepares a neighbour's preview once and paints it cheaply afterwards. Setting a card does the
 * dimming and scaling through dimmedThumbnail and fixes the widget's size; painting then draws the
 * stored image and measures the texts from its height.
 */
#include "player/neighbour_card.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvane {

namespace {
constexpr int kTitlePx = 16;
constexpr int kSubtitlePx = 12;
}  // namespace

NeighbourCardView::NeighbourCardView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("neighbour-card"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NeighbourCardView::setCard(const NeighbourCard& card, double width) {
    _card = card;
    _width = width;
    const int w = static_cast<int>(width);
    const int pictureH = w * 9 / 16;
    _dimmed = dimmedThumbnail(card, QSize(w, pictureH));
    // The height adds the text sizes and gaps to the picture: a width of 320 gives a picture of
    // 180 and a widget of 248. The last 8 px are slack for lines taller than their pixel size.
    resize(w, pictureH + 20 + kTitlePx + 12 + kSubtitlePx + 8);
    update();
}

void NeighbourCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPoint(0, 0), _dimmed);
    int y = _dimmed.height() + 20;
    if (!_card.title.isEmpty()) {
        QFont f = font();
        f.setPixelSize(kTitlePx);
        f.setWeight(QFont::Light);
        p.setFont(f);
        p.setPen(QColor(0xF5, 0xF5, 0xF5));
        const QFontMetrics m(f);
        p.drawText(QRect(0, y, width(), m.height()), Qt::AlignLeft | Qt::AlignTop,
                   m.elidedText(_card.title, Qt::ElideRight, width()));
        y += m.height() + 12;
    }
    // Without a title y has not moved, so the subtitle takes the title's place.
    if (!_card.subtitle.isEmpty()) {
        QFont f = font();
        f.setPixelSize(kSubtitlePx);
        p.setFont(f);
        p.setPen(QColor(0x9E, 0x9E, 0x9E));
        const QFontMetrics m(f);
        p.drawText(QRect(0, y, width(), m.height()), Qt::AlignLeft | Qt::AlignTop,
                   m.elidedText(_card.subtitle, Qt::ElideRight, width()));
    }
}

}  // namespace korvane
