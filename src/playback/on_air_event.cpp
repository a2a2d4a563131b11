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
        it = it->until <= now ? _kept.erase(it) : std::next(it);
    }
    if (const auto it = _kept.constFind(key); it != _kept.constEnd()) return it->event;
    std::optional<store::VideoEPGInfoEntity> found;
    auto& db = store::DatabaseService::instance();
    if (db.isOpen()) {
        ++_queries;
        try {
            store::EpgCollection events(db.database());
            found = events.findFirst(
                store::epg_conditions::onAir({key.networkId, key.tsId, key.serviceId}, now),
                store::LoadEpgBase::yes);
        } catch (const SQLite::Exception& e) {
            Logger::e(QStringLiteral("on-air event: %1").arg(QString::fromUtf8(e.what())),
                      QStringLiteral("onAirEvent"));
        }
    }
    // A service without an event is asked again soon: the guide may be loading it.
    _kept.insert(key,
                 Kept{found, now.addSecs(found ? kKeepAlive.count() : kKeepAliveNone.count())});
    return found;
}

}  // namespace korvane
