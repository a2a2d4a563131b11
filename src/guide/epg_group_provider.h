#pragma once

// The grid guide's loader: one notifier per wave reads eight days of the stored guide from
// the current hour on, in three-hour blocks, and publishes gap-free channel columns (real
// programmes and hourly placeholders). It only reads the local store.

#include "core/future.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "store/channels/channel.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::guide {

using store::ChannelType;

// The guide's local time: Japan, whatever the machine's zone.
[[nodiscard]] QTimeZone japanZone();
// The start of the Japan hour of `t`, as a UTC instant.
[[nodiscard]] QDateTime japanHourStart(const QDateTime& t);
// Japan midnight of the day of `t`, as a UTC instant.
[[nodiscard]] QDateTime japanDayStart(const QDateTime& t);

// In this order: the view decides what it shows by it.
enum class EPGLoadPhase { idle, initialLoading, backgroundLoading, fullyLoaded, empty, error };

// One cell of a column: a stored programme, or an empty stretch (`program` null) that never
// crosses a full hour.
struct EPGProgramItem {
    QDateTime begin;
    QDateTime end;
    std::shared_ptr<const store::VideoEPGInfoEntity> program;

    [[nodiscard]] bool isPlaceholder() const { return program == nullptr; }
    // A real programme: begin is its start cache (else `now`), end its end cache (else begin
    // + 1,800 s).
    [[nodiscard]] static EPGProgramItem real(store::VideoEPGInfoEntity entity,
                                             const QDateTime& now);
    [[nodiscard]] static EPGProgramItem placeholder(const QDateTime& begin, const QDateTime& end);
};

struct EPGChannelGroup {
    store::Channel channel;
    QList<EPGProgramItem> items;
};

struct EPGLoadState {
    EPGLoadPhase phase = EPGLoadPhase::idle;
    QList<EPGChannelGroup> groups;
    QDateTime loadedUntil;
    std::optional<QString> errorMessage;
    // Raised with every publication of new groups, so that comparing states never walks
    // the columns.
    quint64 revision = 0;

    [[nodiscard]] static EPGLoadState idle(const QDateTime& t) {
        EPGLoadState s;
        s.loadedUntil = t;
        return s;
    }
    bool operator==(const EPGLoadState& o) const {
        return phase == o.phase && revision == o.revision && loadedUntil == o.loadedUntil &&
               errorMessage == o.errorMessage;
    }
};

inline const QString kNoGuideData = QStringLiteral("番組データがありません");
inline const QString kGuideLoadFailed = QStringLiteral("読み込みに失敗しました");

struct EPGLoaderOptions {
    std::function<QDateTime()> clock;                  // system clock when empty
    std::function<SQLite::Database&()> database;       // the process's database when empty
    std::function<QList<QVariantMap>()> viewChannels;  // the saved view-channel list
    int blockPauseMs = 50;
    int stopPollMs = 16;
};

// The loader of one wave. Everything runs on the event loop; the only waits are the pause
// between blocks and the wait for a stopped load to end.
class EPGGroupNotifier final : public StateNotifier<EPGLoadState> {
  public:
    using Clock = std::function<QDateTime()>;
    using Options = EPGLoaderOptions;
    static constexpr qint64 kWindowSeconds = 691200;
    static constexpr qint64 kBlockSeconds = 10800;

    explicit EPGGroupNotifier(ChannelType type, Options options = {});
    ~EPGGroupNotifier() override;

    [[nodiscard]] ChannelType channelType() const { return _type; }
    [[nodiscard]] QDateTime startDateTime() const { return _startDateTime; }
    [[nodiscard]] QDateTime endDateTime() const { return _endDateTime; }
    [[nodiscard]] bool isRunning() const { return _running; }

    // Loads the wave from scratch; completes when the load has ended in any way.
    Future<void> loadInitial();
    // Asks a running load or resume to stop.
    void cancel();
    // Continues an unfinished load from `loadedUntil`.
    Future<void> resumeIfNeeded();
    [[nodiscard]] bool isLoadedFor(const QDateTime& t) const;
    // The hour has changed since the window was set.
    [[nodiscard]] bool isStale() const { return _startDateTime != _nowHour(); }
    // Patches each channel's on-air programme right after the current event handler.
    void applyPresentInfos(QList<store::VideoEPGInfoEntity> infos);
    void dispose();
    // Changes the pause between blocks, also of the pause now running.
    void setBlockPauseForTests(int ms);

    // The wave's channels in column order (reads the store).
    [[nodiscard]] std::vector<store::Channel> loadChannels();
    // The placeholders of an empty stretch, cut at every full hour.
    [[nodiscard]] static QList<EPGProgramItem> hourlyPlaceholders(const QDateTime& from,
                                                                  const QDateTime& to);
    // Whether a network id belongs to the wave.
    [[nodiscard]] static bool networkOfWave(ChannelType type, qint64 networkId);

  private:
    [[nodiscard]] QDateTime _now() const;
    [[nodiscard]] QDateTime _nowHour() const { return japanHourStart(_now()); }
    [[nodiscard]] SQLite::Database& _db() const;
    void _resetWindow();
    void _publish(EPGLoadState next, bool groupsChanged);
    void _waitThenStart(Promise<void> done);
    void _startInitial(Promise<void> done);
    void _blockStep(QDateTime blockStart, bool initial, bool first, Promise<void> done);
    void _endRun(Promise<void> done);
    void _fail(Promise<void> done);
    // One block's events per service id.
    [[nodiscard]] QHash<qint64, QList<store::VideoEPGInfoEntity>> _queryBlock(const QDateTime& s,
                                                                              const QDateTime& e);
    void _loadBlock(const QDateTime& s, const QDateTime& e);
    void _doApplyPresentInfos(const QList<store::VideoEPGInfoEntity>& infos);

    // What the last on-air patch applied, and to which columns. The 30 s refresh mostly
    // brings the same programmes to unchanged columns: that needs no pass over every list.
    struct PresentKey {
        qint64 service = 0;
        qint64 network = 0;
        qint64 event = 0;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        bool operator==(const PresentKey&) const = default;
    };
    std::vector<PresentKey> _appliedPresent;
    bool _presentApplied = false;  // to the columns of `_value`

    ChannelType _type;
    Options _options;
    QDateTime _startDateTime;
    QDateTime _endDateTime;
    bool _stopRequested = false;
    bool _running = false;
    bool _disposed = false;
    std::vector<Promise<void>> _pending;  // settled on disposal
    QTimer _pause;                        // between two blocks
    std::function<void()> _next;
};

// One notifier per wave, living as long as the provider scope.
[[nodiscard]] QString channelTypeKey(const ChannelType& type);
// The options every new loader of the scope starts with (a clock, pauses); tests set them
// before the first read.
inline const StateProvider<EPGGroupNotifier::Options> guideLoaderOptionsProvider{
    "guideLoaderOptionsProvider", {}};
inline const ProviderFamily<EPGGroupNotifier, ChannelType> epgGroupProvider{
    "epgGroupProvider",
    [](ProviderScope& scope, const ChannelType& type) {
        return std::make_unique<EPGGroupNotifier>(type,
                                                  scope.read(guideLoaderOptionsProvider).value());
    },
    &channelTypeKey};

}  // namespace korvane::guide
