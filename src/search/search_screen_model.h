#pragma once

// The search screen's engine: everything the screen holds and does apart from its widgets.
// The desktop screen and the TV layout draw from it and call it; it never touches a widget.
//
// A search run takes a keyword to three local queries (the live channels on the loop, the
// guide and the recordings on a worker over the search index), groups what they found by
// channel on a worker, and stores the result for the views, which read the rows of what is
// in view only (`guideRows`, `contentRows`). Each run and each assistant request carries a
// request id (SearchRequestTracker); only the holder of the latest id may change the state,
// so a slow older run never overwrites a newer one.
//
// The result pages: with a keyword the desktop edition opens on a page of all results; each
// channel with a hit (or every listed channel when none has one) gets a page of its own, in
// channel-list order. The selected channel lives in `selectedChannelIdProvider`. The pager
// itself is the view's: the model asks it to move (`pageRequested`) and is told where it
// settled (`pageSettled`).
//
// The assistant: a submitted text that reads like a question goes to the chat service's
// classifier first; a search without hits asks it for other words, a search with many hits
// for narrowing words. Without the chat service's key the assistant is off and every text
// is searched as it is.
//
// Nothing of what the user typed, nor of what the assistant answered, is ever logged.
//
// Every change emits `changed`; state is read through the getters.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "search/result_focus_nodes.h"
#include "search/search_request_tracker.h"
#include "search/search_results.h"
#include "store/db/search_history.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::store {
class LocalSearcher;
}

namespace korvane::search {

// A row's key, unique for the screen's life: a row keeps it across rebuilds (and so its
// scroll target).
using RowKey = quint64;
enum class RowKind { channel, epg };

// The TV layout's category button chosen last: none, the guide results or the recorded ones.
enum class ResultCategory { none, epg, content };

// What the empty-result view shows.
struct SuggestionView {
    bool visible = false;    // false: nothing (an empty space)
    bool limitOver = false;  // the card says to type another word, and no words are offered
    QStringList keywords;    // the alternative keywords' buttons
    friend bool operator==(const SuggestionView&, const SuggestionView&) = default;
};

class SearchScreenModel final : public QObject {
    Q_OBJECT

  public:
    // Taps on alternative keywords without a hit after which the card gives up.
    static constexpr int kSuggestionTapLimit = 3;
    // Hits above which narrowing keywords are asked for.
    static constexpr int kNarrowingThreshold = 10;
    // Alternative requests per keyword: one and one retry.
    static constexpr int kAlternativeRequestsPerKeyword = 2;
    // The page animations the model asks for.
    static constexpr int kPageAnimationMs = 220;

    struct Options {
        QString tunerUrl;  // the tuner's base address; empty without one
        // The connection state was connectLan, connectOutside or connectOutsideOnLan when
        // the screen opened.
        bool isConnected = false;
        std::optional<bool> tvEdition;   // none: the process's edition
        std::function<QDateTime()> now;  // none: the system clock
        // The trend words' full refresh; none: ExternalInformation(scope).updateAll().
        std::function<Future<void>()> refreshExternalInformation;
        // Plays a recording (the recorded rows); handed to the rows as it is.
        PlayCallback onPlay;
    };

    SearchScreenModel(ProviderScope& scope, Options options, QObject* parent = nullptr);
    // Closing the screen: requests still out are cancelled, results still to come dropped.
    ~SearchScreenModel() override;

    // ---- lifecycle --------------------------------------------------------------------
    // What the screen does when it is built: reads the history, follows the selected
    // channel and the connection state (standby, searching or tryOutSide ask to close).
    void start();
    // What it does after its first frame: the trend words when there are none, then (with a
    // tuner) the recordings' date bounds and the channel lists, and the first search for "".
    Future<void> firstFrame();

