/*
 * Finds tuners on the local network by SSDP and decides whether the saved tuner is reachable. The
 * open scan sends on all candidate interfaces at once and feeds a DeviceNotifier until a timer or
 * a cancel ends it. The paired check reads the saved tuner, searches for its uuid one interface
 * after another, confirms a differing answer by its serial, falls back to a TCP probe of the saved
 * address, and then stores the outcome. Each operation is a QObject owned, directly or through its
 * parent, by the controller; it works from the event loop and deletes itself when finished.
 */
#include "connection/discover_device.h"

#include "connection/lan_addresses.h"
#include "connection/ssdp_message.h"
#include "connection/ssdp_socket.h"
#include "connection/tuner_identity_probe.h"
#include "core/app_preferences.h"
#include "core/logger.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("device_search");
const QString kTag = QStringLiteral("[kr][DiscoverDevice]");
const QString kDiag = QStringLiteral("[kr][DiscoverDevice][diag]");
const QString kPaired = QStringLiteral("[kr][DiscoverDevice] [paired only] ");
// The open scan compares addresses on this length whatever netmask the interface really has.
constexpr int kSubnetPrefixLength = 24;

void trace(const QString& line) { Logger::trace(line, kCategory); }

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

QString describeList(const QList<DiscoveredDevice>& devices) {
    QStringList parts;
    for (const DiscoveredDevice& d : devices) parts.append(d.describe());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Sender and LOCATION host agree. Datagrams on an IPv4 socket carry IPv4 senders, but a
// mapped form is compared by value too.
bool sameHost(const QHostAddress& sender, const QHostAddress& host) {
    bool a = false, b = false;
    const quint32 x = sender.toIPv4Address(&a);
    const quint32 y = host.toIPv4Address(&b);
    if (a && b) return x == y;
    return sender.isEqual(host, QHostAddress::TolerantConversion);
}

// Creates a socket bound to `local` with a system port, joined to the SSDP group on
// `iface` and sending its multicast from `local`. Only the bind can fail; the group and
// interface options are logged when they cannot be set. A unicast "group" (tests) is sent
// to directly.
std::unique_ptr<QUdpSocket> openSearchSocket(const LanSettings& settings, const LanInterface& iface,
                                             const QHostAddress& local, const QString& logPrefix,
                                             int multicastTtl, QString* bindError) {
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(local, 0)) {
        *bindError = socket->errorString();
        return nullptr;
    }
    // The open scan passes 2; the paired search passes 0, which leaves the socket's own default in
    // place.
    if (multicastTtl > 0)
        socket->setSocketOption(QAbstractSocket::MulticastTtlOption, multicastTtl);
    if (settings.groupIsMulticast()) {
        if (!socket->joinMulticastGroup(settings.ssdpGroup,
                                        QNetworkInterface::interfaceFromIndex(iface.index))) {
            trace(logPrefix + QStringLiteral("joinMulticast warning for %1: %2")
                                  .arg(local.toString(), socket->errorString()));
        }
        QString error;
        if (!ssdp::setMulticastInterface(*socket, local, &error)) {
            trace(
                logPrefix +
                QStringLiteral("set multicast if warning for %1: %2").arg(local.toString(), error));
        }
    }
    return socket;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DeviceNotifier

void DeviceNotifier::_set(DeviceState state) {
    // The new state is stored before the signal goes out, so a directly connected listener that
    // reads state() sees it. Such a listener runs inside this call and may even cancel the scan,
    // which is why the scan code guards against re-entry.
    _state = std::move(state);
    emit changed(_state);
}

// Drops the devices of the previous scan, so labels start again from 1.
void DeviceNotifier::startScan() { _set({DiscoveryStatus::scanning, {}}); }

// Adds a device once per uuid; a second one with a known uuid changes nothing and emits nothing,
// even if its address differs. The label counts from the list: with two devices present the next
// becomes number 3. The port is set here, overriding whatever the caller filled in.
void DeviceNotifier::addDevice(const DiscoveredDevice& device) {
    for (const DiscoveredDevice& d : _state.devices) {
        if (d.uuid == device.uuid) return;
    }
    DeviceState next{DiscoveryStatus::success, _state.devices};
    DiscoveredDevice labelled = device;
    labelled.label = QStringLiteral("デバイス") + QString::number(next.devices.size() + 1);
    labelled.port = DiscoveredDevice::kWebPort;
    next.devices.append(labelled);
    _set(std::move(next));
}

void DeviceNotifier::failScan() { _set({DiscoveryStatus::failed, {}}); }

// Keeps the devices and changes only the status, so a page can still list them after the scan.
// After failScan() the list is empty, and the failed status is visible only until this call
// replaces it.
void DeviceNotifier::endScan() { _set({DiscoveryStatus::idle, _state.devices}); }

// ---------------------------------------------------------------------------------------
// The open scan

class DeviceScanController::OpenScan final : public QObject {
  public:
    // The id is the start time in milliseconds and serves only to tell scans apart in the log. The
    // two timers are wired here but started elsewhere: the overall limit in start(), the idle
    // grace when a new device arrives.
    OpenScan(DeviceScanController* owner, MountedCheck mounted, std::function<void()> done)
        : QObject(owner),
          _owner(owner),
          _mounted(std::move(mounted)),
          _done(std::move(done)),
          _id(QDateTime::currentMSecsSinceEpoch()) {
        _overall.setSingleShot(true);
        _idle.setSingleShot(true);
        connect(&_overall, &QTimer::timeout, this, [this] {
            trace(_diag() + QStringLiteral("global timeout after %1 ms, devices=%2")
                                .arg(_owner->_ctx.settings.scanLimitMs)
                                .arg(_notifier().state().devices.size()));
            complete();
        });
        connect(&_idle, &QTimer::timeout, this, [this] {
            trace(_diag() + QStringLiteral("idle grace of %1 ms elapsed, devices=%2")
                                .arg(_owner->_ctx.settings.scanIdleGraceMs)
                                .arg(_notifier().state().devices.size()));
            complete();
        });
    }

    // Opens one socket per candidate address and sends the search from each. An interface whose
    // bind or send fails is skipped and the others carry on.
    void start() {
        const LanSettings& settings = _owner->_ctx.settings;
        trace(kDiag + QStringLiteral(" === discoverDevices START scanId=%1 deviceNames=[%2] ===")
                          .arg(_id)
                          .arg(settings.servicedModels.join(QStringLiteral(", "))));
        _notifier().startScan();
        const QList<Candidate> candidates = _owner->candidates();
        if (candidates.isEmpty()) {
            trace(_diag() + QStringLiteral("no candidate interfaces found"));
            if (_notifier().state().devices.isEmpty()) _notifier().failScan();
            _notifier().endScan();
            // Marked completed at once so that a cancel does nothing more. The end is reported
            // from the event loop, so the owner's callback does not run inside discoverDevices().
            _completed = true;
            QTimer::singleShot(0, this, [this] { _owner->_scanEnded(this); });
            return;
        }
        // Started before any socket is opened: if every bind or send fails, no answer can start
        // the idle timer, and this limit is what ends the scan.
        _overall.start(settings.scanLimitMs);
        const QByteArray datagram = ssdp::openScanDatagram();
        for (const Candidate& c : candidates) {
            // Sending can be interrupted: a listener of the notifier may already have cancelled
            // the scan when startScan() emitted its state.
            if (_owner->_cancelled || _completed) break;
            const int prefix = kSubnetPrefixLength;
            QString error;
            auto socket = openSearchSocket(settings, c.iface, c.local, _diag(), 2, &error);
            if (!socket) {
                trace(_diag() +
                      QStringLiteral("bind failed for %1: %2").arg(c.local.toString(), error));
                continue;
            }
            QUdpSocket* raw = socket.get();
            const QHostAddress local = c.local;
            connect(raw, &QUdpSocket::readyRead, this, [this, raw, local, prefix] {
                ssdp::readDatagrams(
                    *raw, [&](const QNetworkDatagram& d) { _onDatagram(d, local, prefix); });
            });
            connect(raw, &QUdpSocket::errorOccurred, this, [this, raw, local] {
                trace(_diag() + QStringLiteral("socket stream error for %1: %2")
                                    .arg(local.toString(), raw->errorString()));
            });
            if (raw->writeDatagram(datagram, settings.ssdpGroup, settings.ssdpPort) < 0) {
                trace(_diag() + QStringLiteral("send failed for %1: %2")
                                    .arg(local.toString(), raw->errorString()));
                // The handlers are cut before closing, because the socket is destroyed at the end
                // of this pass and was not added to the open ones.
                raw->disconnect(this);
                raw->close();
                continue;
            }
            _sockets.push_back(std::move(socket));
        }
    }

    // Completes the scan once: on cancel, at the overall limit, or after the idle grace.
    void complete() {
        // The flag is set before _finish() runs, because the notifier signals sent there can lead
        // a listener back into cancel() and so into this method.
        if (_completed) return;
        _completed = true;
        _finish();
    }

    [[nodiscard]] bool completed() const { return _completed; }

  private:
    // The controller's constructor fills in a notifier when the context has none, so this pointer
    // is set.
    DeviceNotifier& _notifier() { return *_owner->_ctx.devices; }
    // Without a check the page counts as shown.
    bool _isMounted() const { return !_mounted || _mounted(); }
    QString _diag() const { return kDiag + QStringLiteral("[%1] ").arg(_id); }

    // Takes an answer only if its model is a serviced one, its LOCATION host is an IP literal on
    // the receiving interface's /24 and equals the sender, and it carries a uuid. Anything else is
    // dropped and the scan goes on.
    void _onDatagram(const QNetworkDatagram& datagram, const QHostAddress& local, int prefix) {
        if (_owner->_cancelled || _completed) return;
        const QString text = QString::fromUtf8(datagram.data());
        const auto location = ssdp::matchLocation(text);
        if (!location) return;
        if (!_owner->_ctx.settings.servicedModels.contains(location->model)) return;
        const auto host = parseIpLiteral(location->host);
        if (!host) return;
        if (!isSameSubnet(local, *host, prefix)) {
            trace(_diag() + QStringLiteral("host %1 not in same subnet as %2/%3, skip")
                                .arg(location->host, local.toString())
                                .arg(prefix));
            return;
        }
        if (!sameHost(datagram.senderAddress(), *host)) {
            trace(_diag() + QStringLiteral("answer from %1 names another host %2, skip")
                                .arg(datagram.senderAddress().toString(), location->host));
            return;
        }
        const auto uuid = ssdp::matchUuid(text);
        if (!uuid) return;
        DiscoveredDevice device;
        device.uuid = *uuid;
        device.address = *host;
        // Model and serial are joined by an underscore, so model "M1" with serial "123" is kept as
        // "M1_123". The saved serial is compared in this same form.
        device.deviceSerial = location->model + QLatin1Char('_') + location->serial;
        trace(_diag() + QStringLiteral("discovered %1 uuid=%2 from %3 (peer=%4:%5)")
                            .arg(location->serial, *uuid, local.toString(),
                                 datagram.senderAddress().toString())
                            .arg(datagram.senderPort()));
        const QString key = QStringLiteral("uuid:") + *uuid;
        // Repeated answers stop here and do not restart the idle timer, so a tuner that answers
        // several times cannot prolong the scan.
        if (_seen.contains(key)) return;
        _seen.insert(key);
        if (_isMounted()) _notifier().addDevice(device);
        // The grace runs from the latest new device. With 1000 ms, new devices at 200 and 900 ms
        // end the scan at 1900 ms, unless the overall limit comes first. Until a first device is
        // found, only the overall limit applies.
        _idle.start(_owner->_ctx.settings.scanIdleGraceMs);
    }

    void _finish() {
        _overall.stop();
        _idle.stop();
        // A listener of the notifier may end the scan from within a datagram handler: the
        // sockets are closed now and deleted once that handler has returned.
        for (auto& s : _sockets) {
            s->disconnect(this);
            s->close();
            s.release()->deleteLater();
        }
        _sockets.clear();
        const QList<DiscoveredDevice>& devices = _notifier().state().devices;
        trace(kDiag +
              QStringLiteral(" === discoverDevices END scanId=%1 found=%2 %3 cancelled=%4 ===")
                  .arg(_id)
                  .arg(devices.size())
                  .arg(describeList(devices), boolText(_owner->_cancelled)));
        // Failure is signalled before the end, so listeners see failed and then idle. If the page
        // is gone, the notifier is left untouched.
        if (_isMounted() && _notifier().state().devices.isEmpty()) {
            trace(_diag() + QStringLiteral("scan fail (no devices found)"));
            _notifier().failScan();
        }
        if (_isMounted()) _notifier().endScan();
        // Comes last: the controller lets go of this scan and schedules its deletion.
        _owner->_scanEnded(this);
    }

    friend class DeviceScanController;
    DeviceScanController* _owner;
    MountedCheck _mounted;
    // The scan never calls this itself; _scanEnded() moves it out and posts it.
    std::function<void()> _done;
    qint64 _id;
    QTimer _overall, _idle;
    // Holds the uuids already handled in this scan, kept apart from the notifier's list, which is
    // not filled while the page is gone.
    QSet<QString> _seen;
    std::vector<std::unique_ptr<QUdpSocket>> _sockets;
    bool _completed = false;
};

// ---------------------------------------------------------------------------------------
// The paired search on one interface

class DeviceScanController::IfaceSearch final : public QObject {
  public:
    using Done = std::function<void(std::optional<DiscoveredDevice>)>;

    // Keeps a reference to the controller's context, so the search must not outlive the
    // controller; the caller ensures this by giving it a parent.
    IfaceSearch(const DiscoveryContext& ctx, Candidate candidate, QString uuid, Done done)
        : _ctx(ctx), _c(std::move(candidate)), _uuid(std::move(uuid)), _done(std::move(done)) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] {
            trace(kPaired + QStringLiteral("timeout on %1").arg(_c.local.toString()));
            _complete(std::nullopt);
        });
    }

    // Sends one search for the uuid and waits for a matching answer until the timer fires. A
    // failed bind, a socket error or a failed send ends this interface at once, without waiting.
    void start() {
        const QString local = _c.local.toString();
        QString error;
        _socket = openSearchSocket(_ctx.settings, _c.iface, _c.local, kPaired, 0, &error);
        if (!_socket) {
            trace(kPaired + QStringLiteral("bind failed for %1: %2").arg(local, error));
            _complete(std::nullopt);
            return;
        }
        _timer.start(_ctx.settings.pairedWaitMs);
        connect(_socket.get(), &QUdpSocket::readyRead, this, [this] {
            ssdp::readDatagrams(*_socket, [this](const QNetworkDatagram& d) { _onDatagram(d); });
        });
        connect(_socket.get(), &QUdpSocket::errorOccurred, this, [this] {
            trace(kPaired + QStringLiteral("socket error on %1: %2")
                                .arg(_c.local.toString(), _socket->errorString()));
            _complete(std::nullopt);
        });
        if (_socket->writeDatagram(ssdp::pairedSearchDatagram(_uuid), _ctx.settings.ssdpGroup,
                                   _ctx.settings.ssdpPort) < 0) {
            trace(kPaired +
                  QStringLiteral("send failed for %1: %2").arg(local, _socket->errorString()));
            // A failed send may also have raised the socket's error signal. _complete() acts only
            // on the first call, so the result is reported once.
            _complete(std::nullopt);
        }
    }

  private:
    // Each check that fails merely returns, leaving the socket open, so a later datagram can still
    // be the right one until the timer ends the wait. Unlike the open scan, it makes no subnet
    // comparison.
    void _onDatagram(const QNetworkDatagram& datagram) {
        if (_finished) return;
        const QString text = QString::fromUtf8(datagram.data());
        const QString local = _c.local.toString();
        trace(kPaired + QStringLiteral("response on %1 from %2:%3 (%4bytes): %5")
                            .arg(local, datagram.senderAddress().toString())
                            .arg(datagram.senderPort())
                            .arg(datagram.data().size())
                            .arg(text.left(200)));
        // A cheap first filter that drops most foreign traffic; the exact comparison of the
        // announced uuid follows below.
        if (!text.contains(_uuid, Qt::CaseInsensitive)) return;
        const auto location = ssdp::matchLocation(text);
        if (!location) {
            trace(kTag + QStringLiteral("[!] LOCATION error: ") + text.left(200));
            return;
        }
        if (!_ctx.settings.servicedModels.contains(location->model)) {
            trace(kTag + QStringLiteral(
                             "[!] response from %1 ignored (model=%2 not in serviced device list)")
                             .arg(local, location->model));
            return;
        }
        // A datagram that merely mentions the uuid is not the tuner's answer: the uuid it
        // announces must be the one searched for, or the search goes on.
        const auto uuid = ssdp::matchUuid(text);
        if (!uuid || uuid->compare(_uuid, Qt::CaseInsensitive) != 0) {
            trace(kPaired + QStringLiteral(
                                "response from %1 announces uuid %2, not the searched one; ignored")
                                .arg(datagram.senderAddress().toString(),
                                     uuid.value_or(QStringLiteral("(none)"))));
            return;
        }
        const auto host = parseIpLiteral(location->host);
        if (!host) {
            trace(kPaired + QStringLiteral("listen error: LOCATION host is not an IP address: ") +
                  location->host);
            return;
        }
        if (!sameHost(datagram.senderAddress(), *host)) {
            trace(kPaired + QStringLiteral("response from %1 names another host %2; ignored")
                                .arg(datagram.senderAddress().toString(), location->host));
            return;
        }
        DiscoveredDevice device;
        // The uuid is taken as the tuner wrote it; its letter case may differ from the searched
        // one, since the comparison ignores case.
        device.uuid = *uuid;
        device.address = *host;
        device.deviceSerial = location->model + QLatin1Char('_') + location->serial;
        device.port = _ctx.settings.tunerWebPort;
        trace(kPaired + QStringLiteral("found on %1").arg(local));
        _complete(device);
    }

    // Ends the search with a device or with nothing. The socket is only closed here, because this
    // may run inside one of its own signals; it is destroyed together with the search.
    void _complete(std::optional<DiscoveredDevice> result) {
        if (_finished) return;
        _finished = true;
        _timer.stop();
        if (_socket) {
            _socket->disconnect(this);
            _socket->close();
        }
        // Report after the current socket callback has returned.
        QTimer::singleShot(0, this, [this, result] {
            // The callback is moved to a local and deletion is scheduled before it is called, so
            // nothing of this object is needed once the callback has started.
            Done done = std::move(_done);
            deleteLater();
            if (done) done(result);
        });
    }

    const DiscoveryContext& _ctx;
    Candidate _c;
    QString _uuid;
    Done _done;
    QTimer _timer;
    std::unique_ptr<QUdpSocket> _socket;
    bool _finished = false;
};

