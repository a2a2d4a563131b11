/*
 * Keeps filtered, sorted, grouped and counted views of the recordings list up to date. A signal
 * tells a notifier of a change; it either patches its cached result or sets _full, then calls
 * invalidate(), and compute() later hands out the cache or rebuilds it. The filtered list records
 * each patch as steps with order keys, which the grouping replays on its series. Patching is right
 * only when no change was missed, so cursors and change counts are checked and a gap leads to a
 * rebuild. The selection's hash and toggling stand apart from this flow.
 */
#include "store/recordings/library_providers.h"

#include "store/recordings/content_format.h"
#include "store/store_providers.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>

namespace korvane::store {

std::optional<QVariantMap> ContentLikesReader::likesOf(const QVariantMap&) const {
    return std::nullopt;
}

LikesLookup contentLikesLookup(ProviderScope& scope) {
    // Only the reader's address is captured, so the returned lookup must not be used after the
    // scope's reader is gone.
    const ContentLikesReader* reader = &scope.read(contentLikesReaderProvider);
    return [reader](const QVariantMap& content) { return reader->likesOf(content); };
}

void DerivedNotifierBase::invalidate() {
    // Set before the signal, because a listener may read value() at once and must not get the old
    // one.
    _stale = true;
    emit invalidated();
    if (_announcing) return;
    _announcing = true;
    // Three calls in one loop turn emit invalidated three times but queue a single changed. With
    // this as the context object, Qt drops the queued call if the notifier is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a listener that invalidates again queues a new
            // announcement instead of losing it.
            _announcing = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

FilteredContentListNotifier::FilteredContentListNotifier(ProviderScope& scope)
    : _scope(scope), _likes(contentLikesLookup(scope)) {
    connect(&scope.read(contentListProvider), &NotifierBase::changed, this, [this] { _follow(); });
    // A new condition can change both which maps pass and how they are ordered, so the cached list
    // cannot be patched for it.
    connect(&scope.read(contentFilterConditionProvider), &NotifierBase::changed, this, [this] {
        _full = true;
        _announce(true);
    });
}

bool FilteredContentListNotifier::ordered(const ContentOrderKey& a,
                                          const ContentOrderKey& b) const {
    // Sort modes other than oldest put later starts first, but equal starts follow the rank
    // upwards in either direction. Ranks are unique within the list, so no two maps compare equal,
    // and a binary search can find one exact entry.
    if (a.start != b.start)
        return _condition.sortMode == ContentSortMode::oldest ? a.start < b.start
                                                              : a.start > b.start;
    return a.rank < b.rank;
}

ContentOrderKey FilteredContentListNotifier::_keyOf(const QVariantMap& map, quint64 rank) const {
    const QDateTime t = map.value(QStringLiteral("start_time")).toDateTime();
    // Without a valid start a map gets the smallest number, which puts it last when the newest
    // come first.
    return {t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), rank};
}

void FilteredContentListNotifier::_announce(bool whole) {
    // The change and its count must be complete before invalidate(), because the grouping reads
    // both from inside the invalidated signal. A whole change carries no steps.
    _change.whole = whole;
    _change.steps = whole ? std::vector<FilteredListChange::Step>{} : std::move(_pending);
    // A moved-from vector has unspecified contents, so it is emptied explicitly for the next
    // patch.
    _pending.clear();
    ++_changeCount;
    invalidate();
}

void FilteredContentListNotifier::_follow() {
    auto& list = _scope.read(contentListProvider);
    const auto step = _cursor.step(list);
    if (step == ContentListCursor::Step::none) {
        // Read whole while this change was being announced: those reading this list still
        // have to hear of it.
        if (_syncedAt == list.changeCount() && !_full) _announce(true);
        return;
    }
    // While _full is set there is no valid cache to patch. The likes sort cannot be patched
    // either, since it keeps no order keys to search by.
    if (step == ContentListCursor::Step::whole || _full ||
        _condition.sortMode == ContentSortMode::mostGood) {
        _full = true;
        _announce(true);
        return;
    }
    _patch(list);
}

// Needs the map as it was when it was put in, with the same rank, since both make up the key that
// is searched for. A map the filter had rejected is not found and leaves no step.
void FilteredContentListNotifier::_take(const QVariantMap& map, quint64 rank) {
    const ContentOrderKey key = _keyOf(map, rank);
    const auto less = [this](const ContentOrderKey& a, const ContentOrderKey& b) {
        return ordered(a, b);
    };
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), key, less);
    if (at == _keys.end() || !(*at == key)) return;  // it was not in the list
    const qsizetype i = at - _keys.begin();
    // The step copies the map out of _out before the removal below, and one index serves both
    // lists because _keys and _out run in parallel.
    _pending.push_back({false, _out[i], key});
    _keys.erase(at);
    _out.remove(i);
}

