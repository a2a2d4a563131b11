#include "store/recordings/content_list_helper.h"

#include "store/channels/channel_helper.h"
#include "store/db/map_value.h"
#include "store/guide/genre_code.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/recording_actions.h"

#include <QHash>

#include <algorithm>

namespace korvane::store::content_list_helper {

namespace {

const QString kStart = QStringLiteral("start_time");

QDateTime startOf(const QVariantMap& m) { return m.value(kStart).toDateTime(); }

bool newerFirst(const QVariantMap& a, const QVariantMap& b) { return startOf(a) > startOf(b); }

}  // namespace

qint64 calcLikes(const QVariantMap& map, const LikesLookup& likes) {
    if (!likes) return 0;
    const auto entry = likes(map);
    if (!entry) return 0;
    return entry->value(QStringLiteral("likes")).toLongLong();
}

QList<QVariantMap> sortByStartTimeDesc(const QList<QVariantMap>& list) {
    QList<QVariantMap> out = list;
    std::stable_sort(out.begin(), out.end(), newerFirst);
    return out;
}

void sortByLikesThenStartTimeDesc(QList<QVariantMap>& list, const LikesLookup& likes) {
    // Likes are read once per map here rather than once per comparison; the cache does not
    // change during a sort, so the order is the same.
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) keyed.emplace_back(calcLikes(list[i], likes), i);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        const bool ha = list[a.second].contains(kStart);
        const bool hb = list[b.second].contains(kStart);
        if (ha != hb) return ha;
        return newerFirst(list[a.second], list[b.second]);
    });
    QList<QVariantMap> out;
    out.reserve(list.size());
    for (const auto& k : keyed) out.push_back(list[k.second]);
    list = std::move(out);
}

QList<QVariantMap> sortByMode(const QList<QVariantMap>& list, ContentSortMode mode,
                              const LikesLookup& likes) {
    QList<QVariantMap> out = list;
    switch (mode) {
        case ContentSortMode::newest:
            std::stable_sort(out.begin(), out.end(), newerFirst);
            break;
        case ContentSortMode::oldest:
            std::stable_sort(
                out.begin(), out.end(),
                [](const QVariantMap& a, const QVariantMap& b) { return startOf(a) < startOf(b); });
            break;
        case ContentSortMode::mostGood:
            sortByLikesThenStartTimeDesc(out, likes);
            break;
    }
    return out;
}

QList<QVariantMap> currentlyWatchingList(const QList<QVariantMap>& list) {
    QList<QVariantMap> out;
    for (const QVariantMap& m : list) {
        const qint64 pos = map_value::integer(m, QStringLiteral("resume_position"), 0);
        if (pos == 0) continue;
        if (m.contains(QStringLiteral("target_duration"))) {
            const qint64 d = map_value::integer(m, QStringLiteral("target_duration"), 0);
            if (d > 0 && !(d - pos > resumeMarginSeconds(static_cast<double>(d)))) continue;
        }
        out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const qint64 la = a.value(QStringLiteral("last_playing_time")).toLongLong();
        const qint64 lb = b.value(QStringLiteral("last_playing_time")).toLongLong();
        if (la != lb) return la > lb;
        return newerFirst(a, b);
    });
    if (out.size() > 30) out.resize(30);
    return out;
}

QList<QVariantMap> recentlyRecordedList(const QList<QVariantMap>& list) {
    QList<QVariantMap> out = sortByStartTimeDesc(list);
    if (out.size() > 30) out.resize(30);
    return out;
}

bool passesFilter(const QVariantMap& map, ContentFilter filter) {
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
            const auto g = genre(filter);
            return g && genreCodeToCategory(majorGenre(origin->stream().krgenrecode())) == *g;
        }
    }
}

QList<QVariantMap> filteredContentList(const QList<QVariantMap>& list,
                                       const ContentFilterCondition& condition,
                                       const LikesLookup& likes) {
    QList<QVariantMap> kept;
    for (const QVariantMap& m : list) {
        if (condition.showErrorOnly) {
            try {
                if (ContentWrapper(m).hasError()) kept.push_back(m);
            } catch (const RecordTypeError&) {
            }
        } else if (passesFilter(m, condition.filter)) {
            kept.push_back(m);
        }
    }
    return sortByMode(kept, condition.sortMode, likes);
}

SeriesGroups createSeriesList(const QList<QVariantMap>& list) {
    SeriesGroups groups;
    QHash<QString, size_t> index;
    for (const QVariantMap& m : list) {
        const QString key = extractGroupName(m.value(QStringLiteral("title")).toString());
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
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
    return {{QStringLiteral("ALL"), filtered}};
}

QList<QVariantMap> groupContentsByKey(const SeriesGroups& groups, const QString& key) {
    for (const auto& [k, list] : groups)
        if (k == key) return list;
    return {};
}

QString getGroupTitle(QList<QVariantMap>& group) {
    std::stable_sort(group.begin(), group.end(), newerFirst);
    if (group.isEmpty()) return {};
    QString title = ContentWrapper(group.first()).title();
    if (title.size() > 19) title = title.left(19) + QStringLiteral("...");
    return title;
}

}  // namespace korvane::store::content_list_helper
