#pragma once

// The app-wide providers and the small state classes behind them. Every provider lives in
// the app root's provider scope: made on its first read, disposed by the app reset.
//
// Providers whose value belongs to a later subsystem are declared here with a plain value
// type or an interface with a do-nothing default; that subsystem installs its own
// implementation with ProviderScope::overrideWith (the composition root does it for every
// new scope).

#include "app/discovered_device.h"
#include "app/wave_source.h"
#include "app/focus/focus_node.h"
#include "app/state/provider_scope.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

// ---------------------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------------------

// "WaveSource.TR", "WaveSource.BS", "WaveSource.CS".
[[nodiscard]] inline QString waveSourceText(WaveSource wave) { return toString(wave); }

// A one-time request to the connection supervisor.
enum class OneShotAction { none, start, end };

// Progress of the current connection attempt.
enum class ConnectingTunerState { standby, initialConnection, waitForNext, retryConnection, complete };


// One device registered for remote viewing on the tuner.
struct PairngDevice {
    QString deviceName;
    QString uuid;
    QDateTime expiredTime;
    friend bool operator==(const PairngDevice&, const PairngDevice&) = default;
};

// A request to show the global error dialog of one code; 0 means no request.
struct GlobalDialogEvent {
    quint32 code = 0;
    friend bool operator==(const GlobalDialogEvent&, const GlobalDialogEvent&) = default;
};

// What the player shows; `videoUrl` is empty while nothing is open.
struct VideoInfoState {
    QString videoUrl;
    QList<QVariantMap> urlList;  // the items the player may step through
    std::optional<QString> keyId;
    QString liveId;
    QString streamingUrl;
    WaveSource waveSource = WaveSource::TR;
    bool isLive = false;
    bool isFullscreen = false;
    bool isHighlightPlayback = false;
    bool isResumePlay = false;
    friend bool operator==(const VideoInfoState&, const VideoInfoState&) = default;
};

// The playback engine's "open the player" request, as the home page and the shell pass it on.
struct OpenPlayerRequest {
    bool isLive = false;
    QList<QVariantMap> urlList;
    QString url;
    std::optional<QString> keyId;
    QString liveId;
    QString streamingUrl;
    std::optional<WaveSource> waveSource;
    bool isHighlightPlayback = false;
    bool isResumePlay = false;
};

// The vendor's service list entries and ranked programmes, as the web API gives them.
using ServiceInfo = QVariantMap;
using RankingInfo = QVariantMap;

// The page the points registration asks the shell to reopen in its right pane.
enum class PendingRightRoute { none, dazovareAfterSetup };

// ---------------------------------------------------------------------------------------
// Notifiers
// ---------------------------------------------------------------------------------------

// A list of channel or content maps, each identified by its text under "key". Every change
// publishes a new list.
class ProgramListNotifier : public StateNotifier<QList<QVariantMap>> {
public:
    using StateNotifier::StateNotifier;
    void addItem(const QVariantMap& item);
    // Removes every map whose "key" equals `key`.
    void removeItem(const QString& key);
    // Replaces the first map with the same "key" in place; nothing happens when none has it.
    void updateEntry(const QVariantMap& item);
};

// The recordings of the connected tuner.
class ContentListNotifier : public ProgramListNotifier {
public:
    using ProgramListNotifier::ProgramListNotifier;
    // Merges one page by "key": a map whose key is listed replaces it in place (keeping a
    // valid thumbnail of the listed map when the new one has none), the others are appended.
    void mergeList(const QList<QVariantMap>& page);
};

// The likes web client, as the likes cache needs it (implemented by the vendor services).
class ProgramLikesClient {
public:
    virtual ~ProgramLikesClient() = default;
    // Answers the likes data of one programme, or nothing when the service gave none.
    virtual void getProgramLikes(const QString& broadcastType, qint64 serviceId, qint64 eventId,
                                 const QString& start, const QString& title,
                                 std::function<void(std::optional<QVariantMap>)> done) = 0;
};

// Cache of programme likes: likes key -> likes data with "_expireAt" (ms since the epoch).
// Entries stay an hour; a timer drops expired ones every 300 s.
class ProgramLikesNotifier : public StateNotifier<QMap<QString, QVariantMap>> {
public:
    static constexpr qint64 kEntryLifetimeMs = 3600 * 1000;
    static constexpr int kPruneIntervalMs = 300 * 1000;

    ProgramLikesNotifier();
    ~ProgramLikesNotifier() override;

