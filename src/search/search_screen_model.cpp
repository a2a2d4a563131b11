/*
 * Runs the search screen: it turns a keyword and the filters into index scans, builds the result
 * pages from them and serves their rows. A search takes an id from _tracker, and steps that come
 * back later compare it, so an outdated run changes no results. searchItemsByKeyword() sets the
 * state and _run() chains the scans, the channel reads and the page building, with the heavy parts
 * on worker threads and the model's fields touched only on the loop. _storeResults() then swaps in
 * the new results, and guideRows() and contentRows() read their rows on demand. _begin() and
 * _end() must stay paired, as becameIdle depends on their count.
 */
#include "search/search_screen_model.h"

#include "core/app_env.h"
#include "core/logger.h"
#include "playback/on_air_event.h"
#include "search/search_providers.h"
#include "search/search_text.h"
#include "store/channels/channel_helper.h"
#include "store/db/database_service.h"
#include "store/db/sql_condition.h"
#include "store/db/text_util.h"
#include "store/db/worker_read_connection.h"
#include "store/search/local_search.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "vendor/external_information.h"
#include "vendor/vendor_providers.h"

#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace korvane::search {

namespace {

const QString kCategory = QStringLiteral("SearchScreen");

// A short reason for the log: never the keyword or any text of a record.
QString reasonOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Tells a run that was replaced or cancelled, which is expected, from a real failure worth a log
// line.
bool superseded(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const store::SearchSuperseded&) {
        return true;
    } catch (const FutureCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The "clear" choice gives no kind, which leaves the query without a broadcast condition.
std::optional<store::BroadcastKind> kindOf(BroadcastType wave) {
    switch (wave) {
        case BroadcastType::tr:
            return store::BroadcastKind::terrestrial;
        case BroadcastType::bs:
            return store::BroadcastKind::bs;
        case BroadcastType::cs:
            return store::BroadcastKind::cs;
        case BroadcastType::clear:
            break;
    }
    return std::nullopt;
}

}  // namespace

// One run's data as its steps fill it.
struct SearchScreenModel::RunState {
    // Compared with _tracker before results are stored; a newer id makes this run outdated.
    int id = 0;
    QString keyword;
    // What the scans and the assistant requests use; keyword stays as it was typed.
    QString halfWidth;
    bool useAlternatives = false;
    store::ContentHits contentHits;
    store::GuideHits guideHits;
};

// What the worker hands back from a run.
struct RunOutput {
    std::shared_ptr<const SearchResults> results;
    EpgViewCache tvCache;
    EpgViewCache showAll;
    std::vector<store::VideoEPGInfoEntity> firstRows;
    // The events on air on the first page's channels, read with the rows: the channel rows
    // would each ask the database on the loop as they are made.
    std::vector<std::pair<OnAirKey, std::optional<store::VideoEPGInfoEntity>>> onAir;
    // The time the onAir events were asked for, handed on with them when the loop remembers them.
    QDateTime onAirAt;
};

namespace {

// As many guide rows as a result page reads at once: its first block.
constexpr std::size_t kFirstRows = 32;

// The live channels a run finds and the stored channels, as a worker read them; none when it
// could not, and the loop reads them.
struct ChannelReads {
    // An empty list means "read, nothing found" and is not read again; only a missing one sends
    // the loop to the database.
    std::optional<std::vector<store::Channel>> hits;
    std::optional<std::vector<store::Channel>> stored;
};

// What the first page of a run needs to be picked and read off the loop.
struct FirstPage {
    bool showAll = false;
    std::optional<ChannelKey> selected;
    std::shared_ptr<store::WorkerReadConnection> reads;
    QDateTime onAirAt;  // the on-air events' now
};

// The first rows of the page a run shows first, as the pager will pick it (the page of all
// results, else the selected channel's page while it has results, else the first page), and
// the events on air on its first channels. None when they cannot be read here: the page reads
// them on the loop, and reports a failure there.
void readFirstPage(RunOutput& o, const std::vector<ChannelEntry>& channels,
                   const FirstPage& first) {
    // The hits and channels of the one page that will show first; the reads below are limited to
    // these.
    GuideHitList hits;
    std::vector<store::Channel> pageChannels;
    if (first.showAll) {
        hits = o.showAll.items;
        pageChannels = o.showAll.channels;
    } else {
        const auto paged = buildPagedChannelKeys(channels, o.results->keysWithResults);
        if (paged.empty()) return;
        // The selection counts only while its channel has a page. With pages A and B, a selected B
        // is read, but a selected C falls back to A.
        const bool kept =
            first.selected && std::find(paged.begin(), paged.end(), *first.selected) != paged.end();
        const ChannelKey& key = kept ? *first.selected : paged.front();
        hits = o.results->epgOf(key);
        pageChannels = o.results->channelsOf(key);
    }
    try {
        // At most 32 ids are asked for. If no rows come back, firstRows stays empty and
        // guideRows() fetches them from the index.
        auto rows =
            store::LocalSearchIndex::guideRowsThrough(first.reads.get(), hits.ids(0, kFirstRows));
        if (rows) o.firstRows = std::move(*rows);
    } catch (const std::exception&) {
        o.firstRows.clear();
    }
    if (first.reads == nullptr || pageChannels.empty()) return;
    // Bounds the queries below, as each channel costs one.
    if (pageChannels.size() > kFirstRows) pageChannels.resize(kFirstRows);
    // The same moment goes into the query and into the result, so the remembered events carry the
    // time they are true for.
    o.onAirAt = first.onAirAt;
    try {
        (void)first.reads->use([&](SQLite::Database& db) {
            for (const store::Channel& c : pageChannels) {
                const OnAirKey key{c.network_id, c.service_id, c.ts_id};
                o.onAir.emplace_back(key, OnAirEvents::query(db, key, first.onAirAt));
            }
        });
    } catch (const std::exception&) {
        // Drops a partly filled list as well, so that either the whole first page has its events
        // or none of it does.
        o.onAir.clear();  // the rows ask on the loop
    }
}

}  // namespace

// Starts work on the global thread pool. The work must not touch the model, which may change or be
// destroyed meanwhile: the callers copy in what it needs and hand the outcome back with
// postToLoop.
template <class F>
void SearchScreenModel::_onWorker(F work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

SearchScreenModel::SearchScreenModel(ProviderScope& scope, Options options, QObject* parent)
    : QObject(parent),
      _scope(scope),
      _options(std::move(options)),
      _results(std::make_shared<SearchResults>()),
      _contents(std::make_shared<std::vector<ContentHit>>()) {
    // value_or() evaluates its argument even when the option is set, so the appEnvIsSet() test is
    // needed in either case. With neither set, the layout is the desktop one.
    _tv = _options.tvEdition.value_or(appEnvIsSet() && appEnv().isTv);
    _epgResultNodes = new ResultFocusNodes(QStringLiteral("epgResult"), this);
    _contentResultNodes = new ResultFocusNodes(QStringLiteral("contentResult"), this);
    auto& db = store::DatabaseService::instance();
    // Without an open database and its index _searcher stays null; _run() turns that into a logged
    // failure, and the length search falls back to a keyword run.
    if (db.isOpen() && db.searchIndex())
        _searcher = std::make_unique<store::LocalSearcher>(*db.searchIndex());
}

SearchScreenModel::~SearchScreenModel() = default;

// One source of time for the runs, replaceable through the options; the fallback is in UTC.
QDateTime SearchScreenModel::_now() const {
    return _options.now ? _options.now() : QDateTime::currentDateTimeUtc();
}

void SearchScreenModel::_begin() { ++_outstanding; }

void SearchScreenModel::_end() {
    // Emitted only when the last outstanding piece of work ends. Work that starts follow-up work
    // must call _begin() for it before its own _end(), or the model would look idle in between.
    if (--_outstanding == 0) emit becameIdle();
}

void SearchScreenModel::_afterFrame(std::function<void()> f) {
    // Counts the deferred call as outstanding from now on, so becameIdle waits until f has run.
    _begin();
    QTimer::singleShot(0, this, [this, f = std::move(f)] {
        f();
        _end();
    });
}

// ---- lifecycle ---------------------------------------------------------------------------

void SearchScreenModel::start() {
    // Fills the history before the listeners are set; it needs no search to have run.
    _loadHistory();
    _scope.read(selectedChannelIdProvider)
        .listen(this, [this](const std::optional<ChannelKey>& previous,
                             const std::optional<ChannelKey>& next) {
            _onSelectedChannelChanged(previous, next);
        });
    _scope.read(krConnectionStateProvider).listen(this, [this](KrConnectionState state) {
        if (state == KrConnectionState::standby || state == KrConnectionState::searching ||
            state == KrConnectionState::tryOutSide)
            emit closeRequested();
    });
}

// Starts the first search, which has no keyword, and refreshes the external information beside it
// if there is none yet. The two do not wait for each other.
Future<void> SearchScreenModel::firstFrame() {
    auto& preloaded = _scope.read(eiPreloadedProvider);
    // Lowered first and raised again below, at once when items are there, otherwise after the
    // refresh.
    preloaded.set(false);
    const QVariant items = _scope.read(externalInformationProvider).value().value("items");
    // A value of another type counts as missing, just like an empty list.
    if (items.typeId() != QMetaType::QVariantList || items.toList().isEmpty()) {
        _begin();
        Future<void> refresh = _options.refreshExternalInformation
                                   ? _options.refreshExternalInformation()
                                   : vendor::ExternalInformation(_scope).updateAll();
        refresh.whenDone(this, [this](const Future<void>&) {
            // Set after a failed refresh too, so whatever waits for this flag is not held up for
            // good.
            _scope.read(eiPreloadedProvider).set(true);
            emit changed();
            _end();
        });
    } else {
        preloaded.set(true);
    }
    // Without a connection the dates, the channel lists and the selection are left out; only the
    // empty search runs.
    if (!_options.isConnected) return searchItemsByKeyword(QString());
    _loadBounds();
    loadChannelList();
    // Selected before the search, because a run picks and reads its first page by the selected
    // channel.
    if (!_allChannels.isEmpty()) setSelectedChannel(channelEntryOf(_allChannels.front()).key);
    // Neither channels nor recordings: there is nothing to search, and no run is started.
    if (_allChannels.isEmpty() && !_contentMaxDate) return makeReadyFuture();
    // The future of a run resolves even if the run failed, so the guide category is chosen in both
    // cases.
    return searchItemsByKeyword(QString()).then(this, [this] {
        _selectedCategory = ResultCategory::epg;
        emit changed();
    });
}

void SearchScreenModel::_loadBounds() {
    try {
        auto contents = store::DatabaseService::instance().contents();
        // Both ends are read before either is stored, so a failing read leaves the earlier pair
        // unchanged. With no recordings both bounds become empty.
        const auto first = contents.earliest();
        const auto last = contents.latest();
        _contentMinDate = first ? std::optional(first->start_time) : std::nullopt;
        _contentMaxDate = last ? std::optional(last->start_time) : std::nullopt;
        emit changed();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("search: the recordings' dates cannot be read: ") +
                      QString::fromUtf8(e.what()),
                  kCategory);
    }
}

void SearchScreenModel::_loadHistory() {
    try {
        // If this throws, the list shown so far stays.
        _searchHistory = store::DatabaseService::instance().fetchSearchHistory();
        emit changed();
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("search: the history cannot be read: ") + QString::fromUtf8(e.what()),
            kCategory);
    }
}

