#include "vendor/external_information.h"

#include "core/logger.h"
#include "store/db/database_service.h"
#include "store/db/unified_rankings_cache.h"
#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"

#include <google/protobuf/util/json_util.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>
#include <memory>

namespace korvane::vendor {

namespace {

const QStringList kUnifiedRankingFields{
    QStringLiteral("programs/program/broadcast_type"),
    QStringLiteral("programs/program/service_id"),
    QStringLiteral("programs/program/event_id"),
    QStringLiteral("programs/program/name"),
    QStringLiteral("programs/program/start_time"),
    QStringLiteral("programs/program/duration"),
    QStringLiteral("programs/program/contents/content_nibble_level_1"),
    QStringLiteral("programs/program/text"),
    QStringLiteral("programs/rank"),
    QStringLiteral("programs/count"),
    QStringLiteral("program/broadcast_type"),
    QStringLiteral("program/service_id"),
    QStringLiteral("program/event_id"),
    QStringLiteral("program/name"),
    QStringLiteral("program/start_time"),
    QStringLiteral("program/duration"),
    QStringLiteral("program/contents/content_nibble_level_1"),
    QStringLiteral("program/text"),
    QStringLiteral("rank"),
    QStringLiteral("count")};

// The three playback ranking files: member of the cache, file in the store, period name.
struct Period {
    const char* member;
    const char* file;
    const char* name;
};
constexpr Period kPeriods[] = {{"one_day_ranking", "one_day_ranking_10.json", "daily"},
                               {"one_week_ranking", "one_week_ranking_10.json", "weekly"},
                               {"one_month_ranking", "one_month_ranking_10.json", "monthly"}};

struct ProcessState {
    std::optional<QVariantList> lastUnifiedRanking;
    bool downloading = false;
    QString dataDir;
};

ProcessState& state() {
    static ProcessState s;
    return s;
}

// The origin and path prefix of a base address with `path` after it.
QUrl joined(const QUrl& base, const QString& path) {
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return QUrl(text + path, QUrl::StrictMode);
}

std::optional<QJsonDocument> parseJson(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return doc;
}

[[noreturn]] void fail(const QString& why) { throw RankingFormatError(why.toStdString()); }

bool isIntegral(const QJsonValue& v) {
    return v.isDouble() && std::trunc(v.toDouble()) == v.toDouble();
}

WaveSource waveOf(const QJsonValue& type) {
    const QString t = type.toString();
    if (t == QLatin1String("bs")) return WaveSource::BS;
    if (t == QLatin1String("cs")) return WaveSource::CS;
    return WaveSource::TR;
}

// An integer member that may be missing or null (both 0).
qint64 nullableInteger(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return 0;
    if (!v.isDouble()) fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return static_cast<qint64>(v.toDouble());
}

// ISO 8601; a time without an offset is Japan time.
QDateTime parseInstant(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return t;
    if (t.timeSpec() == Qt::LocalTime) t = QDateTime(t.date(), t.time(), QTimeZone(9 * 3600));
    return t;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.push_back(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back(text.mid(start));
    return lines;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The cache text with its members in the order day, week, month, each as downloaded.
QByteArray cacheText(const QByteArray& day, const QByteArray& week, const QByteArray& month) {
    return "{\"one_day_ranking\":" + day + ",\"one_week_ranking\":" + week +
           ",\"one_month_ranking\":" + month + "}";
}

void writeCache(const QByteArray& text) {
    const QString dir = ExternalInformation::getCachedDocumentsDir();
    if (!QDir().mkpath(dir)) throw std::runtime_error("the data directory cannot be made");
    const QString name = ExternalInformation::_buildFileName(japanToday());
    QSaveFile file(QDir(dir).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("the day cache cannot be written");
    QFile::setPermissions(QDir(dir).filePath(name),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
    for (const QFileInfo& f : files) {
        if (f.filePath().contains(QLatin1String("api_cache_")) && f.fileName() != name)
            QFile::remove(f.filePath());
    }
}

std::optional<DayCache> loadCache(const QString& dir, const QDate& today) {
    static const QRegularExpression pattern(
        QStringLiteral("api_cache_(\\d{4})-(\\d{2})-(\\d{2})\\.json"));
    auto read = [](const QString& path, bool isToday) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("a day cache file cannot be read"));
        const QByteArray text = f.readAll();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (!doc.isObject()) fail(QStringLiteral("a day cache file is not a JSON object"));
        return DayCache{doc.object(), isToday, text};
    };
    std::optional<std::pair<QDate, QString>> latest;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        if (!f.filePath().contains(QLatin1String("api_cache_"))) continue;
        const auto m = pattern.match(f.filePath());
        if (!m.hasMatch()) continue;
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid()) continue;
        if (date == today) return read(f.filePath(), true);
        if (!latest || date > latest->first) latest = std::make_pair(date, f.filePath());
    }
    if (!latest) return std::nullopt;
    return read(latest->second, false);
}

struct Download {
    QJsonObject data;
    QByteArray texts[3];
};

// A small scanner over JSON text that only finds where values end, for the key order that
// QJsonObject does not keep. It trusts the text to be JSON (the caller decoded it already).
struct KeyScanner {
    const QByteArray& s;
    qsizetype i = 0;
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool string(QByteArray* raw) {
        if (i >= s.size() || s[i] != '"') return false;
        const qsizetype start = i++;
        while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
        if (i >= s.size()) return false;
        ++i;
        if (raw) *raw = s.mid(start, i - start);
        return true;
    }
    bool value() {
        ws();
        if (i >= s.size()) return false;
        if (s[i] == '"') return string(nullptr);
        if (s[i] == '{' || s[i] == '[') {
            int depth = 0;
            while (i < s.size()) {
                const char c = s[i];
                if (c == '"') {
                    if (!string(nullptr)) return false;
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') --depth;
                ++i;
                if (depth == 0) return true;
            }
            return false;
        }
        while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
        return true;
    }
    // The keys of the object at the cursor, with where each value starts.
    QList<std::pair<QString, qsizetype>> members() {
        QList<std::pair<QString, qsizetype>> out;
        ws();
        if (i >= s.size() || s[i] != '{') return {};
        ++i;
        for (;;) {
            ws();
            if (i < s.size() && s[i] == '}') return out;
            QByteArray raw;
            if (!string(&raw)) return {};
            ws();
            if (i >= s.size() || s[i] != ':') return {};
            ++i;
            ws();
            const QString key = QJsonDocument::fromJson("[" + raw + "]").array().first().toString();
            out.push_back({key, i});
            if (!value()) return {};
            ws();
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') return out;
            return {};
        }
    }
};

}  // namespace

QStringList jsonKeyOrder(const QByteArray& json, const QString& member) {
    KeyScanner top{json};
    const auto members = top.members();
    if (member.isEmpty()) {
        QStringList keys;
        for (const auto& m : members) keys.push_back(m.first);
        return keys;
    }
    for (const auto& m : members) {
        if (m.first != member) continue;
        KeyScanner inner{json, m.second};
        QStringList keys;
        for (const auto& k : inner.members()) keys.push_back(k.first);
        return keys;
    }
    return {};
}

const QList<RankingInfo>* RankingLists::find(const QString& key) const {
    for (const auto& [k, list] : entries) {
        if (k == key) return &list;
    }
    return nullptr;
}

QStringList RankingLists::keys() const {
    QStringList out;
    for (const auto& e : entries) out.push_back(e.first);
    return out;
}

QVariantMap RankingInfo::toMap() const {
    std::string json;
    google::protobuf::util::JsonPrintOptions options;
    QVariantMap epg;
    if (google::protobuf::util::MessageToJsonString(epgInfo, &json, options).ok())
        epg = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().toVariantMap();
    QVariantMap base = epg.value(QStringLiteral("epgBase")).toMap();
    QStringList description;
    for (const std::string& s : epgInfo.epgbase().ariblongdescription())
        description.push_back(QString::fromStdString(s));
    base.insert(QStringLiteral("aribLongDescription"), description);
    epg.insert(QStringLiteral("epgBase"), base);
    return QVariantMap{{QStringLiteral("epgInfo"), epg},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("waveSource"), static_cast<int>(waveSource)},
                       {QStringLiteral("startEpoch"), startEpoch},
                       {QStringLiteral("endEpoch"), endEpoch},
                       {QStringLiteral("rank"), rank},
                       {QStringLiteral("count"), count}};
}

bool RankingInfo::sameProgram(const RankingInfo& other) const {
    const auto& a = epgInfo.stream();
    const auto& b = other.epgInfo.stream();
    return a.krserviceid() == b.krserviceid() && a.krnetworkid() == b.krnetworkid() &&
           a.krtsid() == b.krtsid() && epgInfo.eventid() == other.epgInfo.eventid();
}

std::optional<QVariantList> ExternalInformation::lastUnifiedRanking() {
    return state().lastUnifiedRanking;
}

void ExternalInformation::resetForTests() {
    state().lastUnifiedRanking.reset();
    state().downloading = false;
    state().dataDir.clear();
}

QString ExternalInformation::_buildFileName(const QDate& date) {
    return QStringLiteral("api_cache_%1-%2-%3.json")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString ExternalInformation::getCachedDocumentsDir() {
    if (state().dataDir.isEmpty())
        state().dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return state().dataDir;
}

Future<QList<ServiceInfo>> ExternalInformation::fetchDovrelAllServiceInfo() {
    const auto base = requiredAddress(settingkeys::tvApiBase);
    const auto key = requiredSetting(settingkeys::tvApiKey);
    if (!base || !key) return makeReadyFuture(QList<ServiceInfo>{});
    QUrl url = joined(*base, QStringLiteral("/api/v1/Services"));
    url.setQuery(QStringLiteral("version=1"));
    return httpGet(url, {{"X-Api-Key", key->toUtf8()},
                         {"Content-Type", "application/json; charset=utf-8"}})
        .then([](const HttpReply& reply) {
            QList<ServiceInfo> out;
            if (reply.status != 200) return out;
            const auto doc = parseJson(decodeStrictUtf8(reply.body));
            if (!doc || !doc->isArray()) return out;
            for (const QJsonValue& v : doc->array()) {
                if (!v.isObject()) continue;
                const QJsonObject row = v.toObject();
                const QString type = row.value(QLatin1String("broadcast_type")).toString();
                if (type == QLatin1String("4k")) continue;
                // A row that breaks the list's shape ends it; the rows before it stand.
                const QJsonValue sid = row.value(QLatin1String("service_id"));
                const QJsonValue tsid = row.value(QLatin1String("transport_stream_id"));
                const QJsonValue name = row.value(QLatin1String("name"));
                if (!sid.isDouble() || !tsid.isDouble() || !name.isString() ||
                    !row.value(QLatin1String("remote_control_key_id")).isDouble() ||
                    !row.value(QLatin1String("affiliation_ids")).isArray())
                    break;
                out.push_back(ServiceInfo{waveOf(type), static_cast<qint64>(sid.toDouble()),
                                          static_cast<qint64>(tsid.toDouble()), name.toString()});
            }
            return out;
        });
}

Future<std::optional<QVariantList>>
ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking() {
    const auto base = requiredAddress(settingkeys::tvApiBase);
    const auto key = requiredSetting(settingkeys::tvApiKey);
    if (!base || !key) return makeReadyFuture(std::optional<QVariantList>{});
    const QUrl url(
        joined(*base, QStringLiteral("/api/v2/presentprograms/unifiedranking")).toString() +
        QStringLiteral("?fields=") + kUnifiedRankingFields.join(QLatin1Char(',')));
    return httpGet(url, {{"Content-Type", "application/json"}, {"X-Api-Key", key->toUtf8()}})
        .then([](const HttpReply& reply) -> std::optional<QVariantList> {
            if (reply.status != 200) return std::nullopt;
            const auto text = decodeStrictUtf8(reply.body);
            const auto doc = parseJson(text);
            if (!doc || !doc->isArray()) return std::nullopt;
            QVariantList list = doc->array().toVariantList();
            state().lastUnifiedRanking = list;
            // Kept for the next start; the caller does not wait for the write.
            postToLoop([json = *text] {
                try {
                    auto& db = store::DatabaseService::instance();
                    if (db.isOpen())
                        store::saveUnifiedRankingsCache(QStringLiteral("all"), db.database(), json);
                } catch (const std::exception& e) {
                    Logger::e(QStringLiteral("unified ranking not cached: %1")
                                  .arg(QString::fromUtf8(e.what())));
                }
            });
            return list;
        });
}

Future<QVariantMap> ExternalInformation::fetchDovrelSpecialList() {
    const auto url = requiredAddress(settingkeys::specialListUrl);
    if (!url) return makeReadyFuture(QVariantMap{});
    // The status is not looked at: the store may answer a list with any status, and an
    // error page is no JSON object anyway.
    return httpGet(*url).then([](const HttpReply& reply) {
        if (!reply.transportOk) return QVariantMap{};
        const auto doc = parseJson(decodeByContentType(reply.body, reply.contentType));
        if (!doc || !doc->isObject()) return QVariantMap{};
        return doc->object().toVariantMap();
    });
}

Future<std::optional<QStringList>> ExternalInformation::fetchLiveWordListTxt() {
    const auto url = requiredAddress(settingkeys::liveWordsIndexUrl);
    if (!url) return makeReadyFuture(std::optional<QStringList>{});
    return httpGet(*url).then([](const HttpReply& reply) -> std::optional<QStringList> {
        if (reply.status != 200) return std::nullopt;
        const auto text = decodeStrictUtf8(reply.body);
        if (!text) return std::nullopt;
        return splitLines(*text);
    });
}

Future<std::optional<QJsonObject>> ExternalInformation::fetchLiveWordJson(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return makeReadyFuture(std::optional<QJsonObject>{});
    return httpGet(url).then([](const HttpReply& reply) -> std::optional<QJsonObject> {
        if (reply.status != 200) return std::nullopt;
        const auto doc = parseJson(decodeByContentType(reply.body, reply.contentType));
        if (!doc || !doc->isObject()) return std::nullopt;
        return doc->object();
    });
}

Future<std::optional<QList<QJsonObject>>> ExternalInformation::fetchLiveWordsJsonList() {
    return fetchLiveWordListTxt().then([](const std::optional<QStringList>& lines) {
        using Result = std::optional<QList<QJsonObject>>;
        if (!lines) return makeReadyFuture(Result{});
        QStringList addresses;
        for (const QString& line : *lines) {
            if (line.endsWith(QLatin1String(".json"))) addresses.push_back(line);
        }
        // One after the other: the next request starts when the previous one has finished.
        auto collected = std::make_shared<QList<QJsonObject>>();
        Future<void> chain = makeReadyFuture();
        for (const QString& address : addresses) {
            chain = chain.then([address, collected] {
                return fetchLiveWordJson(address).then(
                    [collected](const std::optional<QJsonObject>& o) {
                        if (o) collected->push_back(*o);
                    });
            });
        }
        return chain.then([collected] { return Result{*collected}; });
    });
}

Future<std::optional<DayCache>> ExternalInformation::loadTodayOrLatestCache() {
    try {
        return makeReadyFuture(loadCache(getCachedDocumentsDir(), japanToday()));
    } catch (...) {
        return makeFailedFuture<std::optional<DayCache>>(std::current_exception());
    }
}

Future<void> ExternalInformation::saveTodayCache(const QJsonObject& data) {
    try {
        writeCache(cacheText(compact(data.value(QLatin1String("one_day_ranking")).toObject()),
                             compact(data.value(QLatin1String("one_week_ranking")).toObject()),
                             compact(data.value(QLatin1String("one_month_ranking")).toObject())));
        return makeReadyFuture();
    } catch (...) {
        return makeFailedFuture<void>(std::current_exception());
    }
}

RankingLists ExternalInformation::convertJsonToRankingInfos(const QJsonObject& data,
                                                            const QByteArray& text) {
    RankingLists out;
    if (data.isEmpty()) return out;
    for (const Period& period : kPeriods) {
        const QJsonValue member = data.value(QLatin1String(period.member));
        if (!member.isObject())
            fail(QStringLiteral("\"%1\" is missing or not an object")
                     .arg(QLatin1String(period.member)));
        const QJsonObject genres = member.toObject();
        QStringList order;
        for (const QString& key : jsonKeyOrder(text, QLatin1String(period.member))) {
            if (genres.contains(key) && !order.contains(key)) order.push_back(key);
        }
        for (const QString& key : genres.keys()) {
            if (!order.contains(key)) order.push_back(key);
        }
        for (const QString& key : order) {
            const QJsonValue value = genres.value(key);
            const QString genre = key == QLatin1String("all") ? QStringLiteral("null") : key;
            QList<RankingInfo> rows;
            if (value.isArray()) {
                for (const QJsonValue& row : value.toArray()) {
                    if (auto info = readRankingRow(row)) rows.push_back(std::move(*info));
                }
            }
            out.entries.push_back(
                {QLatin1String(period.name) + QLatin1Char('_') + genre, std::move(rows)});
        }
    }
    return out;
}

qint64 ExternalInformation::parseDuration(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) fail(QStringLiteral("a duration is not H:M:S"));
    qint64 values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        if (!ok) fail(QStringLiteral("a duration is not H:M:S"));
    }
    return values[0] * 3600 + values[1] * 60 + values[2];
}

