#pragma once

// The caption clock of one player screen: caption packets from "subtitle_metadata" are
// stamped with the app's media clock and fed to the caption engine, and the engine's clock
// is advanced every 33 ms. The media clock is a stopwatch scaled by the playback speed,
// restarted at content changes and seeks and frozen while the player buffers.

#include "host/captions/subtitle_engine.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace korvane::host {
class SubtitleMetadataChannel;
}

namespace korvane {

// The bridge's time: a stopwatch that can stop and go on, a monotonic reading for costs
// and the wall clock. Tests drive their own.
class BridgeClock {
  public:
    virtual ~BridgeClock() = default;
    virtual void startStopwatch() = 0;
    virtual void stopStopwatch() = 0;
    virtual void resetStopwatch() = 0;  // to 0, stopped
    [[nodiscard]] virtual qint64 stopwatchMs() const = 0;
    [[nodiscard]] virtual qint64 monotonicMs() const = 0;
    [[nodiscard]] virtual qint64 wallMs() const = 0;
};

class SteadyBridgeClock final : public BridgeClock {
  public:
    SteadyBridgeClock();
    void startStopwatch() override;
    void stopStopwatch() override;
    void resetStopwatch() override;
    qint64 stopwatchMs() const override;
    qint64 monotonicMs() const override;
    qint64 wallMs() const override;

  private:
    qint64 _nowUs() const;
    qint64 _accumulatedUs = 0;
    qint64 _runningSinceUs = -1;
};

class SubtitleMetadataBridge final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 33;

    // Neither the engine nor the channel is owned; the clock may be given (null: steady).
    SubtitleMetadataBridge(host::CaptionEngine& engine, host::SubtitleMetadataChannel* channel,
                           std::unique_ptr<BridgeClock> clock = nullptr, QObject* parent = nullptr);
    ~SubtitleMetadataBridge() override;

    void start();
    void stop();
    void notifyContentChanged(bool clearCache = false);
    void setBuffering(bool buffering);
    void setPlaybackSpeed(double speed);
    [[nodiscard]] static qint64 mediaClockMs(qint64 base, qint64 baseElapsed, qint64 elapsed,
                                             double speed);

    // One caption packet event; the channel's events come here.
    void onEvent(const QVariant& event);
    // The 33 ms tick.
    void tick();

    [[nodiscard]] bool isStarted() const { return _started; }
    [[nodiscard]] qint64 currentClockMs() const;
    [[nodiscard]] qint64 lastAdvanceMs() const { return _lastAdvanceMs; }
    [[nodiscard]] double playbackSpeed() const { return _speed; }

  private:
    void _resetClock(bool resetEngine);
    void _advance(qint64 clock);
    [[nodiscard]] bool _skip() const;

    host::CaptionEngine& _engine;
    QPointer<host::SubtitleMetadataChannel> _channel;
    std::unique_ptr<BridgeClock> _clock;
    bool _started = false;  // subscribed to the channel
    QMetaObject::Connection _subscription;
    QTimer* _tickTimer = nullptr;
    double _speed = 1.0;
    qint64 _baseClockMs = 0;
    qint64 _baseElapsedMs = 0;
    qint64 _lastAdvanceMs = 0;
    QHash<QString, qint64> _lastPtsByPlane;
    QHash<QString, qint64> _lastClockByPlane;
    bool _buffering = false;
    qint64 _lastAdvanceCostMs = 0;
    qint64 _lastAdvanceWallMs = 0;
};

}  // namespace korvane