// ---------------------------------------------------------------------------------------
// The paired search: one interface after the other; the first device found is the answer.

class DeviceScanController::PairedSearch final : public QObject {
  public:
    using Done = std::function<void(std::optional<DiscoveredDevice>)>;

    PairedSearch(DeviceScanController* owner, QList<Candidate> list, QString uuid, qint64 id,
                 Done done)
        : QObject(owner),
          _owner(owner),
          _list(std::move(list)),
          _uuid(std::move(uuid)),
          _id(id),
          _done(std::move(done)) {}

    // Starts the search on the next candidate; the previous one has already reported nothing.
    // Interfaces are never searched in parallel, so three silent candidates with a wait of 1000 ms
    // each take about 3000 ms before the result is none.
    void next() {
        if (_index >= _list.size()) {
            trace(kDiag + QStringLiteral(" === discoverPairedDeviceOnly END scanId=%1 result=null "
                                         "(all ifaces timed out) ===")
                              .arg(_id));
            _finish(std::nullopt);
            return;
        }
        const Candidate c = _list[_index++];
        // The result arrives later from the event loop, so the callback checks that this object
        // still exists before touching it.
        QPointer<PairedSearch> self(this);
        auto* search = new IfaceSearch(
            _owner->_ctx, c, _uuid, [self, c](std::optional<DiscoveredDevice> found) {
                if (!self) return;
                if (!found) {
                    self->next();
                    return;
                }
                trace(kDiag +
                      QStringLiteral(
                          " === discoverPairedDeviceOnly END scanId=%1 result=%2 iface=%3 ===")
                          .arg(self->_id)
                          .arg(found->describe(), c.iface.name));
                self->_finish(found);
            });
        // Tied to this object so that destroying the controller also ends the interface search
        // that is running.
        search->setParent(this);
        search->start();
    }

