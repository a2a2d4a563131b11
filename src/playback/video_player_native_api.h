#pragma once

// The calls the app adds to the platform player for streams that grow or slide (live
// channels, recordings still being recorded): resume without reloading, seek and read the
// position on the stream's own time line, and the seekable ranges. Each call goes over the
// host channel "video_player_avfoundation/seekableRanges" and names the player by its id;
// without a channel every call fails.

#include "core/future.h"
#include "host/video_player_channels.h"

#include <QList>

#include <optional>

namespace korvane {

class VideoPlayerNativeApi final {
  public:
    explicit VideoPlayerNativeApi(host::SeekableRangesMethods* channel) : _channel(channel) {}

    [[nodiscard]] bool hasChannel() const { return _channel != nullptr; }
    // "play": resumes that player without reopening the stream.
    [[nodiscard]] Future<void> play(int playerId) const;
    // "seekTo": a position in ms on the time line of the ranges and the position.
    [[nodiscard]] Future<void> seekTo(int playerId, qint64 positionMs) const;
    // "getPosition": none counts as 0.
    [[nodiscard]] Future<qint64> getPosition(int playerId) const;
    // "getSeekableRanges": none counts as an empty list.
    [[nodiscard]] Future<QList<host::SeekableRange>> getSeekableRanges(int playerId) const;

  private:
    host::SeekableRangesMethods* _channel;
};

}  // namespace korvane
