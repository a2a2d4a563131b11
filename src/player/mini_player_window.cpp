#include "player/mini_player_window.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

namespace {

constexpr double kTapSlop = 4;  // px a press may wander and still be a tap

// A 28 px round button, black at 35 %, with a white line icon.
class MiniButton final : public QAbstractButton {
  public:
    enum class Icon { close, fullscreen };
    MiniButton(Icon icon, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 89));
        p.drawEllipse(rect());
        QPen pen(QColor(0xF5, 0xF5, 0xF5), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF box(5, 5, 18, 18);  // the 18 px icon
        const QRectF in = box.adjusted(4, 4, -4, -4);
        if (_icon == Icon::close) {
            p.drawLine(in.topLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomLeft());
        } else {
            const double k = 3.5;
            for (QPointF c : {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()}) {
                const double dx = c.x() < in.center().x() ? k : -k;
                const double dy = c.y() < in.center().y() ? k : -k;
                p.drawLine(c, c + QPointF(dx, 0));
                p.drawLine(c, c + QPointF(0, dy));
            }
        }
    }

  private:
    Icon _icon;
};

}  // namespace

void PanTracker::press(QPointF globalPos) {
    _pressed = true;
    _panning = false;
    _pressAt = _last = globalPos;
    _velocity = {};
    _clock.start();
    _lastMs = 0;
}

void PanTracker::move(QPointF globalPos) {
    if (!_pressed) return;
    if (!_panning) {
        const QPointF d = globalPos - _pressAt;
        if (std::hypot(d.x(), d.y()) < kTapSlop) return;
        _panning = true;
        if (handlers.onStart) handlers.onStart();
    }
    const qint64 now = _clock.elapsed();
    const QPointF delta = globalPos - _last;
    if (now > _lastMs) _velocity = delta * (1000.0 / static_cast<double>(now - _lastMs));
    _lastMs = now;
    _last = globalPos;
    if (handlers.onUpdate) handlers.onUpdate(delta);
}

void PanTracker::release(QPointF globalPos) {
    if (!_pressed) return;
    move(globalPos);
    _pressed = false;
    if (!_panning) {
        if (handlers.onTap) handlers.onTap();
        return;
    }
    _panning = false;
    // A pointer that rested before letting go flings nothing.
    const QPointF v = _clock.elapsed() - _lastMs > 100 ? QPointF() : _velocity;
    if (handlers.onEnd) handlers.onEnd(v);
}

void PanTracker::cancel() { _pressed = _panning = false; }

MiniPlayerWindow::MiniPlayerWindow(bool picture, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mini-player"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _picture = picture;
    _close = new MiniButton(MiniButton::Icon::close, this);
    _close->setObjectName(QStringLiteral("mini-close"));
    _fullscreen = new MiniButton(MiniButton::Icon::fullscreen, this);
    _fullscreen->setObjectName(QStringLiteral("mini-fullscreen"));
}

void MiniPlayerWindow::setController(host::VideoPlayerControllerPtr controller) {
    if (controller == _controller) return;
    if (_controller && _listener) _controller->removeListener(_listener);
    _listener = 0;
    _controller = std::move(controller);
    // The picture comes with the view that shows it (the full player's): moved in here, it
    // keeps its render context and plays on without a gap. The view may have moved on to a
    // full player since; it is this window's only while it is its child.
    auto* mpv = qobject_cast<host::MpvPlayerController*>(_controller.get());
    host::MpvVideoView* carried = _picture && mpv ? mpv->view() : nullptr;
    if (_view && _view->parentWidget() != this) _view = nullptr;
    if (carried && carried != _view) {
        if (_view) {
            _view->setController(nullptr);
            delete _view.data();
        }
        _view = carried;
        _view->setParent(this);
    }
    // Otherwise the OpenGL view is made only once there is a picture to show: an OpenGL
    // widget turns the whole window to OpenGL composition, which a display without it cannot
    // do.
    if (_picture && _controller && !_view) _view = new host::MpvVideoView(this);
    if (_view) {
        // The window takes the taps and drags that land on the picture.
        _view->setAttribute(Qt::WA_TransparentForMouseEvents);
        _view->show();
        _view->setController(_controller.get());
    }
    if (_controller) {
        QPointer<MiniPlayerWindow> self(this);
        _listener = _controller->addListener([self] {
            if (self) self->update();
        });
    }
    _layout();
    update();
}

void MiniPlayerWindow::_layout() {
    _close->move(6, 6);
    _fullscreen->move(width() - 6 - _fullscreen->width(), 6);
    if (!_view || _view->parentWidget() != this) return;
    // The picture at the stream's own aspect, 16:9 until it reports one.
    QSizeF aspect(16, 9);
    if (_controller && !_controller->value().size.isEmpty()) aspect = _controller->value().size;
    const QSizeF fitted = aspect.scaled(size(), Qt::KeepAspectRatio);
    const QRectF r(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                   fitted);
    _view->setGeometry(r.toRect());
    _view->lower();
}

void MiniPlayerWindow::resizeEvent(QResizeEvent*) { _layout(); }

void MiniPlayerWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    const bool ready = _controller && _controller->value().isInitialized;
    if (!ready) {
        // A spinner-like ring until the stream is loaded.
        QPen pen(QColor(0xF5, 0xF5, 0xF5), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF ring(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        p.drawArc(ring, 90 * 16, 270 * 16);
    } else if (!_view) {
        // Without a picture the window says what it would show.
        p.setPen(QColor(0xF5, 0xF5, 0xF5, 160));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("▶"));
    }
}

void MiniPlayerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pan.press(event->globalPosition());
    event->accept();
}

void MiniPlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    pan.move(event->globalPosition());
    event->accept();
}

void MiniPlayerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pan.release(event->globalPosition());
    event->accept();
}

DockedTab::DockedTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mini-docked-tab"));
    setCursor(Qt::PointingHandCursor);
}

void DockedTab::setPointsRight(bool right) {
    _right = right;
    update();
}

void DockedTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, QColor(0xF5, 0xF5, 0xF5, 235));
    QPen pen(QColor(0x20, 0x20, 0x20), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = QRectF(rect()).center();
    const double d = _right ? 3 : -3;  // the 20 px chevron
    p.drawPolyline(QList<QPointF>{c + QPointF(-d, -6), c + QPointF(d, 0), c + QPointF(-d, 6)});
}

void DockedTab::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DockedTab::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
        onTap();
}

}  // namespace korvane
