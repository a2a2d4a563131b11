#include "vendor_fixture.h"

#include "core/resource_converter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrl>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

const QString kMessages = QStringLiteral("/eventhub/syslog/messages");

class TelemetryTest : public VendorFixture {
  protected:
    void agree(std::optional<bool> agreed) {
        if (agreed) {
            AppPreferences::instance().setBool(prefkeys::activityLogAgreed, *agreed);
        } else {
            AppPreferences::instance().remove(prefkeys::activityLogAgreed);
        }
    }
    // All six event types, sent one after the other.
    void sendAll() {
        dovur::v1::X_ScheduledRecordingItem reservation;
        reservation.set_id(42);
        reservation.set_title("予約番組");
        reservation.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_BS);
        reservation.set_serviceid(101);
        reservation.set_networkid(4);
        reservation.set_eventid(777);
        reservation.set_duration(3725);
        *reservation.mutable_starttime() = KorvaneConverter::fromJstDateTime(
            QDateTime(QDate(2025, 6, 5), QTime(21, 0), QTimeZone(9 * 3600)));
        dovur::v1::VideoKRStreamProp stream;
        stream.set_krgenrecode(0x3A);
        const Future<QJsonObject> events[] = {
            createBaseEventData(QStringLiteral("activate")),
            createProgramEventData(QStringLiteral("live_play"), WaveSource::BS, {liveItem()},
                                   QStringLiteral("live-1")),
            createProgramEventData(QStringLiteral("file_play"), WaveSource::TR, {recordingItem()},
                                   QStringLiteral("55")),
            createReservationEventData(QStringLiteral("reservation_added"), reservation, stream),
            createReservationEventData(QStringLiteral("reservation_updated"), reservation, stream),
            createReservationDeleteEventData(42)};
        for (const auto& e : events) awaitVoid(sendDataToEventHubs(e));
    }
    static QVariantMap liveItem() {
        dovur::v1::VideoBroadcastProp live;
        live.set_title("生放送");
        live.mutable_stream()->set_krpresenteventid(9001);
        *live.mutable_epgbase()->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(
            QDateTime(QDate(2025, 6, 5), QTime(20, 0), QTimeZone(9 * 3600)));
        live.mutable_epgbase()->set_endtimeunknown(true);
        live.mutable_epgbase()->set_dcdescription("説明");
        return {{"key", "live-1"},
                {"service_id", 101},
                {"network_id", 4},
                {"genre", 0x51},
                {"origin", QVariant::fromValue(live)}};
    }
    static QVariantMap recordingItem() {
        dovur::v1::VideoItemProp rec;
        rec.set_contentid(55);
        rec.set_title("録画");
        const QDateTime start(QDate(2025, 6, 1), QTime(0, 0), QTimeZone(9 * 3600));
        *rec.mutable_epgbase()->mutable_scheduledstarttime() =
            KorvaneConverter::fromJstDateTime(start);
        *rec.mutable_epgbase()->mutable_scheduledendtime() =
            KorvaneConverter::fromJstDateTime(start.addSecs(100 * 3600));
        return {{"key", 55},
                {"service_id", 1024},
                {"network_id", 32736},
                {"origin", QVariant::fromValue(rec)}};
    }
    QList<QJsonObject> events() const {
        QList<QJsonObject> out;
        for (const QByteArray& e : sim->events())
            out.push_back(QJsonDocument::fromJson(e).object());
        return out;
    }
};

}  // namespace

TEST_F(TelemetryTest, NothingIsSentWithoutConsent) {
    for (const std::optional<bool> agreed : {std::optional<bool>(), std::optional<bool>(false)}) {
        agree(agreed);
        sendAll();
        EXPECT_EQ(callsTo(kMessages), 0);
    }
    AppPreferences::instance().setString(prefkeys::activityLogAgreed, QStringLiteral("yes"));
    sendAll();
    EXPECT_EQ(callsTo(kMessages), 0) << "only a stored true counts";
}

