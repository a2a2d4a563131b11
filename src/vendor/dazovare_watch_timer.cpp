#include "vendor/dazovare_watch_timer.h"

#include "core/logger.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "store/channels/channel_helper.h"
#include "store/store_providers.h"

namespace korvane::vendor {

DazovareWatchTimerNotifier::DazovareWatchTimerNotifier(ProviderScope* scope, MonotonicClock clock)
    : _scope(scope), _clock(std::move(clock)) {
    if (!_clock) {
        _elapsed.start();
        _clock = [this] { return std::chrono::microseconds(_elapsed.nsecsElapsed() / 1000); };
    }
    _timer.setInterval(kTickInterval);
    QObject::connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    if (_scope) {
        for (const auto* list :
             {&channelListProvider, &channelListProviderBS, &channelListProviderCS}) {
            _scope->read(*list).listen(this, [this](const QList<QVariantMap>& channels) {
                _onChannelListUpdated(channels);
            });
        }
    }
}

DazovareWatchTimerNotifier::~DazovareWatchTimerNotifier() { _timer.stop(); }

void DazovareWatchTimerNotifier::start() {
    _lastTick = _clock();
    _timer.start();
}

void DazovareWatchTimerNotifier::stop() { _timer.stop(); }

void DazovareWatchTimerNotifier::resetAccumulated() {
    _lastEventId.reset();
    DazovareWatchTimerState next = _value;
    next.accumulated = std::chrono::microseconds(0);
    next.thresholdReached = false;
    set(std::move(next));
}

void DazovareWatchTimerNotifier::startUnlessCompleted() {
    if (_value.accumulated >= kThreshold) return;
    start();
}

void DazovareWatchTimerNotifier::consumeThresholdReached() {
    DazovareWatchTimerState next = _value;
    next.thresholdReached = false;
    set(std::move(next));
}

void DazovareWatchTimerNotifier::setPendingToast(const QString& text) {
    DazovareWatchTimerState next = _value;
    next.pendingToastMessage = text;
    set(std::move(next));
}

void DazovareWatchTimerNotifier::clearPendingToast() {
    set(DazovareWatchTimerState{_value.accumulated, _value.thresholdReached, std::nullopt});
}

void DazovareWatchTimerNotifier::_tick() {
    const std::chrono::microseconds now = _clock();
    // A monotonic clock never goes back; should one ever do, the step counts as nothing.
    const std::chrono::microseconds elapsed =
        now > _lastTick ? now - _lastTick : std::chrono::microseconds(0);
    _lastTick = now;
    DazovareWatchTimerState next = _value;
    next.accumulated += elapsed;
    if (next.accumulated >= kThreshold && !_value.thresholdReached) {
        stop();
        next.thresholdReached = true;
        set(std::move(next));
        if (onThresholdReached) {
            auto callback = onThresholdReached;  // it may replace itself
            callback();
        }
        return;
    }
    set(std::move(next));
}

void DazovareWatchTimerNotifier::_onChannelListUpdated(const QList<QVariantMap>& channels) {
    if (!_scope) return;
    const VideoInfoState& video = _scope->read(videoInfoProvider).value();
    if (!video.isLive) return;
    for (const QVariantMap& channel : channels) {
        qint64 eventId = 0;
        try {
            const store::ChannelHelper helper(channel);
            if (helper.key() != video.liveId) continue;
            eventId = helper.eventID();
        } catch (const std::exception& e) {
            // A channel map that breaks its record's rules is skipped, never fatal.
            Logger::e(QStringLiteral("[DazovareWatchTimer] unreadable channel: ") +
                      QString::fromUtf8(e.what()));
            continue;
        }
        if (eventId == 0) return;
        if (_lastEventId && *_lastEventId != eventId) {
            DazovareWatchTimerState next = _value;
            next.accumulated = std::chrono::microseconds(0);
            next.thresholdReached = false;
            set(std::move(next));
            start();
        }
        _lastEventId = eventId;
        return;
    }
}

}  // namespace korvane::vendor
