#pragma once

// What the guide opens of the screens and services beside and above it: the reservation
// dialog and the schedule operations, the detail page, the player. The composition root
// gives the real ones; the defaults do nothing and say so in the log.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "store/guide/epg_info.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace korvane::guide {

// The reservation dialog's inputs for one programme.
struct ReserveDialogRequest {
    QString channelNumber;  // the column's channel number padded to three digits
    QString channelName;
    qint64 durationSec = 0;
    bool isCloudRegistered = false;
    bool isEdit = false;
    dovur::v1::X_ScheduledRecordingItem reserveItem;
    QDateTime programStart;
    QString title;
    QString tunerUrl;
};

class GuideOpeners {
  public:
    virtual ~GuideOpeners() = default;
    // The reservation dialog; true when it registered, changed or deleted a reservation.
    virtual Future<bool> showReserveRegisterDialog(QWidget* context, ProviderScope& scope,
                                                   const ReserveDialogRequest& request);
    // Stops a running recording by deleting its reservation; the tuner's result code.
    virtual Future<qint64> deleteRecord(ProviderScope& scope, const QString& tunerUrl, qint64 id);
    // Record now: the record-now map of the programme; true when the recording started.
    virtual Future<bool> startRecording(QWidget* context, ProviderScope& scope,
                                        const QVariantMap& recordMap, const QString& tunerUrl);
    // Whether the cloud store is registered for this user.
    virtual Future<bool> isCloudRegistered(ProviderScope& scope);
    // The live programme information map of a guide entry (the detail page's model).
    virtual Future<QVariantMap> convertToLiveProgramInfo(ProviderScope& scope,
                                                         const store::VideoEPGInfoEntity& program);
    // The detail page of a channel programme; null when there is none yet.
    virtual QWidget* itemDetailView(ProviderScope& scope, const QVariantMap& item);
    // The one open-the-player request of the app.
    virtual void openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request);
};

}  // namespace korvane::guide
