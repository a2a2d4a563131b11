/*
 * Answers HTTP requests for several simulated web services on one port and takes test commands on
 * a second one. A service request goes through _serve(), which picks a fault, finds the service by
 * path prefix, lets the fault or the service answer, and logs the call with secrets masked.
 * _control() reads and changes the same scenario, faults, calls, events and clock offset, so a
 * command affects the service requests that follow. settings() and readyLine() give clients their
 * addresses and depend on start() having bound the port. reset() puts the starting scenario back
 * without touching the listeners.
 */
#include "vendor_sim.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace korvane::vendorsim {

namespace {

// These prefixes serve both the routing in _serve() and the addresses in settings(), so the two
// stay in step. They carry no trailing slash: the handlers cut the prefix off by its length and
// expect the rest to begin with one.
const QString kTvApi = QStringLiteral("/tvapi");
const QString kObjects = QStringLiteral("/objects");
const QString kEventHub = QStringLiteral("/eventhub");

// The message is pasted into the JSON text without escaping, so it must hold no quotes or
// backslashes. Callers here pass fixed literals.
SimResponse jsonError(int status, const char* message) {
    return SimResponse::json(status, QByteArray("{\"error\":\"") + message + "\"}");
}

// The headers the clients send on purpose; secrets keep only their shape.
QJsonObject maskedHeaders(const SimRequest& r) {
    QJsonObject o;
    for (const char* name : {"content-type", "accept", "host"}) {
        if (r.headers.contains(name))
            o.insert(QString::fromLatin1(name), QString::fromUtf8(r.header(name)));
    }
    // For keys the log keeps the length alone, so a test can tell a cut-off key from a full one: a
    // 32-character key is logged as "*** (32 characters)".
    for (const char* key : {"x-api-key", "api-key"}) {
        if (r.headers.contains(key))
            o.insert(QString::fromLatin1(key),
                     QStringLiteral("*** (%1 characters)").arg(r.header(key).size()));
    }
    if (r.headers.contains("authorization")) {
        // The signed fields stay readable; the signature itself does not.
        QByteArray a = r.header("authorization");
        // Example: "SharedAccessSignature sr=a&sig=XYZ&se=9" is logged as "SharedAccessSignature
        // sr=a&sig=***&se=9". When "sig" comes last there is no '&' after it and nothing follows
        // the stars.
        const qsizetype sig = a.indexOf("sig=");
        if (sig >= 0) {
            const qsizetype end = a.indexOf('&', sig);
            a = a.left(sig + 4) + "***" + (end < 0 ? QByteArray() : a.mid(end));
        } else {
            // With no "sig=" it is unknown which part is secret, so the whole value is hidden.
            a = "***";
        }
        o.insert("authorization", QString::fromUtf8(a));
    }
    return o;
}

// Splits the header into its named fields, as in "SharedAccessSignature
// sr=...&sig=...&se=...&skn=...". The result is empty when the header does not begin with that
// scheme, which _eventHub() takes as missing authorization. Values stay percent-encoded because
// the signature is computed over the encoded resource.
QHash<QByteArray, QByteArray> sasFields(const QByteArray& header) {
    QHash<QByteArray, QByteArray> out;
    const QByteArray prefix = "SharedAccessSignature ";
    if (!header.startsWith(prefix)) return out;
    for (const QByteArray& part : header.mid(prefix.size()).split('&')) {
        const qsizetype eq = part.indexOf('=');
        // Cuts at the first '=', so any later '=' stays in the value. Parts without a name are
        // skipped, and of two fields with the same name the later one wins.
        if (eq > 0) out.insert(part.left(eq), part.mid(eq + 1));
    }
    return out;
}

}  // namespace

// "times" shows what is left, not what was asked for, because _serve() counts down in the stored
// fault.
QJsonObject faultToJson(const SimFault& f) {
    QJsonObject o{{"path", f.path},
                  {"delayMs", f.delayMs},
                  {"hang", f.hang},
                  {"drop", f.drop},
                  {"times", f.times}};
    // The streaming and status fields appear only when they are in use, so a plain delay fault
    // reads back short. JSON numbers are doubles, which hold a byte count exactly up to 2^53.
    if (f.streamBytes != 0) {
        o.insert("streamBytes", double(f.streamBytes));
        o.insert("chunked", f.chunked);
    }
    if (f.status) {
        o.insert("status", *f.status);
        o.insert("body", QString::fromUtf8(f.body));
        o.insert("contentType", QString::fromUtf8(f.contentType));
    }
    return o;
}