    [[nodiscard]] static QString buildId(WaveSource wave, qint64 serviceId, qint64 eventId,
                                         const QString& start, const QString& title);
    void update(const QString& key, const QVariantMap& data);
    void updateById(WaveSource wave, qint64 serviceId, qint64 eventId, const QString& start,
                    const QString& title, const QVariantMap& data);
    void remove(const QString& key);
    void fetchIfAbsent(ProgramLikesClient& client, const QString& broadcastType, WaveSource wave,
                       qint64 serviceId, qint64 eventId, const QString& start, const QString& title);
    // One pruning pass (the timer's work).
    void prune();
    [[nodiscard]] bool pruneTimerActive() const { return _gcTimer.isActive(); }
    // The clock in ms since the epoch; tests move it.
    void setClockForTests(std::function<qint64()> nowMs) { _nowMs = std::move(nowMs); }

private:
    QTimer _gcTimer;
    std::function<qint64()> _nowMs;
};

// A JSON document from the vendor with the local time it was last replaced.
struct JsonState {
    QVariantMap data;
    QDateTime updateTime;
    [[nodiscard]] JsonState copyWith(std::optional<QVariantMap> newData,
                                     std::optional<QDateTime> newTime) const;
    friend bool operator==(const JsonState&, const JsonState&) = default;
};

// Accepts at most one update per 10 s; the first one after creation always.
class JsonNotifier : public StateNotifier<JsonState> {
public:
    JsonNotifier();
    [[nodiscard]] static JsonState build();
    bool updateIfStale(const QVariantMap& data);
    void setClockForTests(std::function<QDateTime()> now) { _now = std::move(now); }

private:
    std::function<QDateTime()> _now;
};

// The player's last event. An error stays until it is cleared.
struct VideoEvent {
    QString kind;  // e.g. "BufferingStarted", "BufferingEnded", "VideoErrorOccurred"
    QVariantMap data;
    [[nodiscard]] bool isError() const { return kind == QLatin1String("VideoErrorOccurred"); }
    friend bool operator==(const VideoEvent&, const VideoEvent&) = default;
};
class VideoEventNotifier : public StateNotifier<std::optional<VideoEvent>> {
public:
    void emitEvent(const VideoEvent& event);
    void clear() { set(std::nullopt); }
};

// The native stream-state callbacks, started and stopped through the notifier; the
// playback engine puts the real channel behind it.
class VideoStreamStateNotifier {
public:
    virtual ~VideoStreamStateNotifier() = default;
    virtual void start() { _started = true; }
    virtual void stop() { _started = false; }
    [[nodiscard]] bool started() const { return _started; }

private:
    bool _started = false;
};

// The cloud download flow of a recording kept in the cloud store (true at creation).
class DovCloudDownloadFlow : public StateNotifier<bool> {
public:
    DovCloudDownloadFlow() : StateNotifier<bool>(true) {}
};

// The points programme's watch-time counter.
struct DazovareWatchTimerState {
    std::chrono::microseconds accumulated{0};
    bool thresholdReached = false;
    std::optional<QString> pendingToastMessage;
    friend bool operator==(const DazovareWatchTimerState&, const DazovareWatchTimerState&) = default;
};
class DazovareWatchTimerNotifier : public StateNotifier<DazovareWatchTimerState> {};

// One in-app notice.
struct AppNotification {
    QString id;
    QString title;
    QString body;
    std::optional<QString> url;
    QDateTime createdAt;
    std::optional<QDateTime> expireAt;
    std::optional<QString> category;
    friend bool operator==(const AppNotification&, const AppNotification&) = default;
};
struct NotificationsState {
    QList<AppNotification> items;
    QSet<QString> readIds;
    bool isLoading = false;
    [[nodiscard]] int unreadCount() const;
    friend bool operator==(const NotificationsState&, const NotificationsState&) = default;
};
// The notices state; the notices client of the vendor services fills it (refresh).
class NotificationsNotifier : public StateNotifier<NotificationsState> {
public:
    virtual void refresh() {}
    // Publishes the read ids with `id` added.
    virtual void markAsRead(const QString& id);
};

// The points history model: a model that tells its own listeners about every change.
class PointHistoryModel : public NotifierBase {
public:
    // Starts the first load in the background.
    virtual void prefetchHistory() {}
};

// The guide-update job service of the data store.
class EpgEventService {
public:
    virtual ~EpgEventService() = default;
    virtual void stop() {}
};

// ---------------------------------------------------------------------------------------
// Providers
// ---------------------------------------------------------------------------------------

// Connection and tuner state (the connection state itself is the tuner's type: see
// tuner/tuner_providers.h).
inline const StateProvider<ConnectingTunerState> connectingTunerStateProvider{
    "connectingTunerStateProvider", ConnectingTunerState::standby};
