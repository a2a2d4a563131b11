/*
 * Turns the interface setting into a selection, lists the matching IPv4 addresses of this machine,
 * and judges or picks addresses. parse fills the selection, list applies it to the interfaces that
 * are up, and isLanAddress applies its loopback part to an address, local or peer. The
 * private-range and same-/24 rules work on text and share one reader of four dotted integers.
 * pickLocalIpForPeer feeds the listing to them in the platform's order, which therefore settles
 * ties. The helpers at the end work from the same listing, drop mobile-like names and format
 * addresses as hex.
 */
#include "connection/lan_addresses.h"

#include "core/app_config.h"

#include <QNetworkInterface>
#include <QStringList>

#include <array>

namespace korvane {

// ---------------------------------------------------------------------------------------
// Interface selection

InterfaceSelection InterfaceSelection::parse(const QString& text) {
    InterfaceSelection s;
    const QStringList tokens = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (tokens.isEmpty()) return s;
    // Naming anything switches the default off, so "eth0" selects that interface alone, while
    // "default,loopback" selects both groups.
    s._default = false;
    bool wholeLoopback = false;
    for (const QString& raw : tokens) {
        const QString t = raw.trimmed();
        if (t.isEmpty()) continue;
        if (t == QLatin1String("default")) {
            s._default = true;
        } else if (t == QLatin1String("loopback")) {
            s._loopback = true;
            wholeLoopback = true;
        } else if (const QHostAddress a(t);
                   a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback()) {
            s._loopback = true;
            if (!s._loopbackOnly.contains(a)) s._loopbackOnly.append(a);
        } else if (!s._names.contains(t)) {
            s._names.append(t);
        }
    }
    if (wholeLoopback) s._loopbackOnly.clear();
    // A text of blanks and commas, such as " , ", passes the empty check above but selects
    // nothing, so the default is restored here.
    if (!s._loopback && s._names.isEmpty()) s._default = true;
    return s;
}

InterfaceSelection InterfaceSelection::fromConfig() {
    return parse(AppConfig::instance().string(QStringLiteral("discovery/interfaces"), QString()));
}

QList<LanInterface> InterfaceSelection::list() const {
    QList<LanInterface> out;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : all) {
        if (!(nic.flags() & QNetworkInterface::IsUp)) continue;
        const bool isLoopback = (nic.flags() & QNetworkInterface::IsLoopBack) != 0;
        bool selected = false;
        if (isLoopback) {
            selected = _loopback;
        } else {
            // The default covers names too, so "default,eth0" selects every non-loopback interface
            // that is up. A name must match exactly, case included.
            selected = _default || _names.contains(nic.name());
        }
        if (!selected) continue;
        LanInterface li;
        li.name = nic.name();
        li.index = nic.index();
        li.loopback = isLoopback;
        for (const QNetworkAddressEntry& e : nic.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            if (a.isLinkLocal()) continue;
            // Loopback addresses are taken from the loopback interface alone, even if another
            // interface carries one.
            if (a.isLoopback() && !isLoopback) continue;
            if (isLoopback && !_loopbackOnly.isEmpty()) {
                // The chosen addresses that lie on this interface's loopback net.
                for (const QHostAddress& only : _loopbackOnly) {
                    if (only.isInSubnet(a, e.prefixLength()) && !li.addresses.contains(only))
                        li.addresses.append(only);
                }
                continue;
            }
            li.addresses.append(a);
        }
        // An interface left without addresses is omitted, so each returned entry has at least one.
        if (!li.addresses.isEmpty()) out.append(li);
    }
    return out;
}

bool InterfaceSelection::isLanAddress(const QHostAddress& address) const {
    bool ok = false;
    const QHostAddress v4(address.toIPv4Address(&ok));
    if (!ok) return false;
    if (v4.isLoopback())
        return _loopback && (_loopbackOnly.isEmpty() || _loopbackOnly.contains(v4));
    return isPrivateIPv4(v4.toString());
}

// ---------------------------------------------------------------------------------------
// Address rules

