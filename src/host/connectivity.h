#pragma once

#include <QObject>

namespace korvane::host {

// What the computer's network connection is, as the connection supervisor needs it: online
// or not, and whether it includes a mobile link (a wired or Wi-Fi network counts as a LAN).
class ConnectivitySource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isOnline() const = 0;
    [[nodiscard]] virtual bool isMobile() const = 0;
  signals:
    void changed();
};

// Qt's network information (NetworkManager on Linux). Without a backend the state is
// unknown, which reads as online and not mobile: the supervisor then simply tries.
// Loading the backend costs a plugin and a D-Bus round trip, so the app loads it after its
// first frame (`loadNow` false, then `loadBackend`); until then the state reads unknown.
class QtConnectivity final : public ConnectivitySource {
    Q_OBJECT
  public:
    explicit QtConnectivity(QObject* parent = nullptr) : QtConnectivity(true, parent) {}
    QtConnectivity(bool loadNow, QObject* parent);
    // Loads the backend once; `changed` follows when its state differs from unknown.
    void loadBackend();
    [[nodiscard]] bool isOnline() const override;
    [[nodiscard]] bool isMobile() const override;
    [[nodiscard]] bool hasBackend() const { return _backend; }

  private:
    bool _backend = false;
    bool _loaded = false;
};

class FakeConnectivity final : public ConnectivitySource {
    Q_OBJECT
  public:
    using ConnectivitySource::ConnectivitySource;
    [[nodiscard]] bool isOnline() const override { return _online; }
    [[nodiscard]] bool isMobile() const override { return _mobile; }
    void set(bool online, bool mobile) {
        _online = online;
        _mobile = mobile;
        emit changed();
    }

  private:
    bool _online = true;
    bool _mobile = false;
};

}  // namespace korvane::host
