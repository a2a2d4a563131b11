// The simulator's own behaviour: scenario files, faults that run out, reset and the
// control interface, over real sockets.

#include "ui/cached_svg.h"
#include "vendor_fixture.h"

#include "connection/fw_info.h"
#include "vendor/vendor_http.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>

#include "sim_scenario.h"

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

QUrl control(const vendorsim::VendorSim& sim, const QString& path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(sim.controlPort()).arg(path));
}

}  // namespace

// One `loaded` takes the result of each load in turn, so the checks on a load have to stand before
// the next one.
TEST(VendorScenario, DumpAndLoadKeepTheBytes) {
    const auto original = vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc());
    vendorsim::VendorScenario loaded;
    QString error;
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(vendorsim::vendorScenarioToJson(original),
                                                  QDateTime::currentDateTimeUtc(), &loaded, &error))
        << error.toStdString();
    EXPECT_EQ(loaded.objects.keys(), original.objects.keys());
    const QByteArray reserved = loaded.objects.value("rankings/reservation/ranking_30.json").body;
    // A JSON library that parses a number and writes it again turns 40.0 into 40, so the body has
    // to travel through the scenario file as text. Looking for the text itself matters, because
    // the comparison below would also hold if both sides had lost the decimals.
    EXPECT_TRUE(reserved.contains("\"count\":40.0")) << "counts written 40.0 stay so";
    EXPECT_EQ(reserved, original.objects.value("rankings/reservation/ranking_30.json").body);
    EXPECT_EQ(loaded.tvApiKey, original.tvApiKey);
    // Equality alone would also hold for two keys that were both blank, so the length is checked
    // too.
    EXPECT_EQ(loaded.tvApiKey.size(), 64);
    EXPECT_EQ(loaded.eventHubKey.size(), 44);

    // A file that names one object and extends the rest; bytes that are not UTF-8 by Base64.
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(
        R"({"extendDefault":true,"objects":{"x/raw.json":{"base64":"/w==","contentType":"application/json"}}})",
        QDateTime::currentDateTimeUtc(), &loaded, &error));
    // "/w==" carries the bits 111111 and 110000, whose first eight make the one byte 0xFF. That
    // byte occurs in no valid UTF-8, so a plain JSON string could not hold it.
    EXPECT_EQ(loaded.objects.value("x/raw.json").body, QByteArray("\xff"));
    EXPECT_TRUE(loaded.objects.contains("special/special_list_v2.json"));
    // An entry without any content fails the whole load instead of becoming an empty object.
    EXPECT_FALSE(vendorsim::vendorScenarioFromJson(
        R"({"objects":{"a":{}}})", QDateTime::currentDateTimeUtc(), &loaded, &error));
    // Well-formed JSON is not enough: the top level must be an object, not an array.
    EXPECT_FALSE(
        vendorsim::vendorScenarioFromJson("[]", QDateTime::currentDateTimeUtc(), &loaded, &error));
}

