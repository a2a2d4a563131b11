/*
 * Keeps recordings in the SQLite table "content" and finds them again. One column table supplies
 * the select list and the insert and update statements and does the binding and reading, so these
 * stay in the same column order. Content::fromMap builds a record from a map and derives its
 * calendar and half-width columns; putAll then inserts or updates by key. Queries combine
 * ContentCondition values into a WHERE clause whose arguments are bound separately. Writes run in
 * a transaction, and after the commit the changed records or removed ids go to the local search
 * index.
 */
#include "store/recordings/content.h"

#include "core/resource_converter.h"
#include "store/db/column_table.h"
#include "store/db/database_service.h"
#include "store/db/json_list.h"
#include "store/db/text_util.h"
#include "store/db/write_transaction.h"
#include "store/guide/genre_code.h"
#include "store/search/local_search.h"

#include <QTimeZone>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <unordered_map>

namespace korvane::store {

namespace {

// Fallback for start and end times. Its calendar parts are year 1970, month 1 and weekday 4 (a
// Thursday), the same values as the column defaults in the table below.
const QDateTime& epoch() {
    static const QDateTime value = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    return value;
}

// An id given by the map is used; none lets the database assign one.
std::string insertSql() { return contentTable().insertSql(true); }

// Parameter 1 (the map's id) goes unused: a stored record keeps its id. 2 on are the
// columns, the last the stored record's id. Nothing is written when no column differs.
std::string updateSql() { return contentTable().updateIfChangedSql(2); }

// The id in parameter 1 (NULL for a new record), the columns from 2 on; returns the
// parameter after the last column.
int bindContent(SQLite::Statement& q, const Content& c) {
    if (c.id == kNewRecordId) {
        // Binding without a value sets NULL, which makes SQLite assign the id.
        q.bind(1);
    } else {
        q.bind(1, static_cast<int64_t>(c.id));
    }
    return contentTable().bind(q, c, 2);
}

// Result columns count from 0, bind parameters from 1. The id is expected in column 0, so the
// table's own columns start at 1 here but at 2 in bindContent.
Content readContent(SQLite::Statement& q) {
    Content c;
    c.id = q.getColumn(0).getInt64();
    contentTable().read(q, c, 1);
    return c;
}

// Both texts become part of the SQL as they are. Pass only fixed expressions from the code, and
// hand values over as bound arguments.
std::string selectSql(const std::string& where, const char* order = "id") {
    return "SELECT " + contentTable().selectList() + " FROM content WHERE " + where + " ORDER BY " +
           order;
}

}  // namespace

const ColumnTable<Content>& contentTable() {
    using namespace columns;
    using namespace sql_type;
    // Built once, on the first call. The order of the entries decides the numbering:
    // "broadcaster_id" comes first, so it is parameter 2 when bound and result column 1 when read.
    static const ColumnTable<Content> table(
        "content",
        {
            integer<Content>("broadcaster_id", kInteger, KORVANE_FIELD(broadcaster_id)),
            text<Content>("channel_id", kText, KORVANE_FIELD(channel_id)),
            text<Content>("channel_name", kText, KORVANE_FIELD(channel_name)),
            text<Content>("channel_nameHalfWidth", kText, KORVANE_FIELD(channel_nameHalfWidth)),
            text<Content>("dc_descriptionHalfWidth", kText, KORVANE_FIELD(dc_descriptionHalfWidth)),
            instant<Content>("end_time", kInteger, KORVANE_FIELD(end_time)),
            encodedText<Content>(
                "epg_base_arib_long_description", kJsonList,
                [](const Content& c) {
                    // The list of texts shares one column as encoded text, so it needs its own
                    // pair of conversions instead of a plain field accessor.
                    return std::optional<QString>(
                        json_list::fromTexts(c.epg_base.arib_long_description));
                },
                [](const std::optional<QString>& t, Content& c) {
                    // Where toTexts yields no list, the record gets an empty one and the rest of
                    // the row is still read.
                    c.epg_base.arib_long_description =
                        json_list::toTexts(t.value_or(QString())).value_or(QStringList());
                }),
            text<Content>("epg_base_dc_description", kText, KORVANE_FIELD(epg_base.dc_description)),
            integer<Content>("event_id", kInteger, KORVANE_FIELD(event_id)),
            integer<Content>("genreMain", kInteger, KORVANE_FIELD(genreMain)),
            integer<Content>("genreSub", kInteger, KORVANE_FIELD(genreSub)),
            text<Content>("key", kText, KORVANE_FIELD(key)),
            integer<Content>("network_id", kInteger, KORVANE_FIELD(network_id)),
            integer<Content>("resume_position", kInteger, KORVANE_FIELD(resume_position)),
            integer<Content>("service_id", kInteger, KORVANE_FIELD(service_id)),
            integer<Content>("source", kInteger, KORVANE_FIELD(source)),
            integer<Content>("start_month", "INTEGER NOT NULL DEFAULT 1",
                             KORVANE_FIELD(start_month)),
            instant<Content>("start_time", kInteger, KORVANE_FIELD(start_time)),
            integer<Content>("start_weekday", "INTEGER NOT NULL DEFAULT 4",
                             KORVANE_FIELD(start_weekday)),
            integer<Content>("start_year", "INTEGER NOT NULL DEFAULT 1970",
                             KORVANE_FIELD(start_year)),
            integer<Content>("target_duration", kInteger, KORVANE_FIELD(target_duration)),
            text<Content>("target_uri", kText, KORVANE_FIELD(target_uri)),
            text<Content>("thumbnail_asset", kText, KORVANE_FIELD(thumbnail.asset)),
            text<Content>("thumbnail_img", kText, KORVANE_FIELD(thumbnail.img)),
            flag<Content>("thumbnailValid", kInteger, KORVANE_FIELD(thumbnailValid)),
            text<Content>("title", kText, KORVANE_FIELD(title)),
            text<Content>("titleHalfWidth", kText, KORVANE_FIELD(titleHalfWidth)),
            integer<Content>("ts_id", kInteger, KORVANE_FIELD(ts_id)),
        },
        {
            {"content_key", "key", true},
            {"content_genreMain", "genreMain"},
            {"content_genreSub", "genreSub"},
            {"content_start_time", "start_time"},
            {"content_start_weekday", "start_weekday"},
            {"content_start_year", "start_year"},
            {"content_start_month", "start_month"},
            {"content_network_id", "network_id"},
            {"content_service_id", "service_id"},
            {"content_ts_id", "ts_id"},
            {"content_channel_nameHalfWidth", "channel_nameHalfWidth COLLATE NOCASE"},
            {"content_titleHalfWidth", "titleHalfWidth COLLATE NOCASE"},
            {"content_dc_descriptionHalfWidth", "dc_descriptionHalfWidth COLLATE NOCASE"},
        });
    return table;
}

Content Content::fromMap(const QVariantMap& map) {
    using namespace map_value;
    Content c;
    // A map without an id yields kNewRecordId, which bindContent turns into NULL.
    c.id = integer(map, QStringLiteral("id"), kNewRecordId);
    c.key = textOrNumber(map, QStringLiteral("key"));
    c.source = integer(map, QStringLiteral("source"), 0);
    c.broadcaster_id = integer(map, QStringLiteral("broadcaster_id"), 0);
    c.channel_id = textOrNumber(map, QStringLiteral("channel_id"));
    c.channel_name = text(map, QStringLiteral("channel_name"));
    c.title = text(map, QStringLiteral("title"));
    // The upper bits are ignored here: 0x01000051 and 0x51 both give main 5 and sub 1. A map
    // without a genre gives 0 and 0.
    const GenreNibbles genre = genreNibbles(integer(map, QStringLiteral("genre"), 0));
    c.genreMain = genre.main;
    c.genreSub = genre.sub;
    const QDateTime start = dateTime(map, QStringLiteral("start_time"), epoch());
    // The calendar parts come from the start time before its conversion to UTC, so they follow the
    // offset it carries. For 2024-01-01T00:30+09:00 they are weekday 1, year 2024 and month 1,
    // although the instant in UTC still lies in December 2023.
    c.start_weekday = start.date().dayOfWeek();
    c.start_year = start.date().year();
    c.start_month = start.date().month();
    c.start_time = start.toUTC();
    c.end_time = dateTime(map, QStringLiteral("end_time"), epoch()).toUTC();
    const QVariantMap epg = submap(map, QStringLiteral("epg_base"));
    c.epg_base.dc_description = text(epg, QStringLiteral("dc_description"));
    c.epg_base.arib_long_description = textList(epg, QStringLiteral("arib_long_description"));
    const QVariantMap thumb = submap(map, QStringLiteral("thumbnail"));
    c.thumbnail.asset = text(thumb, QStringLiteral("asset"));
    c.thumbnail.img = text(thumb, QStringLiteral("img"));
    c.target_uri = text(map, QStringLiteral("target_uri"));
    c.target_duration = integer(map, QStringLiteral("target_duration"), 0);
    c.resume_position = integer(map, QStringLiteral("resume_position"), 0);
    c.network_id = integer(map, QStringLiteral("network_id"), 0);
    c.service_id = integer(map, QStringLiteral("service_id"), 0);
    c.ts_id = integer(map, QStringLiteral("ts_id"), 0);
    // The word conditions query only these half-width copies. Code that changes the title, channel
    // name or description of a record must renew its copy too, or searches go on matching the old
    // text.
    c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
    c.titleHalfWidth = toHalfWidth(c.title);
    c.dc_descriptionHalfWidth = toHalfWidth(c.epg_base.dc_description);
    c.event_id = integer(map, QStringLiteral("event_id"), 0);
    c.thumbnailValid = requiredBool(map, QStringLiteral("thumbnail_valid"));
    return c;
}

// The UTC instants at which a month starts and ends in Japan, the end excluded. December 2024
// gives 2024-11-30T15:00Z to 2024-12-31T15:00Z; addMonths carries the year over. The month must be
// 1 to 12, otherwise the dates are invalid.
std::pair<QDateTime, QDateTime> japanMonthRange(int year, int month) {
    const QTimeZone japan(static_cast<int>(KorvaneConverter::kJstOffsetSeconds));
    const QDate first(year, month, 1);
    const QDateTime from(first, QTime(0, 0), japan);
    const QDateTime to(first.addMonths(1), QTime(0, 0), japan);
    return {from.toUTC(), to.toUTC()};
}

// Inserts records whose key is new and updates the others, all in one transaction. Returns the
// number of rows written, so a record equal to its stored row counts as nothing. If a key occurs
// twice in the batch, the second record finds the row the first one inserted and updates it, so
// the later one wins.
int ContentCollection::putAll(const std::vector<Content>& contents) {
    if (contents.empty()) return 0;
    // The SQL texts do not change and are built once; the statements belong to this database
    // connection and are prepared on each call.
    static const std::string insert = insertSql();
    static const std::string update = updateSql();
    auto tx = writeTransaction(_db);
    SQLite::Statement find(_db, "SELECT id FROM content WHERE key = ?");
    SQLite::Statement ins(_db, insert);
    SQLite::Statement upd(_db, update);
    int written = 0;
    std::vector<Content> changed;
    for (const Content& c : contents) {
        find.bind(1, c.key.toStdString());
        const bool stored = find.executeStep();
        const qint64 id = stored ? find.getColumn(0).getInt64() : kNewRecordId;
        // The id had to be read before this, since a reset drops the current row. It also readies
        // the statement for the next key.
        find.reset();
        SQLite::Statement& q = stored ? upd : ins;
        // The returned index is one past the last column, which is where the update expects the
        // row id. The insert has no such parameter, hence the condition on the next line.
        const int idParam = bindContent(q, c);
        if (stored) q.bind(idParam, static_cast<int64_t>(id));
        // The number of rows changed: 1 for an insert, 0 for an update that found no column
        // different.
        const int rows = q.exec();
        q.reset();
        // A reset keeps the bound values, so they are cleared separately and none of this record's
        // values lingers for the next.
        q.clearBindings();
        if (rows > 0) {
            written += rows;
            changed.push_back(c);
            // The last insert id has to be taken here, as the next insert in the loop replaces it.
            // The index needs the real id, not the one the caller's record carried.
            changed.back().id = stored ? id : _db.getLastInsertRowid();
        }
    }
    tx.commit();
    // Reported only after the commit, so the index does not hear of rows that a failed commit
    // would leave unwritten.
    if (written > 0) _changed(changed, {});
    return written;
}

std::vector<Content> ContentCollection::findAll(const ContentCondition& where) {
    SQLite::Statement q(_db, selectSql(where.sql()));
    // Arguments are bound by position, so their order has to match the question marks in the
    // condition's text.
    bindAll(q, where.args());
    std::vector<Content> out;
    while (q.executeStep()) out.push_back(readContent(q));
    return out;
}

std::vector<Content> ContentCollection::all() { return findAll(ContentCondition()); }

std::optional<Content> ContentCollection::findByKey(const QString& key) {
    auto found = findAll(content_conditions::keyEqualTo(key));
    if (found.empty()) return std::nullopt;
    return found.front();
}

void ContentCollection::_changed(const std::vector<Content>& written,
                                 const std::vector<qint64>& removed) {
    // Does nothing when the service has no search index for this particular database.
    if (LocalSearchIndex* index = DatabaseService::instance().searchIndexOf(_db))
        index->contentsChanged(written, removed);
}

// Records come back in the order of `ids`, not in table order. An id without a row is left out,
// and an id given twice gives its record twice.
std::vector<Content> ContentCollection::byIds(const std::vector<qint64>& ids) {
    std::vector<Content> out;
    out.reserve(ids.size());
    // SQLite limits the parameters of one statement, so long id lists are split: 1200 ids run as
    // queries of 500, 500 and 200.
    constexpr size_t kSlice = 500;
    for (size_t from = 0; from < ids.size(); from += kSlice) {
        const size_t to = std::min(ids.size(), from + kSlice);
        std::string in = "id IN (";
        // Builds one placeholder per id, so three ids give "id IN (?,?,?)".
        for (size_t i = from; i < to; ++i) in += i == from ? "?" : ",?";
        in += ")";
        SQLite::Statement q(_db, selectSql(in));
        // Parameter numbers start again at 1 in each slice: ids[500] is parameter 1 of the second
        // query.
        for (size_t i = from; i < to; ++i)
            q.bind(static_cast<int>(i - from + 1), static_cast<int64_t>(ids[i]));
        std::unordered_map<qint64, Content> found;
        while (q.executeStep()) {
            Content c = readContent(q);
            found.emplace(c.id, std::move(c));
        }
        for (size_t i = from; i < to; ++i) {
            auto it = found.find(ids[i]);
            // Copied, not moved, because a repeated id must still find the record intact.
            if (it != found.end()) out.push_back(it->second);
        }
    }
    return out;
}

qint64 ContentCollection::count() {
    return _db.execAndGet("SELECT count(*) FROM content").getInt64();
}

std::optional<Content> ContentCollection::_first(const char* order) {
    // The condition "1" is true for each row, so the order alone picks the record; an empty table
    // gives none.
    SQLite::Statement q(_db, selectSql("1", order) + " LIMIT 1");
    if (!q.executeStep()) return std::nullopt;
    return readContent(q);
}

// Both orders break ties by the lowest id, so records with equal start times give a repeatable
// answer.
std::optional<Content> ContentCollection::earliest() { return _first("start_time ASC, id ASC"); }
std::optional<Content> ContentCollection::latest() { return _first("start_time DESC, id ASC"); }

std::vector<Content> ContentCollection::keywordSearch(const QStringList& words) {
    return findAll(content_conditions::allWords(words));
}

// All given filters must hold together, and one that is not set restricts nothing. Results come
// newest first, which is why this builds its own statement: findAll sorts by id.
std::vector<Content> ContentCollection::search(const QStringList& words,
                                               const ContentSearchFilter& filter) {
    using namespace content_conditions;
    ContentCondition where = allWords(words);
    if (filter.broadcast) where = where && broadcastKind(*filter.broadcast);
    if (filter.genreMain) where = where && genreMainEqualTo(*filter.genreMain);
    if (filter.startRange)
        where = where && startTimeFrom(filter.startRange->first, filter.startRange->second);
    SQLite::Statement q(_db, selectSql(where.sql(), "start_time DESC, id ASC"));
    bindAll(q, where.args());
    std::vector<Content> out;
    while (q.executeStep()) out.push_back(readContent(q));
    return out;
}

std::vector<Content> ContentCollection::withDurationAtLeast(qint64 seconds) {
    return findAll(content_conditions::targetDurationAtLeast(seconds));
}

std::vector<Content> ContentCollection::withDurationAtMost(qint64 seconds) {
    return findAll(content_conditions::targetDurationAtMost(seconds));
}

bool ContentCollection::removeByKey(const QString& key) {
    auto tx = writeTransaction(_db);
    // RETURNING hands back the ids of the deleted rows from the same statement, so no separate
    // select is needed to tell the index what went.
    SQLite::Statement q(_db, "DELETE FROM content WHERE key = ? RETURNING id");
    q.bind(1, key.toStdString());
    std::vector<qint64> removed;
    while (q.executeStep()) removed.push_back(q.getColumn(0).getInt64());
    // Finishes the statement before the commit, because SQLite refuses to commit while a write
    // statement is still in progress.
    q.reset();
    tx.commit();
    if (!removed.empty()) _changed({}, removed);
    return !removed.empty();
}

// Deletes at most one record: of those that match all four values, the one with the lowest id.
// Returns false, with nothing written and the index not told, when there is no match.
bool ContentCollection::removeFirstMatching(qint64 networkId, qint64 tsId, qint64 serviceId,
                                            const QDateTime& start) {
    using namespace content_conditions;
    auto tx = writeTransaction(_db);
    const ContentCondition where = networkIdEqualTo(networkId) && tsIdEqualTo(tsId) &&
                                   serviceIdEqualTo(serviceId) && startTimeEqualTo(start);
    SQLite::Statement find(_db,
                           "SELECT id FROM content WHERE " + where.sql() + " ORDER BY id LIMIT 1");
    bindAll(find, where.args());
    if (!find.executeStep()) return false;
    const qint64 id = find.getColumn(0).getInt64();
    SQLite::Statement del(_db, "DELETE FROM content WHERE id = ?");
    del.bind(1, static_cast<int64_t>(id));
    del.exec();
    tx.commit();
    _changed({}, {id});
    return true;
}

namespace content_conditions {
ContentCondition keyEqualTo(const QString& key) { return compare<ContentTag>("key", "=", key); }
ContentCondition networkIdEqualTo(qint64 n) { return compare<ContentTag>("network_id", "=", n); }
ContentCondition tsIdEqualTo(qint64 n) { return compare<ContentTag>("ts_id", "=", n); }
ContentCondition serviceIdEqualTo(qint64 n) { return compare<ContentTag>("service_id", "=", n); }
ContentCondition genreMainEqualTo(qint64 n) { return compare<ContentTag>("genreMain", "=", n); }
// Compares whole microseconds, so a start time that is off by even one millisecond does not match.
ContentCondition startTimeEqualTo(const QDateTime& t) {
    return compare<ContentTag>("start_time", "=", toMicros(t));
}
// The end is excluded, so the ranges of consecutive months from japanMonthRange share no record.
ContentCondition startTimeFrom(const QDateTime& from, const QDateTime& to) {
    return ContentCondition("start_time >= ? AND start_time < ?", {toMicros(from), toMicros(to)});
}
// Both duration bounds include the limit: a target duration of 1800 satisfies "at least 1800" and
// "at most 1800".
ContentCondition targetDurationAtLeast(qint64 s) {
    return compare<ContentTag>("target_duration", ">=", s);
}
ContentCondition targetDurationAtMost(qint64 s) {
    return compare<ContentTag>("target_duration", "<=", s);
}
ContentCondition broadcastKind(BroadcastKind kind) {
    switch (kind) {
        case BroadcastKind::bs:
            return ContentCondition("network_id = 4", {});
        case BroadcastKind::cs:
            return ContentCondition("network_id IN (6, 7)", {});
        // Terrestrial is whatever is left over: network 4 is BS, 6 and 7 are CS, and any other
        // number falls here, including the 0 that fromMap stores when a map has no network id.
        case BroadcastKind::terrestrial:
            return ContentCondition("network_id NOT IN (4, 6, 7)", {});
    }
    return {};
}
// The text is passed on as given, while the column holds the output of toHalfWidth. The same goes
// for the two conditions below and for allWords, which uses all three.
ContentCondition titleHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ContentTag>("titleHalfWidth", text);
}
ContentCondition channelNameHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ContentTag>("channel_nameHalfWidth", text);
}
ContentCondition dcDescriptionHalfWidthContains(const QString& text) {
    return containsIgnoringCase<ContentTag>("dc_descriptionHalfWidth", text);
}
// Each word must occur in at least one of the three texts, but different words may match in
// different ones: of two words, one can be in the title and the other in the channel name. Without
// words the condition stays empty, the same one that all() passes to findAll.
ContentCondition allWords(const QStringList& words) {
    ContentCondition where;
    for (const QString& w : words) {
        where = where && (titleHalfWidthContains(w) || channelNameHalfWidthContains(w) ||
                          dcDescriptionHalfWidthContains(w));
    }
    return where;
}
}  // namespace content_conditions

}  // namespace korvane::store