void SearchScreenModel::_recordHistory(const QString& keyword) {
    // A history that cannot be written costs the entry, never the search.
    try {
        store::DatabaseService::instance().addSearchKeyword(keyword);
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("search: the history cannot be written: ") + QString::fromUtf8(e.what()),
            kCategory);
    }
    // Read back rather than edited in memory, so the list follows what the database holds, also
    // after a failed write.
    _loadHistory();
}

// Begins a new request id, and allows alternative keywords only while no filter narrows the
// search.
Future<void> SearchScreenModel::searchHistoryEntry(const QString& keyword) {
    return searchItemsByKeyword(keyword, std::nullopt, noFilterSet());
}

void SearchScreenModel::removeHistoryKeyword(const QString& keyword) {
    try {
        store::DatabaseService::instance().removeSearchKeyword(keyword);
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("search: a history entry cannot be removed: ") +
                      QString::fromUtf8(e.what()),
                  kCategory);
    }
    // Reloaded after a failure as well: an entry that could not be removed stays in the list.
    _loadHistory();
}

void SearchScreenModel::removeAllHistory() {
    try {
        store::DatabaseService::instance().removeAllSearchKeywords();
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("search: the history cannot be removed: ") + QString::fromUtf8(e.what()),
            kCategory);
    }
    _loadHistory();
}

