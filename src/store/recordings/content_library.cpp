#include "store/recordings/content_library.h"

#include "store/db/map_value.h"
#include "store/guide/genre_code.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace korvane::store {

namespace {

const QString kKey = QStringLiteral("key");

// A comparable form of a "key" value; none for an absent or null key.
std::optional<QString> identity(const QVariantMap& map) {
    if (map_value::isAbsent(map, kKey)) return std::nullopt;
    const QVariant v = map.value(kKey);
    if (map_value::isInteger(v)) return QStringLiteral("i:") + QString::number(v.toLongLong());
    // A content id may also arrive as its decimal text (a stored record's key): the same id.
    bool numeric = false;
    const qlonglong id = v.toString().toLongLong(&numeric);
    if (numeric) return QStringLiteral("i:") + QString::number(id);
    return QStringLiteral("t:") + v.toString();
}

bool hasValidThumbnail(const QVariantMap& map) {
    const QVariant valid = map.value(QStringLiteral("thumbnail_valid"));
    return valid.metaType().id() == QMetaType::Bool && valid.toBool() &&
           !map.value(QStringLiteral("thumbnail_base64")).toString().isEmpty();
}

class OrderedByKey {
  public:
    void put(const QString& key, const QVariantMap& map) {
        const auto it = _index.constFind(key);
        if (it == _index.constEnd()) {
            _index.insert(key, _values.size());
            _values.append(map);
        } else {
            _values[*it] = map;
        }
    }
    [[nodiscard]] const QVariantMap* find(const QString& key) const {
        const auto it = _index.constFind(key);
        return it == _index.constEnd() ? nullptr : &_values[*it];
    }
    [[nodiscard]] QList<QVariantMap> values() const { return _values; }

  private:
    QHash<QString, qsizetype> _index;
    QList<QVariantMap> _values;
};

}  // namespace

QString toString(ContentViewMode v) {
    return v == ContentViewMode::series ? QStringLiteral("ContentViewMode.series")
                                        : QStringLiteral("ContentViewMode.title");
}

QString toString(ContentSortMode v) {
    switch (v) {
        case ContentSortMode::newest:
            return QStringLiteral("ContentSortMode.newest");
        case ContentSortMode::oldest:
            return QStringLiteral("ContentSortMode.oldest");
        case ContentSortMode::mostGood:
            return QStringLiteral("ContentSortMode.mostGood");
    }
    return {};
}

QString toString(ContentFilter v) {
    static const char* const names[] = {
        "all",   "unwatched", "cloud", "protected", "anime",       "variety", "drama", "sports",
        "movie", "music",     "news",  "info",      "documentary", "theater", "hobby", "welfare"};
    return QStringLiteral("ContentFilter.") + QLatin1String(names[static_cast<int>(v)]);
}

QString toString(ContentGenre v) {
    static const char* const names[] = {"all",         "unwatched", "anime", "variety", "sports",
                                        "drama",       "movie",     "music", "news",    "info",
                                        "documentary", "theater",   "hobby", "welfare", "other"};
    return QStringLiteral("ContentGenre.") + QLatin1String(names[static_cast<int>(v)]);
}

QString label(ContentSortMode v) {
    switch (v) {
        case ContentSortMode::newest:
            return QStringLiteral("新しい順");
        case ContentSortMode::oldest:
            return QStringLiteral("古い順");
        case ContentSortMode::mostGood:
            return QStringLiteral("Goodが多い順");
    }
    return {};
}

