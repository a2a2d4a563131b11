#pragma once

#include "cloud_account_service.h"
#include "sim_http_server.h"
#include "sim_tls.h"
#include "vendor_scenario.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvane::vendorsim {

// A fault on one path (or "*" for every service path): answered instead of the service.
struct SimFault {
    QString path;               // exact request path, without the query
    std::optional<int> status;  // with `body`: answered instead of the service
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;    // the answer (service's or fault's) comes this late
    bool hang = false;  // no answer at all
    bool drop = false;  // the connection is closed without an answer
    // With `status`: a body of this many filler bytes instead of `body`, written as the
    // client takes it (-1: without end, chunked), with a Content-Length unless `chunked`.
    qint64 streamBytes = 0;
    bool chunked = false;
    int times = -1;  // how many requests it takes; -1 all of them
};

// One request as the simulator saw it; keys and signatures are masked.
struct SimCall {
    QString service;  // "tvapi", "objects", "eventhub", or "" for an unknown prefix
    QString method;
    QString path;
    QString query;
    QJsonObject headers;  // the headers a client sends on purpose, masked
    int status = 0;       // what was answered (0: nothing, a hang or a drop)
    QString note;         // why a request was refused ("key", "signature", "expired", ...)
    QString fault;        // the fault that took it, if any
};

// The vendor's web services on one loopback port, one path prefix per service:
//   /tvapi/...     the TV information API (key in "X-Api-Key")
//   /objects/...   the object store (special list, live words, rankings)
//   /eventhub/...  event ingestion (shared-access signature)
//   /cloudauth/... /functions/...  the cloud apps' sign-in and callables (points, notices)
//   /likes/...     the programme likes API
//   /objstore/...  the object-store container of cloud recordings (temporary URLs)
//   /chat/...      the search assistant's chat completions (key in "api-key")
// and a control interface on another loopback port. A service added later takes a prefix
// of its own; a TLS listener takes the plain one's place.
class VendorSim final {
  public:
    explicit VendorSim(VendorScenario scenario);
    ~VendorSim();

    // Serves HTTPS with `identity` from the next start on; the control interface stays plain.
    void useTls(SimTlsIdentity identity) { _tls = std::move(identity); }
    // Listens on `address` (port 0: a free one); the control interface on 127.0.0.1.
    bool start(const QString& address, quint16 port, quint16 controlPort, QString* error);
    void stop();

    [[nodiscard]] quint16 port() const;
    [[nodiscard]] quint16 controlPort() const;
    [[nodiscard]] QString baseUrl() const;  // "http://127.0.0.1:<port>" (https with TLS)
    // The address of every app setting the simulator serves, by setting key.
    [[nodiscard]] QJsonObject settings() const;
    // One line for scripts: address, ports and the settings.
    [[nodiscard]] QByteArray readyLine() const;

    // In-process control, as the control interface does it.
    void addFault(const SimFault& fault);
    void clearFaults();
    void reset();
    void setClockOffsetSeconds(qint64 seconds) { _clockOffset = seconds; }
    [[nodiscard]] QList<SimCall> calls() const { return _calls; }
    // Filler bytes written by streaming faults so far.
    [[nodiscard]] qint64 streamedBytes() const;
    [[nodiscard]] int streamsCutByClient() const;
    [[nodiscard]] QJsonArray callsJson() const;
    // The events the ingestion service accepted, as sent (one JSON text each).
    [[nodiscard]] QList<QByteArray> events() const { return _events; }
    [[nodiscard]] VendorScenario& scenario() { return _scenario; }
    [[nodiscard]] CloudAccountService& cloudAccount() { return _cloudAccount; }
    [[nodiscard]] CloudAppsService& cloudApps() { return _cloudApps; }
    [[nodiscard]] LikesService& likes() { return _likes; }
    [[nodiscard]] ChatService& chat() { return _chat; }

    // The shared-access signature the ingestion service expects for `resource` and `expiry`
    // (used by the service's check; exposed for tests).
    [[nodiscard]] static QByteArray signature(const QByteArray& encodedResource,
                                              const QByteArray& expiry, const QString& key);

  private:
    SimResponse _serve(const SimRequest& request);
    SimResponse _control(const SimRequest& request);
    SimResponse _tvApi(const SimRequest& request, SimCall& call);
    SimResponse _objects(const SimRequest& request, SimCall& call);
    SimResponse _eventHub(const SimRequest& request, SimCall& call);
    [[nodiscard]] SimResponse _fromObject(const SimObject& object) const;
    [[nodiscard]] qint64 _now() const;

    VendorScenario _initial;
    VendorScenario _scenario;
    QList<SimFault> _faults;
    QList<SimCall> _calls;
    QList<QByteArray> _events;
    qint64 _clockOffset = 0;
    CloudAccountService _cloudAccount{&_scenario.cloudAccount, [this] { return _now(); }};
    CloudAppsService _cloudApps{&_scenario.cloudApps, [this] { return _now() * 1000; }};
    LikesService _likes{&_scenario.likes};
    CloudStoreService _cloudStore{&_scenario.cloudStore, [this] { return _now(); }};
    ChatService _chat{&_scenario.chat};
    QString _address = QStringLiteral("127.0.0.1");
    std::optional<SimTlsIdentity> _tls;
    std::unique_ptr<SimHttpServer> _server;
    std::unique_ptr<SimHttpServer> _controlServer;
};

[[nodiscard]] QJsonObject faultToJson(const SimFault& fault);
bool faultFromJson(const QJsonObject& json, SimFault* out, QString* error);

}  // namespace korvane::vendorsim