  private:
    // Callbacks run from the event loop, never from inside a socket or timer of ours, so a
    // caller may destroy the controller in them.
    void _finish(std::optional<DiscoveredDevice> result) {
        Done done = std::move(_done);
        deleteLater();
        // Posted with the controller as context, because this object is about to be deleted. If
        // the controller goes first, the callback is dropped.
        if (done) QTimer::singleShot(0, _owner, [done, result] { done(result); });
    }

    DeviceScanController* _owner;
    QList<Candidate> _list;
    QString _uuid;
    qint64 _id;
    Done _done;
    qsizetype _index = 0;
};

// ---------------------------------------------------------------------------------------
// The paired re-discovery

class DeviceScanController::PairedCheck final : public QObject {
  public:
    PairedCheck(DeviceScanController* owner, MountedCheck mounted,
                std::optional<DiscoveredDevice> pre, std::function<void(bool)> done)
        : QObject(owner),
          _owner(owner),
          _mounted(std::move(mounted)),
          _pre(std::move(pre)),
          _done(std::move(done)) {}

    // Loads the saved tuner and chooses the way to verify it. All three values, uuid, address and
    // serial, must be present and not empty; if one is missing the state becomes tunerless and no
    // search is made.
    void start() {
        trace(kDiag + QStringLiteral(" === checkPairedDevice2 START preDiscovered=%1 ===")
                          .arg(_pre ? _pre->describe() : QStringLiteral("null")));
        const AppPreferences& prefs = AppPreferences::instance();
        const auto u = prefs.getString(prefkeys::connectedUuid);
        const auto i = prefs.getString(prefkeys::connectedIp);
        const auto s = prefs.getString(prefkeys::connectedSerial);
        if (!u || !i || !s || u->isEmpty() || i->isEmpty() || s->isEmpty()) {
            _setState(KrConnectionState::tunerless);
            _result();
            return;
        }
        _uuid = *u;
        _savedIpText = *i;
        // Stays empty when the saved text is not an IP literal. The search by uuid still runs
        // then, but a found device counts as moved and the TCP fallback is not possible.
        _savedIp = parseIpLiteral(*i);
        _savedSerial = *s;
        // A device handed in with another uuid is ignored, and the normal search runs instead.
        if (_pre && _pre->uuid == _uuid) {
            trace(kTag + QStringLiteral(" reuse pre-discovered device (skip duplicate M-SEARCH)"));
            _onFound(*_pre);
            return;
        }
        QPointer<PairedCheck> self(this);
        _owner->discoverPairedDeviceOnly(_uuid, [self](std::optional<DiscoveredDevice> found) {
            if (!self) return;
            if (found) {
                self->_onFound(*found);
            } else {
                self->_tcpFallback();
            }
        });
    }

