#pragma once

// The geometry of the overlay host: where the mini player may sit, how a drag of it ends
// (closed, docked at an edge, gliding), the docked tab, and the frame of the full player
// while it shrinks into the mini player or grows out of it. Plain functions of the overlay's
// size, so that every threshold can be checked on its own.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace korvane::overlay {

enum class HiddenEdge { left, right };

// The overlay's size and the window's top and bottom safe-area insets, logical pixels.
struct Area {
    QSizeF size;
    double top = 0;
    double bottom = 0;
};

// The mini player: 16:9, at most 240 wide, 12 px from each side.
inline constexpr double kMiniMaxWidth = 240;
inline constexpr double kMargin = 12;
inline constexpr QPointF kInitialOffset{16, 100};

[[nodiscard]] double miniWidth(double overlayWidth);
[[nodiscard]] QSizeF miniSize(const Area& area);
[[nodiscard]] double maxX(const Area& area);
[[nodiscard]] double minY(const Area& area);
[[nodiscard]] double maxY(const Area& area);
[[nodiscard]] QPointF clampOffset(QPointF offset, const Area& area);
// Where a swipe into the mini player lands it.
[[nodiscard]] QPointF bottomRightMini(const Area& area);

// Where a drag of the mini player began: within 8 px of a limit (20 px from the left).
struct DragStart {
    bool fromLeft = false;
    bool fromRight = false;
    bool fromBottom = false;
};
[[nodiscard]] DragStart dragStartFor(QPointF offset, const Area& area);

// `raw` is the unclamped position the drag reached, `velocity` the release velocity
// (px/s), `offset` the clamped position.
[[nodiscard]] bool shouldCloseForBottomDrag(QPointF raw, QPointF velocity, QPointF offset,
                                            const DragStart& start, const Area& area);
[[nodiscard]] std::optional<HiddenEdge> hiddenEdgeForDrag(QPointF raw, QPointF velocity,
                                                          const DragStart& start, const Area& area);
// The glide after a fling: none under 450 px/s, 0.18 s of the velocity, at most 220 px.
[[nodiscard]] std::optional<QPointF> glideTarget(QPointF offset, QPointF velocity,
                                                 const Area& area);

// The tab of a docked mini player.
inline constexpr double kTabWidth = 28;
[[nodiscard]] QRectF dockedTabRect(HiddenEdge edge, QPointF offset, const Area& area);

// The full player at progress t (0 full size, 1 on the mini rectangle at `anchor`).
struct FullscreenFrame {
    QRectF rect;
    double backdropOpacity = 1;
    double cornerRadius = 0;
};
[[nodiscard]] FullscreenFrame fullscreenFrame(double t, QPointF anchor, const Area& area);

// The downward swipe from the full player into the mini player.
inline constexpr double kSwipeBand = 80;           // no swipe starts this close to an edge
inline constexpr double kSwipeStartDistance = 12;  // a pending drag becomes a swipe
inline constexpr double kSwipeAcceptDistance = 120;
inline constexpr double kSwipeAcceptVelocity = 500;  // px/s downwards
inline constexpr double kSwipeFullDistance = 280;    // the distance drawn as fully shrunk
[[nodiscard]] bool swipeMayStart(double y, const Area& area);
[[nodiscard]] bool swipeAccepted(double distance, double downwardVelocity);

}  // namespace korvane::overlay
