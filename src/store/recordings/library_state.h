#pragma once

// What the library knows of its recordings' state: the running recording (the one-touch
// recording, the library's, or a running reservation), the recording flag of a listed
// recording, and the margin before the end after which a recording counts as watched.

#include "core/providers.h"
#include "core/state/provider_scope.h"

#include "dovur/v1/dovur.pb.h"

#include <QList>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

// The tuner's one-touch recording as the library last read it; none at start.
inline const StateProvider<std::optional<dovur::v1::X_ScheduledRecordingItem>>
    recordingItemProvider{"recordingItemProvider", std::nullopt};

// A tenth of the length, rounded half away from zero, at most 60 s.
[[nodiscard]] qint64 resumeMarginSeconds(double lengthSeconds);

// Clears the recording flag of the first listed recording of the item's service.
void _clearRecordingStateInContentList(ProviderScope& scope,
                                       const dovur::v1::X_ScheduledRecordingItem& item);

// The running recording's item for a content map: the first of the one-touch recording, the
// library's recording and the running reservations (`reservations`, else the scope's
// reservation list) whose service is the map's.
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> _findScheduledRecordingItem(
    ProviderScope& scope, const QVariantMap& map,
    const std::optional<QList<dovur::v1::X_ScheduledRecordingItem>>& reservations = std::nullopt);

}  // namespace korvane::store
