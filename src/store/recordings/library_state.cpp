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
    return item.networkid() == map_value::integer(map, QStringLiteral("network_id"), -1) &&
           item.tsid() == map_value::integer(map, QStringLiteral("ts_id"), -1) &&
           item.serviceid() == map_value::integer(map, QStringLiteral("service_id"), -1);
}

}  // namespace

qint64 resumeMarginSeconds(double lengthSeconds) {
    return std::min<qint64>(60, static_cast<qint64>(std::round(lengthSeconds * 0.1)));
}

void _clearRecordingStateInContentList(ProviderScope& scope, const X_ScheduledRecordingItem& item) {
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
    const QList<X_ScheduledRecordingItem>& reservations) {
    std::optional<X_ScheduledRecordingItem> candidate = scope.read(oneRecordItemProvider).value();
    if (!candidate) candidate = scope.read(recordingItemProvider).value();
    if (!candidate) {
        for (const auto& r : reservations) {
            const auto st = r.state();
            if (st == DMS_X_SRS_STATE_PREPARING || st == DMS_X_SRS_STATE_RUNNING ||
                st == DMS_X_SRS_STATE_INDEFINITE_END) {
                candidate = r;
                break;
            }
        }
    }
    if (candidate && sameService(*candidate, map)) return candidate;
    return std::nullopt;
}

}  // namespace korvane::store
