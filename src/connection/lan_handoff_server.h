#pragma once

#include "connection/lan_addresses.h"
#include "connection/saved_tuner.h"
#include "connection/tv_common.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace korvane {

class TunerIdentityProbe;

// The TV edition's hand-off server: "POST /handoff" takes a tuner's connection data from
// another edition, "GET /health" answers {"ok":true}.
//
// It listens only on the private addresses of the selected interfaces (and loopback when
// that is selected) and closes connections from any other peer at once, as it does past its
// connection cap, overall and per peer. Refused connections are logged as one line with a
// count per interval, so that a flood of them cannot flood the log. A request must
// arrive whole within the read limit (408), its head within 8 KiB (431) and its body within
// 4 KiB (413); the content type must be application/json (415); the body must be a JSON
// object (400) describing a tuner on the LAN (401). One hand-off is handled at a time and
// the first accepted one is the only one (409 for the others). Before it answers 200, the
// server asks the tuner at the posted address for its device information: unless it
// answers with the posted serial the hand-off is refused (422). After the 200 has been
// sent, the callback gets the body and the tuner.
class LanHandoffServer final : public QObject {
    Q_OBJECT
  public:
    using HandoffCallback =
        std::function<void(const QVariantMap& body, const DiscoveredDevice& tuner)>;

    LanHandoffServer(HandoffSettings settings, InterfaceSelection interfaces,
                     TunerIdentityProbe* identity, HandoffCallback onHandoff,
                     QObject* parent = nullptr);
    ~LanHandoffServer() override;

    // Does nothing when running. False, with the reason, when no LAN address exists or a
    // listening socket cannot be opened.
    bool start(QString* error = nullptr);
    // Closes at once, dropping open connections; a hand-off being verified is forgotten.
    void stop();
    [[nodiscard]] bool isRunning() const { return !_listeners.empty(); }
    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] QList<QHostAddress> listeningAddresses() const;
    [[nodiscard]] bool handoffAccepted() const { return _phase == Phase::accepted; }
    [[nodiscard]] int openConnections() const { return int(_connections.size()); }

    // The body check: "address" an IP address literal on the LAN, "uuid" and "serial" in
    // the forms a tuner announces, all texts.
    [[nodiscard]] bool _validate(const QJsonObject& body) const;

  private:
    struct Connection;
    enum class Phase { idle, verifying, accepted };

    void _onNewConnection(QTcpServer* server);
    void _onReadyRead(quint64 id);
    void _handleHead(Connection& c);
    void _handleBody(Connection& c);
    void _verify(quint64 id, const QJsonObject& body, const DiscoveredDevice& tuner);
    void _respond(Connection& c, int status, const QByteArray& body = {},
                  std::function<void()> afterSent = {});
    void _linger(quint64 id);
    void _drop(quint64 id);
    void _refuse(QTcpSocket* socket, bool notPrivate);
    void _logRefusals();

    HandoffSettings _settings;
    InterfaceSelection _interfaces;
    TunerIdentityProbe* _identity;
    HandoffCallback _onHandoff;
    std::vector<std::unique_ptr<QTcpServer>> _listeners;
    QHash<quint64, std::shared_ptr<Connection>> _connections;
    QHash<QHostAddress, int> _perPeer;
    QTimer* _refusalLog = nullptr;
    int _refusedNotPrivate = 0;
    int _refusedTooMany = 0;
    QHostAddress _lastRefused;
    quint64 _nextId = 1;
    quint64 _generation = 0;  // bumped by stop(): late verifications are dropped
    quint16 _port = 0;
    Phase _phase = Phase::idle;
};

}  // namespace korvane
