/*
 * Builds telemetry events as JSON and posts them to the event hub with a signed token that
 * expires. createBaseEventData makes the part the events share, and the program and reservation
 * builders add their own section to it in a continuation. sendDataToEventHubs then checks consent,
 * signs the address and writes the body with its keys in a fixed order. Empty text from the
 * address or token functions means a setting is missing or signing failed, and it ends the send
 * quietly. The user id is cached for the whole process.
 */
#include "vendor/azure_event_hub.h"

#include "core/app_preferences.h"
#include "core/resource_converter.h"
#include "store/guide/genre_code.h"
#include "vendor/vendor_http.h"
#include "vendor/vendor_settings.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUrl>

#include <cstdlib>
#include <optional>

namespace korvane::vendor {

namespace {

// Empty until _userId() first fills it, which keeps "not read yet" apart from an id that is an
// empty string.
std::optional<QString>& cachedUserId() {
    static std::optional<QString> id;
    return id;
}

// A source other than BS or CS, an unknown one included, is reported as "tr".
QString broadcasting(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return QStringLiteral("bs");
        case WaveSource::CS:
            return QStringLiteral("cs");
        default:
            return QStringLiteral("tr");
    }
}

QString broadcastingOf(dovur::v1::DMS_X_SRS_SOURCE source) {
    switch (source) {
        case dovur::v1::DMS_X_SRS_SOURCE_BS:
            return QStringLiteral("bs");
        case dovur::v1::DMS_X_SRS_SOURCE_CS:
            return QStringLiteral("cs");
        default:
            return QStringLiteral("tr");
    }
}

QString tunerTimeText(const google::protobuf::Timestamp& ts) {
    return utcIsoText(KorvaneConverter::toJstDateTime(ts));
}

// A missing key or a value that does not convert to a number gives 0, so the field is still sent.
qint64 integerOf(const QVariantMap& item, const QString& key) {
    bool ok = false;
    const qint64 v = item.value(key).toLongLong(&ok);
    return ok ? v : 0;
}

// The event id is widened to qint64 because QJsonValue has no constructor for unsigned numbers.
// The last two fields are constants and are not read from the programme.
QJsonObject programOf(quint32 eventId, const QString& duration, qint64 genre, const QString& title,
                      const QString& startTime, const QString& text) {
    return QJsonObject{{"event_id", static_cast<qint64>(eventId)},
                       {"duration", duration},
                       {"content", genreCodeToContent(genre)},
                       {"name", title},
                       {"start_time", startTime},
                       {"text", text},
                       {"free_CA_mode", false},
                       {"parental_rating", 0}};
}

// With the end marked unknown the result is "00:00:00", whatever end time the tuner stored.
QString epgDuration(const dovur::v1::VideoEPGBaseProp& base) {
    return formatDuration(KorvaneConverter::toJstDateTime(base.scheduledstarttime()),
                          KorvaneConverter::toJstDateTime(base.scheduledendtime()),
                          base.endtimeunknown());
}

// The events are written with their keys in a fixed order (base keys first, then the
// event's own), which QJsonObject's sorted keys cannot keep: the text is put together here.
QByteArray orderedJson(const QJsonValue& value);

// Writes the keys named in `order` that the object holds, then the remaining ones in QJsonObject's
// sorted order. A key missing from the list is thus still sent, only later. Values go back through
// orderedJson, so nested objects are ordered too.
QByteArray orderedObject(const QJsonObject& o, const QStringList& order) {
    QByteArray out = "{";
    bool first = true;
    auto put = [&](const QString& key) {
        if (!first) out += ',';
        first = false;
        // QJsonDocument takes only an array or object at the top, so the key is wrapped in an
        // array to get its quotes and escapes, and the brackets are cut off again: ["name"]
        // becomes "name".
        out += QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ':';
        out += orderedJson(o.value(key));
    };
    for (const QString& key : order) {
        if (o.contains(key)) put(key);
    }
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!order.contains(it.key())) put(it.key());
    }
    return out + "}";
}

