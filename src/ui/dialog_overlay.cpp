/*
 * Draws a modal dialog as a child widget covering its whole window, with a centred panel, and
 * keeps pointer, keys and Tab focus inside it. Control runs from construction through open() to
 * close(), which hides the overlay, gives focus back, emits `closed` and deletes the object later.
 * relayout() does the sizing for open(), for the inset and shift setters and for resizes of the
 * host window, which an event filter watches. The destructor emits `closed` when close() never
 * did, so waiting callers continue.
 */
#include "ui/dialog_overlay.h"

#include "ui/ui_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane::ui {

DialogPanel::DialogPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void DialogPanel::setCornerRadius(double radius) {
    _radius = radius;
    update();
}

void DialogPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _radius, _radius);
    p.fillPath(path, argb(0xFF202122));
}

DialogOverlay::DialogOverlay(QWidget* context, DialogPanel* panel)
    : QWidget(context != nullptr ? context->window() : nullptr),
      _host(parentWidget()),
      _panel(panel) {
    setObjectName(QStringLiteral("korvaneDialog"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    _panel->setParent(this);
    if (_host) _host->installEventFilter(this);
    hide();
}

DialogOverlay::~DialogOverlay() {
    if (!_emitted) {
        // Torn down with its window: callers still learn that it has gone.
        _emitted = true;
        emit closed();
    }
}

void DialogOverlay::setPanelShift(double dx) {
    _shift = dx;
    relayout();
}

void DialogOverlay::setInset(QMargins inset) {
    _inset = inset;
    relayout();
}

void DialogOverlay::open() {
    // Read before the dialog takes focus, so that close() can hand it back.
    _previousFocus = QApplication::focusWidget();
    relayout();
    show();
    raise();
    if (_initialFocus)
        _initialFocus->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void DialogOverlay::close() {
    if (_closing) return;
    // Set first so that a second call returns early and openDialogs() skips this dialog while it
    // waits for deletion. Focus goes back before `closed` is emitted, so a dialog opened by a
    // handler records the right widget to return to.
    _closing = true;
    hide();
    if (_previousFocus) _previousFocus->setFocus(Qt::OtherFocusReason);
    _emitClosed();
    deleteLater();
}

void DialogOverlay::_emitClosed() {
    if (_emitted) return;
    _emitted = true;
    emit closed();
}

void DialogOverlay::relayout() {
    if (!_host) return;
    setGeometry(_host->rect());
    const QSize screen = _host->size();
    // Metrics come first because the sizes measured below depend on the fonts and gaps they set.
    _panel->applyMetrics(screen);
    const QRect area = rect().marginsRemoved(_inset);
    const int w = std::max(
        0, std::min(static_cast<int>(std::lround(_panel->panelWidth(screen))), area.width()));
    int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : _panel->sizeHint().height();
    if (_panel->layout() != nullptr && _panel->layout()->hasHeightForWidth())
        h = _panel->layout()->totalHeightForWidth(w);
    h = std::min(h, area.height());
    // In a 1000 px window with side insets of 11 and a 380 px panel, x is 11 + (978 - 380) / 2 =
    // 310; a shift of 74 makes it 236.
    const int x = area.x() + (area.width() - w) / 2 - static_cast<int>(std::lround(_shift));
    const int y = area.y() + (area.height() - h) / 2;
    _panel->setGeometry(x, y, w, h);
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), barrierColor());
}

void DialogOverlay::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        if (_popsAllowed) close();
        e->accept();
        return;
    }
    // Nothing under a modal dialog hears its keys.
    e->accept();
}

void DialogOverlay::mousePressEvent(QMouseEvent* e) {
    // The barrier cannot be tapped away.
    e->accept();
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _host && e->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, e);
}

// Tab and Backtab stay inside the dialog.
bool DialogOverlay::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    }
    // Reporting success with nothing to focus keeps Qt from moving focus out of the dialog.
    if (chain.isEmpty()) return true;
    const int i = static_cast<int>(chain.indexOf(QApplication::focusWidget()));
    const int n = static_cast<int>(chain.size());
    // An index of -1 means that none of them has focus, so the walk enters at an end. The extra +
    // n handles C++'s negative remainder: Backtab from the first of two gives (-1 % 2 + 2) % 2 =
    // 1.
    const int j = i < 0 ? (next ? 0 : n - 1) : ((i + (next ? 1 : -1)) % n + n) % n;
    chain[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QList<DialogOverlay*> openDialogs(const QWidget* widget) {
    QList<DialogOverlay*> out;
    if (widget == nullptr) return out;
    // raise() in open() moves an overlay to the end of the window's children, so this order is
    // also the stacking order.
    for (QObject* o : widget->window()->children()) {
        auto* d = qobject_cast<DialogOverlay*>(o);
        if (d != nullptr && !d->isClosing()) out << d;
    }
    return out;
}

DialogOverlay* topDialog(const QWidget* widget) {
    const QList<DialogOverlay*> all = openDialogs(widget);
    return all.isEmpty() ? nullptr : all.last();
}

}  // namespace korvane::ui
