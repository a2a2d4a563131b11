/*
 * Turns lists of recording maps into what the library shows: filtered, sorted, grouped by series,
 * counted for the chips or compared with an earlier list. The functions keep no state; likes come
 * in through a lookup passed by the caller. The usual path is `filteredContentList`, which applies
 * `passesCondition` to each map and hands the survivors to `sortByMode`, and then
 * `groupedContentList` on that result. Sorting works on small keys paired with positions, and the
 * maps are copied over in the new order only at the end, sharing their data with the input.
 */
#include "store/recordings/content_list_helper.h"

#include "store/channels/channel_helper.h"
#include "store/db/map_value.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/recording_actions.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace korvane::store::content_list_helper {

namespace {

const QString kStart = QStringLiteral("start_time");

QDateTime startOf(const QVariantMap& m) { return m.value(kStart).toDateTime(); }

// Strict, so two equal starts give false both ways: a stable sort then keeps their order, and the
// scan in `getGroupTitle` keeps the first one it met.
bool newerFirst(const QVariantMap& a, const QVariantMap& b) { return startOf(a) > startOf(b); }

}  // namespace

qint64 calcLikes(const QVariantMap& map, const LikesLookup& likes) {
    // Calling an empty `std::function` throws, and the sorts pass on the default `{}` lookup, so
    // an absent one has to count as no likes.
    if (!likes) return 0;
    const auto entry = likes(map);
    if (!entry) return 0;
    return entry->value(QStringLiteral("likes")).toLongLong();
}

namespace {

// Sorts by a key worked out once per map (not once per comparison): the start as
// milliseconds, none before every start.
QList<QVariantMap> sortedByStart(const QList<QVariantMap>& list, bool newestFirst) {
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QDateTime t = startOf(list[i]);
        // A missing or unreadable start gets the smallest possible key: such maps come last with
        // newest first, and first with oldest first.
        keyed.emplace_back(t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                           i);
    }
    // Equal starts keep their input order in both directions, so the oldest order is not simply
    // the newest order reversed.
    std::stable_sort(keyed.begin(), keyed.end(), [newestFirst](const auto& a, const auto& b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const auto& k : keyed) out.push_back(list[k.second]);
    return out;
}

}  // namespace

QList<QVariantMap> sortByStartTimeDesc(const QList<QVariantMap>& list) {
    return sortedByStart(list, true);
}

void sortByLikesThenStartTimeDesc(QList<QVariantMap>& list, const LikesLookup& likes) {
    // Likes and starts are read once per map here rather than once per comparison; the cache
    // does not change during a sort, so the order is the same.
    struct Key {
        qint64 likes;
        bool hasStart;
        qint64 start;
        qsizetype index;
    };
    std::vector<Key> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Tests that the key is present, not that its value is a valid date. With equal likes, a
        // map with an unreadable start therefore still comes before a map with no start at all,
        // though both carry the minimum in `start`.
        const bool has = list[i].contains(kStart);
        const QDateTime t = startOf(list[i]);
        keyed.push_back({calcLikes(list[i], likes), has,
                         t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                         i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Key& a, const Key& b) {
        if (a.likes != b.likes) return a.likes > b.likes;
        if (a.hasStart != b.hasStart) return a.hasStart;
        return a.start > b.start;
    });
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const auto& k : keyed) out.push_back(list[k.index]);
    // The caller's list object gets a newly built list. Other holders of the former list share its
    // old data and see no reordering.
    list = std::move(out);
}

QList<QVariantMap> sortByMode(const QList<QVariantMap>& list, ContentSortMode mode,
                              const LikesLookup& likes) {
    switch (mode) {
        case ContentSortMode::newest:
            return sortedByStart(list, true);
        case ContentSortMode::oldest:
            return sortedByStart(list, false);
        case ContentSortMode::mostGood: {
            // The likes sort rearranges the list it is given, so it gets a local copy.
            QList<QVariantMap> out = list;
            sortByLikesThenStartTimeDesc(out, likes);
            return out;
        }
    }
    // Reached only by a value outside the three enumerators; the order is then left as it came.
    return list;
}