inline const StateProvider<bool> outsideConnectProvider{"outsideConnectProvider", false};
inline const StateProvider<bool> isKrConnectionUpdateEnabledProvider{"isKrConnectionUpdateEnabledProvider", true};
inline const StateProvider<OneShotAction> deviceActionProvider{"deviceActionProvider", OneShotAction::none};
inline const StateProvider<bool> needRestartProxy{"needRestartProxy", false};
inline const StateProvider<bool> appActiveProvider{"appActiveProvider", true};
inline const StateProvider<std::optional<QString>> dovCloudUserIdProvider{"dovCloudUserIdProvider", std::nullopt};
inline const StateProvider<QList<PairngDevice>> pairingListProvider{"pairingListProvider", {}};
inline const StateProvider<bool> isPhoneProvider{"isPhoneProvider", true};
inline const StateProvider<bool> activityLogProvider{"activityLogProvider", false};
inline const StateProvider<GlobalDialogEvent> dialogEventProvider{"dialogEventProvider", GlobalDialogEvent{}};
// The connected tuners; the first one is the one in use.
inline const StateProvider<QList<DiscoveredDevice>> connectedDevicesProvider{"connectedDevicesProvider", {}};

// Tuner ports: the remote tunnel replaces each by its local port and restores them all.
inline const StateProvider<int> gprcPortProvider{"gprcPortProvider", 50051};
inline const StateProvider<int> gprcPortEpgProvider{"gprcPortEpgProvider", 50052};
inline const StateProvider<int> gprcPortThmbProvider{"gprcPortThmbProvider", 50053};
inline const StateProvider<int> gprcPortContentProvider{"gprcPortContentProvider", 50054};
inline const StateProvider<int> gprcPortChannelProvider{"gprcPortChannelProvider", 50055};
inline const StateProvider<int> streamPortProvider{"streamPortProvider", 8000};
inline const StateProvider<int> streamCmfvPortProvider{"streamCmfvPortProvider", 8002};
inline const StateProvider<int> streamCmfaPortProvider{"streamCmfaPortProvider", 8003};

// Lists and loading.
inline const Provider<ContentListNotifier> contentListProvider{
    "contentListProvider", [](ProviderScope&) { return std::make_unique<ContentListNotifier>(); }};
