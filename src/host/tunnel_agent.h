#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

namespace korvane::host {

// "WembAgent_Start2": one agent (one relay user) of the remote tunnel.
struct WembAgentStart {
    int index = -1;  // 0..2, one per relay user
    QString user;
    QString password;
    QString clientId;  // the installation id
    QString targetId;
    QString server;
    int port = 0;
    QStringList whiteAddrs;  // the computer's LAN addresses as "0x" and eight hex digits
    QStringList blackAddrs;
    int tunnelType = 0;
    int waitTime = 0;
    int onlyIpV4 = 0;
};

// One port of "WembAgent_OpenTunnel2": the local port to open and the tuner's port it
// reaches.
struct WembAgentPort {
    int port = 0;
    int hostPort = 0;
    int entry = 0;
    int crypto = 0;
};

// The agent's callbacks. A field the agent did not send reads -1 (false, empty).
struct LoginEvent {  // "login_cb"
    int index = -1;
    int event = -1;  // 0: logged in; 1, 3, 5: the login failed
};
struct PresenceEvent {  // "presence_cb"
    int index = -1;
    int ev = -1;  // 0: the far end went away
    QString fullJid;
};
struct TunnelEvent {    // "tunnel_cb"
    int ev = -1;        // 1, 3, 6: the tunnel failed; anything else reports a port
    int port = -1;      // the local port actually opened
    int hostPort = -1;  // the tuner's port it reaches
    bool tunnelOpened = false;
};
struct ParamsEvent {  // "get_params_cb"
    int index = -1;
    int num = -1;
};

// The host's remote-tunnel agent: the channel's calls ("WembAgent_*"), each answering a
// text, and its callbacks as signals, which any number of listeners may hold; a listener
// connected with itself as the context is dropped when it goes. Callbacks arrive later,
// on the event loop, never inside the call that caused them.
class TunnelAgent : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~TunnelAgent() override = default;

    virtual QString WembAgent_Init(const QString& ca) = 0;
    // The password of a relay user.
    virtual QString WembAgent_GetPasswordFromBareJID(const QString& bareJID) = 0;
    virtual QString WembAgent_Start2(const WembAgentStart& start) = 0;
    virtual QString WembAgent_OpenTunnel2(int index, const QList<WembAgentPort>& ports) = 0;
    virtual QString WembAgent_Stop2(int index) = 0;

  signals:
    void login_cb(const korvane::host::LoginEvent& event);
    void presence_cb(const korvane::host::PresenceEvent& event);
    void tunnel_cb(const korvane::host::TunnelEvent& event);
    void get_params_cb(const korvane::host::ParamsEvent& event);
};

// There is no vendor relay on this platform: this agent forwards each requested local port,
// on 127.0.0.1 only, to the matching port of one configured far end, so the outside road
// runs end to end. A requested local port that is taken (or every port, when told to) is
// replaced by a free one, and the callback reports the port actually opened, as the agent
// contract allows.
class LoopbackTunnelAgent final : public TunnelAgent {
    Q_OBJECT
  public:
    struct Options {
        QString farHost;            // where the relay would reach the tuner; empty: no relay
        bool anyLocalPort = false;  // open free ports instead of the requested ones
        QString password;           // what "WembAgent_GetPasswordFromBareJID" answers
    };

    explicit LoopbackTunnelAgent(Options options, QObject* parent = nullptr);
    ~LoopbackTunnelAgent() override;

    QString WembAgent_Init(const QString& ca) override;
    QString WembAgent_GetPasswordFromBareJID(const QString& bareJID) override;
    QString WembAgent_Start2(const WembAgentStart& start) override;
    QString WembAgent_OpenTunnel2(int index, const QList<WembAgentPort>& ports) override;
    QString WembAgent_Stop2(int index) override;

    void setOptions(const Options& options) { _options = options; }
    [[nodiscard]] int openConnections() const;
    [[nodiscard]] QList<quint16> listeningPorts() const;

  private:
    struct Forward;
    struct Agent;
    template <class Event>
    void _later(void (TunnelAgent::*signal)(const Event&), Event event);
    void _pipe(QTcpSocket* from, QTcpSocket* to);

    Options _options;
    bool _initialised = false;
    QHash<int, std::shared_ptr<Agent>> _agents;  // by index
};

// Records the calls and answers them as configured; each send emits a callback at once.
// For tests of the parts that drive the agent.
class FakeTunnelAgent final : public TunnelAgent {
    Q_OBJECT
  public:
    struct Call {
        QString method;
        int index = -1;
    };
    using TunnelAgent::TunnelAgent;

    QString password = QStringLiteral("pw");
    QString answer = QStringLiteral("ok");
    QList<Call> calls;
    QList<WembAgentStart> starts;
    QList<QList<WembAgentPort>> tunnels;

    QString WembAgent_Init(const QString&) override {
        return _record(QStringLiteral("WembAgent_Init"), -1);
    }
    QString WembAgent_GetPasswordFromBareJID(const QString&) override {
        _record(QStringLiteral("WembAgent_GetPasswordFromBareJID"), -1);
        return password;
    }
    QString WembAgent_Start2(const WembAgentStart& start) override {
        starts.append(start);
        return _record(QStringLiteral("WembAgent_Start2"), start.index);
    }
    QString WembAgent_OpenTunnel2(int index, const QList<WembAgentPort>& ports) override {
        tunnels.append(ports);
        return _record(QStringLiteral("WembAgent_OpenTunnel2"), index);
    }
    QString WembAgent_Stop2(int index) override {
        return _record(QStringLiteral("WembAgent_Stop2"), index);
    }

    void sendLogin(const LoginEvent& e) { emit login_cb(e); }
    void sendPresence(const PresenceEvent& e) { emit presence_cb(e); }
    void sendTunnel(const TunnelEvent& e) { emit tunnel_cb(e); }
    void sendParams(const ParamsEvent& e) { emit get_params_cb(e); }

  private:
    QString _record(const QString& method, int index) {
        calls.append({method, index});
        return answer;
    }
};

}  // namespace korvane::host
