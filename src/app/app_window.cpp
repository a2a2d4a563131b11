#include "app/app_window.h"

#include "app/global_env.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaObject>
#include <QVBoxLayout>

namespace korvane {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppWindow"));
    setWindowTitle(QStringLiteral("Korvane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(250);  // a drag resizes many times a second; store where it ends
    connect(&_saveTimer, &QTimer::timeout, this, &AppWindow::_saveSize);
}

void AppWindow::setContent(QWidget* content) {
    if (_content) {
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
}

void AppWindow::bringToFront() {
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    emit broughtToFront();
}

void AppWindow::restoreOuterSize(QSize outer) {
    _restoredOuter = outer;
    const QSize overhead = windowFrameOverhead();
    resize(outer - overhead);
}

bool AppWindow::event(QEvent* e) {
    if (e->type() == QEvent::Show && !_firstFrameSeen) qApp->installEventFilter(this);
    return QWidget::event(e);
}

bool AppWindow::eventFilter(QObject* watched, QEvent* e) {
    // The first paint of anything in this window: the frame is on screen once the event loop
    // comes back round.
    if (e->type() == QEvent::Paint && !_firstFrameSeen) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w != nullptr && w->window() == this) {
            _firstFrameSeen = true;
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &AppWindow::_afterFirstFrame, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, e);
}

void AppWindow::_afterFirstFrame() {
    const QSize outer = frameGeometry().size();
    const QSize inner = size();
    const QSize overhead(std::max(0, outer.width() - inner.width()),
                         std::max(0, outer.height() - inner.height()));
    setWindowFrameOverhead(overhead);
    setMinimumSize(kMinContentWidth, kMinContentHeight);
    // A frame may have a title bar and no side borders (or the reverse): any side that is
    // not zero must come off the stored outer size, or the window grows by it every session.
    const bool hasFrame = overhead.width() > 0 || overhead.height() > 0;
    if (_restoredOuter.isValid() && hasFrame) resize(_restoredOuter - overhead);
    _firstFrameDone = true;
    if (_firstFrame) _firstFrame();
    emit firstFrameDrawnSignal();
}

void AppWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_saver && _firstFrameDone) _saveTimer.start();
}

void AppWindow::closeEvent(QCloseEvent* e) {
    if (_saveTimer.isActive()) {
        _saveTimer.stop();
        _saveSize();
    }
    QWidget::closeEvent(e);
}

void AppWindow::_saveSize() {
    if (_saver) _saver(frameGeometry().size());
}

}  // namespace korvane
