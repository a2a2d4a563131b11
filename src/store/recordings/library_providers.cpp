#include "store/recordings/library_providers.h"

#include "store/recordings/content_format.h"
#include "store/store_providers.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace korvane::store {

std::optional<QVariantMap> ContentLikesReader::likesOf(const QVariantMap&) const {
    return std::nullopt;
}

LikesLookup contentLikesLookup(ProviderScope& scope) {
    const ContentLikesReader* reader = &scope.read(contentLikesReaderProvider);
    return [reader](const QVariantMap& content) { return reader->likesOf(content); };
}

void DerivedNotifierBase::invalidate() {
    _stale = true;
    emit invalidated();
    if (_announcing) return;
    _announcing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _announcing = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

FilteredContentListNotifier::FilteredContentListNotifier(ProviderScope& scope)
    : _scope(scope), _likes(contentLikesLookup(scope)) {
    connect(&scope.read(contentListProvider), &NotifierBase::changed, this,
            [this] { invalidate(); });
    connect(&scope.read(contentFilterConditionProvider), &NotifierBase::changed, this,
            [this] { invalidate(); });
}

namespace {

// At most this many changed recordings are put in place; more are worked out afresh.
constexpr qsizetype kMaxPatched = 32;

// Replaces the map shared with `old` in `list` by `now`; false when it is not there.
bool replaceShared(QList<QVariantMap>& list, const QVariantMap& old, const QVariantMap& now) {
    for (qsizetype j = 0; j < list.size(); ++j) {
        if (!list[j].isSharedWith(old)) continue;
        list[j] = now;
        return true;
    }
    return false;
}

// What makes two maps the same map rather than equal ones: shared maps hold one tree, and so
// one first value. None for an empty map (it has no tree to share).
const void* sharedIdentity(const QVariantMap& m) {
    return m.isEmpty() ? nullptr : static_cast<const void*>(&*m.constBegin());
}

// The maps of `before` that `now` lacks, when `now` is `before` with only those taken out
// (every other map the same one, in the same order); none otherwise or when none was taken.
std::optional<QSet<const void*>> removedMaps(const QList<QVariantMap>& now,
                                             const QList<QVariantMap>& before) {
    const auto positions = content_list_helper::removedPositions(now, before);
    if (!positions) return std::nullopt;
    QSet<const void*> gone;
    gone.reserve(positions->size());
    for (const qsizetype i : *positions) {
        const void* id = sharedIdentity(before[i]);
        if (!id) return std::nullopt;
        gone.insert(id);
    }
    return gone;
}

QList<QVariantMap> without(const QList<QVariantMap>& list, const QSet<const void*>& gone) {
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const QVariantMap& m : list)
        if (!gone.contains(sharedIdentity(m))) out.push_back(m);
    return out;
}

}  // namespace

std::optional<QList<QVariantMap>> FilteredContentListNotifier::_patched(
    const QList<QVariantMap>& input, const ContentFilterCondition& condition) const {
    // Likes are read afresh whenever the likes sort is worked out.
    if (!_lastCondition || !(*_lastCondition == condition) ||
        condition.sortMode == ContentSortMode::mostGood)
        return std::nullopt;
    // Recordings deleted: what is left of the list is still filtered and in order.
    if (const auto gone = removedMaps(input, _lastInput)) return without(_lastOutput, *gone);
    const auto changed = content_list_helper::changedPositions(input, _lastInput, kMaxPatched);
    if (!changed) return std::nullopt;
    QList<QVariantMap> out = _lastOutput;
    const QString key = QStringLiteral("key"), start = QStringLiteral("start_time");
    for (qsizetype i : *changed) {
        const QVariantMap& old = _lastInput[i];
        const QVariantMap& now = input[i];
        if (old.value(key) != now.value(key) || old.value(start) != now.value(start))
            return std::nullopt;
        const bool kept = content_list_helper::passesCondition(now, condition);
        if (kept != content_list_helper::passesCondition(old, condition)) return std::nullopt;
        if (kept && !replaceShared(out, old, now)) return std::nullopt;
    }
    return out;
}

QList<QVariantMap> FilteredContentListNotifier::compute() const {
    const QList<QVariantMap>& input = _scope.read(contentListProvider).value();
    const ContentFilterCondition& condition = _scope.read(contentFilterConditionProvider).value();
    std::optional<QList<QVariantMap>> out = _patched(input, condition);
    if (!out) out = content_list_helper::filteredContentList(input, condition, _likes);
    _lastCondition = condition;
    _lastInput = input;
    _lastOutput = *out;
    return *out;
}

const QList<QVariantMap>* GroupedContents::find(const QString& key) const {
    auto it = index.constFind(key);
    if (it == index.constEnd()) return nullptr;
    return &groups[static_cast<size_t>(*it)].second;
}

GroupedContentListNotifier::GroupedContentListNotifier(ProviderScope& scope) : _scope(scope) {
    connect(&scope.read(filteredContentListProvider), &DerivedNotifierBase::invalidated, this,
            [this] { invalidate(); });
    connect(&scope.read(contentFilterConditionProvider), &NotifierBase::changed, this,
            [this] { invalidate(); });
}

