/*
 * Supplies the stored guide and keeps two derived states current: the sorted reservation list and
 * the event sets built from it. A change of the scheduled items sorts the list anew, which queues
 * a build; a completed guide load queues one too. The build runs later from the event loop, reads
 * the list and guide afresh from the scope, and replaces the whole state before it signals.
 */
#include "reservations/reservations_providers.h"

#include "core/logger.h"
#include "reservations/reserve_list_helper.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"
#include "store/store_providers.h"

#include <exception>

namespace korvane::reservations {

namespace {

// Reads the process's database at each query: the database may be closed and opened again
// (recovery, tests) while the scope lives.
class DatabaseReservationGuide final : public ReservationGuide {
  public:
    std::vector<store::VideoEPGInfoEntity> entriesStartingBetween(qint64 networkId,
                                                                  qint64 serviceId, qint64 tsId,
                                                                  const QDateTime& from,
                                                                  const QDateTime& to) override {
        using namespace store::epg_conditions;
        store::EpgCollection epg(store::DatabaseService::instance().database());
        // The three ids are matched on the entry itself, the time range on its detail record.
        return epg.findAll(
            stream(krNetworkIdEqualTo(networkId)) && stream(krServiceIdEqualTo(serviceId)) &&
                stream(krTsIdEqualTo(tsId)) && epgBase(scheduledStartTimeBetween(from, to)),
            store::LoadEpgBase::yes);
    }
};

}  // namespace

std::unique_ptr<ReservationGuide> makeDatabaseGuide() {
    return std::make_unique<DatabaseReservationGuide>();
}

std::unique_ptr<ReservationGuideSource> makeDatabaseGuideSource(ProviderScope& scope) {
    auto source = std::make_unique<ReservationGuideSource>();
    source->guide = makeDatabaseGuide();
    // With the database closed at this point, `loadState` stays null and guide loads trigger no
    // rebuild for this source; list changes still do.
    if (store::DatabaseService::instance().isOpen())
        source->loadState = &scope.read(epgEventServiceProvider).loadEpgState();
    return source;
}

FilteredReserveListNotifier::FilteredReserveListNotifier(ProviderScope& scope) {
    auto& list = scope.read(scheduledRecordItemsProvider);
    auto& condition = scope.read(reserveFilterConditionProvider);
    set(sortedReservations(list.value()));
    list.listen(this, [this](const ReservationList& next) { set(sortedReservations(next)); });
    condition.listen(this, [this, &list](const ReserveFilterCondition&) {
        set(sortedReservations(list.value()));
    });
}

ReservationEventSetNotifier::ReservationEventSetNotifier(ProviderScope& scope) : _scope(scope) {
    // Starting a running timer restarts it, so three requests before it fires end in a single
    // timeout and one build.
    _pending.setSingleShot(true);
    _pending.setInterval(0);
    connect(&_pending, &QTimer::timeout, this, [this] { _build(); });
    auto& list = scope.read(filteredReserveListProvider);
    list.listen(this, [this](const ReservationList&) { invalidate(); });
    auto& source = scope.read(reservationGuideProvider);
    if (source.loadState) {
        connect(source.loadState, &store::LoadEpgStateNotifier::changed, this,
                [this](store::LoadEpgState state) {
                    if (state == store::LoadEpgState::completed) invalidate();
                });
    }
    // The first build is queued as well, so readers see `loading` until the event loop runs.
    invalidate();
}

void ReservationEventSetNotifier::invalidate() { _pending.start(); }

void ReservationEventSetNotifier::_build() {
    ++_builds;
    const ReservationList list = _scope.read(filteredReserveListProvider).value();
    auto& source = _scope.read(reservationGuideProvider);
    // One time is taken for the whole build, so every reservation is judged against the same
    // moment.
    const QDateTime now = _now ? _now() : QDateTime::currentDateTimeUtc();
    // Starting from an empty state means a failed build drops the previous sets instead of showing
    // them beside the error.
    EventSets next;
    next.loading = false;
    try {
        next.value = buildEventSets(list, source.guide.get(), now);
    } catch (const std::exception& e) {
        // The sets stay in error until the next build.
        Logger::e(
            QStringLiteral("reservation event sets failed: %1").arg(QString::fromUtf8(e.what())),
            QStringLiteral("reservation"));
        next.error = QString::fromUtf8(e.what());
    }
    _value = std::move(next);
    // Sent after failures too, so listeners must check `hasValue()` before using the sets.
    emit changed();
}

}  // namespace korvane::reservations
