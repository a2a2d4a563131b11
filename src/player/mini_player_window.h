#pragma once

// The in-app mini player: a 16:9 window over the app showing the kept controller, with a
// close and a full-size button, and the tab that stands for it while it is docked at an
// edge. The overlay host places them and takes their gestures.

#include "host/video_player.h"
#include "host/video_view.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace korvane {

// Pointer movement turned into pan callbacks with a release velocity (px/s); a press that
// never moved is a tap.
class PanTracker {
  public:
    struct Handlers {
        std::function<void()> onStart;
        std::function<void(QPointF delta)> onUpdate;
        std::function<void(QPointF velocity)> onEnd;
        std::function<void()> onTap;
    };
    void press(QPointF globalPos);
    void move(QPointF globalPos);
    void release(QPointF globalPos);
    void cancel();
    Handlers handlers;

  private:
    bool _pressed = false;
    bool _panning = false;
    QPointF _last;
    QPointF _pressAt;
    QPointF _velocity;
    QElapsedTimer _clock;
    qint64 _lastMs = 0;
};

class MiniPlayerWindow final : public QWidget {
    Q_OBJECT
  public:
    // With `picture`, the kept controller's picture is drawn in an OpenGL view.
    MiniPlayerWindow(bool picture, QWidget* parent = nullptr);
    void setController(host::VideoPlayerControllerPtr controller);
    // The view showing the picture here (null while it has moved on with its controller).
    [[nodiscard]] host::MpvVideoView* videoView() const {
        return _view && _view->parentWidget() == this ? _view.data() : nullptr;
    }
    [[nodiscard]] QAbstractButton* closeButton() const { return _close; }
    [[nodiscard]] QAbstractButton* fullscreenButton() const { return _fullscreen; }
    PanTracker pan;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _layout();

    host::VideoPlayerControllerPtr _controller;
    QPointer<host::MpvVideoView> _view;
    QAbstractButton* _close = nullptr;
    QAbstractButton* _fullscreen = nullptr;
    int _listener = 0;
    bool _picture = false;
};

// The docked mini player: a 28 px tab at the edge with a chevron pointing into the window.
class DockedTab final : public QWidget {
    Q_OBJECT
  public:
    explicit DockedTab(QWidget* parent = nullptr);
    void setPointsRight(bool right);
    std::function<void()> onTap;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    bool _right = true;
};

}  // namespace korvane
