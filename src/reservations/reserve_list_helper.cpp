/*
 * Works out when reservations will record and which of them clash. A reservation's repeat mask is
 * expanded into dated occurrences by Japan calendar day. GuideMatcher then replaces planned times
 * with those of the nearest guide entry of equal title, and overlap tests run on the corrected
 * times. buildEventSets keeps the result per reservation, and the find... lookups read those sets
 * by guide entry, channel or reservation id. The expansion behind both steps is memoized, so one
 * matcher should serve a whole list. The last function deletes a reservation once the user
 * confirms.
 */
#include "reservations/reserve_list_helper.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_notices.h"
#include "store/channels/channel_helper.h"
#include "store/guide/fuzzy_search_filter.h"
#include "ui/top_overlay_toast.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace korvane::reservations {

using namespace dovur::v1;
using store::VideoEPGInfoEntity;

namespace {

// Days of fixed length are enough here because Japan time has no daylight saving shifts.
constexpr qint64 kDaySeconds = 86'400;

// The instant of Japan midnight at the start of `day`.
QDateTime japanMidnight(const QDate& day) {
    // Built as midnight UTC and then moved back by the offset: midnight of 6 January in Japan is
    // 15:00 UTC on 5 January.
    return QDateTime(day, QTime(0, 0), QTimeZone::utc())
        .addSecs(-KorvaneConverter::kJstOffsetSeconds);
}

// Seconds after Japan midnight of the reservation's start, fractions dropped.
qint64 startTimeOfDay(const X_ScheduledRecordingItem& item) {
    // No offset is added before the remainder, so the result is a Japan time of day only while the
    // stored seconds count Japan wall-clock time.
    const qint64 s = item.starttime().seconds();
    // C++ remainders keep the sign of the dividend; adding a day and reducing again keeps the
    // result in 0 to 86399. For example, -1 becomes 86399.
    return ((s % kDaySeconds) + kDaySeconds) % kDaySeconds;
}

// The remainder turns Qt's Sunday 7 into shift 0, giving bit 1; Monday gives 2 and Saturday 64,
// the same layout as the repeat mask.
std::uint32_t weekdayBit(const QDate& day) {
    return 1u << (day.dayOfWeek() % 7);  // Qt: Monday 1 ... Sunday 7
}

// None when the entry lacks its base data or a scheduled start; callers skip such entries.
std::optional<QDateTime> entryStart(const VideoEPGInfoEntity& e) {
    if (!e.epgBase || !e.epgBase->scheduledStartTime) return std::nullopt;
    return e.epgBase->scheduledStartTime;
}

// A missing stream is compared as a default one, so two entries that both lack a stream match on
// eventId alone.
bool sameEntry(const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b) {
    const auto sa = a.stream.value_or(store::VideoKRStreamPropEntity{});
    const auto sb = b.stream.value_or(store::VideoKRStreamPropEntity{});
    return sa.krServiceId == sb.krServiceId && sa.krNetworkId == sb.krNetworkId &&
           sa.krTsId == sb.krTsId && a.eventId == b.eventId;
}

// Same identity test as sameEntry, against a channel map. An id absent from the map reads as 0
// rather than failing the lookup.
bool entryOfChannel(const VideoEPGInfoEntity& e, const QVariantMap& channel) {
    const auto s = e.stream.value_or(store::VideoKRStreamPropEntity{});
    const store::ChannelHelper ch(channel);
    return s.krNetworkId == channel.value(QStringLiteral("network_id")).toLongLong() &&
           s.krServiceId == channel.value(QStringLiteral("service_id")).toLongLong() &&
           s.krTsId == channel.value(QStringLiteral("ts_id")).toLongLong() &&
           e.eventId == ch.eventID();
}

// The pointer refers into `sets`, so it holds only while that list lives unchanged; the lookups
// below copy what they need. When several sets pass the test, list order decides.
template <class Test>
const ReservationEventSet* firstSet(const QList<ReservationEventSet>& sets, Test test) {
    for (const auto& set : sets)
        if (test(set)) return &set;
    return nullptr;
}

}  // namespace