QList<QVariantMap> currentlyWatchingList(const QList<QVariantMap>& list) {
    QList<QVariantMap> out;
    for (const QVariantMap& m : list) {
        // Position 0, also the fallback given here for a missing value, means the recording is not
        // being watched.
        const qint64 pos = map_value::integer(m, QStringLiteral("resume_position"), 0);
        if (pos == 0) continue;
        if (m.contains(QStringLiteral("target_duration"))) {
            const qint64 d = map_value::integer(m, QStringLiteral("target_duration"), 0);
            // Drops a recording whose remaining time is within the margin. With a duration of 3600
            // and a position of 3500, 100 seconds remain, so it stays only if the margin is below
            // 100. A missing, zero or negative duration cannot tell how much remains, so the
            // recording stays.
            if (d > 0 && !(d - pos > resumeMarginSeconds(static_cast<double>(d)))) continue;
        }
        out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        // A missing play time reads as 0 and so sorts behind every positive one; ties go to the
        // newer start.
        const qint64 la = a.value(QStringLiteral("last_playing_time")).toLongLong();
        const qint64 lb = b.value(QStringLiteral("last_playing_time")).toLongLong();
        if (la != lb) return la > lb;
        return newerFirst(a, b);
    });
    // Cut after sorting, so the 30 kept are the latest played. The size test matters because
    // `resize` would otherwise pad a shorter list with empty maps.
    if (out.size() > 30) out.resize(30);
    return out;
}

QList<QVariantMap> recentlyRecordedList(const QList<QVariantMap>& list) {
    QList<QVariantMap> out = sortByStartTimeDesc(list);
    if (out.size() > 30) out.resize(30);
    return out;
}

bool passesFilter(const QVariantMap& map, ContentFilter filter) {
    // May be null: the unwatched, protected and genre filters then reject the map, while cloud
    // looks only at the uri.
    const auto* origin = contentOrigin(map);
    switch (filter) {
        case ContentFilter::all:
            return true;
        case ContentFilter::unwatched:
            return origin &&
                   origin->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
        case ContentFilter::cloud:
            return map.value(QStringLiteral("target_uri"))
                .toString()
                .contains(QStringLiteral("cloudrec"));
        case ContentFilter::protected_:
            return origin && origin->krprotection();
        default: {
            if (!origin) return false;
            // The genre filters share this branch. The recording's code is reduced to its major
            // genre, then to a library genre, and must equal the chip's genre; a filter without a
            // genre matches nothing.
            const auto g = genre(filter);
            return g && genreCodeToCategory(majorGenre(origin->stream().krgenrecode())) == *g;
        }
    }
}

std::optional<QList<qsizetype>> changedPositions(const QList<QVariantMap>& now,
                                                 const QList<QVariantMap>& before, qsizetype max) {
    if (now.size() != before.size()) return std::nullopt;
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < now.size(); ++i) {
        // Compares the identity of the shared data, not the contents, so thousands of maps cost
        // one pointer test each. A map rebuilt with equal contents counts as changed.
        if (now[i].isSharedWith(before[i])) continue;
        // Checked before adding: with `max` 2, two differences are returned and the third gives
        // up.
        if (changed.size() == max) return std::nullopt;
        changed.push_back(i);
    }
    return changed;
}

std::optional<QList<qsizetype>> removedPositions(const QList<QVariantMap>& now,
                                                 const QList<QVariantMap>& before) {
    if (now.size() >= before.size()) return std::nullopt;
    QList<qsizetype> gone;
    gone.reserve(before.size() - now.size());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Walks both lists at once, `kept` being the next map of `now` still to be found. For A,
        // B, C, D against A, C, D, B fails to match C and is noted as position 1; the rest match.
        // The bound check covers maps removed from the end, when `now` is already used up.
        if (kept < now.size() && now[kept].isSharedWith(before[i]))
            ++kept;
        else
            gone.push_back(i);
    }
    // Some map of `now` was not found in order, so it was replaced, added or moved, and a list of
    // removals would not describe the change.
    if (kept != now.size()) return std::nullopt;
    return gone;
}

bool passesCondition(const QVariantMap& m, const ContentFilterCondition& condition) {
    // The error-only view replaces the filter chip rather than narrowing it: with it on,
    // `condition.filter` is not looked at.
    if (!condition.showErrorOnly) return passesFilter(m, condition.filter);
    try {
        return ContentWrapper(m).hasError();
    } catch (const RecordTypeError&) {
        return false;
    }
}

