#pragma once

#include <QString>

namespace korvane::host {

// The host's method channel "device_methods" (app to native). Calls that the Linux host has
// nothing to do for complete at once.
class DeviceMethods {
public:
    virtual ~DeviceMethods() = default;
    // Clears the cloud sign-in's shared key group. Linux keeps no such group: nothing to do.
    virtual void clearFirebaseAuthAccessGroup() = 0;
    // The name of this computer as the user knows it.
    [[nodiscard]] virtual QString getDeviceName() = 0;
};

class LinuxDeviceMethods final : public DeviceMethods {
public:
    void clearFirebaseAuthAccessGroup() override {}
    [[nodiscard]] QString getDeviceName() override;
};

}  // namespace korvane::host
