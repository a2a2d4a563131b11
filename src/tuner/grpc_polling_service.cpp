#include "tuner/grpc_polling_service.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>

namespace korvane {

GrpcPollingService::GrpcPollingService(std::chrono::milliseconds interval, PollTask task, QObject* parent)
    : PollingServiceBase(parent), _interval(interval), _task(std::move(task)) {
    _timer.setSingleShot(true);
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
    ++_generation;
    _timer.stop();
}

void GrpcPollingService::_cycle() {
    if (!_running) return;
    const quint64 generation = _generation;
    QPointer<GrpcPollingService> self(this);
    auto finished = std::make_shared<bool>(false);
    PollDone done = [self, generation, finished](std::optional<QString> error) {
        if (*finished) return;
        *finished = true;
        if (error) qDebug().noquote() << "gRPC polling error:" << *error;
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self && self->_running && self->_generation == generation) self->_timer.start(self->_interval);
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

}  // namespace korvane