TEST_F(TelemetryTest, EveryEventIsAcceptedWithItsSignature) {
    agree(true);
    AppPreferences::instance().setString(prefkeys::connectedSerial,
                                         QStringLiteral("KRV-100_VK3200A0012345"));
    AppPreferences::instance().setInt(prefkeys::areaCode, 13);
    sendAll();
    ASSERT_EQ(sim->events().size(), 6);
    for (const auto& c : sim->calls()) {
        EXPECT_EQ(c.status, 201) << c.note.toStdString();
        EXPECT_EQ(c.headers.value("content-type").toString(), QStringLiteral("application/json"));
        EXPECT_EQ(c.headers.value("accept").toString(), QStringLiteral("application/json"));
    }
    // The base keys come first, in their order.
    EXPECT_TRUE(sim->events().first().startsWith("{\"time\":\""))
        << sim->events().first().constData();
    EXPECT_LT(sim->events().first().indexOf("\"application\""),
              sim->events().first().indexOf("\"device\""));

    const QList<QJsonObject> e = events();
    QStringList types;
    for (const auto& o : e) types.push_back(o.value("type").toString());
    EXPECT_EQ(types, (QStringList{"activate", "live_play", "file_play", "reservation_added",
                                  "reservation_updated", "reservation_deleted"}));
    const QJsonObject base = e[0];
    EXPECT_TRUE(base.value("time").toString().endsWith("Z"));
    EXPECT_EQ(
        base.value("application").toObject().value("platform").toObject().value("name").toString(),
        "macOS");
    const QJsonObject device = base.value("device").toArray().first().toObject();
    EXPECT_EQ(device.value("name").toString(), "KRV-100");
    EXPECT_EQ(device.value("tunerInfo").toObject().value("serialNumber").toString(),
              "VK3200A0012345");
    EXPECT_EQ(base.value("user").toObject().value("area_code").toInt(), 13);
    EXPECT_EQ(base.value("user").toObject().value("id").toString(),
              AppPreferences::instance().getString(prefkeys::deviceId).value_or("?"));

    const QJsonObject live = e[1].value("content").toObject();
    EXPECT_EQ(live.value("service").toObject().value("broadcasting").toString(), "bs");
    EXPECT_EQ(live.value("service").toObject().value("original_network_id").toInt(), 4);
    EXPECT_EQ(live.value("program").toObject().value("duration").toString(), "00:00:00");
    EXPECT_EQ(live.value("program").toObject().value("start_time").toString(),
              "2025-06-05T11:00:00.000Z");
    EXPECT_EQ(live.value("program")
                  .toObject()
                  .value("content")
                  .toArray()
                  .first()
                  .toObject()
                  .value("content_nibble_level_1")
                  .toInt(),
              5);
    EXPECT_FALSE(live.contains("id"));

    const QJsonObject file = e[2].value("content").toObject();
    EXPECT_EQ(file.value("id").toString(), "55");
    EXPECT_EQ(file.value("program").toObject().value("duration").toString(), "100:00:00");

    const QJsonObject reservation = e[3].value("reservation").toObject();
    EXPECT_EQ(reservation.value("id").toString(), "42");
    EXPECT_EQ(reservation.value("service").toObject().value("broadcasting").toString(), "bs");
    const QJsonObject program = reservation.value("program").toObject();
    EXPECT_EQ(program.value("duration").toString(), "01:02:05");
    EXPECT_EQ(program.value("event_id").toInt(), 777);
    EXPECT_EQ(program.value("text").toString(), "");
    const QJsonObject genre = program.value("content").toArray().first().toObject();
    EXPECT_EQ(genre.value("content_nibble_level_1").toInt(), 3);
    EXPECT_EQ(genre.value("content_nibble_level_2").toInt(), 10);
    EXPECT_EQ(e[5].value("reservation").toObject(), (QJsonObject{{"id", "42"}}));
}

TEST_F(TelemetryTest, TheServiceRefusesBadSignaturesAndTheAppMovesOn) {
    agree(true);
    struct Case {
        const char* name;
        QJsonObject config;
        qint64 clockOffset;
        const char* note;
    };
    const Case cases[] = {
        {"wrong key",
         {{"vendor/event_hub_key", "V3JvbmdLZXlXcm9uZ0tleVdyb25nS2V5V3JvbmdLZXk="}},
         0,
         "signature"},
        {"wrong policy", {{"vendor/event_hub_policy", "ListenOnly"}}, 0, "policy"},
        {"expired", {}, 604800 + 60, "expired"},
    };
    for (const Case& c : cases) {
        sim->reset();
        configure(c.config);
        sim->setClockOffsetSeconds(c.clockOffset);
        awaitVoid(sendDataToEventHubs(createBaseEventData(QStringLiteral("activate"))));
        ASSERT_EQ(sim->calls().size(), 1) << c.name << ": one attempt, no retry";
        EXPECT_EQ(sim->calls().first().status, 401) << c.name;
        EXPECT_EQ(sim->calls().first().note, QLatin1String(c.note)) << c.name;
        EXPECT_TRUE(sim->events().isEmpty());
        EXPECT_TRUE(sim->calls()
                        .first()
                        .headers.value("authorization")
                        .toString()
                        .contains(QStringLiteral("&sig=***&")))
            << "the signature is masked";
    }

    sim->reset();
    configure(shortRequestLimit());
    vendorsim::SimFault hang;
    hang.path = kMessages;
    hang.hang = true;
    sim->addFault(hang);
    awaitVoid(sendDataToEventHubs(createBaseEventData(QStringLiteral("activate"))));
    EXPECT_EQ(sim->calls().size(), 1) << "a time-out ends the attempt";
}

