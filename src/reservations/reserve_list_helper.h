#pragma once

// The reservation rules: on which days a reservation records, its occurrences up to eight
// days ahead, the guide entry each occurrence records, which reservations overlap, the event
// sets, the lookups screens mark from, and the delete with its confirmation.
//
// Calendar work is Japan time (UTC+9, whatever the machine's zone), stepping by date. A
// reservation's `startTime` carries the Japan wall clock as if it were UTC.

#include "core/future.h"
#include "reservations/reservations_providers.h"
#include "store/guide/epg_info.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace korvane::reservations {

inline constexpr qint64 kLookAheadSeconds = 691'200;
inline constexpr qint64 kGuideMatchWindowSeconds = 14'400;

// One recording time of a reservation: UTC instants, end = start + duration.
struct Occurrence {
    QDateTime start;
    QDateTime end;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

[[nodiscard]] bool isDoneReservation(const X_ScheduledRecordingItem& item);
[[nodiscard]] bool isEditableReservation(const X_ScheduledRecordingItem& item);
// PREPARING, RUNNING or INDEFINITE_END.
[[nodiscard]] bool isRecordingNow(const X_ScheduledRecordingItem& item);

// The reservation's start as an instant.
[[nodiscard]] QDateTime reservationStart(const X_ScheduledRecordingItem& item);
// The Japan calendar date of an instant.
[[nodiscard]] QDate japanDate(const QDateTime& instant);

// Whether the reservation records on a Japan calendar day: 0 its own start date; 1..64 the
// single weekdays (Sunday 1), 62 Monday to Friday, 126 all but Sunday, 127 daily; any other
// mask no day.
[[nodiscard]] bool _matchesRepeat(const X_ScheduledRecordingItem& item, const QDate& day);
// The occurrences whose end is after `from` and whose start is before `to`, in date order.
[[nodiscard]] std::vector<Occurrence> _expandOccurrences(const X_ScheduledRecordingItem& item,
                                                         const QDateTime& from,
                                                         const QDateTime& to);
// Strict: one that ends when the other starts does not overlap.
[[nodiscard]] bool _hasConflict(const std::vector<Occurrence>& a, const std::vector<Occurrence>& b);

// The nearest entry by scheduled start; entries without one are skipped; on an equal
// distance the earlier start wins, on an equal start the first.
[[nodiscard]] std::optional<store::VideoEPGInfoEntity> findNearestItem(
    const std::vector<store::VideoEPGInfoEntity>& entries, const QDateTime& start);

// The guide-corrected rules over one build: each reservation costs one guide query over
// the span of its occurrences, matched in memory and kept for the rest of the build.
class GuideMatcher final {
  public:
    // `guide` may be null (no guide: nothing matches).
    GuideMatcher(ReservationGuide* guide, QDateTime now);

    // The guide entries matched to the occurrences, in occurrence order.
    [[nodiscard]] std::vector<store::VideoEPGInfoEntity> searchEpgInfo(
        const X_ScheduledRecordingItem& item);
    // The occurrences from the reservation's own start to now + eight days, each moved onto
    // its matched entry's scheduled times when both are set.
    [[nodiscard]] std::vector<Occurrence> _expandOccurrencesWithEpgSearch(
        const X_ScheduledRecordingItem& item);
    // The reservations of `list` (not itself, not DONE) that overlap it; empty when it is
    // DONE.
    [[nodiscard]] ReservationList findOverlappingItems(const X_ScheduledRecordingItem& item,
                                                       const ReservationList& list);
    [[nodiscard]] int guideQueries() const { return _queries; }

  private:
    struct Expanded {
        std::vector<Occurrence> raw;
        std::vector<std::optional<store::VideoEPGInfoEntity>> winners;
        std::vector<Occurrence> corrected;
    };
    const Expanded& _expand(const X_ScheduledRecordingItem& item);

    ReservationGuide* _guide;
    QDateTime _now;
    QHash<QByteArray, Expanded> _memo;
    int _queries = 0;
};

// The same test without guide correction, with the window starting now.
[[nodiscard]] ReservationList findOverlappingItemsSimple(const X_ScheduledRecordingItem& item,
                                                         const ReservationList& list,
                                                         const QDateTime& now);

// One set per reservation of `list`, in its order.
[[nodiscard]] QList<ReservationEventSet> buildEventSets(const ReservationList& list,
                                                        ReservationGuide* guide,
                                                        const QDateTime& now);

// `list` sorted by the seconds of `startTime`, earliest first; equal starts keep their order.
[[nodiscard]] ReservationList sortedReservations(const ReservationList& list);

// Lookups: the first set in list order that passes the test.
[[nodiscard]] std::optional<X_ScheduledRecordingItem> findReservationItem(
    const QList<ReservationEventSet>& sets, const store::VideoEPGInfoEntity& entry);
[[nodiscard]] std::optional<ReservationList> findOverlappingList(
    const QList<ReservationEventSet>& sets, const store::VideoEPGInfoEntity& entry);
// By a channel map's "network_id", "service_id", "ts_id" and its present event.
[[nodiscard]] std::optional<X_ScheduledRecordingItem> findReservationItemFromChannel(
    const QList<ReservationEventSet>& sets, const QVariantMap& channel);
[[nodiscard]] std::optional<ReservationList> findOverlappingListFromChannel(
    const QList<ReservationEventSet>& sets, const QVariantMap& channel);
[[nodiscard]] std::optional<ReservationList> findOverlappingListFromReservation(
    const QList<ReservationEventSet>& sets, const X_ScheduledRecordingItem& item);

// The overlaps of a reservation against the sorted list of the scope, guide-corrected.
[[nodiscard]] ReservationList reservationConflictCheck(ProviderScope& scope,
                                                       const X_ScheduledRecordingItem& item);

// Asks "予約を削除します、よろしいですか？" over `context`; on "削除する" deletes the
// reservation, starts a reload, toasts a failure "予約の削除に失敗しました (code:<code>)"
// while `context` is shown and calls `onResult` with the code. True when confirmed.
Future<bool> deleteReservationItem(QWidget* context, const ScheduleRef& ref, std::uint32_t id,
                                   const QString& tunerUrl,
                                   std::function<void(qint64 code)> onResult = {});

}  // namespace korvane::reservations
