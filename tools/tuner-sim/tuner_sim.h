#pragma once

// The simulated tuner: serves the whole "dovur.v1.DOVUR" service on five ports (general,
// guide, thumbnails, contents, channels) of one address, answering from a scenario and
// changing it as the calls ask (reservations, recordings, messages, settings). It records
// every call and, on command, delays a method, lets it hang, fails it with a gRPC status,
// answers a non-zero result code or nonsense, or drops every connection.
//
// The servers run on gRPC's own threads; every public function is thread-safe, so a test
// can drive the simulator from its event loop while the app's calls are answered.

#include "sim_scenario.h"
#include "tuner/dovur_service.h"

#include <grpcpp/support/status.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace google::protobuf {
class Message;
}

namespace korvane::sim {

// The five ports; 0 asks the system for a free one.
struct SimPorts {
    int general = 50051;
    int epg = 50052;
    int thumbnail = 50053;
    int content = 50054;
    int channel = 50055;

    [[nodiscard]] static SimPorts ephemeral() { return {0, 0, 0, 0, 0}; }
    // base, base + 1, ... base + 4.
    [[nodiscard]] static SimPorts fromBase(int base) {
        return {base, base + 1, base + 2, base + 3, base + 4};
    }
    [[nodiscard]] int port(PortRole role) const;
    void setPort(PortRole role, int port);
    // The same ports as the app's setting.
    [[nodiscard]] GrpcPorts toGrpcPorts() const {
        return {general, epg, thumbnail, content, channel};
    }
};

// Replies that are not what the protocol promises.
enum class Nonsense {
    none,
    empty,          // every field missing
    unknownEnums,   // every enumeration field holds a number no enumeration lists
    hugeRepeated,   // repeated fields grown past 5 MB
    unknownFields,  // fields with numbers the protocol does not have
    garbageBytes,   // bytes that are no valid message
};
[[nodiscard]] QString nonsenseName(Nonsense n);
[[nodiscard]] std::optional<Nonsense> nonsenseFromName(const QString& name);

// What to do to the calls of one method (or of every method, "*").
struct SimFault {
    std::chrono::milliseconds delay{0};  // wait before answering
    bool hang = false;                   // never answer (until cancelled or stopped)
    std::optional<grpc::StatusCode> status;
    std::string statusMessage;
    std::optional<std::uint32_t> resultCode;  // answer normally, with this result code
    Nonsense nonsense = Nonsense::none;
    int times = -1;  // how many calls it affects; -1 every call
    // With `delay` on a unary method: the call takes effect at once and only the reply is
    // late, as a tuner that did the work but whose answer missed the caller's deadline.
    bool applyBeforeDelay = false;

    [[nodiscard]] static SimFault delayBy(std::chrono::milliseconds d) {
        SimFault f;
        f.delay = d;
        return f;
    }
    [[nodiscard]] static SimFault appliesButAnswersAfter(std::chrono::milliseconds d) {
        SimFault f;
        f.delay = d;
        f.applyBeforeDelay = true;
        return f;
    }
    [[nodiscard]] static SimFault hangs() {
        SimFault f;
        f.hang = true;
        return f;
    }
    [[nodiscard]] static SimFault failWith(grpc::StatusCode code, std::string message = {}) {
        SimFault f;
        f.status = code;
        f.statusMessage = std::move(message);
        return f;
    }
    [[nodiscard]] static SimFault answerResultCode(std::uint32_t code) {
        SimFault f;
        f.resultCode = code;
        return f;
    }
    [[nodiscard]] static SimFault answerNonsense(Nonsense n) {
        SimFault f;
        f.nonsense = n;
        return f;
    }
    [[nodiscard]] SimFault onlyTimes(int n) const {
        SimFault f = *this;
        f.times = n;
        return f;
    }
};

struct SimCallRecord {
    int port = 0;
    PortRole role = PortRole::general;
    QString method;  // "FuncXKrcGetDeviceInfo"; empty for a path the service lacks
    QString path;
    QString peer;            // "ipv4:127.0.0.1:40312"
    QDateTime time;          // UTC
    QString request;         // the request in text form
    qint64 deadlineMs = -1;  // time left before the caller's deadline at arrival; -1: none
};

class TunerSim final {
  public:
    // The built-in default scenario, placed around the current time.
    TunerSim();
    explicit TunerSim(SimScenario scenario);
    ~TunerSim();
    TunerSim(const TunerSim&) = delete;
    TunerSim& operator=(const TunerSim&) = delete;

