#include "connection/grpc_tuner_identity_probe.h"

#include "tuner/grpc_request.h"

namespace korvane {

void GrpcTunerIdentityProbe::getDeviceInfo(const QString& tunerAddress, Done done) {
    // No UI context: a probe is a question, not a user action, so it shows no toast.
    callXKrcGetDeviceInfo(tunerAddress, _reader, UiContext())
        .then([done](const dovur::v1::XKrcGetDeviceInfo& r) {
            if (done) done(r);
        });
}

}  // namespace korvane
