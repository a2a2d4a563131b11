#pragma once

#include "store/recordings/content_library.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::store {

// Reads the likes cache: a recording's content map -> its likes entry (a map with "likes"),
// or none. The key a recording's likes are cached under belongs to the likes services
// (vendor/program_likes.h); `contentLikesLookup` of store/recordings/library_providers.h
// gives the scope's.
using LikesLookup = std::function<std::optional<QVariantMap>(const QVariantMap& content)>;

// An insertion-ordered map from series key to its content maps.
using SeriesGroups = std::vector<std::pair<QString, QList<QVariantMap>>>;

// The library's ordering, filtering and grouping of content maps. Every function returns
// the maps it was given (no copies of their contents), in new lists unless said otherwise.
namespace content_list_helper {

// The "likes" count of the map's entry; 0 without one.
[[nodiscard]] qint64 calcLikes(const QVariantMap& map, const LikesLookup& likes);

[[nodiscard]] QList<QVariantMap> sortByStartTimeDesc(const QList<QVariantMap>& list);
// Sorts the given list in place: more likes first; equal likes: with a start before without
// one, newest start first.
void sortByLikesThenStartTimeDesc(QList<QVariantMap>& list, const LikesLookup& likes);
[[nodiscard]] QList<QVariantMap> sortByMode(const QList<QVariantMap>& list, ContentSortMode mode,
                                            const LikesLookup& likes = {});

// Up to 30 maps being watched, last played first.
[[nodiscard]] QList<QVariantMap> currentlyWatchingList(const QList<QVariantMap>& list);
// The 30 newest.
[[nodiscard]] QList<QVariantMap> recentlyRecordedList(const QList<QVariantMap>& list);

// The positions where two lists of equal length hold maps that are not the same shared map
// (a changed recording); none when the lengths differ or more than `max` positions differ.
[[nodiscard]] std::optional<QList<qsizetype>> changedPositions(const QList<QVariantMap>& now,
                                                               const QList<QVariantMap>& before,
                                                               qsizetype max);
// The positions of `before` that `now` lacks, when `now` is `before` with only those maps
// taken out (every other map the same shared one, in the same order): deleted recordings.
// None otherwise, or when nothing was taken out.
[[nodiscard]] std::optional<QList<qsizetype>> removedPositions(const QList<QVariantMap>& now,
                                                               const QList<QVariantMap>& before);

// The library list: error-only or the filter, then the sort mode.
[[nodiscard]] QList<QVariantMap> filteredContentList(const QList<QVariantMap>& list,
                                                     const ContentFilterCondition& condition,
                                                     const LikesLookup& likes = {});
[[nodiscard]] bool passesFilter(const QVariantMap& map, ContentFilter filter);
// Whether the library list keeps a map: a record error in the error-only view, else the
// filter.
[[nodiscard]] bool passesCondition(const QVariantMap& map, const ContentFilterCondition& condition);

// Counts what a recording gives the library's chips under `counts` (by `ContentFilter`):
// cloud, unwatched, protected and its genre chip, each by `delta`.
void countChipCauses(QList<int>& counts, const QVariantMap& map, int delta);
// Whether the recording has a record error; false for one that cannot be read.
[[nodiscard]] bool hasRecordError(const QVariantMap& map);

// Groups by series key (`extractGroupName` of "title"), groups in order of first appearance.
[[nodiscard]] SeriesGroups createSeriesList(const QList<QVariantMap>& list);
// Series mode: `createSeriesList`; title mode: one group "ALL".
[[nodiscard]] SeriesGroups groupedContentList(const QList<QVariantMap>& filtered,
                                              ContentViewMode mode);
// The group of one key; empty when there is none.
[[nodiscard]] QList<QVariantMap> groupContentsByKey(const SeriesGroups& groups, const QString& key);
// The group's newest title, cut to 19 characters and "..." when longer; the group keeps
// its order (lists are shared between readers, none sorts another's in place).
[[nodiscard]] QString getGroupTitle(const QList<QVariantMap>& group);
// A copy in ascending "key" order; maps whose key is not an integer last, in their order.
[[nodiscard]] QList<QVariantMap> contentsInKeyOrder(const QList<QVariantMap>& list);

}  // namespace content_list_helper

}  // namespace korvane::store