    // ---- searching --------------------------------------------------------------------
    // The search field's submit: the trimmed text goes to the classifier when it reads like
    // a question (and the assistant is on), else it is searched.
    void submit(const QString& text);
    // One search run (see the header comment). Without an id it takes a new one, which makes
    // every earlier run stale; a run whose id is stale ends at once.
    Future<void> searchItemsByKeyword(const QString& keyword, std::optional<int> requestId = {},
                                      bool useAlternativeKeywordSuggestion = false);
    // A run of `text` with `requestId`, asking for alternatives exactly when no filter is set.
    Future<void> updateTextKeyword(const QString& text, int requestId);
    // The recorded wave is clear, no genre is set and no year-month is chosen (the guide's
    // wave, day-time and channel filters do not count).
    [[nodiscard]] bool noFilterSet() const;
    [[nodiscard]] SearchRequestTracker& requestTracker() { return _tracker; }

    // Filters; each searches `keyword()` again.
    void setContentWave(BroadcastType wave);
    void setEpgGenre(qint64 genre);
    void setContentGenre(qint64 genre);
    void setContentYearMonth(std::optional<QDate> firstOfMonth);
    // The TV guide list's filters.
    void setEpgDayTime(std::optional<QDateTime> dayTime);
    void setEpgChannelFilter(std::optional<ChannelKey> channel);
    void setContentChannelFilter(std::optional<ChannelKey> channel);

    // History.
    [[nodiscard]] const std::vector<store::SearchHistory>& searchHistory() const {
        return _searchHistory;
    }
    // Searches a history entry (alternatives only without a filter).
    Future<void> searchHistoryEntry(const QString& keyword);
    void removeHistoryKeyword(const QString& keyword);
    // "すべてを消す": every entry, then the history read again.
    void removeAllHistory();

    // ---- state ------------------------------------------------------------------------
    [[nodiscard]] const QString& tunerUrl() const { return _options.tunerUrl; }
    [[nodiscard]] bool isConnected() const { return _options.isConnected; }
    [[nodiscard]] bool tvEdition() const { return _tv; }
    [[nodiscard]] int tabCount() const { return _options.isConnected ? 3 : 1; }
    [[nodiscard]] const PlayCallback& onPlay() const { return _options.onPlay; }
    // The search field's text, and where the runs put their keyword.
    [[nodiscard]] const QString& searchText() const { return _searchText; }
    void setSearchText(const QString& text);
    [[nodiscard]] const QString& keyword() const { return _keyword; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }

    [[nodiscard]] BroadcastType epgWave() const { return _epgWave; }
    [[nodiscard]] BroadcastType contentWave() const { return _contentWave; }
    [[nodiscard]] qint64 epgGenre() const { return _epgGenre; }
    [[nodiscard]] qint64 contentGenre() const { return _contentGenre; }
    [[nodiscard]] const std::optional<QDate>& contentYearMonth() const { return _contentYearMonth; }
    [[nodiscard]] const std::optional<QDateTime>& epgDayTime() const { return _epgDayTime; }
    [[nodiscard]] const std::optional<ChannelKey>& epgChannelFilter() const {
        return _epgChannelFilter;
    }
    [[nodiscard]] const std::optional<ChannelKey>& contentChannelFilter() const {
        return _contentChannelFilter;
    }
    [[nodiscard]] const std::optional<QDateTime>& contentMinDate() const { return _contentMinDate; }
    [[nodiscard]] const std::optional<QDateTime>& contentMaxDate() const { return _contentMaxDate; }

