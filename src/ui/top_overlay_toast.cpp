/*
 * Styles and times a TransientBand as a toast, creates it from the event loop, and finds live ones
 * by scanning the window's children. showTopOverlayToast queues the creation; the constructor
 * hands look, edge and timing to the base class, which then runs, hides and deletes the widget. No
 * list of toasts is kept, so activeToasts relies on each one being a child of the window.
 */
#include "ui/top_overlay_toast.h"

#include "ui/ui_env.h"

#include <algorithm>

namespace korvane::ui {

namespace {
constexpr double kInMs = 300.0;
constexpr double kOutMs = 250.0;
constexpr int kPadLeft = 24;
constexpr int kPadTop = 24;
constexpr int kPadRight = 16;
constexpr int kPadBottom = 24;

TransientBand::Look toastLook(QWidget* window, ToastType type) {
    TransientBand::Look look;
    look.text.font = styleFont(themeOf(window).textTheme.bodyMedium, 16, 600);
    look.text.color = themeOf(window).colorScheme.surface;
    look.alignment = Qt::AlignCenter;
    look.background = toastBackground(type, window);
    look.padding = QMargins(kPadLeft, kPadTop, kPadRight, kPadBottom);
    look.fadesBackground = true;
    return look;
}

}  // namespace

ToastFrame toastFrameAt(qint64 elapsedMs, int sec) {
    // A negative sec counts as 0. With sec 3 the exit starts at 3000 ms and the toast is gone from
    // 3250 ms.
    return transientFrameAt(elapsedMs, kInMs, kOutMs, std::max(0, sec) * 1000.0);
}

QColor toastBackground(ToastType type, const QWidget* context) {
    return type == ToastType::dazovare ? argb(0xFFDBDB46) : themeOf(context).colorScheme.primary;
}

// The timing repeats the sum in toastFrameAt, so both must change together.
TopOverlayToast::TopOverlayToast(QWidget* window, const QString& message, ToastType type, int sec,
                                 const UiClock& clock)
    : TransientBand(window, message, isTv() ? Edge::bottom : Edge::top, toastLook(window, type),
                    {kInMs, kOutMs, std::max(0, sec) * 1000.0}, clock),
      _type(type) {
    setObjectName(QStringLiteral("korvaneToast"));
}

void showTopOverlayToast(QWidget* context, const QString& message, int sec, ToastType type,
                         const UiClock* clock) {
    if (context == nullptr) return;
    // The band keeps a reference to the clock, so a clock passed in must outlive the toast.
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
        // A finished toast stays a child until its deferred delete runs, so its phase is checked
        // too.
        if (t != nullptr && t->frame().phase != ToastFrame::Phase::gone) out << t;
    }
    return out;
}

}  // namespace korvane::ui
