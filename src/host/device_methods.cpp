#include "host/device_methods.h"

#include "host/hls_proxy_server.h"
#include "host/power_events.h"
#include "host/tunnel_agent.h"

#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace korvane::host {

namespace {

void answer(QObject* context, DeviceMethods::Done done, HostReply reply) {
    if (!done) return;
    QTimer::singleShot(0, context, [done = std::move(done), reply = std::move(reply)] { done(reply); });
}

HostReply missing(const char* what) { return {QString(), QStringLiteral("%1 is not available").arg(QLatin1String(what))}; }

}  // namespace

void DeviceMethods::deliverToApp(const QString& method, const QVariantMap& args) {
    if (_handler) _handler(method, args);
}

LinuxDeviceMethods::LinuxDeviceMethods(HlsProxyServer* proxy, TunnelAgent* agent, PowerEventSource* power,
                                       QObject* parent)
    : DeviceMethods(parent), _proxy(proxy), _agent(agent) {
    if (power) {
        connect(power, &PowerEventSource::powerEvent, this,
                [this](const QString& method) { deliverToApp(method, {}); });
    }
}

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

void LinuxDeviceMethods::reverseProxyUrl(const QString& url, Done done) {
    if (!_proxy) return answer(this, std::move(done), missing("the HLS proxy"));
    answer(this, std::move(done), {_proxy->reverseProxyUrl(url), {}});
}

void LinuxDeviceMethods::stopDownloadThread(Done done) {
    // Downloads are ordinary transfers of the event loop here: no thread to stop.
    answer(this, std::move(done), {QStringLiteral("ok"), {}});
}

void LinuxDeviceMethods::wembAgentCall(const QString& method, const QVariantMap& args, Done done) {
    if (!_agent) return answer(this, std::move(done), missing("the tunnel agent"));
    QString text;
    if (method == QLatin1String("WembAgent_Init")) {
        text = _agent->WembAgent_Init(args);
    } else if (method == QLatin1String("WembAgent_GetPasswordFromBareJID")) {
        text = _agent->WembAgent_GetPasswordFromBareJID(args);
    } else if (method == QLatin1String("WembAgent_Start2")) {
        text = _agent->WembAgent_Start2(args);
    } else if (method == QLatin1String("WembAgent_OpenTunnel2")) {
        text = _agent->WembAgent_OpenTunnel2(args);
    } else if (method == QLatin1String("WembAgent_Stop2")) {
        text = _agent->WembAgent_Stop2(args);
    } else {
        return answer(this, std::move(done), {QString(), QStringLiteral("unimplemented: ") + method});
    }
    answer(this, std::move(done), {text, {}});
}

void FakeDeviceMethods::_record(const QString& method, const QVariantMap& args, Done done, QString text) {
    calls.append({method, args});
    HostReply reply{std::move(text), {}};
    if (failing.contains(method)) reply = {QString(), QStringLiteral("platform error")};
    answer(this, std::move(done), reply);
}

}  // namespace korvane::host