  private:
    bool _isMounted() const { return !_mounted || _mounted(); }
    // A missing hook means that no outside connection is active.
    bool _outside() const {
        return _owner->_ctx.link.outsideConnected && _owner->_ctx.link.outsideConnected();
    }
    KrConnectionState _state() const {
        return _owner->_ctx.link.connectionState ? _owner->_ctx.link.connectionState()
                                                 : KrConnectionState::standby;
    }
    void _setState(KrConnectionState s) {
        // The setter is called only on a real change, so repeated checks with the same outcome do
        // not notify again.
        if (_state() == s) return;
        if (_owner->_ctx.link.setConnectionState) _owner->_ctx.link.setConnectionState(s);
    }

    // A tuner answered the paired search (or was handed in). Unless it is exactly the saved
    // one, it must confirm the saved serial before it replaces the saved address or serial.
    void _onFound(const DiscoveredDevice& found) {
        // Address and full serial both match what is saved, so nothing would be replaced and no
        // request to the tuner is needed.
        if (_savedIp && found.address == *_savedIp && found.deviceSerial == _savedSerial) {
            _publish(found);
            return;
        }
        trace(kTag + QStringLiteral(" %1 differs from the saved %2@%3; confirming its serial")
                         .arg(found.describe(), _savedSerial, _savedIpText));
        QPointer<PairedCheck> self(this);
        _confirm(found, [self, found](bool ok) {
            if (!self) return;
            if (ok) {
                self->_publish(found);
            } else {
                trace(kTag + QStringLiteral(" %1 did not confirm the saved serial; not taken")
                                 .arg(found.describe()));
                self->_tcpFallback();
            }
        });
    }

