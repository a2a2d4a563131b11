#pragma once

#include "core/logger.h"
#include "core/state/notifier.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_request.h"
#include "tuner/state_reader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

// Signals of a stream notifier that fire for every item, also when the published state
// stays equal (a container update identical to the previous one is still news).
class StreamItemSignals : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void itemReceived();
    void opened();
};

// Keeps one of the tuner's notification streams open and publishes what it reports. The
// stream reopens 3 s after it fails, and also 3 s after the tuner ends it normally: a
// stream that ended says nothing more, so the app would otherwise stop hearing about
// changes while it still believes it listens. `stop` closes it until the next `start`;
// `dispose` is final and shuts the stream's pooled channel down.
template <class State, class Item>
class GrpcStreamNotifier : public StateNotifier<State> {
  public:
    static constexpr int kRetryDelayMs = 3000;

    // `purpose` names the stream's pooled channel, `logTag` its log lines.
    GrpcStreamNotifier(StateReaderPtr reader, QString purpose, QString logTag,
                       State initial = State{})
        : StateNotifier<State>(std::move(initial)),
          _reader(std::move(reader)),
          _purpose(std::move(purpose)),
          _logTag(std::move(logTag)) {
        _retry.setSingleShot(true);
        _retry.setTimerType(Qt::PreciseTimer);
        _retry.setInterval(kRetryDelayMs);
        QObject::connect(&_retry, &QTimer::timeout, &_signals, [this] {
            if (!_stopped && !_disposed) start();
        });
    }
    ~GrpcStreamNotifier() override { dispose(); }

    void start() {
        if (_disposed || _stream) return;
        _stopped = false;
        const QList<ConnectedTuner> devices =
            _reader ? _reader->connectedDevices() : QList<ConnectedTuner>{};
        if (devices.isEmpty()) return;
        const ConnectedTuner& tuner = devices.first();
        _address = QStringLiteral("http://%1:%2").arg(tuner.ipAddress).arg(tuner.port);
        _host = tuner.ipAddress;
        _port = _reader->grpcPorts().general;
        DOVURClient client = getClientWithPort(_address, _port, _purpose);
        _stream = std::make_unique<ResponseStream<Item>>(open(client));
        const quint64 generation = ++_generation;
        _stream->onMessage([this, generation](const Item& item) {
            if (_disposed || generation != _generation) return;
            this->set(stateFrom(item));
            emit _signals.itemReceived();
        });
        _stream->onError([this, generation](const GrpcError&) { _ended(generation); });
        _stream->onDone([this, generation] { _ended(generation); });
        emit _signals.opened();
    }

    // Closes the stream and keeps it closed until `start`. The pooled channel stays.
    void stop() {
        _stopped = true;
        _retry.stop();
        _closeStream();
    }

    void dispose() {
        if (_disposed) return;
        _disposed = true;
        _retry.stop();
        _closeStream();
        if (!_host.isEmpty() && _port > 0) {
            const QString tag = _logTag;
            GrpcClientManagerPool::instance()
                .shutdown(_host, _port, _purpose)
                .onError([tag](std::exception_ptr e) {
                    Logger::e(QStringLiteral("[%1] gRPC shutdown error: %2").arg(tag, errorText(e)),
                              QStringLiteral("GRPCStream"));
                });
            _host.clear();
            _port = 0;
        }
    }

    [[nodiscard]] bool isOpen() const { return _stream != nullptr; }
    [[nodiscard]] bool retryPending() const { return _retry.isActive(); }
    [[nodiscard]] StreamItemSignals* events() { return &_signals; }
    // Tests shorten the pause before a reopen.
    void setRetryDelayForTests(int ms) { _retry.setInterval(ms); }

  protected:
    [[nodiscard]] virtual ResponseStream<Item> open(const DOVURClient& client) const = 0;
    [[nodiscard]] virtual State stateFrom(const Item& item) const = 0;

  private:
    void _ended(quint64 generation) {
        if (generation != _generation) return;
        _closeStream();
        if (!_stopped && !_disposed && !_retry.isActive()) _retry.start();
    }
    void _closeStream() {
        ++_generation;
        if (_stream) {
            _stream->cancel();
            _stream.reset();
        }
    }

    StateReaderPtr _reader;
    QString _purpose;
    QString _logTag;
    StreamItemSignals _signals;
    QTimer _retry;
    std::unique_ptr<ResponseStream<Item>> _stream;
    QString _address;
    QString _host;
    int _port = 0;
    bool _stopped = false;
    bool _disposed = false;
    quint64 _generation = 0;
};

// The reservation state: the latest update id the tuner announced. Listeners hear only a
// different id.
class XSRStateChangeNotifier final
    : public GrpcStreamNotifier<std::optional<quint32>, dovur::v1::XSRNotifyStateChanged> {
  public:
    explicit XSRStateChangeNotifier(StateReaderPtr reader)
        : GrpcStreamNotifier(std::move(reader), QStringLiteral("xsrStateService"),
                             QStringLiteral("XSRNotify")) {}

  protected:
    [[nodiscard]] ResponseStream<dovur::v1::XSRNotifyStateChanged> open(
        const DOVURClient& client) const override;
    [[nodiscard]] std::optional<quint32> stateFrom(
        const dovur::v1::XSRNotifyStateChanged& item) const override {
        return item.stateupdateid();
    }
};

// The latest change of the recorded-content container; every item reaches
// `events()->itemReceived`, even one equal to the last.
class CdsContainerUpdateNotifier final
    : public GrpcStreamNotifier<std::optional<dovur::v1::CdsNotifyContainerUpdate>,
                                dovur::v1::CdsNotifyContainerUpdate> {
  public:
    explicit CdsContainerUpdateNotifier(StateReaderPtr reader)
        : GrpcStreamNotifier(std::move(reader), QStringLiteral("cdsContainerUpdateService"),
                             QStringLiteral("CdsContainerUpdate")) {}

  protected:
    [[nodiscard]] ResponseStream<dovur::v1::CdsNotifyContainerUpdate> open(
        const DOVURClient& client) const override;
    [[nodiscard]] std::optional<dovur::v1::CdsNotifyContainerUpdate> stateFrom(
        const dovur::v1::CdsNotifyContainerUpdate& item) const override {
        return item;
    }
};

}  // namespace korvane
