/*
 * Implements the window manager interface over a plain QWidget, held weakly so that methods which
 * touch it check it first. Callers pass outer sizes: the frame overhead is subtracted before Qt
 * gets them as content sizes, and added again when the minimum is read. An event filter on the
 * widget turns its move and resize events into the signals the sizing code listens to.
 */
#include "app/window_manager.h"

#include "app/global_env.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// `screen` must not be null; currentDisplay checks that before it calls. Every optional field is
// filled here, so the fallbacks of DisplayInfo do not come into play.
DisplayInfo displayOf(const QScreen* screen) {
    DisplayInfo d;
    d.size = screen->geometry().size();
    d.visiblePosition = QPointF(screen->availableGeometry().topLeft());
    d.visibleSize = QSizeF(screen->availableGeometry().size());
    d.scaleFactor = screen->devicePixelRatio();
    return d;
}

QSize overhead() { return windowFrameOverhead(); }

}  // namespace

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent)
    : WindowManager(parent), _window(window) {
    if (_window) _window->installEventFilter(this);
}

bool QtWindowManager::hasPosition() const {
    // Wayland gives a client neither the position of its window nor a way to set it.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRectF QtWindowManager::bounds() const {
    if (!_window) return {};
    return QRectF(_window->frameGeometry());
}

void QtWindowManager::setBounds(const QRectF& bounds) {
    if (!_window) return;
    // QWidget::move places the frame's corner, so only the size needs the overhead taken off.
    if (hasPosition()) _window->move(qRound(bounds.x()), qRound(bounds.y()));
    setSize(bounds.size());
}

void QtWindowManager::setSize(const QSizeF& size) {
    if (!_window) return;
    const QSize o = overhead();
    // Rounds up before subtracting: an outer width of 1280.4 with 2 pixels of frame gives 1281 - 2
    // = 1279. The floor of 1 keeps the content from becoming empty when the size asked for is
    // smaller than the frame.
    _window->resize(std::max(1, static_cast<int>(std::ceil(size.width())) - o.width()),
                    std::max(1, static_cast<int>(std::ceil(size.height())) - o.height()));
}

QSizeF QtWindowManager::minimumSize() const {
    if (!_window) return {};
    return QSizeF(_window->minimumSize() + overhead());
}

void QtWindowManager::setMinimumSize(const QSizeF& size) {
    if (!_window) return;
    const QSize o = overhead();
    // A floor of 0 is enough here, since Qt takes 0 as no minimum.
    _window->setMinimumSize(std::max(0, static_cast<int>(std::ceil(size.width())) - o.width()),
                            std::max(0, static_cast<int>(std::ceil(size.height())) - o.height()));
}

double QtWindowManager::devicePixelRatio() const {
    return _window ? _window->devicePixelRatioF() : 1.0;
}

QList<DisplayInfo> QtWindowManager::displays() const {
    QList<DisplayInfo> list;
    for (const QScreen* s : QGuiApplication::screens()) list.append(displayOf(s));
    return list;
}

std::optional<DisplayInfo> QtWindowManager::currentDisplay() const {
    if (!_window || _window->screen() == nullptr) return std::nullopt;
    return displayOf(_window->screen());
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        // The filter only watches: the base class result is returned below, so the widget still
        // handles the event itself.
        if (event->type() == QEvent::Move) emit moved();
        if (event->type() == QEvent::Resize) emit resized();
    }
    return WindowManager::eventFilter(watched, event);
}

}  // namespace korvane