std::optional<ContentGenre> genre(ContentFilter filter) {
    switch (filter) {
        case ContentFilter::anime:
            return ContentGenre::anime;
        case ContentFilter::variety:
            return ContentGenre::variety;
        case ContentFilter::drama:
            return ContentGenre::drama;
        case ContentFilter::sports:
            return ContentGenre::sports;
        case ContentFilter::movie:
            return ContentGenre::movie;
        case ContentFilter::music:
            return ContentGenre::music;
        case ContentFilter::news:
            return ContentGenre::news;
        case ContentFilter::info:
            return ContentGenre::info;
        case ContentFilter::documentary:
            return ContentGenre::documentary;
        case ContentFilter::theater:
            return ContentGenre::theater;
        case ContentFilter::hobby:
            return ContentGenre::hobby;
        case ContentFilter::welfare:
            return ContentGenre::welfare;
        case ContentFilter::all:
        case ContentFilter::unwatched:
        case ContentFilter::cloud:
        case ContentFilter::protected_:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ContentFilter> fromContentGenre(ContentGenre g) {
    switch (g) {
        case ContentGenre::anime:
            return ContentFilter::anime;
        case ContentGenre::variety:
            return ContentFilter::variety;
        case ContentGenre::drama:
            return ContentFilter::drama;
        case ContentGenre::sports:
            return ContentFilter::sports;
        case ContentGenre::movie:
            return ContentFilter::movie;
        case ContentGenre::music:
            return ContentFilter::music;
        case ContentGenre::news:
            return ContentFilter::news;
        case ContentGenre::info:
            return ContentFilter::info;
        case ContentGenre::documentary:
            return ContentFilter::documentary;
        case ContentGenre::theater:
            return ContentFilter::theater;
        case ContentGenre::hobby:
            return ContentFilter::hobby;
        case ContentGenre::welfare:
            return ContentFilter::welfare;
        case ContentGenre::all:
        case ContentGenre::unwatched:
        case ContentGenre::other:
            return std::nullopt;
    }
    return std::nullopt;
}

ContentGenre genreCodeToCategory(int majorGenre) {
    static const ContentGenre table[] = {
        ContentGenre::news,    ContentGenre::sports, ContentGenre::info,
        ContentGenre::drama,   ContentGenre::music,  ContentGenre::variety,
        ContentGenre::movie,   ContentGenre::anime,  ContentGenre::documentary,
        ContentGenre::theater, ContentGenre::hobby,  ContentGenre::welfare,
    };
    if (majorGenre >= 0 && majorGenre < 12) return table[majorGenre];
    return ContentGenre::other;
}

QString genreCategoryToString(ContentGenre g) {
    switch (g) {
        case ContentGenre::news:
            return QStringLiteral("ニュース／報道");
        case ContentGenre::sports:
            return QStringLiteral("スポーツ");
        case ContentGenre::info:
            return QStringLiteral("情報／ワイドショー");
        case ContentGenre::drama:
            return QStringLiteral("ドラマ");
        case ContentGenre::music:
            return QStringLiteral("音楽");
        case ContentGenre::variety:
            return QStringLiteral("バラエティ");
        case ContentGenre::movie:
            return QStringLiteral("映画");
        case ContentGenre::anime:
            return QStringLiteral("アニメ／特撮");
        case ContentGenre::documentary:
            return QStringLiteral("ドキュメンタリー／教養");
        case ContentGenre::theater:
            return QStringLiteral("劇場／公演");
        case ContentGenre::hobby:
            return QStringLiteral("趣味／教育");
        case ContentGenre::welfare:
            return QStringLiteral("福祉");
        case ContentGenre::other:
            return QStringLiteral("未定義");
        case ContentGenre::all:
            return QStringLiteral("すべて");
        case ContentGenre::unwatched:
            return QStringLiteral("未視聴");
    }
    return {};
}

std::optional<QString> majorGenreName(qint64 major) {
    if (major < 0 || major > kUndefinedMajorGenre) return std::nullopt;
    return genreCategoryToString(genreCodeToCategory(static_cast<int>(major)));
}

QString genreNameOfCode(qint64 genreCode) { return *majorGenreName(majorGenre(genreCode)); }

QString tunerGenreNameOfCode(qint64 genreCode) {
    const int major = majorGenre(genreCode);
    return major == kUndefinedMajorGenre ? QStringLiteral("不明") : *majorGenreName(major);
}

ContentFilterCondition ContentFilterCondition::copyWith(std::optional<ContentFilter> f,
                                                        std::optional<bool> errorOnly,
                                                        std::optional<ContentSortMode> sort,
                                                        std::optional<ContentViewMode> view) const {
    ContentFilterCondition c = *this;
    if (f) c.filter = *f;
    if (errorOnly) c.showErrorOnly = *errorOnly;
    if (sort) c.sortMode = *sort;
    if (view) c.viewMode = *view;
    return c;
}

QList<QVariantMap> mergeContentList(const QList<QVariantMap>& current,
                                    const QList<QVariantMap>& incoming) {
    OrderedByKey merged;
    for (const QVariantMap& entry : current) {
        if (const auto key = identity(entry)) merged.put(*key, entry);
    }
    for (QVariantMap map : incoming) {
        const auto key = identity(map);
        if (!key) continue;
        if (const QVariantMap* old = merged.find(*key); old && hasValidThumbnail(*old)) {
            map.insert(QStringLiteral("thumbnail_base64"),
                       old->value(QStringLiteral("thumbnail_base64")));
        }
        merged.put(*key, map);
    }
    return merged.values();
}

ContentListCursor::Step ContentListCursor::step(const ContentListNotifier& list) {
    const quint64 now = list.changeCount() + 1;  // 0 stands for nothing seen yet
    if (now == _seen) return Step::none;
    const bool next = _seen != 0 && now == _seen + 1;
    _seen = now;
    return next && !list.lastChange().whole ? Step::patch : Step::whole;
}

void ContentListCursor::sync(const ContentListNotifier& list) { _seen = list.changeCount() + 1; }

ContentListNotifier::ContentListNotifier() {
    // First of the listeners: whoever looks a key up while the change is announced already
    // looks in the new list, and a change made through `set` is a whole one.
    connect(this, &NotifierBase::changed, this, [this] {
        ++_generation;
        if (!_describing) _change = ContentListChange{};
        _describing = false;
    });
}

void ContentListNotifier::_publish(QList<QVariantMap> next, ContentListChange change) {
    change.whole = false;
    _change = std::move(change);
    _describing = true;
    _previous = std::exchange(_value, std::move(next));
    emit changed();
}

void ContentListNotifier::addItem(const QVariantMap& item) {
    QList<QVariantMap> next = _value;
    next.append(item);
    const bool indexed = _indexIsCurrent();
    if (indexed) {
        if (const auto id = identity(item)) {
            if (_positions.contains(*id))
                _indexedUnique = false;
            else
                _positions.insert(*id, _value.size());
        } else {
            _indexedAllKeyed = false;
        }
    }
    ContentListChange change;
    change.appendedFrom = _value.size();
    const quint64 before = _generation;
    _publish(std::move(next), std::move(change));
    if (indexed) _keepIndexAfter(before);
}

void ContentListNotifier::removeItem(const QVariant& key) { removeItems({key}); }

void ContentListNotifier::removeItems(const QList<QVariant>& keys) {
    QSet<QString> wanted;
    bool keyless = false;  // a null key removes the maps that have none
    for (const QVariant& key : keys) {
        QVariantMap probe;
        probe.insert(kKey, key);
        if (const auto id = identity(probe))
            wanted.insert(*id);
        else
            keyless = true;
    }
    if (wanted.isEmpty() && !keyless) return;
    _index();
    QList<qsizetype> gone;
    if (keyless || !_indexedUnique) {
        for (qsizetype i = 0; i < _value.size(); ++i) {
            const auto id = identity(_value[i]);
            if (id ? wanted.contains(*id) : keyless) gone.push_back(i);
        }
    } else {
        // Each key's map is found by its position: no key of the thousands of others is read.
        gone.reserve(wanted.size());
        for (const QString& id : std::as_const(wanted)) {
            const auto it = _positions.constFind(id);
            if (it != _positions.constEnd()) gone.push_back(*it);
        }
        std::sort(gone.begin(), gone.end());
    }
    if (gone.isEmpty()) return;
    QList<QVariantMap> next;
    next.reserve(_value.size() - gone.size());
    qsizetype from = 0;
    for (const qsizetype at : std::as_const(gone)) {
        next.append(_value.constBegin() + from, _value.constBegin() + at);
        from = at + 1;
    }
    next.append(_value.constBegin() + from, _value.constEnd());
    const bool keepIndex = !keyless && _indexedUnique;
    if (keepIndex) {
        for (const QString& id : std::as_const(wanted)) _positions.remove(id);
        // Every later map moved up by the number of removed maps before it.
        for (auto it = _positions.begin(); it != _positions.end(); ++it)
            *it -= std::lower_bound(gone.constBegin(), gone.constEnd(), *it) - gone.constBegin();
    }
    ContentListChange change;
    change.removed = std::move(gone);
    change.appendedFrom = next.size();
    const quint64 before = _generation;
    _publish(std::move(next), std::move(change));
    if (keepIndex) _keepIndexAfter(before);
}

bool ContentListNotifier::_indexIsCurrent() const {
    return _indexedGeneration == _generation && _indexedData == _value.constData() &&
           _indexedSize == _value.size();
}

void ContentListNotifier::_index() const {
    if (_indexIsCurrent()) return;
    _positions.clear();
    _positions.reserve(_value.size());
    _indexedUnique = true;
    _indexedAllKeyed = true;
    for (qsizetype i = 0; i < _value.size(); ++i) {
        const auto key = identity(_value[i]);
        if (!key) {
            _indexedAllKeyed = false;
            continue;
        }
        if (_positions.contains(*key))
            _indexedUnique = false;
        else
            _positions.insert(*key, i);
    }
    _indexedData = _value.constData();
    _indexedSize = _value.size();
    _indexedGeneration = _generation;
}

void ContentListNotifier::_keepIndexAfter(quint64 generationBefore) {
    if (_generation != generationBefore + 1) return;
    _indexedData = _value.constData();
    _indexedSize = _value.size();
    _indexedGeneration = _generation;
}

qsizetype ContentListNotifier::_positionOf(const QString& wanted) const {
    _index();
    // A position is trusted only when the map there still has that identity.
    const auto it = _positions.constFind(wanted);
    if (it == _positions.constEnd() || *it >= _value.size()) return -1;
    return identity(_value[*it]) == wanted ? *it : -1;
}

void ContentListNotifier::updateEntry(const QVariantMap& item) {
    const auto wanted = identity(item);
    qsizetype at = -1;
    if (wanted) {
        at = _positionOf(*wanted);
    } else {
        for (qsizetype i = 0; i < _value.size() && at < 0; ++i)
            if (!identity(_value[i])) at = i;
    }
    if (at < 0) return;
    // The same map again changes nothing.
    if (_value[at] == item) return;
    QList<QVariantMap> next = _value;
    next[at] = item;
    const bool indexed = _indexIsCurrent();
    ContentListChange change;
    change.replaced = {at};
    change.appendedFrom = next.size();
    const quint64 before = _generation;
    _publish(std::move(next), std::move(change));
    // Every map kept its identity and place: the positions hold for the new list.
    if (indexed) _keepIndexAfter(before);
}

const QVariantMap* ContentListNotifier::entryWithKey(const QVariant& key) const {
    QVariantMap probe;
    probe.insert(kKey, key);
    const auto wanted = identity(probe);
    if (!wanted) return nullptr;
    const qsizetype at = _positionOf(*wanted);
    return at >= 0 ? &_value[at] : nullptr;
}

void ContentListNotifier::mergeList(const QList<QVariantMap>& items) {
    _index();
    if (!_indexedUnique || !_indexedAllKeyed) {
        // Not in the merge's form (an entry without a key, a key twice): merged afresh.
        set(mergeContentList(_value, items));
        return;
    }
    // Each page finds its recordings' places through the positions, which then take in
    // the appended ones: a page costs its own maps, not the whole list.
    QList<QVariantMap> next = _value;
    ContentListChange change;
    const qsizetype oldSize = _value.size();
    for (QVariantMap map : items) {
        const auto key = identity(map);
        if (!key) continue;
        const auto it = _positions.constFind(*key);
        if (it == _positions.constEnd()) {
            _positions.insert(*key, next.size());
            next.append(std::move(map));
            continue;
        }
        const QVariantMap& old = next.at(*it);
        if (hasValidThumbnail(old))
            map.insert(QStringLiteral("thumbnail_base64"),
                       old.value(QStringLiteral("thumbnail_base64")));
        if (map == old) continue;
        if (*it < oldSize) change.replaced.push_back(*it);
        next[*it] = std::move(map);
    }
    if (change.replaced.isEmpty() && next.size() == oldSize) return;
    std::sort(change.replaced.begin(), change.replaced.end());
    change.replaced.erase(std::unique(change.replaced.begin(), change.replaced.end()),
                          change.replaced.end());
    change.appendedFrom = oldSize;
    const quint64 before = _generation;
    _publish(std::move(next), std::move(change));
    _keepIndexAfter(before);
}

void ContentListNotifier::expectSize(qint64 total) {
    const auto room = static_cast<qsizetype>(std::min<qint64>(total, kMostExpected));
    _index();
    if (room > _positions.capacity()) _positions.reserve(room);
}

void ContentListNotifier::replaceWithAnswer(const ContentListAnswer& answer) {
    // Merged into an empty list with the current entries' thumbnails carried over.
    OrderedByKey current;
    for (const QVariantMap& entry : _value) {
        if (const auto key = identity(entry)) current.put(*key, entry);
    }
    OrderedByKey next;
    for (QVariantMap map : answer.items()) {
        const auto key = identity(map);
        if (!key) continue;
        if (const QVariantMap* old = current.find(*key); old && hasValidThumbnail(*old)) {
            map.insert(QStringLiteral("thumbnail_base64"),
                       old->value(QStringLiteral("thumbnail_base64")));
        }
        next.put(*key, map);
    }
    set(next.values());
}

}  // namespace korvane::store