// Builds the fault in a local and copies it out at the end, so on failure *out is unchanged and
// *error says why. On success *error is not touched.
bool faultFromJson(const QJsonObject& o, SimFault* out, QString* error) {
    SimFault f;
    f.path = o.value("path").toString();
    if (f.path.isEmpty()) {
        *error = QStringLiteral("a fault needs \"path\" (a request path or \"*\")");
        return false;
    }
    if (o.contains("status")) {
        // toInt(-1) yields -1 for a string, null or a fraction such as 404.5, so these fail the
        // range check together with numbers outside 100 to 599. Leaving "status" out is different:
        // the service then answers itself, and delay, hang or drop still apply.
        const int status = o.value("status").toInt(-1);
        if (status < 100 || status > 599) {
            *error = QStringLiteral("\"status\" must be an HTTP status");
            return false;
        }
        f.status = status;
    }
    f.body = o.value("body").toString().toUtf8();
    f.contentType = o.value("contentType").toString(QStringLiteral("application/json")).toUtf8();
    f.delayMs = o.value("delayMs").toInt(0);
    f.hang = o.value("hang").toBool(false);
    f.drop = o.value("drop").toBool(false);
    f.times = o.value("times").toInt(-1);
    f.streamBytes = static_cast<qint64>(o.value("streamBytes").toDouble(0));
    f.chunked = o.value("chunked").toBool(false);
    *out = f;
    return true;
}

// The copy into _initial has to happen before the move. Members are initialized in the order of
// their declaration, so _initial must stay declared ahead of _scenario.
VendorSim::VendorSim(VendorScenario scenario)
    : _initial(scenario), _scenario(std::move(scenario)) {}

// Both request handlers reach the members through `this`, so the servers are closed before any
// member is destroyed.
VendorSim::~VendorSim() { stop(); }

// Returns false with *error set when either port cannot be bound. The address is stored first
// because baseUrl() is built from it. With port 0 the number really bound is known after listen(),
// so callers read it from port() and controlPort().
bool VendorSim::start(const QString& address, quint16 port, quint16 controlPort, QString* error) {
    _address = address;
    _server = std::make_unique<SimHttpServer>([this](const SimRequest& r) { return _serve(r); },
                                              _tls ? makeTlsListener(*_tls) : nullptr);
    if (!_server->listen(QHostAddress(address), port)) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(address).arg(port);
        return false;
    }
    _controlServer =
        std::make_unique<SimHttpServer>([this](const SimRequest& r) { return _control(r); });
    if (!_controlServer->listen(QHostAddress::LocalHost, controlPort)) {
        *error = QStringLiteral("cannot listen for control on 127.0.0.1:%1").arg(controlPort);
        return false;
    }
    return true;
}

// The server objects are kept, so port() and the stream counters still have something to ask after
// a stop. The next start() replaces them.
void VendorSim::stop() {
    if (_server) _server->close();
    if (_controlServer) _controlServer->close();
}

quint16 VendorSim::port() const { return _server ? _server->port() : 0; }

qint64 VendorSim::streamedBytes() const { return _server ? _server->streamedBytes() : 0; }
int VendorSim::streamsCutByClient() const { return _server ? _server->streamsCutByClient() : 0; }
quint16 VendorSim::controlPort() const { return _controlServer ? _controlServer->port() : 0; }

