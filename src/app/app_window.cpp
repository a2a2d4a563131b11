#include "app/app_window.h"

#include "app/global_env.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPainter>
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
        if (isVisible()) _watchPaints();
    }
}

void AppWindow::showLaunchFrame(QColor background) {
    _launchBackground = background;
    show();
    drawPendingFrame();
}

void AppWindow::drawPendingFrame() {
    // An exposure asks for a repaint, the repaint is a posted request, and the frame is
    // counted a turn after it is drawn: a few passes over what is already queued, none of
    // them waiting. Clicks and keys wait for the content; nothing in a bare window takes them.
    for (int pass = 0; pass < 4 && !_firstFrameDone; ++pass)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AppWindow::paintEvent(QPaintEvent* e) {
    if (!_content && _launchBackground.isValid()) {
        QPainter(this).fillRect(rect(), _launchBackground);
        return;
    }
    QWidget::paintEvent(e);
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
    if (e->type() == QEvent::Show) _watchPaints();
    return QWidget::event(e);
}

void AppWindow::_watchPaints() {
    if (_watchingPaints || (_firstFrameSeen && (_contentFrameSeen || !_content))) return;
    _watchingPaints = true;
    qApp->installEventFilter(this);
}

bool AppWindow::eventFilter(QObject* watched, QEvent* e) {
    // The first paint of anything in this window, and the first of its content: each frame
    // is on screen once the event loop comes back round.
    if (e->type() == QEvent::Paint) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w != nullptr && w->window() == this) {
            if (!_firstFrameSeen) {
                _firstFrameSeen = true;
                QMetaObject::invokeMethod(this, &AppWindow::_afterFirstFrame, Qt::QueuedConnection);
            }
            if (!_contentFrameSeen && _content && (w == _content || _content->isAncestorOf(w))) {
                _contentFrameSeen = true;
                QMetaObject::invokeMethod(this, &AppWindow::_afterContentFrame,
                                          Qt::QueuedConnection);
            }
            if (_contentFrameSeen) {
                _watchingPaints = false;
                qApp->removeEventFilter(this);
            }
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

void AppWindow::_afterContentFrame() {
    _contentFrameDone = true;
    _launchBackground = QColor();
    emit contentFrameDrawnSignal();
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
