/*
 * Turns guide lookups into SQL and rows back into records. Event queries meet in one private
 * builder, which takes a FROM part, a WHERE part and the values to bind; the condition functions
 * further down supply the last two. The text fragments fit together only because they share table
 * aliases: e for events, b for details, i for group links. Values travel beside the text, in the
 * order of its question marks, and are bound just before the query runs.
 */
#include "store/guide/epg_collection.h"

#include "store/db/column_table.h"
#include "store/guide/epg_rows.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <unordered_map>

namespace korvane::store {

namespace {

// A left join, since an event whose detail link is empty or broken must still come back; an inner
// join would drop it from the result as soon as details were asked for.
const std::string kDetailJoin = " LEFT JOIN video_epg_base_prop_entity b ON b.id = e.epg_base_id";

}  // namespace

std::optional<VideoEPGInfoEntityGroup> EpgCollection::getByChIndex(const QString& chIndex) {
    const auto& table = epg_rows::groupTable();
    SQLite::Statement q(
        _db, "SELECT " + table.selectList() + " FROM " + table.name() + " WHERE chIndex = ?");
    q.bind(1, chIndex.toStdString());
    if (!q.executeStep()) return std::nullopt;
    // Column 0 is the record id, which the group keeps outside its table columns; those are
    // therefore read from index 1.
    VideoEPGInfoEntityGroup group{q.getColumn(0).getInt64(), {}};
    table.read(q, group, 1);
    return group;
}

std::vector<VideoEPGInfoEntityGroup> EpgCollection::allGroups() {
    const auto& table = epg_rows::groupTable();
    SQLite::Statement q(_db,
                        "SELECT " + table.selectList() + " FROM " + table.name() + " ORDER BY id");
    std::vector<VideoEPGInfoEntityGroup> out;
    while (q.executeStep()) {
        VideoEPGInfoEntityGroup group{q.getColumn(0).getInt64(), {}};
        table.read(q, group, 1);
        out.push_back(std::move(group));
    }
    return out;
}

qint64 EpgCollection::putGroup(const VideoEPGInfoEntityGroup& group) {
    SQLite::Statement q(_db, epg_rows::groupTable().insertSql());
    epg_rows::groupTable().bind(q, group);
    q.exec();
    // The connection remembers only its latest insert, so no other insert may run on it between
    // exec and this call.
    return _db.getLastInsertRowid();
}

// `from` must name the event table as e, and `args` must hold one value per question mark in
// `where`, in the same order. `limit` is pasted directly after the ORDER BY, so it has to bring
// its own leading space. All three texts go into the SQL unescaped; outside values belong in
// `args`.
std::vector<VideoEPGInfoEntity> EpgCollection::_select(const std::string& from,
                                                       const std::string& where,
                                                       const std::vector<SqlValue>& args,
                                                       LoadEpgBase details, const char* limit) {
    std::string sql = std::string("SELECT ") + epg_rows::eventSelect();
    if (details == LoadEpgBase::yes) sql += std::string(", ") + epg_rows::detailSelect();
    sql += " FROM " + from;
    if (details == LoadEpgBase::yes) sql += kDetailJoin;
    sql += " WHERE " + where + " ORDER BY e.id" + limit;
    SQLite::Statement q(_db, sql);
    bindAll(q, args);
    std::vector<VideoEPGInfoEntity> out;
    while (q.executeStep()) {
        VideoEPGInfoEntity e = epg_rows::readEvent(q);
        // The detail columns were appended after the event's own, so they start at the index equal
        // to the number of event columns. The select list and this offset have to change together.
        if (details == LoadEpgBase::yes)
            e.epgBase = epg_rows::readDetail(q, epg_rows::eventSelectCount());
        out.push_back(std::move(e));
    }
    return out;
}

// The inner join skips link rows whose event is missing; linkReport counts those.
std::vector<VideoEPGInfoEntity> EpgCollection::items(qint64 groupId, LoadEpgBase details) {
    return _select(
        "video_epg_info_entity_group_items i JOIN video_epg_info_entity e ON e.id = i.entity_id",
        "i.group_id = ?", {groupId}, details);
}

std::vector<VideoEPGInfoEntity> EpgCollection::findAll(const EpgCondition& where,
                                                       LoadEpgBase details) {
    return _select("video_epg_info_entity e", where.sql(), where.args(), details);
}

// First means the lowest record id, not the earliest start, because the limit applies after the
// sort by id.
std::optional<VideoEPGInfoEntity> EpgCollection::findFirst(const EpgCondition& where,
                                                           LoadEpgBase details) {
    auto found = _select("video_epg_info_entity e", where.sql(), where.args(), details, " LIMIT 1");
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// Each slice comes back in record-id order, so it is collected in a map and then read out in the
// order of `ids`. With 1200 ids the slices are 0-499, 500-999 and 1000-1199. An empty list runs no
// query.
std::vector<VideoEPGInfoEntity> EpgCollection::byIds(const std::vector<qint64>& ids,
                                                     LoadEpgBase details) {
    std::vector<VideoEPGInfoEntity> out;
    out.reserve(ids.size());
    // In slices well below SQLite's limit of bound parameters.
    constexpr size_t kSlice = 500;
    for (size_t from = 0; from < ids.size(); from += kSlice) {
        const size_t to = std::min(ids.size(), from + kSlice);
        std::string in = "e.id IN (";
        std::vector<SqlValue> args;
        // Builds one placeholder per id: three ids give "e.id IN (?,?,?)".
        for (size_t i = from; i < to; ++i) {
            in += i == from ? "?" : ",?";
            args.emplace_back(ids[i]);
        }
        in += ")";
        std::unordered_map<qint64, VideoEPGInfoEntity> found;
        for (VideoEPGInfoEntity& e : _select("video_epg_info_entity e", in, args, details))
            found.emplace(e.id, std::move(e));
        for (size_t i = from; i < to; ++i) {
            auto it = found.find(ids[i]);
            // Copied rather than moved out of the map: an id listed twice in one slice finds the
            // same entry again and must yield a full event both times.
            if (it != found.end()) out.push_back(it->second);
        }
    }
    return out;
}

std::optional<VideoEPGBasePropEntity> EpgCollection::detail(qint64 id) {
    SQLite::Statement q(_db, std::string("SELECT ") + epg_rows::detailSelect() +
                                 " FROM video_epg_base_prop_entity b WHERE b.id = ?");
    q.bind(1, static_cast<int64_t>(id));
    if (!q.executeStep()) return std::nullopt;
    return epg_rows::readDetail(q, 0);
}

// Clears any detail left from before when there is no link. A link to a missing record also ends
// with an empty `epgBase` and false.
bool EpgCollection::loadEpgBase(VideoEPGInfoEntity& entity) {
    if (!entity.epgBaseId) {
        entity.epgBase.reset();
        return false;
    }
    entity.epgBase = detail(*entity.epgBaseId);
    return entity.epgBase.has_value();
}

qint64 EpgCollection::eventCount() {
    return _db.execAndGet("SELECT count(*) FROM video_epg_info_entity").getInt64();
}
qint64 EpgCollection::detailCount() {
    return _db.execAndGet("SELECT count(*) FROM video_epg_base_prop_entity").getInt64();
}
qint64 EpgCollection::groupCount() {
    return _db.execAndGet("SELECT count(*) FROM video_epg_info_entity_group").getInt64();
}
qint64 EpgCollection::linkCount() {
    return _db.execAndGet("SELECT count(*) FROM video_epg_info_entity_group_items").getInt64();
}

EpgLinkReport EpgCollection::linkReport() {
    EpgLinkReport r;
    r.detailsWithoutEvent =
        _db.execAndGet(
               "SELECT count(*) FROM video_epg_base_prop_entity b WHERE NOT EXISTS "
               "(SELECT 1 FROM video_epg_info_entity e WHERE e.epg_base_id = b.id)")
            .getInt64();
    r.eventsWithoutGroup =
        _db.execAndGet(
               "SELECT count(*) FROM video_epg_info_entity e WHERE NOT EXISTS "
               "(SELECT 1 FROM video_epg_info_entity_group_items i WHERE i.entity_id = e.id)")
            .getInt64();
    // Counts empty links only; an id that names a missing detail falls under danglingLinks, so no
    // event is counted in both.
    r.eventsWithoutDetail =
        _db.execAndGet("SELECT count(*) FROM video_epg_info_entity WHERE epg_base_id IS NULL")
            .getInt64();
    // The OR counts a link row once even if both its event and its group are gone. One such row
    // plus two events naming missing details gives 1 + 2 = 3.
    r.danglingLinks =
        _db.execAndGet(
               "SELECT (SELECT count(*) FROM video_epg_info_entity_group_items i WHERE NOT EXISTS "
               "(SELECT 1 FROM video_epg_info_entity e WHERE e.id = i.entity_id) OR NOT EXISTS "
               "(SELECT 1 FROM video_epg_info_entity_group g WHERE g.id = i.group_id)) + "
               "(SELECT count(*) FROM video_epg_info_entity e WHERE e.epg_base_id IS NOT NULL AND "
               "NOT "
               "EXISTS (SELECT 1 FROM video_epg_base_prop_entity b WHERE b.id = e.epg_base_id))")
            .getInt64();
    return r;
}

namespace epg_conditions {

EpgCondition idGreaterThan(qint64 n) { return compare<EpgTag>("e.id", ">", n); }
EpgCondition waveTypeEqualTo(qint64 n) { return compare<EpgTag>("e.waveType", "=", n); }
EpgCondition eventIdEqualTo(qint64 n) { return compare<EpgTag>("e.eventId", "=", n); }
EpgCondition genreMainEqualTo(qint64 n) { return compare<EpgTag>("e.genreMain", "=", n); }
EpgCondition titleIsNotEmpty() { return EpgCondition("e.title IS NOT NULL AND e.title <> ''", {}); }
EpgCondition titleHalfWidthContains(const QString& text, bool caseSensitive) {
    return caseSensitive ? containsCaseSensitive<EpgTag>("e.titleHalfWidth", text)
                         : containsIgnoringCase<EpgTag>("e.titleHalfWidth", text);
}
EpgCondition krTsNameHalfWidthContains(const QString& text) {
    return containsIgnoringCase<EpgTag>("e.krTsNameHalfWidth", text);
}
EpgCondition scheduledStartTimeCacheGreaterThan(const QDateTime& t) {
    return compare<EpgTag>("e.scheduledStartTimeCache", ">=", toMicros(t));
}
EpgCondition scheduledStartTimeCacheLessThan(const QDateTime& t) {
    return compare<EpgTag>("e.scheduledStartTimeCache", "<", toMicros(t));
}
EpgCondition scheduledEndTimeCacheGreaterThan(const QDateTime& t) {
    return compare<EpgTag>("e.scheduledEndTimeCache", ">", toMicros(t));
}
// The stream fields are columns of the event row itself, so the condition's text and values carry
// over unchanged, without a subquery.
EpgCondition stream(const EpgStreamCondition& c) { return EpgCondition(c.sql(), c.args()); }
// Uses its own subquery, so the filter works whether or not the query joins the details; the inner
// b hides the joined one. The parentheses keep an OR inside `c` from escaping the id match. An
// event without a stored detail never passes.
EpgCondition epgBase(const EpgBaseCondition& c) {
    return EpgCondition(
        "EXISTS (SELECT 1 FROM video_epg_base_prop_entity b WHERE b.id = e.epg_base_id AND (" +
            c.sql() + "))",
        c.args());
}
EpgCondition epgBaseIsNull() { return EpgCondition("e.epg_base_id IS NULL", {}); }

EpgStreamCondition krNetworkIdEqualTo(qint64 n) {
    return compare<EpgStreamTag>("e.stream_krNetworkId", "=", n);
}
EpgStreamCondition krTsIdEqualTo(qint64 n) {
    return compare<EpgStreamTag>("e.stream_krTsId", "=", n);
}
EpgStreamCondition krServiceIdEqualTo(qint64 n) {
    return compare<EpgStreamTag>("e.stream_krServiceId", "=", n);
}

EpgBaseCondition referServiceIdEqualTo(qint64 n) {
    return compare<EpgBaseTag>("b.referServiceId", "=", n);
}
// The flag is compared as 1 or 0, so a row where it is NULL matches neither value.
EpgBaseCondition foundSharedEqualTo(bool value) {
    return compare<EpgBaseTag>("b.foundShared", "=", qint64(value ? 1 : 0));
}
EpgBaseCondition scheduledEndTimeGreaterThan(const QDateTime& t) {
    return compare<EpgBaseTag>("b.scheduledEndTime", ">", toMicros(t));
}
EpgBaseCondition scheduledStartTimeLessThan(const QDateTime& t) {
    return compare<EpgBaseTag>("b.scheduledStartTime", "<=", toMicros(t));
}
EpgBaseCondition scheduledStartTimeIsNotNull() {
    return EpgBaseCondition("b.scheduledStartTime IS NOT NULL", {});
}
EpgBaseCondition scheduledEndTimeIsNotNull() {
    return EpgBaseCondition("b.scheduledEndTime IS NOT NULL", {});
}
// BETWEEN admits both bounds, and matches nothing when `a` is later than `b`.
EpgBaseCondition scheduledStartTimeBetween(const QDateTime& a, const QDateTime& b) {
    return EpgBaseCondition("b.scheduledStartTime BETWEEN ? AND ?", {toMicros(a), toMicros(b)});
}
EpgBaseCondition dcDescriptionContains(const QString& text) {
    return containsIgnoringCase<EpgBaseTag>("b.dcDescription", text);
}
EpgBaseCondition dcDescriptionHalfWidthContains(const QString& text) {
    return containsIgnoringCase<EpgBaseTag>("b.dcDescriptionHalfWidth", text);
}
EpgBaseCondition aribLongDescriptionHalfWidthContains(const QString& text) {
    return containsIgnoringCase<EpgBaseTag>("b.aribLongDescriptionHalfWidth", text);
}

// Judges by the detail's times, not the copies on the event. With programmes 19:00-20:00 and
// 20:00-21:00, t = 20:00 selects the second alone: the first fails end > t, while the second
// passes start <= t.
EpgCondition onAir(const ChannelKey& service, const QDateTime& t) {
    return stream(krNetworkIdEqualTo(service.networkId) && krTsIdEqualTo(service.tsId) &&
                  krServiceIdEqualTo(service.serviceId)) &&
           epgBase(scheduledStartTimeIsNotNull() && scheduledEndTimeIsNotNull() &&
                   scheduledStartTimeLessThan(t) && scheduledEndTimeGreaterThan(t));
}

// Two cases that cannot overlap: events starting inside the window, and events begun earlier that
// still run at `from`. For 05:00-08:00, one from 04:30 to 05:30 enters by the second case, while
// 04:00-05:00 and anything starting at 08:00 stay out. The first case ignores the end time, so an
// event without one still shows.
EpgCondition gridWindow(qint64 waveType, const QDateTime& from, const QDateTime& to) {
    return waveTypeEqualTo(waveType) &&
           ((scheduledStartTimeCacheGreaterThan(from) && scheduledStartTimeCacheLessThan(to)) ||
            (scheduledStartTimeCacheLessThan(from) && scheduledEndTimeCacheGreaterThan(from)));
}

}  // namespace epg_conditions

}  // namespace korvane::store