    // The tuner at the device's address must answer its device information with the serial
    // the device carries; at another address than the saved one that must also be the saved
    // serial, so that only the same tuner is followed to a new address.
    void _confirm(const DiscoveredDevice& device, std::function<void(bool)> done) {
        TunerIdentityProbe* probe = _owner->_ctx.identity;
        if (!probe) {
            trace(kTag + QStringLiteral(" no device-information probe; cannot confirm ") +
                  device.describe());
            // Without a probe nothing can be confirmed, so only an exact match with the saved
            // tuner is accepted.
            done(false);
            return;
        }
        const QString announced = device.serialNumber();
        const bool moved = !_savedIp || device.address != *_savedIp;
        const QString saved = DiscoveredDevice::serialNumberOf(_savedSerial);
        // The callback captures copies and no pointer to this object, so it may arrive after the
        // check is gone; the caller's own callback tests for that.
        probe->getDeviceInfo(device.toHttpUrl(), [done, announced, moved,
                                                  saved](const dovur::v1::XKrcGetDeviceInfo& r) {
            const QString serial = QString::fromStdString(r.serial());
            const bool ok = r.resultcode() == 0 && !serial.isEmpty() && serial == announced &&
                            (!moved || serial == saved);
            if (!ok) {
                trace(kTag +
                      QStringLiteral(
                          " device information: resultCode=%1 serial=%2 (announced %3, saved %4)")
                          .arg(r.resultcode())
                          .arg(serial, announced, saved));
            }
            done(ok);
        });
    }