std::optional<RankingInfo> ExternalInformation::readRankingRow(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject row = value.toObject();
    RankingInfo info;
    const QJsonValue rank = row.value(QLatin1String("rank"));
    if (!isIntegral(rank)) fail(QStringLiteral("\"rank\" is missing or not an integer"));
    info.rank = static_cast<int>(rank.toDouble());
    // Any JSON number: the files write counts both as 12 and as 12.0.
    const QJsonValue count = row.value(QLatin1String("count"));
    if (!count.isDouble()) fail(QStringLiteral("\"count\" is missing or not a number"));
    info.count = static_cast<qint64>(std::trunc(count.toDouble()));
    const QJsonValue programValue = row.value(QLatin1String("program"));
    if (!programValue.isObject()) return std::nullopt;
    const QJsonObject program = programValue.toObject();

    const QJsonValue name = program.value(QLatin1String("name"));
    if (!name.isString()) fail(QStringLiteral("\"name\" is missing"));
    info.title = name.toString();
    info.waveSource = waveOf(program.value(QLatin1String("broadcast_type")));
    std::optional<qint64> genre;
    const QJsonValue contents = program.value(QLatin1String("contents"));
    if (contents.isArray() && !contents.toArray().isEmpty() &&
        contents.toArray().first().isObject()) {
        const QJsonValue nibble =
            contents.toArray().first().toObject().value(QLatin1String("content_nibble_level_1"));
        if (nibble.isDouble()) genre = static_cast<qint64>(nibble.toDouble());
    }
    const qint64 serviceId = nullableInteger(program, "service_id");
    const qint64 eventId = nullableInteger(program, "event_id");

    auto* stream = info.epgInfo.mutable_stream();
    stream->set_krserviceid(static_cast<quint32>(serviceId));
    if (genre) stream->set_krgenrecode(static_cast<quint32>(*genre));
    stream->set_krpresenteventid(static_cast<quint32>(eventId));

    const QJsonValue startText = program.value(QLatin1String("start_time"));
    if (!startText.isString()) fail(QStringLiteral("\"start_time\" is missing"));
    const QDateTime start = parseInstant(startText.toString());
    if (!start.isValid()) fail(QStringLiteral("\"start_time\" is not a date-time"));
    const QJsonValue duration = program.value(QLatin1String("duration"));
    if (!duration.isString()) fail(QStringLiteral("\"duration\" is missing"));
    info.startEpoch = start.toSecsSinceEpoch();
    info.endEpoch = info.startEpoch + parseDuration(duration.toString());

    auto* base = info.epgInfo.mutable_epgbase();
    const QJsonValue extended = program.value(QLatin1String("extended_programs"));
    if (extended.isArray()) {
        for (const QJsonValue& e : extended.toArray()) {
            const QJsonObject item = e.toObject();
            base->add_ariblongdescription(
                item.value(QLatin1String("item_description")).toString().toStdString());
            base->add_ariblongdescription(
                item.value(QLatin1String("item")).toString().toStdString());
        }
    }
    const QJsonValue text = program.value(QLatin1String("text"));
    if (text.isString()) base->set_dcdescription(text.toString().toStdString());
    base->mutable_scheduledstarttime()->set_seconds(info.startEpoch);
    base->mutable_scheduledendtime()->set_seconds(info.endEpoch);
    const QJsonValue freeCa = program.value(QLatin1String("free_CA_mode"));
    if (freeCa.isBool()) base->set_aribcaprograminfo(freeCa.toBool());
    base->set_rating(static_cast<quint32>(nullableInteger(program, "parental_rating")));
    return info;
}

