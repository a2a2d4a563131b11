#pragma once

#include "app/window_manager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace korvane {

// What the window sizing decides: the minimum size, and new bounds when they change.
struct WindowSizing {
    QSizeF minimum;
    std::optional<QRectF> bounds;
};

// The wizard's first pages ask for a window of the frame overhead plus 1280 x 720, as far
// as the display the window lies on allows: the display whose scale factor matches the
// window's pixel ratio (within 0.1) wins, then the larger overlap with the window, then the
// earlier display. With `updateBounds` the window also grows to the target and is moved
// back onto that display's visible area, unless every bound would change by 0.5 or less.
// Without a position (`window` empty) the given display is taken.
[[nodiscard]] WindowSizing computeWindowSizing(const QSizeF& overhead,
                                               const std::optional<QRectF>& window,
                                               const QSizeF& currentSize, double pixelRatio,
                                               const QList<DisplayInfo>& displays,
                                               bool updateBounds);

// The size the app keeps as its minimum outside these pages: overhead + 500 x 281.
[[nodiscard]] QSizeF usualMinimumSize(const QSizeF& overhead);

// Fits the window `wm` manages (null: nothing is done) to the wizard's target as
// computeWindowSizing decides, with the window's frame overhead: sets the minimum and, with
// `updateBounds`, the bounds. Returns the minimum it set.
QSizeF fitWindowToWizard(WindowManager* wm, bool updateBounds = true);
// Sets the usual minimum (overhead + 500 x 281) back; null: nothing is done.
void restoreUsualMinimumSize(WindowManager* wm);

// Keeps the window at the wizard's size while a page lives: sizes it after the page's
// first frame, follows moves (the minimum only) and resizes (never below the target), and
// sets the usual minimum back when the page goes.
class WizardWindowSizer final : public QObject {
    Q_OBJECT
  public:
    // `wm` may be null (no window manager: nothing is done).
    WizardWindowSizer(WindowManager* wm, QObject* parent);
    ~WizardWindowSizer() override;

    void updateWindowSize(bool updateBounds = true);
    void onWindowResized();
    void onWindowMoved() { updateWindowSize(false); }

    [[nodiscard]] QSizeF target() const { return _target; }

  private:
    QPointer<WindowManager> _wm;
    QSizeF _target{0, 0};
};

}  // namespace korvane
