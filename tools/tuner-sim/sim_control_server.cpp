/*
 * Turns small JSON requests over loopback HTTP into calls on a running simulator and answers with
 * JSON. handleRequest splits the path, picks a branch by its first part and the HTTP method, and
 * hands paths under "http" to _handleHttp, which works on the attached HTTP side. The server keeps
 * no simulator state of its own: faults, calls, clock, scenario and streams live in the objects it
 * refers to, and the replies are built from them by the free functions here. The SSDP and HTTP
 * sides are optional, so their pointers are tested before their routes are served. Branches that
 * check their input do so before they change anything, and answer a rejected body with an "error"
 * text.
 */
#include "sim_control_server.h"

#include "tuner_ssdp_sim.h"

#include "tuner_http_sim.h"
#include "tuner_sim.h"

#include <google/protobuf/util/json_util.h>

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <memory>

namespace korvane::sim {

namespace {

using Status = QHttpServerResponder::StatusCode;

// Mirrors faultFromJson, so the output can be posted back once a "method" is added. An unset
// status or result code leaves its key out, which keeps "no status" apart from status 0; an empty
// message is left out as well.
QJsonObject faultToJson(const SimFault& f) {
    QJsonObject o;
    o[QStringLiteral("delayMs")] = static_cast<qint64>(f.delay.count());
    o[QStringLiteral("hang")] = f.hang;
    o[QStringLiteral("applyBeforeDelay")] = f.applyBeforeDelay;
    if (f.status) o[QStringLiteral("status")] = static_cast<int>(*f.status);
    if (!f.statusMessage.empty())
        o[QStringLiteral("message")] = QString::fromStdString(f.statusMessage);
    if (f.resultCode) o[QStringLiteral("resultCode")] = static_cast<qint64>(*f.resultCode);
    o[QStringLiteral("nonsense")] = nonsenseName(f.nonsense);
    o[QStringLiteral("times")] = f.times;
    return o;
}

// Fills f key by key and stops at the first bad value, so after a false return f may be half
// filled and only error is of use. Callers should pass a fresh SimFault: status and resultCode are
// written only if their keys are present and would otherwise keep old values.
bool faultFromJson(const QJsonObject& o, SimFault* f, QString* error) {
    f->delay = std::chrono::milliseconds(o.value(QStringLiteral("delayMs")).toInteger(0));
    f->hang = o.value(QStringLiteral("hang")).toBool(false);
    f->applyBeforeDelay = o.value(QStringLiteral("applyBeforeDelay")).toBool(false);
    if (o.contains(QStringLiteral("status"))) {
        // The -1 default sends wrong types the same way as bad numbers: "14" as a string or 2.5
        // reads as -1 and is refused, while 14 passes and becomes UNAVAILABLE. The range check has
        // to come before the cast to the enum below.
        const int code = o.value(QStringLiteral("status")).toInt(-1);
        if (code < 0 || code > 16) {
            *error = QStringLiteral("status must be a gRPC status code 0..16");
            return false;
        }
        f->status = static_cast<grpc::StatusCode>(code);
    }
    f->statusMessage = o.value(QStringLiteral("message")).toString().toStdString();
    // Tested with contains because 0 is a usable result code and differs from having none. The
    // cast keeps the low 32 bits, so -1 becomes 4294967295.
    if (o.contains(QStringLiteral("resultCode")))
        f->resultCode =
            static_cast<std::uint32_t>(o.value(QStringLiteral("resultCode")).toInteger());
    // A missing key, or one that isn't a string, is looked up as "none"; a string the lookup
    // doesn't know is an error, so a misspelled name is reported and not ignored.
    const QString nonsense = o.value(QStringLiteral("nonsense")).toString(QStringLiteral("none"));
    const auto n = nonsenseFromName(nonsense);
    if (!n) {
        *error = QStringLiteral("unknown nonsense: ") + nonsense;
        return false;
    }
    f->nonsense = *n;
    f->times = o.value(QStringLiteral("times")).toInt(-1);
    return true;
}

// Also the reply to a successful move or drop, so the client learns from the same answer where to
// connect next. The ports are taken once into p, so the five numbers come from one reading.
QJsonObject portsJson(const TunerSim& sim) {
    const SimPorts p = sim.ports();
    QJsonObject o;
    o[QStringLiteral("address")] = sim.address();
    o[QStringLiteral("general")] = p.general;
    o[QStringLiteral("epg")] = p.epg;
    o[QStringLiteral("thumbnail")] = p.thumbnail;
    o[QStringLiteral("content")] = p.content;
    o[QStringLiteral("channel")] = p.channel;
    o[QStringLiteral("tunerAddress")] = sim.tunerAddress();
    return o;
}

// Keeps the order of the list it is given. Times carry milliseconds, so that calls close together
// can still be told apart.
QJsonArray callsJson(const QList<SimCallRecord>& calls) {
    QJsonArray a;
    for (const auto& c : calls) {
        QJsonObject o;
        o[QStringLiteral("port")] = c.port;
        o[QStringLiteral("role")] = portRoleName(c.role);
        o[QStringLiteral("method")] = c.method;
        o[QStringLiteral("path")] = c.path;
        o[QStringLiteral("peer")] = c.peer;
        o[QStringLiteral("time")] = c.time.toString(Qt::ISODateWithMs);
        o[QStringLiteral("request")] = c.request;
        o[QStringLiteral("deadlineMs")] = c.deadlineMs;
        a.append(o);
    }
    return a;
}

}  // namespace

// Keeps a reference to sim, which must therefore outlive this server. Until setSsdp and setHttpSim
// are called, the routes of those two sides answer 404.
SimControlServer::SimControlServer(TunerSim& sim, QObject* parent)
    : QAbstractHttpServer(parent), _sim(sim) {}

// LocalHost is the IPv4 loopback address, so a client that resolves "localhost" to ::1 doesn't
// reach this server.
quint16 SimControlServer::listenOnLoopback(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

namespace {

// Serves all the working /ssdp routes, so a change to the faults is answered with the settings as
// they stand after it, along with the searches.
QJsonObject ssdpJson(const TunerSsdpSim& ssdp) {
    QJsonArray searches;
    for (const TunerSsdpSim::Search& search : ssdp.searches()) {
        searches.append(QJsonObject{{QStringLiteral("from"), search.from.toString()},
                                    {QStringLiteral("searchTarget"), search.searchTarget},
                                    {QStringLiteral("answered"), search.answered}});
    }
    return {{QStringLiteral("uuid"), ssdp.identity().uuid},
            {QStringLiteral("port"), static_cast<int>(ssdp.port())},
            {QStringLiteral("silent"), ssdp.faults().silent},
            {QStringLiteral("delayMs"), ssdp.faults().delayMs},
            {QStringLiteral("searches"), searches}};
}

}  // namespace

// Uses _http without testing it, so the caller must do that first. True means a reply has been
// written; false means nothing was written and the caller still has to answer. A new branch must
// keep to this, or the request gets two replies or none.
bool SimControlServer::_handleHttp(const QHttpServerRequest& request, const QStringList& parts,
                                   QHttpServerResponder& responder) {
    using M = QHttpServerRequest::Method;
    const auto method = request.method();
    // value(1) gives an empty string for a bare "/http", which matches no branch below and so ends
    // in the caller's 404; at(1) would be out of range there.
    const QString what = parts.value(1);
    // A body that is missing, isn't valid JSON or isn't an object becomes an empty object, so the
    // fields read from it below take their defaults.
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    auto ok = [&] { responder.write(QJsonDocument(QJsonObject{{"ok", true}}), Status::Ok); };
    if (what == QLatin1String("requests") && method == M::Get) {
        const QString prefix = request.query().queryItemValue(QStringLiteral("path"));
        QJsonArray list;
        for (const auto& r : _http->requestsTo(prefix)) {
            list.append(QJsonObject{{"time", r.time.toString(Qt::ISODateWithMs)},
                                    {"port", r.port},
                                    {"path", r.path},
                                    {"query", r.query},
                                    {"status", r.status}});
        }
        responder.write(QJsonDocument(list), Status::Ok);
        return true;
    }
    if (what == QLatin1String("requests") && method == M::Delete) {
        _http->clearRequests();
        ok();
        return true;
    }
    if (what == QLatin1String("faults") && method == M::Post) {
        // A missing path reads as an empty string and fails the same test, so a fault can't be set
        // without naming a path.
        const QString path = body.value(QStringLiteral("path")).toString();
        if (!path.startsWith(QLatin1Char('/'))) {
            responder.write(QJsonDocument(QJsonObject{{"error", "path must start with /"}}),
                            Status::BadRequest);
            return true;
        }
        // Built from nothing on each post: a key left out takes the default given here, not the
        // value of an earlier fault. {"path": "/a", "delayMs": 500} gives status 0, an empty body,
        // no hang, no drop and times -1.
        HttpFault f;
        f.status = body.value(QStringLiteral("status")).toInt(0);
        f.body = body.value(QStringLiteral("body")).toString().toUtf8();
        f.delayMs = body.value(QStringLiteral("delayMs")).toInt(0);
        f.hang = body.value(QStringLiteral("hang")).toBool(false);
        f.drop = body.value(QStringLiteral("drop")).toBool(false);
        f.times = body.value(QStringLiteral("times")).toInt(-1);
        _http->setFault(path, f);
        ok();
        return true;
    }
    if (what == QLatin1String("faults") && method == M::Delete) {
        _http->clearFaults();
        ok();
        return true;
    }
    if (what == QLatin1String("live") && (method == M::Get || method == M::Post)) {
        // A post changes just the settings whose keys are present, then runs on into the reply
        // that GET uses, so the client sees the values now in force. The stale reply is not part
        // of that answer.
        if (method == M::Post) {
            if (body.contains(QStringLiteral("readyDelayMs")))
                _http->setLiveReadyDelayMs(body.value(QStringLiteral("readyDelayMs")).toInt());
            if (body.contains(QStringLiteral("neverComplete")))
                _http->setLiveNeverCompletes(body.value(QStringLiteral("neverComplete")).toBool());
            if (body.contains(QStringLiteral("staleStatus"))) {
                // Status and body are set as a pair: "staleStatus" alone sets an empty body, and
                // "staleBody" alone has no effect.
                _http->setStaleSessionReply(
                    body.value(QStringLiteral("staleStatus")).toInt(),
                    body.value(QStringLiteral("staleBody")).toString().toUtf8());
            }
        }
        responder.write(QJsonDocument(QJsonObject{{"readyDelayMs", _http->liveReadyDelayMs()},
                                                  {"neverComplete", _http->liveNeverCompletes()}}),
                        Status::Ok);
        return true;
    }
    return false;
}

// Every path through here writes one reply and returns true, unknown routes included. The branches
// are tried in order and some also need a number of path parts, so a request that fits a name but
// not its method or length falls through to the last else.
bool SimControlServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString path = request.url().path();
    const auto method = request.method();
    // Empty parts are dropped, so "/faults/" is the same as "/faults" and "/" gives an empty list,
    // which must be caught before first() is called. "/streams/Name/end" gives three parts.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto reply = [&](const QJsonValue& body, Status status = Status::Ok) {
        // Takes an array or an object; any other kind of value would go out as an empty object.
        const QJsonDocument doc =
            body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
        responder.write(doc, status);
    };
    auto fail = [&](Status status, const QString& text) {
        reply(QJsonObject{{QStringLiteral("error"), text}}, status);
    };
    using M = QHttpServerRequest::Method;