Future<std::optional<std::pair<QJsonObject, QByteArray>>>
ExternalInformation::_fetchDovrelPlayedRankingFromConohaOneFile(const QString& fileName) {
    using Result = std::optional<std::pair<QJsonObject, QByteArray>>;
    const auto base = requiredAddress(settingkeys::rankingsBaseUrl);
    if (!base) return makeReadyFuture(Result{});
    QString text = base->toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    return httpGet(QUrl(text + QStringLiteral("file-play/") + fileName))
        .then([fileName](const HttpReply& reply) -> Result {
            if (!reply.transportOk) {
                Logger::e(
                    QStringLiteral("playback ranking %1 not read: %2").arg(fileName, reply.error));
                return std::nullopt;
            }
            if (reply.status != 200) return std::nullopt;
            const auto text = decodeByContentType(reply.body, reply.contentType);
            const auto doc = parseJson(text);
            if (!doc || !doc->isObject()) return std::nullopt;
            return std::make_pair(doc->object(), text->toUtf8());
        });
}

Future<std::optional<std::pair<QJsonObject, QByteArray>>>
ExternalInformation::_fetchDovrelPlayedRankingFromConohaAll() {
    using Result = std::optional<std::pair<QJsonObject, QByteArray>>;
    state().downloading = true;
    auto download = std::make_shared<Download>();
    auto complete = std::make_shared<bool>(true);
    Future<void> chain = makeReadyFuture();
    for (int i = 0; i < 3; ++i) {
        chain = chain.then([i, download, complete]() -> Future<void> {
            if (!*complete) return makeReadyFuture();
            return _fetchDovrelPlayedRankingFromConohaOneFile(QLatin1String(kPeriods[i].file))
                .then([i, download, complete](const Result& file) {
                    if (!file) {
                        *complete = false;
                        return;
                    }
                    download->data.insert(QLatin1String(kPeriods[i].member), file->first);
                    download->texts[i] = file->second.trimmed();
                });
        });
    }
    return chain
        .then([download, complete]() -> Result {
            if (!*complete) return std::nullopt;
            state().downloading = false;
            QByteArray text = cacheText(download->texts[0], download->texts[1], download->texts[2]);
            writeCache(text);
            return std::make_pair(download->data, std::move(text));
        })
        .finally([] { state().downloading = false; });
}