// On the desktop layout, moving from one channel to another takes the wave along. A first
// selection, a cleared one and a channel missing from the lists leave it as it is.
void SearchScreenModel::_onSelectedChannelChanged(const std::optional<ChannelKey>& previous,
                                                  const std::optional<ChannelKey>& next) {
    if (_tv || !previous || !next || *previous == *next) return;
    const QVariantMap map = channelMapOf(*next);
    if (map.isEmpty()) return;
    _epgWave = broadcastTypeOfSource(map.value(QStringLiteral("source")).toLongLong());
    emit changed();
}

// ---- channel lists -----------------------------------------------------------------------

void SearchScreenModel::loadChannelList() {
    // Takes the three provider lists over only when one was replaced, so it can be called before
    // each use at little cost.
    const QList<QVariantMap>& tr = _scope.read(channelListProvider).value();
    const QList<QVariantMap>& bs = _scope.read(channelListProviderBS).value();
    const QList<QVariantMap>& cs = _scope.read(channelListProviderCS).value();
    // isSharedWith() compares the shared data, not the entries. It works because _trSource,
    // _bsChannels and _csChannels are untouched copies; changing one in place would detach it and
    // force a rebuild on every call. An empty total is rebuilt each time.
    const bool same = _trSource.isSharedWith(tr) && _bsChannels.isSharedWith(bs) &&
                      _csChannels.isSharedWith(cs) && !_allChannels.isEmpty();
    if (same) return;
    // The terrestrial order on a copy: the provider's own list stays as its writer left it.
    if (!_trSource.isSharedWith(tr)) {
        // Kept beside _trChannels because the sorted copy no longer shares its data with the
        // provider's list and could not be used for the test above.
        _trSource = tr;
        QList<QVariantMap> sorted = tr;
        try {
            store::sortChannelsForTR(sorted);
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("search: a terrestrial channel map cannot be ordered: ") +
                          QString::fromUtf8(e.what()),
                      kCategory);
            // An exception may leave the copy half sorted, so the order as received is used
            // instead.
            sorted = tr;
        }
        _trChannels = sorted;
    }
    _bsChannels = bs;
    _csChannels = cs;
    _allChannels = _trChannels + _bsChannels + _csChannels;
    _entries.clear();
    _entries.reserve(static_cast<size_t>(_allChannels.size()));
    // Entry i must describe map i of _allChannels: channelMapOf() finds a key in one list and
    // takes the same index in the other.
    for (const QVariantMap& m : _allChannels) _entries.push_back(channelEntryOf(m));
}

