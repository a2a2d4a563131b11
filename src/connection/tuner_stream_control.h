#pragma once

#include "dovur/v1/dovur.pb.h"

#include <functional>

namespace korvane {

// The tuner's notification streams as the connection follow-up drives them: the
// reservation-state stream and the recorded-content container-update stream. The stream
// notifiers of the tuner protocol stand behind it (wired by the composition root); the
// default does nothing, so the follow-up runs without streams.
class TunerStreamControl {
  public:
    using ReservationChanged = std::function<void()>;
    using ContainerUpdated = std::function<void(const dovur::v1::CdsNotifyContainerUpdate&)>;

    virtual ~TunerStreamControl() = default;
    // Both start calls do nothing while their stream already runs.
    virtual void startReservationStream(ReservationChanged onChange) { (void)onChange; }
    virtual void startContainerStream(ContainerUpdated onUpdate) { (void)onUpdate; }
    virtual void stopReservationStream() {}
    virtual void stopContainerStream() {}
    void stopStreams() {
        stopReservationStream();
        stopContainerStream();
    }
};

}  // namespace korvane
