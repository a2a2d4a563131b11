#pragma once

// The preview card of a neighbour as the player screen shows it beside the sliding video: the
// dimmed 16:9 picture, 20 px below it the title (16 px, light) and 12 px below that the
// subtitle (12 px, grey), one line each with an ellipsis, aligned to the side facing the video.

#include "player/swipe_zapping.h"

#include <QWidget>

namespace korvane {

class NeighbourCardView final : public QWidget {
    Q_OBJECT
  public:
    explicit NeighbourCardView(QWidget* parent = nullptr);
    // The card and its width (the card width of the screen).
    void setCard(const NeighbourCard& card, double width);
    [[nodiscard]] const NeighbourCard& card() const { return _card; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    NeighbourCard _card;
    double _width = 0;
    QImage _dimmed;
};

}  // namespace korvane
