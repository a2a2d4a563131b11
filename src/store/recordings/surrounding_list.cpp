/*
 * Turns the place a recording was opened from into the list of recordings to step through.
 * surroundingList works purely on the contents, condition and likes it is handed.
 * buildSurroundingList reads the scope instead: it takes the library's ready-made lists for the
 * filtered and series contexts and hands the other contexts to surroundingList. A change to
 * filtering or grouping has to keep both paths in agreement.
 */
#include "store/recordings/surrounding_list.h"

#include "store/recordings/library_providers.h"
#include "store/store_providers.h"

namespace korvane::store {

QList<QVariantMap> surroundingList(const QList<QVariantMap>& contents,
                                   const SurroundingListContext& context,
                                   const ContentFilterCondition& condition,
                                   const LikesLookup& likes) {
    namespace h = content_list_helper;
    switch (context.source) {
        case SurroundingListSource::recentlyRecorded:
            return h::recentlyRecordedList(contents);
        case SurroundingListSource::currentlyWatching:
            return h::currentlyWatchingList(contents);
        case SurroundingListSource::series: {
            if (!context.key) return {};
            // Filtering comes before grouping, so a recording the condition hides is missing from
            // its group too.
            const SeriesGroups groups = h::groupedContentList(
                h::filteredContentList(contents, condition, likes), condition.viewMode);
            return h::sortByMode(h::groupContentsByKey(groups, *context.key), condition.sortMode,
                                 likes);
        }
        case SurroundingListSource::filteredRecordingList:
            return h::filteredContentList(contents, condition, likes);
        case SurroundingListSource::all:
            return h::sortByStartTimeDesc(contents);
    }
    // Reached only by a value outside the enum, since each named source returns above.
    return {};
}

QList<QVariantMap> buildSurroundingList(ProviderScope& scope,
                                        const SurroundingListContext& context) {
    // The library's own lists where the context is the library's: worked out once for the
    // screens that show them, not again for each play.
    switch (context.source) {
        case SurroundingListSource::filteredRecordingList:
            return scope.read(filteredContentListProvider).value();
        case SurroundingListSource::series: {
            if (!context.key) return {};
            const auto* group =
                scope.read(groupedContentListByTitleProvider).value().find(*context.key);
            // A key whose group is no longer in the grouped list gives an empty list, not an
            // error.
            return group ? *group : QList<QVariantMap>{};
        }
        default:
            // The sources that get here use the contents alone; condition and likes just complete
            // the call.
            return surroundingList(scope.read(contentListProvider).value(), context,
                                   scope.read(contentFilterConditionProvider).value(),
                                   contentLikesLookup(scope));
    }
}

}  // namespace korvane::store
