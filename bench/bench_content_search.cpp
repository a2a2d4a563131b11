// Local search over a generated guide and recordings list, and loading plus grouping of the
// recordings list. Two sizes: an eight-day guide of about 40,000 events with 3,000
// recordings, and 100,000 events with 20,000 recordings. Each query runs 21 times; p50 and
// p95 are shown beside the baseline of the same run: a plain count(*) of the events table.

#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/guide/epg_rows.h"
#include "store/recordings/content.h"
#include "store/recordings/content_helper.h"
#include "store/recordings/content_list_helper.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace korvane;
using namespace korvane::store;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 12, 21), QTime(5, 0), QTimeZone::utc());
const QStringList kWords = {"ニュース", "ドラマ", "アニメ", "天気", "スポーツ",
                            "映画",     "旅",     "料理",   "音楽", "特集"};

QString titleFor(int i) {
    QString t = kWords[i % kWords.size()] + QStringLiteral("の時間 第%1話").arg(i % 50 + 1);
    if (i % 997 == 0) t += QStringLiteral(" 珍品");  // the rare word
    return toHalfWidth(t);
}

void fill(SQLite::Database& db, int events, int recordings) {
    SQLite::Transaction tx(db);
    SQLite::Statement insEvent(db, epg_rows::insertEvent());
    SQLite::Statement insDetail(db, epg_rows::insertDetail());
    for (int i = 0; i < events; ++i) {
        VideoEPGBasePropEntity d;
        d.scheduledStartTime = kNow.addSecs(qint64(i % 5000) * 140 - 3600);
        d.scheduledEndTime = d.scheduledStartTime->addSecs(1800);
        d.dcDescription = QStringLiteral("番組の説明 %1").arg(i);
        epg_rows::bindDetail(insDetail, d);
        insDetail.exec();
        insDetail.reset();
        const qint64 detailId = db.getLastInsertRowid();
        VideoEPGInfoEntity e;
        e.title = titleFor(i);
        e.titleHalfWidth = e.title;
        e.eventId = i;
        e.waveType = 1 + i % 3;
        e.genreMain = i % 12;
        e.stream = VideoKRStreamPropEntity{};
        e.stream->krServiceId = 100 + i % 140;
        e.scheduledStartTimeCache = d.scheduledStartTime;
        e.scheduledEndTimeCache = d.scheduledEndTime;
        epg_rows::bindEvent(insEvent, e, detailId);
        insEvent.exec();
        insEvent.reset();
    }
    tx.commit();
    std::vector<Content> contents;
    for (int i = 0; i < recordings; ++i) {
        Content c;
        c.key = QString::number(i + 1);
        c.title = titleFor(i * 7);
        c.titleHalfWidth = c.title;
        c.start_time = kNow.addSecs(-qint64(i) * 3600);
        contents.push_back(c);
    }
    ContentCollection(db).putAll(contents);
}

QList<QVariantMap> recordingMaps(int n) {
    QList<QVariantMap> list;
    for (int i = 0; i < n; ++i)
        list << QVariantMap{{"key", qint64(i + 1)},
                            {"title", titleFor(i * 7)},
                            {"start_time", kNow.addSecs(-qint64(i) * 3600)},
                            {"thumbnail_valid", false},
                            {"target_duration", 1800}};
    return list;
}

void percentiles(const char* name, const std::function<size_t()>& run) {
    std::vector<double> ms;
    size_t hits = 0;
    for (int i = 0; i < 21; ++i) {
        const auto s = std::chrono::steady_clock::now();
        hits = run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s)
                         .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-34s p50 %8.2f ms  p95 %8.2f ms  (%zu hits)\n", name, ms[10], ms[19], hits);
}

void runSize(int events, int recordings) {
    QTemporaryDir dir;
    DatabaseService::instance().closeForTests();
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    fill(db, events, recordings);
    std::printf("%d events, %d recordings\n", events, recordings);
    percentiles("baseline: count(*) of events", [&] {
        return size_t(db.execAndGet("SELECT count(*) FROM video_epg_info_entity").getInt64());
    });
    ContentHelper helper(db);
    const std::pair<const char*, QString> queries[] = {
        {"common word", "ニュース"},          {"rare word", "珍品"},
        {"three words", "ニュース 時間 第1"}, {"one-kanji word", "旅"},
        {"two-kanji word", "料理"},           {"empty keyword", ""}};
    for (const auto& [name, q] : queries) {
        percentiles((QStringLiteral("guide: ") + name).toUtf8().constData(),
                    [&, q = q] { return helper.searchEpgForScreen(q, std::nullopt, kNow).size(); });
        percentiles((QStringLiteral("recordings: ") + name).toUtf8().constData(),
                    [&, q = q] { return ContentCollection(db).search(searchWords(q), {}).size(); });
    }
    const auto maps = recordingMaps(recordings);
    percentiles("load and group recordings", [&] {
        const auto filtered =
            content_list_helper::filteredContentList(maps, ContentFilterCondition{});
        return content_list_helper::groupedContentList(filtered, ContentViewMode::series).size();
    });
    DatabaseService::instance().closeForTests();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    runSize(40000, 3000);
    runSize(100000, 20000);
    return 0;
}
