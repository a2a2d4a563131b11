#pragma once

#include "app/discovered_device.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace korvane {

// The connected tuner as the only element of a list; empty while none is connected. Every
// part that talks to the tuner takes its address from the first element.
class ConnectedDevicesNotifier final : public QObject {
    Q_OBJECT
public:
    explicit ConnectedDevicesNotifier(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] const QList<DiscoveredDevice>& devices() const { return _devices; }
    [[nodiscard]] std::optional<DiscoveredDevice> first() const;
    // Emits `changed` only when the list differs from the one held.
    void setDevices(const QList<DiscoveredDevice>& devices);

signals:
    void changed(const QList<DiscoveredDevice>& devices);

private:
    QList<DiscoveredDevice> _devices;
};

// The saved tuner: the one chosen in the first-run setup (or handed over to the TV
// edition), kept in the preferences "connected_uuid", "connected_ip" and "connected_serial".
namespace saved_tuner {
// Absent keys read as uuid "", address 127.0.0.1 and serial ""; label empty, port 8000. An
// address text that is not an IP address reads as a null address (and is logged).
[[nodiscard]] DiscoveredDevice read();
// Writes all three keys from `device`.
void write(const DiscoveredDevice& device);
}  // namespace saved_tuner

}  // namespace korvane