    // The last run's results (live channels, guide, groups, the rows' caches).
    [[nodiscard]] const SearchResults& results() const { return *_results; }
    [[nodiscard]] const std::vector<store::Channel>& channelResults() const {
        return _results->channels;
    }
    [[nodiscard]] GuideHitList epgResults() const { return _results->allEpg(); }
    // The recorded hits, newest first (or in stored order after a length answer).
    [[nodiscard]] const std::vector<ContentHit>& contentResults() const { return *_contents; }
    // The selected channel's hits, or all hits when none is selected.
    [[nodiscard]] const std::vector<store::Channel>& channelView() const { return _channelView; }
    [[nodiscard]] const GuideHitList& epgView() const { return _epgView; }
    [[nodiscard]] const QSet<ChannelKey>& keysWithResults() const {
        return _results->keysWithResults;
    }
    // The programme tab's count: channel hits plus guide hits; the recorded tab's count.
    [[nodiscard]] std::size_t programmeCount() const;
    [[nodiscard]] std::size_t recordedCount() const { return _contents->size(); }
    [[nodiscard]] bool allResultsEmpty() const;
    // The stored channel and the logo of an idKey ("<network>_<ts>_<service>").
    [[nodiscard]] std::optional<store::Channel> channelById(const QString& idKey) const;
    [[nodiscard]] std::optional<QString> logoById(const QString& idKey) const;

    // The channel lists (terrestrial in the terrestrial order, then BS, then CS).
    [[nodiscard]] const QList<QVariantMap>& trChannels() const { return _trChannels; }
    [[nodiscard]] const QList<QVariantMap>& bsChannels() const { return _bsChannels; }
    [[nodiscard]] const QList<QVariantMap>& csChannels() const { return _csChannels; }
    [[nodiscard]] const QList<QVariantMap>& allChannels() const { return _allChannels; }
    // The first map of the lists with these ids; an empty map when none.
    [[nodiscard]] QVariantMap channelMapOf(const ChannelKey& key) const;
    // Reads the three lists again (sorting a copy of the terrestrial one when it changed).
    void loadChannelList();

    // Rows in view, read from the database: guide rows come with their details; ids whose
    // record has gone are skipped. The first rows of the page a run shows first were read
    // with its results, off the loop: they are handed out once, then read afresh.
    [[nodiscard]] std::vector<store::VideoEPGInfoEntity> guideRows(const GuideHitList& list,
                                                                   std::size_t offset,
                                                                   std::size_t count) const;
    [[nodiscard]] std::vector<store::Content> contentRows(std::size_t offset,
                                                          std::size_t count) const;

    // The assistant's live-ranking answer, shown by the channel rows.
    [[nodiscard]] const QList<RankingInfo>& liveRankings() const { return _liveRankings; }
    [[nodiscard]] const QStringList& additionalKeywords() const { return _additionalKeywords; }
    [[nodiscard]] const QStringList& alternateKeywords() const { return _alternateKeywords; }
    [[nodiscard]] int aiSuggestionLimitCounter() const { return _aiSuggestionLimitCounter; }

    // ---- assistant --------------------------------------------------------------------
    // Whether the assistant is on (the chat service's address and key are set).
    [[nodiscard]] bool assistantEnabled() const;
    // The memoised decision for a trimmed text (false for an empty one, and while the
    // assistant is off).
    [[nodiscard]] bool shouldCallLLM(const QString& text);
    // The classifier for a submitted text; its answer runs a search or shows the recordings
    // of a length or the live ranking.
    Future<void> sendChatCompletionRequest(const QString& text, int requestId);
    // Alternative keywords for a search that found nothing (a new id when none is given).
    Future<void> sendAlternateKeywordsRequest(const QString& query,
                                              std::optional<int> requestId = {});
    // Narrowing keywords for a search that found many.
    Future<void> sendAdditionalKeywordsRequest(const QString& query, int requestId);
    // The empty-result view, evaluated each time the empty state is drawn: it asks for
    // alternatives when it has none yet (at most twice per keyword).
    [[nodiscard]] SuggestionView suggestView();
    // A tap on an alternative keyword's button.
    void alternativeKeywordTapped(const QString& keyword);