Future<RankingLists> ExternalInformation::fetchDovrelPlayedRankingFull() {
    return loadTodayOrLatestCache().then(
        [](const std::optional<DayCache>& cache) -> Future<RankingLists> {
            if (cache && cache->isToday)
                return makeReadyFuture(convertJsonToRankingInfos(cache->data, cache->text));
            if (state().downloading) return makeReadyFuture(RankingLists{});
            return _fetchDovrelPlayedRankingFromConohaAll().then(
                [](const std::optional<std::pair<QJsonObject, QByteArray>>& data) {
                    if (data && !data->first.isEmpty())
                        return convertJsonToRankingInfos(data->first, data->second);
                    return RankingLists{};
                });
        });
}

Future<QList<RankingInfo>> ExternalInformation::fetchDovrelReservedRanking() {
    const auto base = requiredAddress(settingkeys::rankingsBaseUrl);
    if (!base) return makeReadyFuture(QList<RankingInfo>{});
    QString text = base->toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    return httpGet(QUrl(text + QStringLiteral("reservation/ranking_30.json")))
        .then([](const HttpReply& reply) {
            QList<RankingInfo> out;
            if (reply.status != 200) return out;
            const auto doc = parseJson(decodeStrictUtf8(reply.body));
            if (!doc || !doc->isArray()) return out;
            try {
                for (const QJsonValue& row : doc->array()) {
                    if (auto info = readRankingRow(row)) out.push_back(std::move(*info));
                }
            } catch (const RankingFormatError&) {
                // A row that breaks the rules ends the list; the rows before it stand.
            }
            return out;
        });
}

QString genreThumbnailPath(int genre) {
    static const char* const kNames[] = {"news",        "sports",  "information", "drama",
                                         "music",       "variety", "movie",       "anime",
                                         "documentary", "theater", "hobby",       "welffare"};
    const char* name = genre >= 0 && genre < 12 ? kNames[genre] : "other";
    return QStringLiteral("assets/images/genre_thumbnail/tmb_%1.png").arg(QLatin1String(name));
}

}  // namespace korvane::vendor