// One list serves every nesting level, so moving an entry can reorder several objects. "content"
// stands before "name" and "event_id" here, so a program is written as content, name, event_id,
// duration, start_time and so on, not in the order programOf lists them.
const QStringList kKeyOrder{"time",
                            "application",
                            "device",
                            "user",
                            "type",
                            "content",
                            "reservation",
                            "name",
                            "version",
                            "platform",
                            "hw.machine",
                            "tunerInfo",
                            "serialNumber",
                            "id",
                            "area_code",
                            "service",
                            "program",
                            "broadcasting",
                            "service_id",
                            "original_network_id",
                            "event_id",
                            "duration",
                            "start_time",
                            "text",
                            "free_CA_mode",
                            "parental_rating",
                            "content_nibble_level_1",
                            "content_nibble_level_2"};

// Calls itself for array elements and orderedObject for objects, so the key order holds at any
// depth. Array elements keep their own order.
QByteArray orderedJson(const QJsonValue& value) {
    if (value.isObject()) return orderedObject(value.toObject(), kKeyOrder);
    if (value.isArray()) {
        QByteArray out = "[";
        const QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i) out += ',';
            out += orderedJson(a.at(i));
        }
        return out + "]";
    }
    // Plain values take the same detour through an array as the keys: 23 is written as [23] and
    // cut back to 23.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

}  // namespace

TelemetryPlatform telemetryPlatform() {
    TelemetryPlatform p;
    p.appName = QCoreApplication::applicationName();
    p.appVersion = QCoreApplication::applicationVersion();
    p.osVersion = QSysInfo::kernelVersion();
    // Linux exposes the hardware model in this file. Where it cannot be opened or holds only white
    // space, the CPU architecture is reported instead; trimming removes the newline at its end.
    QFile model(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (model.open(QIODevice::ReadOnly)) p.machine = QString::fromUtf8(model.readAll()).trimmed();
    if (p.machine.isEmpty()) p.machine = QSysInfo::currentCpuArchitecture();
    return p;
}

// The 'Z' is added by hand because the format prints no zone, and it is true only because toUTC()
// runs first: 21:00 in Japan comes out as 12:00:00.000Z.
QString utcIsoText(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Two is the least width, not the greatest: 5 gives "05" and 100 stays "100". The sign is dropped.
QString twoDigits(qint64 n) {
    const QString digits = QString::number(std::llabs(n));
    return digits.size() < 2 ? QLatin1Char('0') + digits : digits;
}

// Hours do not wrap into days: 5400 seconds give "01:30:00" and 90000 give "25:00:00".
QString formatDurationInt(qint64 seconds) {
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds / 60) % 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

QString formatDuration(const QDateTime& start, const QDateTime& end, bool endUnknown) {
    if (endUnknown) return QStringLiteral("00:00:00");
    return formatDurationInt(start.secsTo(end));
}

// The split into nibbles is the guide store's, so a change to genreNibbles also changes what the
// events report.
QJsonArray genreCodeToContent(qint64 code) {
    const store::GenreNibbles nibbles = store::genreNibbles(code);
    return QJsonArray{QJsonObject{{"content_nibble_level_1", nibbles.main},
                                  {"content_nibble_level_2", nibbles.sub}}};
}

// "A_1" gives "A" and "1". Without an underscore the whole value is the first part and the second
// is empty; parts after the second are ignored.
std::pair<QString, QString> splitConnectedSerial(const QString& value) {
    const QStringList parts = value.split(QLatin1Char('_'));
    return {parts.value(0), parts.size() > 1 ? parts.at(1) : QString()};
}

// Asks the preferences once per process. An id that changes there later is not noticed until
// resetTelemetryForTests() empties the cache.
QString _userId() {
    if (!cachedUserId()) cachedUserId() = AppPreferences::instance().getOrCreateId();
    return *cachedUserId();
}

void resetTelemetryForTests() { cachedUserId().reset(); }

// Trailing slashes are cut so that the appended path does not start with a double slash. The
// result is both the text that gets signed and the address that is posted to, so the two have to
// stay the same.
QString eventHubMessagesAddress() {
    const auto base = requiredAddress(settingkeys::eventHubBase);
    if (!base) return {};
    QString text = base->toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text + QStringLiteral("/syslog/messages");
}

// Signs the encoded address and the expiry, joined by a newline, with HMAC-SHA256. The key's text
// is used as it stands, without base64 decoding. A failed HMAC gives an empty string, which the
// sender treats as having no token.
QString createSharedAccessToken(const QString& messagesAddress, const QString& policy,
                                const QString& key, qint64 nowSeconds) {
    const QByteArray resource = QUrl::toPercentEncoding(messagesAddress);
    // 604800 seconds are seven days, so a token made at 1000 expires at 605800.
    const QByteArray expiry = QByteArray::number(nowSeconds + 604800);
    const QByteArray toSign = resource + '\n' + expiry;
    const QByteArray keyBytes = key.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (!HMAC(EVP_sha256(), keyBytes.constData(), static_cast<int>(keyBytes.size()),
              reinterpret_cast<const unsigned char*>(toSign.constData()),
              static_cast<size_t>(toSign.size()), mac, &macLength))
        return {};
    // Base64 can contain '+', '/' and '=', which would be misread among the token's own '=' and
    // '&' separators, so the signature is percent-encoded as well.
    const QByteArray signature = QUrl::toPercentEncoding(QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(mac), static_cast<int>(macLength)).toBase64()));
    // The fields repeat exactly the resource and expiry that were signed, or the service could not
    // reproduce the signature. All four go in through one arg() call because the encoded address
    // contains sequences such as "%3A", which a chained arg() would take for the marker %3.
    return QStringLiteral("SharedAccessSignature sr=%1&sig=%2&se=%3&skn=%4")
        .arg(QString::fromLatin1(resource), QString::fromLatin1(signature),
             QString::fromLatin1(expiry), policy);
}