// Done reservations are left out of the overlap searches, both as the item asked about and as a
// candidate.
bool isDoneReservation(const X_ScheduledRecordingItem& item) {
    return item.state() == DMS_X_SRS_STATE_DONE;
}

// Idle is the sole editable state; a reservation that is already preparing no longer qualifies.
bool isEditableReservation(const X_ScheduledRecordingItem& item) {
    return item.state() == DMS_X_SRS_STATE_IDLE;
}

// Preparing counts as recording too, as does a recording whose end is not yet fixed.
bool isRecordingNow(const X_ScheduledRecordingItem& item) {
    return item.state() == DMS_X_SRS_STATE_PREPARING || item.state() == DMS_X_SRS_STATE_RUNNING ||
           item.state() == DMS_X_SRS_STATE_INDEFINITE_END;
}

QDateTime reservationStart(const X_ScheduledRecordingItem& item) {
    return KorvaneConverter::toJstDateTime(item.starttime().seconds(), 0);
}

// Going through UTC first makes the zone of `instant` irrelevant: 15:30 UTC on 5 January shifts to
// 00:30 and yields 6 January.
QDate japanDate(const QDateTime& instant) {
    return instant.toUTC().addSecs(KorvaneConverter::kJstOffsetSeconds).date();
}

// Mask 0 is a one-off on its own date. Single bits name one weekday, 62 (2+4+8+16+32) is Monday to
// Friday, 126 adds Saturday and 127 is daily. Another combination, such as 6, matches no day, and
// _expandOccurrences must accept the same set of masks.
bool _matchesRepeat(const X_ScheduledRecordingItem& item, const QDate& day) {
    const std::uint32_t mask = item.repeat();
    switch (mask) {
        case 0:
            return day == japanDate(reservationStart(item));
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
        case 64:
            return weekdayBit(day) == mask;
        case 62:
            return day.dayOfWeek() <= 5;
        case 126:
            return day.dayOfWeek() != 7;
        case 127:
            return true;
        default:
            return false;
    }
}

// Gives the occurrences that touch the window, in ascending start order. An occurrence belongs to
// the Japan day it starts on, even when it runs past midnight: mask 2, 23:30, 3600 seconds gives
// Monday 6 January 2025 23:30 to Tuesday 00:30. An unknown mask or an invalid bound gives an empty
// result.
std::vector<Occurrence> _expandOccurrences(const X_ScheduledRecordingItem& item,
                                           const QDateTime& from, const QDateTime& to) {
    std::vector<Occurrence> out;
    const std::uint32_t mask = item.repeat();
    // `mask & (mask - 1)` clears the lowest set bit, so zero means a single bit: 4 & 3 is 0, while
    // 6 & 5 is 4 and is rejected.
    const bool known = mask == 0 || mask == 62 || mask == 126 || mask == 127 ||
                       (mask <= 64 && (mask & (mask - 1)) == 0);
    if (!known || !from.isValid() || !to.isValid()) return out;
    const qint64 tod = startTimeOfDay(item);
    const qint64 duration = item.duration();
    auto consider = [&](const QDate& day) {
        if (!_matchesRepeat(item, day)) return;
        const QDateTime start = japanMidnight(day).addSecs(tod);
        const QDateTime end = start.addSecs(duration);
        // Both bounds are strict: an occurrence ending exactly at `from` or starting exactly at
        // `to` is outside.
        if (end > from && start < to) out.push_back({start, end});
    };
    if (mask == 0) {
        // A one-off has its own date only; no need to walk the window day by day.
        const QDate own = japanDate(reservationStart(item));
        // A coarse test by date; `consider` still applies the exact window test.
        if (own >= japanDate(from) && japanMidnight(own) <= to) consider(own);
        return out;
    }
    // The last day walked may start at or before `to` yet have its occurrence after it; `consider`
    // drops that one.
    for (QDate day = japanDate(from); day.isValid() && japanMidnight(day) <= to;
         day = day.addDays(1))
        consider(day);
    return out;
}

