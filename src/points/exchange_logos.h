#pragma once

// The services points can be exchanged for, drawn as plain name tiles of our own (no
// partner's marks), scaled to the room they are given.

#include <QWidget>

namespace korvane::points {

class ExchangeLogos final : public QWidget {
    Q_OBJECT
  public:
    explicit ExchangeLogos(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {640, 180}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, 40}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace korvane::points
