#include "playback/captions/subtitle_metadata_bridge.h"

#include "host/captions/subtitle_metadata_channel.h"

#include <QDateTime>
#include <QDebug>
#include <QVariantMap>

#include <chrono>
#include <cmath>

namespace korvane {

SteadyBridgeClock::SteadyBridgeClock() = default;

qint64 SteadyBridgeClock::_nowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyBridgeClock::startStopwatch() {
    if (_runningSinceUs < 0) _runningSinceUs = _nowUs();
}

void SteadyBridgeClock::stopStopwatch() {
    if (_runningSinceUs < 0) return;
    _accumulatedUs += _nowUs() - _runningSinceUs;
    _runningSinceUs = -1;
}

void SteadyBridgeClock::resetStopwatch() {
    _accumulatedUs = 0;
    _runningSinceUs = -1;
}

qint64 SteadyBridgeClock::stopwatchMs() const {
    const qint64 us = _accumulatedUs + (_runningSinceUs >= 0 ? _nowUs() - _runningSinceUs : 0);
    return us / 1000;
}

qint64 SteadyBridgeClock::monotonicMs() const { return _nowUs() / 1000; }

qint64 SteadyBridgeClock::wallMs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() /
           1000;
}

SubtitleMetadataBridge::SubtitleMetadataBridge(host::CaptionEngine& engine,
                                               host::SubtitleMetadataChannel* channel,
                                               std::unique_ptr<BridgeClock> clock, QObject* parent)
    : QObject(parent), _engine(engine), _channel(channel), _clock(std::move(clock)) {
    if (!_clock) _clock = std::make_unique<SteadyBridgeClock>();
}

SubtitleMetadataBridge::~SubtitleMetadataBridge() { stop(); }

qint64 SubtitleMetadataBridge::mediaClockMs(qint64 base, qint64 baseElapsed, qint64 elapsed,
                                            double speed) {
    return base +
           static_cast<qint64>(std::round(static_cast<double>(elapsed - baseElapsed) * speed));
}

qint64 SubtitleMetadataBridge::currentClockMs() const {
    return mediaClockMs(_baseClockMs, _baseElapsedMs, _clock->stopwatchMs(), _speed);
}

void SubtitleMetadataBridge::start() {
    if (_started) return;
    _started = true;
    if (_channel) {
        _subscription = connect(_channel, &host::SubtitleMetadataChannel::event, this,
                                &SubtitleMetadataBridge::onEvent);
        connect(_channel, &host::SubtitleMetadataChannel::streamError, this,
                [](const QString& error) {
                    qDebug().noquote() << "subtitle_metadata stream error:" << error;
                });
    }
    _clock->resetStopwatch();
    _clock->startStopwatch();
    if (!_tickTimer) {
        _tickTimer = new QTimer(this);
        _tickTimer->setTimerType(Qt::PreciseTimer);
        _tickTimer->setInterval(kTickMs);
        connect(_tickTimer, &QTimer::timeout, this, &SubtitleMetadataBridge::tick);
        _tickTimer->start();
    }
}

void SubtitleMetadataBridge::stop() {
    if (_started) {
        _started = false;
        disconnect(_subscription);
        _subscription = {};
        if (_channel)
            disconnect(_channel, &host::SubtitleMetadataChannel::streamError, this, nullptr);
    }
    if (_tickTimer) {
        _tickTimer->stop();
        _tickTimer->deleteLater();
        _tickTimer = nullptr;
    }
    _resetClock(false);
}

void SubtitleMetadataBridge::notifyContentChanged(bool clearCache) {
    Q_UNUSED(clearCache);
    _resetClock(true);
}

void SubtitleMetadataBridge::_resetClock(bool resetEngine) {
    if (resetEngine) _engine.reset();
    _clock->resetStopwatch();
    if (_started) _clock->startStopwatch();
    _lastPtsByPlane.clear();
    _lastClockByPlane.clear();
    _lastAdvanceMs = 0;
    _buffering = false;
    _baseClockMs = 0;
    _baseElapsedMs = 0;
}

void SubtitleMetadataBridge::setBuffering(bool buffering) {
    if (buffering == _buffering) return;
    _buffering = buffering;
    if (buffering) {
        _clock->stopStopwatch();
    } else {
        _clock->startStopwatch();
    }
}

void SubtitleMetadataBridge::setPlaybackSpeed(double speed) {
    if (speed == _speed) return;
    _baseClockMs = currentClockMs();
    _baseElapsedMs = _clock->stopwatchMs();
    _speed = speed;
}

void SubtitleMetadataBridge::onEvent(const QVariant& event) {
    if (event.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap m = event.toMap();
    const QVariant kind = m.value(QStringLiteral("kind"));
    const QVariant pts = m.value(QStringLiteral("ptsMs"));
    const QVariant data = m.value(QStringLiteral("data"));
    const int ptsType = pts.typeId();
    if (kind.typeId() != QMetaType::QString || data.typeId() != QMetaType::QByteArray ||
        (ptsType != QMetaType::Int && ptsType != QMetaType::LongLong &&
         ptsType != QMetaType::UInt && ptsType != QMetaType::ULongLong)) {
        return;
    }
    const QVariant planeValue = m.value(QStringLiteral("plane"));
    const QString plane =
        planeValue.typeId() == QMetaType::QString ? planeValue.toString() : QStringLiteral("*");
    const qint64 ptsMs = pts.toLongLong();
    const qint64 now = std::max<qint64>(currentClockMs(), 1);
    qint64 clock = _lastClockByPlane.value(plane, now);
    if (!_lastPtsByPlane.contains(plane) || _lastPtsByPlane.value(plane) != ptsMs)
        clock = std::max(_lastAdvanceMs, now);
    const QString k = kind.toString();
    if (k == QLatin1String("pes")) {
        _engine.feedPes(data.toByteArray(), clock);
    } else if (k == QLatin1String("messageData")) {
        _engine.feedMessageData(data.toByteArray(), clock);
    } else {
        return;
    }
    _lastPtsByPlane.insert(plane, ptsMs);
    _lastClockByPlane.insert(plane, clock);
    _lastAdvanceMs = std::max(_lastAdvanceMs, now);
    _advance(_lastAdvanceMs);
}

bool SubtitleMetadataBridge::_skip() const {
    const qint64 sinceLast = _clock->wallMs() - _lastAdvanceWallMs;
    if (_engine.pendingCount() >= 2) return sinceLast <= 2000;
    if (_lastAdvanceCostMs > 50) return sinceLast < _lastAdvanceCostMs;
    return false;
}

void SubtitleMetadataBridge::tick() {
    if (_buffering) return;
    const qint64 now = std::max<qint64>(currentClockMs(), 1);
    if (_lastAdvanceMs >= now) return;
    if (_skip()) return;
    _lastAdvanceMs = now;
    _advance(now);
}

void SubtitleMetadataBridge::_advance(qint64 clock) {
    const qint64 started = _clock->monotonicMs();
    _engine.advanceClock(clock);
    _lastAdvanceCostMs = _clock->monotonicMs() - started;
    _lastAdvanceWallMs = _clock->wallMs();
}

}  // namespace korvane