inline const Provider<ProgramListNotifier> channelListProvider{
    "channelListProvider", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
inline const Provider<ProgramListNotifier> channelListProviderBS{
    "channelListProviderBS", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
inline const Provider<ProgramListNotifier> channelListProviderCS{
    "channelListProviderCS", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
inline const Provider<ProgramListNotifier> krChannelListProviderTR{
    "krChannelListProviderTR", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
inline const Provider<ProgramListNotifier> krChannelListProviderBS{
    "krChannelListProviderBS", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
inline const Provider<ProgramListNotifier> krChannelListProviderCS{
    "krChannelListProviderCS", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};
// A change signal: the channel settings flip it between 0 and 1.
inline const StateProvider<int> customChannelsProvider{"customChannelsProvider", 0};
inline const StateProvider<QList<dovur::v1::X_ScheduledRecordingItem>> scheduledRecordItemsProvider{
    "scheduledRecordItemsProvider", {}};
inline const StateProvider<std::optional<dovur::v1::X_ScheduledRecordingItem>> oneRecordItemProvider{
    "oneRecordItemProvider", std::nullopt};
inline const StateProvider<bool> loadDataCancel{"loadDataCancel", false};
inline const StateProvider<std::optional<QDateTime>> lastCleanEpgProvider{"lastCleanEpgProvider", std::nullopt};
inline const Provider<EpgEventService> epgEventServiceProvider{
    "epgEventServiceProvider", [](ProviderScope&) { return std::make_unique<EpgEventService>(); }};

// Playback.
inline const StateProvider<bool> abortTuneProvider{"abortTuneProvider", false};
inline const StateProvider<bool> bufferingStateProvider{"bufferingStateProvider", false};
inline const StateProvider<std::optional<qint64>> playingContentsIdProvider{"playingContentsIdProvider", std::nullopt};
inline const Provider<VideoEventNotifier> videoEventProvider{
    "videoEventProvider", [](ProviderScope&) { return std::make_unique<VideoEventNotifier>(); }};
inline const Provider<VideoStreamStateNotifier> videoStreamStateNotifyProvider{
    "videoStreamStateNotifyProvider", [](ProviderScope&) { return std::make_unique<VideoStreamStateNotifier>(); }};
inline const Provider<DovCloudDownloadFlow> dovCloudDownloadFlowProvider{
    "dovCloudDownloadFlowProvider", [](ProviderScope&) { return std::make_unique<DovCloudDownloadFlow>(); }};
inline const Provider<DazovareWatchTimerNotifier> dazovareWatchTimerProvider{
    "dazovareWatchTimerProvider", [](ProviderScope&) { return std::make_unique<DazovareWatchTimerNotifier>(); }};
inline const StateProvider<VideoInfoState> videoInfoProvider{"videoInfoProvider", VideoInfoState{}};

// Vendor data, notices and points.
inline const Provider<ProgramLikesNotifier> programLikesProvider{
    "programLikesProvider", [](ProviderScope&) { return std::make_unique<ProgramLikesNotifier>(); }};
inline const Provider<JsonNotifier> specialListProvider{
    "specialListProvider", [](ProviderScope&) { return std::make_unique<JsonNotifier>(); }};
inline const StateProvider<QVariantMap> externalInformationProvider{"externalInformationProvider", {}};
inline const StateProvider<std::optional<QDateTime>> hotWordLastUpdatedProvider{"hotWordLastUpdatedProvider",
                                                                                std::nullopt};
inline const StateProvider<QList<QVariantMap>> liveWordsProvider{"liveWordsProvider", {}};
inline const StateProvider<QList<ServiceInfo>> dovServiceInfoProvider{"dovServiceInfoProvider", {}};
inline const StateProvider<QMap<QString, QList<RankingInfo>>> dovPresentProgramsUnifiedRankingProvider{
    "dovPresentProgramsUnifiedRankingProvider", {}};
inline const StateProvider<QMap<QString, QList<RankingInfo>>> dovPlayedRankingsProvider{
    "dovPlayedRankingsProvider", {}};
inline const StateProvider<QDateTime> latestDateTimePlayedRankingsProvider{
    "latestDateTimePlayedRankingsProvider", QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime)};
inline const StateProvider<QList<RankingInfo>> dovReservedRankingProvider{"dovReservedRankingProvider", {}};
inline const Provider<NotificationsNotifier> notificationsProvider{
    "notificationsProvider", [](ProviderScope&) { return std::make_unique<NotificationsNotifier>(); }};
inline const Provider<PointHistoryModel> pointHistoryModelProvider{"pointHistoryModelProvider", [](ProviderScope&) {
                                                                        auto model = std::make_unique<PointHistoryModel>();
                                                                        model->prefetchHistory();
                                                                        return model;
                                                                    }};

// Shell and first-run setup.
// The close action of the pop-up menu that is open now (empty: none).
inline const StateProvider<std::function<void()>> tvActiveMenuCloserProvider{"tvActiveMenuCloserProvider", {}};
inline const StateProvider<bool> tvEpgTopProvider{"tvEpgTopProvider", false};
// A signal: adding 1 asks the shell to move the focus to the left menu.
inline const StateProvider<int> tvHandoffToLeftTriggerProvider{"tvHandoffToLeftTriggerProvider", 0};
inline const StateProvider<bool> skipDazovareSettingProvider{"skipDazovareSettingProvider", false};
inline const StateProvider<PendingRightRoute> pendingRightRouteProvider{"pendingRightRouteProvider",
                                                                        PendingRightRoute::none};
// The node on which focus lands in the right pane when nothing better is known; the home
// feed attaches it to a focus target at its top. Traversal skips it.
inline const Provider<FocusNode> tvLandingFocusNodeProvider{"tvLandingFocusNodeProvider", [](ProviderScope&) {
                                                                 auto node = std::make_unique<FocusNode>(
                                                                     QStringLiteral("tvLanding"));
                                                                 node->setSkipTraversal(true);
                                                                 return node;
                                                             }};

// The selected theme's index into themes() (taken modulo their number).
inline const StateProvider<int> themeIndexProvider{"themeIndexProvider", 0};

// ---------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------

[[nodiscard]] const Provider<ProgramListNotifier>& getChannelListProvider(WaveSource wave);
[[nodiscard]] const Provider<ProgramListNotifier>& getKRChannelListProvider(WaveSource wave);

// The neighbouring channel or recording for zapping: circular, skipping shared services
// (and, from outside, channels that forbid remote viewing) or recordings whose upload to
// the cloud store is in progress. Empty when the key is not listed or nothing qualifies.
[[nodiscard]] QVariantMap getNextOrPreviousItem(const QList<QVariantMap>& items, const QString& currentKey,
                                                bool next, bool isLive, bool isOutside);

// "http://<address>", an IPv6 address in brackets; no port, no trailing slash.
[[nodiscard]] QString krWebUrl(const QString& address);
// "http://<address>:<web port>", the port left out when it is 80.
[[nodiscard]] QString krWebUrlWithPort(const DiscoveredDevice& device);

}  // namespace korvane