// Ranges are half-open, so 20:00-21:00 and 21:00-22:00 do not clash. An empty side never
// conflicts.
bool _hasConflict(const std::vector<Occurrence>& a, const std::vector<Occurrence>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (x.start < y.end && y.start < x.end) return true;
    return false;
}

// Picks the smallest distance to `start` in either direction. On equal distance the earlier start
// wins: for 21:00, an entry at 20:55 beats one at 21:05. With equal starts too, the first in
// `entries` stays. None if no entry has a start.
std::optional<VideoEPGInfoEntity> findNearestItem(const std::vector<VideoEPGInfoEntity>& entries,
                                                  const QDateTime& start) {
    const VideoEPGInfoEntity* best = nullptr;
    qint64 bestDiff = 0;
    QDateTime bestStart;
    for (const auto& e : entries) {
        const auto s = entryStart(e);
        if (!s) continue;
        const qint64 diff = std::abs(s->secsTo(start));
        if (!best || diff < bestDiff || (diff == bestDiff && *s < bestStart)) {
            best = &e;
            bestDiff = diff;
            bestStart = *s;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

// --- guide correction ----------------------------------------------------------------------

GuideMatcher::GuideMatcher(ReservationGuide* guide, QDateTime now)
    : _guide(guide), _now(std::move(now)) {}

// Memoized by the serialized message, so a change to a serialized field gets its own expansion
// instead of a stale one. The returned reference points into the memo; copy what must outlive a
// further _expand call.
const GuideMatcher::Expanded& GuideMatcher::_expand(const X_ScheduledRecordingItem& item) {
    const QByteArray key = QByteArray::fromStdString(item.SerializeAsString());
    auto it = _memo.find(key);
    if (it != _memo.end()) return *it;

    Expanded ex;
    // The window opens at the reservation's own start, not at the current time, so past
    // occurrences of a repeat are included.
    ex.raw = _expandOccurrences(item, reservationStart(item), _now.addSecs(kLookAheadSeconds));
    // `raw`, `winners` and `corrected` share one index per occurrence. Starting `corrected` as a
    // copy of `raw` leaves the planned time wherever no guide entry wins.
    ex.winners.resize(ex.raw.size());
    ex.corrected = ex.raw;
    if (!ex.raw.empty() && _guide) {
        ++_queries;
        // One query spans all occurrences, widened by the match window at both ends, instead of
        // one query per occurrence.
        std::vector<VideoEPGInfoEntity> entries =
            _guide->entriesStartingBetween(item.networkid(), item.serviceid(), item.tsid(),
                                           ex.raw.front().start.addSecs(-kGuideMatchWindowSeconds),
                                           ex.raw.back().start.addSecs(kGuideMatchWindowSeconds));
        // Only entries of the same programme (equal fuzzy titles; none without a title)
        // take part; kept in query order, then sorted by start for the per-occurrence window.
        const QString key =
            store::FuzzySearchFilter::toFuzzySearchTitle(QString::fromStdString(item.title()));
        std::vector<std::pair<QDateTime, std::size_t>> byStart;
        std::vector<VideoEPGInfoEntity> kept;
        for (auto& e : entries) {
            if (!e.title) continue;
            if (store::FuzzySearchFilter::toFuzzySearchTitle(*e.title) != key) continue;
            const auto s = entryStart(e);
            if (!s) continue;
            // The index is taken before the push, so it names the slot that `e` is about to fill
            // in `kept`.
            byStart.emplace_back(*s, kept.size());
            kept.push_back(std::move(e));
        }
        // The lower_bound below needs this order by start.
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < ex.raw.size(); ++i) {
            // Both ends of the window are inclusive: an entry exactly kGuideMatchWindowSeconds
            // away still takes part.
            const QDateTime lo = ex.raw[i].start.addSecs(-kGuideMatchWindowSeconds);
            const QDateTime hi = ex.raw[i].start.addSecs(kGuideMatchWindowSeconds);
            auto first =
                std::lower_bound(byStart.begin(), byStart.end(), lo,
                                 [](const auto& p, const QDateTime& t) { return p.first < t; });
            std::vector<VideoEPGInfoEntity> window;
            // Query order among the candidates decides a full tie, so collect by index.
            std::vector<std::size_t> indices;
            for (auto p = first; p != byStart.end() && p->first <= hi; ++p)
                indices.push_back(p->second);
            std::sort(indices.begin(), indices.end());
            for (std::size_t idx : indices) window.push_back(kept[idx]);
            auto winner = findNearestItem(window, ex.raw[i].start);
            if (!winner) continue;
            // Dereferenced without a check because findNearestItem returns only entries whose
            // epgBase and start are present.
            const auto& base = *winner->epgBase;
            // Without a scheduled end the planned times stay, though the entry is still recorded
            // as the winner. With both, a planned 21:00-21:30 matched to an entry at 21:10-21:40
            // becomes 21:10-21:40.
            if (base.scheduledStartTime && base.scheduledEndTime)
                ex.corrected[i] = {*base.scheduledStartTime, *base.scheduledEndTime};
            // Moved last, since `base` refers into `winner`.
            ex.winners[i] = std::move(winner);
        }
    }
    return *_memo.insert(key, std::move(ex));
}

// Unmatched occurrences leave no gap, so positions here do not line up with the occurrence list.
std::vector<VideoEPGInfoEntity> GuideMatcher::searchEpgInfo(const X_ScheduledRecordingItem& item) {
    std::vector<VideoEPGInfoEntity> out;
    for (const auto& w : _expand(item).winners)
        if (w) out.push_back(*w);
    return out;
}

std::vector<Occurrence> GuideMatcher::_expandOccurrencesWithEpgSearch(
    const X_ScheduledRecordingItem& item) {
    return _expand(item).corrected;
}

ReservationList GuideMatcher::findOverlappingItems(const X_ScheduledRecordingItem& item,
                                                   const ReservationList& list) {
    // A copy rather than a reference, because expanding the others in the loop inserts into the
    // same memo.
    const std::vector<Occurrence> own = _expand(item).corrected;
    ReservationList out;
    if (isDoneReservation(item)) return out;
    for (const auto& other : list) {
        // Skipping the same id keeps a stored reservation from clashing with itself, or with its
        // old version while it is being edited.
        if (other.id() == item.id() || isDoneReservation(other)) continue;
        if (_hasConflict(own, _expand(other).corrected)) out.push_back(other);
    }
    return out;
}

// Works without the guide: planned times only, and a window that opens at `now` instead of at each
// reservation's start.
ReservationList findOverlappingItemsSimple(const X_ScheduledRecordingItem& item,
                                           const ReservationList& list, const QDateTime& now) {
    const QDateTime to = now.addSecs(kLookAheadSeconds);
    const auto own = _expandOccurrences(item, now, to);
    ReservationList out;
    if (isDoneReservation(item)) return out;
    for (const auto& other : list) {
        if (other.id() == item.id() || isDoneReservation(other)) continue;
        if (_hasConflict(own, _expandOccurrences(other, now, to))) out.push_back(other);
    }
    return out;
}

// Sets follow the order of `list`. The single matcher lets the pairwise overlap pass reuse the
// expansions of the first pass, so the guide is not queried again for each pair. With a null
// guide, epgItems stay empty and overlaps rest on planned times.
QList<ReservationEventSet> buildEventSets(const ReservationList& list, ReservationGuide* guide,
                                          const QDateTime& now) {
    GuideMatcher matcher(guide, now);
    QList<ReservationEventSet> sets;
    sets.reserve(list.size());
    for (const auto& r : list) sets.push_back({r, matcher.searchEpgInfo(r), {}});
    for (auto& set : sets) set.overlappingItems = matcher.findOverlappingItems(set.item, list);
    return sets;
}

// Stable, so reservations with the same start second keep their incoming order.
ReservationList sortedReservations(const ReservationList& list) {
    ReservationList out = list;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.starttime().seconds() < b.starttime().seconds();
    });
    return out;
}

