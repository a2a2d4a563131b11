#pragma once

#include "connection/lan_settings.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <memory>
#include <optional>

namespace korvane {

// The TV edition's answer to hand-off searches: on the SSDP port, joined to the group on
// every selected interface with a private address, it answers each search for
// "urn:dovrel-jp:app:VelkamoTV:1" from a private peer with the LOCATION of the hand-off
// server's "/health" on the address of the interface the search came in on. Searches from
// other peers, and searches for which no such address exists, get no answer: the responder
// never advertises 0.0.0.0 or an address outside the LAN.
class SsdpResponder final : public QObject {
    Q_OBJECT
  public:
    SsdpResponder(LanSettings settings, QString uniqueServiceName, quint16 httpPort,
                  QObject* parent = nullptr);
    ~SsdpResponder() override;

    // Binds the SSDP port (shared with other SSDP listeners) and joins the group. Does
    // nothing when started. False, with the reason, when the port cannot be bound, there is
    // no private interface, or no group membership could be made.
    bool start(QString* error = nullptr);
    // Leaves the group and closes the socket; the socket is forgotten even when that fails.
    void stop();
    [[nodiscard]] bool isRunning() const { return _socket != nullptr; }
    [[nodiscard]] quint16 localPort() const;

    // The friendly name sent percent-encoded in X-FRIENDLY-NAME; blank or none: no name.
    void setDeviceName(const std::optional<QString>& name);
    [[nodiscard]] std::optional<QString> deviceName() const { return _deviceName; }

    // The address this TV answers with towards `peer` for a datagram received on
    // `datagram`'s interface and address; none when there is no LAN address to give.
    [[nodiscard]] std::optional<QHostAddress> replyAddressFor(
        const QNetworkDatagram& datagram) const;

  signals:
    void answered(const QHostAddress& peer, quint16 peerPort, const QHostAddress& replyAddress);

  private:
    void _onReadyRead();

    LanSettings _settings;
    QString _usn;
    quint16 _httpPort;
    std::optional<QString> _deviceName;
    std::unique_ptr<QUdpSocket> _socket;
    QList<QNetworkInterface> _joined;
};

}  // namespace korvane
