#pragma once

// The simulator's HTTP control interface, on loopback only. Routes (JSON in and out):
//   GET    /health                       {"ok": true}
//   GET    /ports                        the address, the five bound ports, the tuner address
//   GET    /calls[?method=Name]          the recorded calls
//   DELETE /calls                        forgets them
//   GET    /faults                       the faults in force
//   POST   /faults                       {"method": "Name" or "*", "delayMs", "hang", "status",
//                                         "message", "resultCode", "nonsense", "times"}
//   DELETE /faults[/Name]                clears one method's fault, or all
//   POST   /drop                         closes every connection (the servers restart)
//   POST   /automessage                  {"message", "vertical", "horizontal"}: the automatic
//                                         display message (positions as the protocol numbers them)
//   POST   /recordings/<id>              {"rating", "recording"}: changes a recording and tells
//                                         the container-update streams
//   POST   /move                         {"address": "127.0.0.2"}: the servers (and the SSDP
//                                         side's answers) come back on that address
//   GET    /scenario                     the current state as a scenario file
//   PUT    /scenario                     replaces the state with a scenario file's
//   GET    /streams                      open streams per method
//   POST   /streams/Name                 sends the body (an item of Name's reply type, JSON)
//   POST   /streams/Name/end             ends Name's streams ({"status": n, "message": ""})
//   GET    /ssdp                         the SSDP side's uuid, port, faults and searches seen
//   POST   /ssdp/faults                  {"silent": bool, "delayMs": n}: how it answers
//   DELETE /ssdp/faults                  answers normally again
// and, with the HTTP side attached (setHttpSim), its sessions, streams and faults:
//   GET    /http/requests[?path=/prefix] the HTTP requests it answered
//   DELETE /http/requests                forgets them
//   POST   /http/faults                  {"path": "/prefix", "status", "body", "delayMs",
//                                         "hang", "drop", "times"}
//   DELETE /http/faults                  clears them
//   GET    /http/live                    {"readyDelayMs", "neverComplete"}
//   POST   /http/live                    the same keys, and "staleStatus" with "staleBody"

#include <QAbstractHttpServer>
#include <QJsonObject>

namespace korvane::sim {

class TunerSim;
class TunerSsdpSim;
class TunerHttpSim;

class SimControlServer final : public QAbstractHttpServer {
  public:
    explicit SimControlServer(TunerSim& sim, QObject* parent = nullptr);

    // The SSDP side that /ssdp drives; none: those routes answer 404.
    void setSsdp(TunerSsdpSim* ssdp) { _ssdp = ssdp; }

    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port);
    // The HTTP side whose faults and log the "/http/" routes reach (not owned; may be null).
    void setHttpSim(TunerHttpSim* http) { _http = http; }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    bool _handleHttp(const QHttpServerRequest& request, const QStringList& parts,
                     QHttpServerResponder& responder);
    TunerSim& _sim;
    TunerSsdpSim* _ssdp = nullptr;
    TunerHttpSim* _http = nullptr;
};

}  // namespace korvane::sim
