#pragma once

// The player's seek slider: its track painted by one of the track shapes, its range and
// value given by the controls bar, its drags and arrow keys turned into the seek gestures
// of the engine's seek positions.

#include "player/controls_engine.h"
#include "player/seek_track_shapes.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <variant>

namespace korvane {

class PlayerSeekSlider final : public QWidget {
    Q_OBJECT
  public:
    using Shape = std::variant<ChapterMarkerSliderTrackShape, ChapterIntervalSliderTrackShape,
                               LiveDvrMarkerSliderTrackShape>;
    struct Hooks {
        std::function<void()> togglePlay;    // Enter, Select, Space
        std::function<void()> focusSetting;  // Down: the bar's "設定"
        std::function<void()> noteActivity;  // every key the slider takes
        std::function<void(bool)> dragging;  // a drag starts (true) and ends (false)
    };

    PlayerSeekSlider(SeekPositions* seek, Hooks hooks, QWidget* parent = nullptr);

    // The range and value; `live` picks the live gestures.
    void setRange(double minimum, double maximum);
    void setValue(double value);
    void setLive(bool live) { _live = live; }
    void setShape(Shape shape, QColor active, QColor inactive);
    [[nodiscard]] double minimum() const { return _min; }
    [[nodiscard]] double maximum() const { return _max; }
    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] bool isDragging() const { return _dragging; }
    [[nodiscard]] bool keySeekInFlight() const { return _keySeekInFlight; }
    [[nodiscard]] bool keyRepeatSeeking() const { return _repeatSeeking; }
    [[nodiscard]] const Shape& shape() const { return _shape; }
    // The track's rectangle and the thumb's centre, in the slider's coordinates.
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] double thumbX() const;
    [[nodiscard]] QSize sizeHint() const override { return {200, 40}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    [[nodiscard]] SliderTrackTheme _theme() const;
    [[nodiscard]] double _valueAt(double x) const;
    void _endDrag(double value);

    QPointer<SeekPositions> _seek;
    Hooks _hooks;
    Shape _shape;
    QColor _active, _inactive;
    double _min = 0, _max = 0, _value = 0;
    bool _live = false;
    bool _dragging = false;
    bool _keySeekInFlight = false;
    bool _repeatSeeking = false;
};

}  // namespace korvane
