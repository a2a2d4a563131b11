#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {

// Reports the start and the end of a long press over its child (the player's video surface):
// each hold gets exactly one start and one end, also when the press is cancelled (the window
// loses the pointer, a touch is cancelled, or `cancel` is called).
class LongPressHoldDetector final : public QWidget {
    Q_OBJECT
  public:
    // `delayMs` none: the platform's press-and-hold interval.
    LongPressHoldDetector(std::function<void()> onHoldStart, std::function<void()> onHoldEnd,
                          QWidget* child, QWidget* parent = nullptr,
                          std::optional<int> delayMs = {});

    [[nodiscard]] bool isHolding() const { return _holding; }
    [[nodiscard]] QWidget* child() const { return _child; }
    // Ends a hold in progress (the pointer was cancelled).
    void cancel();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void _press(QPoint global);
    void _move(QPoint global);
    void _release();
    void _endHold();

    std::function<void()> _onStart;
    std::function<void()> _onEnd;
    QPointer<QWidget> _child;
    QTimer _timer;
    QPoint _pressAt;
    bool _pressed = false;
    bool _holding = false;
};

}  // namespace korvane::ui