// --- lookups --------------------------------------------------------------------------------

std::optional<X_ScheduledRecordingItem> findReservationItem(const QList<ReservationEventSet>& sets,
                                                            const VideoEPGInfoEntity& entry) {
    const auto* set = firstSet(sets, [&](const ReservationEventSet& s) {
        return std::any_of(s.epgItems.begin(), s.epgItems.end(),
                           [&](const auto& e) { return sameEntry(e, entry); });
    });
    if (!set) return std::nullopt;
    return set->item;
}

// None means no reservation matched this entry; an empty list means one did and has no overlaps.
std::optional<ReservationList> findOverlappingList(const QList<ReservationEventSet>& sets,
                                                   const VideoEPGInfoEntity& entry) {
    const auto* set = firstSet(sets, [&](const ReservationEventSet& s) {
        return std::any_of(s.epgItems.begin(), s.epgItems.end(),
                           [&](const auto& e) { return sameEntry(e, entry); });
    });
    if (!set) return std::nullopt;
    return set->overlappingItems;
}

std::optional<X_ScheduledRecordingItem> findReservationItemFromChannel(
    const QList<ReservationEventSet>& sets, const QVariantMap& channel) {
    const auto* set = firstSet(sets, [&](const ReservationEventSet& s) {
        return std::any_of(s.epgItems.begin(), s.epgItems.end(),
                           [&](const auto& e) { return entryOfChannel(e, channel); });
    });
    if (!set) return std::nullopt;
    return set->item;
}

