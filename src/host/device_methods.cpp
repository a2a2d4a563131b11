/*
 * Carries out the app's device calls on Linux and provides the recording double for tests. Proxy
 * work is done within the call itself; only its reply is posted to the event loop, with the device
 * object as context. An error is told by `platformError` being set, not by an empty text. Text
 * entry is handed to an installed view, whose callback may come much later.
 */
#include "host/device_methods.h"

#include "host/hls_proxy_server.h"

#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace korvane::host {

namespace {

// An empty `done` is allowed and drops the reply. Qt also drops it when `context` is destroyed
// before the timer fires.
void answer(QObject* context, DeviceMethods::Done done, HostReply reply) {
    if (!done) return;
    QTimer::singleShot(0, context,
                       [done = std::move(done), reply = std::move(reply)] { done(reply); });
}

HostReply missing(const char* what) {
    return {QString(), QStringLiteral("%1 is not available").arg(QLatin1String(what))};
}

}  // namespace

LinuxDeviceMethods::LinuxDeviceMethods(HlsProxyServer* proxy, QObject* parent)
    : DeviceMethods(parent), _proxy(proxy) {}

QString LinuxDeviceMethods::getDeviceName() { return QHostInfo::localHostName(); }

void LinuxDeviceMethods::startHlsProxyServer(const QString& serial, Done done) {
    if (!_proxy) return answer(this, std::move(done), missing("the HLS proxy"));
    QString error;
    const bool ok = _proxy->start(serial, &error);
    answer(this, std::move(done), ok ? HostReply{QStringLiteral("ok"), {}} : HostReply{{}, error});
}

void LinuxDeviceMethods::stopHlsProxyServer(Done done) {
    if (_proxy) _proxy->stop();
    answer(this, std::move(done), {QStringLiteral("ok"), {}});
}

// The proxy gives `url` back unchanged when it is not running or has no listener for that host and
// port, so an unmapped address is still a successful reply.
void LinuxDeviceMethods::reverseProxyUrl(const QString& url, Done done) {
    if (!_proxy) return answer(this, std::move(done), missing("the HLS proxy"));
    answer(this, std::move(done), {_proxy->reverseProxyUrl(url), {}});
}

std::optional<QString> LinuxDeviceMethods::reverseProxyUrlNow(const QString& url) {
    if (!_proxy) return std::nullopt;
    return _proxy->reverseProxyUrl(url);
}

void LinuxDeviceMethods::stopDownloadThread(Done done) {
    // Downloads are ordinary transfers of the event loop here: ending them is the stop.
    if (_proxy) _proxy->cancelTransfers();
    answer(this, std::move(done), {QStringLiteral("ok"), {}});
}

void LinuxDeviceMethods::openTvInput(const QString& initial, TvInputDone done) {
    // The view may keep its callback longer than this object lives, so the callback holds a
    // guarded pointer and does nothing once the object is gone.
    QPointer<LinuxDeviceMethods> self(this);
    auto reply = [self, done](const TvInputReply& r) {
        if (!done || !self) return;
        // Always later, on the event loop, like every answer of the channel.
        QTimer::singleShot(0, self, [done, r] { done(r); });
    };
    if (!_tvInput) return reply({{}, QStringLiteral("the TV text input is not available")});
    const bool opened = _tvInput(initial, [reply](std::optional<QString> text) {
        reply({std::move(text), {}});
    });
    // A view that returns false must not call its callback as well, or `done` would run twice.
    if (!opened) reply({{}, QStringLiteral("a text input is open already")});
}

void FakeDeviceMethods::openTvInput(const QString& initial, TvInputDone done) {
    calls.append({QStringLiteral("openTvInput"), {{QStringLiteral("initial"), initial}}});
    // Holding takes precedence over `failing`, and a second held call replaces the first callback.
    if (holdTvInput) {
        pendingTvInput = std::move(done);
        return;
    }
    TvInputReply reply{tvInputText, {}};
    if (failing.contains(QStringLiteral("openTvInput")))
        reply = {{}, QStringLiteral("platform error")};
    if (done) QTimer::singleShot(0, this, [done = std::move(done), reply] { done(reply); });
}

void FakeDeviceMethods::_record(const QString& method, const QVariantMap& args, Done done,
                                QString text) {
    calls.append({method, args});
    HostReply reply{std::move(text), {}};
    // A listed method loses its text too: "ok" becomes an empty text with "platform error".
    if (failing.contains(method)) reply = {QString(), QStringLiteral("platform error")};
    answer(this, std::move(done), reply);
}

}  // namespace korvane::host
