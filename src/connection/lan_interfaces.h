#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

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
    [[nodiscard]] static InterfaceSelection loopbackOnly() { return parse(QStringLiteral("loopback")); }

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

}  // namespace korvane
