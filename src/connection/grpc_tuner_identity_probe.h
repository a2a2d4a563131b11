#pragma once

#include "connection/tuner_identity_probe.h"
#include "tuner/state_reader.h"

namespace korvane {

// The device-information probe over the tuner protocol (callXKrcGetDeviceInfo): reaches
// the general gRPC port that the state reader gives (the tunnel's local port while the
// tunnel is open). A failed call answers the wrapper's default reply (resultCode 0x1234).
class GrpcTunerIdentityProbe final : public TunerIdentityProbe {
  public:
    explicit GrpcTunerIdentityProbe(StateReaderPtr reader) : _reader(std::move(reader)) {}
    void getDeviceInfo(const QString& tunerAddress, Done done) override;

  private:
    StateReaderPtr _reader;
};

}  // namespace korvane