// A linear search in which the first match wins; an unknown key gives an empty map, which callers
// test for.
QVariantMap SearchScreenModel::channelMapOf(const ChannelKey& key) const {
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].key == key) return _allChannels.at(static_cast<qsizetype>(i));
    return {};
}

// ---- searching ---------------------------------------------------------------------------

bool SearchScreenModel::noFilterSet() const {
    // Genre 0 is a real choice, which is why only negative values count as unset. The guide's
    // wave, channel and day time are left out, as a search resets them anyway.
    return _contentWave == BroadcastType::clear && _epgGenre < 0 && _contentGenre < 0 &&
           !_contentYearMonth;
}

void SearchScreenModel::setSearchText(const QString& text) {
    // Keeps a text field that writes the signalled text back from setting off another signal.
    if (_searchText == text) return;
    _searchText = text;
    emit searchTextChanged(text);
}

void SearchScreenModel::submit(const QString& text) {
    const QString trimmed = trimmedText(text);
    // Begun before the choice below, so earlier runs are outdated at once. The classifier and the
    // keyword search it may lead to share this id.
    const int id = _tracker.begin();
    if (shouldCallLLM(trimmed)) {
        (void)sendChatCompletionRequest(trimmed, id);
    } else {
        (void)updateTextKeyword(trimmed, id);
    }
}

