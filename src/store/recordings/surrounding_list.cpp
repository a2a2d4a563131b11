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
    return {};
}

QList<QVariantMap> buildSurroundingList(ProviderScope& scope,
                                        const SurroundingListContext& context) {
    return surroundingList(scope.read(contentListProvider).value(), context,
                           scope.read(contentFilterConditionProvider).value(),
                           contentLikesLookup(scope));
}

}  // namespace korvane::store
