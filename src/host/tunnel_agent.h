#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace korvane::host {

// The remote-tunnel agent's calls on "device_methods" ("WembAgent_*") and the callbacks it
// sends back ("login_cb", "presence_cb", "tunnel_cb"). There is no vendor relay on this
// platform: this agent forwards each requested local port, on 127.0.0.1 only, to the
// matching port of one configured far end, so the outside road runs end to end. A requested
// local port that is taken (or every port, when told to) is replaced by a free one, and the
// callback reports the port actually opened, as the agent contract allows.
class TunnelAgent final : public QObject {
    Q_OBJECT
public:
    // Sends a native-to-app call (method, arguments) on the event loop.
    using NativeCall = std::function<void(const QString& method, const QVariantMap& args)>;

    struct Options {
        QString farHost;              // where the relay would reach the tuner; empty: no relay
        bool anyLocalPort = false;    // open free ports instead of the requested ones
        QString password;             // what "WembAgent_GetPasswordFromBareJID" answers
    };

    TunnelAgent(Options options, NativeCall call, QObject* parent = nullptr);
    ~TunnelAgent() override;

    // The channel's methods; each answers a text.
    QString WembAgent_Init(const QVariantMap& args);
    QString WembAgent_GetPasswordFromBareJID(const QVariantMap& args);
    QString WembAgent_Start2(const QVariantMap& args);
    QString WembAgent_OpenTunnel2(const QVariantMap& args);
    QString WembAgent_Stop2(const QVariantMap& args);

    void setOptions(const Options& options) { _options = options; }
    [[nodiscard]] int openConnections() const;
    [[nodiscard]] QList<quint16> listeningPorts() const;

private:
    struct Forward;
    struct Agent;
    void _send(const QString& method, const QVariantMap& args);
    void _pipe(QTcpSocket* from, QTcpSocket* to);

    Options _options;
    NativeCall _call;
    bool _initialised = false;
    QHash<int, std::shared_ptr<Agent>> _agents;  // by index
};

}  // namespace korvane::host
