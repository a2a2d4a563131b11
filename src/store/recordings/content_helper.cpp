#include "store/recordings/content_helper.h"

#include "core/logger.h"
#include "store/channels/channel_helper.h"
#include "store/db/map_value.h"
#include "store/db/sql_condition.h"
#include "store/guide/epg_collection.h"

#include <algorithm>

namespace korvane::store {

using namespace dovur::v1;

namespace {
void sortByDetailStart(std::vector<VideoEPGInfoEntity>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b) {
                         const bool ha = a.epgBase && a.epgBase->scheduledStartTime;
                         const bool hb = b.epgBase && b.epgBase->scheduledStartTime;
                         if (ha != hb) return ha;
                         if (!ha) return false;
                         return *a.epgBase->scheduledStartTime < *b.epgBase->scheduledStartTime;
                     });
}
}  // namespace

void ContentHelper::reload() { _channels = ChannelCollection(_db).all(); }

std::vector<Content> ContentHelper::searchContents(const QString& text) {
    ContentCondition where;
    for (const QString& w : searchWords(text))
        where = where && content_conditions::titleHalfWidthContains(w);
    return ContentCollection(_db).findAll(where);
}

std::vector<VideoEPGInfoEntity> ContentHelper::searchEpgInfo(const QString& text,
                                                             const QDateTime& now) {
    return searchEpgInfoInDatabase(_db, text, now);
}

std::vector<VideoEPGInfoEntity> searchEpgInfoInDatabase(SQLite::Database& db, const QString& text,
                                                        const QDateTime& now) {
    using namespace epg_conditions;
    const QStringList words = searchWords(text);
    Logger::trace(
        QStringLiteral("search : %1 / %2 / %3").arg(text, toHalfWidth(text), words.join(u',')));
    EpgCondition where = epgBase(scheduledEndTimeGreaterThan(now));
    for (const QString& w : words) where = where && titleHalfWidthContains(w, false);
    auto found = EpgCollection(db).findAll(where, LoadEpgBase::yes);
    sortByDetailStart(found);
    return found;
}

std::vector<VideoEPGInfoEntity> ContentHelper::searchEpgProgram(qint64 networkId, qint64 tsId,
                                                                qint64 serviceId, qint64 eventId) {
    using namespace epg_conditions;
    return EpgCollection(_db).findAll(stream(krNetworkIdEqualTo(networkId)) &&
                                          stream(krServiceIdEqualTo(serviceId)) &&
                                          stream(krTsIdEqualTo(tsId)) && eventIdEqualTo(eventId),
                                      LoadEpgBase::yes);
}

std::vector<VideoEPGInfoEntity> ContentHelper::searchEpgForScreen(const QString& text,
                                                                  std::optional<qint64> genre,
                                                                  const QDateTime& now) {
    return searchEpgForScreenInDatabase(_db, text, genre, now);
}

std::vector<VideoEPGInfoEntity> searchEpgForScreenInDatabase(SQLite::Database& db,
                                                             const QString& text,
                                                             std::optional<qint64> genre,
                                                             const QDateTime& now) {
    using namespace epg_conditions;
    EpgCondition where = epgBase(foundSharedEqualTo(false));
    for (const QString& w : searchWords(text))
        where = where &&
                (titleHalfWidthContains(w, false) || epgBase(dcDescriptionHalfWidthContains(w)) ||
                 epgBase(aribLongDescriptionHalfWidthContains(w)) || krTsNameHalfWidthContains(w));
    if (genre && *genre >= 0) where = where && genreMainEqualTo(*genre);
    where = where && epgBase(scheduledEndTimeGreaterThan(now)) && epgBase(referServiceIdEqualTo(0));
    auto found = EpgCollection(db).findAll(where, LoadEpgBase::yes);
    sortByDetailStart(found);
    return found;
}

QList<QVariantMap> ContentHelper::searchContentFromOriginalList(const QList<QVariantMap>& list,
                                                                const QString& word) {
    QList<QVariantMap> out;
    for (const QVariantMap& m : list)
        if (m.value(QStringLiteral("title")).toString().contains(word, Qt::CaseSensitive))
            out.push_back(m);
    return out;
}

