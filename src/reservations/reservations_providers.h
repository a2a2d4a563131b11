#pragma once

// The reservations' providers and the interfaces the composition root fills: the sorted
// reservation list, the reservation event sets every screen marks from, the guide the rules
// match against, the points claim of a reserved liked programme, and the openers of the
// screens above this one.

#include "core/future.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/epg_info.h"
#include "tuner/state_reader.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::reservations {

using dovur::v1::X_ScheduledRecordingItem;
using ReservationList = QList<X_ScheduledRecordingItem>;

// The caller's handle to the shared state ("ref"): the provider scope the operations read
// and write, and the state reader the request wrappers choose their channel with. The scope
// is watched: an answer that arrives after the scope was disposed or destroyed (the app reset,
// a closed screen's last call) finds `live()` null and leaves the state alone.
struct ScheduleRef {
    QPointer<ProviderScope> scope;
    StateReaderPtr reader;

    [[nodiscard]] ProviderScope* live() const {
        return scope && !scope->isDisposed() ? scope.data() : nullptr;
    }
};

// One reservation with the guide entries matched to its occurrences (in occurrence order,
// at most one per occurrence) and the other reservations whose occurrences overlap its own
// (in list order).
struct ReservationEventSet {
    X_ScheduledRecordingItem item;
    std::vector<store::VideoEPGInfoEntity> epgItems;
    ReservationList overlappingItems;
};

// The state of an asynchronously built value: loading until the first build ends, then the
// value or the error of the last build.
template <class T>
struct AsyncValue {
    bool loading = true;
    std::optional<QString> error;
    T value{};
    [[nodiscard]] bool hasValue() const { return !loading && !error; }
};

// The stored guide as the rules query it.
class ReservationGuide {
  public:
    virtual ~ReservationGuide() = default;
    // The guide entries of one service whose detail's scheduled start lies in [from, to],
    // both ends included, with their details loaded, in query order. Throws on a database
    // failure.
    [[nodiscard]] virtual std::vector<store::VideoEPGInfoEntity> entriesStartingBetween(
        qint64 networkId, qint64 serviceId, qint64 tsId, const QDateTime& from,
        const QDateTime& to) = 0;
};

// The guide of a scope: the lookup and the guide service's loading state (whose every
// `completed` rebuilds the event sets); either may be missing.
struct ReservationGuideSource {
    std::unique_ptr<ReservationGuide> guide;
    QPointer<store::LoadEpgStateNotifier> loadState;
};

// The stored guide of the process's database.
[[nodiscard]] std::unique_ptr<ReservationGuide> makeDatabaseGuide();
// The guide over the process's database and the scope's guide update service.
[[nodiscard]] std::unique_ptr<ReservationGuideSource> makeDatabaseGuideSource(ProviderScope& scope);

// What the points programme gives the reservation dialog: the signed-in check, the daily
// limiter of a mission and the claim.
class ReservationPoints {
  public:
    virtual ~ReservationPoints() = default;
    [[nodiscard]] virtual bool didActivateTallymo() const = 0;
    // Takes one of today's uses of the mission counter; false at today's limit.
    virtual bool tryPerform(const QString& mission) = 0;
    virtual void rollback(const QString& mission) = 0;
    // 0 success, -1 another error, -2 the held-points cap, -3 the daily cap, -4 not signed in.
    virtual Future<int> notifyPointRightsFromDovApp(const QString& points,
                                                    const QString& action) = 0;
};

// Nobody signed in: every claim is skipped.
class NoReservationPoints final : public ReservationPoints {
  public:
    [[nodiscard]] bool didActivateTallymo() const override { return false; }
    bool tryPerform(const QString&) override { return false; }
    void rollback(const QString&) override {}
    Future<int> notifyPointRightsFromDovApp(const QString&, const QString&) override {
        return makeReadyFuture(-4);
    }
};

// The points programme's client: the signed-in check, the daily limiter and the claim.
class VendorReservationPoints final : public ReservationPoints {
  public:
    [[nodiscard]] bool didActivateTallymo() const override;
    bool tryPerform(const QString& mission) override;
    void rollback(const QString& mission) override;
    Future<int> notifyPointRightsFromDovApp(const QString& points, const QString& action) override;
};

// The screens above the reservations that the dialog opens.
struct ReservationOpeners {
    // Pushes the reservation list as a page above `above`, scrolled to the reservation of
    // `scrollToId`; completes when that page has been closed. Without one, a plain page that
    // only names the list is shown.
    std::function<Future<void>(QWidget* above, const QString& tunerUrl,
                               std::optional<std::uint32_t> scrollToId)>
        openReserveList;
};

// The sorted reservation list: every reservation of `scheduledRecordItemsProvider`,
// earliest `startTime` first (equal starts keep their list order).
class FilteredReserveListNotifier final : public StateNotifier<ReservationList> {
  public:
    explicit FilteredReserveListNotifier(ProviderScope& scope);
};

using EventSets = AsyncValue<QList<ReservationEventSet>>;

// The event sets of the sorted list, built again (once per turn of the event loop) when the
// list changes and after each finished guide load.
class ReservationEventSetNotifier final : public NotifierBase {
  public:
    explicit ReservationEventSetNotifier(ProviderScope& scope);
    [[nodiscard]] const EventSets& value() const { return _value; }
    // Builds at the next turn of the loop (several requests give one build).
    void invalidate();
    // How many builds ran; for tests and the benchmark.
    [[nodiscard]] int buildCount() const { return _builds; }
    // The clock of the builds (tests move it); the system clock by default.
    void setClockForTests(std::function<QDateTime()> now) { _now = std::move(now); }

  private:
    void _build();
    ProviderScope& _scope;
    EventSets _value;
    QTimer _pending;
    int _builds = 0;
    std::function<QDateTime()> _now;
};

// The flag-only filter condition of the list; nothing in the app changes it.
struct ReserveFilterCondition {
    bool flag = true;
    friend bool operator==(const ReserveFilterCondition&, const ReserveFilterCondition&) = default;
};

inline const StateProvider<ReserveFilterCondition> reserveFilterConditionProvider{
    "reserveFilterConditionProvider", ReserveFilterCondition{}};

inline const Provider<FilteredReserveListNotifier> filteredReserveListProvider{
    "filteredReserveListProvider",
    [](ProviderScope& scope) { return std::make_unique<FilteredReserveListNotifier>(scope); }};

inline const Provider<ReservationGuideSource> reservationGuideProvider{
    "reservationGuideProvider",
    [](ProviderScope& scope) { return makeDatabaseGuideSource(scope); }};

inline const Provider<ReservationEventSetNotifier> reservationEventSetProvider{
    "reservationEventSetProvider",
    [](ProviderScope& scope) { return std::make_unique<ReservationEventSetNotifier>(scope); }};

inline const Provider<ReservationPoints> reservationPointsProvider{
    "reservationPointsProvider",
    [](ProviderScope&) { return std::make_unique<VendorReservationPoints>(); }};

inline const StateProvider<ReservationOpeners> reservationOpenersProvider{
    "reservationOpenersProvider", ReservationOpeners{}};

}  // namespace korvane::reservations
