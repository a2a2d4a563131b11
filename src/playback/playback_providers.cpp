#include "playback/playback_providers.h"

#include "core/logger.h"
#include "core/providers.h"
#include "tuner/tuner_providers.h"

#include <QPointer>

namespace korvane {

VideoEvent VideoEvent::videoError(VideoErrorCategory category, std::optional<QString> message) {
    QVariantMap data{{QStringLiteral("category"), int(category)}};
    if (message) data.insert(QStringLiteral("message"), *message);
    return {QStringLiteral("VideoErrorOccurred"), data};
}

std::optional<QString> VideoEvent::message() const {
    if (!data.contains(QStringLiteral("message"))) return std::nullopt;
    return data.value(QStringLiteral("message")).toString();
}

void VideoEventNotifier::emitEvent(const VideoEvent& event) {
    if (_value && _value->isError()) return;  // an error stays until cleared
    set(event);
}

VideoStreamStateNotifier::~VideoStreamStateNotifier() {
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
    if (!_started || method != QLatin1String("notifyChunkDownloadFinished")) return;
    const QString type = arguments.contains(QStringLiteral("type"))
                             ? arguments.value(QStringLiteral("type")).toString()
                             : QStringLiteral("unknown");
    const QVariant normalValue = arguments.value(QStringLiteral("isNormal"));
    const bool isNormal = normalValue.typeId() == QMetaType::Bool && normalValue.toBool();
    Logger::trace(QStringLiteral("notifyChunkDownloadFinished(type=%1, isNormal=%2)")
                      .arg(type, isNormal ? QStringLiteral("true") : QStringLiteral("false")),
                  QStringLiteral("recovery"));
    if (isNormal) return;
    Logger::trace(QStringLiteral("notify VideoErrorOccurred"), QStringLiteral("recovery"));
    if (_events) _events->emitEvent(VideoEvent::videoError(VideoErrorCategory::stream));
}

HeartbeatReporter defaultHeartbeatReporter(ProviderScope& scope) {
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

}  // namespace korvane
