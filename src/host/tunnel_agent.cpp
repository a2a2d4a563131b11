/*
 * Forwards TCP connections to one far host: an agent is started per index, its tunnels open
 * loopback listeners, and each accepted connection gets a second socket to the far host, with
 * bytes piped both ways. `WembAgent_Init` must come before `WembAgent_Start2`, and a successful
 * start before `WembAgent_OpenTunnel2`. Login and tunnel outcomes are reported through queued
 * signals. Ownership runs from agent to forward to server to near socket to far socket, so
 * dropping an agent closes what is under it.
 */
#include "host/tunnel_agent.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace korvane::host {

namespace {

constexpr qint64 kHighWater = 1024 * 1024;
constexpr qint64 kReadBuffer = 256 * 1024;

// Login and tunnel events: 0 is success here; 1, 3, 5 (login) and 1, 3, 6 (tunnel) are the
// failures the app acts on.
constexpr int kOk = 0;
constexpr int kLoginFailed = 1;
constexpr int kTunnelFailed = 3;

}  // namespace

struct LoopbackTunnelAgent::Forward {
    quint16 requestedPort = 0;
    quint16 hostPort = 0;
    std::unique_ptr<QTcpServer> server;
};

struct LoopbackTunnelAgent::Agent {
    bool started = false;
    QList<std::shared_ptr<Forward>> forwards;
};

LoopbackTunnelAgent::LoopbackTunnelAgent(Options options, QObject* parent)
    : TunnelAgent(parent), _options(std::move(options)) {}

LoopbackTunnelAgent::~LoopbackTunnelAgent() { _agents.clear(); }

template <class Event>
void LoopbackTunnelAgent::_later(void (TunnelAgent::*signal)(const Event&), Event event) {
    // Callbacks arrive later, never inside the call that caused them.
    QPointer<LoopbackTunnelAgent> self(this);
    QTimer::singleShot(0, this, [self, signal, event] {
        if (self) emit(self.data()->*signal)(event);
    });
}

QString LoopbackTunnelAgent::WembAgent_Init(const QString&) {
    _initialised = true;
    return QStringLiteral("ok");
}

QString LoopbackTunnelAgent::WembAgent_GetPasswordFromBareJID(const QString&) {
    return _options.password;
}

QString LoopbackTunnelAgent::WembAgent_Start2(const WembAgentStart& start) {
    const int index = start.index;
    auto& agent = _agents[index];
    if (!agent) agent = std::make_shared<Agent>();
    const bool reachable = _initialised && !_options.farHost.isEmpty();
    // A failed start still stores the agent, but with `started` false, so opening tunnels on it is
    // refused.
    agent->started = reachable;
    _later(&TunnelAgent::login_cb, LoginEvent{index, reachable ? kOk : kLoginFailed});
    return reachable ? QStringLiteral("ok") : QStringLiteral("error");
}

QString LoopbackTunnelAgent::WembAgent_OpenTunnel2(int index, const QList<WembAgentPort>& ports) {
    auto it = _agents.find(index);
    if (it == _agents.end() || !(*it)->started) return QStringLiteral("error");
    Agent& agent = **it;
    // Closing the old listeners first frees their ports, so the same ports can be asked for again.
    agent.forwards.clear();
    for (const WembAgentPort& p : ports) {
        auto f = std::make_shared<Forward>();
        f->requestedPort = static_cast<quint16>(p.port);
        f->hostPort = static_cast<quint16>(p.hostPort);
        f->server = std::make_unique<QTcpServer>();
        // Loopback only: the tunnel's near end is for this computer.
        bool ok =
            !_options.anyLocalPort && f->server->listen(QHostAddress::LocalHost, f->requestedPort);
        // Port 0 lets the system choose a free port.
        if (!ok) ok = f->server->listen(QHostAddress::LocalHost, 0);
        if (!ok) {
            // One failed port does not stop the others: the call still answers "ok" and this event
            // carries the failure.
            _later(&TunnelAgent::tunnel_cb,
                   TunnelEvent{kTunnelFailed, f->requestedPort, f->hostPort, false});
            continue;
        }
        QTcpServer* server = f->server.get();
        const quint16 hostPort = f->hostPort;
        connect(server, &QTcpServer::newConnection, this, [this, server, hostPort] {
            while (QTcpSocket* near = server->nextPendingConnection()) {
                auto* far = new QTcpSocket(near);
                near->setReadBufferSize(kReadBuffer);
                far->setReadBufferSize(kReadBuffer);
                connect(near, &QTcpSocket::disconnected, near, &QObject::deleteLater);
                connect(far, &QTcpSocket::disconnected, near,
                        [near] { near->disconnectFromHost(); });
                // A refused connection gives an error without `disconnected`, so near must be
                // closed from here too.
                connect(far, &QTcpSocket::errorOccurred, near,
                        [near] { near->disconnectFromHost(); });
                // Piping waits for the far side; until then the client's bytes sit in near's read
                // buffer, up to 256 KiB.
                connect(far, &QTcpSocket::connected, near, [this, near, far] {
                    _pipe(near, far);
                    _pipe(far, near);
                });
                far->connectToHost(_options.farHost, hostPort);
            }
        });
        agent.forwards.append(f);
        _later(&TunnelAgent::tunnel_cb, TunnelEvent{kOk, server->serverPort(), f->hostPort, true});
    }
    return QStringLiteral("ok");
}

// Moves bytes with back pressure: reading stops once 1 MiB waits to be written, `from` then fills
// its 256 KiB buffer and its sender slows down. New input or written output resumes it. The
// opposite socket is the context of each connection, so deleting either one ends both.
void LoopbackTunnelAgent::_pipe(QTcpSocket* from, QTcpSocket* to) {
    auto move = [from, to] {
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHighWater) {
            to->write(from->read(64 * 1024));
        }
    };
    connect(from, &QTcpSocket::readyRead, to, move);
    connect(to, &QTcpSocket::bytesWritten, from, move);
    move();
}

QString LoopbackTunnelAgent::WembAgent_Stop2(int index) {
    _agents.remove(index);  // closes its listeners; their open connections go with them
    return QStringLiteral("ok");
}

// Counts near sockets only: the far one is a child of near, not of the server, so a pair counts
// once.
int LoopbackTunnelAgent::openConnections() const {
    int n = 0;
    for (const auto& a : _agents) {
        for (const auto& f : a->forwards)
            n += static_cast<int>(
                f->server->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).size());
    }
    return n;
}

QList<quint16> LoopbackTunnelAgent::listeningPorts() const {
    QList<quint16> ports;
    for (const auto& a : _agents) {
        for (const auto& f : a->forwards) ports.append(f->server->serverPort());
    }
    return ports;
}

}  // namespace korvane::host
