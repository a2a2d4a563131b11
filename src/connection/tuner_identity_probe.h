#pragma once

#include "dovur/v1/dovur.pb.h"

#include <QString>

#include <functional>

namespace korvane {

// What the LAN services ask of the tuner's own protocol before they trust an address: the
// device information of the tuner there (its model, firmware version and serial number).
// The TCP fallback, a tuner found at a new address and a handed-over tuner are taken only
// when the tuner at that address answers with the expected serial.
//
// The tuner protocol's device-information request wrapper implements it. `tunerAddress` is
// the tuner's web base address ("http://<address>:<port>", DiscoveredDevice::toHttpUrl);
// the implementation reaches the general protocol port of that host. `done` runs exactly
// once, on the event loop; a failed call answers a reply whose resultCode is not 0.
class TunerIdentityProbe {
  public:
    using Done = std::function<void(const dovur::v1::XKrcGetDeviceInfo& reply)>;
    virtual ~TunerIdentityProbe() = default;
    virtual void getDeviceInfo(const QString& tunerAddress, Done done) = 0;
};

}  // namespace korvane
