/*
 * Finds what a detail page lists as related: ids of guide programmes from one asynchronous index
 * search, and recordings filtered out of the content list. The constructor queues the first run of
 * each to the event loop, and a change of the content list filters the recordings again. The
 * search leaves only ids in _epgIds; relatedEpgAt turns a position in that vector into a
 * programme, reading a block of rows when no block at hand covers it. The changed signal carries
 * no data, so a listener asks for both lists again.
 */
#include "detail/related_items.h"

#include "core/logger.h"
#include "detail/item_detail_model.h"
#include "store/store_providers.h"

#include <QPointer>
#include <QTimer>
#include "dovur/v1/dovur.pb.h"
#include "store/db/map_value.h"
#include "store/recordings/content_format.h"

#include <optional>

namespace korvane::detail {

using reservations::ItemType;

namespace {

// An integer of the page's map; none when absent or not an integer.
std::optional<qint64> integerOf(const QVariantMap& item, const QString& key) {
    if (store::map_value::isAbsent(item, key)) return std::nullopt;
    // A value of another type ends as none here, so callers can tell an unusable id from a real 0.
    if (!store::map_value::isInteger(item.value(key))) return std::nullopt;
    return store::map_value::integer(item, key, 0);
}

std::optional<qint64> pageEventId(const QVariantMap& item) {
    // The presence of the key decides, not its value: an "event_id" of the wrong type gives none
    // and does not fall through to "origin".
    if (item.contains(QStringLiteral("event_id")))
        return integerOf(item, QStringLiteral("event_id"));
    const auto origin = item.constFind(QStringLiteral("origin"));
    if (origin == item.constEnd()) return 0;
    // The cast below reads the variant's raw storage, which is valid only when the stored type is
    // exactly this message.
    if (origin->metaType() != QMetaType::fromType<dovur::v1::VideoBroadcastProp>())
        return std::nullopt;
    const auto* o = static_cast<const dovur::v1::VideoBroadcastProp*>(origin->constData());
    return static_cast<qint64>(o->stream().krpresenteventid());
}

QString textOf(const QVariantMap& m, const QString& key) {
    try {
        return store::map_value::textOrNumber(m, key);
    } catch (const std::exception&) {
        // A value that cannot be read as text compares as an empty string, so one odd map does not
        // stop the whole filter.
        return {};
    }
}

}  // namespace

QString relatedGroupName(const QString& title) { return store::extractGroupName(title, 11); }

bool relatedGuideSearchRuns(ItemType type, bool tunerlessMode) {
    switch (type) {
        case ItemType::channelProgram:
        case ItemType::recProgram:
            return true;
        default:
            return !tunerlessMode;
    }
}

std::optional<store::search_index::BroadcastKey> relatedEpgExcluded(ItemType type,
                                                                    const QVariantMap& item) {
    if (type != ItemType::channelProgram) return std::nullopt;
    const auto source = integerOf(item, QStringLiteral("source"));
    const auto network = integerOf(item, QStringLiteral("network_id"));
    const auto service = integerOf(item, QStringLiteral("service_id"));
    const auto ts = integerOf(item, QStringLiteral("ts_id"));
    const auto event = pageEventId(item);
    if (!source || !network || !service || !ts || !event) return std::nullopt;
    return store::search_index::BroadcastKey{*source, *network, *service, *ts, *event};
}

QList<QVariantMap> relatedContents(ItemType type, const QVariantMap& item,
                                   const QList<QVariantMap>& contents, const QString& groupName) {
    // A map without a title matches no key, not even the empty one.
    QList<QVariantMap> titled;
    for (const QVariantMap& m : contents)
        if (m.value(QStringLiteral("title")).metaType() == QMetaType::fromType<QString>())
            titled << m;
    QList<QVariantMap> found =
        store::ContentHelper::searchContentFromOriginalList(titled, groupName);
    if (type != ItemType::recProgram || found.isEmpty()) return found;
    const QString key = textOf(item, QStringLiteral("key"));
    const QString title = textOf(item, QStringLiteral("title"));
    QList<QVariantMap> out;
    for (const QVariantMap& m : found) {
        // Both fields must match. On the page of key 12, title "A", the map 12/"A" is dropped,
        // while 13/"A" and 12/"B" stay.
        if (textOf(m, QStringLiteral("key")) == key && textOf(m, QStringLiteral("title")) == title)
            continue;
        out << m;
    }
    return out;
}

RelatedItems::RelatedItems(ProviderScope& scope, Page page,
                           std::function<store::LocalSearchIndex*()> index,
                           std::function<QDateTime()> now, QObject* parent)
    : QObject(parent),
      _scope(scope),
      _page(std::move(page)),
      _indexOf(std::move(index)),
      _now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {
    QPointer<RelatedItems> self(this);
    auto& list = _scope.read(contentListProvider);
    list.listen(this, [self](const QList<QVariantMap>& contents) {
        if (self) self->_updateRelatedContentList(contents);
    });
    if (relatedGuideSearchRuns(_page.itemType, _page.tunerlessMode)) {
        // A zero timer runs from the event loop, after the constructor has returned, so whoever
        // creates this object can connect to changed() before the first result.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_updateRelatedData();
        });
    }
    QTimer::singleShot(0, this, [self] {
        // Takes the list's present value once, without waiting for a change. The scope can be
        // disposed before the timer fires, so that is checked before the read.
        if (self && !self->_scope.isDisposed())
            self->_updateRelatedContentList(self->_scope.read(contentListProvider).value());
    });
}