void FilteredContentListNotifier::_put(const QVariantMap& map, quint64 rank) {
    if (!content_list_helper::passesCondition(map, _condition)) return;
    const ContentOrderKey key = _keyOf(map, rank);
    const auto less = [this](const ContentOrderKey& a, const ContentOrderKey& b) {
        return ordered(a, b);
    };
    const auto at = std::lower_bound(_keys.begin(), _keys.end(), key, less);
    // The position is worked out before the insert, which invalidates the iterator.
    const qsizetype i = at - _keys.begin();
    _keys.insert(at, key);
    _out.insert(i, map);
    _pending.push_back({true, map, key});
}

// Puts the recordings list's last change into the cache: removals, then replacements, then
// appended maps. The order of the steps matters to the grouping, which replays them one by one.
void FilteredContentListNotifier::_patch(const ContentListNotifier& list) {
    const ContentListChange& change = list.lastChange();
    const QList<QVariantMap>& before = list.previous();
    const QList<QVariantMap>& now = list.value();
    // There must be one rank for each map of the list before the change, including those the
    // filter hides. Another size means the cache belongs to a different state.
    if (qsizetype(_ranks.size()) != before.size()) {
        _full = true;
        return _announce(true);
    }
    if (!change.removed.isEmpty()) {
        std::vector<quint64> kept;
        kept.reserve(_ranks.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < qsizetype(_ranks.size()); ++i) {
            // A single pass relies on the removed positions rising. With ranks 0 to 4 and
            // positions 1 and 3 removed, ranks 0, 2 and 4 are kept; gaps do no harm, as ranks only
            // have to grow with the place.
            if (next < change.removed.size() && change.removed[next] == i) {
                _take(before[i], _ranks[size_t(i)]);
                ++next;
            } else {
                kept.push_back(_ranks[size_t(i)]);
            }
        }
        _ranks = std::move(kept);
    }
    for (const qsizetype at : change.replaced) {
        if (at >= now.size() || at >= qsizetype(_ranks.size())) continue;
        // Both calls use the same rank, so a map whose start did not change returns to its old
        // place. The change still shows up as one step out and one step in.
        _take(before[at], _ranks[size_t(at)]);
        _put(now[at], _ranks[size_t(at)]);
    }
    for (qsizetype i = change.appendedFrom; i < now.size(); ++i) {
        // A rank is taken even when the filter rejects the map, because _ranks follows the whole
        // recordings list and _keys only the maps that pass.
        _ranks.push_back(_nextRank);
        _put(now[i], _nextRank++);
    }
    // The cache may be partly changed by now, so its steps are dropped and the next read rebuilds
    // everything.
    if (qsizetype(_ranks.size()) != now.size()) {
        _pending.clear();
        _full = true;
        return _announce(true);
    }
    _announce(false);
}

