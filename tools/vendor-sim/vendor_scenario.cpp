/*
 * Builds the complete data set the simulated vendor services answer from, and reads and writes it
 * as JSON. The default is made from a single clock value; the reader starts from that default or
 * from a blank scenario and lays the given members over it, and the writer uses the same member
 * names. Canned answers are kept as SimObject, a status, a content type and raw bytes, and pass
 * through one pair of converters. The trends, account, apps, store, likes and chat blocks are left
 * to converters of their own. Readers report failure by returning false with a text in `error`.
 */
#include "vendor_scenario.h"

#include "sim_scenario.h"
#include "tuner_feed_lists.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace korvane::vendorsim {

namespace {

// 64 characters of the TV API key's alphabet, and a 44-character Base64 shared access key:
// test values, not the vendor's.
const QString kTestTvApiKey =
    QStringLiteral("SimTvApiKey0123456789=abcdefghijklmnopqrstuvwxyz/ABCDEFGHIJKLMN*");
const QString kTestHubKey = QStringLiteral("U2ltdWxhdGVkU2hhcmVkQWNjZXNzS2V5Rm9yVGVzdHM=");

QString jstText(const QDateTime& t) {
    // A fixed offset of 32,400 seconds, so the machine's own time zone has no influence: 12:00 UTC
    // is written as 21:00 with +09:00.
    return t.toTimeZone(QTimeZone(9 * 3600)).toString(Qt::ISODate);
}

SimObject jsonObject(const QByteArray& text) { return SimObject{200, "application/json", text}; }

QByteArray compact(const QJsonValue& v) {
    // QJsonDocument takes only an array or an object at the top, hence the three cases.
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    // A bare scalar: wrap it and cut the wrapping off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // For true the wrapped text is "[true]", six bytes; the four from index 1 are the value.
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

// HTML with CRLF line ends, in the form of nginx's own error page.
QByteArray htmlNotFoundPage() {
    return "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
           "Found</h1></center>\r\n"
           "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// All times derive from `now`, so the same clock gives the same programme times. Some objects
// refer to others by name: livewords/list.txt to the region files, and the special list from
// addFeedListsFromTuner to icons/special_logo.svg. Rename them together.
VendorScenario defaultVendorScenario(const QDateTime& now) {
    VendorScenario s;
    s.tvApiKey = kTestTvApiKey;
    s.eventHubKey = kTestHubKey;
    s.trends = defaultTrendsScenario();
    s.cloudAccount = defaultCloudAccountScenario(now);
    s.cloudApps = defaultCloudAppsScenario(now.toSecsSinceEpoch());
    s.likes = defaultLikesScenario();
    s.cloudStore = defaultCloudStoreScenario();
    s.chat = defaultChatScenario();

    auto service = [](const char* type, int sid, int tsid, const QString& name, int key,
                      bool affiliation = true) {
        QJsonObject o{{"broadcast_type", type},
                      {"service_id", sid},
                      {"transport_stream_id", tsid},
                      {"name", name},
                      {"remote_control_key_id", key}};
        // The member is left out altogether, not written as an empty list, so service 141 shows
        // how a client copes with its absence.
        if (affiliation) o.insert("affiliation_ids", QJsonArray{1});
        return o;
    };
    // The row without "affiliation_ids" comes last but one, so a client that stops there
    // still lists everything before it.
    const QJsonArray services{service("tr", 1024, 32736, QStringLiteral("シムテレビ"), 1),
                              service("tr", 1032, 32737, QStringLiteral("シム教育"), 2),
                              service("bs", 101, 16625, QStringLiteral("シムBS1"), 1),
                              service("4k", 2001, 16400, QStringLiteral("シム4K"), 1),
                              service("cs", 333, 24608, QStringLiteral("シムCS"), 3),
                              service("sky", 55, 100, QStringLiteral("シムその他"), 4),
                              service("bs", 141, 16401, QStringLiteral("シムBS東都"), 4, false),
                              service("bs", 151, 16402, QStringLiteral("シムBSあおぞら"), 5)};
    // Kept as finished text, not as a JSON value, so the body is stored byte for byte.
    s.services = jsonObject(QJsonDocument(services).toJson(QJsonDocument::Compact));

    // The programme began 1,200 seconds ago and lasts an hour, so it is on air at `now` with 40
    // minutes left. With a clock of 21:00 in Japan it runs from 20:40 to 21:40. A scenario kept
    // for longer than that goes stale, since the times are fixed here.
    auto program = [&](const char* type, int sid, int eid, const QString& name, int genre) {
        return QJsonObject{{"broadcast_type", type},
                           {"service_id", sid},
                           {"event_id", eid},
                           {"name", name},
                           {"start_time", jstText(now.addSecs(-1200))},
                           {"duration", "1:00:00"},
                           {"contents", QJsonArray{QJsonObject{{"content_nibble_level_1", genre}}}},
                           {"text", name}};
    };
    // Every entry names the programme as a whole and each station that carries it.
    auto onAir = [&](int rank, int count, const char* type, int sid, int eid, const QString& name,
                     int genre) {
        const QJsonObject p = program(type, sid, eid, name, genre);
        return QJsonObject{{"rank", rank},
                           {"count", count},
                           {"program", p},
                           {"programs", QJsonArray{QJsonObject{{"program", p}}}}};
    };
    // Two stations sharing one rank and one count. "program" repeats the first of "programs", so a
    // client that reads only "program" finds event 9003 and misses 9004.
    const QJsonObject bs1 = program("bs", 101, 9003, QStringLiteral("BS中継"), 1);
    const QJsonObject bs2 = program("bs", 151, 9004, QStringLiteral("BS中継 別チャンネル"), 1);
    QJsonObject grouped{
        {"rank", 3},
        {"count", 340},
        {"program", bs1},
        {"programs", QJsonArray{QJsonObject{{"program", bs1}}, QJsonObject{{"program", bs2}}}}};
    const QJsonArray unified{
        onAir(1, 1520, "tr", 1024, 9001, QStringLiteral("生放送バラエティ"), 5),
        onAir(2, 640, "tr", 1032, 9002, QStringLiteral("夕方のニュース"), 0), grouped};
    s.unifiedRanking = jsonObject(QJsonDocument(unified).toJson(QJsonDocument::Compact));

    // The firmware information file of the tuner model.
    s.objects.insert(
        QStringLiteral("firm_update/retail/KRV-100/info.json"),
        jsonObject(
            R"({"VERSION":"10.0.35","FORCE_VERSION":"10.0.31","URL":"https://www.dovrel.jp/firm_update/retail/KRV-100/KRV-100_10.0.35.bin","RELEASE_NOTE":["録画の安定性を改善しました"]})"));

    // An icon of the object store's container, which the app downloads and keeps by name.
    s.objects.insert(
        QStringLiteral("icons/special_logo.svg"),
        SimObject{200, "image/svg+xml",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
                  "viewBox=\"0 0 48 48\"><rect x=\"4\" y=\"4\" width=\"40\" height=\"40\" "
                  "rx=\"8\" fill=\"#b9a6ff\"/></svg>"});

    // The live words index: two word files, a line that only looks like one (a blank after
    // ".json") and a line of another kind.
    s.objects.insert(
        QStringLiteral("livewords/list.txt"),
        SimObject{200, "text/plain; charset=utf-8",
                  "${objects}/livewords/region_00.json\r\n${objects}/livewords/region_01.json\n"
                  "${objects}/livewords/region_05.json \nREADME\n"});
    // One live-word entry per file, stamped with the time it is served ("${now}").
    auto words = [&](int region, const char* type, int tsId, int sid, const QStringList& list) {
        QJsonObject o{{"region", region},
                      {"timestamp", "${now}"},
                      {"broadcast_type", type},
                      {"ts_id", tsId},
                      {"service_id", sid},
                      {"device", "sim-01"},
                      {"frequent_words", QJsonArray::fromStringList(list)}};
        QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // QJsonDocument can write the placeholder only as a string, so its quotes are taken off
        // afterwards: "timestamp":"${now}" becomes "timestamp":${now}. Until the placeholder is
        // filled in, the body is not valid JSON and must be handled as text, not parsed and
        // written again.
        text.replace("\"${now}\"", "${now}");
        return jsonObject(text);
    };
    // Only the two files on well-formed lines of the list get an object; region_05.json has none.
    s.objects.insert(QStringLiteral("livewords/region_00.json"),
                     words(0, "BS", 0x4010, 101, {QStringLiteral("天気"), QStringLiteral("野球")}));
    // 0x7FE0 is 32736, the transport stream of service 1024 in the service list above.
    s.objects.insert(
        QStringLiteral("livewords/region_01.json"),
        words(1, "TB", 0x7FE0, 1024, {QStringLiteral("祭り"), QStringLiteral("生放送")}));

    // The rankings and the special list name the simulated tuner's own programmes and
    // recordings (its built-in scenario at the same clock).
    addFeedListsFromTuner(s, sim::defaultScenario(now.toSecsSinceEpoch()), now);
    return s;
}

namespace {

// Reads one canned answer. `where` is the member's path and opens the error text, as in
// "tvApi.services: must be an object...". The result replaces `out` as a whole: an entry with only
// a "body" gets status 200 and the JSON content type, whatever the default had there. On failure
// `out` is not touched.
bool objectFromJson(const QJsonValue& v, const QString& where, SimObject* out, QString* error) {
    if (!v.isObject()) {
        *error = where + QStringLiteral(": must be an object with \"body\" or \"json\"");
        return false;
    }
    const QJsonObject o = v.toObject();
    SimObject r;
    r.status = o.value("status").toInt(200);
    r.contentType = o.value("contentType").toString(QStringLiteral("application/json")).toUtf8();
    // The first of "body", "json" and "base64" that is present wins, and the others are ignored.
    if (o.contains("body")) {
        r.body = o.value("body").toString().toUtf8();
    } else if (o.contains("json")) {
        // The value is written anew without spacing; a test that depends on the exact text needs
        // "body".
        r.body = compact(o.value("json"));
    } else if (o.contains("base64")) {
        // For bytes that are not UTF-8 text, such as an image.
        r.body = QByteArray::fromBase64(o.value("base64").toString().toLatin1());
    } else {
        *error = where + QStringLiteral(": needs \"body\", \"json\" or \"base64\"");
        return false;
    }
    *out = r;
    return true;
}

QJsonObject objectToJson(const SimObject& o) {
    QJsonObject j{{"status", o.status}, {"contentType", QString::fromUtf8(o.contentType)}};
    const QString text = QString::fromUtf8(o.body);
    // Decoding puts a replacement character for bytes that are not UTF-8, so the way back differs:
    // 0xFF returns as EF BF BD. Such a body goes out as Base64, and text stays readable.
    if (text.toUtf8() == o.body) {
        j.insert("body", text);
    } else {
        j.insert("base64", QString::fromLatin1(o.body.toBase64()));
    }
    return j;
}

}  // namespace

// Builds the scenario in a local copy and assigns it at the very end, so an error in the last
// block still leaves `out` unchanged.
bool vendorScenarioFromJson(const QByteArray& json, const QDateTime& now, VendorScenario* out,
                            QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A text that does not parse gives a null document, so this test catches syntax errors as well
    // as an array at the top.
    if (!doc.isObject()) {
        *error = QStringLiteral("scenario is not a JSON object: ") + pe.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    // The starting point decides what an absent member means: the default's value with
    // "extendDefault", the blank struct's otherwise. `now` matters only in the first case.
    VendorScenario s =
        root.value("extendDefault").toBool(false) ? defaultVendorScenario(now) : VendorScenario{};
    if (root.contains("tvApi")) {
        const QJsonObject tv = root.value("tvApi").toObject();
        if (tv.contains("key")) s.tvApiKey = tv.value("key").toString();
        // An absent member skips the call and keeps the starting value; the function gives up only
        // when a member is there and unreadable.
        if (tv.contains("services") &&
            !objectFromJson(tv.value("services"), "tvApi.services", &s.services, error))
            return false;
        if (tv.contains("unifiedRanking") &&
            !objectFromJson(tv.value("unifiedRanking"), "tvApi.unifiedRanking", &s.unifiedRanking,
                            error))
            return false;
    }
    if (root.contains("objects")) {
        const QJsonObject objects = root.value("objects").toObject();
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            SimObject o;
            if (!objectFromJson(it.value(), QStringLiteral("objects.") + it.key(), &o, error))
                return false;
            // Merged by name: with "extendDefault", giving "special/special_list_v2.json" replaces
            // that object and leaves the other default ones in place.
            s.objects.insert(it.key(), o);
        }
    }
    if (root.contains("eventHub")) {
        const QJsonObject hub = root.value("eventHub").toObject();
        // The policy and the key can be given separately; each falls back to its present value.
        s.eventHubPolicy = hub.value("policy").toString(s.eventHubPolicy);
        s.eventHubKey = hub.value("key").toString(s.eventHubKey);
    }
    // This reader gets the raw value and so rejects a block that is not an object. The blocks
    // after it go through toObject(), which turns such a value into an empty object before their
    // readers see it.
    if (root.contains("trends") && !trendsScenarioFromJson(root.value("trends"), &s.trends, error))
        return false;
    if (root.contains("cloudAccount") &&
        !cloudAccountScenarioFromJson(root.value("cloudAccount").toObject(), &s.cloudAccount,
                                      error))
        return false;
    if (root.contains("cloudApps") &&
        !cloudAppsScenarioFromJson(root.value("cloudApps").toObject(), &s.cloudApps, error))
        return false;
    if (root.contains("cloudStore") &&
        !cloudStoreScenarioFromJson(root.value("cloudStore").toObject(), &s.cloudStore, error))
        return false;
    if (root.contains("likes") &&
        !likesScenarioFromJson(root.value("likes").toObject(), &s.likes, error))
        return false;
    if (root.contains("chat") &&
        !chatScenarioFromJson(root.value("chat").toObject(), &s.chat, error))
        return false;
    *out = s;
    return true;
}

bool loadVendorScenarioFile(const QString& path, const QDateTime& now, VendorScenario* out,
                            QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // Read errors and content errors share `error`; only the first kind names the file.
    return vendorScenarioFromJson(f.readAll(), now, out, error);
}

// The text has no "extendDefault", so reading it back starts from a blank scenario and takes the
// members from the text alone. A block added to the scenario needs a line here and one in
// vendorScenarioFromJson, or it is lost on the way.
QByteArray vendorScenarioToJson(const VendorScenario& s) {
    QJsonObject objects;
    // Bodies come out as "body" or "base64", even those once given as "json", so ${now}
    // placeholders stay as they are.
    for (auto it = s.objects.begin(); it != s.objects.end(); ++it)
        objects.insert(it.key(), objectToJson(it.value()));
    QJsonObject root{
        {"tvApi", QJsonObject{{"key", s.tvApiKey},
                              {"services", objectToJson(s.services)},
                              {"unifiedRanking", objectToJson(s.unifiedRanking)}}},
        {"objects", objects},
        {"eventHub", QJsonObject{{"policy", s.eventHubPolicy}, {"key", s.eventHubKey}}},
        {"cloudAccount", cloudAccountScenarioToJson(s.cloudAccount)}};
    root.insert("trends", trendsScenarioToJson(s.trends));
    root.insert("cloudApps", cloudAppsScenarioToJson(s.cloudApps));
    root.insert("likes", likesScenarioToJson(s.likes));
    root.insert("cloudStore", cloudStoreScenarioToJson(s.cloudStore));
    root.insert("chat", chatScenarioToJson(s.chat));
    // Indenting affects only the outer document; the bodies are strings inside it and keep their
    // bytes.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace korvane::vendorsim