TEST(TelemetryToken, SharedAccessSignature) {
    const QString address = QStringLiteral("https://ns.example.net/syslog/messages");
    const QString key = QStringLiteral("U2ltdWxhdGVkU2hhcmVkQWNjZXNzS2V5Rm9yVGVzdHM=");
    const QString token =
        createSharedAccessToken(address, QStringLiteral("SendOnly"), key, 1749124800);
    const QString prefix = QStringLiteral(
        "SharedAccessSignature sr=https%3A%2F%2Fns.example.net%2Fsyslog%2Fmessages&sig=");
    ASSERT_TRUE(token.startsWith(prefix)) << token.toStdString();
    EXPECT_TRUE(token.endsWith(QStringLiteral("&se=1749729600&skn=SendOnly"))) << "seven days on";
    const QByteArray sig = token.mid(prefix.size()).section(QLatin1Char('&'), 0, 0).toLatin1();
    EXPECT_FALSE(sig.contains('+') || sig.contains('/') || sig.contains('='))
        << "the Base64 text is percent-encoded";
    EXPECT_EQ(QByteArray::fromPercentEncoding(sig),
              vendorsim::VendorSim::signature(QUrl::toPercentEncoding(address), "1749729600", key));
}

TEST(TelemetryText, Durations) {
    const std::pair<qint64, const char*> seconds[] = {{3725, "01:02:05"},
                                                      {0, "00:00:00"},
                                                      {59, "00:00:59"},
                                                      {360000, "100:00:00"},
                                                      {-3725, "01:02:05"}};
    for (const auto& [s, text] : seconds) EXPECT_EQ(formatDurationInt(s), QLatin1String(text)) << s;
    const QDateTime start(QDate(2025, 6, 5), QTime(21, 0), Qt::UTC);
    EXPECT_EQ(formatDuration(start, start.addSecs(3725), false), "01:02:05");
    EXPECT_EQ(formatDuration(start, start.addSecs(100 * 3600), false), "100:00:00");
    EXPECT_EQ(formatDuration(start, start.addSecs(3725), true), "00:00:00");
    EXPECT_EQ(twoDigits(7), "07");
    EXPECT_EQ(twoDigits(123), "123");
}

TEST(TelemetryText, GenreNibbles) {
    const std::tuple<qint64, int, int> cases[] = {
        {0x3A, 3, 10}, {0, 0, 0}, {0xFF, 15, 15}, {0x1234, 3, 4}};
    for (const auto& [code, high, low] : cases) {
        const QJsonObject o = genreCodeToContent(code).first().toObject();
        EXPECT_EQ(o.value("content_nibble_level_1").toInt(), high) << code;
        EXPECT_EQ(o.value("content_nibble_level_2").toInt(), low) << code;
    }
}

TEST(TelemetryText, SerialSplitting) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"KRV-100_VK3200A0012345", "KRV-100", "VK3200A0012345"},
        {"KRV-100", "KRV-100", ""},
        {"", "", ""},
        {"A_B_C", "A", "B"},
        {"_S", "", "S"}};
    for (const auto& [value, name, serial] : cases) {
        const auto [n, s] = splitConnectedSerial(QString::fromLatin1(value));
        EXPECT_EQ(n, QLatin1String(name)) << value;
        EXPECT_EQ(s, QLatin1String(serial)) << value;
    }
}

TEST_F(TelemetryTest, AProgrammeMissingFromTheListStillGivesAnEvent) {
    agree(true);
    awaitVoid(sendDataToEventHubs(createProgramEventData(
        QStringLiteral("live_play"), WaveSource::CS, {liveItem()}, QStringLiteral("other"))));
    // An item without an origin of a known kind has its service but no programme.
    QVariantMap bare = recordingItem();
    bare.insert(QStringLiteral("origin"), QStringLiteral("text"));
    awaitVoid(sendDataToEventHubs(createProgramEventData(
        QStringLiteral("file_play"), static_cast<WaveSource>(9), {bare}, QStringLiteral("55"))));
    ASSERT_EQ(sim->events().size(), 2);
    EXPECT_EQ(events()[0].value("content").toObject(), QJsonObject{});
    const QJsonObject content = events()[1].value("content").toObject();
    EXPECT_EQ(content.value("service").toObject().value("broadcasting").toString(), "tr");
    EXPECT_FALSE(content.contains("program"));
}
