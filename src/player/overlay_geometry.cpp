/*
 * Computes mini player limits, drag endings and shrink frames from nothing but the arguments, so
 * no call depends on an earlier one. The size of the mini player follows from the overlay's width,
 * the limits follow from that size, and the drag, glide and tab rules build on those limits. A
 * drag is judged by where it started as well as by where it was released.
 */
#include "player/overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace korvane::overlay {

namespace {

// A clamp that prefers the lower bound when the bounds cross (a window too small).
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

double miniWidth(double overlayWidth) {
    return std::min(kMiniMaxWidth, overlayWidth - 2 * kMargin);
}

QSizeF miniSize(const Area& area) {
    const double w = miniWidth(area.size.width());
    return {w, w * 9 / 16};
}

// An overlay 360 wide holds a mini player of 240, so x ends at 108. When there is no room the
// limit falls back to the margin, never left of it.
double maxX(const Area& area) {
    return std::max(kMargin, area.size.width() - miniSize(area).width() - kMargin);
}

double minY(const Area& area) { return area.top + kMargin; }

double maxY(const Area& area) {
    return std::max(minY(area),
                    area.size.height() - miniSize(area).height() - kMargin - area.bottom);
}

QPointF clampOffset(QPointF offset, const Area& area) {
    return {clampLow(offset.x(), kMargin, maxX(area)),
            clampLow(offset.y(), minY(area), maxY(area))};
}

QPointF bottomRightMini(const Area& area) {
    const QSizeF m = miniSize(area);
    return {area.size.width() - m.width() - kMargin,
            area.size.height() - m.height() - kMargin - area.bottom};
}

// The left tolerance is wide enough for kInitialOffset, whose x of 16 counts as starting at the
// left.
DragStart dragStartFor(QPointF offset, const Area& area) {
    DragStart s;
    s.fromLeft = offset.x() <= 20;
    s.fromRight = offset.x() >= maxX(area) - 8;
    s.fromBottom = offset.y() >= maxY(area) - 8;
    return s;
}

bool shouldCloseForBottomDrag(QPointF raw, QPointF velocity, QPointF offset, const DragStart& start,
                              const Area& area) {
    // A drag that began higher up never closes the player, however far or fast it goes.
    if (!start.fromBottom) return false;
    const double over = raw.y() - maxY(area);
    // The sideways overshoot, 0 while x is within its limits. A diagonal drag closes only if it
    // went at least as far past the bottom as past a side.
    const double side = std::max({0.0, kMargin - raw.x(), raw.x() - maxX(area)});
    if (over > 48 && over >= side) return true;
    return std::abs(velocity.y()) > std::abs(velocity.x()) && velocity.y() >= 900 &&
           offset.y() >= maxY(area) - 8;
}

std::optional<HiddenEdge> hiddenEdgeForDrag(QPointF raw, QPointF velocity, const DragStart& start,
                                            const Area& area) {
    if (start.fromLeft && kMargin - raw.x() > 48) return HiddenEdge::left;
    if (start.fromRight && raw.x() - maxX(area) > 48) return HiddenEdge::right;
    const double vx = velocity.x();
    if (std::abs(vx) >= std::abs(velocity.y()) && std::abs(vx) >= 900) {
        if (start.fromLeft && vx < 0) return HiddenEdge::left;
        if (start.fromRight && vx > 0) return HiddenEdge::right;
    }
    return std::nullopt;
}

std::optional<QPointF> glideTarget(QPointF offset, QPointF velocity, const Area& area) {
    const double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < 450) return std::nullopt;
    QPointF d = velocity * 0.18;
    const double len = std::hypot(d.x(), d.y());
    // A release at 1000 px/s glides 180 px; at 2000 px/s the 360 px are scaled down to 220 with
    // the direction kept.
    if (len > 220) d *= 220 / len;
    const QPointF target = clampOffset(offset + d, area);
    const QPointF moved = target - offset;
    // A fling against a limit is clamped back to where it started, so there is nothing to animate.
    if (std::hypot(moved.x(), moved.y()) < 1) return std::nullopt;
    return target;
}

QRectF dockedTabRect(HiddenEdge edge, QPointF offset, const Area& area) {
    const double h = miniSize(area).height();
    const double H = area.size.height();
    // The tab is as tall as the mini player unless the space between the insets is smaller. Its
    // centre is clamped by half that height, so the whole tab stays inside.
    const double th = clampLow(h, kTabWidth, H - (area.top + kMargin) - kMargin - area.bottom);
    const double c = clampLow(offset.y() + h / 2, area.top + kMargin + th / 2,
                              H - kMargin - area.bottom - th / 2);
    const double left = edge == HiddenEdge::left ? 0 : area.size.width() - kTabWidth;
    return {left, c - th / 2, kTabWidth, th};
}

FullscreenFrame fullscreenFrame(double t, QPointF anchor, const Area& area) {
    t = std::clamp(t, 0.0, 1.0);
    const double W = area.size.width();
    const double H = area.size.height();
    const QSizeF m = miniSize(area);
    // Both sides use one scale, so the frame keeps the overlay's proportions: at t = 1 it has the
    // mini player's width and centre, while its height is the overlay's times the same scale.
    const double scale = W > 0 ? 1 - (1 - m.width() / W) * t : 1;
    const QSizeF size(W * scale, H * scale);
    const QPointF centre(W / 2 + (anchor.x() + m.width() / 2 - W / 2) * t,
                         H / 2 + (anchor.y() + m.height() / 2 - H / 2) * t);
    FullscreenFrame f;
    f.rect = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
    f.backdropOpacity = std::clamp(1 - t, 0.0, 1.0);
    f.cornerRadius = 10 * t;
    return f;
}

bool swipeMayStart(double y, const Area& area) {
    return y >= kSwipeBand && y <= area.size.height() - kSwipeBand;
}

bool swipeAccepted(double distance, double downwardVelocity) {
    return distance >= kSwipeAcceptDistance || downwardVelocity >= kSwipeAcceptVelocity;
}

}  // namespace korvane::overlay
