/*
 * Shows short messages one at a time over a host widget, or over the app's messenger when no host
 * is given. Showing one clears the host's earlier bars, then builds a new band with colours and
 * sizes taken from the host's theme and scale. No list of bars is kept: the host's children are
 * searched each time.
 */
#include "ui/snack_bar.h"

#include "app/navigation/root_navigator_key.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <cmath>

namespace korvane::ui {

namespace {

// Design pixels of the desktop; the TV edition doubles them on its 1920-wide scale.
double scaleOf(const QWidget* host) { return isTv() ? exRatio() * sizeRatio(host) : 1.0; }

// Mixes each channel and returns an opaque colour: 255 over 0 at 0.8 gives 204.
QColor blend(const QColor& over, double alpha, const QColor& under) {
    const auto mix = [alpha](int a, int b) {
        return static_cast<int>(std::lround(a * alpha + b * (1.0 - alpha)));
    };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

const QWidget* hostOr(const QWidget* host) {
    return host != nullptr ? host : scaffoldMessengerKey().currentState();
}

TransientBand::Look snackBarLook(const QWidget* host) {
    const double k = scaleOf(host);
    const ColorScheme& colors = themeOf(host).colorScheme;
    // At a scale of 1.34 the minimum height of 48 becomes 64.32, rounded to 64.
    const auto px = [k](double v) { return static_cast<int>(std::lround(v * k)); };
    TransientBand::Look look;
    look.text.font = styleFont(themeOf(host).textTheme.bodyMedium, 14 * k, 400);
    look.text.color = colors.surface;
    look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    look.background = blend(colors.onSurface, 0.8, colors.surface);
    look.padding = QMargins(px(16), px(14), px(16), px(14));
    look.minimumHeight = px(48);
    return look;
}

QList<SnackBar*> snackBarsOf(const QWidget* host) {
    QList<SnackBar*> out;
    if (host == nullptr) return out;
    for (QObject* o : host->children()) {
        auto* s = qobject_cast<SnackBar*>(o);
        // A bar that has ended can still be among the host's children, so it is skipped here.
        if (s != nullptr && !s->hasEnded()) out << s;
    }
    return out;
}

}  // namespace

SnackBar::SnackBar(QWidget* host, const QString& message, std::chrono::milliseconds duration,
                   const UiClock& clock)
    : TransientBand(host, message, Edge::bottom, snackBarLook(host),
                    {kInMs, kOutMs, static_cast<double>(duration.count())}, clock) {
    setObjectName(QStringLiteral("korvaneSnackBar"));
    setFocusPolicy(Qt::NoFocus);
}

SnackBar* showSnackBar(const QString& message, const SnackBarOptions& options) {
    QWidget* host = options.host != nullptr ? options.host : scaffoldMessengerKey().currentState();
    if (host == nullptr) return nullptr;
    // This must come before the new bar is made, or the new one would be cleared too.
    clearSnackBars(host);
    const UiClock& clock = options.clock != nullptr ? *options.clock : steadyUiClock();
    return new SnackBar(host, message, options.duration, clock);
}

SnackBar* currentSnackBar(const QWidget* host) {
    const QList<SnackBar*> shown = snackBarsOf(hostOr(host));
    return shown.isEmpty() ? nullptr : shown.last();
}

void clearSnackBars(const QWidget* host) {
    // The loop runs over a separate list, so a bar leaving its host does not disturb it.
    for (SnackBar* s : snackBarsOf(hostOr(host))) s->remove();
}

}  // namespace korvane::ui
