/*
 * Opens the player by writing shared state. openVideoPlayer sends the usage event, completes the
 * programme list, stores one whole VideoInfoState, and only then raises the open counter and asks
 * for the full player, so whoever reacts to those two finds the new state in place.
 * closedVideoInfo only returns a changed copy; storing it is left to the caller.
 */
#include "playback/video_info_state.h"

#include "store/store_providers.h"

namespace korvane {

QList<QVariantMap> ensureCurrentItemIncluded(const std::optional<QString>& id,
                                             const QList<QVariantMap>& programList,
                                             const QList<QVariantMap>& source) {
    if (!id) return programList;
    const auto key = [](const QVariantMap& m) { return m.value(QStringLiteral("key")).toString(); };
    for (const auto& m : programList) {
        if (key(m) == *id) return programList;
    }
    for (const auto& m : source) {
        if (key(m) == *id) {
            QList<QVariantMap> out = programList;
            out.append(m);
            return out;
        }
    }
    return programList;
}

void updateOpenVideoPlayer(ProviderScope& scope) {
    auto& counter = scope.read(openVideoPlayerProvider);
    counter.set(counter.value() + 1);
}

bool openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request,
                     const PlayerEntryHooks& hooks) {
    auto& info = scope.read(videoInfoProvider);
    // A live request goes on even with an equal url, so the same channel can be opened again.
    if (request.url == info.value().videoUrl && !request.isLive) return true;

    const WaveSource wave = request.waveSource.value_or(WaveSource::TR);
    // A missing or non-numeric key gives 0. Without a live id, key "42" is reported as item "42",
    // and no key as "0".
    const qint64 contentId = request.keyId ? request.keyId->toLongLong() : 0;
    const QString itemId = !request.liveId.isEmpty() ? request.liveId : QString::number(contentId);
    if (hooks.sendEvent) {
        hooks.sendEvent(request.isLive ? QStringLiteral("live_play") : QStringLiteral("file_play"),
                        wave, request.urlList, itemId);
    }

    QList<QVariantMap> list = request.urlList;
    if (request.isLive && !request.liveId.isEmpty()) {
        list = ensureCurrentItemIncluded(request.liveId, list,
                                         scope.read(getChannelListProvider(wave)).value());
    } else if (!request.isLive && request.keyId) {
        list =
            ensureCurrentItemIncluded(request.keyId, list, scope.read(contentListProvider).value());
    }

    // Starts from the present state, so fields not assigned below keep their values.
    VideoInfoState next = info.value();
    next.programList = list;
    next.videoUrl = request.url;
    next.contentId = contentId;
    next.liveUrl = request.streamingUrl;
    next.liveId = request.liveId;
    next.isLive = request.isLive;
    next.waveSource = wave;
    next.isHighlightPlayback = request.isHighlightPlayback;
    next.isFullscreen = true;
    next.isResumePlay = request.isResumePlay;
    info.set(std::move(next));

    updateOpenVideoPlayer(scope);
    if (!hooks.tvEdition && hooks.openFullscreen) hooks.openFullscreen(true);
    return true;
}

VideoInfoState closedVideoInfo(const VideoInfoState& current) {
    VideoInfoState next = current;
    next.isFullscreen = false;
    // Clearing the url also lets the same recording be opened again, since openVideoPlayer returns
    // early on an equal one.
    next.videoUrl.clear();
    next.isHighlightPlayback = false;
    return next;
}

}  // namespace korvane
