#include "connection/lan_interfaces.h"

#include "core/app_config.h"
#include "connection/network_utils.h"

#include <QNetworkInterface>

namespace korvane {

InterfaceSelection InterfaceSelection::parse(const QString& text) {
    InterfaceSelection s;
    const QStringList tokens = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (tokens.isEmpty()) return s;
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
        } else if (const QHostAddress a(t); a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback()) {
            s._loopback = true;
            if (!s._loopbackOnly.contains(a)) s._loopbackOnly.append(a);
        } else if (!s._names.contains(t)) {
            s._names.append(t);
        }
    }
    if (wholeLoopback) s._loopbackOnly.clear();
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
            if (a.isLoopback() && !isLoopback) continue;
            if (isLoopback && !_loopbackOnly.isEmpty()) {
                // The chosen addresses that lie on this interface's loopback net.
                for (const QHostAddress& only : _loopbackOnly) {
                    if (only.isInSubnet(a, e.prefixLength()) && !li.addresses.contains(only)) li.addresses.append(only);
                }
                continue;
            }
            li.addresses.append(a);
        }
        if (!li.addresses.isEmpty()) out.append(li);
    }
    return out;
}

bool InterfaceSelection::isLanAddress(const QHostAddress& address) const {
    bool ok = false;
    const QHostAddress v4(address.toIPv4Address(&ok));
    if (!ok) return false;
    if (v4.isLoopback()) return _loopback && (_loopbackOnly.isEmpty() || _loopbackOnly.contains(v4));
    return isPrivateIPv4(v4.toString());
}

}  // namespace korvane