// The vendor's lists and the tuner's guide come from two separate generators and are linked only
// by programme title. Both are built for the same instant, since a different time could give them
// different programmes.
TEST(VendorScenario, TheFeedListsNameTheSimulatedTunersProgrammes) {
    // Now, and early in the broadcast day (from 04:00 in Japan), when nothing in the tuner's
    // guide has ended yet.
    const QDateTime current = QDateTime::currentDateTimeUtc();
    // Japan keeps no summer time, so a fixed offset of nine hours is exact and needs no time zone
    // database.
    const QTimeZone japan(9 * 3600);
    // The date is taken in Japan before the time is set. At 20:00 UTC it is already 05:00 the next
    // day there, so `early` becomes 04:10 of that next day, which is 19:10 UTC of the current one.
    const QDateTime early = QDateTime(current.toTimeZone(japan).date(), QTime(4, 10), japan);
    for (const QDateTime& now : {current, early.toUTC()}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        const auto s = vendorsim::defaultVendorScenario(now);
        const auto tuner = sim::defaultScenario(now.toSecsSinceEpoch());
        QSet<QString> guideTitles;
        for (const auto& e : tuner.events()) guideTitles.insert(QString::fromStdString(e.title()));
        QSet<QString> recordedTitles;
        for (const auto& r : tuner.recordings())
            recordedTitles.insert(QString::fromStdString(r.title()));
        // A body that does not parse, or holds no array, gives an empty array and no error, so the
        // size check after the call is what catches it.
        auto array = [&](const char* path) {
            return QJsonDocument::fromJson(s.objects.value(QString::fromLatin1(path)).body).array();
        };

        const QJsonArray reserved = array("rankings/reservation/ranking_30.json");
        ASSERT_EQ(reserved.size(), 30);
        QSet<QString> types;
        QSet<int> genres;
        int notInGuide = 0;
        for (const auto& v : reserved) {
            const QJsonObject p = v.toObject().value("program").toObject();
            types.insert(p.value("broadcast_type").toString());
            // A field missing anywhere along this chain ends as 0, so programmes without a genre
            // would add one value to the set between them.
            genres.insert(p.value("contents")
                              .toArray()
                              .at(0)
                              .toObject()
                              .value("content_nibble_level_1")
                              .toInt());
            if (!guideTitles.contains(p.value("name").toString())) ++notInGuide;
            // An unreadable start time gives an invalid QDateTime, which sorts before every valid
            // one and so fails here too.
            EXPECT_GT(QDateTime::fromString(p.value("start_time").toString(), Qt::ISODate), now);
        }
        // Comparing whole sets demands that each of the three types occurs and that no other does.
        EXPECT_EQ(types, (QSet<QString>{"tr", "bs", "cs"}));
        EXPECT_GE(genres.size(), 3);
        // Exactly one title is meant to be absent from the guide. The other 29 have to match
        // letter for letter, and a single altered title would raise the count to 2.
        EXPECT_EQ(notInGuide, 1);

        // These rankings are objects holding one list per key, unlike the plain array above, and
        // their titles must come from the tuner's recordings, not its guide.
        for (const char* path : {"rankings/file-play/one_day_ranking_10.json",
                                 "rankings/file-play/one_week_ranking_10.json",
                                 "rankings/file-play/one_month_ranking_10.json"}) {
            const QJsonObject lists = QJsonDocument::fromJson(s.objects.value(path).body).object();
            const QJsonArray all = lists.value("all").toArray();
            EXPECT_GE(all.size(), 10) << path;
            EXPECT_GE(lists.size(), 2) << path << ": a list per genre besides all";
            for (const auto& v : all)
                EXPECT_TRUE(recordedTitles.contains(
                    v.toObject().value("program").toObject().value("name").toString()))
                    << path;
        }
        EXPECT_EQ(QJsonDocument::fromJson(
                      s.objects.value("rankings/file-play/one_day_ranking_10.json").body)
                      .object()
                      .value("all")
                      .toArray()
                      .size(),
                  12);

        const QJsonObject special =
            QJsonDocument::fromJson(s.objects.value("special/special_list_v2.json").body).object();
        const QJsonObject list = special.value("special_list").toArray().at(0).toObject();
        // The scenario is read here directly, with no simulator serving it, so the address still
        // holds its placeholder as literal text.
        EXPECT_EQ(list.value("logo_url").toString(), "${objects}/icons/special_logo.svg");
        const QJsonArray programmes = list.value("collection").toArray();
        ASSERT_EQ(programmes.size(), 4);
        // Days are counted by Japan's calendar on both sides. A programme at 00:30 there starts at
        // 15:30 UTC the day before, so UTC dates would put it a day early.
        const QDate today = now.toTimeZone(QTimeZone(9 * 3600)).date();
        QList<qint64> days;
        for (const auto& v : programmes) {
            EXPECT_TRUE(guideTitles.contains(v.toObject().value("name").toString()));
            days << today.daysTo(
                QDateTime::fromString(v.toObject().value("start_time").toString(), Qt::ISODate)
                    .toTimeZone(QTimeZone(9 * 3600))
                    .date());
        }
        // Today's, the latest that ended (last night's just after midnight), tomorrow's and one
        // a week ahead.
        ASSERT_EQ(days.size(), 4);
        EXPECT_EQ(days[0], 0);
        // Two results are right: 0 if the latest programme to end also began today, -1 if it began
        // before midnight.
        EXPECT_LE(days[1], 0);
        EXPECT_GE(days[1], -1);
        EXPECT_EQ(days[2], 1);
        EXPECT_EQ(days[3], 7);
    }
}