// The entry for typed text: it keeps the id given by submit() and offers alternatives only with no
// filter set.
Future<void> SearchScreenModel::updateTextKeyword(const QString& text, int requestId) {
    return searchItemsByKeyword(text, requestId, noFilterSet());
}

// The guide's own filters as one value, read on the loop so that a worker gets a copy.
EpgViewFilter SearchScreenModel::_tvFilter() const {
    EpgViewFilter f;
    f.wave = _epgWave;
    f.channel = _epgChannelFilter;
    f.dayTime = _epgDayTime;
    f.genre = _epgGenre;
    return f;
}

Future<void> SearchScreenModel::searchItemsByKeyword(const QString& keyword,
                                                     std::optional<int> requestId,
                                                     bool useAlternativeKeywordSuggestion) {
    const int id = requestId ? *requestId : _tracker.begin();
    // An id that was overtaken, for example while the classifier was asked, returns before any
    // state is changed.
    if (!_tracker.isCurrent(id)) return makeReadyFuture();
    _additionalKeywords.clear();
    _isSearching = true;
    _keyword = keyword;
    setSearchText(keyword);
    // Announces the progress before the history is written, which is a database access on the
    // loop.
    emit changed();
    // A blank search, such as the one at opening, leaves no history entry.
    if (!isBlank(keyword)) _recordHistory(keyword);
    // The guide's day time, channel and wave apply to one result only and start afresh. The genres
    // and the recordings' wave and month stay, as their setters run this very search to apply
    // them.
    _epgDayTime.reset();
    _epgChannelFilter.reset();
    _epgWave = BroadcastType::clear;
    emit changed();
    // Shared, because the steps that fill it run after this function has returned.
    auto run = std::make_shared<RunState>();
    run->id = id;
    run->keyword = keyword;
    run->halfWidth = store::toHalfWidth(keyword);
    run->useAlternatives = useAlternativeKeywordSuggestion;
    return _run(std::move(run));
}

