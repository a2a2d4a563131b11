// The trends scraper in the real web engine against the simulated trends page, and its CSV
// conversion on its own.

#include "vendor/trends_scraper.h"
#include "core/app_env.h"
#include "core/logger.h"
#include "core/program_files.h"
#include "core/state/provider_scope.h"
#include "host/web_engine_view.h"
#include "vendor/vendor_providers.h"
#include "vendor_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <unistd.h>

namespace korvane::test {
namespace {

using vendor::TrendsScraper;

const QStringList kHeader{"トレンド", "検索ボリューム", "開始日時", "終了日時", "内訳", "リンク"};

QStringList row(const QString& query, const QString& volume) {
    return {query, volume, "2025年6月5日 21:40:00 UTC+9", "", "", "https://example.test/q"};
}

QString csv(const QList<QStringList>& rows) {
    QString out;
    for (const QStringList& r : rows) {
        QStringList fields;
        for (const QString& f : r)
            fields << (f.contains(',') ? QLatin1Char('"') + f + QLatin1Char('"') : f);
        out += fields.join(',') + QStringLiteral("\r\n");
    }
    return out;
}

class TrendsScraperTest : public VendorFixture {
  protected:
    void SetUp() override {
        VendorFixture::SetUp();
        host::installWebEngineHeadlessViews();
        resetAppEnvForTests();
        setAppEnv(AppEnv{});  // the desktop edition
        limit(20000);
        Logger::resetForTests();
        Logger::initAt(freshDir(QStringLiteral("trends-log")));
    }
    void TearDown() override {
        Logger::resetForTests();
        resetAppEnvForTests();
        host::setHeadlessWebViewFactory({});
        VendorFixture::TearDown();
    }
    // The scrape's time limit, with the engine allowed to start without its sandbox.
    void limit(int ms, bool allowNoSandbox = true, const QString& engineModule = {}) {
        QJsonObject settings{{"trends/timeout_ms", QString::number(ms)},
                             {"trends/allow_no_sandbox", allowNoSandbox ? "true" : "false"}};
        if (!engineModule.isEmpty()) settings.insert("web_engine/module", engineModule);
        configure(settings);
    }
    template <class T>
    T settle(const Future<T>& f) {
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, std::chrono::seconds(45)));
        return f.value();
    }
    [[nodiscard]] int pageLoads() const {
        int n = 0;
        for (const auto& c : sim->calls()) n += c.service == QLatin1String("trends");
        return n;
    }
    [[nodiscard]] static QString log() {
        Logger::flush();
        QFile f(Logger::logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Lets a scrape's later events (view disposal, late blobs) run out.
    void drain() {
        (void)waitUntil([] { return false; }, std::chrono::milliseconds(200));
    }
};

TEST(TrendsCsvTest, SearchVolumesAndThresholdTexts) {
    const auto rows = TrendsScraper::csvToJson(csv(
        {kHeader, row("a", "2万+"), row("b", "1.5万+"), row("c", "5,000+"), row("d", "20万+")}));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]["rankVolume"].toLongLong(), 20000);
    EXPECT_EQ(rows[1]["rankVolume"].toLongLong(), 15000);
    EXPECT_EQ(rows[2]["rankVolume"].toLongLong(), 5000);
    EXPECT_EQ(rows[3]["rankVolume"].toLongLong(), 200000);
    EXPECT_EQ(rows[0]["rankDiff"].toInt(), 0);
    EXPECT_EQ(rows[0]["query"].toString(), "a");
    EXPECT_EQ(rows[0]["url"].toString(), "https://example.test/q");
}

TEST(TrendsCsvTest, JapaneseStartTimes) {
    EXPECT_EQ(TrendsScraper::parseJapaneseDateTime("2025年6月5日 21:40:00 UTC+9"),
              QDateTime(QDate(2025, 6, 5), QTime(12, 40), Qt::UTC));
    EXPECT_EQ(TrendsScraper::parseJapaneseDateTime("2025年6月5日 5:00:00 UTC+9"),
              QDateTime(QDate(2025, 6, 4), QTime(20, 0), Qt::UTC));
    EXPECT_EQ(TrendsScraper::parseJapaneseDateTime("2025-06-05 05:00"), std::nullopt);
    QStringList other = row("a", "2万+");
    other[2] = "June 5, 2025";
    const auto rows = TrendsScraper::csvToJson(csv({kHeader, other}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]["beginTime"].isNull());
}

