#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// The computer's LAN side as discovery, the hand-off and the remote tunnel see it: which
// interfaces are used, their IPv4 addresses, and the rules that pick and judge addresses.

// One network interface with its IPv4 addresses, in the platform's order.
struct LanInterface {
    QString name;
    int index = 0;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// Which interfaces the LAN services (tuner discovery, the TV hand-off) use: the setting
// "discovery/interfaces", a comma-separated list of
//   "default"   the machine's interfaces with their IPv4 addresses, without loopback and
//               link-local addresses (the rule the app has always used; also an empty value);
//   "loopback"  the loopback interface, so that tests and the demo run on one machine;
//   a loopback address ("127.0.0.1"): the loopback interface, but only that address on it,
//               so that a test can have a loopback peer that does not count as a LAN one;
//   any other   the interface of that name (not loopback).
// Addresses are still filtered by each service's own rules (private IPv4, mobile-like
// names); a loopback address counts as a LAN address only when "loopback" is selected.
class InterfaceSelection final {
  public:
    InterfaceSelection() = default;  // "default"
    [[nodiscard]] static InterfaceSelection parse(const QString& text);
    [[nodiscard]] static InterfaceSelection fromConfig();
    [[nodiscard]] static InterfaceSelection loopbackOnly() {
        return parse(QStringLiteral("loopback"));
    }

    [[nodiscard]] bool includesDefault() const { return _default; }
    [[nodiscard]] bool includesLoopback() const { return _loopback; }
    [[nodiscard]] const QStringList& names() const { return _names; }
    // The loopback addresses given one by one; empty when all of loopback is selected.
    [[nodiscard]] const QList<QHostAddress>& loopbackAddresses() const { return _loopbackOnly; }

    // The selected interfaces that are up, each with its IPv4 addresses (link-local ones
    // left out), in the platform's order.
    [[nodiscard]] QList<LanInterface> list() const;

    // A private IPv4 address (10/8, 172.16/12, 192.168/16), or a loopback address when
    // loopback (or that address) is selected. Used both for local addresses and for peers.
    [[nodiscard]] bool isLanAddress(const QHostAddress& address) const;

  private:
    bool _default = true;
    bool _loopback = false;
    QStringList _names;
    QList<QHostAddress> _loopbackOnly;
};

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
[[nodiscard]] std::optional<QString> ipv4StringToUint32(const QString& text,
                                                        QString* error = nullptr);

}  // namespace network_helper

}  // namespace korvane