QList<QVariantMap> filteredContentList(const QList<QVariantMap>& list,
                                       const ContentFilterCondition& condition,
                                       const LikesLookup& likes) {
    QList<QVariantMap> kept;
    for (const QVariantMap& m : list)
        if (passesCondition(m, condition)) kept.push_back(m);
    // Sorting after filtering means likes are looked up only for maps that are shown.
    return sortByMode(kept, condition.sortMode, likes);
}

void countChipCauses(QList<int>& counts, const QVariantMap& m, int delta) {
    // `counts` is indexed by the enum's value, so it needs an entry for every filter, 16 in all.
    // An unplayed, protected sports recording changes entries 1, 3 and 7. The same map counted
    // with 1 and later with -1 leaves the counts as they were. The entry for `all` is not touched.
    auto count = [&](ContentFilter f) { counts[qsizetype(f)] += delta; };
    if (m.value(QStringLiteral("target_uri")).toString().contains(QStringLiteral("cloudrec")))
        count(ContentFilter::cloud);
    const auto* o = contentOrigin(m);
    if (!o) return;
    if (o->krviewingstate() == dovur::v1::VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED)
        count(ContentFilter::unwatched);
    if (o->krprotection()) count(ContentFilter::protected_);
    // Must agree with `passesFilter`, or a chip's count would differ from the list it opens. A
    // recording of genre `other` has no chip and adds nothing here.
    if (const auto g = fromContentGenre(genreCodeToCategory(majorGenre(o->stream().krgenrecode()))))
        count(*g);
}

bool hasRecordError(const QVariantMap& m) {
    try {
        return ContentWrapper(m).hasError();
    } catch (const std::exception&) {
        return false;
    }
}

SeriesGroups createSeriesList(const QList<QVariantMap>& list) {
    SeriesGroups groups;
    // Holds positions in `groups` rather than pointers, because the vector moves its elements as
    // it grows.
    QHash<QString, size_t> index;
    for (const QVariantMap& m : list) {
        const QString key = extractGroupName(m.value(QStringLiteral("title")).toString());
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            // Taken before the append, when the size is exactly the position the new group will
            // get.
            index.insert(key, groups.size());
            groups.emplace_back(key, QList<QVariantMap>{m});
        } else {
            groups[*it].second.push_back(m);
        }
    }
    return groups;
}

SeriesGroups groupedContentList(const QList<QVariantMap>& filtered, ContentViewMode mode) {
    if (mode == ContentViewMode::series) return createSeriesList(filtered);
    // The group exists even when `filtered` is empty, whereas series mode then returns no groups.
    return {{QStringLiteral("ALL"), filtered}};
}

QList<QVariantMap> groupContentsByKey(const SeriesGroups& groups, const QString& key) {
    for (const auto& [k, list] : groups)
        if (k == key) return list;
    return {};
}

QString getGroupTitle(const QList<QVariantMap>& group) {
    // The newest without reordering the group: the list may be shared with other readers.
    const QVariantMap* newest = nullptr;
    // Points into `group`, which is not modified while the pointer is used. Of equal starts the
    // first map wins.
    for (const QVariantMap& m : group)
        if (!newest || newerFirst(m, *newest)) newest = &m;
    if (!newest) return {};
    QString title;
    try {
        title = ContentWrapper(*newest).title();
    } catch (const RecordTypeError&) {
        title = newest->value(QStringLiteral("title")).toString();
    }
    // A title of 19 UTF-16 units stays whole; one of 20 becomes 19 plus the dots, 22 in all.
    if (title.size() > 19) title = title.left(19) + QStringLiteral("...");
    return title;
}

QList<QVariantMap> contentsInKeyOrder(const QList<QVariantMap>& list) {
    std::vector<std::pair<std::optional<qint64>, qsizetype>> keyed;
    keyed.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariant v = list[i].value(QStringLiteral("key"));
        std::optional<qint64> key;
        if (map_value::isInteger(v)) key = v.toLongLong();
        keyed.emplace_back(key, i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Maps without an integer key compare equal to each other, so the stable sort keeps their
        // order behind the rest: keys 12, none, 3 become 3, 12, none.
        if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
        return a.first.has_value() && *a.first < *b.first;
    });
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const auto& k : keyed) out.push_back(list[k.second]);
    return out;
}

}  // namespace korvane::store::content_list_helper