QString VendorSim::baseUrl() const {
    const QHostAddress a(_address);
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + _address + QLatin1Char(']')
                             : _address;
    return QStringLiteral("%1://%2:%3")
        .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

QJsonObject VendorSim::settings() const {
    const QString base = baseUrl();
    // What follows "/objects/" in these addresses is the key looked up in the scenario's objects:
    // the special list is served if there is an object named "special/special_list_v2.json".
    QJsonObject settings{
        {"vendor/tv_api_base", base + kTvApi},
        {"vendor/tv_api_key", _scenario.tvApiKey},
        {"vendor/special_list_url", base + kObjects + "/special/special_list_v2.json"},
        {"vendor/live_words_index_url", base + kObjects + "/livewords/list.txt"},
        {"vendor/rankings_base_url", base + kObjects + "/rankings/"},
        {"vendor/object_store_container_url", base + kObjects + "/icons/"},
        {"vendor/event_hub_base", base + kEventHub},
        {"vendor/event_hub_policy", _scenario.eventHubPolicy},
        {"vendor/event_hub_key", _scenario.eventHubKey},
        {"trends/page_url", trendsSettings(base).value("trends/page_url")},
        {"firmware/info_url", base + kObjects + "/firm_update/retail/KRV-100/info.json"},
    };
    _cloudAccount.addSettings(base, &settings);
    _cloudApps.addSettings(base, &settings);
    _likes.addSettings(base, &settings);
    _cloudStore.addSettings(base, &settings);
    _chat.addSettings(base, &settings);
    // Clients need the CA file to accept the simulator's own certificate, so the setting exists
    // only when TLS is on.
    if (_tls) settings.insert("vendor/extra_ca_file", _tls->caPath);
    return settings;
}

QByteArray VendorSim::readyLine() const {
    QJsonObject o{{"address", _address},
                  {"port", port()},
                  {"control", controlPort()},
                  {"base", baseUrl()},
                  {"settings", settings()}};
    if (_tls) o.insert("tls", QJsonObject{{"ca", _tls->caPath}, {"cert", _tls->certPath}});
    // Compact output has no line breaks, which lets a script read the whole answer as one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void VendorSim::addFault(const SimFault& fault) { _faults.push_back(fault); }
void VendorSim::clearFaults() { _faults.clear(); }

void VendorSim::reset() {
    // Assigns into the existing scenario instead of replacing the object: the services hold
    // pointers to its blocks, and these must stay valid. It comes before the services' own resets,
    // so they already see the starting values.
    _scenario = _initial;
    _faults.clear();
    _calls.clear();
    _events.clear();
    _clockOffset = 0;
    _cloudAccount.reset();
    _cloudApps.reset();
    _likes.reset();
    _chat.reset();
}

// The simulator's clock in seconds: real time plus the offset set by a test. Expiry checks and the
// services that are given a clock use it, so a test can let a token run out without waiting.
qint64 VendorSim::_now() const { return QDateTime::currentSecsSinceEpoch() + _clockOffset; }

// HMAC-SHA256 over the encoded resource, a newline and the expiry text, in Base64. The key is used
// as the UTF-8 bytes of its text and is not Base64-decoded first. Both inputs must be the exact
// bytes sent in the header; decoding the resource or reformatting the expiry gives another
// signature.
QByteArray VendorSim::signature(const QByteArray& encodedResource, const QByteArray& expiry,
                                const QString& key) {
    return QMessageAuthenticationCode::hash(encodedResource + '\n' + expiry, key.toUtf8(),
                                            QCryptographicHash::Sha256)
        .toBase64();
}

QJsonArray VendorSim::callsJson() const {
    QJsonArray a;
    for (const SimCall& c : _calls) {
        a.push_back(QJsonObject{{"service", c.service},
                                {"method", c.method},
                                {"path", c.path},
                                {"query", c.query},
                                {"headers", c.headers},
                                {"status", c.status},
                                {"note", c.note},
                                {"fault", c.fault}});
    }
    return a;
}

// Fills the placeholders in the response's copy of the body, so the stored object keeps them and
// each answer gets the current address and time. The body is handled as bytes throughout, which
// leaves text that is not UTF-8 intact.
SimResponse VendorSim::_fromObject(const SimObject& object) const {
    SimResponse r = SimResponse::text(object.status, object.contentType, object.body);
    r.body.replace("${objects}", (baseUrl() + kObjects).toUtf8());
    // "${now}" becomes Unix seconds on the simulator's clock: with an offset of 3600 it lies an
    // hour ahead of real time.
    r.body.replace("${now}", QByteArray::number(QDateTime::currentSecsSinceEpoch() + _clockOffset));
    return r;
}

SimResponse VendorSim::_serve(const SimRequest& request) {
    SimCall call;
    call.method = QString::fromLatin1(request.method);
    call.path = request.path;
    call.query = request.query.toString(QUrl::FullyEncoded);
    call.headers = maskedHeaders(request);

    SimResponse response;
    std::optional<SimFault> fault;
    // The first matching fault in the order of adding takes the request, so a "*" added early
    // hides a later fault for an exact path.
    for (qsizetype i = 0; i < _faults.size(); ++i) {
        SimFault& f = _faults[i];
        if (f.path != request.path && f.path != QLatin1String("*")) continue;
        // The copy is needed because the entry may be removed on the next line, while the fault is
        // still applied further down.
        fault = f;
        // With times 2 the first request leaves 1 and the second leaves 0 and removes the entry,
        // so the third finds it gone. Zero or a negative count is not counted down, and such a
        // fault stays until it is cleared.
        if (f.times > 0 && --f.times == 0) _faults.removeAt(i);
        break;
    }
    // Matches the prefix itself or a path below it. The added slash keeps "/objects2/a" from being
    // taken for "/objects".
    auto under = [&](const QString& prefix) {
        return request.path == prefix || request.path.startsWith(prefix + QLatin1Char('/'));
    };
    // The service is named even when a fault will answer, so the log shows which service the
    // request was meant for. An unknown prefix leaves the name empty.
    if (under(kTvApi)) {
        call.service = QStringLiteral("tvapi");
    } else if (under(kObjects)) {
        call.service = QStringLiteral("objects");
    } else if (under(kEventHub)) {
        call.service = QStringLiteral("eventhub");
    } else if (under(kTrendsPrefix)) {
        call.service = QStringLiteral("trends");
    } else if (under(CloudAccountService::kPrefix)) {
        call.service = CloudAccountService::kName;
        call.query = CloudAccountService::loggedQuery(request.query);
    } else if (under(CloudAppsService::kAuthPrefix) || under(CloudAppsService::kFunctionsPrefix)) {
        call.service = QStringLiteral("cloudapps");
        if (request.query.hasQueryItem(QStringLiteral("key"))) {
            QUrlQuery masked = request.query;
            const auto size = masked.queryItemValue(QStringLiteral("key")).size();
            // Removes repeated keys too, so none reaches the log. The masked one is added at the
            // end, so the logged order can differ from the request: "key=abcdef&x=1" becomes "x=1"
            // followed by a key of "***(6)".
            masked.removeAllQueryItems(QStringLiteral("key"));
            masked.addQueryItem(QStringLiteral("key"), QStringLiteral("***(%1)").arg(size));
            call.query = masked.toString(QUrl::FullyEncoded);
        }
    } else if (under(LikesService::kPrefix)) {
        call.service = LikesService::kName;
    } else if (under(ChatService::kPrefix)) {
        call.service = ChatService::kName;
    } else if (under(CloudStoreService::kPrefix)) {
        call.service = CloudStoreService::kName;
        if (request.query.hasQueryItem(QStringLiteral("temp_url_sig"))) {
            QUrlQuery masked = request.query;
            masked.removeAllQueryItems(QStringLiteral("temp_url_sig"));
            masked.addQueryItem(QStringLiteral("temp_url_sig"), QStringLiteral("***"));
            call.query = masked.toString(QUrl::FullyEncoded);
        }
    }

    // A fault with a status keeps the service from running at all, so nothing is checked or
    // stored. Without one the service does its work first, and the fault then changes how the
    // answer is delivered.
    if (fault && fault->status) {
        response = SimResponse::text(*fault->status, fault->contentType, fault->body);
        if (fault->streamBytes != 0) {
            response.kind = SimResponse::Kind::stream;
            response.streamBytes = fault->streamBytes;
            response.streamChunked = fault->chunked;
        }
    } else if (call.service == QLatin1String("tvapi")) {
        response = _tvApi(request, call);
    } else if (call.service == QLatin1String("objects")) {
        response = _objects(request, call);
    } else if (call.service == QLatin1String("eventhub")) {
        response = _eventHub(request, call);
    } else if (call.service == QLatin1String("trends")) {
        response = serveTrendsPage(request, _scenario.trends, &call.note);
    } else if (call.service == CloudAccountService::kName) {
        response = _cloudAccount.serve(request, call);
    } else if (call.service == QLatin1String("cloudapps")) {
        response = _cloudApps.serve(request, call);
    } else if (call.service == LikesService::kName) {
        response = _likes.serve(request, call);
    } else if (call.service == ChatService::kName) {
        response = _chat.serve(request, call);
    } else if (call.service == CloudStoreService::kName) {
        response = _cloudStore.serve(request, call);
    } else {
        response = SimResponse::text(404, "text/html", htmlNotFoundPage());
    }
    if (fault) {
        call.fault = fault->path;
        response.delayMs = fault->delayMs;
        // This comes after the service has run: an event posted under a hang fault without a
        // status can be accepted and stored although the client gets no answer. If both flags are
        // set, drop wins because it is applied last.
        if (fault->hang) response.kind = SimResponse::Kind::hang;
        if (fault->drop) response.kind = SimResponse::Kind::drop;
    }
    call.status =
        response.kind == SimResponse::Kind::body || response.kind == SimResponse::Kind::stream
            ? response.status
            : 0;
    // Logged last, once the service has written its note and the final status is known.
    _calls.push_back(call);
    return response;
}

SimResponse VendorSim::_tvApi(const SimRequest& request, SimCall& call) {
    if (request.method != "GET") return jsonError(405, "method not allowed");
    // An empty configured key refuses every request, so a scenario without a key cannot be read by
    // a client that sends none. The key is checked before the path, so an unknown path with a
    // wrong key gives 401, not 404.
    if (_scenario.tvApiKey.isEmpty() ||
        request.header("x-api-key") != _scenario.tvApiKey.toUtf8()) {
        call.note = QStringLiteral("key");
        return jsonError(401, "Access denied due to missing or invalid X-Api-Key");
    }
    const QString rest = request.path.mid(kTvApi.size());
    if (rest == QLatin1String("/api/v1/Services")) {
        // The version is asked for on the service list alone; the ranking below is served without
        // it.
        if (request.query.queryItemValue("version") != QLatin1String("1")) {
            call.note = QStringLiteral("version");
            return jsonError(400, "version is required");
        }
        return _fromObject(_scenario.services);
    }
    if (rest == QLatin1String("/api/v2/presentprograms/unifiedranking"))
        return _fromObject(_scenario.unifiedRanking);
    return jsonError(404, "Resource not found");
}

SimResponse VendorSim::_objects(const SimRequest& request, SimCall& call) {
    if (request.method != "GET" && request.method != "HEAD")
        return jsonError(405, "method not allowed");
    // The extra 1 drops the slash: "/objects/livewords/list.txt" gives the key
    // "livewords/list.txt". The lookup is exact, including upper and lower case.
    const QString key = request.path.mid(kObjects.size() + 1);
    const auto it = _scenario.objects.constFind(key);
    if (it == _scenario.objects.constEnd()) {
        call.note = QStringLiteral("no such object");
        return SimResponse::text(404, "text/html", htmlNotFoundPage());
    }
    return _fromObject(*it);
}

// Checks run from the outside in: path, method, signature fields, resource, policy, expiry,
// signature and then the body. The first failure ends the request and leaves its reason in the
// call's note, so a test can see which rule was broken. An event is stored only after all of them
// pass.
SimResponse VendorSim::_eventHub(const SimRequest& request, SimCall& call) {
    const QString rest = request.path.mid(kEventHub.size());
    if (rest != QLatin1String("/syslog/messages")) return jsonError(404, "no such event hub");
    if (request.method != "POST") return jsonError(405, "method not allowed");
    const QHash<QByteArray, QByteArray> sas = sasFields(request.header("authorization"));
    auto refuse = [&](const char* why) {
        call.note = QString::fromLatin1(why);
        return SimResponse::text(
            401, "application/xml; charset=utf-8",
            QByteArray("<Error><Code>401</Code><Detail>") + why + "</Detail></Error>");
    };
    if (sas.isEmpty()) return refuse("authorization");
    // The resource is the messages address as this server is reached.
    const QByteArray address =
        QByteArray(_tls ? "https://" : "http://") + request.header("host") + request.path.toUtf8();
    if (sas.value("sr") != QUrl::toPercentEncoding(QString::fromUtf8(address)))
        return refuse("resource");
    if (sas.value("skn") != _scenario.eventHubPolicy.toUtf8()) return refuse("policy");
    bool ok = false;
    const qint64 expiry = sas.value("se").toLongLong(&ok);
    if (!ok) return refuse("expiry");
    // A token whose expiry equals the current second counts as expired: 1000 at time 1000 is
    // refused, 1001 passes.
    if (expiry <= _now()) return refuse("expired");
    // Base64 can contain '+', '/' and '=', which the client percent-encodes, so the value is
    // decoded once before comparing. The resource and expiry go into signature() just as they were
    // received.
    const QByteArray sig = QByteArray::fromPercentEncoding(sas.value("sig"));
    if (_scenario.eventHubKey.isEmpty() ||
        sig != signature(sas.value("sr"), sas.value("se"), _scenario.eventHubKey))
        return refuse("signature");
    QJsonParseError pe;
    if (!QJsonDocument::fromJson(request.body, &pe).isObject()) {
        call.note = QStringLiteral("body");
        return jsonError(400, "the event is not a JSON object");
    }
    _events.push_back(request.body);
    return SimResponse::text(201, "", "");
}

SimResponse VendorSim::_control(const SimRequest& request) {
    const QByteArray& m = request.method;
    const QString& p = request.path;
    // These services see the request first, and the first one that returns a response ends the
    // search. A path they claim therefore hides the same path further down.
    if (auto cloud = _cloudAccount.control(request)) return *cloud;
    if (auto apps = _cloudApps.control(request)) return *apps;
    if (auto chat = _chat.control(request)) return *chat;
    if (m == "GET" && p == QLatin1String("/likes/requests"))
        return SimResponse::json(200, QByteArray::number(_likes.requests()));
    if (m == "GET" && p == QLatin1String("/calls"))
        return SimResponse::json(200, QJsonDocument(callsJson()).toJson());
    if (m == "DELETE" && p == QLatin1String("/calls")) {
        _calls.clear();
        return SimResponse::json(200, "{}");
    }
    if (m == "GET" && p == QLatin1String("/events")) {
        QJsonArray a;
        // The stored texts parse as objects here because _eventHub() refuses anything else.
        for (const QByteArray& e : _events) a.push_back(QJsonDocument::fromJson(e).object());
        return SimResponse::json(200, QJsonDocument(a).toJson());
    }
    if (m == "GET" && p == QLatin1String("/faults")) {
        QJsonArray a;
        for (const SimFault& f : _faults) a.push_back(faultToJson(f));
        return SimResponse::json(200, QJsonDocument(a).toJson());
    }
    if (m == "POST" && p == QLatin1String("/faults")) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        QList<QJsonObject> list;
        // Takes one fault or an array of them. Text that is not JSON, or an array element that is
        // not an object, turns into an empty object and is refused for its missing path.
        if (doc.isArray()) {
            for (const auto& v : doc.array()) list.push_back(v.toObject());
        } else {
            list.push_back(doc.object());
        }
        // The whole list is parsed before any fault is added, so one bad entry gives 400 and
        // leaves the active faults as they were.
        QList<SimFault> parsed;
        for (const QJsonObject& o : list) {
            SimFault f;
            QString error;
            if (!faultFromJson(o, &f, &error))
                return SimResponse::json(400,
                                         QJsonDocument(QJsonObject{{"error", error}}).toJson());
            parsed.push_back(f);
        }
        for (const SimFault& f : parsed) addFault(f);
        return SimResponse::json(200, "{}");
    }
    if (m == "DELETE" && p == QLatin1String("/faults")) {
        clearFaults();
        return SimResponse::json(200, "{}");
    }
    if (m == "POST" && p == QLatin1String("/reset")) {
        reset();
        return SimResponse::json(200, "{}");
    }
    // POST sets the offset and other methods just read it; both answer with the resulting clock.
    // The number replaces the old offset and is not added to it: 60 sent twice still means 60
    // seconds ahead.
    if (p == QLatin1String("/clock")) {
        if (m == "POST") {
            const QJsonObject o = QJsonDocument::fromJson(request.body).object();
            if (!o.value("offsetSeconds").isDouble())
                return jsonError(400, "offsetSeconds must be a number");
            setClockOffsetSeconds(o.value("offsetSeconds").toInteger());
        }
        return SimResponse::json(
            200,
            QJsonDocument(QJsonObject{{"offsetSeconds", _clockOffset}, {"now", _now()}}).toJson());
    }
    // Gives the scenario as it is now, including changes made since the start, not the one that
    // reset() returns to.
    if (m == "GET" && p == QLatin1String("/scenario"))
        return SimResponse::json(200, vendorScenarioToJson(_scenario));
    // Works on the same block that _serve() reads for the page, so whatever is changed here shows
    // in the next page request.
    if (p == kTrendsPrefix) return controlTrends(request, _scenario.trends);
    if (m == "GET" && p == QLatin1String("/ready")) return SimResponse::json(200, readyLine());
    return jsonError(404, "no such control request");
}

}  // namespace korvane::vendorsim