namespace {

// The integer reader of the texts: an optional sign and decimal digits, no range check.
std::optional<std::array<qint64, 4>> readIpv4(const QString& text) {
    // Empty parts are kept, so "10..0.1" counts four parts and then fails on the empty one, which
    // does not convert.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    std::array<qint64, 4> out{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        out[i] = parts[i].toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        // The conversion tolerates surrounding whitespace, so a part such as " 10" is rejected
        // here.
        for (const QChar c : parts[i]) {
            if (c.isSpace()) return std::nullopt;
        }
    }
    return out;
}

}  // namespace

bool isPrivateIPv4(const QString& text) {
    const auto n = readIpv4(text);
    if (!n) return false;
    const auto& v = *n;
    return v[0] == 10 || (v[0] == 192 && v[1] == 168) || (v[0] == 172 && v[1] >= 16 && v[1] <= 31);
}

bool isSameSubnet24(const QString& a, const QString& b) {
    const auto x = readIpv4(a);
    const auto y = readIpv4(b);
    if (!x || !y) return false;
    return (*x)[0] == (*y)[0] && (*x)[1] == (*y)[1] && (*x)[2] == (*y)[2];
}

std::optional<QString> pickBestLocalIpForPeer(const QList<LocalIpCandidate>& candidates,
                                              const QString& peer,
                                              const std::function<bool(const QString&)>& usable) {
    // The fallback refuses loopback, so a caller that wants loopback candidates has to pass its
    // own test.
    const auto ok = usable ? usable : std::function<bool(const QString&)>(isPrivateIPv4);
    for (const LocalIpCandidate& c : candidates) {
        if (ok(c.ip) && isSameSubnet24(c.ip, peer)) return c.ip;
    }
    QList<LocalIpCandidate> priv;
    for (const LocalIpCandidate& c : candidates) {
        if (ok(c.ip)) priv.append(c);
    }
    if (priv.size() == 1) return priv.front().ip;
    std::optional<QString> wired, wireless;
    for (const LocalIpCandidate& c : priv) {
        const QString n = c.iface.toLower();
        // The match is anywhere in the lower-cased name: "enp3s0" is wired, "wlan0" wireless. A
        // name such as "br0" is neither and is reached only through the last fallback.
        if (!wired && (n.contains(QLatin1String("eth")) || n.contains(QLatin1String("en"))))
            wired = c.ip;
        if (!wireless && (n.contains(QLatin1String("wlan")) || n.contains(QLatin1String("wifi")) ||
                          n.contains(QLatin1String("wl")))) {
            wireless = c.ip;
        }
    }
    if (wired) return wired;
    if (wireless) return wireless;
    if (!priv.isEmpty()) return priv.front().ip;
    return std::nullopt;
}

std::optional<QString> pickLocalIpForPeer(const QString& peer,
                                          const InterfaceSelection& interfaces) {
    QList<LocalIpCandidate> candidates;
    for (const LanInterface& nic : interfaces.list()) {
        for (const QHostAddress& a : nic.addresses) candidates.append({a.toString(), nic.name});
    }
    return pickBestLocalIpForPeer(candidates, peer);
}

// ---------------------------------------------------------------------------------------
// The tunnel agent's interface listing

namespace network_helper {

QList<LanInterface> getNics(const InterfaceSelection& interfaces) { return interfaces.list(); }

QList<QHostAddress> getValidLanIp(const QList<LanInterface>& nics) {
    QList<QHostAddress> out;
    for (const LanInterface& nic : nics) {
        // A tethering interface can carry a private address, which the range rule would accept, so
        // it is left out by name.
        if (isMobileInterfaceName(nic.name)) continue;
        for (const QHostAddress& a : nic.addresses) out.append(a);
    }
    return out;
}

bool isMobileInterfaceName(const QString& name) {
    if (name.contains(QLatin1String("rmnet"))) return true;
    for (const char* p : {"ccmni", "pdp", "usb", "rndis"}) {
        if (name.startsWith(QLatin1String(p))) return true;
    }
    return false;
}

std::optional<QString> ipv4StringToUint32(const QString& text, QString* error) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        if (error) *error = QStringLiteral("Invalid IPv4: ") + text;
        return std::nullopt;
    }
    quint64 value = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok, 10);
        if (!ok) {
            if (error) *error = QStringLiteral("Invalid radix-10 number: ") + parts[i];
            return std::nullopt;
        }
        value |= quint64(n) << (8 * (3 - i));
    }
    return QStringLiteral("0x") +
           QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace network_helper

}  // namespace korvane
