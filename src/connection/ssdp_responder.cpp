/*
 * Answers SSDP searches for a TV edition with the address and HTTP port at which this computer can
 * be reached. start opens one shared socket and joins the multicast group on the LAN interfaces;
 * from then on each readable datagram passes through _onReadyRead, which drops foreign traffic and
 * asks replyAddressFor which local address to name. The interface list is asked for again on each
 * answer, while the group memberships stay as start made them until stop.
 */
#include "connection/ssdp_responder.h"

#include "connection/lan_addresses.h"
#include "connection/ssdp_message.h"
#include "connection/ssdp_socket.h"
#include "core/logger.h"

#include <QNetworkInterface>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("SsdpResponder");
void trace(const QString& line) {
    Logger::trace(QStringLiteral("[SsdpResponder] ") + line, kCategory);
}

}  // namespace

SsdpResponder::SsdpResponder(LanSettings settings, QString uniqueServiceName, quint16 httpPort,
                             QObject* parent)
    : QObject(parent),
      _settings(std::move(settings)),
      _usn(std::move(uniqueServiceName)),
      _httpPort(httpPort) {}

SsdpResponder::~SsdpResponder() { stop(); }

quint16 SsdpResponder::localPort() const { return _socket ? _socket->localPort() : 0; }

// A blank name counts as none, and the answer then has no name line. The name is read when an
// answer is built, so a change takes effect without a restart.
void SsdpResponder::setDeviceName(const std::optional<QString>& name) {
    if (!name || name->trimmed().isEmpty()) {
        _deviceName.reset();
    } else {
        _deviceName = name->trimmed();
    }
}

bool SsdpResponder::start(QString* error) {
    // A second start keeps the running socket and reports success.
    if (_socket) return true;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        trace(QStringLiteral("start failed: ") + why);
        return false;
    };
    // Collects interfaces with at least one LAN address; the break keeps an interface with several
    // from being listed, and later joined, twice.
    QList<LanInterface> lan;
    for (const LanInterface& nic : _settings.interfaces.list()) {
        for (const QHostAddress& a : nic.addresses) {
            if (_settings.interfaces.isLanAddress(a)) {
                lan.append(nic);
                break;
            }
        }
    }
    if (lan.isEmpty()) return fail(QStringLiteral("no private interface to answer on"));

    trace(QStringLiteral("bind start port=%1").arg(_settings.ssdpPort));
    auto socket = std::make_unique<QUdpSocket>();
    // Sharing lets other SSDP programs on this computer hold the same port, where the system
    // allows it.
    if (!socket->bind(QHostAddress::AnyIPv4, _settings.ssdpPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        return fail(
            QStringLiteral("bind port %1: %2").arg(_settings.ssdpPort).arg(socket->errorString()));
    }
    QList<QNetworkInterface> joined;
    if (_settings.groupIsMulticast()) {
        trace(QStringLiteral("bind ok, joining multicast ") + _settings.ssdpGroup.toString());
        for (const LanInterface& nic : lan) {
            const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(nic.index);
            // One successful join is enough to go on. Interfaces that fail are only logged, and
            // start gives up when none could be joined.
            if (socket->joinMulticastGroup(_settings.ssdpGroup, iface)) {
                joined.append(iface);
            } else {
                trace(QStringLiteral("joinMulticast failed on %1: %2")
                          .arg(nic.name, socket->errorString()));
            }
        }
        if (joined.isEmpty())
            return fail(QStringLiteral("could not join ") + _settings.ssdpGroup.toString());
    }
    trace(QStringLiteral("joinMulticast ok, listening"));
    // The members are set only now that nothing can fail any more. Until here the socket is local,
    // so each failure above closes it and leaves the responder stopped, ready for another start.
    _socket = std::move(socket);
    _joined = joined;
    connect(_socket.get(), &QUdpSocket::readyRead, this, &SsdpResponder::_onReadyRead);
    return true;
}