    // ---- result pages -----------------------------------------------------------------
    // The desktop edition with a keyword has a page of all results (page 0).
    [[nodiscard]] bool showAllPage() const;
    [[nodiscard]] const std::vector<ChannelKey>& pagedChannelKeys() const {
        return _pagedChannelKeys;
    }
    [[nodiscard]] std::vector<ChannelKey> buildPagedChannelKeys() const;
    // Rebuilds the paged keys and prunes the row keys (each build of the programme tab).
    void refreshPagedChannelKeys();
    void pruneRowKeysByPagedKeys();
    [[nodiscard]] int pageCount() const;
    // The page of a key, -1 when it has none; the key of a page, none for the show-all page
    // and outside the pages.
    [[nodiscard]] int pageOf(const ChannelKey& key) const;
    [[nodiscard]] std::optional<ChannelKey> keyAtPage(int page) const;
    // What a page shows: the show-all page (filtered by day-time and genre), or a channel's
    // hits.
    [[nodiscard]] EpgViewCache pageContents(int page) const;
    [[nodiscard]] std::optional<ChannelKey> selectedChannel() const;
    void setSelectedChannel(std::optional<ChannelKey> key);
    void rebuildChannelFilteredView();
    [[nodiscard]] std::optional<ChannelKey> firstKeyWithAnyResult() const;
    [[nodiscard]] std::optional<ChannelKey> firstKeyInBroadcastWithAnyResult(
        BroadcastType wave) const;
    [[nodiscard]] bool hasAnyResultEpgResult(BroadcastType wave) const;
    // The horizontal channel list scrolls the selected channel into view on each change.
    void requestChannelEnsureVisible();
    [[nodiscard]] int channelEnsureVisibleTick() const { return _channelEnsureVisibleTick; }
    // Moves the pager to the selected channel's page (after a search).
    void syncPageToSelected();
    // The row keys of one channel page's rows of a kind, sized to `count`.
    std::vector<RowKey> ensureRowKeys(RowKind kind, const ChannelKey& key, std::size_t count);
    [[nodiscard]] const QHash<ChannelKey, std::vector<RowKey>>& rowKeys(RowKind kind) const;
    // The row that brings time `t` into view over the channel-filtered view, and its key
    // when a channel is selected.
    [[nodiscard]] std::optional<std::size_t> timelineTarget(const QDateTime& t) const;
    [[nodiscard]] std::optional<RowKey> rowKeyAtCombinedIndex(std::size_t index) const;

    // The pager.
    void setPagerAttached(bool attached);
    [[nodiscard]] bool pagerAttached() const { return _pagerAttached; }
    [[nodiscard]] int currentPage() const { return _currentPage; }
    [[nodiscard]] const std::optional<int>& pendingTargetPage() const { return _pendingTargetPage; }
    // A channel tapped in the channel list (only an enabled one is reported).
    void channelChosen(const ChannelKey& key);
    // The all-channels tile.
    void allChosen();
    // The pager reports the page it settled on.
    void pageSettled(int page);
    // A wave picked on the programme tab's wave chip.
    void waveChosen(BroadcastType wave);

    // The TV category button chosen last; the first frame's search chooses the guide's.
    [[nodiscard]] ResultCategory selectedCategory() const { return _selectedCategory; }
    void setSelectedCategory(ResultCategory category) { _selectedCategory = category; }

    // The TV result lists' focus nodes, one per row, with the row that last had the focus.
    [[nodiscard]] ResultFocusNodes& epgResultNodes() { return *_epgResultNodes; }
    [[nodiscard]] ResultFocusNodes& contentResultNodes() { return *_contentResultNodes; }

    // The TV guide list.
    [[nodiscard]] const EpgViewCache& epgViewCache() const { return _epgViewCache; }
    void buildEpgViewCache();
    // The row count of the TV result list built last.
    void setResultRowCount(int count) { _resultRowCount = count; }
    [[nodiscard]] int resultRowCount() const { return _resultRowCount; }

    // Tests and benchmarks: whether runs, requests and worker jobs are still out.
    [[nodiscard]] bool idle() const { return _outstanding == 0; }
    // Runs `f` on the next turn of the loop, counted as outstanding work until it has run (a
    // filter chosen in a menu is applied once the menu's own turn is over).
    void runNextTurn(std::function<void()> f) { _afterFrame(std::move(f)); }

