#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace korvane::host {
class DeviceMethods;
}

namespace korvane::ui {

// One network interface as the discovery helpers see it.
struct NetInterfaceInfo {
    QString name;
    QList<QHostAddress> addresses;
};

// The machine's interfaces that are up, in the system's order.
[[nodiscard]] QList<NetInterfaceInfo> systemNetInterfaces();

// 10/8, 172.16/12 or 192.168/16.
[[nodiscard]] bool isPrivateIPv4(const QHostAddress& address);

// The first private IPv4 address of the interfaces, in their order and their addresses'
// order, skipping loopback and link-local addresses (loopback is accepted only with
// `allowLoopback`, which tests and the loopback demo set).
[[nodiscard]] std::optional<QHostAddress> pickLocalNetworkAddress(
    const QList<NetInterfaceInfo>& interfaces, bool allowLoopback = false);

// The SSDP search that makes the system ask for local-network access.
[[nodiscard]] QByteArray localNetworkPermissionDatagram();

struct LocalNetworkPromptTarget {
    QHostAddress group{QStringLiteral("239.255.255.250")};
    quint16 port = 1900;
    bool allowLoopback = false;
    // From the configuration: "discovery/ssdp_group", "discovery/ssdp_port", and loopback
    // when "discovery/interfaces" selects it.
    [[nodiscard]] static LocalNetworkPromptTarget fromConfig();
};

// Sends the search once from the chosen address and closes the socket at once; no answer is
// read and errors are swallowed. Returns the address it sent from, or none when it sent
// nothing. Keeps no memory between calls.
std::optional<QHostAddress> promptLocalNetworkPermissionOnce(
    const QList<NetInterfaceInfo>& interfaces, const LocalNetworkPromptTarget& target);
// With the machine's interfaces and the configured target.
void promptLocalNetworkPermissionOnce();

// The name of this computer for pairing, "Mac" when the host gives none.
[[nodiscard]] QString myDeviceName(host::DeviceMethods& device);
[[nodiscard]] QString myDeviceName();

}  // namespace korvane::ui
