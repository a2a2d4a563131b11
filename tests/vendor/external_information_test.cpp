/*
 * Runs the app's vendor reads against a simulated service and checks what each returns for good,
 * malformed, oversized, refused and unanswered replies. A test usually changes an object or adds a
 * fault in the simulator, awaits the read, and then looks at the result and at the requests the
 * simulator recorded. Some reads leave state behind, which is checked too: the unified ranking
 * keeps its last good list in memory and in the database, and the playback ranking writes one
 * cache file per Japan day. The row, key order, region and file name helpers are called directly,
 * without a request.
 */
#include "vendor_fixture.h"

#include "core/logger.h"
#include "core/native_log_channel.h"
#include "store/db/database_service.h"
#include "store/db/unified_rankings_cache.h"
#include "vendor/special_list_source.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::VendorFixture;

namespace {

// These are full request paths, as faults and call counts match them. The object() helper takes
// the same names without the leading "/objects/".
const QString kServices = QStringLiteral("/tvapi/api/v1/Services");
const QString kUnified = QStringLiteral("/tvapi/api/v2/presentprograms/unifiedranking");
const QString kSpecial = QStringLiteral("/objects/special/special_list_v2.json");
const QString kIndex = QStringLiteral("/objects/livewords/list.txt");
const QString kDay = QStringLiteral("/objects/rankings/file-play/one_day_ranking_10.json");
const QString kWeek = QStringLiteral("/objects/rankings/file-play/one_week_ranking_10.json");
const QString kMonth = QStringLiteral("/objects/rankings/file-play/one_month_ranking_10.json");
const QString kReserved = QStringLiteral("/objects/rankings/reservation/ranking_30.json");

// The arguments are pasted in as raw JSON, so a test decides how a number is written: row("2",
// "12.0") gives a count of 12.0, and "\"x\"" gives a string where a number belongs. Without a
// program the row gets a complete BS one that lasts 54 minutes 30 seconds.
QByteArray row(const QByteArray& rank, const QByteArray& count, const QByteArray& program = {}) {
    const QByteArray p =
        program.isEmpty()
            ? R"({"name":"X","broadcast_type":"bs","service_id":101,"event_id":7,"start_time":"2025-06-05T21:00:00+09:00","duration":"0:54:30"})"
            : program;
    return "{\"rank\":" + rank + ",\"count\":" + count + ",\"program\":" + p + "}";
}

// Uses Japan's fixed offset of nine hours, so the result does not depend on the time zone of the
// machine.
QDateTime japan(int y, int m, int d, int h) {
    return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone(9 * 3600));
}

// Gives bare file names, not paths. A directory that does not exist yet gives an empty list, which
// is what the failure cases expect.
QStringList cacheFiles() {
    return QDir(ExternalInformation::getCachedDocumentsDir())
        .entryList({QStringLiteral("api_cache_*")}, QDir::Files);
}

}  // namespace

TEST_F(VendorFixture, ServiceListSkips4kAndEndsAtARowWithoutAffiliations) {
    const QList<ServiceInfo> services = await(ExternalInformation::fetchDovrelAllServiceInfo());
    // The whole list is compared, so the order of the rows counts as well as their fields.
    const QList<ServiceInfo> expected{{WaveSource::TR, 1024, 32736, QStringLiteral("シムテレビ")},
                                      {WaveSource::TR, 1032, 32737, QStringLiteral("シム教育")},
                                      {WaveSource::BS, 101, 16625, QStringLiteral("シムBS1")},
                                      {WaveSource::CS, 333, 24608, QStringLiteral("シムCS")},
                                      {WaveSource::TR, 55, 100, QStringLiteral("シムその他")}};
    EXPECT_EQ(services, expected);
    ASSERT_EQ(sim->calls().size(), 1);
    const auto call = sim->calls().first();
    EXPECT_EQ(call.status, 200);
    EXPECT_EQ(call.query, QStringLiteral("version=1"));
    EXPECT_EQ(call.headers.value("content-type").toString(),
              QStringLiteral("application/json; charset=utf-8"));
    // The header must not carry the configured key in readable form.
    EXPECT_FALSE(call.headers.value("x-api-key").toString().contains(sim->scenario().tvApiKey));
}

