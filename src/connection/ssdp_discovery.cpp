/*
 * Searches the LAN for TV editions by sending SSDP searches from one UDP socket per interface and
 * collecting the answers. Each discover call creates its own Run, a child of the client, so
 * searches share no sockets or results. Within a Run, timers drive _step for each socket while
 * readyRead feeds _onDatagram, which filters answers through parseAnswer into one common list.
 * When the last running socket ends, _finish hands that list to the callback and the Run deletes
 * itself. Everything relies on a running event loop.
 */
#include "connection/ssdp_discovery.h"

#include "connection/ssdp_message.h"
#include "connection/ssdp_socket.h"
#include "core/logger.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("SsdpDiscovery");
void trace(const QString& line) {
    Logger::trace(QStringLiteral("[SsdpDiscovery] ") + line, kCategory);
}

}  // namespace

// Checks the status line and the search target before anything else, so `seenKey` is written only
// for a TV's answer. A missing or unusable LOCATION or name does not reject the answer; the
// candidate then carries an empty location or the name "no name".
std::optional<TvCandidate> SsdpDiscoveryClient::parseAnswer(const QByteArray& datagram,
                                                            const QHostAddress& sender,
                                                            QString* seenKey) {
    const QString text = QString::fromUtf8(datagram);  // malformed sequences become U+FFFD
    if (!text.startsWith(QLatin1String("HTTP/1.1 200 OK"))) return std::nullopt;
    const QHash<QString, QString> headers = ssdp::parseHeaders(text);
    // The value is lower-cased to match the lower-case literal, because the responder sends the
    // target in mixed case.
    if (headers.value(QStringLiteral("ST")).toLower() !=
        QLatin1String("urn:dovrel-jp:app:velkamotv:1")) {
        return std::nullopt;
    }
    const QString usn = headers.value(QStringLiteral("USN"));
    const QString location = headers.value(QStringLiteral("LOCATION"));
    if (seenKey) {
        // Presence decides, not content: an empty USN still wins over LOCATION. With neither
        // header the key is the address and a bare "|", so such answers from one address count as
        // one TV.
        const QString id = headers.contains(QStringLiteral("USN"))        ? usn
                           : headers.contains(QStringLiteral("LOCATION")) ? location
                                                                          : QString();
        *seenKey = sender.toString() + QLatin1Char('|') + id;
    }
    TvCandidate c;
    c.address = sender;
    if (!headers.contains(QStringLiteral("LOCATION"))) {
        c.location = QUrl();
    } else {
        const QUrl u(location, QUrl::TolerantMode);
        if (u.isValid() && !u.isEmpty()) c.location = u;
    }
    const auto name = headers.constFind(QStringLiteral("X-FRIENDLY-NAME"));
    // Reverses the percent-encoding that tvReply applies to the device name.
    c.friendlyName = name == headers.constEnd() ? QStringLiteral("no name")
                                                : QUrl::fromPercentEncoding(name->toUtf8());
    return c;
}

// One call of `discover`: the sockets of every interface, the shared results and seen keys.
class SsdpDiscoveryClient::Run final : public QObject {
  public:
    Run(const LanSettings& settings, const Timing& timing,
        std::function<void(const QList<TvCandidate>&)> done, QObject* parent)
        : QObject(parent), _settings(settings), _timing(timing), _done(std::move(done)) {}

    // Picks at most one address per interface and starts a socket on each. The ways out without
    // any socket still go through _finish, so the caller gets an empty list instead of waiting
    // forever.
    void start() {
        struct Target {
            QString name;
            QHostAddress address;
        };
        QList<Target> targets;
        QStringList described;
        for (const LanInterface& nic : _settings.interfaces.list()) {
            for (const QHostAddress& a : nic.addresses) {
                if (_settings.interfaces.isLanAddress(a)) {
                    targets.append({nic.name, a});
                    described.append(nic.name + QLatin1Char(':') + a.toString());
                    // One address is enough; a second on the same interface would only repeat the
                    // search there.
                    break;
                }
            }
        }
        trace(QStringLiteral("discover start: ifaces=[%1]")
                  .arg(described.join(QStringLiteral(", "))));
        if (targets.isEmpty()) {
            // Without a private interface no TV edition could be reached; nothing is sent
            // on other networks.
            trace(QStringLiteral("no private iface, nothing searched"));
            QTimer::singleShot(0, this, [this] { _finish(); });
            return;
        }
        for (const Target& t : targets) _startSocket(t.name, t.address);
        // Reached with zero when, for example, every bind failed; no _end call would then bring
        // the search to its close.
        if (_running == 0) QTimer::singleShot(0, this, [this] { _finish(); });
    }

  private:
    struct Socket {
        QString name;
        std::unique_ptr<QUdpSocket> udp;
        // `pass` counts finished passes. `sent` counts the sends of the current pass and goes one
        // beyond sendsPerPass to mark that the listening wait has been started.
        int pass = 0;
        int sent = 0;
        bool ended = false;
    };

    // The upper bound is exclusive, so a range of 90 gives 0 to 89; a range of 0 turns the jitter
    // off.
    int _jitter(int range) { return range > 0 ? int(_random.bounded(range)) : 0; }

