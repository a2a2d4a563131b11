#pragma once

#include "core/future.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content.h"
#include "store/search/search_index.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace korvane::store {

class WorkerReadConnection;

// The search screen's guide query: not shared, every word in the half-width title, the
// half-width short description, the half-width long description or the half-width
// broadcaster name (ignoring the case of ASCII letters), of the genre when it is 0 or more,
// not ended at `now`, no relay; earliest start first.
struct GuideSearch {
    QString text;
    std::optional<qint64> genre;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// A programme's series in the guide: every word in the half-width title (ignoring the case
// of ASCII letters), not ended at `now`, shared and relaying events too, without the events
// of the broadcast `except`; earliest start first, events without a start last.
struct SeriesSearch {
    QString text;
    std::optional<search_index::BroadcastKey> except;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// The broadcast of a guide event; none without its stream.
[[nodiscard]] std::optional<search_index::BroadcastKey> broadcastKeyOf(
    const VideoEPGInfoEntity& event);

// The search screen's recording query: every word in the half-width title, channel name
// or description, within the filters; newest first.
struct ContentSearch {
    QString text;
    ContentSearchFilter filter;
};

// A special-list programme's event in the guide: the stored event with a title whose
// half-width title holds `name` (letter case counting; any title when `name` is empty), of
// the major genre when there is one, not ended at `now` (or without an end); the earliest
// start, then the lowest id.
struct SpecialSearch {
    QString name;
    std::optional<qint64> genre;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// The recordings of at least (or at most) a target duration, in stored order: the search
// assistant's length searches.
struct DurationSearch {
    qint64 seconds = 0;
    bool atLeast = true;
};

// The scan's answer for a guide event found by the database query (the index's fallback);
// the event must come with its detail.
[[nodiscard]] search_index::GuideHit guideHitOf(const VideoEPGInfoEntity& event);
[[nodiscard]] search_index::ContentHit contentHitOf(const Content& content);

// A search's hits as the searcher hands them on: shared, never copied on the way.
using GuideHits = std::shared_ptr<const std::vector<search_index::GuideHit>>;
using ContentHits = std::shared_ptr<const std::vector<search_index::ContentHit>>;

// The error of a search that a newer search of the same searcher replaced.
class SearchSuperseded : public std::runtime_error {
  public:
    SearchSuperseded() : std::runtime_error("a newer search replaced this one") {}
};

// The local search's in-memory index of the stored guide and recordings, owned by the
// database service for as long as its database is open.
//
// The guide part is read one group per turn of the event loop after the database opens,
// so that no single turn holds the loop for long; the guide writer keeps it current (each
// saved batch, the retention pass, the app reset). The recordings part is read in slices
// the same way, and the recordings' writers keep it current with the records they wrote
// and removed, each change costing its own size. A query scans an immutable
// snapshot; a search that must wait for a part still being read is answered as soon as
// that part is complete. When a part cannot be read, the searches run against the
// database instead, with a log line.
class LocalSearchIndex final : public QObject {
    Q_OBJECT

  public:
    // Recordings read per turn of the event loop.
    static constexpr int kContentRowsPerStep = 1000;
    // Guide events read per turn (descriptions included, a turn stays within a few ms).
    static constexpr int kGuideRowsPerStep = 200;
    // The range of event ids looked through per turn for events outside any group.
    static constexpr qint64 kLooseIdsPerStep = 4000;

    explicit LocalSearchIndex(SQLite::Database& db, QObject* parent = nullptr);
    ~LocalSearchIndex() override;

    // Starts reading both parts on the event loop.
    void startBuilding();
    // Reads whatever is left at once (tests, benchmarks).
    void buildNow();
    [[nodiscard]] bool guideReady() const { return _guide.state == State::ready; }
    [[nodiscard]] bool contentsReady() const { return _contents.state == State::ready; }
    [[nodiscard]] bool guideFailed() const { return _guide.state == State::failed; }
    [[nodiscard]] bool contentsFailed() const { return _contents.state == State::failed; }
    // Recordings read into the part being read, or held by the ready part.
    [[nodiscard]] std::size_t contentsRead() const {
        return _contents.building ? _contents.building->size() : _contentSnapshot->size();
    }

