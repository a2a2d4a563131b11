#pragma once

// How the seek slider paints its track: chapter starts as markers, highlight scenes as
// intervals, or the live time-shift window with the current programme's start. Positions
// along the track are fractions from 0 (left end) to 1 (right end).

#include <QColor>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace korvane {

// What the slider gives a shape: its theme's track height and colours, the thumb's and the
// overlay's preferred widths.
struct SliderTrackTheme {
    std::optional<double> trackHeight;
    std::optional<QColor> activeColor;
    std::optional<QColor> inactiveColor;
    double thumbWidth = 12;
    std::optional<double> overlayWidth;  // none without an overlay shape
};

// Leaves room at the track's ends for the thumb's halo and paints nothing.
struct TopHeavyOverlayShape {
    double radius = 20;
    [[nodiscard]] QSizeF preferredSize() const { return {2 * radius, 2 * radius}; }
};

// The toolkit's standard track rectangle: narrowed on each side by half the larger of the
// thumb's and the overlay's widths, the theme's height, vertically centred.
[[nodiscard]] QRectF standardTrackRect(const QRectF& box, const SliderTrackTheme& theme);

struct ChapterMarkerSliderTrackShape {
    QList<double> chapterStarts;
    double markerWidth = 3;
    [[nodiscard]] QRectF preferredRect(const QRectF& box, const SliderTrackTheme& t) const {
        return standardTrackRect(box, t);
    }
    void paint(QPainter& p, const QRectF& box, const SliderTrackTheme& t, double thumbX) const;
};

struct ChapterIntervalSliderTrackShape {
    QList<QPair<double, double>> intervals;
    double separatorWidth = 1;
    [[nodiscard]] QRectF preferredRect(const QRectF& box, const SliderTrackTheme& t) const {
        return standardTrackRect(box, t);
    }
    void paint(QPainter& p, const QRectF& box, const SliderTrackTheme& t, double thumbX) const;
};

struct LiveDvrMarkerSliderTrackShape {
    double windowStart = 0;
    QList<double> markers;
    double markerWidth = 3;
    double markerExtraHeight = 0;
    QColor markerColor = Qt::black;
    [[nodiscard]] static double _clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
    // Its own: the overlay's room only, the thumb not counted.
    [[nodiscard]] QRectF preferredRect(const QRectF& box, const SliderTrackTheme& t) const;
    void paint(QPainter& p, const QRectF& box, const SliderTrackTheme& t, double thumbX) const;
};

}  // namespace korvane
