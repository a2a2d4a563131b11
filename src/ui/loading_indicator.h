#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace korvane::ui {

// A circular progress spinner: an arc turning once a second.
class Spinner final : public QWidget {
    Q_OBJECT
  public:
    Spinner(int box, double strokeWidth, const QColor& color, QWidget* parent = nullptr);
    [[nodiscard]] double strokeWidth() const { return _stroke; }
    [[nodiscard]] QColor color() const { return _color; }
    [[nodiscard]] QSize sizeHint() const override { return {_box, _box}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    int _box;
    double _stroke;
    QColor _color;
    QTimer _timer;
    int _phase = 0;
};

// The waiting dialog's spinner: the theme's primary colour, stroke 1.33 x sizeRatio x exRatio,
// in a 24 x sizeRatio x exRatio box.
[[nodiscard]] Spinner* loadingIndicator(QWidget* context, QWidget* parent = nullptr);

}  // namespace korvane::ui
