#pragma once

// The frame both ranking sections build: the title row, a scrolling row inside the feed's
// scroll buttons, and the cards kept by position.

#include "home/live_item_card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvane::home {

class RankingInfoCardBase;

// The title row: the SVG tinted with the primary colour, then the caption.
[[nodiscard]] QWidget* rankingTitleRow(const QString& asset, const QString& caption,
                                       QWidget* parent);
// A horizontal scroll area without bars or ground; `content` becomes its widget.
[[nodiscard]] QScrollArea* rankingScrollRow(QWidget* content, QWidget* parent);

class GenreChipRow;

// The chip row (inside the feed's scroll buttons, `chipTop` and `chipBottom` of space around
// it), the card row and the "..." shown for an empty list, added to `column`.
struct RankingRows {
    GenreChipRow* chips = nullptr;
    QScrollArea* row = nullptr;
    QWidget* rowBox = nullptr;
    QLabel* empty = nullptr;
};
[[nodiscard]] RankingRows addRankingRows(QWidget* section, QBoxLayout* column,
                                         std::function<void(int)> onChip, int chipTop,
                                         int chipBottom);
// Lays the rows out at the section's scale; true when the scale changed (the cards of
// the old scale are then to be made afresh).
bool fitRankingRows(const RankingRows& rows, QWidget* section, double* builtRatio);

// The card row's height: room for a card and its focus scale.
[[nodiscard]] int rankingRowHeight(const QWidget* context);

// Keeps `cards` one per entry of `entries`: a card at a position gets that position's entry
// (and looks up anew when it changed), new positions get `make`, extra cards go.
template <typename Card>
void syncRankingCards(QList<Card*>& cards, const QList<RankingInfo>& entries,
                      const std::function<Card*(const RankingInfo&, int)>& make,
                      QBoxLayout* layout) {
    for (int i = 0; i < entries.size(); ++i) {
        if (i < cards.size()) {
            cards[i]->setEntry(entries[i], i);
            continue;
        }
        Card* c = make(entries[i], i);
        layout->insertWidget(i, c);
        cards.push_back(c);
        c->start();
    }
    while (cards.size() > entries.size()) {
        Card* c = cards.takeLast();
        c->hide();
        c->deleteLater();
    }
}

}  // namespace korvane::home
