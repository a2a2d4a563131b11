#pragma once

#include "connection/lan_interfaces.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// The interface listing the remote-tunnel service hands to the native tunnel agent.
namespace network_helper {

// The selected interfaces with their IPv4 addresses.
[[nodiscard]] QList<LanInterface> getNics(const InterfaceSelection& interfaces);
// Every address of every interface whose name is not mobile-like, in listing order.
[[nodiscard]] QList<QHostAddress> getValidLanIp(const QList<LanInterface>& nics);
// Mobile data and tethering interfaces: the name contains "rmnet" or begins with "ccmni",
// "pdp", "usb" or "rndis" (case-sensitive).
[[nodiscard]] bool isMobileInterfaceName(const QString& name);
// "0x" and the address's 32-bit value in upper-case hex, at least 8 digits ("0xC0A80114"
// for 192.168.1.20). None, with the reason in `error`, for a text that is not four decimal
// parts ("Invalid IPv4: <text>").
[[nodiscard]] std::optional<QString> ipv4StringToUint32(const QString& text, QString* error = nullptr);

}  // namespace network_helper

}  // namespace korvane
