#pragma once

#include <QColor>
#include <QWidget>

namespace korvane::setup {

// The channel scan's thin progress bar: a 4-pixel track, the filled part and a glow around
// it, in a box 20 pixels high; values below 0 count as 0 and above 1 as 1.
class GlowingProgressBar final : public QWidget {
    Q_OBJECT
  public:
    GlowingProgressBar(QColor background, QColor bar, QColor glow, QWidget* parent = nullptr);

    void setValue(double value);
    [[nodiscard]] double value() const { return _value; }
    // The width of the filled part for the current width.
    [[nodiscard]] double filledWidth() const;
    [[nodiscard]] static double clampValue(double value);

    [[nodiscard]] QSize sizeHint() const override { return {200, 20}; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QColor _background;
    QColor _bar;
    QColor _glow;
    double _value = 0;
};

}  // namespace korvane::setup
