#pragma once

#include "ui/transient_band.h"
#include "ui/ui_clock.h"

#include <QWidget>

#include <chrono>

namespace korvane::ui {

struct SnackBarOptions {
    std::chrono::milliseconds duration{4000};
    // Where it is shown; none: the app's messenger (scaffoldMessengerKey).
    QWidget* host = nullptr;
    const UiClock* clock = nullptr;  // none: the real clock
};

// A short message in a band along the bottom edge of the messenger: it slides in over
// 250 ms, stays for its duration from its creation, slides out over 250 ms and goes. One at
// a time: a new one takes the place of the one shown.
class SnackBar final : public TransientBand {
    Q_OBJECT
  public:
    static constexpr double kInMs = 250.0;
    static constexpr double kOutMs = 250.0;

    // Light on the dark themes: the theme's on-surface colour at 80 % over its surface, with
    // the surface colour for the text.
    SnackBar(QWidget* host, const QString& message, std::chrono::milliseconds duration,
             const UiClock& clock);

    // Taken off at once (a newer one replaced it, or the messenger cleared its snack bars).
    void remove() { end(); }
};

// Shows `message` in a snack bar, replacing the one shown there. Null when there is no host
// (the messenger has none attached).
SnackBar* showSnackBar(const QString& message, const SnackBarOptions& options = {});

// The snack bar shown over `host` (none: the messenger), or null.
[[nodiscard]] SnackBar* currentSnackBar(const QWidget* host = nullptr);

// Takes every snack bar off `host` (none: the messenger) at once.
void clearSnackBars(const QWidget* host = nullptr);

}  // namespace korvane::ui