    // Starts the five servers on `address` ("127.0.0.1", "0.0.0.0", "::1" ...).
    bool start(const QString& address = QStringLiteral("127.0.0.1"),
               const SimPorts& ports = SimPorts::ephemeral(), QString* error = nullptr);
    // Starts on `address` with ports the system chooses and holds the same port numbers on
    // `others` for as long as this simulator lives, so a twin there (another TunerSim of
    // this process started with these ports), or a move there, has them; connections to a
    // held port nobody listens on are refused. Every port a simulator has listened on stays
    // held on its address too, so it comes back on it after stop(), dropConnections() or a
    // move and back.
    bool startWithPortsFreeOn(const QString& address, const QStringList& others,
                              QString* error = nullptr);
    // Stops the servers; calls in flight end with CANCELLED.
    void stop();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] QString address() const;
    // The bound ports (the chosen ones where 0 was asked).
    [[nodiscard]] SimPorts ports() const;
    // "http://<address>:<webPort>", the form in which the app names a tuner.
    [[nodiscard]] QString tunerAddress(int webPort = 8000) const;
    // Closes every connection, as a tuner that drops off the network and comes straight
    // back: the servers restart on the same ports. Calls in flight fail.
    bool dropConnections(QString* error = nullptr);
    // Comes back on another address with the same ports, as a tuner that was given a new
    // address while it restarted: the old address answers nothing any more.
    bool moveTo(const QString& address, QString* error = nullptr);

    // Faults, by method name or "*" for every method; a method's own fault comes first.
    void setFault(const QString& method, const SimFault& fault);
    void clearFault(const QString& method);
    void clearFaults();
    [[nodiscard]] std::map<QString, SimFault> faults() const;

    // The recorded calls, oldest first (the latest 100,000).
    [[nodiscard]] QList<SimCallRecord> calls() const;
    [[nodiscard]] QList<SimCallRecord> callsTo(const QString& method) const;
    void clearCalls();

    // Sends `item` (of the method's response type) on every open stream of the method;
    // returns how many streams got it.
    int pushToStreams(const QString& method, const google::protobuf::Message& item);
    // Ends every open stream of the method (all methods when empty) with `status`.
    int endStreams(const QString& method, const grpc::Status& status = grpc::Status::OK);
    [[nodiscard]] int openStreams(const QString& method = {}) const;

    // The simulated tuner's clock: the system clock moved by an offset in seconds. Programme
    // times, reservation states and the checks of new reservations follow it.
    void setClockOffset(qint64 seconds);
    [[nodiscard]] qint64 clockOffset() const;
    void advanceClock(qint64 seconds);
    [[nodiscard]] qint64 nowUtc() const;

    [[nodiscard]] SimScenario scenario() const;
    void setScenario(SimScenario scenario);
    void mutateScenario(const std::function<void(SimScenario&)>& change);
    // Changes one recording, as a tuner whose recording's guide data changed while it
    // records, and tells the container-update streams. False when there is no such recording.
    bool changeRecording(std::uint32_t contentId,
                         const std::function<void(dovur::v1::VideoItemProp&)>& change);
    // The automatic display message the tuner answers from now on.
    void setAutoMessage(const dovur::v1::AutoMessageProperty& message);

    struct Impl;

  private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace korvane::sim