const QString& GroupedContentListNotifier::_seriesKey(const QString& title) const {
    auto known = _seriesKeys.constFind(title);
    if (known == _seriesKeys.constEnd()) known = _seriesKeys.insert(title, extractGroupName(title));
    return *known;
}

std::optional<GroupedContents> GroupedContentListNotifier::_patched(
    const QList<QVariantMap>& filtered, ContentViewMode mode) const {
    if (_lastMode != mode || mode != ContentViewMode::series) return std::nullopt;
    if (const auto gone = removedMaps(filtered, _lastFiltered))
        return _withoutMaps(filtered, *gone);
    const auto changed =
        content_list_helper::changedPositions(filtered, _lastFiltered, kMaxPatched);
    if (!changed) return std::nullopt;
    GroupedContents out = _lastGroups;
    const QString key = QStringLiteral("title");
    for (qsizetype i : *changed) {
        const QVariantMap& old = _lastFiltered[i];
        const QVariantMap& now = filtered[i];
        const QString title = now.value(key).toString();
        if (old.value(key).toString() != title) return std::nullopt;
        auto at = out.index.constFind(_seriesKey(title));
        if (at == out.index.constEnd() ||
            !replaceShared(out.groups[static_cast<size_t>(*at)].second, old, now))
            return std::nullopt;
    }
    return out;
}

GroupedContents GroupedContentListNotifier::_withoutMaps(const QList<QVariantMap>& filtered,
                                                         const QSet<const void*>& gone) const {
    // Each series loses its deleted recordings; a series with none left goes. A series that
    // lost its first recording may now first appear later in the list: the series are put
    // in the order of their first recordings again.
    std::vector<std::pair<QString, QList<QVariantMap>>> kept;
    kept.reserve(_lastGroups.groups.size());
    bool firstsLost = false;
    for (const auto& [key, items] : _lastGroups.groups) {
        QList<QVariantMap> left = without(items, gone);
        if (left.isEmpty()) continue;
        firstsLost = firstsLost || !left.first().isSharedWith(items.first());
        kept.emplace_back(key, std::move(left));
    }
    if (firstsLost) {
        QHash<const void*, qsizetype> place;
        place.reserve(filtered.size());
        for (qsizetype i = 0; i < filtered.size(); ++i)
            place.insert(sharedIdentity(filtered[i]), i);
        std::stable_sort(kept.begin(), kept.end(), [&place](const auto& a, const auto& b) {
            return place.value(sharedIdentity(a.second.first())) <
                   place.value(sharedIdentity(b.second.first()));
        });
    }
    GroupedContents out;
    out.groups.reserve(kept.size());
    for (auto& group : kept) {
        out.index.insert(group.first, static_cast<qsizetype>(out.groups.size()));
        out.groups.push_back(std::move(group));
    }
    return out;
}

GroupedContents GroupedContentListNotifier::compute() const {
    const QList<QVariantMap>& filtered = _scope.read(filteredContentListProvider).value();
    const ContentViewMode mode = _scope.read(contentFilterConditionProvider).value().viewMode;
    GroupedContents out;
    if (mode == ContentViewMode::title) {
        out.groups.emplace_back(QStringLiteral("ALL"), filtered);
        out.index.insert(QStringLiteral("ALL"), 0);
    } else if (auto patched = _patched(filtered, mode)) {
        out = std::move(*patched);
    } else {
        // Keys of titles that left the list are dropped once they outnumber the list itself.
        if (_seriesKeys.size() > 2 * filtered.size() + 1024) _seriesKeys.clear();
        for (const QVariantMap& m : filtered) {
            const QString& series = _seriesKey(m.value(QStringLiteral("title")).toString());
            auto at = out.index.constFind(series);
            if (at == out.index.constEnd()) {
                out.index.insert(series, static_cast<qsizetype>(out.groups.size()));
                out.groups.emplace_back(series, QList<QVariantMap>{m});
            } else {
                out.groups[static_cast<size_t>(*at)].second.push_back(m);
            }
        }
    }
    _lastMode = mode;
    _lastFiltered = filtered;
    _lastGroups = out;
    return out;
}

GroupContentsNotifier::GroupContentsNotifier(ProviderScope& scope, QString key)
    : _scope(scope), _key(std::move(key)) {
    connect(&scope.read(groupedContentListByTitleProvider), &DerivedNotifierBase::invalidated, this,
            [this] { invalidate(); });
}

QList<QVariantMap> GroupContentsNotifier::compute() const {
    const auto* group = _scope.read(groupedContentListByTitleProvider).value().find(_key);
    return group ? *group : QList<QVariantMap>{};
}

size_t qHash(const SelectionId& id, size_t seed) {
    return id.kind == SelectionId::Kind::content ? qHashMulti(seed, 1, id.contentKey)
                                                 : qHashMulti(seed, 2, id.seriesKey);
}

SelectedContentIds SelectedContentIds::toggled(const SelectionId& id) const {
    SelectedContentIds out = *this;
    if (out._set.remove(id)) {
        out._order.removeOne(id);
    } else {
        out._set.insert(id);
        out._order.push_back(id);
    }
    return out;
}

}  // namespace korvane::store
