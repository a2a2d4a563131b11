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
//   GET    /scenario                     the current state as a scenario file
//   PUT    /scenario                     replaces the state with a scenario file's
//   GET    /streams                      open streams per method
//   POST   /streams/Name                 sends the body (an item of Name's reply type, JSON)
//   POST   /streams/Name/end             ends Name's streams ({"status": n, "message": ""})
//   GET    /ssdp                         the SSDP side's uuid, port, faults and searches seen
//   POST   /ssdp/faults                  {"silent": bool, "delayMs": n}: how it answers
//   DELETE /ssdp/faults                  answers normally again

#include <QAbstractHttpServer>
#include <QJsonObject>

namespace korvane::sim {

class TunerSim;
class TunerSsdpSim;

class SimControlServer final : public QAbstractHttpServer {
  public:
    explicit SimControlServer(TunerSim& sim, QObject* parent = nullptr);

    // The SSDP side that /ssdp drives; none: those routes answer 404.
    void setSsdp(TunerSsdpSim* ssdp) { _ssdp = ssdp; }

    // Listens on 127.0.0.1; 0 picks a free port. Returns the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port);

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    TunerSim& _sim;
    TunerSsdpSim* _ssdp = nullptr;
};

}  // namespace korvane::sim
