/*
 * Computes the track rectangle and paints the track for three kinds of seek bar. Each paint works
 * in layers, so the order of the fills matters: the inactive track first, then the played or
 * highlighted parts, then the thin marks on top. Fractions become pixels by scaling with the
 * track's width from its left end.
 */
#include "player/seek_track_shapes.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace korvane {

namespace {

double trackHeightOf(const SliderTrackTheme& t) { return t.trackHeight.value_or(4); }

// A width of zero or less draws nothing, as for the active part when the thumb stands at the left
// end.
void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    if (r.width() <= 0) return;
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

}  // namespace

// With a box 440 wide and 40 high, track height 3, thumb 12 and overlay 40, each side gives up 20
// and the track is 400 wide at x 20, y 18.5.
QRectF standardTrackRect(const QRectF& box, const SliderTrackTheme& t) {
    const double h = trackHeightOf(t);
    const double side = std::max(t.thumbWidth, t.overlayWidth.value_or(0)) / 2;
    return {box.left() + side, box.top() + (box.height() - h) / 2,
            std::max(0.0, box.width() - 2 * side), h};
}

void ChapterMarkerSliderTrackShape::paint(QPainter& p, const QRectF& box, const SliderTrackTheme& t,
                                          double thumbX) const {
    const QRectF r = preferredRect(box, t);
    const double radius = r.height() / 2;
    const double L = r.left(), R = r.right(), w = r.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, r, radius, t.inactiveColor.value_or(Qt::gray));
    const double x = std::clamp(thumbX, L, R);
    fillRounded(p, QRectF(L, r.top(), x - L, r.height()), radius, t.activeColor.value_or(Qt::blue));
    for (double f : chapterStarts) {
        // Centres the marker on the chapter start: fraction 0.25 on that track gives 120, so a 3
        // pixel marker covers 118.5 to 121.5.
        const double cx = L + f * w;
        p.fillRect(QRectF(cx - markerWidth / 2, r.top(), markerWidth, r.height()), Qt::black);
    }
    p.restore();
}

void ChapterIntervalSliderTrackShape::paint(QPainter& p, const QRectF& box,
                                            const SliderTrackTheme& t, double thumbX) const {
    const QRectF r = preferredRect(box, t);
    const double radius = r.height() / 2;
    const double L = r.left(), R = r.right(), w = r.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, r, radius, t.inactiveColor.value_or(Qt::gray));
    for (const auto& [start, end] : intervals) {
        const double x0 = L + start * w;
        const double x1 = std::clamp(L + end * w, L, R);
        if (x1 > x0) p.fillRect(QRectF(x0, r.top(), x1 - x0, r.height()), QColor(0xFFD4D4D4u));
    }
    const double tf = w > 0 ? std::clamp((thumbX - L) / w, 0.0, 1.0) : 0;
    // Only the interval holding the thumb is filled, from its own start and not from the track's
    // left end. Both ends count as inside, so a thumb on the border of two touching intervals
    // belongs to the one listed first.
    for (const auto& [start, end] : intervals) {
        if (start <= tf && tf <= end) {
            const double x0 = L + start * w;
            const double x1 = std::clamp(thumbX, x0, R);
            if (x1 > x0)
                p.fillRect(QRectF(x0, r.top(), x1 - x0, r.height()),
                           t.activeColor.value_or(QColor(0xFFF09103u)));
            break;
        }
    }
    // Drawn after the fills so that they stay visible. An interval starting at the track's left
    // end gets no separator.
    for (const auto& iv : intervals) {
        if (iv.first == 0) continue;
        const double cx = L + iv.first * w;
        p.fillRect(QRectF(cx - separatorWidth / 2, r.top(), separatorWidth, r.height()),
                   QColor(0xFF141414u));
    }
    p.restore();
}

// With an overlay width of 0 the track spans the whole box, where the standard rectangle would
// still leave half the thumb's width at each end.
QRectF LiveDvrMarkerSliderTrackShape::preferredRect(const QRectF& box,
                                                    const SliderTrackTheme& t) const {
    const double h = trackHeightOf(t);
    const double o = t.overlayWidth.value_or(0);
    const double left = box.left() + o / 2;
    return {left, box.top() + (box.height() - h) / 2, std::max(0.0, box.width() - o), h};
}

void LiveDvrMarkerSliderTrackShape::paint(QPainter& p, const QRectF& box, const SliderTrackTheme& t,
                                          double thumbX) const {
    const QRectF r = preferredRect(box, t);
    const double radius = r.height() / 2;
    const double L = r.left(), R = r.right(), w = r.width();
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(clip);
    p.fillRect(r, t.inactiveColor.value_or(QColor(0xFF595959u)));
    const double ws = std::clamp(L + _clamp01(windowStart) * w, L, R);
    if (ws > L) p.fillRect(QRectF(L, r.top(), ws - L, r.height()), QColor(0xFF595959u));
    const double tx = std::clamp(thumbX, L, R);
    // The active part lies between the window's start and the thumb in either order: a start at
    // 100 fills 100 to 300 for a thumb at 300, and 60 to 100 for one at 60.
    const double a = std::min(ws, tx), b = std::max(ws, tx);
    if (b > a)
        p.fillRect(QRectF(a, r.top(), b - a, r.height()),
                   t.activeColor.value_or(QColor(0xFF8A7ECBu)));
    p.setClipping(false);
    const double mh = r.height() + markerExtraHeight;
    for (double m : markers) {
        const double x = std::clamp(L + _clamp01(m) * w, L, R);
        p.save();
        p.setClipPath(clip);
        p.fillRect(QRectF(x - markerWidth / 2, r.center().y() - mh / 2, markerWidth, mh),
                   markerColor);
        p.restore();
    }
    p.restore();
}

}  // namespace korvane