Future<void> SearchScreenModel::_run(std::shared_ptr<RunState> run) {
    _begin();
    Promise<void> done;
    // Runs at the end whichever way the steps went. _finishRun() comes before _end(), so the
    // progress is over when becameIdle is emitted.
    const auto finish = [this, done, id = run->id](const Future<void>&) {
        _finishRun(id);
        _end();
        done.resolve();
    };
    Future<void> steps;
    try {
        // Thrown inside the try, so a missing database ends in the same log line and the same
        // finish as a failing scan.
        if (!_searcher) throw std::runtime_error("the database is not open");
        // Taken once, so the guide scan and the channel search judge by the same moment.
        const QDateTime now = _now();
        const std::optional<qint64> genre =
            _epgGenre >= 0 ? std::optional<qint64>(_epgGenre) : std::nullopt;
        const QStringList words = store::searchWords(run->halfWidth);
        store::ContentSearch contentQuery;
        contentQuery.text = run->halfWidth;
        contentQuery.filter.broadcast = kindOf(_contentWave);
        if (_contentGenre >= 0) contentQuery.filter.genreMain = _contentGenre;
        if (_contentYearMonth)
            contentQuery.filter.startRange =
                store::japanMonthRange(_contentYearMonth->year(), _contentYearMonth->month());
        // Both scans are started before either is waited for; the chain below only collects them
        // in order, so the wait is about that of the slowest part.
        auto contents = _searcher->searchContentHits(contentQuery);
        auto guide = _searcher->searchGuideHits({run->halfWidth, genre, now});
        // The live channels and the stored channels (read afresh by every run, so that a present
        // programme that changed since the last run is seen at once) are read on a worker while
        // the index scans run, through the index's own read connection.
        Promise<ChannelReads> channelReads;
        auto* index = store::DatabaseService::instance().searchIndex();
        // Captures no model pointer, only copies and the shared read connection, so it can outlast
        // the model.
        _onWorker([channelReads, reads = index ? index->workerReads() : nullptr, words, genre,
                   now]() mutable {
            ChannelReads read;
            try {
                if (reads)
                    reads->use([&](SQLite::Database& db) {
                        store::ChannelCollection channels(db);
                        read.hits = channels.search(words, genre, now);
                        read.stored = channels.all();
                    });
            } catch (const std::exception&) {
                // Read again on the loop, which reports a failure with the results.
                read = {};
            }
            // Resolved on the loop, so the step that waits for it may use the model and the
            // database there.
            postToLoop([channelReads, read = std::move(read)]() mutable {
                channelReads.resolve(std::move(read));
            });
        });
        steps =
            contents
                .then(this,
                      [run, guide](const store::ContentHits& hits) {
                          run->contentHits = hits;
                          return guide;
                      })
                .then(this,
                      [run, channels = channelReads.future()](const store::GuideHits& hits) {
                          run->guideHits = hits;
                          return channels;
                      })
                .then(this,
                      [this, run, words, genre, now](const ChannelReads& read) {
                          // The provider lists may have been replaced since the last run; the
                          // entries copied below must be the current ones.
                          loadChannelList();
                          auto& db = store::DatabaseService::instance();
                          RunInputs inputs;
                          // The worker's list is used even if it is empty. Only a missing one is
                          // read here, where a failure fails the run and is logged.
                          inputs.channelHits =
                              read.hits ? *read.hits : db.channels().search(words, genre, now);
                          inputs.guideHits = run->guideHits;
                          inputs.storedChannels = read.stored ? *read.stored : db.channels().all();
                          inputs.allChannels = _channelEntries();
                          const EpgViewFilter tv = _tvFilter();
                          EpgViewFilter all;
                          all.genre = _epgGenre;
                          Promise<RunOutput> out;
                          auto* index = store::DatabaseService::instance().searchIndex();
                          // The selection as it is now. If the user moves on before the results
                          // arrive, the rows read ahead belong to another page and guideRows()
                          // reads the right ones itself.
                          FirstPage first{showAllPage(), selectedChannel(),
                                          index ? index->workerReads() : nullptr,
                                          _scope.read(onAirEventProvider).now()};
                          // The guide list of the TV layout only there: the desktop pages
                          // by channel, and gets the first rows of its first page read
                          // here, so that the loop only makes their widgets.
                          _onWorker([out, inputs = std::move(inputs), tv, all, tvEdition = _tv,
                                     first = std::move(first)]() mutable {
                              RunOutput o;
                              o.results = buildResults(inputs);
                              if (tvEdition)
                                  o.tvCache =
                                      search::buildEpgViewCache(*o.results, inputs.allChannels, tv);
                              // Must precede readFirstPage(), which takes its hits from showAll or
                              // results.
                              o.showAll = buildShowAllPage(*o.results, inputs.allChannels, all);
                              if (!tvEdition) readFirstPage(o, inputs.allChannels, first);
                              postToLoop([out = std::move(out), o = std::move(o)]() mutable {
                                  out.resolve(std::move(o));
                              });
                          });
                          return out.future();
                      })
                .then(this, [this, run](const RunOutput& out) {
                    // A newer search has begun meanwhile; this output is dropped whole, and the
                    // newer run ends the progress.
                    if (!_tracker.isCurrent(run->id)) return;
                    // Rows left over from the previous run would otherwise be handed out for
                    // matching ids in their older state.
                    _firstRows.clear();
                    for (const store::VideoEPGInfoEntity& row : out.firstRows)
                        _firstRows.insert(row.id, row);
                    auto& onAir = _scope.read(onAirEventProvider);
                    // Remembered before the results are announced, so channel rows made in answer
                    // to changed find their events here.
                    for (const auto& [key, event] : out.onAir)
                        onAir.remember(key, event, out.onAirAt);
                    // Swaps in the results first; the counts and the hit test below already read
                    // the new fields.
                    _storeResults(out.results, out.showAll, run->contentHits);
                    _epgViewCache = out.tvCache;
                    ++_epgViewSequence;
                    const bool anyHit = !_results->empty() || !_contents->empty();
                    // The tap limit is for suggestions that lead nowhere, so any hit gives the
                    // full allowance back.
                    if (anyHit) _aiSuggestionLimitCounter = 0;
                    emit changed();
                    const std::size_t total = programmeCount() + recordedCount();
                    // The total picks the follow-up: 0 asks for alternatives if the caller allowed
                    // them, more than kNarrowingThreshold asks for narrowing words, and a total
                    // equal to the threshold asks for nothing. A search without a keyword is never
                    // narrowed.
                    if (run->useAlternatives && total == 0) {
                        (void)sendAlternateKeywordsRequest(run->halfWidth, run->id);
                    } else if (!run->keyword.isEmpty() &&
                               total > static_cast<std::size_t>(kNarrowingThreshold)) {
                        (void)sendAdditionalKeywordsRequest(run->halfWidth, run->id);
                    }
                });
    } catch (...) {
        // Turns an exception thrown while the steps were being set up into a failed future, so one
        // error path serves both kinds.
        steps = makeFailedFuture<void>(std::current_exception());
    }
    steps
        .onError([](std::exception_ptr e) {
            if (!superseded(e))
                Logger::e(QStringLiteral("search: the run ended early: ") + reasonOf(e), kCategory);
        })
        .whenDone(this, finish);
    return done.future();
}

