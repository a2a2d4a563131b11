// The reservation event sets over the large guide (140 services, eight days of 30 programmes
// each): 100 mixed reservations (one-offs, weeklies, dailies begun 30 days and 365 days ago),
// each matched to the guide and checked for overlaps against all the others.
//
//   sets   buildEventSets: one guide query per reservation over its occurrences, matched in
//          memory, kept for the build
//   plain  the floor: one plain indexed query per reservation over the same span, nothing
//          matched
//
// Each is run five times on the same database; the median is shown with the ratio.

#include "core/resource_converter.h"
#include "reservations/reserve_list_helper.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_info.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace korvane;
using namespace korvane::store;
using namespace korvane::reservations;

namespace {

constexpr int kServices = 140;
constexpr int kDays = 8;
// 30 slots of 48 minutes fill 1,440 minutes, a whole day, so a service's programmes follow each
// other without gap or overlap. Change this and kSlotMinutes together.
constexpr int kPerDay = 30;
constexpr int kSlotMinutes = 48;
// Odd, so that the middle element after sorting is the true median: index 2 of five.
constexpr int kRuns = 5;

// Japan midnight of 21 December 2026.
const QDateTime kDay0 =
    QDateTime(QDate(2026, 12, 21), QTime(0, 0), QTimeZone::utc()).addSecs(-9 * 3600);
// 10:00 in Japan on the first guide day: slots 0 to 11 have ended and slot 12 (09:36 to 10:24) is
// on air.
const QDateTime kNow = kDay0.addSecs(10 * 3600);

// titleOf() wraps its index at 8, so the number of titles here has to match.
const char* const kTitles[] = {
    "ニュース７",   "大河ドラマ　風の城", "アニメ　星の旅人", "世界ふしぎ紀行",
    "プロ野球中継", "わが家の料理帖",     "映画「遠い海」",   "天気予報"};

// Four neighbouring services share one id: services 0 to 3 give 100, and service 139 gives 134.
std::uint32_t tsOf(int s) { return static_cast<std::uint32_t>(100 + s / 4); }
std::uint32_t svcOf(int s) { return static_cast<std::uint32_t>(1000 + s); }
// The day plays no part, so a slot carries the same title on each day and a repeating reservation
// finds its title again. Service 3, slot 7 gives index 10 % 8 = 2.
std::string titleOf(int s, int slot) { return kTitles[(s + slot) % 8]; }

// Stores 140 batches of 240 events, 33,600 in all, one save per channel. The store's clock and the
// limit passed to each save lie a day before kNow, earlier than the first event's start.
void fillGuide(SQLite::Database& db) {
    EpgGuideStore store(db, [] { return kNow.addDays(-1); });
    for (int s = 0; s < kServices; ++s) {
        std::vector<VideoEPGInfoEntity> batch;
        for (int d = 0; d < kDays; ++d) {
            for (int k = 0; k < kPerDay; ++k) {
                const QDateTime start = kDay0.addDays(d).addSecs(qint64(k) * kSlotMinutes * 60);
                dovur::v1::VideoEPGInfo e;
                e.set_title(titleOf(s, k));
                // Unique within a service, because the factor 100 is larger than the slots in a
                // day: day 0 gives 1 to 30, day 7 gives 701 to 730. Other services reuse the same
                // ids.
                e.set_eventid(static_cast<std::uint32_t>(d * 100 + k + 1));
                e.set_wavetype(2);
                auto* st = e.mutable_stream();
                st->set_krnetworkid(4);
                st->set_krtsid(tsOf(s));
                st->set_krserviceid(svcOf(s));
                st->set_krservicetype(1);
                auto* b = e.mutable_epgbase();
                b->set_isvaliddata(true);
                *b->mutable_scheduledstarttime() = KorvaneConverter::fromJstDateTime(start);
                *b->mutable_scheduledendtime() =
                    KorvaneConverter::fromJstDateTime(start.addSecs(kSlotMinutes * 60));
                batch.push_back(convertToVideoEPGInfoEntity(e));
            }
        }
        store.saveEpgsIfChanged(channelIndex(tsOf(s), svcOf(s)), std::move(batch),
                                kNow.addDays(-1));
    }
}

// The fixed seed gives the same list in each process, so figures can be compared. The draws stand
// in separate statements, which fixes their order; adding or moving one changes the reservations
// after it.
ReservationList reservations100() {
    std::mt19937 rng(25);
    ReservationList list;
    for (std::uint32_t id = 1; id <= 100; ++id) {
        const int s = static_cast<int>(rng() % kServices);
        const int k = static_cast<int>(rng() % kPerDay);
        X_ScheduledRecordingItem r;
        r.set_id(id);
        r.set_title(titleOf(s, k));
        r.set_networkid(4);
        r.set_tsid(tsOf(s));
        r.set_serviceid(svcOf(s));
        r.set_duration(kSlotMinutes * 60);
        // Drawn for dailies too, although their start is replaced below. A one-off on day 0 in
        // slot 11 or earlier is already over at kNow.
        QDateTime start = kDay0.addDays(rng() % kDays).addSecs(qint64(k) * kSlotMinutes * 60);
        // The last digit of the id sets the mix of the 100: 0 to 2 make 30 month-old dailies, 3
        // makes 10 year-old ones, 4 and 5 make 20 weeklies, and 6 to 9 leave 40 one-offs.
        if (id % 10 < 3) {  // dailies begun a month ago
            r.set_repeat(127);
            start = kDay0.addDays(-30).addSecs(qint64(k) * kSlotMinutes * 60);
        } else if (id % 10 == 3) {  // dailies begun a year ago
            r.set_repeat(127);
            start = kDay0.addDays(-365).addSecs(qint64(k) * kSlotMinutes * 60);
        } else if (id % 10 < 6) {  // weeklies
            // Qt counts Monday as 1 and Sunday as 7, so % 7 puts Sunday at bit 0. Monday 21
            // December gives 1 << 1 = 2; the dailies' 127 sets all seven bits. The date must be
            // Japan's, as `start` is in UTC, where slots before 09:00 fall on the day before.
            r.set_repeat(1u << (japanDate(start).dayOfWeek() % 7));
        }
        *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(start);
        list.push_back(r);
    }
    return list;
}

// Calls `f` kRuns times and returns the middle time in seconds. Results leave `f` through captured
// variables, so each call has to reset its own counters.
template <class F>
double medianSeconds(F&& f) {
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DatabaseService::instance().initAt(dir.path());
    fillGuide(DatabaseService::instance().database());
    const ReservationList list = reservations100();
    auto guide = makeDatabaseGuide();

    std::size_t matched = 0, overlaps = 0;
    const double sets = medianSeconds([&] {
        const auto built = buildEventSets(list, guide.get(), kNow);
        // Reset per run, so the printed totals are those of one build and not the sum of five.
        matched = overlaps = 0;
        for (const auto& set : built) {
            matched += set.epgItems.size();
            overlaps += static_cast<std::size_t>(set.overlappingItems.size());
        }
    });
    std::size_t rows = 0;
    const double plain = medianSeconds([&] {
        rows = 0;
        for (const auto& r : list) {
            const auto occ =
                _expandOccurrences(r, reservationStart(r), kNow.addSecs(kLookAheadSeconds));
            // front() and back() below need at least one occurrence; a reservation with none up to
            // the look-ahead limit costs no query.
            if (occ.empty()) continue;
            // One span from the first occurrence to the last, widened by the match window at both
            // ends. For a weekly it also reads the programmes between its occurrences.
            rows +=
                guide
                    ->entriesStartingBetween(r.networkid(), r.serviceid(), r.tsid(),
                                             occ.front().start.addSecs(-kGuideMatchWindowSeconds),
                                             occ.back().start.addSecs(kGuideMatchWindowSeconds))
                    .size();
        }
    });
    std::printf(
        "guide events: %lld, reservations: %lld\n",
        static_cast<long long>(EpgCollection(DatabaseService::instance().database()).eventCount()),
        static_cast<long long>(list.size()));
    std::printf("sets:  %.1f ms (matched entries %zu, overlaps %zu)\n", sets * 1000, matched,
                overlaps);
    std::printf("plain: %.1f ms (rows read %zu)\n", plain * 1000, rows);
    std::printf("ratio sets / plain: %.2f\n", plain > 0 ? sets / plain : 0.0);
    // Closed while `dir` still exists, since the temporary directory is removed when main returns.
    DatabaseService::instance().closeForTests();
    return 0;
}
