#pragma once

#include "ui/transient_band.h"
#include "ui/ui_clock.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace korvane::ui {

// The toast's background: the theme's primary colour, or the points programme's yellow.
enum class ToastType { common, dazovare };

// The toast's timing: in over 300 ms, out over 250 ms from `sec` seconds after its creation.
[[nodiscard]] ToastFrame toastFrameAt(qint64 elapsedMs, int sec);

[[nodiscard]] QColor toastBackground(ToastType type, const QWidget* context);

// One toast: a band across the window at its top edge (the bottom edge on the TV edition)
// that slides and fades in, stays, and leaves by itself. Each toast lives on its own.
class TopOverlayToast final : public TransientBand {
    Q_OBJECT
  public:
    TopOverlayToast(QWidget* window, const QString& message, ToastType type, int sec,
                    const UiClock& clock);

    [[nodiscard]] ToastType type() const { return _type; }

  private:
    ToastType _type;
};

// Shows a short message in a toast after the current frame; nothing when `context` is gone
// by then. Returns at once. `clock` is for tests (none: the real clock).
void showTopOverlayToast(QWidget* context, const QString& message, int sec = 3,
                         ToastType type = ToastType::common, const UiClock* clock = nullptr);

// The toasts now on the window of `widget`, oldest first.
[[nodiscard]] QList<TopOverlayToast*> activeToasts(const QWidget* widget);

}  // namespace korvane::ui
