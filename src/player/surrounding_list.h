#pragma once

// The recording lists the player zaps through, by where the recording was opened from: the
// library, the home feed, the detail page, the search screen and the reservation list hand
// such a list to the player as its programme list.

#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane {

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

// A new list of content maps, read from the scope's content list now (not watched).
// `condition` is the library's filter and sort (its default until the library keeps one).
[[nodiscard]] QList<QVariantMap> buildSurroundingList(
    ProviderScope& scope, const SurroundingListContext& context,
    const store::ContentFilterCondition& condition = {});

}  // namespace korvane