TEST(TrendsCsvTest, BreakdownHeaderOnlyAndBadVolume) {
    QStringList two = row("a", "2万+");
    two[4] = " x 1,x 2 ";
    const auto rows = TrendsScraper::csvToJson(csv({kHeader, two, row("b", "3万+")}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["childBuzz"].toStringList(), QStringList({"x 1", "x 2"}));
    EXPECT_TRUE(rows[1]["childBuzz"].toStringList().isEmpty());
    EXPECT_TRUE(TrendsScraper::csvToJson(csv({kHeader})).isEmpty());
    EXPECT_THROW((void)TrendsScraper::csvToJson(csv({kHeader, row("a", "たくさん")})),
                 vendor::TrendsFormatError);
}

TEST(TrendsCsvTest, BlobDataUrls) {
    auto decode = [](const QString& url) {
        const Future<QString> f = TrendsScraper::_decodeBase64ToString(url);
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, std::chrono::seconds(5)));
        return f;
    };
    const QString text = QStringLiteral("トレンド,x\n");
    const Future<QString> ok = decode(QStringLiteral("data:text/csv;charset=utf-8;base64,") +
                                      QString::fromLatin1(text.toUtf8().toBase64()));
    ASSERT_TRUE(ok.hasValue());
    EXPECT_EQ(ok.value(), text);
    EXPECT_TRUE(decode(QStringLiteral("no comma here")).hasError());
    EXPECT_TRUE(decode(QStringLiteral("data:text/csv;base64,*not base64*")).hasError());
    EXPECT_TRUE(decode(QStringLiteral("data:text/csv;base64,") +
                       QString::fromLatin1(QByteArray("\xff\xfe\x00a").toBase64()))
                    .hasError());
    // An export past its bound (2 MiB of CSV) is refused before it is decoded.
    const QByteArray big(3 * 1024 * 1024, 'a');
    EXPECT_TRUE(
        decode(QStringLiteral("data:text/csv;base64,") + QString::fromLatin1(big.toBase64()))
            .hasError());
    const QByteArray fits(1024 * 1024, 'a');
    EXPECT_TRUE(
        decode(QStringLiteral("data:text/csv;base64,") + QString::fromLatin1(fits.toBase64()))
            .hasValue());
}

TEST_F(TrendsScraperTest, RefreshKeepsTrendsAtTheirThresholds) {
    ProviderScope scope;
    vendor::ExternalInformation info(scope);
    const Future<void> done = info.updateAll();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, std::chrono::seconds(45)));
    EXPECT_FALSE(done.hasError());

    const QVariantList daily = scope.read(externalInformationProvider).value()["items"].toList();
    ASSERT_EQ(daily.size(), 2);  // 5,000+ is below the 24-hour threshold
    const QVariantMap first = daily[0].toMap();
    EXPECT_EQ(first["query"].toString(), "台風");
    EXPECT_EQ(first["rank"].toString(), "1");
    EXPECT_EQ(first["rankVolume"].toLongLong(), 20000);
    EXPECT_EQ(first["childBuzz"].toStringList(), QStringList({"台風 進路", "台風 速報"}));
    EXPECT_EQ(first["beginTime"].toDateTime(),
              QDateTime(QDate(2025, 6, 5), QTime(12, 40), Qt::UTC));
    EXPECT_EQ(daily[1].toMap()["beginTime"].toDateTime(),
              QDateTime(QDate(2025, 6, 4), QTime(20, 0), Qt::UTC));

    const QVariantList weekly = scope.read(trendKeywordsProvider).value()["items"].toList();
    ASSERT_EQ(weekly.size(), 1);  // 5万+ is below the weekly threshold
    EXPECT_EQ(weekly[0].toMap()["rankVolume"].toLongLong(), 200000);
    EXPECT_TRUE(scope.read(hotWordLastUpdatedProvider).value().has_value());

    QStringList queries;
    for (const auto& c : sim->calls())
        if (c.service == QLatin1String("trends")) queries << c.query;
    EXPECT_TRUE(queries.contains("geo=JP&hl=ja&hours=24")) << queries.join(' ').toStdString();
    EXPECT_TRUE(queries.contains("geo=JP&hl=ja&hours=168")) << queries.join(' ').toStdString();
    drain();
}

