#pragma once

// Where the grid guide's cells go and how a programme card looks, computed from the times
// alone so that nothing is measured and only what is visible is drawn.

#include "guide/epg_group_provider.h"

#include "dovur/v1/dovur.pb.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace korvane {
struct ThemeData;
}

namespace korvane::guide {

// The guide's text face at a pixel size (at least 1) and weight.
[[nodiscard]] QFont guideFont(double px, int weight);

inline constexpr double kColumnWidth = 397;      // × r
inline constexpr double kChannelBarHeight = 98;  // × r
inline constexpr double kHourColumnWidth = 55;   // × r
inline constexpr double kHourHeight = 300;       // × r: 5 r per minute

// Whole minutes from a to b, the fraction cut off.
[[nodiscard]] qint64 wholeMinutes(const QDateTime& a, const QDateTime& b);

// "<channel_id>_<service_id>".
[[nodiscard]] QString columnKey(const store::Channel& channel);
// "<column>|<eventId>|<detail start in ms or 0>".
[[nodiscard]] QString programFocusKey(const QString& column, const store::VideoEPGInfoEntity& p);
// "<column>|ph|<begin ms>|<end ms>".
[[nodiscard]] QString placeholderFocusKey(const QString& column, const EPGProgramItem& item);
[[nodiscard]] QString focusKeyOf(const QString& column, const EPGProgramItem& item);

// One cell of a column, in the column's own coordinates (y from the base time).
struct GuideCell {
    int item = 0;     // index into the group's items
    double top = 0;   // minutes from the base time × 5 r
    double box = 0;   // the height of the programme's box (the slot, for a placeholder)
    double slot = 0;  // the slot: the box, and for the last item its stretch to the end
    bool placeholder = false;
};

struct GuideColumnLayout {
    QString key;
    QList<GuideCell> cells;
    double maxBox = 0;            // the tallest box but the last, for finding what is visible
    double bottom = 0;            // the end of the last slot
    QList<EPGProgramItem> items;  // shared with the group: detects an unchanged column
    // The cells that cross [y0, y1), in order.
    [[nodiscard]] QList<int> visible(double y0, double y1) const;
};

[[nodiscard]] GuideColumnLayout layoutColumn(const EPGChannelGroup& group, const QDateTime& base,
                                             double r);

// The matching reservation of a programme: same network, transport stream, service and
// event id.
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> findItem(
    const QList<dovur::v1::X_ScheduledRecordingItem>& reservations,
    const store::VideoEPGInfoEntity& program);
[[nodiscard]] bool isRecordingState(const dovur::v1::X_ScheduledRecordingItem& reservation);

// What a programme card shows, derived on every build.
struct CardLook {
    QDateTime start;
    QDateTime end;
    QDateTime shownStart;
    double h = 5;  // whole minutes from the shown start to the end × 5 r
    bool ended = false;
    bool onAir = false;
    bool recording = false;
    bool reserved = false;
    bool overlapping = false;
    bool focused = false;
    bool menuOpen = false;
    bool dimmed = false;
    QString minute;  // "00" to "59" of the shown start, Japan time
    QString title;
    std::optional<QString> description;
};

[[nodiscard]] CardLook cardLook(
    const store::VideoEPGInfoEntity& program, const QDateTime& now, const QDateTime& windowStart,
    double r, const std::optional<dovur::v1::X_ScheduledRecordingItem>& reservation,
    bool overlapping);

// Which parts a card of height h shows: its content inside the frame (h > 30), the focus
// overlay (h < 60), the title (h > 76.2 r) and the title's lines (2 above 120.4 r).
struct CardParts {
    bool content = false;
    bool overlay = false;
    bool title = false;
    int titleLines = 0;
};
[[nodiscard]] CardParts cardParts(double h, double r);

// Draws a card of `look.h` (or `heightOverride`) at `topLeft`, `width` wide. `titleHeight`
// decides the title's lines (the card's own h, or 120 for the focus overlay); `contentInset`
// is the free space at the right and bottom (16 r in the grid, 8 r in the overlay).
void paintCard(QPainter& p, const QRectF& frame, const CardLook& look, double r,
               const ThemeData& theme, double titleHeight, double contentInset);

// A placeholder cell: empty; with an inner white border while it has focus.
void paintPlaceholder(QPainter& p, const QRectF& frame, bool focused, double r,
                      const ThemeData& theme);

}  // namespace korvane::guide
