#pragma once

// The home feed's engine: everything the feed does that is not drawing. For the connected
// tuner it loads the channel lists and chooses the viewed channels, starts the eight-day
// guide download, refreshes the reservations, rebuilds the live-ranking lists, fetches the
// live thumbnails and pages in the recordings, one load at a time; it reloads on a change of
// tuner and keeps the data fresh with its two pollers and the per-recording refreshers.

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "home/feed_poller.h"
#include "home/home_clock.h"
#include "tuner/state_reader.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::store {
class ContentInfoUpdateServices;
}

namespace korvane::home {

struct HomeFeedDeps {
    ProviderScope* scope = nullptr;  // required
    HomeClock* clock = nullptr;      // none: the system clock
    // Refreshes the reservation list and the recording in progress of the tuner at the
    // address (the reservation helpers); none: nothing to refresh.
    std::function<Future<void>(const QString& tunerUrl)> refreshReservations;
    std::chrono::milliseconds pollInterval{60'000};
    std::chrono::milliseconds guideBatchPause{3'000};
    int guideBatchSize = 10;
    // The recording refreshers' interval.
    std::chrono::milliseconds refreshInterval{60'000};
};

class HomeFeedEngine final : public QObject {
    Q_OBJECT
  public:
    explicit HomeFeedEngine(HomeFeedDeps deps, const QString& tunerUrl = {},
                            QObject* parent = nullptr);
    ~HomeFeedEngine() override;

    // The feed's creation: the pollers (registered for the app reset), the subscriptions,
    // the ranking poller and the special list. The first full load follows the first
    // device list that holds a tuner.
    void start();
    // The feed goes away: pollers, subscriptions and refreshers stop; nothing that is still
    // under way writes afterwards.
    void dispose();

    // One full load; a call while one runs returns at once.
    Future<void> loadData(bool force = false);
    // The three channel lists of the tuner at `address`, the viewed ones chosen; empty when
    // the load was cancelled.
    Future<QList<QVariantMap>> loadChannelList(const QString& address);
    // The guide download: one request per stored transport stream, in batches with a pause
    // after each. Completes after the last pause.
    Future<void> loadEpgs();
    // The tuner change handling of a new device list.
    void onDevicesChanged(const QList<DiscoveredDevice>& devices);

    // App lifecycle.
    void pause();
    void resume();
    [[nodiscard]] bool isForeground() const { return _foreground; }

    // Ranking rebuilds: fetched, from the held list or the cache (a load), and on resume.
    void updatePresentProgramsUnifiedRanking();
    void loadPresentProgramsUnifiedRankingCache();
    void buildHotTrendLive();
    void handleUpdatePresentProgramRanking();

    // Daily items of the ranking poller.
    void updateDovrelSpecialList();
    void updateReservedRanking();
    void updatePlayedRanking();
    void cacheAllServiceInfo();

    // The recording refreshers follow a new content list.
    void followContents();

    [[nodiscard]] const QString& tunerUrl() const { return _tunerUrl; }
    [[nodiscard]] bool loadInProgress() const { return _loading; }
    [[nodiscard]] int loadsStarted() const { return _loadsStarted; }
    [[nodiscard]] int loadsCompleted() const { return _loadsCompleted; }
    // Guide downloads of the loads that have sent their last batch and waited its pause.
    [[nodiscard]] int guideDownloadsCompleted() const { return _guideDownloadsCompleted; }
    [[nodiscard]] FeedPoller& updatePoller() { return *_updatePoller; }
    [[nodiscard]] FeedPoller& rankingPoller() { return *_rankingPoller; }
    [[nodiscard]] std::optional<QDateTime> lastDailyRun() const { return _lastDailyRun; }
    [[nodiscard]] QList<qint64> refreshedContents() const;
    [[nodiscard]] HomeClock& clock() const { return *_clock; }
    [[nodiscard]] const StateReaderPtr& reader() const { return _reader; }
    // The guide requests handed to the guide service, in order, with the clock's time.
    struct GuideRequest {
        dovur::v1::UpdateEpgEventResponse event;
        QDateTime at;
    };
    [[nodiscard]] const QList<GuideRequest>& guideRequests() const { return _guideRequests; }

  signals:
    // The feed's sections should be built again (the device list changed).
    void rebuildRequested();
    // A full load has ended (for tests and the benchmark).
    void loadFinished();

  private:
    void _startUpdatePolling();
    void _stopUpdatePolling();
    void _startUpdateRankingPolling();
    void _rankingTick();
    void _updateTick(PollDone done);
    void _rebuildRanking(std::optional<QVariantList> fetched, bool reduceBranches, bool fetchedNow);
    void _fetchAllThumbnailsSequentially(const QString& address,
                                         QList<dovur::v1::VideoBroadcastTarget> targets);
    void _clearContentsOnTunerChanged();
    Future<void> _loadContents();
    [[nodiscard]] bool _tunerless() const;

    HomeFeedDeps _deps;
    ProviderScope& _scope;
    HomeClock* _clock;
    StateReaderPtr _reader;
    QString _tunerUrl;
    std::optional<DiscoveredDevice> _device;
    bool _started = false;
    bool _disposed = false;
    bool _foreground = true;
    bool _loading = false;
    // A load has just read the channel lists: the update poller's first run skips them.
    bool _channelsJustRead = false;
    std::optional<Promise<void>> _completer;
    int _loadsStarted = 0;
    int _loadsCompleted = 0;
    int _guideDownloadsCompleted = 0;
    bool _playedRankingFetching = false;
    std::optional<QDateTime> _lastDailyRun;
    QSet<QString> _dailyRetry;
    QPointer<FeedPoller> _updatePoller;
    QPointer<FeedPoller> _rankingPoller;
    std::unique_ptr<store::ContentInfoUpdateServices> _refreshers;
    QList<QMetaObject::Connection> _subscriptions;
    QList<GuideRequest> _guideRequests;
    quint64 _deviceGeneration = 0;
};

}  // namespace korvane::home
