// The search screen model's assistant: the classifier of question-like texts, alternative
// keywords after a search without hits, narrowing keywords after one with many, and the
// empty-result view. None of them shows an error: a failed request searches plainly or
// changes nothing.

#include "core/logger.h"
#include "search/search_assistant_rules.h"
#include "search/search_screen_model.h"
#include "search/search_text.h"
#include "store/channels/home_live_channel_list.h"
#include "store/db/database_service.h"
#include "store/db/text_util.h"
#include "store/search/local_search.h"
#include "vendor/chat_completion_client.h"

#include <algorithm>

namespace korvane::search {

namespace {

const QString kCategory = QStringLiteral("SearchScreen");

// A row without a readable count yields 0 and so sorts behind rows with a positive one.
qint64 rankingCount(const RankingInfo& row) {
    return row.value(QStringLiteral("count")).toLongLong();
}

}  // namespace

// Reads the provider on each call, so a client configured later counts from the next question on.
bool SearchScreenModel::assistantEnabled() const {
    return _scope.read(vendor::chatCompletionClientProvider).configured();
}

// Decides once per trimmed text and remembers the answer. Blank text and an unconfigured client
// return before the cache, so that "no" is not kept and the same text is evaluated once a client
// is there.
bool SearchScreenModel::shouldCallLLM(const QString& text) {
    const QString trimmed = trimmedText(text);
    if (trimmed.isEmpty() || !assistantEnabled()) return false;
    const auto it = _llmDecisionCache.constFind(trimmed);
    if (it != _llmDecisionCache.constEnd()) return *it;
    const bool decision = evaluateNeedLLM(trimmed);
    _llmDecisionCache.insert(trimmed, decision);
    return decision;
}

// Asks the classifier what the text wants and acts on its command under the caller's requestId.
// The returned future resolves after success and failure alike.
Future<void> SearchScreenModel::sendChatCompletionRequest(const QString& text, int requestId) {
    _liveRankings.clear();
    // The progress state shows while the classifier is asked.
    _isSearching = true;
    emit changed();
    // Paired with the _end() in whenDone; a path that skipped it would keep becameIdle from being
    // emitted again.
    _begin();
    Promise<void> done;
    auto& chat = _scope.read(vendor::chatCompletionClientProvider);
    chat.complete(searchClassifierPrompt(), text, this)
        .then(this,
              [this, text, requestId](const vendor::ChatAnswer& answer) -> Future<void> {
                  // A failed answer becomes a default ClassifierAnswer, so the switch needs no
                  // error branch of its own.
                  const ClassifierAnswer a =
                      answer.ok() ? readClassifierAnswer(answer.content) : ClassifierAnswer{};
                  switch (a.command) {
                      case SearchCommand::minimumDurationSearch:
                      case SearchCommand::maximumDurationSearch: {
                          // No searcher means no open index. Leaving the switch hands the text to
                          // the keyword run, which logs that and ends the progress.
                          if (!_searcher) break;
                          // The flag tells the two limits apart: 3600 seconds with the minimum
                          // command gives {3600, true}, with the maximum command {3600, false}.
                          const store::DurationSearch query{
                              a.seconds, a.command == SearchCommand::minimumDurationSearch};
                          // Returned rather than dropped, so that done waits for the search and
                          // its failure reaches onError below.
                          return _searcher->searchDurationHits(query).then(
                              this, [this, requestId](const store::ContentHits& hits) {
                                  // Only the recordings are replaced here; _results keeps what was
                                  // stored before. A request that is no longer current leaves the
                                  // progress flag to its successor.
                                  if (!_tracker.isCurrent(requestId)) return;
                                  _contents = hits;
                                  _isSearching = false;
                                  emit changed();
                              });
                      }
                      case SearchCommand::liveRankingSearch:
                          _applyLiveRanking(requestId);
                          return makeReadyFuture();
                      case SearchCommand::keywordSearch:
                      case SearchCommand::other:
                          break;
                  }
                  (void)updateTextKeyword(text, requestId);
                  // The keyword run is not waited for. It has already called _begin() itself if it
                  // started, so the _end() below cannot report the model idle too early.
                  return makeReadyFuture();
              })
        .onError([self = QPointer<SearchScreenModel>(this), requestId](std::exception_ptr e) {
            // A length search that failed: the progress ends, the results stay.
            try {
                // Rethrown to sort it by type: a cancelled or superseded search is normal while
                // typing goes on and is not logged.
                std::rethrow_exception(e);
            } catch (const FutureCancelled&) {
            } catch (const store::SearchSuperseded&) {
            } catch (const std::exception& x) {
                Logger::e(QStringLiteral("search assistant: the answer cannot be shown: ") +
                              QString::fromUtf8(x.what()),
                          kCategory);
            }
            // This handler is not bound to the model's lifetime, hence the QPointer. The id check
            // keeps an old failure from ending a newer request's progress.
            if (self && self->_tracker.isCurrent(requestId)) {
                self->_isSearching = false;
                emit self->changed();
            }
        })
        .whenDone(this, [this, done](const Future<void>&) {
            _end();
            done.resolve();
        });
    return done.future();
}

// Turns the ranking rows into at most five stored channels and shows them as a result without
// recordings. _liveRankings and the channels are filled in step, so entry i of one belongs to
// entry i of the other.
void SearchScreenModel::_applyLiveRanking(int requestId) {
    const auto& ranking = _scope.read(dovPresentProgramsUnifiedRankingProvider).value();
    // Terrestrial rows come first and the sort is stable, so they win ties: terrestrial 50, 20 and
    // satellite 50, 30 become terrestrial 50, satellite 50, satellite 30, terrestrial 20.
    QList<RankingInfo> rows = ranking.value(kRankingTrKey) + ranking.value(kRankingBsCsKey);
    std::stable_sort(rows.begin(), rows.end(), [](const RankingInfo& a, const RankingInfo& b) {
        return rankingCount(a) > rankingCount(b);
    });
    // Must come before the loop, which looks the rows up in the lists this refreshes.
    loadChannelList();
    QList<RankingInfo> collected;
    std::vector<store::Channel> channels;
    std::vector<store::Channel> stored;
    try {
        auto collection = store::DatabaseService::instance().channels();
        for (const RankingInfo& row : rows) {
            // Counts channels found, not rows read: a row that matches no channel takes no place,
            // and the next one moves up.
            if (channels.size() >= 5) break;
            const WaveSource wave = store::rankingWaveSource(row);
            const QList<QVariantMap>& list = wave == WaveSource::BS   ? _bsChannels
                                             : wave == WaveSource::CS ? _csChannels
                                                                      : _trChannels;
            const qint64 serviceId = store::rankingServiceId(row);
            // The maps number their source from 1, the enum value is one lower: value 0 looks for
            // source 1.
            const qint64 source = static_cast<qint64>(wave) + 1;
            const auto map = std::find_if(list.begin(), list.end(), [&](const QVariantMap& m) {
                return m.value(QStringLiteral("service_id")).toLongLong() == serviceId &&
                       m.value(QStringLiteral("source")).toLongLong() == source;
            });
            if (map == list.end()) continue;
            // The row is matched by service id and source only; the map supplies the network and
            // stream ids the database lookup needs as well.
            const ChannelEntry entry = channelEntryOf(*map);
            const auto channel =
                collection.findByIds(entry.key.networkId, entry.key.tsId, entry.key.serviceId);
            if (!channel) continue;
            channels.push_back(*channel);
            collected.push_back(row);
        }
        stored = collection.all();
    } catch (const std::exception& e) {
        // Channels found before the failure are still shown, with stored left empty.
        Logger::e(QStringLiteral("search assistant: the ranked channels cannot be read: ") +
                      QString::fromUtf8(e.what()),
                  kCategory);
    }
    // Checked after the reads and before the first result field changes; an outdated request has
    // by then refreshed only the channel lists, which belong to no request.
    if (!_tracker.isCurrent(requestId)) return;
    _liveRankings = collected;
    _results = channelOnlyResults(std::move(channels), stored, _channelEntries());
    EpgViewFilter all;
    all.genre = _epgGenre;
    _showAll = buildShowAllPage(*_results, _channelEntries(), all);
    const auto selected = selectedChannel();
    _channelView = selected ? _results->channelsOf(*selected) : _results->channels;
    _epgView = _results->allEpg();
    _pagedChannelKeys = buildPagedChannelKeys();
    pruneRowKeysByPagedKeys();
    // Runs when control is back in the event loop, so after the changed signal below.
    _afterFrame([this] { syncPageToSelected(); });
    // An empty list, not a null pointer: allResultsEmpty() and contentRows() dereference _contents
    // unchecked.
    _contents = std::make_shared<const std::vector<ContentHit>>();
    _isSearching = false;
    emit changed();
}

Future<void> SearchScreenModel::sendAlternateKeywordsRequest(const QString& query,
                                                             std::optional<int> requestId) {
    // One request and one retry per keyword: a service that keeps failing is not asked
    // again each time the empty view is drawn. A run that asks ends its progress itself.
    int& sent = _alternativeRequests[store::toHalfWidth(trimmedText(query))];
    // Counting by the trimmed half-width form makes both widths of a keyword share one allowance.
    if (sent >= kAlternativeRequestsPerKeyword || !assistantEnabled()) return makeReadyFuture();
    // Counted before the answer is known, so a failed request uses up a try too.
    ++sent;
    // Without a run's id, as from suggestView(), a new one is begun, which makes earlier requests
    // outdated.
    const int id = requestId ? *requestId : _tracker.begin();
    _isSearching = true;
    emit changed();
    _begin();
    Promise<void> done;
    _scope.read(vendor::chatCompletionClientProvider)
        .complete(alternativeKeywordsPrompt(), query, this)
        .whenDone(this, [this, id, done](const Future<vendor::ChatAnswer>& f) {
            const vendor::ChatAnswer answer = f.hasValue() ? f.value() : vendor::ChatAnswer{};
            if (_tracker.isCurrent(id)) {
                if (answer.ok()) {
                    const QStringList words = readAlternativeKeywords(answer.content);
                    // An answer without usable words leaves the earlier list alone.
                    if (!words.isEmpty()) _alternateKeywords = words;
                }
                _isSearching = false;
                rebuildChannelFilteredView();
                requestChannelEnsureVisible();
            }
            _end();
            done.resolve();
        });
    return done.future();
}

// Runs beside results that are already shown, so it leaves _isSearching alone. The words are
// stored only while the run is current; the next search clears them.
Future<void> SearchScreenModel::sendAdditionalKeywordsRequest(const QString& query, int requestId) {
    if (!assistantEnabled()) return makeReadyFuture();
    _begin();
    Promise<void> done;
    _scope.read(vendor::chatCompletionClientProvider)
        .complete(narrowingKeywordsPrompt(), query, this)
        .whenDone(this, [this, requestId, done](const Future<vendor::ChatAnswer>& f) {
            if (f.hasValue() && f.value().ok() && _tracker.isCurrent(requestId)) {
                const QStringList words = readAdditionalKeywords(f.value().content);
                if (!words.isEmpty()) {
                    _additionalKeywords = words;
                    emit changed();
                }
            }
            _end();
            done.resolve();
        });
    return done.future();
}

// Not a plain getter: asking for the view with no keywords at hand starts a request and returns a
// hidden view. That request emits changed, and the view is asked for again.
SuggestionView SearchScreenModel::suggestView() {
    if (!_options.isConnected || !allResultsEmpty() || _isSearching) return {};
    // With a filter set, the filter may be why nothing was found, so other keywords are not
    // offered.
    if (_keyword.isEmpty() || !noFilterSet()) return {};
    if (_alternateKeywords.isEmpty()) {
        (void)sendAlternateKeywordsRequest(_keyword);
        return {};
    }
    SuggestionView view;
    view.visible = true;
    // Exactly as many taps as the limit are still fine; the next one keeps the view visible but
    // without keywords. A run with any hit sets the counter back to 0.
    view.limitOver = _aiSuggestionLimitCounter > kSuggestionTapLimit;
    if (!view.limitOver) view.keywords = _alternateKeywords;
    return view;
}

void SearchScreenModel::alternativeKeywordTapped(const QString& keyword) {
    ++_aiSuggestionLimitCounter;
    (void)searchItemsByKeyword(keyword);
}

}  // namespace korvane::search