    // Last resort when the search found nothing or its answer was not confirmed: it tries to
    // connect to the saved address. It gives up without opening a connection while the outside
    // connection is active, when the saved address cannot be parsed, or when no local interface
    // shares its /24.
    void _tcpFallback() {
        if (_outside()) {
            trace(kTag +
                  QStringLiteral(
                      " M-SEARCH failed, outside connection is active -> do not use TCP fallback"));
            _publish(std::nullopt);
            return;
        }
        if (!_savedIp) {
            trace(kTag +
                  QStringLiteral(
                      " checkPairedDevice: all catch: saved address is not an IP address: ") +
                  _savedIpText);
            _publish(std::nullopt);
            return;
        }
        // The fallback is only ever taken towards an address on one of our own /24s, so
        // nothing is probed elsewhere.
        if (!_owner->hasSameSubnetInterface(_savedIpText)) {
            trace(kTag +
                  QStringLiteral(
                      " no local interface is on the same subnet as %1 -> do not use TCP fallback "
                      "(likely a different network segment)")
                      .arg(_savedIpText));
            _publish(std::nullopt);
            return;
        }
        _probe = std::make_unique<QTcpSocket>();
        _probeTimer.setSingleShot(true);
        QTcpSocket* socket = _probe.get();
        auto finish = [this](bool connected, const QString& error) {
            // Connect, error and timeout all lead here; whichever comes first empties _probe, and
            // later ones return at once.
            if (!_probe) return;
            _probeTimer.stop();
            // Disconnected before the abort, so that signals raised by it do not come back here.
            // Deletion is deferred because this may be running inside one of the socket's own
            // signals.
            _probe->disconnect(this);
            _probe->abort();
            _probe.release()->deleteLater();
            if (!connected) {
                trace(kTag + QStringLiteral(" checkPairedDevice: all catch: ") + error);
                _publish(std::nullopt);
                return;
            }
            // An open port only shows that something answers there. The device is therefore built
            // from the saved values and must confirm that serial before it is published.
            DiscoveredDevice probed;
            probed.uuid = _uuid;
            probed.address = *_savedIp;
            probed.deviceSerial = _savedSerial;
            probed.port = _owner->_ctx.settings.tunerWebPort;
            QPointer<PairedCheck> self(this);
            _confirm(probed, [self, probed](bool ok) {
                if (!self) return;
                if (ok) {
                    trace(kTag + QStringLiteral(" fallback to TCP-probed device ") +
                          probed.describe());
                    self->_publish(probed);
                } else {
                    trace(kTag +
                          QStringLiteral(" TCP-probed device did not confirm the saved serial"));
                    self->_publish(std::nullopt);
                }
            });
        };
        connect(socket, &QTcpSocket::connected, this, [finish] { finish(true, {}); });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [finish, socket] { finish(false, socket->errorString()); });
        connect(&_probeTimer, &QTimer::timeout, this, [this, finish] {
            finish(false, QStringLiteral("connect to port %1 timed out")
                              .arg(_owner->_ctx.settings.tunerProbePort));
        });
        // The timer runs before the connect begins, so each outcome, an immediate error included,
        // finds it active and stops it.
        _probeTimer.start(_owner->_ctx.settings.probeConnectTimeoutMs);
        socket->connectToHost(*_savedIp, _owner->_ctx.settings.tunerProbePort);
    }

    // Takes the final device, or none. If a device was found while the outside connection is
    // active, that connection is closed first and storing waits for its callback, since _result()
    // reads the tunnel state.
    void _publish(std::optional<DiscoveredDevice> found) {
        if (found && _outside()) {
            Logger::trace(
                QStringLiteral("[connection][kr][DiscoverDevice] checkPairedDevice: outside on"),
                kCategory);
            if (_owner->_ctx.link.disconnectOutside) {
                QPointer<PairedCheck> self(this);
                _owner->_ctx.link.disconnectOutside(
                    [](const QString& text) { trace(QStringLiteral("[kr] callback-> ") + text); },
                    [self, found] {
                        if (self) self->_store(found);
                    });
                return;
            }
        }
        _store(found);
    }

    // A found device replaces the saved serial and address, and the connected list is set to it
    // alone; the saved uuid is not rewritten. This happens even if the page is gone. When nothing
    // was found, the list is emptied only if the page is shown and no outside connection is
    // active.
    void _store(const std::optional<DiscoveredDevice>& found) {
        ConnectedDevicesNotifier& connected = *_owner->_ctx.connected;
        if (found) {
            AppPreferences& prefs = AppPreferences::instance();
            prefs.setString(prefkeys::connectedSerial, found->deviceSerial);
            prefs.setString(prefkeys::connectedIp, found->address.toString());
            connected.set({*found});
            _setState(KrConnectionState::connectLan);
            trace(kTag + QStringLiteral(" connect device [%1] new-ip :[%2]")
                             .arg(found->deviceSerial, found->address.toString()));
        } else if (_isMounted() && !_outside()) {
            trace(kTag + QStringLiteral(" clear device []"));
            connected.set({});
        }
        _result();
    }

    // The outcome, read from the connected list and the tunnel.
    void _result() {
        bool ok = false;
        if (_isMounted()) {
            ConnectedDevicesNotifier& connected = *_owner->_ctx.connected;
            const bool outside = _outside();
            if (!outside && connected.value().isEmpty()) {
                connected.set({});
                // Tunerless is set only when no serial is saved. A saved tuner that merely did not
                // answer leaves the connection state as it was.
                if (DeviceScanController::getSavedDevice().deviceSerial.isEmpty()) {
                    _setState(KrConnectionState::tunerless);
                }
            } else {
                // The LAN state is claimed only without a tunnel; with one active, the result is
                // true and the state is not touched.
                if (!outside) _setState(KrConnectionState::connectLan);
                ok = true;
            }
        }
        auto done = std::move(_done);
        deleteLater();
        if (done) QTimer::singleShot(0, _owner, [done, ok] { done(ok); });
    }

    DeviceScanController* _owner;
    MountedCheck _mounted;
    std::optional<DiscoveredDevice> _pre;
    std::function<void(bool)> _done;
    QString _uuid, _savedIpText, _savedSerial;
    std::optional<QHostAddress> _savedIp;
    // Set only while a connection attempt is open; the first outcome takes it away.
    std::unique_ptr<QTcpSocket> _probe;
    QTimer _probeTimer;
};