    void _startSocket(const QString& name, const QHostAddress& bind) {
        auto s = std::make_shared<Socket>();
        s->name = name;
        s->udp = std::make_unique<QUdpSocket>();
        trace(QStringLiteral("iface=%1 bind=%2 start").arg(name, bind.toString()));
        // Port 0 lets the system choose a free port; answers come back to it because it is the
        // source port of the search. A failed bind returns before _running is raised, so this
        // interface is not waited for.
        if (!s->udp->bind(bind, 0)) {
            trace(
                QStringLiteral("iface=%1 error: bind failed: %2").arg(name, s->udp->errorString()));
            return;
        }
        // Our own searches come back over loopback only when loopback is in use (tests and
        // the demo, where sender and TV share one machine).
        s->udp->setSocketOption(QAbstractSocket::MulticastLoopbackOption,
                                _settings.interfaces.includesLoopback() ? 1 : 0);
        if (_settings.groupIsMulticast()) {
            QString error;
            // Selects the interface by which multicast leaves, so that each socket searches its
            // own network. A failure is tolerated and the search goes out by the system's choice.
            if (!ssdp::setMulticastInterface(*s->udp, bind, &error)) {
                trace(QStringLiteral("iface=%1 multicastIf set failed (ignored): %2")
                          .arg(name, error));
            }
        }
        QUdpSocket* raw = s->udp.get();
        // The handler is connected before the first send, so that an early answer finds it in
        // place. The raw pointer stays valid because _sockets owns the socket for the life of the
        // Run.
        connect(raw, &QUdpSocket::readyRead, this, [this, raw, name] {
            ssdp::readDatagrams(*raw, [&](const QNetworkDatagram& d) { _onDatagram(name, d); });
        });
        ++_running;
        _sockets.push_back(s);
        _step(s);
    }

    // The three passes: sends with short pauses, a listening wait, then a growing pause.
    void _step(const std::shared_ptr<Socket>& s) {
        // A timer set before the socket ended may still fire; it must not send on a closed socket.
        if (s->ended) return;
        if (s->sent < _timing.sendsPerPass) {
            if (s->udp->writeDatagram(ssdp::tvSearchDatagram(), _settings.ssdpGroup,
                                      _settings.ssdpPort) < 0) {
                trace(QStringLiteral("iface=%1 error: send failed: %2")
                          .arg(s->name, s->udp->errorString()));
                _end(s);
                return;
            }
            ++s->sent;
            const int pause = _timing.sendPauseMs + _jitter(_timing.sendPauseJitterMs);
            QTimer::singleShot(pause, this, [this, s] { _step(s); });
            return;
        }
        // With three sends per pass, `sent` runs 0, 1, 2 for the sends, is 3 here and becomes 4.
        // The next call then falls through to the end of the pass.
        if (s->sent == _timing.sendsPerPass) {
            ++s->sent;  // the listening wait of this pass
            QTimer::singleShot(_timing.listenMs, this, [this, s] { _step(s); });
            return;
        }
        const int pass = s->pass++;
        s->sent = 0;
        if (pass + 1 >= _timing.passes) {
            trace(QStringLiteral("iface=%1 done").arg(s->name));
            _end(s);
            return;
        }
        // The shift doubles the pause: 400 ms after pass 0 and 800 ms after pass 1. Pass 2 is the
        // last by default and has returned above.
        const int backoff = (_timing.backoffMs << pass) + _jitter(_timing.backoffJitterMs);
        QTimer::singleShot(backoff, this, [this, s] { _step(s); });
    }

    void _onDatagram(const QString& name, const QNetworkDatagram& d) {
        if (!_settings.interfaces.isLanAddress(d.senderAddress())) return;
        QString key;
        // Rebuilding the sender from its IPv4 value gives the key and the candidate the plain IPv4
        // form of the address.
        const auto candidate =
            parseAnswer(d.data(), QHostAddress(d.senderAddress().toIPv4Address()), &key);
        // A TV may answer each of the nine default searches, and on several interfaces; the shared
        // set keeps the first answer only.
        if (!candidate || _seen.contains(key)) return;
        _seen.insert(key);
        trace(QStringLiteral("iface=%1 response from %2 name=%3")
                  .arg(name, candidate->address.toString(), candidate->friendlyName));
        _results.append(*candidate);
    }

    void _end(const std::shared_ptr<Socket>& s) {
        if (s->ended) return;
        // Set before _running is lowered, so a repeated call cannot count the same socket twice.
        s->ended = true;
        s->udp->disconnect(this);
        s->udp->close();
        if (--_running == 0) _finish();
    }

    void _finish() {
        trace(QStringLiteral("discover done: found=%1").arg(_results.size()));
        auto done = std::move(_done);
        const QList<TvCandidate> results = _results;
        deleteLater();
        // The callback is bound to the client, not to this Run, which may already be deleted by
        // then. If the client is destroyed first, the callback is not called.
        if (done) QTimer::singleShot(0, parent(), [done, results] { done(results); });
    }

    LanSettings _settings;
    Timing _timing;
    std::function<void(const QList<TvCandidate>&)> _done;
    std::vector<std::shared_ptr<Socket>> _sockets;
    QList<TvCandidate> _results;
    QSet<QString> _seen;
    QRandomGenerator _random{QRandomGenerator::securelySeeded()};
    // Sockets started and not yet ended; reaching zero in _end finishes the search.
    int _running = 0;
};

SsdpDiscoveryClient::SsdpDiscoveryClient(LanSettings settings, QObject* parent)
    : QObject(parent), _settings(std::move(settings)) {}

SsdpDiscoveryClient::~SsdpDiscoveryClient() = default;

void SsdpDiscoveryClient::discover(std::function<void(const QList<TvCandidate>&)> done) {
    auto* run = new Run(_settings, _timing, std::move(done), this);
    run->start();
}

}  // namespace korvane
