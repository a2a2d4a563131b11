/*
 * Answers SSDP searches over UDP as a simulated tuner would. A datagram arrives on the listening
 * socket, is parsed, matched against the targets the tuner serves, recorded and signalled, and
 * then answered with text built from the identity and the active faults. Answers leave from a
 * second socket when the tuner has an address of its own, otherwise from the listening one. The
 * object works from Qt signals and timers, so its thread needs an event loop.
 */
#include "tuner_ssdp_sim.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>

namespace korvane::sim {

namespace {

constexpr qint64 kMaxDatagram = 8192;

struct ParsedSearch {
    bool ok = false;
    QString st;
};

// A search as the tuner reads it: blank lines before the request line are skipped (the
// app's searches begin with two CR LF pairs), header names in any case, blanks after ":"
// optional.
ParsedSearch parseSearch(const QByteArray& bytes) {
    ParsedSearch out;
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    qsizetype i = 0;
    while (i < lines.size() && lines[i].trimmed().isEmpty()) ++i;
    if (i >= lines.size() || lines[i].trimmed() != QLatin1String("M-SEARCH * HTTP/1.1")) return out;
    QString man;
    for (++i; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        // Skips lines without a colon or without a name before it, the closing blank line among
        // them. The split is at the first colon, so a value such as "uuid:4d69" keeps its own.
        if (colon < 1) continue;
        const QString name = lines[i].left(colon).trimmed().toUpper();
        const QString value = lines[i].mid(colon + 1).trimmed();
        if (name == QLatin1String("ST")) out.st = value;
        if (name == QLatin1String("MAN")) man = value;
    }
    // The quotes belong to the MAN value: the same word without them does not count as a search.
    out.ok = man == QLatin1String("\"ssdp:discover\"") && !out.st.isEmpty();
    return out;
}

}  // namespace

TunerSsdpSim::TunerSsdpSim(QObject* parent) : QObject(parent) {}

TunerSsdpSim::~TunerSsdpSim() { stop(); }

bool TunerSsdpSim::start(const Options& options, QString* error) {
    stop();
    _options = options;
    _socket = std::make_unique<QUdpSocket>();
    if (!_socket->bind(options.listenAddress, options.port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (error)
            *error = QStringLiteral("bind %1:%2: %3")
                         .arg(options.listenAddress.toString())
                         .arg(options.port)
                         .arg(_socket->errorString());
        // An empty pointer is what marks the simulator as stopped for port() and moveTo().
        _socket.reset();
        return false;
    }
    if (options.group.isMulticast()) {
        QList<QNetworkInterface> joinOn;
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
            const bool loopback = nic.flags() & QNetworkInterface::IsLoopBack;
            // Without names the group is joined on the loopback interfaces alone; with names, on
            // those that exist here, and a name that matches none is passed over.
            if (options.joinOn.isEmpty() ? loopback : options.joinOn.contains(nic.name()))
                joinOn.append(nic);
        }
        for (const QNetworkInterface& nic : joinOn) {
            if (!_socket->joinMulticastGroup(options.group, nic)) {
                if (error)
                    *error = QStringLiteral("join %1 on %2: %3")
                                 .arg(options.group.toString(), nic.name(), _socket->errorString());
                _socket.reset();
                return false;
            }
        }
    }
    if (!options.address.isNull()) {
        // Port 0 lets the system choose the source port of the answers; the search port stays with
        // the listening socket.
        _replySocket = std::make_unique<QUdpSocket>();
        if (!_replySocket->bind(options.address, 0)) {
            if (error)
                *error = QStringLiteral("bind %1: %2")
                             .arg(options.address.toString(), _replySocket->errorString());
            stop();
            return false;
        }
    }
    connect(_socket.get(), &QUdpSocket::readyRead, this, &TunerSsdpSim::_onReadyRead);
    return true;
}

void TunerSsdpSim::stop() {
    if (_socket) _socket->close();
    if (_replySocket) _replySocket->close();
    _socket.reset();
    _replySocket.reset();
}

quint16 TunerSsdpSim::port() const { return _socket ? _socket->localPort() : 0; }

// While stopped this is a full start with the last options and the new address. While running, the
// new reply socket is bound before the old one is let go, so a failed bind leaves the old address
// in use.
bool TunerSsdpSim::moveTo(const QHostAddress& address, QString* error) {
    if (!_socket) {
        Options o = _options;
        o.address = address;
        return start(o, error);
    }
    // The listening socket stays: the port is never let go, so nothing can take it between
    // the old address and the new one.
    std::unique_ptr<QUdpSocket> reply;
    if (!address.isNull()) {
        reply = std::make_unique<QUdpSocket>();
        if (!reply->bind(address, 0)) {
            if (error)
                *error =
                    QStringLiteral("bind %1: %2").arg(address.toString(), reply->errorString());
            return false;
        }
    }
    _replySocket = std::move(reply);
    _options.address = address;
    return true;
}

// Picks the host for LOCATION: the configured address first, then the unicast address the search
// was sent to. A multicast search has no such address, so the first IPv4 address of the interface
// it came in on is taken, and loopback when there is none.
QString TunerSsdpSim::_ownHost(const QNetworkDatagram& datagram) const {
    if (!_options.address.isNull()) return _options.address.toString();
    const QHostAddress dest = datagram.destinationAddress();
    if (!dest.isNull() && !dest.isMulticast() && dest != QHostAddress::AnyIPv4)
        return dest.toString();
    const QNetworkInterface nic = QNetworkInterface::interfaceFromIndex(datagram.interfaceIndex());
    for (const QNetworkAddressEntry& e : nic.addressEntries()) {
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

QByteArray TunerSsdpSim::answer(const QString& searchTarget, const QString& host) const {
    const QString uuid = _faults.announcedUuid.isEmpty() ? _identity.uuid : _faults.announcedUuid;
    const QString model = _faults.otherModel.isEmpty() ? _identity.model : _faults.otherModel;
    const QString locationHost = _faults.locationHost.isEmpty() ? host : _faults.locationHost;
    const QString hostPort =
        _faults.noPortInLocation
            ? locationHost
            : QStringLiteral("%1:%2").arg(locationHost).arg(_identity.descriptionPort);
    const bool byUuid = searchTarget.startsWith(QLatin1String("uuid:"), Qt::CaseInsensitive);
    const QString st = byUuid ? QStringLiteral("uuid:") + uuid
                              : (searchTarget == QLatin1String("upnp:rootdevice")
                                     ? searchTarget
                                     : QStringLiteral("urn:dovrel-jp:device:Velkamo:1"));
    const QString usn =
        byUuid ? QStringLiteral("uuid:") + uuid : QStringLiteral("uuid:%1::%2").arg(uuid, st);
    const QList<std::pair<QString, QString>> headers{
        {QStringLiteral("CACHE-CONTROL"), QStringLiteral("max-age=1800")},
        {QStringLiteral("EXT"), QString()},
        {QStringLiteral("LOCATION"),
         QStringLiteral("http://%1/%2_%3.xml").arg(hostPort, model, _identity.serial)},
        {QStringLiteral("SERVER"), QStringLiteral("Linux/4.14 UPnP/1.0 Velkamo/1.0")},
        {QStringLiteral("ST"), st},
        {QStringLiteral("USN"), usn},
        {QStringLiteral("BOOTID.UPNP.ORG"), QStringLiteral("1")},
        {QStringLiteral("CONFIGID.UPNP.ORG"), QStringLiteral("1")},
    };
    QString text = QStringLiteral("HTTP/1.1 200 OK\r\n");
    for (const auto& [name, value] : headers) {
        const QString n = _faults.lowerCaseHeaders ? name.toLower() : name;
        text += value.isEmpty() ? n + QStringLiteral(":\r\n")
                                : n + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}

void TunerSsdpSim::_onReadyRead() {
    // The socket is checked again on each round because a slot of searchReceived may have called
    // stop().
    while (_socket && _socket->hasPendingDatagrams()) {
        if (_socket->pendingDatagramSize() > kMaxDatagram) {
            // Reading zero bytes still takes the datagram off the queue; left there, it would stay
            // first and the loop would not end.
            _socket->receiveDatagram(0);
            continue;
        }
        const QNetworkDatagram d = _socket->receiveDatagram(kMaxDatagram);
        if (!d.isValid()) continue;
        const ParsedSearch parsed = parseSearch(d.data());
        Search search{d.data(), d.senderAddress(), quint16(d.senderPort()), parsed.st, false};
        const QString st = parsed.st;
        // Matched against the real uuid even while a fault announces another one.
        const bool forUs =
            parsed.ok &&
            (st == QLatin1String("urn:dovrel-jp:device:Velkamo:1") ||
             st == QLatin1String("ssdp:all") || st == QLatin1String("upnp:rootdevice") ||
             st.compare(QStringLiteral("uuid:") + _identity.uuid, Qt::CaseInsensitive) == 0);
        search.answered = forUs && !_faults.silent;
        // Recorded and signalled before any answer goes out, searches for others and malformed
        // ones too.
        _searches.append(search);
        emit searchReceived(search);
        if (!search.answered) continue;
        const QByteArray reply = answer(st, _ownHost(d));
        const QHostAddress to = d.senderAddress();
        const quint16 toPort = quint16(d.senderPort());
        QPointer<TunerSsdpSim> self(this);
        auto send = [self, reply, to, toPort] {
            // After stop() a delayed answer is dropped; after moveTo() it leaves by the socket in
            // use then but still names the old host, since its text was fixed on arrival.
            if (!self || !self->_socket) return;
            QUdpSocket* out = self->_replySocket ? self->_replySocket.get() : self->_socket.get();
            out->writeDatagram(reply, to, toPort);
        };
        for (int i = 0; i < qMax(1, _faults.repeat); ++i) {
            if (_faults.delayMs > 0) {
                // With a delay of 100 and a repeat of 3 the answers leave after about 100, 120 and
                // 140 ms.
                QTimer::singleShot(_faults.delayMs + i * 20, this, send);
            } else {
                send();
            }
        }
    }
}

}  // namespace korvane::sim