QList<QVariantMap> FilteredContentListNotifier::compute() const {
    if (!_full) return _out;
    const auto& list = _scope.read(contentListProvider);
    const QList<QVariantMap>& input = list.value();
    // The condition is copied only here, so later patches filter and compare by the one this cache
    // was built with.
    _condition = _scope.read(contentFilterConditionProvider).value();
    _ranks.resize(size_t(input.size()));
    // Ranks start again from 0, so keys handed out before a rebuild may no longer match.
    std::iota(_ranks.begin(), _ranks.end(), quint64(0));
    _nextRank = quint64(input.size());
    _keys.clear();
    if (_condition.sortMode == ContentSortMode::mostGood) {
        _out = content_list_helper::filteredContentList(input, _condition, _likes);
    } else {
        // Sorting pairs of key and position reads each kept map's start once and leaves the maps
        // in place until the order is known.
        std::vector<std::pair<ContentOrderKey, qsizetype>> kept;
        for (qsizetype i = 0; i < input.size(); ++i)
            if (content_list_helper::passesCondition(input[i], _condition))
                kept.emplace_back(_keyOf(input[i], quint64(i)), i);
        std::sort(kept.begin(), kept.end(),
                  [this](const auto& a, const auto& b) { return ordered(a.first, b.first); });
        QList<QVariantMap> out;
        out.reserve(qsizetype(kept.size()));
        _keys.reserve(kept.size());
        for (const auto& [key, i] : kept) {
            out.push_back(input[i]);
            _keys.push_back(key);
        }
        _out = std::move(out);
    }
    _full = false;
    // Notes which state of the recordings list this result reflects. If it was read before that
    // change's signal arrived, _follow() only announces it, and the next read returns _out without
    // another rebuild.
    _cursor.sync(list);
    _syncedAt = list.changeCount();
    return _out;
}

const QList<QVariantMap>* GroupedContents::find(const QString& key) const {
    auto it = index.constFind(key);
    if (it == index.constEnd()) return nullptr;
    // The pointer reaches into groups and holds only while this object stays unchanged.
    return &groups[static_cast<size_t>(*it)].second;
}

GroupedContentListNotifier::GroupedContentListNotifier(ProviderScope& scope) : _scope(scope) {
    // Listens to invalidated and not to changed, because each change has to be applied. Two
    // changes in one loop turn give one changed, when lastChange() shows only the second.
    connect(&scope.read(filteredContentListProvider), &DerivedNotifierBase::invalidated, this,
            [this] { _follow(); });
    connect(&scope.read(contentFilterConditionProvider), &NotifierBase::changed, this, [this] {
        _full = true;
        invalidate();
    });
}

// The reference points into the hash, so it must not be kept past the next call, whose insert may
// move the entries.
const QString& GroupedContentListNotifier::_seriesKey(const QString& title) const {
    auto known = _seriesKeys.constFind(title);
    if (known == _seriesKeys.constEnd()) known = _seriesKeys.insert(title, extractGroupName(title));
    return *known;
}

void GroupedContentListNotifier::_follow() {
    const auto& filtered = _scope.read(filteredContentListProvider);
    // A patch is tried only for the very next change: with _seen at 4, count 5 can be patched, but
    // 6 means one was missed. A failed patch may leave the groups half changed, which _full makes
    // up for.
    if (!_full &&
        (filtered.changeCount() != _seen + 1 || filtered.lastChange().whole || !_patch(filtered)))
        _full = true;
    _seen = filtered.changeCount();
    invalidate();
}

// The index stores positions, so it has to be built anew whenever groups move or go.
void GroupedContentListNotifier::_reindex() const {
    _grouped.index.clear();
    _grouped.index.reserve(qsizetype(_grouped.groups.size()));
    for (size_t g = 0; g < _grouped.groups.size(); ++g)
        _grouped.index.insert(_grouped.groups[g].first, qsizetype(g));
}