void SearchScreenModel::_storeResults(std::shared_ptr<const SearchResults> results,
                                      EpgViewCache showAll,
                                      std::shared_ptr<const std::vector<ContentHit>> contents) {
    // The page of all results has no channel of its own. The selection must be cleared before it
    // is read below, or the views would be cut to one channel.
    if (showAllPage()) setSelectedChannel(std::nullopt);
    _results = std::move(results);
    _showAll = std::move(showAll);
    const auto selected = selectedChannel();
    // With a selection the views hold that channel's hits only, otherwise the whole result.
    _channelView = selected ? _results->channelsOf(*selected) : _results->channels;
    _epgView = selected ? _results->epgOf(*selected) : _results->allEpg();
    // Built from the new _results, and needed before pruning, which drops the row keys of pages
    // that are gone.
    _pagedChannelKeys = buildPagedChannelKeys();
    pruneRowKeysByPagedKeys();
    // Deferred to the event loop, so the pager can take in the new pages before it is moved to the
    // selected one.
    _afterFrame([this] { syncPageToSelected(); });
    _contents = std::move(contents);
    _isSearching = false;
    rebuildChannelFilteredView();
    requestChannelEnsureVisible();
}

// Ends the progress for a run that failed before _storeResults(). After a success it only repeats
// the last steps, and for an outdated run it does nothing.
void SearchScreenModel::_finishRun(int id) {
    if (!_tracker.isCurrent(id)) return;
    _isSearching = false;
    rebuildChannelFilteredView();
    requestChannelEnsureVisible();
}

void SearchScreenModel::setContentWave(BroadcastType wave) {
    // A filter that is part of the database query needs a new run with the same keyword; this
    // holds for the setters down to setContentYearMonth().
    _contentWave = wave;
    (void)searchItemsByKeyword(_keyword);
}

void SearchScreenModel::setEpgGenre(qint64 genre) {
    // Folds negative values into -1, the one form of "no genre"; 0 and above are kept.
    _epgGenre = genre < 0 ? -1 : genre;
    (void)searchItemsByKeyword(_keyword);
}

void SearchScreenModel::setContentGenre(qint64 genre) {
    _contentGenre = genre < 0 ? -1 : genre;
    (void)searchItemsByKeyword(_keyword);
}