// Covers rows the reader tolerates, rows it skips and rows that end the list. A missing type still
// yields a service and entries that are not objects are passed over, but a row without its remote
// control key id stops the reading. A body that is not a list gives no services.
TEST_F(VendorFixture, ServiceRowsByShape) {
    struct Case {
        const char* name;
        QByteArray body;
        int expected;
    };
    const Case cases[] = {
        {"missing type is terrestrial",
         R"([{"service_id":1,"transport_stream_id":2,"name":"a","remote_control_key_id":1,"affiliation_ids":[]}])",
         1},
        {"non-object rows are skipped",
         R"([1,"x",{"broadcast_type":"cs","service_id":1.9,"transport_stream_id":2,"name":"a","remote_control_key_id":1,"affiliation_ids":[]}])",
         1},
        {"a missing key id ends the list",
         R"([{"broadcast_type":"bs","service_id":1,"transport_stream_id":2,"name":"a","affiliation_ids":[]}])",
         0},
        {"an object instead of a list", R"({"services":[]})", 0},
        {"an HTML page", "<html>oops</html>", 0},
    };
    for (const Case& c : cases) {
        sim->scenario().services = vendorsim::SimObject{200, "application/json", c.body};
        const auto services = await(ExternalInformation::fetchDovrelAllServiceInfo());
        EXPECT_EQ(services.size(), c.expected) << c.name;
    }
    // Just the body changes here; the status and content type stay as the last case set them. The
    // fractional id 1.9 must come out as 1, so it is cut and not rounded.
    sim->scenario().services.body =
        R"([{"broadcast_type":"cs","service_id":1.9,"transport_stream_id":2,"name":"a","remote_control_key_id":1,"affiliation_ids":[]}])";
    const auto services = await(ExternalInformation::fetchDovrelAllServiceInfo());
    ASSERT_EQ(services.size(), 1);
    EXPECT_EQ(services[0].waveSource, WaveSource::CS);
    EXPECT_EQ(services[0].serviceId, 1);
}

TEST_F(VendorFixture, WrongOrMissingKeyGivesNothing) {
    // A wrong key is still sent: the simulator records the request and notes the key as the reason
    // for refusing it.
    configure({{"vendor/tv_api_key", QStringLiteral("not-the-key")}});
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelAllServiceInfo()).isEmpty());
    ASSERT_EQ(sim->calls().size(), 1);
    EXPECT_EQ(sim->calls().first().note, QStringLiteral("key"));

    // With an empty key neither read reaches the service, so the total stays at the one call made
    // with the wrong key.
    configure({{"vendor/tv_api_key", QString()}});
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelAllServiceInfo()).isEmpty());
    EXPECT_FALSE(
        await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
    EXPECT_EQ(sim->calls().size(), 1) << "a request without its key is not sent";
}

// A failed read gives its caller nothing, yet the list from the last good read stays available
// through lastUnifiedRanking().
TEST_F(VendorFixture, UnifiedRankingKeepsTheLastGoodList) {
    const auto first = await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), 3);
    // An entry of the ranking may hold several programs; the third one here has two.
    EXPECT_EQ(first->at(2).toMap().value("programs").toList().size(), 2);
    const QString query = sim->calls().last().query;
    EXPECT_TRUE(query.startsWith(QStringLiteral("fields=programs/program/broadcast_type,")))
        << query.toStdString();
    EXPECT_TRUE(query.endsWith(QStringLiteral(",rank,count")));

    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // The body sent with status 500 is a well-formed list, so the status alone has to make that
    // read fail. The last body has the outline of a list, but its string is not valid UTF-8.
    const Case cases[] = {{"status 500", 500, R"([{"rank":1}])"},
                          {"an object", 200, R"({"rank":1})"},
                          {"HTML", 200, "<html></html>"},
                          {"not UTF-8", 200, "[\"\xff\xfe\"]"}};
    for (const Case& c : cases) {
        fault(kUnified, c.status, c.body);
        EXPECT_FALSE(
            await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value())
            << c.name;
        sim->clearFaults();
        // The held list is compared after each kind of failure, so a case that cleared or replaced
        // it is named in the output.
        ASSERT_TRUE(ExternalInformation::lastUnifiedRanking().has_value());
        EXPECT_EQ(*ExternalInformation::lastUnifiedRanking(), *first) << c.name;
    }
}