    if (parts.isEmpty()) {
        fail(Status::NotFound, QStringLiteral("no route"));
        return true;
    }
    const QString head = parts.first();
    if (head == QLatin1String("http")) {
        // The null test must stay on the left, since _handleHttp relies on it. Having no HTTP side
        // and naming an unknown route look the same to the client.
        if (!_http || !_handleHttp(request, parts, responder))
            fail(Status::NotFound, QStringLiteral("no route"));
        return true;
    }
    if (head == QLatin1String("health") && method == M::Get) {
        reply(QJsonObject{{QStringLiteral("ok"), true}});
    } else if (head == QLatin1String("ports") && method == M::Get) {
        reply(portsJson(_sim));
    } else if (head == QLatin1String("calls") && method == M::Get) {
        const QString name = request.query().queryItemValue(QStringLiteral("method"));
        reply(callsJson(name.isEmpty() ? _sim.calls() : _sim.callsTo(name)));
    } else if (head == QLatin1String("calls") && method == M::Delete) {
        _sim.clearCalls();
        reply(QJsonObject{{QStringLiteral("ok"), true}});
    } else if (head == QLatin1String("faults") && method == M::Get) {
        QJsonObject o;
        for (const auto& [name, fault] : _sim.faults()) o[name] = faultToJson(fault);
        reply(o);
    } else if (head == QLatin1String("faults") && method == M::Post) {
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const QString name = body.value(QStringLiteral("method")).toString();
        SimFault fault;
        QString error;
        // "*" is accepted without a lookup, as it is no method's name. The fault is parsed into a
        // local and set only when name and body both pass, so a refused post leaves the faults in
        // force alone. The reply shows the fault as parsed, with defaults filled in.
        if (name.isEmpty() ||
            (name != QLatin1String("*") && !findDovurMethod(name.toStdString()))) {
            fail(Status::BadRequest, QStringLiteral("unknown method: ") + name);
        } else if (!faultFromJson(body, &fault, &error)) {
            fail(Status::BadRequest, error);
        } else {
            _sim.setFault(name, fault);
            reply(faultToJson(fault));
        }
    } else if (head == QLatin1String("faults") && method == M::Delete) {
        // With the empty part dropped, "DELETE /faults/" has a single part and clears all faults,
        // not one with an empty name.
        if (parts.size() > 1)
            _sim.clearFault(parts.at(1));
        else
            _sim.clearFaults();
        reply(QJsonObject{{QStringLiteral("ok"), true}});
    } else if (head == QLatin1String("clock") && method == M::Get) {
        reply(QJsonObject{{QStringLiteral("offsetSeconds"), _sim.clockOffset()},
                          {QStringLiteral("nowUtc"), _sim.nowUtc()}});
    } else if (head == QLatin1String("clock") && method == M::Post) {
        // {"offsetSeconds": n} sets the offset, {"advanceSeconds": n} moves it on.
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        // With both keys in one body the order counts: {"offsetSeconds": 100, "advanceSeconds":
        // 20} sets 100 and then moves on by 20. The other way round, setting the offset would undo
        // the advance.
        if (body.contains(QStringLiteral("offsetSeconds")))
            _sim.setClockOffset(body.value(QStringLiteral("offsetSeconds")).toInteger());
        if (body.contains(QStringLiteral("advanceSeconds")))
            _sim.advanceClock(body.value(QStringLiteral("advanceSeconds")).toInteger());
        reply(QJsonObject{{QStringLiteral("offsetSeconds"), _sim.clockOffset()},
                          {QStringLiteral("nowUtc"), _sim.nowUtc()}});
    } else if (head == QLatin1String("automessage") && method == M::Post) {
        // {"message": "...", "vertical": n, "horizontal": n}: the automatic display message.
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        // A new message is built for each post, so a key left out doesn't keep its earlier value:
        // the text becomes empty and a position becomes 0.
        dovur::v1::AutoMessageProperty m;
        m.set_message(body.value(QStringLiteral("message")).toString().toStdString());
        m.set_krverticalposition(static_cast<dovur::v1::CdsPropertyAutoMessageVerticalPosition>(
            body.value(QStringLiteral("vertical")).toInt()));
        m.set_krhorizontalposition(static_cast<dovur::v1::CdsPropertyAutoMessageHorizontalPosition>(
            body.value(QStringLiteral("horizontal")).toInt()));
        _sim.setAutoMessage(m);
        reply(QJsonObject{{QStringLiteral("ok"), true}});
    } else if (head == QLatin1String("recordings") && method == M::Post && parts.size() >= 2) {
        // {"rating": n, "recording": bool}: a recording's rating or recording flag changes,
        // and the container-update streams hear of it. {"refuseDelete": bool}: its destroy
        // fails (or works again).
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const std::uint32_t id = parts.at(1).toUInt();
        if (body.contains(QStringLiteral("refuseDelete"))) {
            const bool refuse = body.value(QStringLiteral("refuseDelete")).toBool();
            _sim.mutateScenario([id, refuse](SimScenario& sc) {
                auto* ids = sc.mutable_refusedeleteids();
                // Goes from the end because erase shifts the later entries down. All copies of the
                // id are removed before it is added, so refusing twice leaves one entry: with id
                // 7, [7, 9, 7] becomes [9] and then [9, 7].
                for (int i = ids->size() - 1; i >= 0; --i)
                    if (ids->Get(i) == id) ids->erase(ids->begin() + i);
                if (refuse) ids->Add(id);
            });
        }
        // Runs for a body with just "refuseDelete" too; the function then alters nothing, and the
        // result still chooses between ok and 404.
        const bool found = _sim.changeRecording(id, [&body](dovur::v1::VideoItemProp& r) {
            if (body.contains(QStringLiteral("rating")))
                r.mutable_epgbase()->set_rating(
                    static_cast<std::uint32_t>(body.value(QStringLiteral("rating")).toInt()));
            if (body.contains(QStringLiteral("recording")))
                r.set_krrecordingstate(body.value(QStringLiteral("recording")).toBool());
        });
        if (found) {
            reply(QJsonObject{{QStringLiteral("ok"), true}});
        } else {
            fail(Status::NotFound, QStringLiteral("no such recording"));
        }
    } else if (head == QLatin1String("move") && method == M::Post) {
        // {"address": "127.0.0.2"}: the tuner comes back there (its SSDP side too).
        const QString to = QJsonDocument::fromJson(request.body())
                               .object()
                               .value(QStringLiteral("address"))
                               .toString();
        QString error;
        // The text must be a literal IP address: a host name isn't resolved and gives a null
        // address, as an empty string does. The chain stops at the first failure, so the SSDP side
        // is asked to move only once the simulator has moved.
        if (QHostAddress(to).isNull()) {
            fail(Status::BadRequest, QStringLiteral("no address"));
        } else if (!_sim.moveTo(to, &error)) {
            fail(Status::InternalServerError, error);
        } else if (_ssdp != nullptr && !_ssdp->moveTo(QHostAddress(to), &error)) {
            fail(Status::InternalServerError, error);
        } else {
            reply(portsJson(_sim));
        }
    } else if (head == QLatin1String("drop") && method == M::Post) {
        QString error;
        if (_sim.dropConnections(&error))
            reply(portsJson(_sim));
        else
            fail(Status::InternalServerError, error);
    } else if (head == QLatin1String("scenario") && method == M::Get) {
        // The scenario is already JSON text, so it is written as it stands with its content type
        // and doesn't pass through reply.
        responder.write(scenarioToJson(_sim.scenario()), "application/json");
    } else if (head == QLatin1String("scenario") && method == M::Put) {
        SimScenario sc;
        QString error;
        // Parsed into a local first, so a file that fails to parse leaves the running scenario as
        // it was.
        if (!scenarioFromJson(request.body(), QDateTime::currentSecsSinceEpoch(), &sc, &error)) {
            fail(Status::BadRequest, error);
        } else {
            _sim.setScenario(std::move(sc));
            reply(QJsonObject{{QStringLiteral("ok"), true}});
        }
    } else if (head == QLatin1String("streams") && method == M::Get) {
        QJsonObject o;
        for (const MethodInfo& m : dovurMethods()) {
            // Methods that don't stream from the server are skipped. The others each get a key,
            // whether or not a stream is open.
            if (m.kind != MethodKind::serverStreaming) continue;
            // The length is passed along with the pointer, so the name needs no terminating null.
            const QString name =
                QString::fromLatin1(m.name.data(), static_cast<int>(m.name.size()));
            o[name] = _sim.openStreams(name);
        }
        reply(o);
    } else if (head == QLatin1String("streams") && method == M::Post && parts.size() >= 2) {
        const QString name = parts.at(1);
        const MethodInfo* info = findDovurMethod(name.toStdString());
        // Checked before the path's third part is looked at, so both ending and sending need a
        // server-streaming method.
        if (!info || info->kind != MethodKind::serverStreaming) {
            fail(Status::NotFound, QStringLiteral("no such stream: ") + name);
        } else if (parts.size() == 3 && parts.at(2) == QLatin1String("end")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            // Without a status the code is 0, gRPC's OK, so an empty body ends the streams
            // normally; {"status": 14, "message": "gone"} ends them with UNAVAILABLE.
            const int code = body.value(QStringLiteral("status")).toInt(0);
            const grpc::Status status(
                static_cast<grpc::StatusCode>(code),
                body.value(QStringLiteral("message")).toString().toStdString());
            reply(QJsonObject{{QStringLiteral("ended"), _sim.endStreams(name, status)}});
        } else {
            // The message type is known only by name at run time, so it is found through
            // protobuf's registry. responseType must be the full name, package included, of a
            // message compiled into the program.
            const auto* d =
                google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
                    std::string(info->responseType));
            // The prototype belongs to the factory and is shared, so New makes an empty message of
            // the same type to fill; the unique_ptr frees it on the failing path as well.
            std::unique_ptr<google::protobuf::Message> item(
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(d)->New());
            // The default parse options refuse unknown fields, so a misspelled key gives a 400
            // with the parser's text and nothing is sent to the streams.
            const auto st = google::protobuf::util::JsonStringToMessage(
                request.body().toStdString(), item.get());
            if (!st.ok())
                fail(Status::BadRequest, QString::fromStdString(std::string(st.message())));
            else
                reply(QJsonObject{{QStringLiteral("delivered"), _sim.pushToStreams(name, *item)}});
        }
    } else if (head == QLatin1String("ssdp") && _ssdp != nullptr) {
        // The number of parts is compared exactly, so a longer path such as "/ssdp/faults/x" gets
        // a 404.
        const bool faultsPath = parts.size() == 2 && parts.at(1) == QLatin1String("faults");
        if (parts.size() == 1 && method == M::Get) {
            reply(ssdpJson(*_ssdp));
        } else if (faultsPath && method == M::Post) {
            const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
            const QJsonValue delay = body.value(QStringLiteral("delayMs"));
            const QJsonValue silent = body.value(QStringLiteral("silent"));
            // An absent key is fine, but one that is present must have the right type, and null
            // counts as present. toInt(-1) also turns a fraction or a number too big for int into
            // -1, so 2.5 and 3000000000 are refused along with -1.
            if ((!delay.isUndefined() && (!delay.isDouble() || delay.toInt(-1) < 0)) ||
                (!silent.isUndefined() && !silent.isBool())) {
                fail(Status::BadRequest,
                     QStringLiteral("delayMs takes a number of 0 or more, silent true or false"));
            } else {
                // Starts from the current faults so that an absent key keeps its value: after
                // {"delayMs": 500}, posting {"silent": true} leaves the delay at 500.
                TunerSsdpSim::Faults f = _ssdp->faults();
                if (!delay.isUndefined()) f.delayMs = delay.toInt();
                if (!silent.isUndefined()) f.silent = silent.toBool();
                _ssdp->setFaults(f);
                reply(ssdpJson(*_ssdp));
            }
        } else if (faultsPath && method == M::Delete) {
            _ssdp->clearFaults();
            reply(ssdpJson(*_ssdp));
        } else {
            fail(Status::NotFound, QStringLiteral("no route for ") + path);
        }
    } else {
        // Also reached by a known name with a method it doesn't serve, so "PUT /calls" answers 404
        // and not 405.
        fail(Status::NotFound, QStringLiteral("no route for ") + path);
    }
    return true;
}

// QAbstractHttpServer calls this when handleRequest returns false. The error has the same JSON
// shape as the replies above, so a client can read both alike.
void SimControlServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket)
        .write(QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("no route")}}),
               Status::NotFound);
}

}  // namespace korvane::sim