QString createSharedAccessToken() {
    const QString address = eventHubMessagesAddress();
    const auto key = requiredSetting(settingkeys::eventHubKey);
    if (address.isEmpty() || !key) return {};
    return createSharedAccessToken(address, eventHubPolicy(), *key, vendorNow().toSecsSinceEpoch());
}

// An exception while the data is gathered becomes a failed future, so callers meet errors in one
// place.
Future<QJsonObject> createBaseEventData(const QString& type) {
    try {
        const TelemetryPlatform platform = telemetryPlatform();
        auto& prefs = AppPreferences::instance();
        // With no serial stored both parts are empty strings, and the device entry is still
        // written.
        const auto [model, serial] =
            splitConnectedSerial(prefs.getString(prefkeys::connectedSerial).value_or(QString()));
        QJsonObject event{
            {"time", utcIsoText(vendorNow())},
            {"application",
             QJsonObject{{"name", platform.appName},
                         {"version", platform.appVersion},
                         {"platform", QJsonObject{{"name", platformName()},
                                                  {"version", platform.osVersion},
                                                  {"hw.machine", platform.machine}}}}},
            {"device", QJsonArray{QJsonObject{
                           {"name", model}, {"tunerInfo", QJsonObject{{"serialNumber", serial}}}}}},
            {"user", QJsonObject{{"id", _userId()},
                                 {"area_code", prefs.getInt(prefkeys::areaCode).value_or(23)}}},
            {"type", type}};
        return makeReadyFuture(std::move(event));
    } catch (...) {
        return makeFailedFuture<QJsonObject>(std::current_exception());
    }
}