  signals:
    void changed();
    // The search field is to show this text (a run put its keyword there).
    void searchTextChanged(const QString& text);
    // The screen is to close (the tuner went to standby, or is being looked for).
    void closeRequested();
    // The pager is to show `page`: animated over `durationMs`, or at once when 0.
    void pageRequested(int page, int durationMs);
    // Every run, request and worker job has ended.
    void becameIdle();

  private:
    struct RunState;
    Future<void> _run(std::shared_ptr<RunState> run);
    void _storeResults(std::shared_ptr<const SearchResults> results, EpgViewCache showAll,
                       std::shared_ptr<const std::vector<ContentHit>> contents);
    void _finishRun(int id);
    void _applyLiveRanking(int id);
    void _loadBounds();
    void _loadHistory();
    void _recordHistory(const QString& keyword);
    void _onSelectedChannelChanged(const std::optional<ChannelKey>& previous,
                                   const std::optional<ChannelKey>& next);
    void _afterFrame(std::function<void()> f);
    void _setAlternatives(const QStringList& words);
    [[nodiscard]] const std::vector<ChannelEntry>& _channelEntries() const { return _entries; }
    [[nodiscard]] EpgViewFilter _tvFilter() const;
    [[nodiscard]] QDateTime _now() const;
    void _begin();
    void _end();
    template <class F>
    void _onWorker(F work);

    ProviderScope& _scope;
    Options _options;
    bool _tv = false;
    SearchRequestTracker _tracker;
    std::unique_ptr<store::LocalSearcher> _searcher;
    int _outstanding = 0;

    QString _searchText;
    QString _keyword;
    bool _isSearching = false;
    BroadcastType _epgWave = BroadcastType::tr;
    BroadcastType _contentWave = BroadcastType::clear;
    qint64 _epgGenre = -1;
    qint64 _contentGenre = -1;
    std::optional<QDate> _contentYearMonth;
    std::optional<QDateTime> _epgDayTime;
    std::optional<ChannelKey> _epgChannelFilter;
    std::optional<ChannelKey> _contentChannelFilter;
    std::optional<QDateTime> _contentMinDate;
    std::optional<QDateTime> _contentMaxDate;

    std::shared_ptr<const SearchResults> _results;
    std::shared_ptr<const std::vector<ContentHit>> _contents;
    std::vector<store::Channel> _channelView;
    GuideHitList _epgView;
    std::vector<ChannelKey> _pagedChannelKeys;
    QHash<ChannelKey, std::vector<RowKey>> _channelRowKeysByKey;
    QHash<ChannelKey, std::vector<RowKey>> _epgRowKeysByKey;
    RowKey _nextRowKey = 1;
    std::optional<int> _pendingTargetPage;
    int _channelEnsureVisibleTick = 0;
    int _currentPage = 0;
    bool _pagerAttached = false;
    EpgViewCache _epgViewCache;
    EpgViewCache _showAll;  // the show-all page of `_results`
    // The guide rows the last run read for the page it shows first, by id, until asked for.
    mutable QHash<qint64, store::VideoEPGInfoEntity> _firstRows;
    quint64 _epgViewSequence = 0;
    int _resultRowCount = 0;
    ResultCategory _selectedCategory = ResultCategory::none;
    ResultFocusNodes* _epgResultNodes = nullptr;
    ResultFocusNodes* _contentResultNodes = nullptr;

    QList<QVariantMap> _trChannels, _bsChannels, _csChannels, _allChannels;
    QList<QVariantMap> _trSource;        // the terrestrial list as the provider held it last
    std::vector<ChannelEntry> _entries;  // _allChannels as the results read them

    std::vector<store::SearchHistory> _searchHistory;
    QList<RankingInfo> _liveRankings;
    QStringList _additionalKeywords;
    QStringList _alternateKeywords;
    int _aiSuggestionLimitCounter = 0;
    QHash<QString, bool> _llmDecisionCache;
    QHash<QString, int> _alternativeRequests;  // per half-width keyword
};

}  // namespace korvane::search
