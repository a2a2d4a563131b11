/*
 * Runs a task repeatedly on the Qt event loop. The single-shot timer fires _cycle, _cycle gives
 * the task a callback to report with, and _runFinished arms the timer again. A run that never
 * reports holds back all later ones, even after stop() and start().
 */
#include "tuner/grpc_polling_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>

namespace korvane {

GrpcPollingService::GrpcPollingService(std::chrono::milliseconds interval, PollTask task,
                                       QObject* parent)
    : PollingServiceBase(parent), _interval(interval), _task(std::move(task)) {
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &GrpcPollingService::_cycle);
}

GrpcPollingService::~GrpcPollingService() { _timer.stop(); }

void GrpcPollingService::start() {
    if (_running) return;
    _running = true;
    ++_generation;
    _timer.start(_interval);
}

void GrpcPollingService::stop() {
    _running = false;
    _cycleWaiting = false;
    ++_generation;
    _timer.stop();
}

void GrpcPollingService::_cycle() {
    if (!_running) return;
    if (_inFlight) {
        // This needs a stop() and start() during a run, since otherwise the timer is not armed
        // while a run is going.
        _cycleWaiting = true;
        return;
    }
    _inFlight = true;
    const quint64 generation = _generation;
    QPointer<GrpcPollingService> self(this);
    auto finished = std::make_shared<bool>(false);
    PollDone done = [self, generation, finished](std::optional<QString> error) {
        // A task may report and then throw; only the first report counts.
        if (*finished) return;
        *finished = true;
        if (error) qDebug().noquote() << "gRPC polling error:" << *error;
        if (!self) return;
        // Queued, so a task that reports at once has returned from _cycle before the next run can
        // start.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self) self->_runFinished(generation);
            },
            Qt::QueuedConnection);
    };
    try {
        _task(done);
    } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
    } catch (...) {
        done(QStringLiteral("unknown error"));
    }
}

void GrpcPollingService::_runFinished(quint64 generation) {
    _inFlight = false;
    if (_cycleWaiting) {
        // The next run was due while this one was still going: it starts now.
        _cycleWaiting = false;
        _cycle();
        return;
    }
    if (_running && _generation == generation) _timer.start(_interval);
}

}  // namespace korvane
