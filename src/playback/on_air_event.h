#pragma once

// The stored guide event on air now on a service, read from the local guide database. An
// answer is kept for 180 s when it found an event and for 10 s when it found none: a later
// read of the same service within that time gets the same answer without a new query.

#include "core/state/provider_scope.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace SQLite {
class Database;
}

namespace korvane {

// A service, as the running recording names it.
struct OnAirKey {
    qint64 networkId = 0;
    qint64 serviceId = 0;
    qint64 tsId = 0;
    friend bool operator==(const OnAirKey&, const OnAirKey&) = default;
};
[[nodiscard]] size_t qHash(const OnAirKey& key, size_t seed = 0) noexcept;

class OnAirEvents final : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::seconds kKeepAlive{180};
    static constexpr std::chrono::seconds kKeepAliveNone{10};
    using Clock = std::function<QDateTime()>;

    // `clock` gives the current instant (tests move it); the default is the system clock.
    explicit OnAirEvents(Clock clock = {}, QObject* parent = nullptr);

    // The event whose start and end are both stored and lie around now; none when the
    // guide has none, or the database is not open.
    [[nodiscard]] std::optional<store::VideoEPGInfoEntity> read(const OnAirKey& key);
    // The instant read() asks about now.
    [[nodiscard]] QDateTime now() const { return _clock(); }
    // What read() asks the database, through any connection (a worker's, reading ahead for
    // rows about to be shown). Throws what the database throws.
    [[nodiscard]] static std::optional<store::VideoEPGInfoEntity> query(SQLite::Database& db,
                                                                        const OnAirKey& key,
                                                                        const QDateTime& at);
    // An answer query() gave at `at`, kept as read() keeps its own; an answer kept already
    // stays.
    void remember(const OnAirKey& key, std::optional<store::VideoEPGInfoEntity> event,
                  const QDateTime& at);
    // How many times the database was asked.
    [[nodiscard]] int queries() const { return _queries; }

  private:
    struct Kept {
        std::optional<store::VideoEPGInfoEntity> event;
        QDateTime until;
    };
    [[nodiscard]] static Kept keptFor(std::optional<store::VideoEPGInfoEntity> event,
                                      const QDateTime& at);
    Clock _clock;
    QHash<OnAirKey, Kept> _kept;
    int _queries = 0;
};

inline const Provider<OnAirEvents> onAirEventProvider{
    "onAirEventProvider", [](ProviderScope&) { return std::make_unique<OnAirEvents>(); }};

}  // namespace korvane