bool GroupedContentListNotifier::_patch(const FilteredContentListNotifier& filtered) {
    const auto less = [&filtered](const ContentOrderKey& a, const ContentOrderKey& b) {
        return filtered.ordered(a, b);
    };
    // Only a change at the front of a series can alter its place among the others or leave it
    // empty, so other patches skip the sorting below.
    bool reorder = false;
    for (const auto& step : filtered.lastChange().steps) {
        const QString& series = _seriesKey(step.map.value(QStringLiteral("title")).toString());
        auto found = _grouped.index.constFind(series);
        if (step.entered) {
            size_t g;
            if (found == _grouped.index.constEnd()) {
                // A new series goes to the end for now; its first map lands at position 0, which
                // sets reorder and so brings the series to its place.
                g = _grouped.groups.size();
                _grouped.groups.emplace_back(series, QList<QVariantMap>{});
                _keys.emplace_back();
                _grouped.index.insert(series, qsizetype(g));
            } else {
                g = size_t(*found);
            }
            auto& keys = _keys[g];
            const auto at = std::lower_bound(keys.begin(), keys.end(), step.key, less);
            const qsizetype i = at - keys.begin();
            reorder = reorder || i == 0;
            keys.insert(at, step.key);
            _grouped.groups[g].second.insert(i, step.map);
            continue;
        }
        // The groups do not hold what the list says has left, so they are out of step and the
        // caller must rebuild.
        if (found == _grouped.index.constEnd()) return false;
        const size_t g = size_t(*found);
        auto& keys = _keys[g];
        const auto at = std::lower_bound(keys.begin(), keys.end(), step.key, less);
        if (at == keys.end() || !(*at == step.key)) return false;
        const qsizetype i = at - keys.begin();
        // An emptied series stays until all steps are done, since a later step may fill it again,
        // as when its only recording is replaced.
        reorder = reorder || i == 0;
        keys.erase(at);
        _grouped.groups[g].second.remove(i);
    }
    if (!reorder) return true;
    // A series whose first recording changed may stand elsewhere now; one left empty goes.
    std::vector<size_t> order;
    order.reserve(_grouped.groups.size());
    for (size_t g = 0; g < _grouped.groups.size(); ++g)
        if (!_keys[g].empty()) order.push_back(g);
    // Empty series were left out above, because front() needs at least one key.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(_keys[a].front(), _keys[b].front()); });
    SeriesGroups groups;
    std::vector<std::vector<ContentOrderKey>> keys;
    groups.reserve(order.size());
    keys.reserve(order.size());
    for (const size_t g : order) {
        // Groups and keys move in the same order, so that _keys[g] still belongs to groups[g].
        groups.push_back(std::move(_grouped.groups[g]));
        keys.push_back(std::move(_keys[g]));
    }
    _grouped.groups = std::move(groups);
    _keys = std::move(keys);
    _reindex();
    return true;
}

GroupedContents GroupedContentListNotifier::compute() const {
    const auto& filteredList = _scope.read(filteredContentListProvider);
    const ContentViewMode mode = _scope.read(contentFilterConditionProvider).value().viewMode;
    // _full stays set in this view, so _follow() leaves the series groups alone and switching back
    // rebuilds them.
    if (mode == ContentViewMode::title) {
        // The title view's one group is the filtered list itself: nothing to keep up.
        _full = true;
        GroupedContents out;
        out.groups.emplace_back(QStringLiteral("ALL"), filteredList.value());
        out.index.insert(QStringLiteral("ALL"), 0);
        return out;
    }
    if (!_full) return _grouped;
    // value() is read before the keys are used, because it may rebuild the list and its keys with
    // it.
    const QList<QVariantMap>& filtered = filteredList.value();
    const auto& order = filteredList.orderKeys();
    const bool keyed = qsizetype(order.size()) == filtered.size();
    // Keys of titles that left the list are dropped once they outnumber the list itself.
    if (_seriesKeys.size() > 2 * filtered.size() + 1024) _seriesKeys.clear();
    _grouped = {};
    _keys.clear();
    // Walking the sorted list creates each series at its first recording and appends the later
    // ones, which gives the same order that _patch() restores by sorting on first keys.
    for (qsizetype i = 0; i < filtered.size(); ++i) {
        const QVariantMap& m = filtered[i];
        const QString& series = _seriesKey(m.value(QStringLiteral("title")).toString());
        auto at = _grouped.index.constFind(series);
        size_t g;
        if (at == _grouped.index.constEnd()) {
            g = _grouped.groups.size();
            _grouped.index.insert(series, qsizetype(g));
            _grouped.groups.emplace_back(series, QList<QVariantMap>{});
            _keys.emplace_back();
        } else {
            g = size_t(*at);
        }
        _grouped.groups[g].second.push_back(m);
        if (keyed) _keys[g].push_back(order[size_t(i)]);
    }
    _seen = filteredList.changeCount();
    // Without order keys (the likes sort) the groups are worked out afresh each time.
    _full = !keyed;
    return _grouped;
}

