/*
 * Works out which recording item belongs to a content map, and clears the recording flag of a
 * listed recording; both go by the three service ids that sameService compares. The lookup reads
 * providers of the scope and changes nothing, while the clearing writes one changed map back
 * through the content list's notifier. The margin calculation stands apart and uses no state.
 */
#include "store/recordings/library_state.h"

#include "store/db/map_value.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"

#include <cmath>

namespace korvane::store {

using namespace dovur::v1;

namespace {

ContentListNotifier& contentList(ProviderScope& scope) { return scope.read(contentListProvider); }

bool sameService(const X_ScheduledRecordingItem& item, const QVariantMap& map) {
    try {
        return item.networkid() == map_value::integer(map, QStringLiteral("network_id"), -1) &&
               item.tsid() == map_value::integer(map, QStringLiteral("ts_id"), -1) &&
               item.serviceid() == map_value::integer(map, QStringLiteral("service_id"), -1);
    } catch (const RecordTypeError&) {
        return false;  // ids of another type name no service
    }
}

}  // namespace

qint64 resumeMarginSeconds(double lengthSeconds) {
    // 300 s give a margin of 30 s; 1200 s would give 120 and are cut to 60.
    return std::min<qint64>(60, static_cast<qint64>(std::round(lengthSeconds * 0.1)));
}

void _clearRecordingStateInContentList(ProviderScope& scope, const X_ScheduledRecordingItem& item) {
    // The loop variable is a copy, so the change reaches the list only through mergeList, and the
    // return right after it ends the walk over the list just changed.
    for (QVariantMap m : contentList(scope).value()) {
        const auto* o = contentOrigin(m);
        if (!o || !o->krrecordingstate() || !sameService(item, m)) continue;
        mutableContentOrigin(m)->set_krrecordingstate(false);
        contentList(scope).mergeList({m});
        return;
    }
}

std::optional<X_ScheduledRecordingItem> _findScheduledRecordingItem(
    ProviderScope& scope, const QVariantMap& map,
    const std::optional<QList<X_ScheduledRecordingItem>>& reservations) {
    // Every running recording is a candidate, in this order: with two recordings running on
    // two services, the first one found must not hide the one of this recording's service.
    auto running = [](const X_ScheduledRecordingItem& r) {
        const auto st = r.state();
        return st == DMS_X_SRS_STATE_PREPARING || st == DMS_X_SRS_STATE_RUNNING ||
               st == DMS_X_SRS_STATE_INDEFINITE_END;
    };
    // The two single items are taken on their service alone; the running test applies only to the
    // list below.
    if (const auto& one = scope.read(oneRecordItemProvider).value(); one && sameService(*one, map))
        return one;
    if (const auto& otr = scope.read(recordingItemProvider).value(); otr && sameService(*otr, map))
        return otr;
    // A list passed in replaces the scope's even when it is empty.
    const auto& list =
        reservations ? *reservations : scope.read(scheduledRecordItemsProvider).value();
    for (const auto& r : list)
        if (running(r) && sameService(r, map)) return r;
    return std::nullopt;
}

}  // namespace korvane::store
