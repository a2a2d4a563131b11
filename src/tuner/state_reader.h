#pragma once

// What a tuner call needs to know about the app around it. The request wrappers take a
// state reader from their caller: it answers whether the caller's screen is still mounted
// and reads the app state the wrappers depend on (the gRPC ports, whether the app is
// active, whether the tuner is reached from outside the home, the connected tuners) and
// gives the place where failure toasts go. The app's provider layer implements it; the
// tuner layer below never reaches up to screens or providers itself.

#include "tuner/dovur_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace korvane {

// Where a wrapper shows a failure toast: the widget (or other object) of the calling
// screen. Null or destroyed means no context: the failure is silent.
using UiContext = QPointer<QObject>;

// The shared UI kit's top toast, seen from the tuner layer.
class RequestToastSink {
  public:
    virtual ~RequestToastSink() = default;
    // Whether the app's messenger can show a toast now.
    [[nodiscard]] virtual bool hasMessenger() const = 0;
    // Shows `text` in the top toast over the window of `context` (3 s, common style).
    virtual void showTopOverlayToast(QObject* context, const QString& text) = 0;
};

// A connected tuner as the failure toast matches it against a call's address.
struct ConnectedTuner {
    QString ipAddress;
    int port = 8000;
};

class StateReader {
  public:
    virtual ~StateReader() = default;
    // Whether the screen that owns this reader is still mounted.
    [[nodiscard]] virtual bool isMounted() const = 0;
    [[nodiscard]] virtual bool isAppActive() const = 0;
    [[nodiscard]] virtual bool isOutsideConnect() const = 0;
    [[nodiscard]] virtual GrpcPorts grpcPorts() const = 0;
    [[nodiscard]] virtual QList<ConnectedTuner> connectedDevices() const = 0;
    // Null when there is nowhere to show toasts.
    [[nodiscard]] virtual RequestToastSink* toastSink() const = 0;
};

using StateReaderPtr = std::shared_ptr<const StateReader>;

// The gRPC ports of the configuration ("grpc/port", "grpc/port_epg", "grpc/port_thumbnail",
// "grpc/port_content", "grpc/port_channel"), each defaulting to the tuner's standard port.
[[nodiscard]] GrpcPorts grpcPortsFromConfig();

// A state reader over plain values: for services that own no screen, for tests, and until
// the provider layer supplies its own. Ports start from the configuration.
class BasicStateReader final : public StateReader {
  public:
    BasicStateReader() : _ports(grpcPortsFromConfig()) {}

    [[nodiscard]] bool isMounted() const override { return _mounted; }
    [[nodiscard]] bool isAppActive() const override { return _appActive; }
    [[nodiscard]] bool isOutsideConnect() const override { return _outside; }
    [[nodiscard]] GrpcPorts grpcPorts() const override { return _ports; }
    [[nodiscard]] QList<ConnectedTuner> connectedDevices() const override { return _devices; }
    [[nodiscard]] RequestToastSink* toastSink() const override { return _sink; }

    void setMounted(bool v) { _mounted = v; }
    void setAppActive(bool v) { _appActive = v; }
    void setOutsideConnect(bool v) { _outside = v; }
    void setGrpcPorts(const GrpcPorts& p) { _ports = p; }
    void setConnectedDevices(QList<ConnectedTuner> d) { _devices = std::move(d); }
    // Not owned; must outlive the calls made with this reader.
    void setToastSink(RequestToastSink* s) { _sink = s; }

  private:
    bool _mounted = true;
    bool _appActive = true;
    bool _outside = false;
    GrpcPorts _ports;
    QList<ConnectedTuner> _devices;
    RequestToastSink* _sink = nullptr;
};

}  // namespace korvane