// The second field of statm is the number of resident pages, so 5000 pages of 4096 bytes give
// 20,480,000. The result is 0 if the file cannot be opened.
qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// A service that answers without end (or with far more than a list can be) costs the app
// a bounded amount of memory: the reply is cut at its cap (by its Content-Length before the
// body, else while the body comes), the request fails like any other, and the list held
// from before stays. The loop keeps turning meanwhile.
//
// The simulator serves from a thread of its own here, as a real service would: on the app's
// thread its writing would compete with the app's reading, and how far the body got before
// the app could cut it would depend on the machine's load.
TEST_F(VendorFixture, OversizedAndEndlessRepliesFailAtTheCapAndKeepTheHeldList) {
    // Collects the logger's lines in memory, so the end of the test can count how often the size
    // message was written.
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    // A failed assertion leaves early: the logger must not keep pointing at this frame.
    const auto stopLogging = qScopeGuard([] { Logger::setNativeLog(nullptr); });
    QThread serving;
    serving.start();
    QObject onServing;
    onServing.moveToThread(&serving);
    // Runs a function on the serving thread and blocks until it has finished, so the lambdas may
    // refer to locals of this test. It needs that thread's event loop to be running, and calling
    // it from the serving thread itself would wait forever.
    auto there = [&](const std::function<void()>& run) {
        QMetaObject::invokeMethod(&onServing, run, Qt::BlockingQueuedConnection);
    };
    // The fixture's simulator goes; one made on the serving thread takes its place.
    sim.reset();
    QString error;
    bool started = false;
    there([&] {
        // The simulator is created on the serving thread because Qt ties its network objects to
        // the thread they are made on. From here on it is touched only through there().
        sim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        started = sim->start(QStringLiteral("127.0.0.1"), 0, 0, &error);
    });
    // The simulator has to be destroyed on its own thread while that thread's event loop still
    // runs; quitting first would leave the blocking call waiting. The guard is set before the
    // first assertion that can leave the test, and it runs before onServing and the thread are
    // destroyed.
    const auto stopServing = qScopeGuard([&] {
        there([&] { sim.reset(); });
        serving.quit();
        serving.wait();
    });
    ASSERT_TRUE(started) << error.toStdString();
    // A minute is far more than a capped reply needs, so a failure below comes from the size and
    // not from the time limit.
    configure({{"vendor/request_timeout_ms", QStringLiteral("60000")}});
    const auto first = await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking());
    ASSERT_TRUE(first.has_value());
    // A byte count of -1 asks for a body without end. Chunked replies carry no Content-Length, so
    // their size shows only as the data arrives.
    struct Case {
        const char* name;
        qint64 bytes;
        bool chunked;
    };
    // Sixteen times the 4 MB cap: far past it.
    const qint64 big = 64LL * 1024 * 1024;
    const Case cases[] = {{"64 MB with its length", big, false},
                          {"64 MB in chunks", big, true},
                          {"without end", -1, true}};
    // Measured after one good read, so memory that a first request sets aside once does not count
    // as growth.
    const qint64 base = residentBytes();
    qint64 peak = base;
    qint64 longestTurn = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    // The timer fires on the app's own loop, so the time between two ticks shows how long a single
    // turn held that loop up. Memory is sampled here as well, because a body that was held and
    // then freed would not show at the end. The longest turn is printed and not asserted.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestTurn = std::max(longestTurn, sinceTick.restart());
        peak = std::max(peak, residentBytes());
    });
    tick.start(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int cutBefore = 0;
        there([&] {
            vendorsim::SimFault f;
            f.path = kUnified;
            f.status = 200;
            f.streamBytes = c.bytes;
            f.chunked = c.chunked;
            sim->addFault(f);
            // The counter keeps running across the cases, so each case remembers where it stood
            // and waits for it to rise.
            cutBefore = sim->streamsCutByClient();
        });
        EXPECT_FALSE(
            await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
        there([&] { sim->clearFaults(); });
        // Every body past the cap is cut: the app closes the connection while it still comes.
        int cut = cutBefore;
        // The read can fail before the serving thread notices the closed connection, so the
        // counter is polled, each time with a hop to that thread.
        EXPECT_TRUE(test::waitUntil([&] {
            there([&] { cut = sim->streamsCutByClient(); });
            return cut > cutBefore;
        }));
        ASSERT_TRUE(ExternalInformation::lastUnifiedRanking().has_value());
        EXPECT_EQ(*ExternalInformation::lastUnifiedRanking(), *first);
    }
    tick.stop();
    // One more sample covers what happened after the last tick. The limit below is 32 MiB, half of
    // a single 64 MiB body, so holding even one body whole would exceed it.
    peak = std::max(peak, residentBytes());
    std::printf("resident growth %lld KiB, longest loop turn %lld ms\n",
                static_cast<long long>((peak - base) / 1024), static_cast<long long>(longestTurn));
    // What the app holds of a reply is its cap and a socket buffer, however fast the service
    // sends: the bound leaves room for the allocator and the test's own, never for a body.
    EXPECT_LT(peak - base, 32LL * 1024 * 1024);
    // Said once for the address, not at every refused reply.
    EXPECT_EQ(native.lines().filter("is larger than").size(), 1)
        << native.lines().join('\n').toStdString();
    // A small cap of the setting applies to every vendor request.
    configure({{"vendor/max_reply_bytes", QStringLiteral("100")}});
    // No fault is set now: the ordinary ranking reply is simply longer than 100 bytes.
    EXPECT_FALSE(
        await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
    // Without overrides the usual cap is back and the same read succeeds, so the failure before it
    // came from the setting.
    configure();
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
}

TEST_F(VendorFixture, SpecialListTakesAnyStatusButOnlyAJsonObject) {
    struct Case {
        const char* name;
        int status;
        QByteArray type;
        QByteArray body;
        bool expectDocument;
    };
    // The status does not matter for this list, so an object with 404 counts. The character set
    // named in the content type is used, and without one the text is read as UTF-8. A list, a
    // page, an empty body and a byte that does not decode all end as an empty document.
    const Case cases[] = {
        {"JSON with 404", 404, "application/json", R"({"version":"v","special_list":[]})", true},
        {"JSON without a charset", 200, "application/octet-stream", "{\"d\":\"\xe7\x89\xb9\"}",
         true},
        {"Shift JIS named", 200, "application/json; charset=Shift_JIS", "{\"d\":\"\x93\xc1\"}",
         true},
        {"HTML 404", 404, "text/html", vendorsim::htmlNotFoundPage(), false},
        {"a list", 200, "application/json", "[]", false},
        {"undecodable", 200, "application/json", "{\"d\":\"\xff\"}", false},
        {"empty body", 200, "application/json", "", false},
    };
    for (const Case& c : cases) {
        object(QStringLiteral("special/special_list_v2.json"), c.body, c.type, c.status);
        const QVariantMap document = await(ExternalInformation::fetchDovrelSpecialList());
        EXPECT_EQ(!document.isEmpty(), c.expectDocument) << c.name;
    }
    // The loop checked merely that a document came back. Here the two Shift JIS bytes must turn
    // into the right character, which a wrong decoder could miss while still giving a non-empty
    // object.
    object(QStringLiteral("special/special_list_v2.json"), "{\"d\":\"\x93\xc1\"}",
           "application/json; charset=Shift_JIS");
    EXPECT_EQ(await(ExternalInformation::fetchDovrelSpecialList()).value("d").toString(),
              QStringLiteral("特"));

    // The store's hook: no document when the list could not be read.
    object(QStringLiteral("special/special_list_v2.json"), vendorsim::htmlNotFoundPage(),
           "text/html", 404);
    // The store tells "no document" apart from a document, so the source has to turn the empty map
    // of a failed read into an empty optional.
    DovrelSpecialListSource source;
    EXPECT_FALSE(await(source.fetchSpecialListDocument()).has_value());
    // Puts the simulator's own list back in place of the 404 page.
    sim->reset();
    const auto document = await(source.fetchSpecialListDocument());
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->value("special_list").toList().size(), 1);
}