    // Whether guideGroupChanged would take anything in: false before the guide part is
    // read (the reading finds the committed rows) and after it failed.
    [[nodiscard]] bool followsGuideChanges() const {
        return _guide.state == State::building || _guide.state == State::ready;
    }
    // The guide writer's changes, after their transaction committed: the events of
    // `groupId` that went and those that came (with their ids and details).
    void guideGroupChanged(qint64 groupId, const std::vector<qint64>& removed,
                           const std::vector<VideoEPGInfoEntity>& added);
    // The same with the events that came already in the index's form (`segmentOf`, made
    // where they were written).
    void guideGroupChanged(qint64 groupId, const std::vector<qint64>& removed,
                           const search_index::GuideSegment& added);
    // Changes the guide's writer thread committed, taken in a few at a time on later turns
    // of the loop (each copies its group's part of the index), so that a save of the whole
    // line-up never holds one turn for long. Queries asked here and now take them first.
    void queueGuideChanges(std::vector<search_index::GroupChange> changes);
    [[nodiscard]] bool hasQueuedGuideChanges() const { return !_queuedChanges.empty(); }
    // Saved events (with their ids and details) in the index's form; pure, any thread.
    [[nodiscard]] static search_index::GuideSegment segmentOf(
        const std::vector<VideoEPGInfoEntity>& events);
    // Every collection was emptied.
    void allCleared();
    // The recordings' writers' changes, after their transaction committed: the records
    // written (with their ids) and the ids removed.
    void contentsChanged(const std::vector<Content>& written, const std::vector<qint64>& removed);

    [[nodiscard]] std::shared_ptr<const search_index::GuideSnapshot> guideSnapshot() const {
        return _guideSnapshot;
    }
    [[nodiscard]] std::shared_ptr<const search_index::ContentSnapshot> contentSnapshot() const {
        return _contentSnapshot;
    }

    // The ordered hits (or ids) of a query, scanned here and now (tests, benchmarks); builds
    // what is left first. Runs the database query when the index could not be built.
    [[nodiscard]] std::vector<search_index::GuideHit> guideHits(const GuideSearch& query);
    [[nodiscard]] std::vector<search_index::ContentHit> contentHits(const ContentSearch& query);
    [[nodiscard]] std::vector<search_index::ContentHit> durationHits(const DurationSearch& query);
    [[nodiscard]] std::vector<qint64> guideIds(const GuideSearch& query);
    [[nodiscard]] std::vector<qint64> seriesIds(const SeriesSearch& query);
    [[nodiscard]] std::vector<qint64> contentIds(const ContentSearch& query);

    // The rows of `count` ids from `offset`, in the order of `ids`; ids whose record has
    // gone since are skipped. Guide rows come with their details.
    [[nodiscard]] std::vector<VideoEPGInfoEntity> guideRows(const std::vector<qint64>& ids,
                                                            std::size_t offset, std::size_t count);
    [[nodiscard]] std::vector<Content> contentRows(const std::vector<qint64>& ids,
                                                   std::size_t offset, std::size_t count);
    // The connection for reads off the loop, taken here on the loop and handed to a worker;
    // none for a database in memory.
    [[nodiscard]] std::shared_ptr<WorkerReadConnection> workerReads() const { return _workerReads; }
    // The guide rows (with their details) of `ids` in their order, read on the calling thread
    // through `reads`; ids whose record has gone are skipped. None when there is no such
    // connection or it cannot be opened: the caller reads on the loop then.
    [[nodiscard]] static std::optional<std::vector<VideoEPGInfoEntity>> guideRowsThrough(
        WorkerReadConnection* reads, const std::vector<qint64>& ids);

    // The database queries the index stands in for.
    [[nodiscard]] std::vector<search_index::GuideHit> sqlGuideHits(const GuideSearch& query);
    [[nodiscard]] std::vector<search_index::GuideHit> sqlSeriesHits(const SeriesSearch& query);
    [[nodiscard]] std::vector<search_index::ContentHit> sqlContentHits(const ContentSearch& query);
    [[nodiscard]] std::vector<search_index::ContentHit> sqlDurationHits(
        const DurationSearch& query);
    [[nodiscard]] std::vector<qint64> sqlGuideIds(const GuideSearch& query);
    [[nodiscard]] std::vector<qint64> sqlSeriesIds(const SeriesSearch& query);
    [[nodiscard]] std::vector<qint64> sqlContentIds(const ContentSearch& query);

    // The events of special-list programmes, one answer per search. The index is scanned
    // on a worker (once its guide part is read); the few candidates are read on the loop,
    // where their letter case is compared. Without an index, the database is asked.
    [[nodiscard]] Future<std::vector<std::optional<VideoEPGInfoEntity>>> findSpecial(
        std::vector<SpecialSearch> searches);
    // The same, scanned here and now (tests, benchmarks).
    [[nodiscard]] std::vector<std::optional<VideoEPGInfoEntity>> findSpecialNow(
        const std::vector<SpecialSearch>& searches);
    [[nodiscard]] std::vector<std::optional<VideoEPGInfoEntity>> sqlSpecial(
        const std::vector<SpecialSearch>& searches);

    [[nodiscard]] static search_index::GuideQuery guideQuery(const GuideSearch& query);
    [[nodiscard]] static search_index::GuideQuery specialQuery(const SpecialSearch& query);
    [[nodiscard]] static search_index::GuideQuery seriesQuery(const SeriesSearch& query);
    [[nodiscard]] static search_index::ContentQuery contentQuery(const ContentSearch& query);
    [[nodiscard]] static search_index::ContentQuery durationQuery(const DurationSearch& query);

