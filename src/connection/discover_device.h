#pragma once

#include "connection/lan_settings.h"
#include "connection/saved_tuner.h"
#include "tuner/kr_connection_state.h"
#include "tuner/tuner_providers.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class TunerIdentityProbe;

enum class DiscoveryStatus { idle, scanning, success, failed };

// The state of the open scan that the setup's search pages follow.
struct DeviceState {
    DiscoveryStatus status = DiscoveryStatus::idle;
    QList<DiscoveredDevice> devices;  // in the order found
    friend bool operator==(const DeviceState&, const DeviceState&) = default;
};

// Holds the scan state. Listeners see every assignment (the setup pages act on the
// transitions through `success` and `failed`, not only on the last state).
class DeviceNotifier final : public QObject {
    Q_OBJECT
  public:
    explicit DeviceNotifier(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] const DeviceState& state() const { return _state; }
    void startScan();                                // (scanning, empty)
    void addDevice(const DiscoveredDevice& device);  // a new uuid: (success, list + labelled copy)
    void failScan();                                 // (failed, empty)
    void endScan();                                  // (idle, list unchanged)

  signals:
    void changed(const DeviceState& state);

  private:
    void _set(DeviceState state);
    DeviceState _state;
};

// What the paired re-discovery reads and writes outside this subsystem: the app-wide
// connection state, and the remote tunnel (whether it carries the connection, and how to
// close it). Members left empty read as `standby` / not connected outside.
struct LanLinkHooks {
    std::function<KrConnectionState()> connectionState;
    std::function<void(KrConnectionState)> setConnectionState;
    std::function<bool()> outsideConnected;
    // Closes the remote tunnel; `status` gets its progress texts, `done` runs when closed.
    std::function<void(std::function<void(const QString&)> status, std::function<void()> done)>
        disconnectOutside;
};

// Everything a controller needs; none of the pointers is owned.
struct DiscoveryContext {
    LanSettings settings;
    DeviceNotifier* devices = nullptr;  // the scan state (deviceProvider)
    ConnectedDevicesNotifier* connected =
        nullptr;                             // the connected tuner (connectedDevicesProvider)
    TunerIdentityProbe* identity = nullptr;  // confirms a tuner's serial before it is trusted
    LanLinkHooks link;
};

// Whether the page that started an operation is still shown; empty means always.
using MountedCheck = std::function<bool()>;

// Finds tuners on the home network.
//
// The open scan (`discoverDevices`) lists every tuner of a serviced model that answers an
// SSDP search on one of this computer's private, non-mobile interfaces, in the same /24 as
// the interface; it ends 7 s after the latest new tuner, at most 20 s after its start, or
// at `cancel`. The paired re-discovery (`checkPairedDevice2`) looks for the saved tuner by
// its uuid, with a TCP probe of its protocol port as fallback, and publishes it as the
// connected tuner.
//
// An answer is trusted only when it comes from the host its LOCATION names; for the saved
// tuner its uuid must also be the saved one. A tuner reached by the TCP fallback, or found
// at another address or with another serial than the saved ones, must answer its device
// information with the saved serial before anything saved is rewritten.
//
// Destroying the controller ends a running scan and drops running paired searches without
// calling their callbacks.
class DeviceScanController final : public QObject {
    Q_OBJECT
  public:
    struct Candidate {
        LanInterface iface;
        QHostAddress local;
    };

    explicit DeviceScanController(DiscoveryContext context, QObject* parent = nullptr);
    ~DeviceScanController() override;

    // One open scan; `done` runs when it has ended. A running scan of this controller is
    // cancelled first. Nothing starts when `mounted` is already false.
    void discoverDevices(MountedCheck mounted, std::function<void()> done = {});
    // Ends the running scan at once.
    void cancel();
    [[nodiscard]] bool isScanning() const { return _scan != nullptr; }
    [[nodiscard]] bool isCancelled() const { return _cancelled; }

    // The saved tuner (preferences "connected_uuid", "connected_ip", "connected_serial").
    [[nodiscard]] static DiscoveredDevice getSavedDevice();
    static void saveDevice(const DiscoveredDevice& device);

    // The paired re-discovery. `done(true)` when afterwards the tuner is connected on the
    // LAN (published as the only connected device, state `connectLan`) or the remote tunnel
    // still carries the connection; false otherwise.
    void checkPairedDevice2(MountedCheck mounted, std::optional<DiscoveredDevice> preDiscovered,
                            std::function<void(bool)> done);
    // The targeted SSDP search for `uuid`, interface after interface; none when no
    // interface got a fitting answer in its wait.
    void discoverPairedDeviceOnly(const QString& uuid,
                                  std::function<void(std::optional<DiscoveredDevice>)> done);

    // IPv4 in 10/8, 172.16/12 or 192.168/16; never IPv6.
    [[nodiscard]] static bool isPrivateIp(const QHostAddress& address);
    // Mobile data, tethering, tunnel, peer-to-peer and bridge interfaces, never searched.
    [[nodiscard]] static bool isMobileIfaceName(const QString& name);
    // Both IPv4 and equal under a mask of `prefixLength` leading ones (0 matches all).
    [[nodiscard]] static bool isSameSubnet(const QHostAddress& local, const QHostAddress& peer,
                                           int prefixLength);

    // (interface, address) pairs both searches use: non-mobile selected interfaces, their
    // LAN addresses.
    [[nodiscard]] QList<Candidate> candidates() const;
    // Whether any selected interface has an address in the /24 of `address`.
    [[nodiscard]] bool hasSameSubnetInterface(const QString& address) const;

    [[nodiscard]] const DiscoveryContext& context() const { return _ctx; }

  private:
    class OpenScan;
    class IfaceSearch;
    class PairedSearch;
    class PairedCheck;
    friend class OpenScan;
    friend class PairedCheck;

    void _scanEnded(OpenScan* scan);

    DiscoveryContext _ctx;
    bool _cancelled = false;
    OpenScan* _scan = nullptr;
};

}  // namespace korvane