TEST_F(VendorFixture, SpecialListThatHangsOrDropsGivesAnEmptyObject) {
    configure(shortRequestLimit());
    for (const bool hang : {true, false}) {
        // One round leaves the request without an answer and the other drops the connection. Both
        // must end as an empty map, with no error for the caller to handle.
        vendorsim::SimFault f;
        f.path = kSpecial;
        f.hang = hang;
        f.drop = !hang;
        sim->addFault(f);
        EXPECT_TRUE(await(ExternalInformation::fetchDovrelSpecialList()).isEmpty())
            << (hang ? "hang" : "drop");
        sim->clearFaults();
    }
}

TEST_F(VendorFixture, LiveWordsFollowTheIndexLinesThatEndInJson) {
    // Lines are not trimmed. The third keeps its trailing space, so it does not end in ".json" and
    // is no word file; two of the four lines lead to a download.
    const auto lines = await(ExternalInformation::fetchLiveWordListTxt());
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 4) << "\\r\\n, \\n and no empty last line";
    EXPECT_TRUE(lines->at(2).endsWith(QStringLiteral(".json ")));

    const auto words = await(ExternalInformation::fetchLiveWordsJsonList());
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 2);
    EXPECT_EQ(words->at(0).value("region").toInt(), 0);
    EXPECT_EQ(words->at(1).value("region").toInt(), 1);
    EXPECT_EQ(callsTo(QStringLiteral("/objects/livewords/region_05.json")), 0);

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<int> expected;
    };
    // An empty list and no list mean different things. An index that was read gives a list, even
    // if it names no word files or the named file does not exist. Only an index that fails or does
    // not decode gives no value. A lone carriage return also ends a line.
    const Case cases[] = {
        {"no word files", 200, "README\nnotes.txt\n", 0},
        {"a missing word file", 200, "${objects}/livewords/none.json\r", 0},
        {"mixed line ends", 200,
         "${objects}/livewords/region_00.json\r${objects}/livewords/region_01.json", 2},
        {"index 500", 500, "x", std::nullopt},
        {"index not UTF-8", 200, "\xff.json\n", std::nullopt}};
    for (const Case& c : cases) {
        object(QStringLiteral("livewords/list.txt"), c.body, "text/plain", c.status);
        const auto result = await(ExternalInformation::fetchLiveWordsJsonList());
        // The presence is asserted first, so the comparison below never reads an expected count
        // that is not there.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(result->size(), *c.expected) << c.name;
        }
    }
}

// A playback ranking file: three entries of all genres, one of genre 3 and an empty genre 8.
QByteArray playRankingFile(int base) {
    // The event id is 100 plus the rank, so ranks 1 to 3 get 101 to 103. The count is the
    // caller's, which lets a test recognize the file an entry came from.
    auto entry = [](int rank, int count, const char* name) {
        return QByteArray("{\"rank\":") + QByteArray::number(rank) +
               ",\"count\":" + QByteArray::number(count) + ",\"program\":{\"name\":\"" + name +
               "\",\"broadcast_type\":\"tr\",\"service_id\":1024,\"event_id\":" +
               QByteArray::number(100 + rank) +
               ",\"start_time\":\"2025-06-04T21:00:00+09:00\",\"duration\":\"0:54:00\","
               "\"contents\":[{\"content_nibble_level_1\":0}]}}";
    };
    // With a base of 50 the counts are 50, 47 and 45 for all genres and 43 for genre 3. The key
    // "all" turns up as "null" in the names of the result, as in "daily_null".
    return "{\"all\":[" + entry(1, base, "夜のニュース") + "," + entry(2, base - 3, "映画") + "," +
           entry(3, base - 5, "アニメ") + "],\"3\":[" + entry(1, base - 7, "連続ドラマ") +
           "],\"8\":[]}";
}

