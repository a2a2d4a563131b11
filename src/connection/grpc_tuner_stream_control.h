#pragma once

#include "connection/tuner_stream_control.h"
#include "core/state/provider_scope.h"

#include <QMetaObject>
#include <QObject>

namespace korvane {

// The follow-up's stream control over the tuner protocol's notifiers of one provider scope:
// the reservation state (heard only when its update id changes) and every container update.
class GrpcTunerStreamControl final : public TunerStreamControl {
  public:
    explicit GrpcTunerStreamControl(ProviderScope& scope);
    ~GrpcTunerStreamControl() override;

    void startReservationStream(ReservationChanged onChange) override;
    void startContainerStream(ContainerUpdated onUpdate) override;
    void stopReservationStream() override;
    void stopContainerStream() override;

  private:
    ProviderScope& _scope;
    QObject _context;  // owns the listeners' connections
    QMetaObject::Connection _reservation;
    QMetaObject::Connection _container;
};

inline const Provider<GrpcTunerStreamControl> tunerStreamControlProvider{
    "tunerStreamControlProvider",
    [](ProviderScope& scope) { return std::make_unique<GrpcTunerStreamControl>(scope); }};

}  // namespace korvane
