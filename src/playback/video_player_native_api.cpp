/*
 * Turns the host channel's callbacks into futures. Each call makes a promise, gives the callback a
 * copy and returns the promise's future; with a null channel it returns a failed future instead of
 * throwing, so callers handle the failure in one place.
 */
#include "playback/video_player_native_api.h"

#include <stdexcept>

namespace korvane {

namespace {
template <class T>
Future<T> noChannel() {
    return makeFailedFuture<T>(std::make_exception_ptr(
        std::runtime_error("video_player_avfoundation/seekableRanges is not there")));
}
}  // namespace

Future<void> VideoPlayerNativeApi::play(int playerId) const {
    if (!_channel) return noChannel<void>();
    Promise<void> p;
    // The callback holds its own copy of the promise, so the answer may come after this function
    // has returned.
    _channel->play(playerId, [p] { p.resolve(); });
    return p.future();
}

Future<void> VideoPlayerNativeApi::seekTo(int playerId, qint64 positionMs) const {
    if (!_channel) return noChannel<void>();
    Promise<void> p;
    _channel->seekTo(playerId, positionMs, [p] { p.resolve(); });
    return p.future();
}

Future<qint64> VideoPlayerNativeApi::getPosition(int playerId) const {
    if (!_channel) return noChannel<qint64>();
    Promise<qint64> p;
    // A caller cannot tell a missing position from the very start.
    _channel->getPosition(playerId, [p](std::optional<qint64> at) { p.resolve(at.value_or(0)); });
    return p.future();
}

Future<QList<host::SeekableRange>> VideoPlayerNativeApi::getSeekableRanges(int playerId) const {
    if (!_channel) return noChannel<QList<host::SeekableRange>>();
    Promise<QList<host::SeekableRange>> p;
    _channel->getSeekableRanges(playerId, [p](QList<host::SeekableRange> r) { p.resolve(r); });
    return p.future();
}

}  // namespace korvane