TEST_F(VendorFixture, PlaybackRankingIsDownloadedOncePerJapanDay) {
    // Each period gets its own base, so a list filed under the wrong period would show a wrong
    // first count.
    object(QStringLiteral("rankings/file-play/one_day_ranking_10.json"), playRankingFile(50));
    object(QStringLiteral("rankings/file-play/one_week_ranking_10.json"), playRankingFile(300));
    object(QStringLiteral("rankings/file-play/one_month_ranking_10.json"), playRankingFile(1200));
    // 23:30 UTC on 4 June is already 5 June in Japan.
    setVendorClockForTests([] { return QDateTime(QDate(2025, 6, 4), QTime(23, 30), Qt::UTC); });
    const RankingLists first = await(ExternalInformation::fetchDovrelPlayedRankingFull());
    // Periods in their order; genres in the order the files write them.
    EXPECT_EQ(first.keys(),
              (QStringList{"daily_null", "daily_3", "daily_8", "weekly_null", "weekly_3",
                           "weekly_8", "monthly_null", "monthly_3", "monthly_8"}));
    // A genre without entries stays in the result as an empty list; it is not dropped.
    ASSERT_NE(first.find("daily_8"), nullptr);
    EXPECT_TRUE(first.find("daily_8")->isEmpty());
    EXPECT_EQ(first.find("weekly_null")->size(), 3);
    EXPECT_EQ(first.find("daily_null")->first().count, 50);
    EXPECT_EQ(cacheFiles(), QStringList{"api_cache_2025-06-05.json"});

    // The cache keeps the three files unchanged, in the order day, week, month.
    QFile f(
        QDir(ExternalInformation::getCachedDocumentsDir()).filePath("api_cache_2025-06-05.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The raw text is checked because parsing it into a QJsonObject would lose the order. Sorted
    // by name, month would come before week, so this also catches a cache that was parsed and
    // written out again.
    EXPECT_TRUE(text.startsWith("{\"one_day_ranking\":{"));
    EXPECT_LT(text.indexOf("one_week_ranking"), text.indexOf("one_month_ranking"));

    // Now it is 22:00 on the same Japan day, more than thirteen hours after the download.
    setVendorClockForTests([] { return japan(2025, 6, 5, 22); });
    const RankingLists again = await(ExternalInformation::fetchDovrelPlayedRankingFull());
    EXPECT_EQ(again.keys(), first.keys());
    EXPECT_EQ(callsTo(kDay), 1) << "today's cache is used";

    setVendorClockForTests([] { return japan(2025, 6, 6, 8); });
    // The 6th has no file yet, so this returns the one from the 5th and marks it as not today's.
    // The full read below does not accept that file and downloads again.
    const auto latest = await(ExternalInformation::loadTodayOrLatestCache());
    ASSERT_TRUE(latest.has_value());
    EXPECT_FALSE(latest->isToday);
    EXPECT_FALSE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty());
    EXPECT_EQ(callsTo(kDay), 2) << "an earlier day's cache is not used";
    // Writing the new day's cache also removed the file of the day before.
    EXPECT_EQ(cacheFiles(), QStringList{"api_cache_2025-06-06.json"});
}

TEST_F(VendorFixture, PlaybackRankingWithAFailingWeekFileCachesNothing) {
    setVendorClockForTests([] { return japan(2025, 6, 5, 12); });
    struct Case {
        const char* name;
        int status;
        QByteArray type;
        QByteArray body;
    };
    const Case cases[] = {{"500", 500, "application/json", "{}"},
                          {"HTML 404", 404, "text/html", vendorsim::htmlNotFoundPage()},
                          {"a list", 200, "application/json", "[]"}};
    for (const Case& c : cases) {
        fault(kWeek, c.status, c.body, c.type);
        // The day file arrives intact each time, but the result is all three files or nothing, and
        // a partial set is not cached.
        EXPECT_TRUE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty()) << c.name;
        EXPECT_TRUE(cacheFiles().isEmpty()) << c.name;
        sim->clearFaults();
    }
    // The files are fetched one after another, day, week, month, and the first failure ends the
    // chain. Three cases therefore make three day requests and no month request.
    EXPECT_EQ(callsTo(kMonth), 0) << "the month file is not asked for after the week failed";
    EXPECT_EQ(callsTo(kDay), 3) << "each call tries again";

    configure(shortRequestLimit());
    vendorsim::SimFault hang;
    hang.path = kWeek;
    hang.hang = true;
    sim->addFault(hang);
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty());
    sim->clearFaults();
    // A failure leaves nothing behind that blocks the next call: as soon as the service answers,
    // the lists come back and the cache is written.
    EXPECT_FALSE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty());
    EXPECT_EQ(cacheFiles(), QStringList{"api_cache_2025-06-05.json"});
}