void SearchScreenModel::setContentYearMonth(std::optional<QDate> firstOfMonth) {
    // Only the year and the month reach the query, so the day has no effect.
    _contentYearMonth = firstOfMonth;
    (void)searchItemsByKeyword(_keyword);
}

void SearchScreenModel::setEpgDayTime(std::optional<QDateTime> dayTime) {
    // Applied to the hits already found: the view is rebuilt and no search runs. The next search
    // clears it again.
    _epgDayTime = dayTime;
    buildEpgViewCache();
}

void SearchScreenModel::setEpgChannelFilter(std::optional<ChannelKey> channel) {
    _epgChannelFilter = channel;
    buildEpgViewCache();
}

void SearchScreenModel::setContentChannelFilter(std::optional<ChannelKey> channel) {
    // Neither searches nor rebuilds; listeners apply it when they are told of the change. A new
    // search does not reset it.
    _contentChannelFilter = channel;
    emit changed();
}

// ---- state -------------------------------------------------------------------------------

std::size_t SearchScreenModel::programmeCount() const {
    // Channel hits count along with guide hits, so a search that finds only a live channel is not
    // taken for an empty one.
    return _results->channels.size() + _results->epg->size();
}

bool SearchScreenModel::allResultsEmpty() const { return _results->empty() && _contents->empty(); }

// Returns a copy, which stays valid when the next run replaces _results.
std::optional<store::Channel> SearchScreenModel::channelById(const QString& idKey) const {
    const auto it = _results->channelById.constFind(idKey);
    if (it == _results->channelById.constEnd()) return std::nullopt;
    return *it;
}

// An unknown id gives nullopt, which is not the same as an entry holding an empty text.
std::optional<QString> SearchScreenModel::logoById(const QString& idKey) const {
    const auto it = _results->logoById.constFind(idKey);
    if (it == _results->logoById.constEnd()) return std::nullopt;
    return *it;
}

std::vector<store::VideoEPGInfoEntity> SearchScreenModel::guideRows(const GuideHitList& list,
                                                                    std::size_t offset,
                                                                    std::size_t count) const {
    try {
        auto* index = store::DatabaseService::instance().searchIndex();
        if (!index) return {};
        const std::vector<qint64> ids = list.ids(offset, count);
        // All or nothing: if ids 7 and 9 are wanted and only 7 was read ahead, both come from the
        // index and the order stays that of the ids.
        if (!ids.empty() && std::all_of(ids.begin(), ids.end(),
                                        [this](qint64 id) { return _firstRows.contains(id); })) {
            std::vector<store::VideoEPGInfoEntity> rows;
            rows.reserve(ids.size());
            // take() removes the row, so rows read ahead serve one request; a later one for the
            // same ids reads the database and sees its current state.
            for (const qint64 id : ids) rows.push_back(_firstRows.take(id));
            return rows;
        }
        // The offset was already used to pick the ids, so reading starts at 0 here.
        return index->guideRows(ids, 0, ids.size());
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("search: guide rows cannot be read: ") + QString::fromUtf8(e.what()),
            kCategory);
        // A failed read gives an empty block, so the caller gets fewer rows rather than an
        // exception.
        return {};
    }
}

std::vector<store::Content> SearchScreenModel::contentRows(std::size_t offset,
                                                           std::size_t count) const {
    try {
        auto* index = store::DatabaseService::instance().searchIndex();
        if (!index) return {};
        std::vector<qint64> ids;
        // Stops at the end of the list: with 50 recordings, offset 40 and count 32 give the ten
        // ids at 40 to 49, and an offset past the end gives none.
        for (std::size_t i = offset; i < _contents->size() && i < offset + count; ++i)
            ids.push_back((*_contents)[i].id);
        return index->contentRows(ids, 0, ids.size());
    } catch (const std::exception& e) {
        Logger::e(
            QStringLiteral("search: recording rows cannot be read: ") + QString::fromUtf8(e.what()),
            kCategory);
        return {};
    }
}

}  // namespace korvane::search
