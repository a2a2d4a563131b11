// The search screen model's result pages: one page per channel with hits (and the desktop's
// page of all results), the selection that follows the pager and the channel list, the row
// keys that keep a row's scroll target across rebuilds, and the TV guide list.

#include "search/search_providers.h"
#include "search/search_screen_model.h"

#include <QThreadPool>

#include <algorithm>

namespace korvane::search {

std::optional<ChannelKey> SearchScreenModel::selectedChannel() const {
    return _scope.read(selectedChannelIdProvider).value();
}

// The selection lives in the provider, not in the model, and writing it runs the model's listener,
// which can change `_epgWave`. Code that needs its own wave to stand sets it again after this
// call, as `waveChosen` does.
void SearchScreenModel::setSelectedChannel(std::optional<ChannelKey> key) {
    _scope.read(selectedChannelIdProvider).set(key);
}

// Decides whether page numbers are shifted by one. `pageCount`, `pageOf` and `keyAtPage` each ask
// it anew, so a page number holds only as long as the keyword stays empty or stays non-empty.
bool SearchScreenModel::showAllPage() const { return !_tv && !_keyword.isEmpty(); }

std::vector<ChannelKey> SearchScreenModel::buildPagedChannelKeys() const {
    return search::buildPagedChannelKeys(_channelEntries(), _results->keysWithResults);
}

void SearchScreenModel::refreshPagedChannelKeys() {
    _pagedChannelKeys = buildPagedChannelKeys();
    pruneRowKeysByPagedKeys();
}

// Drops the row keys of channels that no longer have a page. A channel that gets its page back
// later starts with new keys, since `_nextRowKey` only counts up.
void SearchScreenModel::pruneRowKeysByPagedKeys() {
    QSet<ChannelKey> paged(_pagedChannelKeys.begin(), _pagedChannelKeys.end());
    for (auto* map : {&_channelRowKeysByKey, &_epgRowKeysByKey}) {
        for (auto it = map->begin(); it != map->end();) {
            if (paged.contains(it.key())) {
                ++it;
            } else {
                // `erase` returns the next entry, so the iterator is advanced in one branch or the
                // other, never in both.
                it = map->erase(it);
            }
        }
    }
}

int SearchScreenModel::pageCount() const {
    // Without channel pages there is no page of all results either, even with a keyword.
    if (_pagedChannelKeys.empty()) return 0;
    return static_cast<int>(_pagedChannelKeys.size()) + (showAllPage() ? 1 : 0);
}

// With paged keys A, B, C and the show-all page, B has index 1 and so page 2; without that page it
// is page 1. `keyAtPage` is the inverse and must use the same shift.
int SearchScreenModel::pageOf(const ChannelKey& key) const {
    const auto it = std::find(_pagedChannelKeys.begin(), _pagedChannelKeys.end(), key);
    if (it == _pagedChannelKeys.end()) return -1;
    return static_cast<int>(it - _pagedChannelKeys.begin()) + (showAllPage() ? 1 : 0);
}

std::optional<ChannelKey> SearchScreenModel::keyAtPage(int page) const {
    const int index = page - (showAllPage() ? 1 : 0);
    // The show-all page ends up here as index -1, which callers pass on as "no channel selected".
    if (index < 0 || index >= static_cast<int>(_pagedChannelKeys.size())) return std::nullopt;
    return _pagedChannelKeys[static_cast<size_t>(index)];
}

EpgViewCache SearchScreenModel::pageContents(int page) const {
    // Made with the results, on the worker: the run reset the day-time filter, and a genre
    // change runs a search again.
    if (showAllPage() && page == 0) return _showAll;
    const auto key = keyAtPage(page);
    if (!key) return {};
    return {_results->channelsOf(*key), _results->epgOf(*key)};
}

// Must run after the selection or the results have changed, as it reads both. A selected channel
// without hits gives way to the first channel that has some; when no channel has any, the
// selection stays.
void SearchScreenModel::rebuildChannelFilteredView() {
    std::optional<ChannelKey> key = selectedChannel();
    if (key && !_results->hasAnyResult(*key)) {
        const auto first = firstKeyWithAnyResult();
        if (first && *first != *key) {
            // The provider is written on a later turn, while the local `key` changes now, so the
            // views built below already belong to the replacement.
            _afterFrame([this, first] { setSelectedChannel(first); });
            key = first;
        }
    }
    _channelView = key ? _results->channelsOf(*key) : _results->channels;
    _epgView = key ? _results->epgOf(*key) : _results->allEpg();
    emit changed();
}

// Channel-list order decides first. Only when no listed channel has a hit are the result groups
// searched, which can hold keys the list lacks.
std::optional<ChannelKey> SearchScreenModel::firstKeyWithAnyResult() const {
    for (const ChannelEntry& e : _channelEntries())
        if (_results->hasAnyResult(e.key)) return e.key;
    QSet<ChannelKey> seen;
    for (const auto* groups : {&_results->channelGroups, &_results->epgGroups}) {
        for (const ChannelKey& k : groups->keys) {
            if (seen.contains(k)) continue;
            seen.insert(k);
            if (_results->hasAnyResult(k)) return k;
        }
    }
    return std::nullopt;
}

// Looks at listed channels only, because the wave is known from the entry's `source`; there is no
// fallback to the result groups.
std::optional<ChannelKey> SearchScreenModel::firstKeyInBroadcastWithAnyResult(
    BroadcastType wave) const {
    const qint64 source = static_cast<qint64>(wave);
    for (const ChannelEntry& e : _channelEntries())
        if (e.source == source && _results->hasAnyResult(e.key)) return e.key;
    return std::nullopt;
}

bool SearchScreenModel::hasAnyResultEpgResult(BroadcastType wave) const {
    return firstKeyInBroadcastWithAnyResult(wave).has_value();
}

void SearchScreenModel::requestChannelEnsureVisible() {
    // A counter rather than a flag, so that asking twice for the same channel still shows as a new
    // request.
    ++_channelEnsureVisibleTick;
    emit changed();
}

// Does nothing without pages or an attached pager. A selection without a page falls back to page
// 0: no channel where that is the show-all page, else the first paged channel.
void SearchScreenModel::syncPageToSelected() {
    if (_pagedChannelKeys.empty() || !_pagerAttached) return;
    const auto key = selectedChannel();
    int target = 0;
    if (!key) {
        if (!showAllPage()) setSelectedChannel(_pagedChannelKeys.front());
    } else {
        target = pageOf(*key);
        if (target < 0) {
            setSelectedChannel(showAllPage() ? std::nullopt
                                             : std::optional(_pagedChannelKeys.front()));
            target = 0;
        }
    }
    _currentPage = target;
    emit pageRequested(target, 0);
    emit changed();
}

// Keys belong to row positions. Going from 5 rows to 3 drops the last two keys, and growing back
// to 5 adds two new ones, not the old. Both kinds draw from one counter, so a channel row and a
// guide row never share a key.
std::vector<RowKey> SearchScreenModel::ensureRowKeys(RowKind kind, const ChannelKey& key,
                                                     std::size_t count) {
    auto& map = kind == RowKind::channel ? _channelRowKeysByKey : _epgRowKeysByKey;
    std::vector<RowKey> keys = map.value(key);
    if (keys.size() < count) {
        while (keys.size() < count) keys.push_back(_nextRowKey++);
    } else if (keys.size() > count) {
        keys.resize(count);
    }
    map.insert(key, keys);
    return keys;
}

const QHash<ChannelKey, std::vector<RowKey>>& SearchScreenModel::rowKeys(RowKind kind) const {
    return kind == RowKind::channel ? _channelRowKeysByKey : _epgRowKeysByKey;
}

std::optional<std::size_t> SearchScreenModel::timelineTarget(const QDateTime& t) const {
    return search::timelineTarget(_channelView, _epgView, t);
}

// The index counts channel rows first, then guide rows: with 2 channel rows, index 5 is guide row
// 3. None comes back when `ensureRowKeys` has not yet made a key for that row.
std::optional<RowKey> SearchScreenModel::rowKeyAtCombinedIndex(std::size_t index) const {
    const auto key = selectedChannel();
    if (!key) return std::nullopt;
    const std::size_t n = _channelView.size();
    const auto& map = index < n ? _channelRowKeysByKey : _epgRowKeysByKey;
    const std::size_t at = index < n ? index : index - n;
    const auto it = map.constFind(*key);
    if (it == map.constEnd() || at >= it->size()) return std::nullopt;
    return (*it)[at];
}

void SearchScreenModel::setPagerAttached(bool attached) { _pagerAttached = attached; }

void SearchScreenModel::channelChosen(const ChannelKey& key) {
    setSelectedChannel(key);
    const int page = pageOf(key);
    if (page >= 0) {
        _pendingTargetPage = page;
        emit pageRequested(page, kPageAnimationMs);
    }
    rebuildChannelFilteredView();
    requestChannelEnsureVisible();
}

void SearchScreenModel::allChosen() {
    setSelectedChannel(std::nullopt);
    if (_pagerAttached) {
        _pendingTargetPage = 0;
        emit pageRequested(0, kPageAnimationMs);
    }
    rebuildChannelFilteredView();
}

void SearchScreenModel::pageSettled(int page) {
    // An animation passes through the pages between: only its target counts.
    if (_pendingTargetPage && *_pendingTargetPage != page) return;
    // Cleared once the target is reached, so that later swipes by hand, which have no target, are
    // accepted.
    _pendingTargetPage.reset();
    _currentPage = page;
    setSelectedChannel(keyAtPage(page));
    rebuildChannelFilteredView();
    requestChannelEnsureVisible();
}

void SearchScreenModel::waveChosen(BroadcastType wave) {
    _epgWave = wave;
    const auto key = firstKeyInBroadcastWithAnyResult(wave);
    if (key) {
        setSelectedChannel(key);
        // The selection's listener set the wave from the channel; the choice stands.
        _epgWave = wave;
        const int page = pageOf(*key);
        if (page >= 0) {
            _pendingTargetPage = page;
            emit pageRequested(page, kPageAnimationMs);
        }
    }
    emit changed();
}

// Each call takes a new sequence number, and only the answer carrying the latest one is stored, so
// a slow earlier build cannot replace a newer one.
void SearchScreenModel::buildEpgViewCache() {
    const quint64 sequence = ++_epgViewSequence;
    // The job gets its own hold on the results and copies of the entries and filter, so the worker
    // never reads the model while the loop changes it.
    auto results = _results;
    auto entries = _channelEntries();
    const EpgViewFilter filter = _tvFilter();
    QPointer<SearchScreenModel> self(this);
    _begin();
    QThreadPool::globalInstance()->start([self, sequence, results, entries, filter] {
        EpgViewCache cache = search::buildEpgViewCache(*results, entries, filter);
        postToLoop([self, sequence, cache = std::move(cache)]() mutable {
            if (!self) return;
            if (self->_epgViewSequence == sequence) {
                self->_epgViewCache = std::move(cache);
                emit self->changed();
            }
            // Runs for outdated answers too, as each `_begin` needs its `_end` before the model
            // counts as idle.
            self->_end();
        });
    });
}

}  // namespace korvane::search
