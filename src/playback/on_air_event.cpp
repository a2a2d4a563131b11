/*
 * Finds the stored guide event on air on a service and keeps each answer until its own expiry. A
 * read first drops expired answers, then returns a kept one, and only then queries the open
 * database and keeps the result, an empty one included. Answers obtained through query() on
 * another connection enter the same table through remember(), and both ways take their expiry from
 * keptFor.
 */
#include "playback/on_air_event.h"

#include "core/logger.h"
#include "store/channels/channel.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"

#include <QHashFunctions>

#include <SQLiteCpp/Exception.h>

namespace korvane {

size_t qHash(const OnAirKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.networkId, key.serviceId, key.tsId);
}

OnAirEvents::OnAirEvents(Clock clock, QObject* parent)
    : QObject(parent),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

std::optional<store::VideoEPGInfoEntity> OnAirEvents::read(const OnAirKey& key) {
    const QDateTime now = _clock();
    // Answers past their time go, so the table holds only the services read lately.
    for (auto it = _kept.begin(); it != _kept.end();) {
        // erase already returns the next entry, so the iterator is moved by hand only when the
        // entry stays.
        it = it->until <= now ? _kept.erase(it) : std::next(it);
    }
    if (const auto it = _kept.constFind(key); it != _kept.constEnd()) return it->event;
    std::optional<store::VideoEPGInfoEntity> found;
    auto& db = store::DatabaseService::instance();
    if (db.isOpen()) {
        ++_queries;
        try {
            found = query(db.database(), key, now);
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("on-air event: %1").arg(QString::fromUtf8(e.what())),
                      QStringLiteral("onAirEvent"));
        }
    }
    // A closed database or a failed query is kept as "none" too, so the next attempt comes after
    // 10 s and not at every read.
    _kept.insert(key, keptFor(found, now));
    return found;
}

std::optional<store::VideoEPGInfoEntity> OnAirEvents::query(SQLite::Database& db,
                                                            const OnAirKey& key,
                                                            const QDateTime& at) {
    store::EpgCollection events(db);
    return events.findFirst(
        store::epg_conditions::onAir({key.networkId, key.tsId, key.serviceId}, at),
        store::LoadEpgBase::yes);
}

void OnAirEvents::remember(const OnAirKey& key, std::optional<store::VideoEPGInfoEntity> event,
                           const QDateTime& at) {
    if (_kept.contains(key)) return;
    Kept kept = keptFor(event, at);
    // Read long enough ago, the answer is past its time already.
    if (kept.until <= _clock()) return;
    _kept.insert(key, std::move(kept));
}

OnAirEvents::Kept OnAirEvents::keptFor(std::optional<store::VideoEPGInfoEntity> event,
                                       const QDateTime& at) {
    // A service without an event is asked again soon: the guide may be loading it.
    const auto keep = event ? kKeepAlive : kKeepAliveNone;
    // The time counts from the instant asked about: an event found 60 s before remember() is kept
    // for 120 s more.
    return Kept{std::move(event), at.addSecs(keep.count())};
}

}  // namespace korvane
