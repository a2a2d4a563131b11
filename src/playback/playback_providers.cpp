/*
 * Connects the player engine to the host's channels, the cloud account and the points timer. Host
 * callbacks become events or flags: a failed segment becomes a stream error in the event notifier,
 * and a download amount is booked and followed by a new check of the volume. The factories at
 * provider level wrap objects read from the scope, and their stored callbacks hold the scope
 * weakly because they run later.
 */
#include "playback/playback_providers.h"

#include "core/logger.h"
#include "core/providers.h"
#include "tuner/tuner_providers.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_providers.h"

#include <QPointer>

namespace korvane {

VideoEvent VideoEvent::videoError(VideoErrorCategory category, std::optional<QString> message) {
    QVariantMap data{{QStringLiteral("category"), int(category)}};
    // The key is left out when there is no message, so message() can tell "no message" from an
    // empty one.
    if (message) data.insert(QStringLiteral("message"), *message);
    return {QStringLiteral("VideoErrorOccurred"), data};
}

std::optional<QString> VideoEvent::message() const {
    if (!data.contains(QStringLiteral("message"))) return std::nullopt;
    return data.value(QStringLiteral("message")).toString();
}

void VideoEventNotifier::emitEvent(const VideoEvent& event) {
    // While an error stands, later events are dropped, a buffering change or a second error
    // included; only clear() lets new ones in. The restart in the session relies on the error
    // still standing when the new player opens.
    if (_value && _value->isError()) return;  // an error stays until cleared
    set(event);
}

VideoStreamStateNotifier::~VideoStreamStateNotifier() {
    // The handler captures this, so it has to leave the channel before the object goes.
    if (_started && _channel) _channel->setMethodCallHandler({});
}

void VideoStreamStateNotifier::start() {
    Logger::trace(QStringLiteral("enter"), QStringLiteral("recovery"));
    if (_started) return;
    _started = true;
    if (_channel) {
        _channel->setMethodCallHandler(
            [this](const QString& method, const QVariantMap& args) { handle(method, args); });
    }
}

void VideoStreamStateNotifier::stop() {
    Logger::trace(QStringLiteral("enter"), QStringLiteral("recovery"));
    if (!_started) return;
    _started = false;
    if (_channel) _channel->setMethodCallHandler({});
}

void VideoStreamStateNotifier::handle(const QString& method, const QVariantMap& arguments) {
    Logger::trace(QStringLiteral("enter: %1, started: %2")
                      .arg(method, _started ? QStringLiteral("true") : QStringLiteral("false")),
                  QStringLiteral("recovery"));
    // A report that still arrives after stop() is dropped here, as is a method of another name.
    if (!_started || method != QLatin1String("notifyChunkDownloadFinished")) return;
    const QString type = arguments.contains(QStringLiteral("type"))
                             ? arguments.value(QStringLiteral("type")).toString()
                             : QStringLiteral("unknown");
    const QVariant normalValue = arguments.value(QStringLiteral("isNormal"));
    // Only a real boolean true counts as normal: a missing "isNormal", or the text "true", is
    // taken as a failed segment.
    const bool isNormal = normalValue.typeId() == QMetaType::Bool && normalValue.toBool();
    Logger::trace(QStringLiteral("notifyChunkDownloadFinished(type=%1, isNormal=%2)")
                      .arg(type, isNormal ? QStringLiteral("true") : QStringLiteral("false")),
                  QStringLiteral("recovery"));
    if (isNormal) return;
    Logger::trace(QStringLiteral("notify VideoErrorOccurred"), QStringLiteral("recovery"));
    if (_events) _events->emitEvent(VideoEvent::videoError(VideoErrorCategory::stream));
}

namespace {

// The points programme's timer as the player drives it.
class DazovareTimerDriver final : public PlaybackWatchTimer {
  public:
    explicit DazovareTimerDriver(vendor::DazovareWatchTimerNotifier& timer) : _timer(timer) {
        _timer.listen(this, [this](const vendor::DazovareWatchTimerState& previous,
                                   const vendor::DazovareWatchTimerState& next) {
            // The timer's state also changes for other reasons; only a flip of the mark is passed
            // on, in either direction.
            if (next.thresholdReached != previous.thresholdReached)
                emit thresholdReachedChanged(next.thresholdReached);
        });
    }
    void resetAccumulated() override { _timer.resetAccumulated(); }
    void start() override { _timer.start(); }
    void stop() override { _timer.stop(); }
    void startUnlessCompleted() override { _timer.startUnlessCompleted(); }
    void consumeThresholdReached() override { _timer.consumeThresholdReached(); }
    [[nodiscard]] bool thresholdReached() const override { return _timer.value().thresholdReached; }
    [[nodiscard]] bool isRunning() const override { return _timer.isRunning(); }