// ---------------------------------------------------------------------------------------
// DeviceScanController

DeviceScanController::DeviceScanController(DiscoveryContext context, QObject* parent)
    : QObject(parent), _ctx(std::move(context)) {
    // Notifiers missing from the context are created here with the controller as parent, so the
    // rest of the code can use both pointers without testing them.
    if (!_ctx.devices) _ctx.devices = new DeviceNotifier(this);
    if (!_ctx.connected) {
        _ctx.connected = new ConnectedDevicesNotifier();
        _ctx.connected->setParent(this);
    }
}

// Deletes the scan directly instead of cancelling it, so the notifier gets no further signal and
// the scan's callback is not called. It is done here because child objects are otherwise deleted
// only after the members, the context among them, are gone.
DeviceScanController::~DeviceScanController() {
    // A page that goes away takes its scan with it: the scan state is left as it was, as
    // for any scan whose page is no longer shown.
    delete _scan;
    _scan = nullptr;
}

// Starts a new open scan. One that is still running is completed first, so its callback still
// comes, from the event loop.
void DeviceScanController::discoverDevices(MountedCheck mounted, std::function<void()> done) {
    if (_scan) cancel();
    if (mounted && !mounted()) {
        // Here the callback runs inside the call itself, unlike the callback of a scan that was
        // started.
        if (done) done();
        return;
    }
    // Cleared after the cancel above, which set it; otherwise the new scan would stop before
    // sending and ignore every answer.
    _cancelled = false;
    // Stored before start(), so that a listener reacting to the first state change can already
    // cancel this scan.
    _scan = new OpenScan(this, std::move(mounted), std::move(done));
    _scan->start();
}

void DeviceScanController::cancel() {
    // Stays set until the next scan begins. It concerns only the open scan; paired searches do not
    // look at it.
    _cancelled = true;
    if (_scan) _scan->complete();
}

