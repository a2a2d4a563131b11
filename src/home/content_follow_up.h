#pragma once

// The recordings list's part of the connected-tuner follow-up: container updates applied to
// the list, the content fetch after a reservation event on firmware without them, and the
// reload when the cloud user changes.

#include "connection/home_view_state.h"
#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QString>

#include <functional>

namespace korvane::home {

// `updateOneRecordItem` refreshes the recording in progress (the reservation helpers);
// empty: not refreshed.
[[nodiscard]] FollowUpHooks makeContentFollowUp(
    ProviderScope& scope, std::function<void(const QString& address)> updateOneRecordItem = {});

// One container update, id after id; completes when all are handled.
Future<void> applyContainerUpdate(ProviderScope& scope, const QString& address,
                                  const QList<quint32>& ids,
                                  std::function<void(const QString&)> updateOneRecordItem = {});

}  // namespace korvane::home
