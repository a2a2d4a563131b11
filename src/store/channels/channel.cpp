/*
 * Moves channels between three shapes: a loosely typed QVariantMap, the Channel struct and a row
 * of the SQLite table `channel`. fromMap checks the map and fills in the derived fields;
 * channelTable() lists the columns, and the SQL texts, the binding and the row reading are taken
 * from that list. ChannelCollection writes inside a write transaction, looking a record up by its
 * identity before it chooses update or insert, with statements kept between calls. Its record
 * queries build a condition, prepare a new statement for it and return rows in id order.
 */
#include "store/channels/channel.h"

#include "store/db/column_table.h"
#include "store/db/text_util.h"
#include "store/db/write_transaction.h"
#include "store/guide/epg_info.h"
#include "store/guide/genre_code.h"

#include <QTimeZone>

#include <SQLiteCpp/Statement.h>

namespace korvane::store {

namespace {

// The explicit length keeps text after an embedded zero byte, which a plain C string conversion
// would cut off.
QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The fallback for absent times. Being UTC, it yields weekday 4, year 1970 and month 1, the same
// values as the defaults of the struct and of the calendar columns.
const QDateTime& epoch() {
    static const QDateTime value = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    return value;
}

std::string insertSql() { return channelTable().insertSql(); }

// Updates the record with the id in the last parameter, and only when a column differs:
// an unchanged channel costs no write at all.
std::string updateSql() { return channelTable().updateIfChangedSql(1); }

// The select list has to put the id first: column 0 is read as the id and the table's own columns
// are read from 1 on.
Channel readChannel(SQLite::Statement& q) {
    Channel c;
    c.id = q.getColumn(0).getInt64();
    channelTable().read(q, c, 1);
    return c;
}

// The condition is pasted in as SQL text with its values left as parameters, so the caller must
// bind them before the first step. The fixed order by id makes "the first match" the same row on
// each run.
std::string selectSql(const std::string& where) {
    return "SELECT " + channelTable().selectList() + " FROM channel WHERE " + where +
           " ORDER BY id";
}

}  // namespace

// Built on the first call and then shared by the insert, update and select texts, the binding and
// the reading, so a column added here reaches them together. fromMap and sameContent name the
// fields by hand and need the same addition. For a keyed row the identity index turns the three
// ids into 0, so the key alone decides; with empty keys, 4/16625/101 and 4/16625/102 are two
// records. The lookup in _putInTransaction spells out the same identity and must change along with
// the index.
const ColumnTable<Channel>& channelTable() {
    using namespace columns;
    using namespace sql_type;
    static const ColumnTable<Channel> table(
        "channel",
        {
            integer<Channel>("krRemoteProhibit", kInteger, KORVANE_FIELD(krRemoteProhibit)),
            integer<Channel>("branch_number", kInteger, KORVANE_FIELD(branch_number)),
            integer<Channel>("broadcaster_id", kInteger, KORVANE_FIELD(broadcaster_id)),
            text<Channel>("channel_id", kText, KORVANE_FIELD(channel_id)),
            text<Channel>("channel_name", kText, KORVANE_FIELD(channel_name)),
            text<Channel>("channel_nameHalfWidth", kText, KORVANE_FIELD(channel_nameHalfWidth)),
            text<Channel>("dc_descriptionHalfWidth", kText, KORVANE_FIELD(dc_descriptionHalfWidth)),
            instant<Channel>("end_time", kInteger, KORVANE_FIELD(end_time)),
            text<Channel>("epg_base_dc_description", kText, KORVANE_FIELD(epg_base.dc_description)),
            integer<Channel>("epg_base_referEventId", kInteger,
                             KORVANE_FIELD(epg_base.referEventId)),
            integer<Channel>("epg_base_referServiceId", kInteger,
                             KORVANE_FIELD(epg_base.referServiceId)),
            integer<Channel>("genreMain", kInteger, KORVANE_FIELD(genreMain)),
            integer<Channel>("genreSub", kInteger, KORVANE_FIELD(genreSub)),
            text<Channel>("key", kText, KORVANE_FIELD(key)),
            integer<Channel>("network_id", kInteger, KORVANE_FIELD(network_id)),
            text<Channel>("origin_epgBase_dc_description", kText,
                          KORVANE_FIELD(origin.epgBase.dc_description)),
            integer<Channel>("origin_epgBase_referEventId", kInteger,
                             KORVANE_FIELD(origin.epgBase.referEventId)),
            integer<Channel>("origin_epgBase_referServiceId", kInteger,
                             KORVANE_FIELD(origin.epgBase.referServiceId)),
            text<Channel>("origin_title", kText, KORVANE_FIELD(origin.title)),
            integer<Channel>("referServiceId", kInteger, KORVANE_FIELD(referServiceId)),
            integer<Channel>("service_id", kInteger, KORVANE_FIELD(service_id)),
            integer<Channel>("source", "INTEGER NOT NULL DEFAULT 1", KORVANE_FIELD(source)),
            integer<Channel>("start_month", "INTEGER NOT NULL DEFAULT 1",
                             KORVANE_FIELD(start_month)),
            instant<Channel>("start_time", kInteger, KORVANE_FIELD(start_time)),
            integer<Channel>("start_weekday", "INTEGER NOT NULL DEFAULT 4",
                             KORVANE_FIELD(start_weekday)),
            integer<Channel>("start_year", "INTEGER NOT NULL DEFAULT 1970",
                             KORVANE_FIELD(start_year)),
            text<Channel>("target_uri", kText, KORVANE_FIELD(target_uri)),
            text<Channel>("title", kText, KORVANE_FIELD(title)),
            text<Channel>("titleHalfWidth", kText, KORVANE_FIELD(titleHalfWidth)),
            integer<Channel>("ts_id", kInteger, KORVANE_FIELD(ts_id)),
        },
        {
            // One record per key; channels without a live resource share the empty key and
            // are told apart by their ids instead.
            {"channel_identity",
             "key, (CASE WHEN key = '' THEN network_id ELSE 0 END), (CASE WHEN key = '' THEN ts_id "
             "ELSE 0 END), "
             "(CASE WHEN key = '' THEN service_id ELSE 0 END)",
             true},
            {"channel_genreMain", "genreMain"},
            {"channel_genreSub", "genreSub"},
            {"channel_start_weekday", "start_weekday"},
            {"channel_start_year", "start_year"},
            {"channel_start_month", "start_month"},
            {"channel_network_id", "network_id"},
            {"channel_service_id", "service_id"},
            {"channel_ts_id", "ts_id"},
            {"channel_referServiceId", "referServiceId"},
            {"channel_channel_nameHalfWidth", "channel_nameHalfWidth COLLATE NOCASE"},
            {"channel_titleHalfWidth", "titleHalfWidth COLLATE NOCASE"},
            {"channel_dc_descriptionHalfWidth", "dc_descriptionHalfWidth COLLATE NOCASE"},
        });
    return table;
}

QString toString(ChannelType type) {
    switch (type) {
        case ChannelType::tr:
            return QStringLiteral("ChannelType.tr");
        case ChannelType::bs:
            return QStringLiteral("ChannelType.bs");
        case ChannelType::cs:
            return QStringLiteral("ChannelType.cs");
    }
    // Reached only by a value cast from outside the enum; leaving `default` out of the switch lets
    // the compiler warn when a new enumerator has no case.
    return {};
}

WaveSource waveSourceFromNetworkId(qint64 networkId) {
    if (networkId == 4) return WaveSource::BS;
    if (networkId == 6 || networkId == 7) return WaveSource::CS;
    return WaveSource::TR;
}

// Protobuf getters return default values for unset fields and messages, so a broadcast without
// guide data gives an empty description and ids of 0 instead of failing.
VideoBroadcastPropEntry VideoBroadcastPropEntry::fromVideoBroadcast(
    const dovur::v1::VideoBroadcastProp& prop) {
    VideoBroadcastPropEntry e;
    e.title = fromStd(prop.title());
    e.epgBase.dc_description = fromStd(prop.epgbase().dcdescription());
    e.epgBase.referServiceId = prop.epgbase().referserviceid();
    e.epgBase.referEventId = prop.epgbase().refereventid();
    return e;
}

Channel Channel::fromMap(const QVariantMap& map) {
    using namespace map_value;
    Channel c;
    c.id = integer(map, QStringLiteral("id"), kNewRecordId);
    c.key = text(map, QStringLiteral("key"));
    c.source = integer(map, QStringLiteral("source"), 1);
    c.broadcaster_id = integer(map, QStringLiteral("broadcaster_id"), 0);
    c.channel_id = text(map, QStringLiteral("channel_id"));
    c.channel_name = text(map, QStringLiteral("channel_name"));
    c.title = text(map, QStringLiteral("title"));
    // The map carries one packed genre number. It is split here because search compares the major
    // part alone, through its own column.
    const GenreNibbles genre = genreNibbles(integer(map, QStringLiteral("genre"), 0));
    c.genreMain = genre.main;
    c.genreSub = genre.sub;
    // The calendar fields come from the date-time as it is given (the loader gives UTC).
    c.start_time = dateTime(map, QStringLiteral("start_time"), epoch());
    // Qt counts weekdays from 1 for Monday to 7 for Sunday.
    c.start_weekday = c.start_time.date().dayOfWeek();
    c.start_year = c.start_time.date().year();
    c.start_month = c.start_time.date().month();
    // Converted only after the calendar fields are taken, since the conversion can change the day.
    // A start on 1 May at 00:30 in UTC+9 has month 5, while the same instant in UTC is 30 April at
    // 15:30.
    c.start_time = c.start_time.toUTC();
    c.end_time = dateTime(map, QStringLiteral("end_time"), epoch()).toUTC();
    c.branch_number = requiredInteger(map, QStringLiteral("branch_number"));
    const QVariantMap epg = submap(map, QStringLiteral("epg_base"));
    c.epg_base.dc_description = text(epg, QStringLiteral("dc_description"));
    c.epg_base.referServiceId = integer(epg, QStringLiteral("referServiceId"), 0);
    c.epg_base.referEventId = integer(epg, QStringLiteral("referEventId"), 0);
    c.target_uri = text(map, QStringLiteral("target_uri"));
    c.network_id = integer(map, QStringLiteral("network_id"), 0);
    c.service_id = integer(map, QStringLiteral("service_id"), 0);
    c.ts_id = integer(map, QStringLiteral("ts_id"), 0);
    // The half-width copies must follow the texts they are made from. They are not recomputed
    // later, so code that changes a title, name or description afterwards has to refresh the copy
    // too, or search keeps matching the old text.
    c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
    c.titleHalfWidth = toHalfWidth(c.title);
    c.dc_descriptionHalfWidth = toHalfWidth(c.epg_base.dc_description);
    const QVariant origin = map.value(QStringLiteral("origin"));
    // An exact type check without conversion. An absent "origin" is an invalid variant with
    // another type, so it throws as well.
    if (origin.metaType() != QMetaType::fromType<dovur::v1::VideoBroadcastProp>()) {
        throw RecordTypeError("\"origin\" does not hold a VideoBroadcastProp");
    }
    c.origin =
        VideoBroadcastPropEntry::fromVideoBroadcast(origin.value<dovur::v1::VideoBroadcastProp>());
    // Taken from the map's own guide data, not from `origin`, whose sharing ids may differ. This
    // copy is the one that search filters on.
    c.referServiceId = c.epg_base.referServiceId;
    c.krRemoteProhibit = requiredInteger(map, QStringLiteral("remote_prohibit"));
    return c;
}

// Padding widens but does not cut: "1" becomes "001", "1234" stays as it is and an empty number
// gives "000". A branch of 0 means no suffix, while branch 2 adds "-02".
QString Channel::channelNumberWithBranch() const {
    QString out = channel_id.rightJustified(3, QLatin1Char('0'));
    if (branch_number != 0) {
        out +=
            QLatin1Char('-') + QString::number(branch_number).rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

bool Channel::isSameTs(const Channel& other) const {
    return network_id == other.network_id && ts_id == other.ts_id;
}

// Written out by hand, so a field missing here would let two differing records pass as equal. The
// id stays out because a freshly loaded record normally still has kNewRecordId while its stored
// twin has a real id.
bool Channel::sameContent(const Channel& o) const {
    return krRemoteProhibit == o.krRemoteProhibit && branch_number == o.branch_number &&
           broadcaster_id == o.broadcaster_id && channel_id == o.channel_id &&
           channel_name == o.channel_name && channel_nameHalfWidth == o.channel_nameHalfWidth &&
           dc_descriptionHalfWidth == o.dc_descriptionHalfWidth && end_time == o.end_time &&
           epg_base == o.epg_base && genreMain == o.genreMain && genreSub == o.genreSub &&
           key == o.key && network_id == o.network_id && origin == o.origin &&
           referServiceId == o.referServiceId && service_id == o.service_id && source == o.source &&
           start_month == o.start_month && start_time == o.start_time &&
           start_weekday == o.start_weekday && start_year == o.start_year &&
           target_uri == o.target_uri && title == o.title && titleHalfWidth == o.titleHalfWidth &&
           ts_id == o.ts_id;
}

ChannelKey ChannelKey::fromChannel(const Channel& channel) {
    return {channel.network_id, channel.ts_id, channel.service_id};
}

ChannelKey ChannelKey::fromStream(const VideoKRStreamPropEntity& stream) {
    return {stream.krNetworkId, stream.krTsId, stream.krServiceId};
}

QString ChannelKey::toString() const {
    return QString::number(networkId) + QLatin1Char('-') + QString::number(tsId) +
           QLatin1Char('-') + QString::number(serviceId);
}

// Hashes the same three ids that operator== compares, so equal keys get equal hashes, as QHash
// requires.
size_t qHash(const ChannelKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.networkId, key.tsId, key.serviceId);
}

ChannelCollection::ChannelCollection(SQLite::Database& db) : _db(db) {}
ChannelCollection::~ChannelCollection() = default;
// The new object takes over the prepared statements and refers to the same database; the slots of
// the old one are left empty.
ChannelCollection::ChannelCollection(ChannelCollection&&) noexcept = default;

// Prepares the statement on the first use of a slot and returns it ready for new values. Once the
// slot is filled `sql` is ignored, so a slot must be given the same text on each call. If
// preparing throws, the slot stays empty and the next call tries again.
SQLite::Statement& ChannelCollection::_statement(std::unique_ptr<SQLite::Statement>& slot,
                                                 const std::string& sql) {
    if (!slot) slot = std::make_unique<SQLite::Statement>(_db, sql);
    // SQLite's reset reports the error of the preceding failed step once more. tryReset returns
    // that code instead of throwing it, so one failed write does not make the next use of the
    // statement fail.
    slot->tryReset();
    // A reset keeps the old bindings; without this, a parameter left unbound would silently reuse
    // the value of the previous channel.
    slot->clearBindings();
    return *slot;
}

// Stores one channel and returns the id of its row. The caller must hold the write transaction,
// because lookup, write and clean-up belong together. The rows changed are added to `written`,
// which is not set to 0 here. `channel.id` plays no part: the identity alone decides which row is
// meant.
qint64 ChannelCollection::_putInTransaction(const Channel& channel, int& written) {
    // The record of the same identity: the key, or for an empty key the three ids.
    SQLite::Statement& find = _statement(
        _find,
        "SELECT id FROM channel WHERE key = ? AND (key <> '' OR (network_id = ? AND ts_id = ? AND "
        "service_id = ?))");
    // This bind copies the text, so the temporary string may end with the statement.
    find.bind(1, channel.key.toStdString());
    // On platforms where int64_t is `long`, a qint64 is a different type and the overloaded bind
    // would be ambiguous without the cast.
    find.bind(2, static_cast<int64_t>(channel.network_id));
    find.bind(3, static_cast<int64_t>(channel.ts_id));
    find.bind(4, static_cast<int64_t>(channel.service_id));
    qint64 id = kNewRecordId;
    const bool stored = find.executeStep();
    if (stored) id = find.getColumn(0).getInt64();
    // The id is copied out first, then the query is ended; otherwise it would stay open as a
    // reader of the table through the writes below and the commit.
    find.reset();
    if (stored) {
        // The text is built once for the process, whereas the statement prepared from it belongs
        // to this collection.
        static const std::string update = updateSql();
        SQLite::Statement& q = _statement(_update, update);
        // bind fills the column parameters and returns the position after them, which is where the
        // update expects the id.
        const int idParam = channelTable().bind(q, channel);
        q.bind(idParam, static_cast<int64_t>(id));
        // exec returns the number of rows changed, so an unchanged channel adds 0.
        written += q.exec();
    } else {
        static const std::string insert = insertSql();
        SQLite::Statement& q = _statement(_insert, insert);
        channelTable().bind(q, channel);
        written += q.exec();
        // Must be read before another insert on this connection replaces the value.
        id = _db.getLastInsertRowid();
    }
    // The row just written has a key, so this delete cannot hit it. When a service stored with an
    // empty key is first put with a key, the insert and the delete count 1 each: `written` grows
    // by 2 although the table keeps its size.
    if (!channel.key.isEmpty()) {
        SQLite::Statement& drop = _statement(_drop,
                                             "DELETE FROM channel WHERE key = '' AND network_id = "
                                             "? AND ts_id = ? AND service_id = ?");
        drop.bind(1, static_cast<int64_t>(channel.network_id));
        drop.bind(2, static_cast<int64_t>(channel.ts_id));
        drop.bind(3, static_cast<int64_t>(channel.service_id));
        written += drop.exec();
    }
    return id;
}

// The count of written rows is dropped, so a caller cannot tell from the id whether anything
// changed.
qint64 ChannelCollection::put(const Channel& channel) {
    auto tx = writeTransaction(_db);
    int written = 0;
    const qint64 id = _putInTransaction(channel, written);
    tx.commit();
    return id;
}

// An exception from one record leaves before the commit, so the batch is not committed in part. If
// two records share an identity, the second finds the row of the first and updates it, so the
// later one wins. The result counts row changes and may be lower or higher than the number of
// channels.
int ChannelCollection::putAll(const std::vector<Channel>& channels) {
    auto tx = writeTransaction(_db);
    int written = 0;
    for (const Channel& c : channels) _putInTransaction(c, written);
    tx.commit();
    return written;
}

// The SQL depends on the condition, so the statement is prepared per call and not cached. args()
// must be in the order of the parameters in sql().
std::vector<Channel> ChannelCollection::findAll(const ChannelCondition& where) {
    SQLite::Statement q(_db, selectSql(where.sql()));
    bindAll(q, where.args());
    std::vector<Channel> out;
    while (q.executeStep()) out.push_back(readChannel(q));
    return out;
}

// The query has WHERE in any case, so an empty condition must still yield a valid expression, one
// that holds for each row.
std::vector<Channel> ChannelCollection::all() { return findAll(ChannelCondition()); }

std::optional<Channel> ChannelCollection::findByIds(qint64 networkId, qint64 tsId,
                                                    qint64 serviceId) {
    using namespace channel_conditions;
    auto found =
        findAll(networkIdEqualTo(networkId) && tsIdEqualTo(tsId) && serviceIdEqualTo(serviceId));
    // Records with different keys may share the three ids; the one with the lowest id is returned
    // then.
    if (found.empty()) return std::nullopt;
    return found.front();
}

qint64 ChannelCollection::count() {
    return _db.execAndGet("SELECT count(*) FROM channel").getInt64();
}

// Words are joined by AND and the three texts by OR, so one word may match the title and another
// the description. An empty word list sets no text filter. The words are used as given and must
// already be in half-width form, like the columns they are compared with.
std::vector<Channel> ChannelCollection::search(const QStringList& words,
                                               std::optional<qint64> genre, const QDateTime& now) {
    using namespace channel_conditions;
    ChannelCondition where;
    for (const QString& w : words) {
        where = where && (titleHalfWidthContains(w) || channelNameHalfWidthContains(w) ||
                          dcDescriptionHalfWidthContains(w));
    }
    where = where && referServiceIdEqualTo(0);
    // No value or a negative one means any genre; 0 is a genre of its own and does filter.
    if (genre && *genre >= 0) where = where && genreMainEqualTo(*genre);
    where = where && endTimeGreaterThan(now);
    return findAll(where);
}

namespace channel_conditions {
// The column names in these conditions are plain strings that the compiler cannot check against
// channelTable(), so a renamed column must be changed in both places.
ChannelCondition networkIdEqualTo(qint64 n) { return compare<ChannelTag>("network_id", "=", n); }
ChannelCondition tsIdEqualTo(qint64 n) { return compare<ChannelTag>("ts_id", "=", n); }
ChannelCondition serviceIdEqualTo(qint64 n) { return compare<ChannelTag>("service_id", "=", n); }
ChannelCondition referServiceIdEqualTo(qint64 n) {
    return compare<ChannelTag>("referServiceId", "=", n);
}
ChannelCondition genreMainEqualTo(qint64 n) { return compare<ChannelTag>("genreMain", "=", n); }
// The comparison is strict: a programme ending exactly at `t` does not match. An absent end time
// was stored as the epoch, so such a channel drops out for any later `t`.
ChannelCondition endTimeGreaterThan(const QDateTime& t) {
    return compare<ChannelTag>("end_time", ">", toMicros(t));
}
ChannelCondition titleHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ChannelTag>("titleHalfWidth", text);
}
ChannelCondition channelNameHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ChannelTag>("channel_nameHalfWidth", text);
}
ChannelCondition dcDescriptionHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ChannelTag>("dc_descriptionHalfWidth", text);
}
}  // namespace channel_conditions

}  // namespace korvane::store
