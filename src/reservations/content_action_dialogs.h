#pragma once

// The recording actions (record now, stop, protect, delete) for the screens above the
// reservations, each over the kit's dialogs on the widget that started it
// (DialogContentActionUi) and the app's tuner reader and database.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace korvane::reservations {

// Record now over the kit's dialogs on `context`: the store's checks, question, start and
// retries; true when the recording started. `likedProgrammeReward` claims the points of a
// recorded liked programme.
Future<bool> recordNowWithDialogs(QWidget* context, ProviderScope& scope,
                                  const QVariantMap& channel, const QString& tunerUrl,
                                  bool likedProgrammeReward);
// Stops the running recording `item` after asking, over the kit's dialogs; true when stopped.
Future<bool> stopRecordingWithDialogs(QWidget* context, ProviderScope& scope,
                                      const dovur::v1::X_ScheduledRecordingItem& item,
                                      const QString& tunerUrl);
// Asks, then protects or unprotects the recording `map` over the kit's dialogs; `onDone`
// runs with the changed map after a change that the tuner took.
Future<void> protectContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& map, bool currentlyProtected,
                                        std::function<void(const QVariantMap&)> onDone = {});
// Asks about what blocks a delete, then for the delete itself; true when deleted.
Future<bool> deleteContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                       const QVariantMap& map);

// Asks once, then protects or unprotects every recording of `maps` over the kit's dialogs,
// ending with one toast; true when every one was changed.
Future<bool> protectMultipleContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                                const QList<QVariantMap>& maps, bool protect);
// The checks of a delete of several recordings (recording, protected, playing), the
// question, then the deletes one by one; true when every one was deleted.
Future<bool> deleteMultipleContentsWithDialogs(QWidget* context, ProviderScope& scope,
                                               const QList<QVariantMap>& maps);

}  // namespace korvane::reservations
