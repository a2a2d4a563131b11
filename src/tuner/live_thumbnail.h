#pragma once

// Live thumbnails: the still pictures the tuner's thumbnail port gives of the channels on
// air, kept in one cache per scope under "<ts id>_<service id>". The home feed's live cards
// read their own entry; the service asks the tuner once per channel or follows its stream.

#include "core/future.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/dovur_client.h"
#include "tuner/state_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

struct LiveThumbnailEntry {
    QByteArray thumbnail;
    QDateTime updated;  // the instant (UTC) the picture was taken; the tuner sends a true instant
    friend bool operator==(const LiveThumbnailEntry&, const LiveThumbnailEntry&) = default;
};

using LiveThumbnailCache = StateNotifier<QMap<QString, LiveThumbnailEntry>>;

inline constexpr std::chrono::seconds kLiveThumbnailFreshness{180};
inline constexpr std::chrono::milliseconds kLiveThumbnailDeadlinePerTarget{5'000};
inline constexpr std::chrono::milliseconds kLiveThumbnailDeadlineAll{160'000};

// "<ts id>_<service id>".
[[nodiscard]] QString liveThumbnailKey(qint64 tsId, qint64 serviceId);
// Updated less than 180 s before `now`.
[[nodiscard]] bool isLiveThumbnailValid(const LiveThumbnailEntry& entry, const QDateTime& now);

class LiveThumbnailService final : public QObject {
    Q_OBJECT
  public:
    explicit LiveThumbnailService(LiveThumbnailCache& cache, QObject* parent = nullptr);
    ~LiveThumbnailService() override;

    // Asks the thumbnail port once (5 s per target, 160 s for all channels with an empty
    // list) and stores what comes back; a failed call gives an empty list.
    Future<QList<dovur::v1::LiveThumbnailInfo>> getLiveThumbnail(
        const QString& tunerUrl, const StateReaderPtr& ref,
        const QList<dovur::v1::VideoBroadcastTarget>& targets);
    // Replaces the stream subscription by one for these channels (all of them for an empty
    // list); what it streams goes to the cache.
    void getLiveThumbnailStream(const StateReaderPtr& ref, const QString& tunerUrl,
                                const QList<dovur::v1::VideoBroadcastTarget>& targets);
    void cancelStream();

    // The targets of the last stream request, and how many were made (tests, diagnostics).
    [[nodiscard]] const QList<dovur::v1::VideoBroadcastTarget>& streamTargets() const {
        return _streamTargets;
    }
    [[nodiscard]] int streamRequests() const { return _streamRequests; }

  private:
    void _store(const dovur::v1::LiveThumbnailInfo& info);

    LiveThumbnailCache& _cache;
    std::optional<ResponseStream<dovur::v1::GetLiveThumbnailStreamResponse>> _stream;
    QList<dovur::v1::VideoBroadcastTarget> _streamTargets;
    int _streamRequests = 0;
};

inline const Provider<LiveThumbnailCache> liveThumbnailCacheProvider{
    "liveThumbnailCacheProvider",
    [](ProviderScope&) { return std::make_unique<LiveThumbnailCache>(); }};

inline const Provider<LiveThumbnailService> liveThumbnailServiceProvider{
    "liveThumbnailServiceProvider", [](ProviderScope& scope) {
        return std::make_unique<LiveThumbnailService>(scope.read(liveThumbnailCacheProvider));
    }};

}  // namespace korvane
