#pragma once

#include "core/discovered_device.h"
#include "core/state/notifier.h"
#include "tuner/tuner_providers.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvane {

// The connected tuner list is connectedDevicesProvider (app/providers.h): one list for the
// whole app, which discovery, the tunnel and the supervisor all write.
using ConnectedDevicesNotifier = StateNotifier<QList<DiscoveredDevice>>;

// The saved tuner: the one chosen in the first-run setup (or handed over to the TV
// edition), kept in the preferences "connected_uuid", "connected_ip" and "connected_serial".
namespace saved_tuner {
// Absent keys read as uuid "", address 127.0.0.1 and serial ""; label empty, port 8000. An
// address text that is not an IP address reads as a null address (and is logged).
[[nodiscard]] DiscoveredDevice read();
// The saved tuner only when all three keys hold a value: a uuid, an IP address and a serial
// (what is sent to another app must describe a tuner). Otherwise none, with what is missing
// in `missing`.
[[nodiscard]] std::optional<DiscoveredDevice> readComplete(QString* missing = nullptr);
// Writes all three keys from `device`.
void write(const DiscoveredDevice& device);
}  // namespace saved_tuner

}  // namespace korvane
