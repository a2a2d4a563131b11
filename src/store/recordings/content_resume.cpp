/*
 * Turns a playback position into a resume point and viewing state, asks the user before a running
 * recording is stopped, and picks the upload text of a recording's detail.
 * `saveResumeOffsetFromPos` takes its values from `adjustResumeOffsetAndViewingState`, updates the
 * content list first and then sends offset and viewing state to the tuner one after the other
 * through `tryThrice`. The two stop functions share a flow: the dialog's action stops the
 * recording and leaves the outcome in a shared flag, which the continuation reads before it clears
 * the recording state in the list. `recordExMessage` stands apart and chains the user id to the
 * quota request.
 */
#include "store/recordings/content_resume.h"

#include "core/logger.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"

#include <cmath>

namespace korvane::store {

using namespace dovur::v1;

namespace {

const QString kTag = QStringLiteral("[ContentHelper] ");

// Up to three tries of a tuner update, stopping at the first result code 0.
template <class Call>
Future<void> tryThrice(Call call, int attempt = 1) {
    // The tries run one after another with no wait between them. A third refusal completes the
    // future just as a success does, so a caller cannot tell from it whether the tuner took the
    // update.
    return call().then([call, attempt](const CdsUpdateObjectVideoItem& r) -> Future<void> {
        if (r.resultcode() == 0 || attempt >= 3) return makeReadyFuture();
        return tryThrice(call, attempt + 1);
    });
}

// The title, cut to at most two lines (the dialog ellipsises what does not fit).
QString twoLines(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Three lines "A", "B" and "C" become "A" and "B…"; a text of one or two lines comes back
    // unchanged.
    if (lines.size() <= 2) return text;
    return lines[0] + QLatin1Char('\n') + lines[1] + QStringLiteral("…");
}

}  // namespace

ResumeAdjustResult adjustResumeOffsetAndViewingState(
    const QVariantMap& map, const std::optional<X_ScheduledRecordingItem>& runningItem,
    std::chrono::milliseconds position, const QDateTime& now) {
    const VideoItemProp* origin = contentOrigin(map);
    if (map.isEmpty() || origin == nullptr) return {1, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING};
    qint64 lengthMs = 0;
    if (origin->krrecordingstate()) {
        // A running recording's length is the time elapsed since the scheduled item's start.
        // Without that item the position is not weighed at all, and the result is one past the
        // start offset.
        if (!runningItem)
            return {static_cast<qint64>(origin->krstartoffset()) + 1,
                    VIDEO_ITEM_KR_VIEWING_STATE_PLAYING};
        // The item's start is tuner wall-clock time: put now into the same frame.
        const qint64 nowTunerMs = now.toMSecsSinceEpoch() + 9LL * 3600 * 1000;
        // With a start of 12:00 in tuner time and now at 03:30 UTC, now becomes 12:30 and the
        // length is 1800 s.
        lengthMs = nowTunerMs - runningItem->starttime().seconds() * 1000;
    } else {
        const QDateTime start = map.value(QStringLiteral("start_time")).toDateTime();
        const QDateTime end = map.value(QStringLiteral("end_time")).toDateTime();
        // Qt's `msecsTo` gives 0 when either time is invalid; such a length fails the `length > 0`
        // test below, and the recording counts as played.
        lengthMs = start.msecsTo(end);
    }
    const qint64 length = lengthMs / 1000;
    const qint64 pos = position.count() / 1000;
    const qint64 margin = resumeMarginSeconds(static_cast<double>(length));
    // The position is kept only while more than the margin remains. With a length of 3600 s and a
    // margin of 60 s, position 3500 leaves 100 s and is kept as still playing; position 3550
    // leaves 50 s, so the recording counts as played and resumes one past its start offset.
    if (length > 0 && length - pos > margin) return {pos, VIDEO_ITEM_KR_VIEWING_STATE_PLAYING};
    return {static_cast<qint64>(origin->krstartoffset()) + 1, VIDEO_ITEM_KR_VIEWING_STATE_PLAYED};
}

Future<void> saveResumeOffsetFromPos(const ContentActionEnv& env, const QString& key,
                                     const std::optional<X_ScheduledRecordingItem>& runningItem,
                                     std::chrono::milliseconds position, bool isLive) {
    if (isLive || env.scope == nullptr) return makeReadyFuture();
    auto& list = env.scope->read(contentListProvider);
    std::optional<QVariantMap> found;
    for (const QVariantMap& m : list.value()) {
        if (m.value(QStringLiteral("key")).toString() == key) {
            found = m;
            break;
        }
    }
    if (!found) {
        Logger::e(kTag + QStringLiteral("can not find target content: ") + key);
        return makeReadyFuture();
    }
    QVariantMap map = *found;
    const QString address = map.value(QStringLiteral("owner_url")).toString();
    const ResumeAdjustResult result = adjustResumeOffsetAndViewingState(map, runningItem, position);
    map.insert(QStringLiteral("resume_position"), result.resumeOffset);
    // Whole seconds since the epoch, not milliseconds.
    map.insert(QStringLiteral("last_playing_time"), QDateTime::currentMSecsSinceEpoch() / 1000);
    if (VideoItemProp* origin = mutableContentOrigin(map))
        origin->set_krviewingstate(result.viewingState);
    list.updateEntry(map);  // the list shows the new position at once

    bool ok = false;
    const auto contentId = static_cast<std::uint32_t>(key.toUInt(&ok));
    // `toUInt` refuses text that is not a number, negative numbers and values above 4294967295.
    // The list entry has already changed by then, but nothing is sent to the tuner.
    if (!ok) return makeReadyFuture();
    const StateReaderPtr reader = env.reader;
    // Clamped before the cast to unsigned, where -1 would turn into 4294967295.
    const auto offset = static_cast<std::uint32_t>(std::max<qint64>(0, result.resumeOffset));
    const VideoItemKRViewingState state = result.viewingState;
    // The viewing state goes out only after the tries for the offset are over, and also when all
    // three were refused. The lambdas hold copies because they run again for later tries, after
    // this function has returned.
    return tryThrice([address, reader, contentId, offset] {
               return callUpdateVideoItemResumeOffset(address, reader, contentId, offset);
           })
        .then([address, reader, contentId, state] {
            return tryThrice([address, reader, contentId, state] {
                return callUpdateVideoItemViewingState(address, reader, contentId, state);
            });
        });
}

Future<bool> stopRecording(const ContentActionEnv& env, const X_ScheduledRecordingItem& item,
                           const QString& address) {
    if (item.id() < 1) {
        Logger::e(QStringLiteral("[CloudSetting] item.id = %1, internal error").arg(item.id()));
        return makeReadyFuture(false);
    }
    // The dialog's future yields the user's answer, so the outcome of the stop itself travels in
    // this flag. It is shared because the action and the continuation may both run after this
    // function has returned.
    auto stopped = std::make_shared<bool>(false);
    ContentActionEnv e = env;
    return env.ui
        ->confirmAction(
            QStringLiteral("録画を停止します、よろしいですか？"), QString(),
            QStringLiteral("録画を停止する"),
            [e, item, address, stopped] {
                return _stopRecordingProgramForItem(e, address, item).then([stopped](bool s) {
                    *stopped = s;
                });
            },
            true)
        .then([e, item, stopped](bool confirmed) -> Future<bool> {
            if (!confirmed || !*stopped) return makeReadyFuture(false);
            _clearRecordingStateInContentList(*e.scope, item);
            // The recording is stopped by now, so the result is true even if the UI is gone and
            // the closing notice is skipped.
            if (!e.ui->isShown()) return makeReadyFuture(true);
            return e.ui->inform(QStringLiteral("録画を停止しました"), QStringLiteral("OK"))
                .then([] { return true; });
        });
}

QString otherChannelStopBody(const QString& title, const std::optional<QString>& timeRange,
                             const std::optional<QVariantMap>& channel) {
    QString body = twoLines(title);
    std::optional<QString> channelText;
    if (channel) {
        // Pads to at least three characters: "21" becomes "021", while "1024" keeps its four.
        channelText = channel->value(QStringLiteral("channel_id"))
                          .toString()
                          .rightJustified(3, QLatin1Char('0')) +
                      QLatin1Char(' ') + channel->value(QStringLiteral("channel_name")).toString();
    }
    QString line;
    if (timeRange && channelText) {
        line = *timeRange + QStringLiteral("    ") + *channelText;
    } else if (timeRange) {
        line = *timeRange;
    } else if (channelText) {
        line = *channelText;
    }
    // Without a time range and a channel no line is added, so the question follows the title
    // directly.
    if (!line.isEmpty()) body += QLatin1Char('\n') + line;
    body += QStringLiteral("\nこの番組の録画を停止しますか？");
    return body;
}

Future<bool> stopOtherChannelRecording(const ContentActionEnv& env,
                                       const X_ScheduledRecordingItem& item,
                                       const std::optional<QDateTime>& programmeStart,
                                       const std::optional<QDateTime>& programmeEnd,
                                       const std::optional<QVariantMap>& channel,
                                       const QString& address) {
    if (item.id() < 1) {
        Logger::e(QStringLiteral("[CloudSetting] item.id = %1, internal error").arg(item.id()));
        return makeReadyFuture(false);
    }
    std::optional<QString> range;
    // One known time is enough for a range; `formatTimeRange` then receives the other as empty.
    if (programmeStart || programmeEnd) range = formatTimeRange(programmeStart, programmeEnd);
    const QString body = otherChannelStopBody(QString::fromStdString(item.title()), range, channel);
    auto stopped = std::make_shared<bool>(false);
    ContentActionEnv e = env;
    return env.ui
        ->confirmAction(
            QStringLiteral("別の番組を録画中です、停止しますか？"), body,
            QStringLiteral("録画を停止する"),
            [e, item, address, stopped] {
                return _stopRecordingProgramForItem(e, address, item).then([stopped](bool s) {
                    *stopped = s;
                });
            },
            true)
        .then([e, item, stopped](bool confirmed) {
            // Agreement alone is not enough: a refused stop also gives false and leaves the list's
            // recording state untouched. Unlike `stopRecording`, no notice follows a success.
            if (!confirmed || !*stopped) return false;
            _clearRecordingStateInContentList(*e.scope, item);
            return true;
        });
}

}  // namespace korvane::store