std::optional<ReservationList> findOverlappingListFromChannel(
    const QList<ReservationEventSet>& sets, const QVariantMap& channel) {
    const auto* set = firstSet(sets, [&](const ReservationEventSet& s) {
        return std::any_of(s.epgItems.begin(), s.epgItems.end(),
                           [&](const auto& e) { return entryOfChannel(e, channel); });
    });
    if (!set) return std::nullopt;
    return set->overlappingItems;
}

// Matches by reservation id, so it also finds reservations for which the guide gave no entry.
std::optional<ReservationList> findOverlappingListFromReservation(
    const QList<ReservationEventSet>& sets, const X_ScheduledRecordingItem& item) {
    const auto* set =
        firstSet(sets, [&](const ReservationEventSet& s) { return s.item.id() == item.id(); });
    if (!set) return std::nullopt;
    return set->overlappingItems;
}

// Computes afresh with its own matcher and the system clock, so `item` need not be in the stored
// list or in a prebuilt set.
ReservationList reservationConflictCheck(ProviderScope& scope,
                                         const X_ScheduledRecordingItem& item) {
    auto& source = scope.read(reservationGuideProvider);
    GuideMatcher matcher(source.guide.get(), QDateTime::currentDateTimeUtc());
    return matcher.findOverlappingItems(item, scope.read(filteredReserveListProvider).value());
}

// --- delete with confirmation ---------------------------------------------------------------

Future<bool> deleteReservationItem(QWidget* context, const ScheduleRef& ref, std::uint32_t id,
                                   const QString& tunerUrl, std::function<void(qint64)> onResult) {
    // Shared on the heap because the callbacks run after this function has returned. The future's
    // value says whether the user confirmed, not whether the delete succeeded; `onResult` carries
    // that.
    auto confirmed = std::make_shared<bool>(false);
    // Becomes null if the widget is destroyed while the request is running, which is why the toast
    // tests it first.
    QPointer<QWidget> caller(context);
    return showTwoButtonDialog(
               context,
               [=]() -> Future<void> {
                   *confirmed = true;
                   return deleteRecordSchedule(tunerUrl, id, ref).then([=](qint64 code) {
                       // The list refresh is requested whatever the code, so a refused delete also
                       // brings a reload.
                       updateRecordScheduleList(tunerUrl, ref);
                       if (code != 0) {
                           Logger::e(QStringLiteral("delete failed: %1").arg(code),
                                     QStringLiteral("reserve_list"));
                           if (caller)
                               ui::showTopOverlayToast(
                                   caller,
                                   QStringLiteral("予約の削除に失敗しました (code:%1)").arg(code));
                       }
                       // Called for success (0) and refusal alike; an empty function is allowed.
                       if (onResult) onResult(code);
                   });
               })
        .then([confirmed] { return *confirmed; });
}

}  // namespace korvane::reservations