  signals:
    void guideReadyChanged();
    void contentsReadyChanged();

  private:
    enum class State { idle, building, ready, failed };
    struct GuidePart {
        State state = State::idle;
        std::deque<qint64> pendingGroups;
        std::set<qint64> pendingSet;
        std::optional<qint64> current;  // the group being read, and its last event read
        qint64 currentAfter = 0;
        qint64 looseAfter = 0;  // the last loose event read
        qint64 looseSlices = 0;
        qint64 looseLast = 0;  // the highest event id when the reading began
        bool looseDone = false;
    };
    struct ContentPart {
        State state = State::idle;
        qint64 after = 0;  // the last record read
        bool restart = false;
        std::shared_ptr<search_index::ContentSnapshot> building;
    };

    void _scheduleGuideStep();
    void _scheduleContentStep();
    void _scheduleChangeStep();
    // Takes queued changes in until `budgetMs` have passed (at least one); true while some
    // are left.
    bool _takeQueuedChanges(qint64 budgetMs);
    bool _guideStep();    // true while work is left
    bool _contentStep();  // true while work is left
    void _guideFailed(const std::exception& e);
    void _contentFailed(const std::exception& e);
    void _putGuideSegment(qint64 groupId, search_index::GuideSegment segment);
    // The first candidate of each search whose title holds its name with its letter case.
    static std::vector<std::optional<VideoEPGInfoEntity>> _pickSpecial(
        SQLite::Database& db, const std::vector<SpecialSearch>& searches,
        const std::vector<std::vector<qint64>>& ids);

    SQLite::Database& _db;
    // Reads of the special lists' candidates off the loop; null for a database in memory.
    std::shared_ptr<WorkerReadConnection> _workerReads;
    GuidePart _guide;
    ContentPart _contents;
    bool _guideStepQueued = false;
    bool _contentStepQueued = false;
    bool _changeStepQueued = false;
    std::deque<search_index::GroupChange> _queuedChanges;
    std::shared_ptr<const search_index::GuideSnapshot> _guideSnapshot;
    std::shared_ptr<const search_index::ContentSnapshot> _contentSnapshot;
};

// One screen's searches: each runs on a worker of the global pool over the index's
// current snapshot, and its hits (or ids) come back on the event loop. A newer search of the
// same kind supersedes the older, whose future then fails with SearchSuperseded, as do the
// searches still running when the searcher goes. The kinds are the guide, a programme's
// series, the recordings and the recordings by duration.
// The rows of a page are read with the index's `guideRows` and `contentRows`.
class LocalSearcher final : public QObject {
    Q_OBJECT

  public:
    explicit LocalSearcher(LocalSearchIndex& index, QObject* parent = nullptr);
    ~LocalSearcher() override;

    [[nodiscard]] Future<GuideHits> searchGuideHits(const GuideSearch& query);
    [[nodiscard]] Future<GuideHits> searchSeriesHits(const SeriesSearch& query);
    [[nodiscard]] Future<ContentHits> searchContentHits(const ContentSearch& query);
    [[nodiscard]] Future<ContentHits> searchDurationHits(const DurationSearch& query);

    [[nodiscard]] Future<std::vector<qint64>> searchGuide(const GuideSearch& query);
    [[nodiscard]] Future<std::vector<qint64>> searchSeries(const SeriesSearch& query);
    [[nodiscard]] Future<std::vector<qint64>> searchContents(const ContentSearch& query);

  private:
    template <class Hit>
    using Shared = std::shared_ptr<const std::vector<Hit>>;
    template <class Hit>
    struct Pending {
        quint64 sequence = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
        Promise<Shared<Hit>> promise;
        QMetaObject::Connection waiting;
    };
    template <class Hit>
    using Scan = std::function<std::vector<Hit>(const std::atomic<bool>*)>;
    // Made on the loop once the part is read: the scan over the snapshot of that moment.
    template <class Hit>
    using MakeScan = std::function<Scan<Hit>(LocalSearchIndex&)>;
    template <class Hit>
    using Sql = std::function<std::vector<Hit>(LocalSearchIndex&)>;
    enum class Part { guide, contents };

    template <class Hit>
    void _supersede(Pending<Hit>& pending);
    template <class Hit>
    Future<Shared<Hit>> _search(Pending<Hit> LocalSearcher::*slot, Part part, MakeScan<Hit> scan,
                                Sql<Hit> sql);
    template <class Hit>
    void _run(Pending<Hit> LocalSearcher::*slot, quint64 sequence, Part part,
              const MakeScan<Hit>& scan, const Sql<Hit>& sql);

    QPointer<LocalSearchIndex> _index;
    quint64 _sequence = 0;
    Pending<search_index::GuideHit> _guide;
    Pending<search_index::GuideHit> _series;
    Pending<search_index::ContentHit> _contents;
    Pending<search_index::ContentHit> _durations;
};

}  // namespace korvane::store