// The searcher goes first: its search still running is cancelled and answers into nothing.
RelatedItems::~RelatedItems() = default;

void RelatedItems::_updateRelatedData() {
    store::LocalSearchIndex* index = _indexOf ? _indexOf() : nullptr;
    if (!index) {
        // Without an index the search counts as answered with no programmes, and changed() is not
        // emitted for it.
        _searched = true;
        return;
    }
    _index = index;
    _searcher = std::make_unique<store::LocalSearcher>(*index);
    const store::SeriesSearch query{relatedGroupName(_page.title),
                                    relatedEpgExcluded(_page.itemType, _page.item), _now()};
    _searcher->searchSeries(query).whenDone(this, [this](const Future<std::vector<qint64>>& done) {
        // Set before the result is taken, because value() throws for a failed search and that too
        // counts as answered.
        _searched = true;
        try {
            _epgIds = done.value();
        } catch (const store::SearchSuperseded&) {
            return;
        } catch (const std::exception& e) {
            // The row stays away; the page goes on.
            Logger::e(QStringLiteral("related search failed: %1").arg(QString::fromUtf8(e.what())),
                      kLogCategory);
            return;
        }
        // Blocks are stored by position in the id list, so rows read for earlier ids would be
        // wrong for the new ones.
        _epgReads.clear();
        if (!_epgIds.empty()) emit changed();
    });
}

// Looks for a kept block that covers the position, and otherwise reads one and puts it at the
// front. Either way the answer comes from the front block, and an empty place in it means none.
std::optional<store::VideoEPGInfoEntity> RelatedItems::relatedEpgAt(std::size_t index) {
    if (index >= _epgIds.size()) return std::nullopt;
    for (auto it = _epgReads.begin(); it != _epgReads.end(); ++it) {
        if (index < it->first || index >= it->first + it->rows.size()) continue;
        // Moves the block just used to the front, so that the back is the one unused for longest.
        // It is moved out before the erase, which invalidates the iterator.
        if (it != _epgReads.begin()) {
            EpgRead used = std::move(*it);
            _epgReads.erase(it);
            _epgReads.push_front(std::move(used));
        }
        return _epgReads.front().rows[index - _epgReads.front().first];
    }
    if (!_index) return std::nullopt;
    EpgRead read;
    // Blocks start at multiples of 24, so they never overlap. For index 30 the block starts at 24,
    // and with 40 ids in all it holds min(24, 16) = 16 rows.
    read.first = index - index % kEpgRowsPerRead;
    const std::size_t count = std::min(kEpgRowsPerRead, _epgIds.size() - read.first);
    read.rows.resize(count);
    try {
        // By id: a record gone since the search leaves its place empty.
        for (store::VideoEPGInfoEntity& e : _index->guideRows(_epgIds, read.first, count)) {
            for (std::size_t i = 0; i < count; ++i) {
                // Rows are matched by id, so their order and number need not agree with the ids
                // asked for. Skipping filled places lets a repeated id fill its next place, and
                // the break keeps the moved-from entity from being compared again.
                if (_epgIds[read.first + i] == e.id && !read.rows[i]) {
                    read.rows[i] = std::move(e);
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("related programmes cannot be read: %1")
                      .arg(QString::fromUtf8(e.what())),
                  kLogCategory);
        // A failed read is not kept, so the next request for this position tries the store again.
        return std::nullopt;
    }
    _epgReads.push_front(std::move(read));
    if (_epgReads.size() > kEpgReadsKept) _epgReads.pop_back();
    return _epgReads.front().rows[index - _epgReads.front().first];
}

void RelatedItems::_updateRelatedContentList(const QList<QVariantMap>& contents) {
    _contents = detail::relatedContents(_page.itemType, _page.item, contents,
                                        relatedGroupName(_page.title));
    emit changed();
}

}  // namespace korvane::detail
