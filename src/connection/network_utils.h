#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class InterfaceSelection;

// One local address with the interface that carries it.
struct LocalIpCandidate {
    QString ip;     // IPv4 text
    QString iface;  // interface name
    friend bool operator==(const LocalIpCandidate&, const LocalIpCandidate&) = default;
};

// The local address to use towards `peer`, chosen among every address of the selected
// interfaces by pickBestLocalIpForPeer; none when this computer has no private address.
[[nodiscard]] std::optional<QString> pickLocalIpForPeer(const QString& peer,
                                                        const InterfaceSelection& interfaces);

// The choice among candidates, first rule that gives an address wins: the first usable one
// on the peer's /24; the only usable one; the first wired one ("eth", "en" in the name)
// before the first wireless one ("wlan", "wifi", "wl"); the first usable one; none.
// "Usable" is isPrivateIPv4 unless the caller says otherwise (loopback for tests).
[[nodiscard]] std::optional<QString> pickBestLocalIpForPeer(
    const QList<LocalIpCandidate>& candidates, const QString& peer,
    const std::function<bool(const QString&)>& usable = {});

// IPv4 texts: four "."-separated decimal integers (no range check). 10/8, 192.168/16 and
// 172.16 to 172.31 are private. Anything else, IPv6 included, is false.
[[nodiscard]] bool isPrivateIPv4(const QString& text);
// Both IPv4 texts with equal first three numbers.
[[nodiscard]] bool isSameSubnet24(const QString& a, const QString& b);

}  // namespace korvane
