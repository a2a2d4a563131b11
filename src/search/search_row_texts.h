#pragma once

// The texts and menus of the search result rows, worked out from a row's state alone so that
// every edition and the tests read the same rules: a programme's length, a recording's resume
// share and quality, and the entries (in order) of each row kind's pop-up and action menus.

#include "dovur/v1/dovur.pb.h"
#include "store/recordings/content.h"
#include "ui/popup_menu.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane::search {

// "59M", "1H0M", "2H30M": the absolute difference cut to whole minutes.
[[nodiscard]] QString formatDateTimeDiff(const QDateTime& start, const QDateTime& end);

// The resume position's share of the recording, clamped to 0..1; 0 (an empty bar) when the
// recording's length is not known (0 or below).
[[nodiscard]] double resumeFraction(qint64 resumePosition, qint64 targetDuration);

// "スタンダード (約2.10GB)": the recording's quality and its size estimated for `seconds`.
[[nodiscard]] QString recordedQualityText(const QVariantMap* content, qint64 seconds);

// The player's list of the recorded rows: for each record in row order, the first map of
// `contentList` with the same network, stream and service ids (-1 when absent) and a
// "start_time" at the same instant; records without one add nothing.
[[nodiscard]] QList<QVariantMap> recordedPlayList(const std::vector<store::Content>& rows,
                                                  const QList<QVariantMap>& contentList);

// One menu entry as the rows offer it.
struct RowMenuEntry {
    ui::PopupMenuOption option;
    bool divider = true;
    bool chevron = false;
    bool enabled = true;
    bool autofocus = false;
    bool tinted = false;  // drawn in the theme's primary colour (a liked programme's unlike)
    friend bool operator==(const RowMenuEntry&, const RowMenuEntry&) = default;
};
using RowMenu = QList<RowMenuEntry>;

// What a live channel row's menus depend on.
struct ChannelRowState {
    std::optional<bool> liked;  // none: no like key, no like entry
    bool recordingHere = false;
    bool canRecord = true;
    bool hasOverlaps = false;
    bool hasChannelMap = true;  // its channel map was found: live play and record possible
};
[[nodiscard]] RowMenu channelRowPopupMenu(const ChannelRowState& s);
[[nodiscard]] RowMenu channelRowActionMenu(const ChannelRowState& s);

// What a guide row's menus depend on.
struct EpgRowState {
    bool hasLikeKey = true;
    std::optional<bool> liked;  // none until the likes entry is known
    bool reserved = false;
    bool editable = false;
    bool hasOverlaps = false;
};
[[nodiscard]] RowMenu epgRowPopupMenu(const EpgRowState& s);
[[nodiscard]] RowMenu epgRowActionMenu(const EpgRowState& s);

// What a recorded row's menus depend on.
struct ContentRowState {
    bool hasLikeKey = true;
    bool liked = false;
    bool recording = false;
    bool isProtected = false;
};
[[nodiscard]] RowMenu contentRowPopupMenu(const ContentRowState& s);
[[nodiscard]] RowMenu contentRowActionMenu(const ContentRowState& s);

}  // namespace korvane::search
