/*
 * Turns the place a recording was opened from into the ordered list the player zaps through. The
 * scope's content list is read once per call, and the helpers of content_list_helper do the
 * selecting, grouping and sorting.
 */
#include "player/surrounding_list.h"

#include "store/recordings/content_list_helper.h"
#include "store/store_providers.h"

namespace korvane {

QList<QVariantMap> buildSurroundingList(ProviderScope& scope, const SurroundingListContext& context,
                                        const store::ContentFilterCondition& condition) {
    namespace h = store::content_list_helper;
    const QList<QVariantMap> list = scope.read(contentListProvider).value();
    switch (context.source) {
        case SurroundingListSource::recentlyRecorded:
            return h::recentlyRecordedList(list);
        case SurroundingListSource::currentlyWatching:
            return h::currentlyWatchingList(list);
        case SurroundingListSource::series: {
            // A series context without a group key gives an empty list, not the whole library.
            if (!context.key) return {};
            // Filtering comes before grouping, so the group holds just the recordings that pass
            // `condition`; its sortMode then orders that one group.
            const store::SeriesGroups groups = h::groupedContentList(
                h::filteredContentList(list, condition), store::ContentViewMode::series);
            return h::sortByMode(h::groupContentsByKey(groups, *context.key), condition.sortMode);
        }
        case SurroundingListSource::filteredRecordingList:
            return h::filteredContentList(list, condition);
        case SurroundingListSource::all:
            return h::sortByStartTimeDesc(list);
    }
    return {};
}

}  // namespace korvane