TEST_F(VendorFixture, ControlInterfaceSetsFaultsThatRunOutAndResets) {
    const QByteArray faultBody =
        R"({"path":"/objects/livewords/list.txt","status":503,"body":"busy","times":2})";
    EXPECT_EQ(
        await(httpPost(control(*sim, "/faults"), {{"Content-Type", "application/json"}}, faultBody))
            .status,
        200);
    EXPECT_EQ(await(httpPost(control(*sim, "/faults"), {}, R"({"status":200})")).status, 400)
        << "a fault needs a path";
    // The 503 has to come back as no value; its body "busy" must not be taken for a word list.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(await(ExternalInformation::fetchLiveWordListTxt()).has_value());
    EXPECT_TRUE(await(ExternalInformation::fetchLiveWordListTxt()).has_value())
        << "the fault took two requests";

    const auto calls =
        QJsonDocument::fromJson(await(httpGet(control(*sim, "/calls"))).body).array();
    // Two failed fetches and the good one make three. The requests to the control interface made
    // before this are not among them, so the indexes below follow the order of the fetches.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].toObject().value("status").toInt(), 503);
    EXPECT_EQ(calls[0].toObject().value("fault").toString(), "/objects/livewords/list.txt");
    EXPECT_EQ(calls[2].toObject().value("status").toInt(), 200);

    // The clock is moved first so that the reset below has something to undo.
    const auto clock =
        QJsonDocument::fromJson(
            await(httpPost(control(*sim, "/clock"), {}, R"({"offsetSeconds":3600})")).body)
            .object();
    EXPECT_EQ(clock.value("offsetSeconds").toInt(), 3600);
    EXPECT_EQ(await(httpPost(control(*sim, "/reset"), {}, {})).status, 200);
    EXPECT_TRUE(sim->calls().isEmpty());
    const auto after =
        QJsonDocument::fromJson(await(httpGet(control(*sim, "/clock"))).body).object();
    EXPECT_EQ(after.value("offsetSeconds").toInt(), 0);
    EXPECT_EQ(await(httpGet(control(*sim, "/nothing"))).status, 404);
}

TEST_F(VendorFixture, UnknownObjectsAndPrefixesAnswerAnHtml404) {
    // One path has a known prefix and an unknown name, the other an unknown prefix; both must get
    // the same kind of answer.
    for (const QString& path :
         {QStringLiteral("/objects/none.json"), QStringLiteral("/elsewhere")}) {
        const HttpReply reply = await(httpGet(QUrl(sim->baseUrl() + path)));
        EXPECT_EQ(reply.status, 404);
        // Only the start is compared, which leaves room for a charset after the type.
        EXPECT_TRUE(reply.contentType.startsWith("text/html"));
        EXPECT_TRUE(reply.body.contains("<html>"));
    }
    const QJsonDocument ready = QJsonDocument::fromJson(sim->readyLine());
    EXPECT_EQ(ready.object().value("port").toInt(), sim->port());
    // "vendor/tv_api_base" is a single flat key with a slash in it, not an object within an
    // object.
    EXPECT_TRUE(ready.object()
                    .value("settings")
                    .toObject()
                    .value("vendor/tv_api_base")
                    .toString()
                    .endsWith("/tvapi"));
}

