/*
 * Connects the follow-up's two callbacks to notifiers of the provider scope, and starts and stops
 * those notifiers. Each stream's connection handle also marks that a listener is attached, so a
 * start repeated without a stop keeps the first callback.
 */
#include "connection/grpc_tuner_stream_control.h"

#include "tuner/tuner_providers.h"

namespace korvane {

GrpcTunerStreamControl::GrpcTunerStreamControl(ProviderScope& scope) : _scope(scope) {}

// Detaches the listeners only; the notifiers are stopped by the stop methods, not here.
GrpcTunerStreamControl::~GrpcTunerStreamControl() {
    QObject::disconnect(_reservation);
    QObject::disconnect(_container);
}

void GrpcTunerStreamControl::startReservationStream(ReservationChanged onChange) {
    auto& n = _scope.read(xsrStateChangeNotifyProvider);
    if (!_reservation && onChange) {
        _reservation =
            QObject::connect(&n, &NotifierBase::changed, &_context, [onChange] { onChange(); });
    }
    // Runs even when no listener was added, and after the connection, so a change during the start
    // is heard.
    n.start();
}

void GrpcTunerStreamControl::startContainerStream(ContainerUpdated onUpdate) {
    auto& n = _scope.read(cdsContainerUpdateNotifyProvider);
    if (!_container && onUpdate) {
        _container = QObject::connect(n.events(), &StreamItemSignals::itemReceived, &_context,
                                      [&n, onUpdate] {
                                          if (n.value()) onUpdate(*n.value());
                                      });
    }
    n.start();
}

void GrpcTunerStreamControl::stopReservationStream() {
    QObject::disconnect(_reservation);
    _reservation = {};
    // Asks first, so that a stop does not read a notifier the scope does not have.
    if (_scope.exists(xsrStateChangeNotifyProvider))
        _scope.read(xsrStateChangeNotifyProvider).stop();
}

void GrpcTunerStreamControl::stopContainerStream() {
    QObject::disconnect(_container);
    _container = {};
    if (_scope.exists(cdsContainerUpdateNotifyProvider))
        _scope.read(cdsContainerUpdateNotifyProvider).stop();
}

}  // namespace korvane