TEST_F(VendorFixture, BrokenDayCacheIsAnErrorNotACrash) {
    setVendorClockForTests([] { return japan(2025, 6, 5, 12); });
    const QString dir = ExternalInformation::getCachedDocumentsDir();
    QDir().mkpath(dir);
    // A file under today's name is taken instead of a download, so these bodies reach the cache
    // reader: a list where an object belongs, a period that is not an object, and bytes that are
    // not UTF-8.
    for (const QByteArray& body :
         {QByteArray("[1,2]"), QByteArray("{\"one_day_ranking\":[]}"), QByteArray("\xff")}) {
        QFile f(QDir(dir).filePath("api_cache_2025-06-05.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        f.close();
        // The future itself is kept, because here its error is the expected outcome and an empty
        // result would be wrong.
        const auto result = ExternalInformation::fetchDovrelPlayedRankingFull();
        ASSERT_TRUE(test::waitUntil([&] { return result.isFinished(); }));
        EXPECT_TRUE(result.hasError()) << body.constData();
    }
    // A broken cache does not fall back to a download; no request was made.
    EXPECT_EQ(callsTo(kDay), 0);
}

TEST_F(VendorFixture, RankingRows) {
    const auto info = ExternalInformation::readRankingRow(
        QJsonDocument::fromJson(
            row("4", "12.7",
                R"({"name":"N","broadcast_type":"cs","service_id":null,"event_id":9,"start_time":"2025-06-05T21:00:00+09:00","duration":"0:54:30","contents":[{"content_nibble_level_1":6}],"extended_programs":[{"item_description":"d","item":"i"}],"free_CA_mode":true,"parental_rating":null,"text":"t"})"))
            .object());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->rank, 4);
    // A fractional count is cut, 12.7 to 12, whereas a fractional rank is refused further down.
    EXPECT_EQ(info->count, 12);
    EXPECT_EQ(info->waveSource, WaveSource::CS);
    // 21:00 at +09:00 is 12:00 UTC on 5 June 2025, which is 1749124800. The duration 0:54:30 is
    // 3270 seconds, so the end is 1749128070.
    EXPECT_EQ(info->startEpoch, 1749124800);
    EXPECT_EQ(info->endEpoch, 1749128070);
    // A null service id is read as 0 and does not reject the row.
    EXPECT_EQ(info->epgInfo.stream().krserviceid(), 0u);
    EXPECT_EQ(info->epgInfo.stream().krgenrecode(), 6u);
    EXPECT_EQ(info->epgInfo.stream().krpresenteventid(), 9u);
    // One extended entry gives two strings, its description first and then its item.
    EXPECT_EQ(info->epgInfo.epgbase().ariblongdescription_size(), 2);
    EXPECT_TRUE(info->epgInfo.epgbase().aribcaprograminfo());
    EXPECT_EQ(info->epgInfo.epgbase().scheduledendtime().seconds(), 1749128070);
    const QVariantMap map = info->toMap();
    EXPECT_EQ(map.value("waveSource").toInt(), 2);
    EXPECT_EQ(map.value("epgInfo")
                  .toMap()
                  .value("epgBase")
                  .toMap()
                  .value("aribLongDescription")
                  .toStringList(),
              (QStringList{"d", "i"}));

    // A time without an offset is Japan time.
    const auto local = ExternalInformation::readRankingRow(
        QJsonDocument::fromJson(
            row("1", "1",
                R"({"name":"N","start_time":"2025-06-05T21:00:00","duration":"100:00:00"})"))
            .object());
    ASSERT_TRUE(local.has_value());
    // The same wall-clock time as above, this time without an offset, must give the same instant.
    EXPECT_EQ(local->startEpoch, 1749124800);
    // The hours of a duration are not limited to a day: 100 hours are 360000 seconds.
    EXPECT_EQ(local->endEpoch - local->startEpoch, 360000);

    // These rows are passed over without an error: a value that is not an object, a row without a
    // program and a program that is not an object.
    const char* skipped[] = {R"(7)", R"({"rank":1,"count":1})",
                             R"({"rank":1,"count":1,"program":[]})"};
    for (const char* text : skipped) {
        // The value is wrapped in a list because QJsonDocument does not take a bare number as a
        // document.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
        EXPECT_FALSE(ExternalInformation::readRankingRow(v).has_value()) << text;
    }
    // These rows do have a program object, but a field in it or beside it cannot be used, so
    // reading throws. They cover a fractional or quoted rank, a quoted count, a missing name, an
    // unreadable start, a duration with two parts and one with letters.
    const QByteArray broken[] = {
        row("1.5", "1"),
        row("\"1\"", "1"),
        row("1", "\"12\""),
        row("1", "1", R"({"start_time":"2025-06-05T21:00:00+09:00","duration":"0:1:0"})"),
        row("1", "1", R"({"name":"N","start_time":"soon","duration":"0:1:0"})"),
        row("1", "1", R"({"name":"N","start_time":"2025-06-05T21:00:00Z","duration":"1:00"})"),
        row("1", "1", R"({"name":"N","start_time":"2025-06-05T21:00:00Z","duration":"a:b:c"})")};
    for (const QByteArray& text : broken) {
        EXPECT_THROW(
            (void)ExternalInformation::readRankingRow(QJsonDocument::fromJson(text).object()),
            RankingFormatError)
            << text.constData();
    }
}

TEST_F(VendorFixture, ReservationRankingReadsCountsWrittenEitherWay) {
    const auto rows = await(ExternalInformation::fetchDovrelReservedRanking());
    // The simulator's list: thirty, written "40.0", "39.0", ..., BS and CS first.
    ASSERT_EQ(rows.size(), 30);
    // The simulator writes these counts with a decimal point, "40.0", and they still have to
    // arrive as whole numbers.
    EXPECT_EQ(rows[0].count, 40);
    EXPECT_EQ(rows[1].count, 39);
    EXPECT_EQ(rows[0].waveSource, WaveSource::BS);
    EXPECT_EQ(rows[1].waveSource, WaveSource::CS);

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        int expected;
    };
    // A broken row ends the list but does not void it: the first row stays, the second cannot be
    // read, and the third is lost although it is valid, which leaves 1. With status 500 even a
    // good row counts for nothing.
    const Case cases[] = {
        {"12 and 12.0", 200, "[" + row("1", "12") + "," + row("2", "12.0") + "]", 2},
        {"a broken row ends the list", 200,
         "[" + row("1", "3.0") + "," + row("\"x\"", "1") + "," + row("3", "1.0") + "]", 1},
        {"status 500", 500, "[" + row("1", "3.0") + "]", 0},
        {"an object", 200, R"({"rows":[]})", 0},
        {"HTML", 200, vendorsim::htmlNotFoundPage(), 0},
    };
    for (const Case& c : cases) {
        object(QStringLiteral("rankings/reservation/ranking_30.json"), c.body, "application/json",
               c.status);
        EXPECT_EQ(await(ExternalInformation::fetchDovrelReservedRanking()).size(), c.expected)
            << c.name;
    }
}