// The kit's icon cache downloads the object store's icons from the container the ready line
// names, and keeps them by name.
TEST_F(VendorFixture, TheIconCacheDownloadsFromTheObjectStoreContainer) {
    const QString container = QJsonDocument::fromJson(sim->readyLine())
                                  .object()
                                  .value("settings")
                                  .toObject()
                                  .value("vendor/object_store_container_url")
                                  .toString();
    ASSERT_TRUE(container.endsWith("/objects/icons/")) << container.toStdString();
    const QString dir = test::freshDir("icons");
    ui::SvgIconCache cache(dir, container);
    // The optional tells a callback that has not run yet from one that ran with an empty path,
    // which is how a failed download is reported below.
    std::optional<QString> path;
    cache.getOrDownload("special_logo.svg").then(nullptr, [&](const QString& p) { path = p; });
    ASSERT_TRUE(test::waitUntil([&] { return path.has_value(); }));
    EXPECT_EQ(*path, dir + "/special_logo.svg");
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's existence would not prove much, since an error page could be saved under the same
    // name; its first bytes show that it is the icon.
    EXPECT_TRUE(f.readAll().startsWith("<svg"));
    // A name the container does not hold (its HTML 404) leaves no file behind.
    std::optional<QString> missing;
    cache.getOrDownload("none.svg").then(nullptr, [&](const QString& p) { missing = p; });
    ASSERT_TRUE(test::waitUntil([&] { return missing.has_value(); }));
    EXPECT_TRUE(missing->isEmpty());
    EXPECT_FALSE(QFile::exists(dir + "/none.svg"));
}

// scripts/run writes the ready line's settings as quoted INI values; the app must read back
// the keys with their "=", "/" and "*" intact.
TEST_F(VendorFixture, ReadyLineSettingsSurviveAQuotedConfigurationFile) {
    const QString path =
        test::freshDir(QStringLiteral("run-config")) + QStringLiteral("/config.ini");
    {
        // The file lives in a block of its own so that it is closed, and its text flushed, before
        // the configuration is reloaded from it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "[vendor]\n";
        // Kept in a local so that begin() and end() belong to the same object.
        const QJsonObject settings = sim->settings();
        // section('/', 1) drops the group, which the [vendor] line already gives:
        // vendor/tv_api_base is written as tv_api_base. Nothing escapes a quote inside a value, so
        // the values must hold none.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            text +=
                it.key().section('/', 1).toUtf8() + "=\"" + it.value().toString().toUtf8() + "\"\n";
        f.write(text);
    }
    // The variable has to be set before reload(), so that the reload finds the new path.
    qputenv("KORVANE_CONFIG", path.toUtf8());
    AppConfig::instance().reload();
    EXPECT_EQ(AppConfig::instance().string(settingkeys::tvApiKey, {}), sim->scenario().tvApiKey);
    EXPECT_EQ(AppConfig::instance().string(settingkeys::eventHubKey, {}),
              sim->scenario().eventHubKey);
    EXPECT_EQ(await(ExternalInformation::fetchDovrelAllServiceInfo()).size(), 5);
}

namespace {

TEST_F(VendorFixture, TheFirmwareInformationFileIsServedAndCanFail) {
    FirmwareSettings settings;
    settings.infoUrl = sim->settings().value("firmware/info_url").toString();
    ASSERT_FALSE(settings.infoUrl.isEmpty());
    FirmwareInformation fw(settings, nullptr, nullptr);
    auto fetch = [&] {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // any information.
        std::optional<std::optional<UpdateInfo>> out;
        QString error;
        fw.fetchUpdateInfo([&](std::optional<UpdateInfo> info, const QString& e) {
            // Assigning even an empty `info` fills the outer optional, so a failed fetch ends the
            // wait as a good one does.
            out = info;
            error = e;
        });
        EXPECT_TRUE(test::waitUntil([&] { return out.has_value(); }));
        return std::make_pair(out.value_or(std::nullopt), error);
    };
    const auto [info, error] = fetch();
    ASSERT_TRUE(info.has_value()) << error.toStdString();
    EXPECT_EQ(info->version, "10.0.35");
    EXPECT_EQ(info->forceVersion, "10.0.31");
    EXPECT_EQ(info->releaseNote, QStringLiteral("録画の安定性を改善しました"));
    // The fault's path must match the one in infoUrl, and with one use it is spent by the next
    // fetch.
    const QByteArray fault =
        R"({"path":"/objects/firm_update/retail/KRV-100/info.json","status":503,"body":"busy","times":1})";
    ASSERT_EQ(
        await(httpPost(control(*sim, "/faults"), {{"Content-Type", "application/json"}}, fault))
            .status,
        200);
    // The same object fetches again and must ask the server anew: an answer kept from the first
    // fetch would hide the 503.
    const auto [failed, why] = fetch();
    EXPECT_FALSE(failed.has_value());
    EXPECT_TRUE(why.contains("503")) << why.toStdString();
}

}  // namespace