namespace korvane::store {

Future<RecordExMessage> recordExMessage(const QVariantMap& map, ProviderScope& scope,
                                        const StateReaderPtr& reader, const QString& address,
                                        CloudQuotaFetcher quota) {
    const std::uint32_t ex = ContentWrapper(map).recordStateEx();
    if ((ex & (kRecordedStateExUploading | kRecordedStateExUploadPending)) == 0)
        return makeReadyFuture(RecordExMessage{});
    // Holds its own copy of `quota`, since it may run only after the tuner has replied. A missing
    // or empty user id, or an empty `quota` function, gives the blank message.
    auto withUser = [quota](const std::optional<QString>& user) -> Future<RecordExMessage> {
        if (!user || user->isEmpty() || !quota) return makeReadyFuture(RecordExMessage{});
        return quota(*user).then([](const std::pair<qint64, qint64>& usedTotal) {
            // Storage counts as full once the used bytes reach the total: 100 of 100 gives the
            // error, 99 of 100 the progress text.
            if (usedTotal.first >= usedTotal.second) {
                return RecordExMessage{true,
                                       QStringLiteral("クラウドストレージがいっぱいでアップロードで"
                                                      "きません。空き容量を増やしてください。")};
            }
            return RecordExMessage{
                false, QStringLiteral("クラウドへアップロード中です。番組の長さや通信状況によって完"
                                      "了まで時間がかかることがあります。")};
        });
    };
    const std::optional<QString> known = scope.read(dovCloudUserIdProvider).value();
    // An id that is set but empty also ends here, with the blank message, and the tuner is not
    // asked.
    if (known) return withUser(known);
    return callXKrcX_GetCloudStorageAccountUserID(address, reader)
        .then([withUser](const XKrcX_GetCloudStorageAccountUserID& r) {
            std::optional<QString> user;
            // A refusal leaves `user` unset, which `withUser` turns into the blank message rather
            // than an error.
            if (r.resultcode() == 0) user = QString::fromStdString(r.userid());
            return withUser(user);
        });
}

}  // namespace korvane::store