TEST_F(TrendsScraperTest, SkippedRowStillUsesUpItsRank) {
    QStringList shortRow = row("short", "9万+");
    shortRow.removeLast();
    sim->scenario().trends.tables["24"] = {kHeader, row("one", "3万+"), shortRow,
                                           row("three", "4万+")};
    TrendsScraper scraper(24);
    const QString text = settle(scraper.getCSV());
    const auto rows = TrendsScraper::csvToJson(text);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["rank"].toString(), "1");
    EXPECT_EQ(rows[1]["query"].toString(), "three");
    EXPECT_EQ(rows[1]["rank"].toString(), "3");
    EXPECT_TRUE(scraper.injected());
    EXPECT_FALSE(scraper.hasWebView());  // disposed as soon as the CSV arrived
    EXPECT_TRUE(log().contains(QStringLiteral("blobData受信 csvRows=2")));
    // The engine was started without the browser's own background traffic.
    EXPECT_TRUE(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                    .contains(QStringLiteral("--disable-background-networking")));
    drain();
}

TEST_F(TrendsScraperTest, HeaderOnlyCsvLeavesTheListAsItWas) {
    // A limit the page's load and export never reach, however loaded the machine.
    limit(20000);
    sim->scenario().trends.tables["24"] = {kHeader};
    bool called = false;
    const Future<int> result = vendor::ExternalInformation::updateGoogleRanking(
        24, 10000, [&](const QList<QVariantMap>&) { called = true; });
    // The page's blob has no data row, so the scrape waits on until its limit.
    ASSERT_TRUE(waitUntil([&] { return log().contains(QStringLiteral("blobData受信 csvRows=0")); },
                          std::chrono::seconds(45)));
    EXPECT_FALSE(result.isFinished());
    EXPECT_EQ(settle(result), -1);
    EXPECT_FALSE(called);
    EXPECT_GE(pageLoads(), 1);
    drain();
}

TEST_F(TrendsScraperTest, SecondLoadOfThePageIsNotInjectedAgain) {
    sim->scenario().trends.reloadOnce = true;
    const QString skipped = QStringLiteral("onLoadStop 2回目以降をスキップ url=") + sim->baseUrl() +
                            "/trends/trending?geo=JP&hl=ja&hours=24";
    {
        TrendsScraper scraper(24);
        const Future<QString> text = scraper.getCSV();
        ASSERT_TRUE(waitUntil([&] { return pageLoads() == 2 && log().contains(skipped); },
                              std::chrono::seconds(45)))
            << log().toStdString();
        // The script went into the first document only; the replacing one is left alone,
        // so its export is never caught (the scrape would end at its limit).
        EXPECT_TRUE(scraper.injected());
        EXPECT_EQ(log().count(QStringLiteral("]_injectBlobCaptureScript")), 1)
            << log().toStdString();
        drain();
        EXPECT_FALSE(text.isFinished());
    }
    drain();
}

TEST_F(TrendsScraperTest, TvEditionOnlyNotesTheRefreshTime) {
    AppEnv env;
    env.isTv = true;
    env.isDesktop = false;
    resetAppEnvForTests();
    setAppEnv(env);
    ProviderScope scope;
    vendor::ExternalInformation info(scope);
    const Future<void> done = info.updateAll();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(scope.read(hotWordLastUpdatedProvider).value().has_value());
    EXPECT_TRUE(scope.read(externalInformationProvider).value().isEmpty());
    drain();
    EXPECT_EQ(pageLoads(), 0);
}

TEST_F(TrendsScraperTest, PageWithoutExportTimesOutAndKeepsTheLists) {
    limit(3000);
    sim->scenario().trends.offerExport = false;
    ProviderScope scope;
    const QVariantMap before{{"items", QVariantList{QVariantMap{{"query", "前回"}}}}};
    scope.read(externalInformationProvider).set(before);
    scope.read(trendKeywordsProvider).set(before);

    TrendsScraper scraper(24);
    const Future<QString> text = scraper.getCSV();
    ASSERT_TRUE(waitUntil([&] { return text.isFinished(); }, std::chrono::seconds(45)));
    ASSERT_TRUE(text.hasError());
    try {
        std::rethrow_exception(text.error());
    } catch (const vendor::TrendsTimeoutError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "TrendsScraper: タイムアウト (" + sim->baseUrl() +
                                                   "/trends/trending?geo=JP&hl=ja&hours=24)");
    }
    EXPECT_FALSE(scraper.hasWebView());

    vendor::ExternalInformation info(scope);
    const Future<void> done = info.updateAll();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, std::chrono::seconds(45)));
    EXPECT_EQ(scope.read(externalInformationProvider).value(), before);
    EXPECT_EQ(scope.read(trendKeywordsProvider).value(), before);
    EXPECT_TRUE(scope.read(hotWordLastUpdatedProvider).value().has_value());
    drain();
}