// QJsonObject sorts its keys, so the order in which a file writes them has to be taken from the
// text. The sample puts brackets inside strings and an escaped quote inside a key, which a plain
// search for brackets or quotes would trip over.
TEST(VendorHelpers, KeyOrderOfJsonText) {
    const QByteArray text =
        R"( {"b":{"z":1,"a":[{"}":"]"}],"m\"":"x"},"a":[1,{"q":2}], "c" : {"9":null,"1":{}}} )";
    EXPECT_EQ(jsonKeyOrder(text), (QStringList{"b", "a", "c"}));
    // With a second argument the keys of the object under that name are listed, again without
    // deeper levels, and the escaped quote comes back unescaped.
    EXPECT_EQ(jsonKeyOrder(text, "b"), (QStringList{"z", "a", "m\""}));
    EXPECT_EQ(jsonKeyOrder(text, "c"), (QStringList{"9", "1"}));
    // A value that is a list, a document that is a list and a text that breaks off all give no
    // keys.
    EXPECT_TRUE(jsonKeyOrder(text, "a").isEmpty());
    EXPECT_TRUE(jsonKeyOrder("[1]").isEmpty());
    EXPECT_TRUE(jsonKeyOrder("{\"a\":").isEmpty());
}

TEST(VendorHelpers, RegionFromServiceId) {
    // The region is the six bits above the lowest ten: 0x0C00 is 3072, and 3072 / 1024 is 3, while
    // 1023 is still region 0. Higher bits are ignored, so 0x10400 gives 65, of which the low six
    // bits are 1.
    const std::pair<qint64, int> cases[] = {{0x0C00, 3}, {1024, 1},      {0, 0},
                                            {1023, 0},   {0xFFFF, 0x3F}, {0x10400, 1}};
    for (const auto& [sid, region] : cases)
        EXPECT_EQ(ExternalInformation::regionFromServiceId(sid), region) << sid;
}

