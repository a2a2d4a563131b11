#pragma once

// The thin resume bar under a recording's thumbnail: a dark strip across the width and, from
// its left, the accent-coloured share already watched.

#include <QColor>
#include <QWidget>

namespace korvane::search {

class ResumeProgressBar final : public QWidget {
    Q_OBJECT
  public:
    explicit ResumeProgressBar(QWidget* parent = nullptr);
    // Clamped to 0..1; anything not a number counts as 0.
    void setValue(double value);
    [[nodiscard]] double value() const { return _value; }
    void setColors(QColor background, QColor bar);
    // The bar's width for the widget's width now.
    [[nodiscard]] int barWidth() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    double _value = 0;
    QColor _background{0x3A, 0x3B, 0x40};
    QColor _bar{0xFF, 0x56, 0x62};
};

}  // namespace korvane::search
