#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#include <memory>

namespace korvane::sim {

// The tuner's SSDP side: it answers searches for "urn:dovrel-jp:device:Velkamo:1", for
// its own "uuid:<uuid>", "upnp:rootdevice" and "ssdp:all" with a unicast answer whose
// LOCATION names "<model>_<serial>.xml" on the tuner's address, and records every search.
class TunerSsdpSim final : public QObject {
    Q_OBJECT
  public:
    struct Identity {
        QString uuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
        QString model = QStringLiteral("KRV-100");
        QString serial = QStringLiteral("SN00000001");
        quint16 descriptionPort = 8000;  // the port in LOCATION
    };

    // How the answers go wrong. Every fault is off by default.
    struct Faults {
        bool lowerCaseHeaders = false;  // "location: ..." (the app reads "LOCATION:" only)
        bool noPortInLocation = false;  // "http://<host>/<file>"
        QString otherModel;             // announce this model instead of the own one
        int delayMs = 0;                // answer this long after the search
        bool silent = false;            // answer nothing (the tuner's gRPC side may still answer)
        int repeat = 1;                 // answers per search
        QString locationHost;           // name this host in LOCATION instead of the own address
        QString announcedUuid;          // announce this uuid instead of the own one
    };

    struct Options {
        QHostAddress listenAddress = QHostAddress::AnyIPv4;     // AnyIPv4 to receive multicast
        quint16 port = 1900;                                    // 0: a free port
        QHostAddress group{QStringLiteral("239.255.255.250")};  // joined when multicast
        QStringList joinOn;                                     // interface names; empty: loopback
        // The tuner's own address: LOCATION names it and answers are sent from it. Null:
        // the address the search arrived on, answered from the listening socket.
        QHostAddress address;
    };

    struct Search {
        QByteArray bytes;
        QHostAddress from;
        quint16 fromPort = 0;
        QString searchTarget;
        bool answered = false;
    };

    explicit TunerSsdpSim(QObject* parent = nullptr);
    ~TunerSsdpSim() override;

    // Shares the port with other listeners (several simulated tuners on one machine).
    bool start(const Options& options, QString* error = nullptr);
    void stop();
    [[nodiscard]] quint16 port() const;
    // Answers from and names `address` from now on, on the same port.
    bool moveTo(const QHostAddress& address, QString* error = nullptr);

    void setIdentity(const Identity& identity) { _identity = identity; }
    [[nodiscard]] const Identity& identity() const { return _identity; }
    void setFaults(const Faults& faults) { _faults = faults; }
    void clearFaults() { _faults = {}; }
    [[nodiscard]] const Faults& faults() const { return _faults; }

    [[nodiscard]] const QList<Search>& searches() const { return _searches; }
    void clearSearches() { _searches.clear(); }

    // The answer to a search for `searchTarget`, with the faults applied.
    [[nodiscard]] QByteArray answer(const QString& searchTarget, const QString& host) const;

  signals:
    void searchReceived(const korvane::sim::TunerSsdpSim::Search& search);

  private:
    void _onReadyRead();
    [[nodiscard]] QString _ownHost(const QNetworkDatagram& datagram) const;

    Options _options;
    Identity _identity;
    Faults _faults;
    std::unique_ptr<QUdpSocket> _socket;
    std::unique_ptr<QUdpSocket> _replySocket;
    QList<Search> _searches;
};

}  // namespace korvane::sim
