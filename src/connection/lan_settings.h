#pragma once

#include "connection/lan_addresses.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace korvane {

// Where and how the LAN services search: every outside address is a setting, so tests and
// the demo run on loopback with ephemeral ports. `fromConfig` reads the configuration file:
//   discovery/interfaces   which interfaces (see InterfaceSelection), default the LAN rule
//   discovery/ssdp_group   the SSDP group, default 239.255.255.250 (a unicast address is
//                          sent to directly, without a group to join)
//   discovery/ssdp_port    the SSDP port, default 1900
//   discovery/models       the serviced tuner models, comma separated
//   discovery/probe_port   the tuner's general protocol port that the TCP probe tries, 50051
//   tuner/http_port        the tuner's web port (8000), the port of the tuner once found
// The time limits are fixed; tests shorten them on the value.
struct LanSettings {
    static constexpr const char* kDefaultModel = "KRV-100";

    InterfaceSelection interfaces;
    QHostAddress ssdpGroup{QStringLiteral("239.255.255.250")};
    quint16 ssdpPort = 1900;
    QStringList servicedModels{QString::fromLatin1(kDefaultModel)};
    quint16 tunerProbePort = 50051;
    int tunerWebPort = 8000;  // "tuner/http_port": the port of a tuner found on the LAN

    int scanLimitMs = 20000;           // an open scan lasts at most this long
    int scanIdleGraceMs = 7000;        // and ends this long after the latest new tuner
    int pairedWaitMs = 3000;           // the paired search's wait per interface
    int probeConnectTimeoutMs = 2000;  // the TCP probe's connect limit

    [[nodiscard]] static LanSettings fromConfig();
    [[nodiscard]] bool groupIsMulticast() const { return ssdpGroup.isMulticast(); }
};

}  // namespace korvane
