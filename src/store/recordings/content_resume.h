#pragma once

#include "store/recordings/recording_actions.h"

#include <chrono>

namespace korvane::store {

// Where a recording resumes and whether it counts as watched.
struct ResumeAdjustResult {
    qint64 resumeOffset = 1;
    dovur::v1::VideoItemKRViewingState viewingState =
        dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_PLAYING;
    friend bool operator==(const ResumeAdjustResult&, const ResumeAdjustResult&) = default;
};

// `runningItem` is the scheduled-recording item of a recording still in progress, if known;
// `now` is the current instant (tests fix it).
[[nodiscard]] ResumeAdjustResult adjustResumeOffsetAndViewingState(
    const QVariantMap& map, const std::optional<dovur::v1::X_ScheduledRecordingItem>& runningItem,
    std::chrono::milliseconds position, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Stores the playback position of a recording in the content list at once, then on the
// tuner (up to three attempts each for the offset and the viewing state). Nothing for live.
Future<void> saveResumeOffsetFromPos(
    const ContentActionEnv& env, const QString& key,
    const std::optional<dovur::v1::X_ScheduledRecordingItem>& runningItem,
    std::chrono::milliseconds position, bool isLive);

// Asks, then stops a running recording; true when stopped.
Future<bool> stopRecording(const ContentActionEnv& env,
                           const dovur::v1::X_ScheduledRecordingItem& item, const QString& address);

// Asks to stop another channel's recording before a new one starts; true when stopped.
// `programme` is the guide entity of that recording (with its detail loaded), `channel` the
// channel map of its service; either may be missing.
Future<bool> stopOtherChannelRecording(const ContentActionEnv& env,
                                       const dovur::v1::X_ScheduledRecordingItem& item,
                                       const std::optional<QDateTime>& programmeStart,
                                       const std::optional<QDateTime>& programmeEnd,
                                       const std::optional<QVariantMap>& channel,
                                       const QString& address);

// The stop dialog's body for another channel's recording.
[[nodiscard]] QString otherChannelStopBody(const QString& title,
                                           const std::optional<QString>& timeRange,
                                           const std::optional<QVariantMap>& channel);

}  // namespace korvane::store

namespace korvane::store {

// The cloud-upload line of a recording's detail: whether it is an error, and its text.
struct RecordExMessage {
    bool isError = false;
    QString text;
    friend bool operator==(const RecordExMessage&, const RecordExMessage&) = default;
};

// The user's cloud quota (the cloud-storage web service): used and total bytes. A failed
// request fails the future.
using CloudQuotaFetcher = std::function<Future<std::pair<qint64, qint64>>(const QString& userId)>;

// Asks for the user id (the provider, else the tuner) and the quota only when the recording
// is waiting for or in its upload (kRecordedStateExUploadPending or kRecordedStateExUploading).
Future<RecordExMessage> recordExMessage(const QVariantMap& map, ProviderScope& scope,
                                        const StateReaderPtr& reader, const QString& address,
                                        CloudQuotaFetcher quota);

}  // namespace korvane::store
