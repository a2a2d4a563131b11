// The channel refresh (every 60 s on the home feed, every 3 s while a live channel plays):
// 140 channels stored one put each, in a transaction of its own.
//
//   unchanged  the same present programmes again: nothing may be written
//   changed    every channel has moved on to its next programme
//   replace    a plain INSERT OR REPLACE of the same records, the put of a store that
//              does not compare: the baseline
//
// Median of 21 refreshes each.

#include "store/channels/channel.h"
#include "store/db/database_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace korvane;
using namespace korvane::store;

namespace {

// Fills a database in a temporary directory with one line-up, then times three ways of storing a
// line-up again on the same connection. The order matters: the unchanged rounds need the table to
// hold exactly the first line-up, the changed rounds move it on, and the baseline starts from an
// emptied table. Each round yields a time and a count of rows written. The exit status depends on
// the rows written by the unchanged refresh and not on the times.
constexpr int kChannels = 140;
// Odd, so the median is a real sample: the eleventh of 21, at index 10 after sorting.
constexpr int kRefreshes = 21;

// The key depends on i alone, so a later programme updates the same record and does not add one.
// Programmes are half an hour long and follow on without a gap: programme 2 starts an hour after
// programme 0. Title, origin title, start and end move with the programme; the rest stays as it
// was.
QVariantMap channelMap(int i, int programme) {
    const QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(5, 0), QTimeZone::utc())
                                .addSecs(qint64(programme) * 1800);
    dovur::v1::VideoBroadcastProp origin;
    origin.set_title("ニュース" + std::to_string(programme));
    QVariantMap m;
    m.insert("key", QString("live/%1").arg(i));
    m.insert("source", i < 40 ? 1 : 2);
    m.insert("channel_id", QString::number(100 + i));
    m.insert("branch_number", 0);
    m.insert("channel_name", QString("ＢＳテスト%1").arg(i));
    m.insert("title", QString("ニュース%1").arg(programme));
    m.insert("genre", 0x01000010u);
    m.insert("start_time", start);
    m.insert("end_time", start.addSecs(1800));
    m.insert("epg_base",
             QVariantMap{
                 {"dc_description", "きょうの出来事"}, {"referServiceId", 0}, {"referEventId", 0}});
    m.insert("target_uri", QString("http://192.168.1.5:8000/live/live/%1").arg(i));
    m.insert("network_id", 4u);
    // Four neighbouring channels share a ts_id: 0 to 3 get 16384, and 139 gets 16384 + 34 = 16418.
    m.insert("ts_id", static_cast<uint>(16384 + i / 4));
    m.insert("service_id", static_cast<uint>(100 + i));
    m.insert("origin", QVariant::fromValue(origin));
    m.insert("remote_prohibit", 0u);
    return m;
}

std::vector<Channel> lineUp(int programme) {
    std::vector<Channel> out;
    for (int i = 0; i < kChannels; ++i) out.push_back(Channel::fromMap(channelMap(i, programme)));
    return out;
}

struct Result {
    double medianMs = 0;
    // Taken from the last round only, not averaged over the rounds.
    int writesPerRefresh = 0;
};

template <class F>
Result refreshes(SQLite::Database& db, F&& refresh) {
    std::vector<double> ms;
    int writes = 0;
    for (int r = 0; r < kRefreshes; ++r) {
        // SQLite counts changed rows over the whole life of the connection, so a round's share is
        // the difference. Both readings lie outside the timed stretch.
        const int before = sqlite3_total_changes(db.getHandle());
        const auto t0 = std::chrono::steady_clock::now();
        refresh(r);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        writes = sqlite3_total_changes(db.getHandle()) - before;
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], writes};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseService::instance().initAt(dir.path());
    SQLite::Database& db = DatabaseService::instance().database();
    // Held by pointer so that it can be released before the database is closed.
    auto channels = std::make_unique<ChannelCollection>(db);

    const std::vector<Channel> first = lineUp(0);
    // The first store is not timed; it gives the unchanged rounds something equal to compare with.
    for (const Channel& c : first) channels->put(c);
    const Result unchanged = refreshes(db, [&](int) {
        for (const Channel& c : first) channels->put(c);
    });
    // r + 1 runs from 1 to 21, so no round repeats the line-up stored before it, programme 0
    // included. Building the 140 records falls inside the measured time here, while the other two
    // cases reuse records made beforehand.
    const Result changed = refreshes(db, [&](int r) {
        for (const Channel& c : lineUp(r + 1)) channels->put(c);
    });

    // The baseline writes every record again, each in a transaction of its own.
    db.exec("DELETE FROM channel");
    // The first round fills the empty table and the other 20 replace rows, so the median is that
    // of replacing.
    const Result replace = refreshes(db, [&](int) {
        for (const Channel& c : first) {
            // Rolls back when it goes out of scope without a commit, as when exec throws. The
            // statement is prepared anew for each record, and that is part of the baseline's time.
            SQLite::Transaction tx(db);
            SQLite::Statement q(
                db,
                "INSERT OR REPLACE INTO channel (key, channel_id, channel_name, "
                "channel_nameHalfWidth, "
                "title, titleHalfWidth, network_id, ts_id, service_id, start_time, end_time, "
                "target_uri, origin_title) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            q.bind(1, c.key.toStdString());
            q.bind(2, c.channel_id.toStdString());
            q.bind(3, c.channel_name.toStdString());
            q.bind(4, c.channel_nameHalfWidth.toStdString());
            q.bind(5, c.title.toStdString());
            q.bind(6, c.titleHalfWidth.toStdString());
            q.bind(7, static_cast<int64_t>(c.network_id));
            q.bind(8, static_cast<int64_t>(c.ts_id));
            q.bind(9, static_cast<int64_t>(c.service_id));
            // Milliseconds times 1000: the column gets microseconds since the epoch.
            q.bind(10, static_cast<int64_t>(c.start_time.toMSecsSinceEpoch() * 1000));
            q.bind(11, static_cast<int64_t>(c.end_time.toMSecsSinceEpoch() * 1000));
            q.bind(12, c.target_uri.toStdString());
            q.bind(13, c.origin.title.toStdString());
            q.exec();
            tx.commit();
        }
    });

    std::printf("%d channels, one put each in a transaction of its own; median of %d refreshes\n",
                kChannels, kRefreshes);
    std::printf("%-10s %9s %16s\n", "refresh", "ms", "rows written");
    std::printf("%-10s %9.2f %16d\n", "unchanged", unchanged.medianMs, unchanged.writesPerRefresh);
    std::printf("%-10s %9.2f %16d\n", "changed", changed.medianMs, changed.writesPerRefresh);
    std::printf("%-10s %9.2f %16d\n", "replace", replace.medianMs, replace.writesPerRefresh);
    std::printf("ratio unchanged / replace: %.2f; changed / replace: %.2f\n",
                unchanged.medianMs / replace.medianMs, changed.medianMs / replace.medianMs);
    // The collection works on the database, so it goes first; db must not be used after the close.
    channels.reset();
    DatabaseService::instance().closeForTests();
    // Fails the run if the last unchanged refresh wrote even one row, so a script can check this
    // without reading the table.
    return unchanged.writesPerRefresh == 0 ? 0 : 1;
}
