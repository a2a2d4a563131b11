#include "ui/top_overlay_toast.h"

#include "ui/easing.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace korvane::ui {

namespace {
constexpr double kInMs = 300.0;
constexpr double kOutMs = 250.0;
constexpr int kPadLeft = 24;
constexpr int kPadTop = 24;
constexpr int kPadRight = 16;
constexpr int kPadBottom = 24;
}  // namespace

ToastFrame toastFrameAt(qint64 elapsedMs, int sec) {
    static const QEasingCurve curve = easeOut();
    const double dismissAt = std::max(0, sec) * 1000.0;
    const double t = static_cast<double>(std::max<qint64>(0, elapsedMs));
    ToastFrame f;
    if (t < dismissAt) {
        f.controller = std::min(1.0, t / kInMs);
        f.phase = f.controller < 1.0 ? ToastFrame::Phase::entering : ToastFrame::Phase::shown;
    } else {
        // The reverse run takes its share of 250 ms for the distance left to cover.
        const double from = std::min(1.0, dismissAt / kInMs);
        f.controller = std::max(0.0, from - (t - dismissAt) / kOutMs);
        f.phase = f.controller > 0.0 ? ToastFrame::Phase::leaving : ToastFrame::Phase::gone;
    }
    f.curved = curve.valueForProgress(f.controller);
    return f;
}

QColor toastBackground(ToastType type, const QWidget* context) {
    return type == ToastType::dazovare ? argb(0xFFDBDB46) : themeOf(context).colorScheme.primary;
}

TopOverlayToast::TopOverlayToast(QWidget* window, const QString& message, ToastType type, int sec,
                                 const UiClock& clock)
    : QWidget(window),
      _window(window),
      _message(message),
      _type(type),
      _sec(sec),
      _clock(clock),
      _createdAt(clock.nowMs()) {
    setObjectName(QStringLiteral("korvaneToast"));
    setAttribute(Qt::WA_NoMousePropagation);
    TextLook look;
    look.font = styleFont(themeOf(window).textTheme.bodyMedium, 16, 600);
    look.color = textColor();
    _text = new TextView(message, look, this);
    _text->setAlignment(Qt::AlignCenter);
    if (_window) _window->installEventFilter(this);
    _ticker.setInterval(16);
    connect(&_ticker, &QTimer::timeout, this, &TopOverlayToast::tick);
    _ticker.start();
    tick();
    show();
    raise();
}

QColor TopOverlayToast::background() const { return toastBackground(_type, _window); }

QColor TopOverlayToast::textColor() const { return themeOf(_window).colorScheme.surface; }

int TopOverlayToast::restingY() const {
    if (!_window) return 0;
    return isTv() ? _window->height() - height() : 0;
}

void TopOverlayToast::_layout() {
    if (!_window) return;
    const int w = _window->width();
    const int textW = std::max(0, w - kPadLeft - kPadRight);
    const int h = _text->heightForWidth(textW) + kPadTop + kPadBottom;
    resize(w, h);
    _text->setGeometry(kPadLeft, kPadTop, textW, h - kPadTop - kPadBottom);
    // The slide: one full band height off its edge at 0, in place at 1.
    const double off = (1.0 - _frame.curved) * h * (isTv() ? 1.0 : -1.0);
    move(0, restingY() + static_cast<int>(std::lround(off)));
}

void TopOverlayToast::tick() {
    _frame = toastFrameAt(_clock.nowMs() - _createdAt, _sec);
    if (_frame.phase == ToastFrame::Phase::gone) {
        _ticker.stop();
        hide();
        deleteLater();
        return;
    }
    _text->setOpacity(_frame.curved);
    _layout();
    update();
}

void TopOverlayToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(_frame.curved);
    p.fillRect(rect(), background());
}

bool TopOverlayToast::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _window && e->type() == QEvent::Resize) _layout();
    return QWidget::eventFilter(watched, e);
}

void showTopOverlayToast(QWidget* context, const QString& message, int sec, ToastType type,
                         const UiClock* clock) {
    if (context == nullptr) return;
    const UiClock* c = clock != nullptr ? clock : &steadyUiClock();
    QPointer<QWidget> ctx(context);
    // After the current frame, and only for a context that still exists then.
    QTimer::singleShot(0, context, [ctx, message, sec, type, c] {
        if (!ctx) return;
        new TopOverlayToast(ctx->window(), message, type, sec, *c);
    });
}

QList<TopOverlayToast*> activeToasts(const QWidget* widget) {
    QList<TopOverlayToast*> out;
    if (widget == nullptr) return out;
    for (QObject* o : widget->window()->children()) {
        auto* t = qobject_cast<TopOverlayToast*>(o);
        if (t != nullptr && t->frame().phase != ToastFrame::Phase::gone) out << t;
    }
    return out;
}

}  // namespace korvane::ui
