#include "connection/network_utils.h"

#include "connection/lan_interfaces.h"

#include <QStringList>

#include <array>

namespace korvane {

namespace {

// The integer reader of the texts: an optional sign and decimal digits, no range check.
std::optional<std::array<qint64, 4>> readIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    std::array<qint64, 4> out{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        out[i] = parts[i].toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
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
        if (!wired && (n.contains(QLatin1String("eth")) || n.contains(QLatin1String("en")))) wired = c.ip;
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

std::optional<QString> pickLocalIpForPeer(const QString& peer, const InterfaceSelection& interfaces) {
    QList<LocalIpCandidate> candidates;
    for (const LanInterface& nic : interfaces.list()) {
        for (const QHostAddress& a : nic.addresses) candidates.append({a.toString(), nic.name});
    }
    return pickBestLocalIpForPeer(candidates, peer);
}

}  // namespace korvane
