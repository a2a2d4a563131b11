/*
 * Sends one SSDP search datagram from a private IPv4 address of this machine, and supplies the
 * computer's name. The call without arguments gathers the interfaces and the configured target and
 * passes them to the two-argument one, which picks a source address, binds a temporary socket to
 * it and sends.
 */
#include "ui/local_network_prompt.h"

#include "core/app_config.h"
#include "host/device_methods.h"

#include <QNetworkInterface>
#include <QUdpSocket>

namespace korvane::ui {

QList<NetInterfaceInfo> systemNetInterfaces() {
    QList<NetInterfaceInfo> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        NetInterfaceInfo info;
        info.name = i.name();
        for (const QNetworkAddressEntry& e : i.addressEntries()) info.addresses << e.ip();
        out << info;
    }
    return out;
}

bool isPrivateIPv4(const QHostAddress& address) {
    bool ok = false;
    const quint32 v = address.toIPv4Address(&ok);
    if (!ok || address.protocol() != QAbstractSocket::IPv4Protocol) return false;
    const int a = static_cast<int>(v >> 24);
    const int b = static_cast<int>((v >> 16) & 0xFF);
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::optional<QHostAddress> pickLocalNetworkAddress(const QList<NetInterfaceInfo>& interfaces,
                                                    bool allowLoopback) {
    for (const NetInterfaceInfo& i : interfaces) {
        for (const QHostAddress& a : i.addresses) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            if (a.isLinkLocal()) continue;
            if (a.isLoopback()) {
                if (allowLoopback) return a;
                continue;
            }
            if (isPrivateIPv4(a)) return a;
        }
    }
    return std::nullopt;
}

QByteArray localNetworkPermissionDatagram() {
    return QByteArrayLiteral(
        "M-SEARCH * HTTP/1.1\r\n"
        "HOST: 239.255.255.250:1900\r\n"
        "MAN: \"ssdp:discover\"\r\n"
        "MX: 1\r\n"
        "ST: ssdp:all\r\n"
        "\r\n");
}

LocalNetworkPromptTarget LocalNetworkPromptTarget::fromConfig() {
    const AppConfig& c = AppConfig::instance();
    LocalNetworkPromptTarget t;
    const QHostAddress group(
        c.string(QStringLiteral("discovery/ssdp_group"), QStringLiteral("239.255.255.250")));
    // Text that does not parse as an address leaves the default group in place.
    if (!group.isNull()) t.group = group;
    t.port = c.port(QStringLiteral("discovery/ssdp_port"), t.port);
    // The same interface setting as tuner discovery: loopback counts when it is selected.
    const QStringList interfaces = c.string(QStringLiteral("discovery/interfaces"), QString())
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& i : interfaces) {
        // "eth0, loopback" splits into "eth0" and " loopback"; without the trim the second would
        // not match.
        if (i.trimmed() == QLatin1String("loopback")) t.allowLoopback = true;
    }
    return t;
}

std::optional<QHostAddress> promptLocalNetworkPermissionOnce(
    const QList<NetInterfaceInfo>& interfaces, const LocalNetworkPromptTarget& target) {
    const std::optional<QHostAddress> from =
        pickLocalNetworkAddress(interfaces, target.allowLoopback);
    if (!from) return std::nullopt;
    QUdpSocket socket;
    // Port 0 lets the system choose a free port, while the address fixes the sending interface's
    // address to the one returned.
    if (!socket.bind(*from, 0)) return std::nullopt;
    const QByteArray datagram = localNetworkPermissionDatagram();
    const qint64 sent = socket.writeDatagram(datagram, target.group, target.port);
    socket.close();
    // A failed write gives -1, which differs from the size too.
    if (sent != datagram.size()) return std::nullopt;
    return from;
}

void promptLocalNetworkPermissionOnce() {
    (void)promptLocalNetworkPermissionOnce(systemNetInterfaces(),
                                           LocalNetworkPromptTarget::fromConfig());
}

QString myDeviceName(host::DeviceMethods& device) {
    const QString name = device.getDeviceName().trimmed();
    // The name is trimmed first, so one made only of spaces also gets the fallback.
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

QString myDeviceName() {
    host::LinuxDeviceMethods device;
    return myDeviceName(device);
}

}  // namespace korvane::ui
