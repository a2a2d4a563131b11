#pragma once

// The recording lists the player zaps through, by where the recording was opened from: the
// library's cards give its filtered list, its series pages their group, the home feed its
// recent and being-watched rows, and the detail page keeps the context it was opened with.
// Every screen that plays a recording builds the list here, from the same condition the
// library shows.

#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

enum class SurroundingListSource {
    recentlyRecorded,
    currentlyWatching,
    series,
    filteredRecordingList,
    all
};

struct SurroundingListContext {
    SurroundingListSource source = SurroundingListSource::all;
    std::optional<QString> key;  // the series group key; only `series` reads it
    friend bool operator==(const SurroundingListContext&, const SurroundingListContext&) = default;
};

inline const SurroundingListContext kRecentlyRecordedContext{
    SurroundingListSource::recentlyRecorded, std::nullopt};
inline const SurroundingListContext kCurrentlyWatchingContext{
    SurroundingListSource::currentlyWatching, std::nullopt};
inline const SurroundingListContext kFilteredRecordingListContext{
    SurroundingListSource::filteredRecordingList, std::nullopt};
inline const SurroundingListContext kAllRecordingsContext{SurroundingListSource::all, std::nullopt};

// The zapping list of `contents` (the whole recordings list) for a context, under the
// library's condition and with `likes` for its "Goodが多い順":
// - recentlyRecorded: the 30 newest; currentlyWatching: the 30 being watched, last played
//   first (the condition plays no part in either);
// - series: the group of the key among the library's groups of its filtered list (in the
//   title view the one group "ALL"), in the library's sort order; none without a key;
// - filteredRecordingList: the library's filtered and sorted list;
// - all: every recording, newest first.
[[nodiscard]] QList<QVariantMap> surroundingList(const QList<QVariantMap>& contents,
                                                 const SurroundingListContext& context,
                                                 const ContentFilterCondition& condition,
                                                 const LikesLookup& likes = {});

// The same over the scope: the library's lists as it shows them now
// (filteredContentListProvider and its groups, whose likes were read when they were last
// worked out) for its own two contexts, else the recordings list with the present condition
// and likes.
[[nodiscard]] QList<QVariantMap> buildSurroundingList(ProviderScope& scope,
                                                      const SurroundingListContext& context);

}  // namespace korvane::store
