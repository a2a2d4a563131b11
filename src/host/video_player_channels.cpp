/*
 * Answers channel calls by looking the player up by id and passing the request to its controller.
 * Results are gathered during the call and the callback is posted to the loop, except for a seek
 * that found its player, which answers through the seek's future. A missing player still gets an
 * answer: -1, none or an empty list.
 */
#include "host/video_player_channels.h"

namespace korvane::host {

namespace {
constexpr int kNoPlayer = -1;
}

VideoPlayerController* PlayerChannels::_find(int playerId) const {
    if (!_registry) return nullptr;
    VideoPlayerController* c = _registry->find(playerId);
    // A disposed controller may still be registered; it counts as missing here.
    return c && !c->isDisposed() ? c : nullptr;
}

void PlayerChannels::setAudioTrack(int playerId, int trackIndex, std::function<void(int)> done) {
    int code = kNoPlayer;
    if (VideoPlayerController* c = _find(playerId); c && trackIndex >= 0) {
        // Channel indexes start at 0 and the controller's track ids at 1, so index 2 asks for
        // track 3. A negative index never gets here and answers -1.
        code = c->setAudioTrackId(trackIndex + 1);
    }
    postToLoop([done = std::move(done), code] {
        if (done) done(code);
    });
}

void PlayerChannels::play(int playerId, std::function<void()> done) {
    if (VideoPlayerController* c = _find(playerId)) c->resumeWithoutReload();
    postToLoop([done = std::move(done)] {
        if (done) done();
    });
}

void PlayerChannels::seekTo(int playerId, qint64 positionMs, std::function<void()> done) {
    if (VideoPlayerController* c = _find(playerId)) {
        c->seekTo(positionMs).whenDone(nullptr, [done](const auto&) {
            if (done) done();
        });
        return;
    }
    postToLoop([done = std::move(done)] {
        if (done) done();
    });
}

void PlayerChannels::getPosition(int playerId, std::function<void(std::optional<qint64>)> done) {
    std::optional<qint64> at;
    // Reads the last snapshot instead of asking the player; before loading, its position would be
    // a misleading 0.
    if (VideoPlayerController* c = _find(playerId); c && c->value().isInitialized) {
        at = c->value().positionMs;
    }
    postToLoop([done = std::move(done), at] {
        if (done) done(at);
    });
}

void PlayerChannels::getSeekableRanges(int playerId,
                                       std::function<void(QList<SeekableRange>)> done) {
    QList<SeekableRange> ranges;
    if (VideoPlayerController* c = _find(playerId)) ranges = c->seekableRanges();
    postToLoop([done = std::move(done), ranges] {
        if (done) done(ranges);
    });
}

void StreamStateMethods::invokeMethod(const QString& method, const QVariantMap& arguments) {
    if (_handler) _handler(method, arguments);
}

}  // namespace korvane::host
