#pragma once

// The foundation's providers and the small state classes behind them: the list, likes and
// JSON notifiers, what the player shows, the shell's own state and the functions many
// screens share. Every provider lives in the app root's provider scope: made on its first
// read, disposed by the app reset. Each subsystem declares its own providers beside its
// code (tuner/tuner_providers.h, connection/connection_providers.h, store/store_providers.h,
// vendor/vendor_providers.h, playback/playback_providers.h); they share this one scope.

#include "core/discovered_device.h"
#include "core/state/provider_scope.h"
#include "core/wave_source.h"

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

// What the player shows; `videoUrl` is empty while nothing is open. The default value is
// the empty state.
struct VideoInfoState {
    QString videoUrl;                // a channel's tune address or a recording's address
    QList<QVariantMap> programList;  // the items the player may step through
    qint64 contentId = -1;           // the recording's key; 0 for a live channel
    QString liveId;                  // the channel's key; empty for recordings
    QString liveUrl;                 // the live playlist address; empty for recordings
    bool isLive = false;
    WaveSource waveSource = WaveSource::TR;
    bool isHighlightPlayback = false;
    bool isFullscreen = false;
    bool isResumePlay = true;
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

// A recording a screen asks to play (the library's and the search's cards, the detail
// page): the recording's address, the list the player zaps through and how to start. The
// screens hand it to the one open-the-player request through the callback their opener gave
// them, so every playback goes the same way.
struct PlayRequest {
    QString url;
    QList<QVariantMap> urlList;
    std::optional<QString> keyId;
    bool isHighlightPlayback = false;
    bool isResumePlay = false;
    friend bool operator==(const PlayRequest&, const PlayRequest&) = default;
};
using PlayCallback = std::function<void(const PlayRequest&)>;

// The open-the-player request of a recording's play request.
[[nodiscard]] OpenPlayerRequest toOpenPlayerRequest(const PlayRequest& request);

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
                       qint64 serviceId, qint64 eventId, const QString& start,
                       const QString& title);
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

// The points history model: rows of the points claimed, newest first. The points client
// installs the model that loads them (see vendor/zeradeve_zudud.h).
class PointHistoryModel : public NotifierBase {
  public:
    // Loads and merges the history without touching isLoading().
    virtual void prefetchHistory() {}
    // prefetchHistory() with isLoading() set while it runs.
    virtual void fetchHistory() {}
    // {"points": int, "dateTime": Japan wall-clock QDateTime (UTC fields + 9 h), "description"}
    [[nodiscard]] const std::optional<QList<QVariantMap>>& history() const { return _history; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool disposed() const { return _disposed; }
    ~PointHistoryModel() override { _disposed = true; }

  protected:
    std::optional<QList<QVariantMap>> _history;
    bool _isLoading = false;
    bool _disposed = false;
};

// ---------------------------------------------------------------------------------------
// Providers
// ---------------------------------------------------------------------------------------

inline const StateProvider<bool> appActiveProvider{"appActiveProvider", true};

inline const StateProvider<VideoInfoState> videoInfoProvider{"videoInfoProvider", VideoInfoState{}};

// Vendor data, notices and points.
inline const Provider<ProgramLikesNotifier> programLikesProvider{
    "programLikesProvider",
    [](ProviderScope&) { return std::make_unique<ProgramLikesNotifier>(); }};
inline const Provider<JsonNotifier> specialListProvider{
    "specialListProvider", [](ProviderScope&) { return std::make_unique<JsonNotifier>(); }};
// The present programmes' live ranking by wave group: terrestrial rows under kRankingTrKey,
// BS and CS rows under kRankingBsCsKey; a missing key means no rows.
inline const QString kRankingTrKey = QStringLiteral("PresentProgramsUnifiedRankingTrKey");
inline const QString kRankingBsCsKey = QStringLiteral("PresentProgramsUnifiedRankingBsCsKey");
inline const StateProvider<QMap<QString, QList<RankingInfo>>>
    dovPresentProgramsUnifiedRankingProvider{"dovPresentProgramsUnifiedRankingProvider", {}};

// The points history; the points client installs the real model.
inline const Provider<PointHistoryModel> pointHistoryModelProvider{
    "pointHistoryModelProvider", [](ProviderScope&) {
        auto model = std::make_unique<PointHistoryModel>();
        model->prefetchHistory();
        return model;
    }};

// Shell and first-run setup.
// The close action of the pop-up menu that is open now (empty: none).
inline const StateProvider<std::function<void()>> tvActiveMenuCloserProvider{
    "tvActiveMenuCloserProvider", {}};
inline const StateProvider<bool> tvEpgTopProvider{"tvEpgTopProvider", false};
// A signal: adding 1 asks the shell to move the focus to the left menu.
inline const StateProvider<int> tvHandoffToLeftTriggerProvider{"tvHandoffToLeftTriggerProvider", 0};
inline const StateProvider<bool> skipDazovareSettingProvider{"skipDazovareSettingProvider", false};
inline const StateProvider<PendingRightRoute> pendingRightRouteProvider{"pendingRightRouteProvider",
                                                                        PendingRightRoute::none};

// The selected theme's index into themes() (taken modulo their number).
inline const StateProvider<int> themeIndexProvider{"themeIndexProvider", 0};

// ---------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------

// The neighbouring channel or recording for zapping: circular, skipping shared services
// (and, from outside, channels that forbid remote viewing) or recordings whose upload to
// the cloud store is in progress. Empty when the key is not listed or nothing qualifies.
[[nodiscard]] QVariantMap getNextOrPreviousItem(const QList<QVariantMap>& items,
                                                const QString& currentKey, bool next, bool isLive,
                                                bool isOutside);

// "http://<address>", an IPv6 address in brackets; no port, no trailing slash.
[[nodiscard]] QString krWebUrl(const QString& address);
// "http://<address>:<web port>", the port left out when it is 80.
[[nodiscard]] QString krWebUrlWithPort(const DiscoveredDevice& device);

}  // namespace korvane
