#include "host/tunnel_agent.h"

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

struct TunnelAgent::Forward {
    quint16 requestedPort = 0;
    quint16 hostPort = 0;
    std::unique_ptr<QTcpServer> server;
};

struct TunnelAgent::Agent {
    bool started = false;
    QList<std::shared_ptr<Forward>> forwards;
};

TunnelAgent::TunnelAgent(Options options, NativeCall call, QObject* parent)
    : QObject(parent), _options(std::move(options)), _call(std::move(call)) {}

TunnelAgent::~TunnelAgent() { _agents.clear(); }

void TunnelAgent::_send(const QString& method, const QVariantMap& args) {
    // Callbacks arrive later, never inside the call that caused them.
    QPointer<TunnelAgent> self(this);
    QTimer::singleShot(0, this, [self, method, args] {
        if (self && self->_call) self->_call(method, args);
    });
}

QString TunnelAgent::WembAgent_Init(const QVariantMap&) {
    _initialised = true;
    return QStringLiteral("ok");
}

QString TunnelAgent::WembAgent_GetPasswordFromBareJID(const QVariantMap&) { return _options.password; }

QString TunnelAgent::WembAgent_Start2(const QVariantMap& args) {
    const int index = args.value(QStringLiteral("index"), -1).toInt();
    auto& agent = _agents[index];
    if (!agent) agent = std::make_shared<Agent>();
    const bool reachable = _initialised && !_options.farHost.isEmpty();
    agent->started = reachable;
    _send(QStringLiteral("login_cb"), {{"index", index}, {"event", reachable ? kOk : kLoginFailed}});
    return reachable ? QStringLiteral("ok") : QStringLiteral("error");
}

QString TunnelAgent::WembAgent_OpenTunnel2(const QVariantMap& args) {
    const int index = args.value(QStringLiteral("index"), -1).toInt();
    auto it = _agents.find(index);
    if (it == _agents.end() || !(*it)->started) return QStringLiteral("error");
    Agent& agent = **it;
    agent.forwards.clear();
    for (const QVariant& v : args.value(QStringLiteral("ports")).toList()) {
        const QVariantMap p = v.toMap();
        auto f = std::make_shared<Forward>();
        f->requestedPort = static_cast<quint16>(p.value(QStringLiteral("port")).toUInt());
        f->hostPort = static_cast<quint16>(p.value(QStringLiteral("hostPort")).toUInt());
        f->server = std::make_unique<QTcpServer>();
        // Loopback only: the tunnel's near end is for this computer.
        bool ok = !_options.anyLocalPort && f->server->listen(QHostAddress::LocalHost, f->requestedPort);
        if (!ok) ok = f->server->listen(QHostAddress::LocalHost, 0);
        if (!ok) {
            _send(QStringLiteral("tunnel_cb"), {{"ev", kTunnelFailed}, {"port", f->requestedPort},
                                               {"hostPort", f->hostPort}, {"tunnelOpened", false}});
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
                connect(far, &QTcpSocket::disconnected, near, [near] { near->disconnectFromHost(); });
                connect(far, &QTcpSocket::errorOccurred, near, [near] { near->disconnectFromHost(); });
                connect(far, &QTcpSocket::connected, near, [this, near, far] {
                    _pipe(near, far);
                    _pipe(far, near);
                });
                far->connectToHost(_options.farHost, hostPort);
            }
        });
        agent.forwards.append(f);
        _send(QStringLiteral("tunnel_cb"), {{"ev", kOk}, {"port", server->serverPort()},
                                           {"hostPort", f->hostPort}, {"tunnelOpened", true}});
    }
    return QStringLiteral("ok");
}

void TunnelAgent::_pipe(QTcpSocket* from, QTcpSocket* to) {
    auto move = [from, to] {
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHighWater) {
            to->write(from->read(64 * 1024));
        }
    };
    connect(from, &QTcpSocket::readyRead, to, move);
    connect(to, &QTcpSocket::bytesWritten, from, move);
    move();
}

QString TunnelAgent::WembAgent_Stop2(const QVariantMap& args) {
    const int index = args.value(QStringLiteral("index"), -1).toInt();
    _agents.remove(index);  // closes its listeners; their open connections go with them
    return QStringLiteral("ok");
}

int TunnelAgent::openConnections() const {
    int n = 0;
    for (const auto& a : _agents) {
        for (const auto& f : a->forwards) n += static_cast<int>(f->server->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).size());
    }
    return n;
}

QList<quint16> TunnelAgent::listeningPorts() const {
    QList<quint16> ports;
    for (const auto& a : _agents) {
        for (const auto& f : a->forwards) ports.append(f->server->serverPort());
    }
    return ports;
}

}  // namespace korvane::host
