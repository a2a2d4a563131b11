#pragma once

// Keeps the list entry of one recording up to date while it is still changing (being
// recorded, or uploaded to the cloud store), for tuners that cannot push container updates:
// the content is fetched again every minute and its entry replaced.

#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"
#include "tuner/grpc_polling_service.h"
#include "tuner/state_reader.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace korvane::store {

class ContentInfoUpdateService final : public QObject {
  public:
    static constexpr std::chrono::milliseconds kInterval{60'000};

    ContentInfoUpdateService(ProviderScope& scope, StateReaderPtr reader,
                             std::chrono::milliseconds interval = kInterval,
                             QObject* parent = nullptr);

    // Follows the content: the first refresh comes one interval from now.
    void start(qint64 contentKey);
    // No refresh starts after this, and one still waiting for the tuner writes nothing.
    void stop();

    [[nodiscard]] bool isActive() const { return _isActive; }
    [[nodiscard]] std::optional<qint64> contentKey() const { return _contentKey; }

    // One refresh, as the poller runs it.
    void _updateContentsInfo(PollDone done);

  private:
    ProviderScope& _scope;
    StateReaderPtr _reader;
    GrpcPollingService _poller;
    std::optional<qint64> _contentKey;
    bool _isActive = false;
    quint64 _generation = 0;
};

// One service per listed recording that is being recorded or uploaded; what the home feed
// runs over the content list when the tuner cannot push container updates.
class ContentInfoUpdateServices final {
  public:
    ContentInfoUpdateServices(
        ProviderScope& scope, StateReaderPtr reader,
        std::chrono::milliseconds interval = ContentInfoUpdateService::kInterval);
    ~ContentInfoUpdateServices();

    // Starts a service for each changing recording that has none, and stops the services of
    // recordings that stopped changing or left the list.
    void follow(const QList<QVariantMap>& list);
    // The same for the recordings list as it changes: a change of a few recordings looks at
    // those alone, not at the thousands of others.
    void follow(const ContentListNotifier& list);
    void stopAll();
    [[nodiscard]] QList<qint64> followedKeys() const { return _services.keys(); }

  private:
    ProviderScope& _scope;
    StateReaderPtr _reader;
    std::chrono::milliseconds _interval;
    QMap<qint64, std::shared_ptr<ContentInfoUpdateService>> _services;
    // The changing recordings of the followed list (key -> how many maps have it).
    QHash<qint64, int> _changing;
    ContentListCursor _cursor;
    void _count(const QVariantMap& map, int delta);
    void _reconcile();
};

}  // namespace korvane::store