std::optional<Channel> ContentHelper::searchChannelFromEpgInfoEntity(
    const VideoEPGInfoEntity& entity) {
    const qint64 sid = entity.stream ? entity.stream->krServiceId : 0;
    for (const Channel& c : ChannelCollection(_db).all())
        if (c.service_id == sid && c.source == entity.waveType) return c;
    return std::nullopt;
}

QVariantMap findSharedService(const ChannelLists& lists, const QVariantMap& channel,
                              std::optional<qint64> referServiceId) {
    const qint64 refer =
        referServiceId ? *referServiceId
                       : map_value::integer(map_value::submap(channel, QStringLiteral("epg_base")),
                                            QStringLiteral("referServiceId"), 0);
    if (refer == 0) return channel;
    for (const QVariantMap& m : lists[static_cast<size_t>(toWaveSource(channel))])
        if (map_value::integer(m, QStringLiteral("service_id"), -1) == refer) return m;
    return channel;
}

namespace {
std::optional<QVariantMap> firstOfWave(const ChannelLists& lists, WaveSource wave, qint64 serviceId,
                                       qint64 source) {
    for (const QVariantMap& m : lists[static_cast<size_t>(wave)])
        if (map_value::integer(m, QStringLiteral("service_id"), -1) == serviceId &&
            map_value::integer(m, QStringLiteral("source"), -1) == source)
            return m;
    return std::nullopt;
}
}  // namespace

std::optional<QVariantMap> searchChannelFromEpgItem(const ChannelLists& lists,
                                                    const VideoEPGInfoEntity& entity) {
    const WaveSource wave = entity.waveType == 2   ? WaveSource::BS
                            : entity.waveType == 3 ? WaveSource::CS
                                                   : WaveSource::TR;
    return firstOfWave(lists, wave, entity.stream ? entity.stream->krServiceId : 0,
                       static_cast<qint64>(wave) + 1);
}

std::optional<QVariantMap> searchChannelFromReserveItem(const ChannelLists& lists,
                                                        const X_ScheduledRecordingItem& item) {
    const WaveSource wave = item.inputsource() == DMS_X_SRS_SOURCE_BS   ? WaveSource::BS
                            : item.inputsource() == DMS_X_SRS_SOURCE_CS ? WaveSource::CS
                                                                        : WaveSource::TR;
    return firstOfWave(lists, wave, item.serviceid(), static_cast<qint64>(item.inputsource()));
}

InRecording isInRecording(const std::optional<X_ScheduledRecordingItem>& running,
                          const VideoEPGInfoEntity& entity) {
    InRecording r;
    if (!running) return r;
    r.canRecord = false;
    const auto& s = entity.stream;
    if (s && s->krNetworkId == running->networkid() && s->krTsId == running->tsid() &&
        s->krServiceId == running->serviceid() && entity.eventId == running->eventid()) {
        const auto st = running->state();
        r.isRecording = st == DMS_X_SRS_STATE_INDEFINITE_END || st == DMS_X_SRS_STATE_PREPARING ||
                        st == DMS_X_SRS_STATE_RUNNING;
    }
    return r;
}

bool isLveContents(const VideoEPGBasePropEntity& detail, const QDateTime& now) {
    if (!detail.scheduledStartTime || !detail.scheduledEndTime) return false;
    return *detail.scheduledStartTime <= now && *detail.scheduledEndTime >= now;
}

bool isLiveContents(const QVariantMap& map, const QDateTime& now) {
    if (!map.contains(QStringLiteral("start_time")) || !map.contains(QStringLiteral("end_time")))
        return false;
    const QVariant s = map.value(QStringLiteral("start_time"));
    const QVariant e = map.value(QStringLiteral("end_time"));
    if (s.metaType() != QMetaType::fromType<QDateTime>() ||
        e.metaType() != QMetaType::fromType<QDateTime>())
        throw RecordTypeError("\"start_time\" and \"end_time\" must hold date-times");
    return s.toDateTime() <= now && e.toDateTime() >= now;
}

}  // namespace korvane::store