TEST(VendorHelpers, GenreThumbnails) {
    // Genres without a picture of their own, including a negative one, fall back to the common
    // picture.
    const std::pair<int, const char*> cases[] = {{0, "tmb_news"},      {7, "tmb_anime"},
                                                 {11, "tmb_welffare"}, {12, "tmb_other"},
                                                 {15, "tmb_other"},    {-1, "tmb_other"}};
    for (const auto& [genre, name] : cases) {
        EXPECT_EQ(genreThumbnailPath(genre),
                  QStringLiteral("assets/images/genre_thumbnail/%1.png").arg(QLatin1String(name)));
    }
    // Month and day are padded to two digits, which is the name the cache tests above look for.
    EXPECT_EQ(ExternalInformation::_buildFileName(QDate(2025, 6, 5)),
              QStringLiteral("api_cache_2025-06-05.json"));
}

TEST_F(VendorFixture, UnifiedRankingIsKeptInTheDatabase) {
    auto& db = store::DatabaseService::instance();
    db.initAt(test::freshDir(QStringLiteral("vendor-db")));
    ASSERT_TRUE(await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
    // The reply may be saved after the read has already finished, so the test waits for the row to
    // appear.
    ASSERT_TRUE(test::waitUntil(
        [&] { return store::loadUnifiedRankingsCache(db.database()).has_value(); }));
    const QJsonDocument saved =
        QJsonDocument::fromJson(store::loadUnifiedRankingsCache(db.database())->toUtf8());
    EXPECT_EQ(saved.array().size(), 3);

    // A failed read leaves the kept reply alone.
    fault(kUnified, 200, "<html></html>", "text/html");
    EXPECT_FALSE(
        await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
    // Lets the loop run for a moment, so that a wrong write of the failed reply would have time to
    // land before the comparison.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(QJsonDocument::fromJson(store::loadUnifiedRankingsCache(db.database())->toUtf8()),
              saved);
    // The database service is shared by the whole process, so it is closed and not left open on
    // this test's directory.
    db.closeForTests();
}

// Keys, signatures and the device id never reach the log, also when requests fail.
TEST_F(VendorFixture, TheLogNamesSettingsButNoSecret) {
    // The logger is shared as well; it starts over on a file of its own, so the search below sees
    // nothing but this test's lines.
    Logger::resetForTests();
    Logger::initAt(test::freshDir(QStringLiteral("vendor-log")));
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, true);
    const QString deviceId = _userId();
    setVendorClockForTests([] { return japan(2025, 6, 7, 12); });
    vendorsim::SimFault drop;
    drop.path = kWeek;
    drop.drop = true;
    // The first round fails by a dropped connection, so the log gets an entry about a real request
    // failure.
    sim->addFault(drop);
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty());
    awaitVoid(sendDataToEventHubs(createBaseEventData(QStringLiteral("activate"))));
    // The second round runs without the TV key and with a wrong event hub key, so the messages of
    // those paths are searched too.
    configure({{"vendor/tv_api_key", QString()},
               {"vendor/event_hub_key", "V3JvbmdLZXlXcm9uZ0tleVdyb25nS2V5V3JvbmdLZXk="}});
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelAllServiceInfo()).isEmpty());
    awaitVoid(sendDataToEventHubs(createBaseEventData(QStringLiteral("activate"))));
    // The file is read directly, so lines the logger still holds have to be written out first.
    Logger::flush();

    QFile f(Logger::logFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // Without this check an empty log would pass the search for secrets below.
    EXPECT_TRUE(log.contains(QStringLiteral("one_week_ranking_10.json")))
        << "the failed file is logged";
    // Both event hub keys are looked for, the valid one and the wrong one set above, together with
    // the name that marks a signed token.
    for (const QString& secret : {sim->scenario().tvApiKey, sim->scenario().eventHubKey, deviceId,
                                  QStringLiteral("V3JvbmdLZXlXcm9uZ0tleVdyb25nS2V5V3JvbmdLZXk="),
                                  QStringLiteral("SharedAccessSignature")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
    Logger::resetForTests();
}

// A service that never answers ends every read at its time limit with the empty result.
TEST_F(VendorFixture, EveryReadEndsAtItsTimeLimit) {
    configure({{"vendor/request_timeout_ms", QStringLiteral("400")}});
    vendorsim::SimFault hang;
    hang.path = QStringLiteral("*");
    hang.hang = true;
    sim->addFault(hang);
    // No cache file exists for this day, so the playback ranking has to send a request and cannot
    // answer from disk.
    setVendorClockForTests([] { return japan(2025, 6, 9, 12); });
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelAllServiceInfo()).isEmpty());
    EXPECT_FALSE(
        await(ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking()).has_value());
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelSpecialList()).isEmpty());
    EXPECT_FALSE(await(ExternalInformation::fetchLiveWordsJsonList()).has_value());
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelPlayedRankingFull()).isEmpty());
    EXPECT_TRUE(await(ExternalInformation::fetchDovrelReservedRanking()).isEmpty());
    EXPECT_TRUE(cacheFiles().isEmpty());
    // Six reads make one request each: the live words stop at the index and the playback ranking
    // stops at the day file. A request that was never answered is recorded with status 0.
    EXPECT_EQ(sim->calls().size(), 6);
    for (const auto& c : sim->calls()) EXPECT_EQ(c.status, 0) << c.path.toStdString();
}
