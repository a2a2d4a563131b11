#pragma once

// The resume-position bar under a recording's thumbnail (the library's recording cards, the
// home feed's large content cards): the played part in the theme's primary colour, the
// rest in its main background colour.

#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::library {

class ContentsProgressBar final : public QWidget {
    Q_OBJECT
  public:
    // `ratio` is the played fraction, held to 0..1; `unplayedOpacity` none draws the rest
    // fully opaque.
    ContentsProgressBar(QSize size, double ratio, std::optional<double> unplayedOpacity = {},
                        QWidget* parent = nullptr);

    void setRatio(double ratio);
    [[nodiscard]] double ratio() const { return _ratio; }
    [[nodiscard]] QSize sizeHint() const override { return _size; }

    // The bar in `box`, for painted cards.
    static void paint(QPainter& p, const QRectF& box, double ratio,
                      std::optional<double> unplayedOpacity, const ThemeData& theme);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QSize _size;
    double _ratio;
    std::optional<double> _unplayedOpacity;
};

}  // namespace korvane::library
