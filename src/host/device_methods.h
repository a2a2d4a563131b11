#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::host {

class HlsProxyServer;
class TunnelAgent;
class PowerEventSource;

// The reply of a host call: its text, or the platform error that took its place.
struct HostReply {
    QString text;
    std::optional<QString> platformError;
    [[nodiscard]] bool ok() const { return !platformError; }
};

// The host's method channel "device_methods", in both directions. App to host: the methods
// below, named as on the channel; each answers later, on the event loop. Host to app
// ("pc_power_*", "login_cb", "presence_cb", "tunnel_cb", "get_params_cb"): delivered to
// the one handler installed last, as on the platform channel.
class DeviceMethods : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const HostReply&)>;
    using Handler = std::function<void(const QString& method, const QVariantMap& args)>;

    using QObject::QObject;
    ~DeviceMethods() override = default;

    virtual void clearFirebaseAuthAccessGroup() = 0;
    [[nodiscard]] virtual QString getDeviceName() = 0;

    virtual void startHlsProxyServer(const QString& serial, Done done) = 0;
    virtual void stopHlsProxyServer(Done done) = 0;
    // The proxy address for `url`; `text` empty when the host has none.
    virtual void reverseProxyUrl(const QString& url, Done done) = 0;
    virtual void stopDownloadThread(Done done) = 0;

    // The remote-tunnel agent.
    virtual void wembAgentCall(const QString& method, const QVariantMap& args, Done done) = 0;

    // Installs the handler of host-to-app calls; it replaces the one installed before.
    void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(_handler); }

protected:
    void deliverToApp(const QString& method, const QVariantMap& args);

private:
    Handler _handler;
};

// The Linux host: the local HLS proxy, the loopback tunnel agent and logind's power events.
class LinuxDeviceMethods final : public DeviceMethods {
    Q_OBJECT
public:
    // `proxy`, `agent` and `power` are not owned; any may be null (the calls then fail
    // with a platform error, which callers swallow).
    LinuxDeviceMethods(HlsProxyServer* proxy, TunnelAgent* agent, PowerEventSource* power,
                       QObject* parent = nullptr);
    LinuxDeviceMethods() : LinuxDeviceMethods(nullptr, nullptr, nullptr) {}

    void clearFirebaseAuthAccessGroup() override {}
    [[nodiscard]] QString getDeviceName() override;
    void startHlsProxyServer(const QString& serial, Done done) override;
    void stopHlsProxyServer(Done done) override;
    void reverseProxyUrl(const QString& url, Done done) override;
    void stopDownloadThread(Done done) override;
    void wembAgentCall(const QString& method, const QVariantMap& args, Done done) override;

    // Native-to-app calls of the tunnel agent come in here.
    void agentCallback(const QString& method, const QVariantMap& args) { deliverToApp(method, args); }

private:
    HlsProxyServer* _proxy;
    TunnelAgent* _agent;
};

// Records the calls and answers them as configured; for tests.
class FakeDeviceMethods final : public DeviceMethods {
    Q_OBJECT
public:
    struct Call {
        QString method;
        QVariantMap args;
    };
    using DeviceMethods::DeviceMethods;

    QString deviceName = QStringLiteral("test-host");
    // The text "reverseProxyUrl" answers for an address; empty maps to nothing.
    std::function<QString(const QString&)> mapUrl;
    // A method named here answers with a platform error.
    QStringList failing;
    QList<Call> calls;

    void clearFirebaseAuthAccessGroup() override { _record(QStringLiteral("clearFirebaseAuthAccessGroup"), {}, {}); }
    [[nodiscard]] QString getDeviceName() override { return deviceName; }
    void startHlsProxyServer(const QString& serial, Done done) override {
        _record(QStringLiteral("startHlsProxyServer"), {{QStringLiteral("serial"), serial}}, std::move(done));
    }
    void stopHlsProxyServer(Done done) override { _record(QStringLiteral("stopHlsProxyServer"), {}, std::move(done)); }
    void reverseProxyUrl(const QString& url, Done done) override {
        _record(QStringLiteral("reverseProxyUrl"), {{QStringLiteral("url"), url}}, std::move(done),
                mapUrl ? mapUrl(url) : QString());
    }
    void stopDownloadThread(Done done) override { _record(QStringLiteral("stopDownloadThread"), {}, std::move(done)); }
    void wembAgentCall(const QString& method, const QVariantMap& args, Done done) override {
        _record(method, args, std::move(done));
    }
    // A host-to-app call, as the host would send it.
    void sendToApp(const QString& method, const QVariantMap& args = {}) { deliverToApp(method, args); }

private:
    void _record(const QString& method, const QVariantMap& args, Done done, QString text = QStringLiteral("ok"));
};

}  // namespace korvane::host
