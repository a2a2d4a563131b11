#include "detail/related_items.h"

#include "core/logger.h"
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
    if (!store::map_value::isInteger(item.value(key))) return std::nullopt;
    return store::map_value::integer(item, key, 0);
}

std::optional<qint64> pageEventId(const QVariantMap& item) {
    if (item.contains(QStringLiteral("event_id")))
        return integerOf(item, QStringLiteral("event_id"));
    const auto origin = item.constFind(QStringLiteral("origin"));
    if (origin == item.constEnd()) return 0;
    if (origin->metaType() != QMetaType::fromType<dovur::v1::VideoBroadcastProp>())
        return std::nullopt;
    const auto* o = static_cast<const dovur::v1::VideoBroadcastProp*>(origin->constData());
    return static_cast<qint64>(o->stream().krpresenteventid());
}

QString textOf(const QVariantMap& m, const QString& key) {
    try {
        return store::map_value::textOrNumber(m, key);
    } catch (const std::exception&) {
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

std::vector<store::VideoEPGInfoEntity> searchRelatedEpg(store::ContentHelper& helper,
                                                        const QString& groupName,
                                                        const QDateTime& now) {
    return helper.searchEpgInfo(groupName, now);
}

std::vector<store::VideoEPGInfoEntity> relatedEpgItems(
    ItemType type, const QVariantMap& item, std::vector<store::VideoEPGInfoEntity> found) {
    if (type != ItemType::channelProgram) return found;
    const auto source = integerOf(item, QStringLiteral("source"));
    const auto network = integerOf(item, QStringLiteral("network_id"));
    const auto service = integerOf(item, QStringLiteral("service_id"));
    const auto ts = integerOf(item, QStringLiteral("ts_id"));
    const auto event = pageEventId(item);
    if (!source || !network || !service || !ts || !event) return found;
    std::vector<store::VideoEPGInfoEntity> out;
    out.reserve(found.size());
    for (auto& e : found) {
        const bool same = e.stream && e.waveType == *source && e.stream->krNetworkId == *network &&
                          e.stream->krServiceId == *service && e.stream->krTsId == *ts &&
                          e.eventId == *event;
        if (!same) out.push_back(std::move(e));
    }
    return out;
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
        if (textOf(m, QStringLiteral("key")) == key && textOf(m, QStringLiteral("title")) == title)
            continue;
        out << m;
    }
    return out;
}

}  // namespace korvane::detail