TEST_F(TrendsScraperTest, AsRootWithoutPermissionNothingLoads) {
    if (::geteuid() != 0) KORVANE_SKIP_NEEDS("root: the engine keeps its sandbox otherwise");
    limit(1500, false);
    TrendsScraper scraper(24);
    const Future<QString> text = scraper.getCSV();
    ASSERT_TRUE(waitUntil([&] { return text.isFinished(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(text.hasError());
    EXPECT_EQ(pageLoads(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("trends/allow_no_sandbox")));
}

TEST_F(TrendsScraperTest, WithoutTheEngineModuleScrapesFailAtOnceAndTheReasonIsLoggedOnce) {
    const QString dir = freshDir(QStringLiteral("no-engine"));
    QFile text(dir + "/not-a-library.so");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text\n");
    text.close();
    const struct {
        QString module;
        QString reason;  // in the scrape's error and the log line
    } cases[] = {
        {dir + "/libkorvane_web_engine.so", dir + "/libkorvane_web_engine.so: no such file"},
        {dir + "/not-a-library.so", dir + "/not-a-library.so"},
        // A real shared library, but not the engine module: no entry point.
        {programModulePath("libvosketa.so"), "libvosketa.so is not this build's web engine module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.toStdString());
        // Far beyond the wait below: the scrape must fail for the missing engine, not time out.
        limit(60000, true, c.module);
        for (int attempt = 0; attempt < 2; ++attempt) {
            TrendsScraper scraper(24);
            const Future<QString> csv = scraper.getCSV();
            ASSERT_TRUE(waitUntil([&] { return csv.isFinished(); }, std::chrono::seconds(10)));
            ASSERT_TRUE(csv.hasError());
            try {
                std::rethrow_exception(csv.error());
            } catch (const vendor::TrendsUnavailableError& e) {
                const QString what = QString::fromUtf8(e.what());
                EXPECT_TRUE(what.startsWith("TrendsScraper: the web engine is not available: "))
                    << e.what();
                EXPECT_TRUE(what.contains(c.reason)) << e.what();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not the missing engine: " << e.what();
            }
            EXPECT_FALSE(scraper.hasWebView());
        }
        const QString lines = log();
        EXPECT_EQ(lines.count("the web engine module " + c.module + " cannot be loaded"), 1)
            << lines.toStdString();
        EXPECT_TRUE(lines.contains(c.reason)) << lines.toStdString();
    }
    // The hot-word lists stay as they were.
    ProviderScope scope;
    const QVariantMap before{{"items", QVariantList{QVariantMap{{"query", "前回"}}}}};
    scope.read(externalInformationProvider).set(before);
    vendor::ExternalInformation info(scope);
    const Future<void> done = info.updateAll();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }, std::chrono::seconds(10)));
    EXPECT_EQ(scope.read(externalInformationProvider).value(), before);
    EXPECT_EQ(pageLoads(), 0);
}

TEST_F(TrendsScraperTest, ScenarioBlockThroughFileAndControl) {
    QString error;
    vendorsim::VendorScenario s;
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(
        R"({"extendDefault": true, "trends": {"offerExport": false,
            "tables": {"24": [["a","b","c","d","e","f"]]}}})",
        QDateTime::currentDateTimeUtc(), &s, &error))
        << error.toStdString();
    EXPECT_FALSE(s.trends.offerExport);
    EXPECT_EQ(s.trends.tables.value("24").size(), 1);
    EXPECT_FALSE(s.trends.tables.contains("168"));
    EXPECT_TRUE(vendorsim::vendorScenarioToJson(s).contains("\"trends\""));

    QNetworkAccessManager net;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/trends").arg(sim->controlPort())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = net.post(request, QByteArray(R"({"reloadOnce": true})"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(5)));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(QJsonDocument::fromJson(reply->readAll()).object()["reloadOnce"].toBool());
    EXPECT_TRUE(sim->scenario().trends.reloadOnce);
    reply->deleteLater();
}

}  // namespace
}  // namespace korvane::test
