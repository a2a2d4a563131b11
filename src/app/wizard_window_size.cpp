/*
 * Works out the window size the wizard pages need and applies it through a WindowManager.
 * computeWindowSizing is a pure calculation on plain values; fitWindowToWizard gathers those
 * values, runs it and applies the result, minimum first. WizardWindowSizer ties this to a page's
 * life: a first fit from the event loop, a new minimum on each move, a correction on resize, and
 * the usual minimum again on destruction. The minimum last set is kept as the target that resizes
 * are held to.
 */
#include "app/wizard_window_size.h"

#include "app/global_env.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

struct Visible {
    QPointF pos;
    QSizeF size;
    double scale = 1.0;
};

Visible visibleOf(const DisplayInfo& d) {
    return {d.visiblePosition.value_or(QPointF(0, 0)), d.visibleSize.value_or(d.size),
            d.scaleFactor.value_or(1.0)};
}

// Length shared by two intervals, 0 when they are apart or only touch. For 0..100 and 60..160 it
// is 100 - 60 = 40.
double overlap(double a0, double aLen, double b0, double bLen) {
    return std::max(0.0, std::min(a0 + aLen, b0 + bLen) - std::max(a0, b0));
}

QSizeF overheadSize() { return QSizeF(windowFrameOverhead()); }

}  // namespace

QSizeF usualMinimumSize(const QSizeF& overhead) { return overhead + QSizeF(500, 281); }

WindowSizing computeWindowSizing(const QSizeF& overhead, const std::optional<QRectF>& window,
                                 const QSizeF& currentSize, double pixelRatio,
                                 const QList<DisplayInfo>& displays, bool updateBounds) {
    const QSizeF desired = overhead + QSizeF(1280, 720);
    // Without displays this stays as it is, and since it is as large as the desired size, the
    // minimum is not cut.
    Visible best{QPointF(0, 0), desired, 1.0};
    if (!displays.isEmpty()) {
        if (!window) {
            best = visibleOf(displays.front());
        } else {
            // Below any real score, so the first display is taken even when it scores 0.
            double bestScore = -1;
            for (const DisplayInfo& d : displays) {
                const Visible v = visibleOf(d);
                const bool scaleMatches = std::abs(v.scale - pixelRatio) < 0.1;
                const double ow =
                    overlap(window->left(), window->width(), v.pos.x(), v.size.width());
                const double oh =
                    overlap(window->top(), window->height(), v.pos.y(), v.size.height());
                // A matching scale outweighs any real overlap, as a full 1920 x 1080 one adds only
                // about two million. The strict comparison below keeps the earlier display on a
                // tie.
                const double score = (scaleMatches ? 1e12 : 0.0) + ow * oh;
                if (score > bestScore) {
                    bestScore = score;
                    best = v;
                }
            }
        }
    }
    WindowSizing out;
    // Each axis is cut on its own: without overhead, a visible area of 1366 x 700 gives 1280 x
    // 700.
    out.minimum = QSizeF(std::min(desired.width(), best.size.width()),
                         std::min(desired.height(), best.size.height()));
    if (!updateBounds) return out;

    const QSizeF current = window ? window->size() : currentSize;
    // The window only grows; one already larger than the minimum keeps its size.
    const double w = std::max(current.width(), out.minimum.width());
    const double h = std::max(current.height(), out.minimum.height());
    if (!window) {
        // The origin is a filler here, as fitWindowToWizard uses just the size when there is no
        // position.
        if (std::abs(w - current.width()) > 0.5 || std::abs(h - current.height()) > 0.5)
            out.bounds = QRectF(QPointF(0, 0), QSizeF(w, h));
        return out;
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires; a window wider than the area lands on its left edge. With an area of 0..1920 and a
    // width of 1280, a left edge of 900 becomes 640.
    const double x = std::clamp(window->left(), best.pos.x(),
                                best.pos.x() + std::max(0.0, best.size.width() - w));
    const double y = std::clamp(window->top(), best.pos.y(),
                                best.pos.y() + std::max(0.0, best.size.height() - h));
    if (std::abs(x - window->left()) <= 0.5 && std::abs(y - window->top()) <= 0.5 &&
        std::abs(w - window->width()) <= 0.5 && std::abs(h - window->height()) <= 0.5) {
        return out;
    }
    out.bounds = QRectF(x, y, w, h);
    return out;
}

WizardWindowSizer::WizardWindowSizer(WindowManager* wm, QObject* parent)
    : QObject(parent), _wm(wm) {
    if (!_wm) return;
    connect(_wm, &WindowManager::moved, this, &WizardWindowSizer::onWindowMoved);
    connect(_wm, &WindowManager::resized, this, &WizardWindowSizer::onWindowResized);
    // After the page's first frame.
    QTimer::singleShot(0, this, [this] { updateWindowSize(true); });
}

WizardWindowSizer::~WizardWindowSizer() { restoreUsualMinimumSize(_wm); }

QSizeF fitWindowToWizard(WindowManager* wm, bool updateBounds) {
    if (wm == nullptr) return {0, 0};
    const bool positioned = wm->hasPosition();
    QList<DisplayInfo> displays;
    if (positioned) {
        displays = wm->displays();
    } else if (auto d = wm->currentDisplay()) {
        displays.append(*d);
    }
    const QRectF bounds = wm->bounds();
    const WindowSizing s = computeWindowSizing(
        overheadSize(), positioned ? std::optional<QRectF>(bounds) : std::nullopt, bounds.size(),
        wm->devicePixelRatio(), displays, updateBounds);
    // Set before the bounds, so that an older, larger minimum cannot hold the new size up.
    wm->setMinimumSize(s.minimum);
    if (s.bounds) {
        if (positioned) {
            wm->setBounds(*s.bounds);
        } else {
            wm->setSize(s.bounds->size());
        }
    }
    return s.minimum;
}

void restoreUsualMinimumSize(WindowManager* wm) {
    if (wm != nullptr) wm->setMinimumSize(usualMinimumSize(overheadSize()));
}

void WizardWindowSizer::updateWindowSize(bool updateBounds) {
    if (!_wm) return;
    _target = fitWindowToWizard(_wm, updateBounds);
}

void WizardWindowSizer::onWindowResized() {
    // The target stays at 0 until the first fit returns, so resizes before or during it are left
    // alone.
    if (!_wm || _target.width() <= 0) return;
    const QSizeF size = _wm->bounds().size();
    // Only the axis that is too small is raised: with a target of 1280 x 720, a resize to 1000 x
    // 900 becomes 1280 x 900.
    if (size.width() < _target.width() || size.height() < _target.height()) {
        _wm->setSize(QSizeF(std::max(size.width(), _target.width()),
                            std::max(size.height(), _target.height())));
    }
}

}  // namespace korvane