void DeviceScanController::_scanEnded(OpenScan* scan) {
    // A new scan may have taken the place of one whose end was still queued; the pointer is
    // cleared only if it still refers to the scan that ended.
    if (_scan == scan) _scan = nullptr;
    auto done = std::move(scan->_done);
    scan->deleteLater();
    if (done) QTimer::singleShot(0, this, std::move(done));
}

DiscoveredDevice DeviceScanController::getSavedDevice() { return saved_tuner::read(); }

void DeviceScanController::saveDevice(const DiscoveredDevice& device) {
    saved_tuner::write(device);
}

void DeviceScanController::checkPairedDevice2(MountedCheck mounted,
                                              std::optional<DiscoveredDevice> preDiscovered,
                                              std::function<void(bool)> done) {
    // Each call gets its own check, so several may run side by side. The check deletes itself
    // after it has its result.
    auto* check =
        new PairedCheck(this, std::move(mounted), std::move(preDiscovered), std::move(done));
    check->start();
}

void DeviceScanController::discoverPairedDeviceOnly(
    const QString& uuid, std::function<void(std::optional<DiscoveredDevice>)> done) {
    const qint64 id = QDateTime::currentMSecsSinceEpoch();
    trace(kDiag + QStringLiteral(" === discoverPairedDeviceOnly START scanId=%1 uuid=%2 ===")
                      .arg(id)
                      .arg(uuid));
    // Logs each interface, including those that candidates() will leave out, so the log shows why
    // one was not searched.
    const QString prefix = QStringLiteral("[%1][connection] ").arg(kCategory);
    for (const LanInterface& nic : _ctx.settings.interfaces.list()) {
        Logger::trace(prefix + QStringLiteral("iface=%1 mobile=%2")
                                   .arg(nic.name, boolText(isMobileIfaceName(nic.name))),
                      kCategory);
        for (const QHostAddress& a : nic.addresses) {
            Logger::trace(prefix + QStringLiteral("  addr type=IPv4 %1 private=%2")
                                       .arg(a.toString(), boolText(isPrivateIp(a))),
                          kCategory);
        }
    }
    const QList<Candidate> list = candidates();
    trace(kTag + QStringLiteral(" [paired only] candidate iface count: %1").arg(list.size()));
    if (list.isEmpty()) {
        trace(kDiag +
              QStringLiteral(
                  " === discoverPairedDeviceOnly END scanId=%1 result=null (no candidates) ===")
                  .arg(id));
        // Posted so that the caller's callback does not run before this method has returned, just
        // as when a search is made.
        QTimer::singleShot(0, this, [done] {
            if (done) done(std::nullopt);
        });
        return;
    }
    auto* search = new PairedSearch(this, list, uuid, id, std::move(done));
    search->next();
}

bool DeviceScanController::isPrivateIp(const QHostAddress& address) {
    // An IPv6 address, even a mapped one, is not counted as private here.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) return false;
    return isPrivateIPv4(address.toString());
}

// "rmnet" matches anywhere in the name, the others only at its start: "rmnet_data0" and "usb0" are
// mobile, "wlan0" and "eth0" are not.
bool DeviceScanController::isMobileIfaceName(const QString& name) {
    if (name.contains(QLatin1String("rmnet"))) return true;
    for (const char* p :
         {"ccmni", "pdp", "usb", "rndis", "utun", "ipsec", "awdl", "llw", "bridge", "p2p"}) {
        if (name.startsWith(QLatin1String(p))) return true;
    }
    return false;
}

bool DeviceScanController::isSameSubnet(const QHostAddress& local, const QHostAddress& peer,
                                        int prefixLength) {
    if (local.protocol() != QAbstractSocket::IPv4Protocol ||
        peer.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    const quint32 mask =
        prefixLength <= 0
            ? 0u
            : (prefixLength >= 32 ? 0xFFFFFFFFu : (0xFFFFFFFFu << (32 - prefixLength)));
    return (local.toIPv4Address() & mask) == (peer.toIPv4Address() & mask);
}

// Gives one entry per LAN address, not per interface: an interface with two such addresses is
// searched twice, each time from a socket bound to one of them.
QList<DeviceScanController::Candidate> DeviceScanController::candidates() const {
    QList<Candidate> out;
    for (const LanInterface& nic : _ctx.settings.interfaces.list()) {
        if (isMobileIfaceName(nic.name)) continue;
        for (const QHostAddress& a : nic.addresses) {
            if (_ctx.settings.interfaces.isLanAddress(a)) out.append({nic, a});
        }
    }
    return out;
}

bool DeviceScanController::hasSameSubnetInterface(const QString& address) const {
    // Goes through all interfaces, including those with mobile names that candidates() skips, and
    // compares on a /24. With no interfaces the answer is false, so the TCP fallback is not taken.
    for (const LanInterface& nic : _ctx.settings.interfaces.list()) {
        for (const QHostAddress& a : nic.addresses) {
            if (isSameSubnet24(a.toString(), address)) return true;
        }
    }
    return false;
}

}  // namespace korvane