Future<QJsonObject> createProgramEventData(const QString& type, WaveSource wave,
                                           const QList<QVariantMap>& items, const QString& id) {
    // The list and the id are captured by value, so the continuation does not depend on the
    // caller's variables still existing.
    return createBaseEventData(type).then([wave, items, id](QJsonObject event) {
        // Points into the lambda's own copy of the list, which outlives its use here. The first
        // entry with a matching key wins; with no match the event carries an empty content object.
        const QVariantMap* item = nullptr;
        for (const QVariantMap& candidate : items) {
            if (candidate.value(QStringLiteral("key")).toString() == id) {
                item = &candidate;
                break;
            }
        }
        QJsonObject content;
        if (item) {
            content.insert(
                "service",
                QJsonObject{
                    {"broadcasting", broadcasting(wave)},
                    {"service_id", integerOf(*item, QStringLiteral("service_id"))},
                    {"original_network_id", integerOf(*item, QStringLiteral("network_id"))}});
            const QVariant origin = item->value(QStringLiteral("origin"));
            const qint64 genre = integerOf(*item, QStringLiteral("genre"));
            // The exact stored type decides the branch, since canConvert alone would also accept a
            // type that merely converts. An origin of neither type leaves the content with its
            // service part only.
            if (origin.canConvert<dovur::v1::VideoBroadcastProp>() &&
                origin.metaType() == QMetaType::fromType<dovur::v1::VideoBroadcastProp>()) {
                const auto live = origin.value<dovur::v1::VideoBroadcastProp>();
                content.insert(
                    "program",
                    programOf(live.stream().krpresenteventid(), epgDuration(live.epgbase()), genre,
                              QString::fromStdString(live.title()),
                              tunerTimeText(live.epgbase().scheduledstarttime()),
                              QString::fromStdString(live.epgbase().dcdescription())));
            } else if (origin.metaType() == QMetaType::fromType<dovur::v1::VideoItemProp>()) {
                const auto rec = origin.value<dovur::v1::VideoItemProp>();
                // Only a recording adds an id to the content; a live broadcast has none.
                content.insert("id", QString::number(rec.contentid()));
                content.insert(
                    "program",
                    programOf(rec.stream().krpresenteventid(), epgDuration(rec.epgbase()), genre,
                              QString::fromStdString(rec.title()),
                              tunerTimeText(rec.epgbase().scheduledstarttime()),
                              QString::fromStdString(rec.epgbase().dcdescription())));
            }
        }
        event.insert("content", content);
        return event;
    });
}

Future<QJsonObject> createReservationEventData(const QString& type,
                                               const dovur::v1::X_ScheduledRecordingItem& r,
                                               const dovur::v1::VideoKRStreamProp& stream) {
    // The genre comes from the stream and the rest from the reservation. Its start time is sent
    // twice, on the reservation and in the program, and the description is left empty.
    return createBaseEventData(type).then([r, stream](QJsonObject event) {
        const QString start = tunerTimeText(r.starttime());
        event.insert(
            "reservation",
            QJsonObject{
                {"id", QString::number(r.id())},
                {"service",
                 QJsonObject{{"broadcasting", broadcastingOf(r.inputsource())},
                             {"service_id", static_cast<qint64>(r.serviceid())},
                             {"original_network_id", static_cast<qint64>(r.networkid())}}},
                {"start_time", start},
                {"program",
                 programOf(r.eventid(), formatDurationInt(r.duration()), stream.krgenrecode(),
                           QString::fromStdString(r.title()), start, QString())}});
        return event;
    });
}

Future<QJsonObject> createReservationDeleteEventData(qint64 id) {
    return createBaseEventData(QStringLiteral("reservation_deleted")).then([id](QJsonObject event) {
        event.insert("reservation", QJsonObject{{"id", QString::number(id)}});
        return event;
    });
}

// A consent that was never stored is an empty optional, which differs from true and so stops the
// send just as false does. Skipped sends resolve the future too, so a caller cannot tell them from
// completed ones.
Future<void> sendDataToEventHubs(const Future<QJsonObject>& event) {
    Promise<void> done;
    // Consent is read at the time of the send: without it nothing leaves the machine.
    if (AppPreferences::instance().getBool(prefkeys::activityLogAgreed) !=
        std::optional<bool>(true)) {
        done.resolve();
        return done.future();
    }
    // Made before the event is waited for, so the token's seven days count from this call and not
    // from the post.
    const QString token = createSharedAccessToken();
    const QString address = eventHubMessagesAddress();
    if (token.isEmpty() || address.isEmpty()) {
        done.resolve();
        return done.future();
    }
    event
        .then([token, address](const QJsonObject& body) {
            // The body goes through orderedJson because QJsonDocument would write the keys sorted
            // by name.
            return httpPost(QUrl(address),
                            {{"Content-Type", "application/json"},
                             {"Accept", "application/json"},
                             {"Authorization", token.toUtf8()}},
                            orderedJson(body));
        })
        .subscribe([done](const Future<HttpReply>&) {
            // Success (200, 201) or not, the attempt is over: no retry, no queue, no report.
            done.resolve();
        });
    return done.future();
}

}  // namespace korvane::vendor