// Does nothing when not started, so the destructor can call it in any state. Moving the socket out
// first makes localPort answer 0 and lets start run again; the memberships must be left while the
// socket is still open.
void SsdpResponder::stop() {
    if (!_socket) return;
    trace(QStringLiteral("stop"));
    std::unique_ptr<QUdpSocket> socket = std::move(_socket);
    for (const QNetworkInterface& iface : _joined)
        socket->leaveMulticastGroup(_settings.ssdpGroup, iface);
    _joined.clear();
    socket->disconnect(this);
    socket->close();
}

// Tries the most certain source first: the address the search was sent to, then the interface it
// arrived on, then all interfaces. None means that no answer should be sent.
std::optional<QHostAddress> SsdpResponder::replyAddressFor(const QNetworkDatagram& datagram) const {
    const QString peer = QHostAddress(datagram.senderAddress().toIPv4Address()).toString();
    const auto usable = [this](const QString& ip) {
        return _settings.interfaces.isLanAddress(QHostAddress(ip));
    };
    const QList<LanInterface> nics = _settings.interfaces.list();
    // A search sent to one of our addresses is answered with that address.
    const QHostAddress dest(datagram.destinationAddress().toIPv4Address());
    if (!dest.isNull() && !dest.isMulticast() && usable(dest.toString())) {
        // The destination must also belong to a listed interface, since the address is given to
        // the peer as one of ours.
        for (const LanInterface& nic : nics) {
            if (nic.addresses.contains(dest)) return dest;
        }
    }
    // A multicast search is answered with an address of the interface it came in on.
    QList<LocalIpCandidate> onIface, all;
    for (const LanInterface& nic : nics) {
        for (const QHostAddress& a : nic.addresses) {
            all.append({a.toString(), nic.name});
            // The datagram's index is unsigned and 0 when the system did not report one, so the
            // cast brings both sides to the same type.
            if (nic.index == int(datagram.interfaceIndex()))
                onIface.append({a.toString(), nic.name});
        }
    }
    if (auto ip = pickBestLocalIpForPeer(onIface, peer, usable)) return QHostAddress(*ip);
    // The wider choice below is only for an unknown interface (index 0). For a known one it could
    // name an address on a different network from the one the search came from.
    if (datagram.interfaceIndex() != 0)
        return std::nullopt;  // came in on an interface we do not serve
    if (auto ip = pickBestLocalIpForPeer(all, peer, usable)) return QHostAddress(*ip);
    return std::nullopt;
}

void SsdpResponder::_onReadyRead() {
    ssdp::readDatagrams(*_socket, [this](const QNetworkDatagram& d) {
        // Tested first and without a log line, because the shared port also receives the SSDP
        // traffic of other devices.
        if (!ssdp::isTvSearch(d.data())) return;
        const QHostAddress peer(d.senderAddress().toIPv4Address());
        // Uses the same LAN test as the search side, so peers outside the LAN learn neither
        // address nor port.
        if (!_settings.interfaces.isLanAddress(peer)) {
            trace(QStringLiteral("M-SEARCH from %1:%2 ignored (not a private peer)")
                      .arg(peer.toString())
                      .arg(d.senderPort()));
            return;
        }
        const auto reply = replyAddressFor(d);
        if (!reply) {
            trace(QStringLiteral("M-SEARCH from %1:%2 ignored (no private address faces it)")
                      .arg(peer.toString())
                      .arg(d.senderPort()));
            return;
        }
        trace(QStringLiteral("M-SEARCH from %1:%2 -> reply ip=%3")
                  .arg(peer.toString())
                  .arg(d.senderPort())
                  .arg(reply->toString()));
        const QByteArray answer =
            ssdp::tvReply(_usn, reply->toString(), _httpPort, _deviceName.value_or(QString()));
        // The answer goes straight to the port the search came from, not to the group;
        // SsdpDiscoveryClient listens on that very port.
        _socket->writeDatagram(answer, peer, quint16(d.senderPort()));
        emit answered(peer, quint16(d.senderPort()), *reply);
    });
}

}  // namespace korvane