ContentListCountsNotifier::ContentListCountsNotifier(ProviderScope& scope) : _scope(scope) {
    connect(&scope.read(contentListProvider), &NotifierBase::changed, this, [this] { _follow(); });
}

void ContentListCountsNotifier::_follow() {
    const auto& list = _scope.read(contentListProvider);
    const auto step = _cursor.step(list);
    if (step == ContentListCursor::Step::none) {
        // These counts already include the change, so applying it again would count it twice; only
        // the readers are told.
        if (_syncedAt == list.changeCount() && !_full) invalidate();
        return;
    }
    if (step == ContentListCursor::Step::whole || _full) {
        _full = true;
        return invalidate();
    }
    const ContentListChange& change = list.lastChange();
    const QList<QVariantMap>& before = list.previous();
    const QList<QVariantMap>& now = list.value();
    // A changed recording is counted out as it was and in as it is now: one that turned erroneous
    // adds 0 and then 1 to the errors.
    auto count = [this](const QVariantMap& m, int delta) {
        content_list_helper::countChipCauses(_counts.causes, m, delta);
        if (content_list_helper::hasRecordError(m)) _counts.errors += delta;
    };
    for (const qsizetype i : change.removed)
        if (i < before.size()) count(before[i], -1);
    for (const qsizetype i : change.replaced) {
        if (i < before.size()) count(before[i], -1);
        if (i < now.size()) count(now[i], 1);
    }
    for (qsizetype i = change.appendedFrom; i < now.size(); ++i) count(now[i], 1);
    _counts.size = now.size();
    invalidate();
}

ContentListCounts ContentListCountsNotifier::compute() const {
    if (!_full) return _counts;
    const auto& list = _scope.read(contentListProvider);
    // Emptied first, as the loop below adds to whatever is there.
    _counts = {};
    for (const QVariantMap& m : list.value()) {
        content_list_helper::countChipCauses(_counts.causes, m, 1);
        if (content_list_helper::hasRecordError(m)) ++_counts.errors;
    }
    _counts.size = list.value().size();
    _full = false;
    _cursor.sync(list);
    _syncedAt = list.changeCount();
    return _counts;
}

GroupContentsNotifier::GroupContentsNotifier(ProviderScope& scope, QString key)
    : _scope(scope), _key(std::move(key)) {
    // Passes staleness on at once; waiting for changed would leave value() returning the old group
    // until the next loop turn.
    connect(&scope.read(groupedContentListByTitleProvider), &DerivedNotifierBase::invalidated, this,
            [this] { invalidate(); });
}

QList<QVariantMap> GroupContentsNotifier::compute() const {
    const auto* group = _scope.read(groupedContentListByTitleProvider).value().find(_key);
    // In the title view the only key is "ALL", so a series key gives an empty list there.
    return group ? *group : QList<QVariantMap>{};
}

size_t qHash(const SelectionId& id, size_t seed) {
    // The leading 1 or 2 keeps the kinds apart, and only the field the kind uses is hashed.
    // Equality compares all the fields, so equal ids still hash alike.
    return id.kind == SelectionId::Kind::content ? qHashMulti(seed, 1, id.contentKey)
                                                 : qHashMulti(seed, 2, id.seriesKey);
}

SelectedContentIds SelectedContentIds::toggled(const SelectionId& id) const {
    SelectedContentIds out = *this;
    // remove() tells whether the id was there, so one call both tests and removes. _set and _order
    // must change together; toggling A, B, A and A again leaves B, A.
    if (out._set.remove(id)) {
        out._order.removeOne(id);
    } else {
        out._set.insert(id);
        out._order.push_back(id);
    }
    return out;
}

}  // namespace korvane::store