  private:
    vendor::DazovareWatchTimerNotifier& _timer;
};

}  // namespace

std::unique_ptr<PlaybackWatchTimer> makePlaybackWatchTimer(ProviderScope& scope) {
    return std::make_unique<DazovareTimerDriver>(scope.read(dazovareWatchTimerProvider));
}

HeartbeatReporter defaultHeartbeatReporter(ProviderScope& scope) {
    // The callbacks outlive this call, so they hold the scope through a QPointer: once it is gone,
    // isLive answers false and a notice is dropped.
    QPointer<ProviderScope> s(&scope);
    HeartbeatReporter r;
    r.isLive = [s] { return s && s->read(videoInfoProvider).value().isLive; };
    r.notifyTunerState = [s](std::int64_t code, bool occurred) {
        if (s) s->read(tunerStateProvider).notify(code, occurred);
    };
    return r;
}

std::unique_ptr<HeartbeatManager> makeHeartbeatManager(ProviderScope& scope,
                                                       HeartbeatReporter reporter) {
    QPointer<ProviderScope> s(&scope);
    ReverseProxyMapper mapper = [s](const QString& url, std::function<void(QString)> done) {
        // The device is looked up at each call, so a host set after the manager was made is still
        // used. With no device, a failed reply or an empty text, the unmapped url is handed on, so
        // the caller gets an address in each of these cases.
        host::DeviceMethods* device = s ? s->read(playbackHostProvider).value().device : nullptr;
        if (!device) {
            done(url);
            return;
        }
        device->reverseProxyUrl(url, [url, done](const host::HostReply& r) {
            done(r.ok() && !r.text.isEmpty() ? r.text : url);
        });
    };
    return std::make_unique<HeartbeatManager>(std::move(reporter), std::move(mapper));
}

// ---- the cloud download flow ----------------------------------------------------------------

DovCloudDownloadFlow::DovCloudDownloadFlow(host::VideoInfoMethods* channel, Account account)
    : StateNotifier<bool>(true), _channel(channel), _account(std::move(account)) {
    // Each default is filled in on its own, so a caller may replace one side and keep the other.
    if (!_account.report) {
        _account.report = [](const QString& uid, qint64 size) {
            return vendor::CloudRecordApiClient::shared().notifyDownloadFlowDelta(uid, size);
        };
    }
    if (!_account.check) {
        _account.check = [](const QString& uid) { return vendor::checkDownloadFlow(uid); };
    }
}

DovCloudDownloadFlow::~DovCloudDownloadFlow() { dispose(); }

void DovCloudDownloadFlow::start(const QString& dovUid) {
    if (_listening || _disposed) return;
    _userId = dovUid;
    if (_channel) {
        _channel->setMethodCallHandler([this](const QString& method, const QVariantMap& args) {
            handleNativeCall(method, args);
        });
    }
    _listening = true;
}

void DovCloudDownloadFlow::stop() {
    if (!_listening) return;
    _listening = false;
    if (_channel) _channel->setMethodCallHandler(nullptr);
    // The id goes before true is published, so a listener that reads running() during the change
    // finds none.
    _userId.reset();
    set(true);
}

void DovCloudDownloadFlow::dispose() {
    if (_disposed) return;
    // stop() publishes its last value while the flag behind _alive is still true; after that the
    // flag turns false and a check still on its way can no longer change the state.
    stop();
    _disposed = true;
    *_alive = false;
}

void DovCloudDownloadFlow::handleNativeCall(const QString& method, const QVariantMap& arguments) {
    if (method != QLatin1String("notifyDownloadFlowDelta")) return;
    const QVariant sizeValue = arguments.value(QStringLiteral("size"));
    bool ok = false;
    // A missing size, one that does not convert and a literal -1 all end in the same error and
    // book nothing; 0 is passed on like any other amount.
    const qint64 size = sizeValue.isValid() ? sizeValue.toLongLong(&ok) : -1;
    if (!ok || size == -1) {
        Logger::e(QStringLiteral("[%1] notifyDownloadFlowDelta failed to read downloadSize")
                      .arg(QLatin1String(_tag)));
        return;
    }
    if (!_userId) {
        Logger::e(QStringLiteral("[%1] notifyDownloadFlowDelta failed to get DovUid from "
                                 "SharedPreferences")
                      .arg(QLatin1String(_tag)));
        return;
    }
    // The id is copied because stop() may reset _userId while the check is still running.
    const QString uid = *_userId;
    (void)_account.report(uid, size);
    // The check is not bound to an object (nullptr), so the weak pointer guards it: lock() fails
    // once this object is destroyed, and the flag reads false when it was disposed but still
    // exists.
    std::weak_ptr<bool> alive = _alive;
    _account.check(uid).whenDone(nullptr, [this, alive](const Future<bool>& f) {
        const auto a = alive.lock();
        // A failed re-check keeps the state; playback goes on.
        if (!a || !*a || f.hasError()) return;
        set(f.value());
    });
}

}  // namespace korvane
