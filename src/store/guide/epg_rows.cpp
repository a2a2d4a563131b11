/*
 * Maps guide events, their details and their channel groups to SQLite rows and back. One column
 * list describes each table, and the select lists, insert statements, binding and reading all
 * follow that list, so both directions share one order. An event and its detail live in separate
 * tables linked by epg_base_id: bindEvent takes the detail's stored id as its own argument, and a
 * row that selects both records is read by readEvent and then by readDetail at a later offset.
 * Tables and SQL texts are built on first use and then shared as constants.
 */
#include "store/guide/epg_rows.h"

#include "store/db/column_table.h"
#include "store/db/json_list.h"
#include "store/db/sql_condition.h"

#include <stdexcept>

namespace korvane::store::epg_rows {

using namespace columns;
using namespace sql_type;

// The stream_ columns flatten the event's optional stream into this table. Their accessors go
// through stream->, so the stream has to exist before one of them runs: readEvent creates it
// first, and bindEvent refuses an event without one. SQLite uses the two NOCASE indexes only for
// comparisons made under that same collation.
const ColumnTable<VideoEPGInfoEntity>& eventTable() {
    using E = VideoEPGInfoEntity;
    // Built on the first call. C++ makes concurrent first calls wait for a single construction, so
    // threads with separate connections can share the table.
    static const ColumnTable<E> table(
        "video_epg_info_entity",
        {
            optionalText<E>("krTsNameHalfWidth", kNullableText, KORVANE_FIELD(krTsNameHalfWidth)),
            integer<E>("eventId", kInteger, KORVANE_FIELD(eventId)),
            integer<E>("genreMain", kInteger, KORVANE_FIELD(genreMain)),
            integer<E>("genreSub", kInteger, KORVANE_FIELD(genreSub)),
            optionalInstant<E>("scheduledEndTimeCache", kNullableInteger,
                               KORVANE_FIELD(scheduledEndTimeCache)),
            optionalInstant<E>("scheduledStartTimeCache", kNullableInteger,
                               KORVANE_FIELD(scheduledStartTimeCache)),
            // The stream's columns; an event is always stored with its stream.
            optionalText<E>("stream_krEpg", kNullableText, KORVANE_FIELD(stream->krEpg)),
            integer<E>("stream_krFollowingEventId", kInteger,
                       KORVANE_FIELD(stream->krFollowingEventId)),
            integer<E>("stream_krGenreCode", kInteger, KORVANE_FIELD(stream->krGenreCode)),
            integer<E>("stream_krNetworkId", kInteger, KORVANE_FIELD(stream->krNetworkId)),
            integer<E>("stream_krPresentEventId", kInteger,
                       KORVANE_FIELD(stream->krPresentEventId)),
            integer<E>("stream_krServiceId", kInteger, KORVANE_FIELD(stream->krServiceId)),
            integer<E>("stream_krServiceType", kInteger, KORVANE_FIELD(stream->krServiceType)),
            integer<E>("stream_krTsId", kInteger, KORVANE_FIELD(stream->krTsId)),
            optionalText<E>("stream_krTsName", kNullableText, KORVANE_FIELD(stream->krTsName)),
            optionalText<E>("title", kNullableText, KORVANE_FIELD(title)),
            optionalText<E>("titleHalfWidth", kNullableText, KORVANE_FIELD(titleHalfWidth)),
            integer<E>("waveType", kInteger, KORVANE_FIELD(waveType)),
            // The to-one link `epgBase`; kept last, see bindEvent.
            optionalId<E>("epg_base_id",
                          "INTEGER REFERENCES video_epg_base_prop_entity (id) ON DELETE SET NULL",
                          KORVANE_FIELD(epgBaseId)),
        },
        {
            {"video_epg_info_entity_titleHalfWidth", "titleHalfWidth COLLATE NOCASE"},
            {"video_epg_info_entity_krTsNameHalfWidth", "krTsNameHalfWidth COLLATE NOCASE"},
            {"video_epg_info_entity_genreMain", "genreMain"},
            {"video_epg_info_entity_genreSub", "genreSub"},
            {"video_epg_info_entity_scheduledStartTimeCache", "scheduledStartTimeCache"},
            {"video_epg_info_entity_scheduledEndTimeCache", "scheduledEndTimeCache"},
            {"video_epg_info_entity_epg_base_id", "epg_base_id"},
            {"video_epg_info_entity_stream_krServiceId", "stream_krServiceId"},
        });
    return table;
}

// Lists are packed into one text column each, as JSON. The two hash columns are fed from the same
// fields as their text columns, so the record carries no hash of its own. Different texts can
// share a hash, so a lookup by hash still has to compare the text itself.
const ColumnTable<VideoEPGBasePropEntity>& detailTable() {
    using D = VideoEPGBasePropEntity;
    static const ColumnTable<D> table(
        "video_epg_base_prop_entity",
        {
            // Each component as [type, qualityIndicator].
            encodedText<D>(
                "aribAudioComponent", kJsonList,
                [](const D& d) {
                    // The JSON helper takes plain integer pairs, so each component is copied into
                    // one, type first: type 3 with quality indicator 1 goes in as (3, 1).
                    QList<std::pair<qint64, qint64>> audio;
                    audio.reserve(d.aribAudioComponent.size());
                    for (const auto& c : d.aribAudioComponent)
                        audio.append({c.type, c.qualityIndicator});
                    return std::optional<QString>(json_list::fromPairs(audio));
                },
                [](const std::optional<QString>& t, D& d) {
                    // A NULL column is decoded as empty text. Components are appended, not
                    // assigned, so the record must arrive with an empty list, as the new one made
                    // in readDetail does.
                    for (const auto& [type, quality] : json_list::toPairs(t.value_or(QString()))) {
                        d.aribAudioComponent.append({quality, type});
                    }
                }),
            flag<D>("aribCaProgramInfo", kInteger, KORVANE_FIELD(aribCaProgramInfo)),
            flag<D>("aribCaProgramInfoAvailable", kInteger,
                    KORVANE_FIELD(aribCaProgramInfoAvailable)),
            integer<D>("aribCaProgramInfoPrice", kInteger, KORVANE_FIELD(aribCaProgramInfoPrice)),
            flag<D>("aribCaptionInfo", kInteger, KORVANE_FIELD(aribCaptionInfo)),
            optionalText<D>("aribCopyControlInfo", kNullableText,
                            KORVANE_FIELD(aribCopyControlInfo)),
            flag<D>("aribDataProgramInfo", kInteger, KORVANE_FIELD(aribDataProgramInfo)),
            flag<D>("aribDataProgramInfoSync", kInteger, KORVANE_FIELD(aribDataProgramInfoSync)),
            optionalText<D>("aribLongDescriptionHalfWidth", kNullableText,
                            KORVANE_FIELD(aribLongDescriptionHalfWidth)),
            optionalText<D>("aribLongDescriptions", kNullableText,
                            KORVANE_FIELD(aribLongDescriptions)),
            flag<D>("aribMultiEsInfo", kInteger, KORVANE_FIELD(aribMultiEsInfo)),
            encodedText<D>(
                "aribVideoComponentType", kJsonList,
                [](const D& d) {
                    // An empty list is still handed over as a text value, never as nullopt, unlike
                    // originalLongDescription below.
                    return std::optional<QString>(
                        json_list::fromIntegers(d.aribVideoComponentType));
                },
                [](const std::optional<QString>& t, D& d) {
                    d.aribVideoComponentType = json_list::toIntegers(t.value_or(QString()));
                }),
            optionalText<D>("dcDescription", kNullableText, KORVANE_FIELD(dcDescription)),
            optionalText<D>("dcDescriptionHalfWidth", kNullableText,
                            KORVANE_FIELD(dcDescriptionHalfWidth)),
            flag<D>("endtimeUnknown", kInteger, KORVANE_FIELD(endtimeUnknown)),
            flag<D>("foundShared", kInteger, KORVANE_FIELD(foundShared)),
            flag<D>("isValidData", kInteger, KORVANE_FIELD(isValidData)),
            // A JSON list of texts, NULL when there is none.
            encodedText<D>(
                "originalLongDescription", kNullableText,
                [](const D& d) -> std::optional<QString> {
                    // Keeps "no list" apart from "an empty list": the first becomes NULL, the
                    // second goes through the JSON encoder.
                    if (!d.originalLongDescription) return std::nullopt;
                    return json_list::fromTexts(*d.originalLongDescription);
                },
                [](const std::optional<QString>& t, D& d) {
                    // NULL leaves the field as it was, which is unset in readDetail's new record.
                    // A reused record would keep its old list.
                    if (t) d.originalLongDescription = json_list::toTexts(*t);
                }),
            integer<D>("rating", kInteger, KORVANE_FIELD(rating)),
            integer<D>("referEventId", kInteger, KORVANE_FIELD(referEventId)),
            integer<D>("referServiceId", kInteger, KORVANE_FIELD(referServiceId)),
            optionalInstant<D>("scheduledEndTime", kNullableInteger,
                               KORVANE_FIELD(scheduledEndTime)),
            optionalInstant<D>("scheduledStartTime", kNullableInteger,
                               KORVANE_FIELD(scheduledStartTime)),
            integer<D>("start_month", kInteger, KORVANE_FIELD(start_month)),
            integer<D>("start_weekday", kInteger, KORVANE_FIELD(start_weekday)),
            integer<D>("start_year", kInteger, KORVANE_FIELD(start_year)),
            // The keys of the two case-insensitive hash indexes, added by schema version 3:
            // an index over the long texts themselves cost more to keep than the whole rest
            // of a guide save.
            foldedHash<D>("dcDescriptionHalfWidthHash", KORVANE_FIELD(dcDescriptionHalfWidth)),
            foldedHash<D>("aribLongDescriptionHalfWidthHash",
                          KORVANE_FIELD(aribLongDescriptionHalfWidth)),
        },
        {
            {"video_epg_base_prop_entity_referServiceId", "referServiceId"},
            {"video_epg_base_prop_entity_dcDescriptionHalfWidthHash", "dcDescriptionHalfWidthHash"},
            {"video_epg_base_prop_entity_aribLongDescriptionHalfWidthHash",
             "aribLongDescriptionHalfWidthHash"},
            {"video_epg_base_prop_entity_start_weekday", "start_weekday"},
            {"video_epg_base_prop_entity_start_year", "start_year"},
            {"video_epg_base_prop_entity_start_month", "start_month"},
        });
    return table;
}

// The third member of the index entry, true here, makes the index unique; the other two tables
// leave it out. A caller must look for an existing group by chIndex before inserting, or be ready
// for the constraint error.
const ColumnTable<VideoEPGInfoEntityGroup>& groupTable() {
    using G = VideoEPGInfoEntityGroup;
    // Unique without replace: a second group under a stored key is refused.
    static const ColumnTable<G> table("video_epg_info_entity_group",
                                      {text<G>("chIndex", kText, KORVANE_FIELD(chIndex))},
                                      {{"video_epg_info_entity_group_chIndex", "chIndex", true}});
    return table;
}

// The query that uses this list must give the event table the alias e.
const std::string& eventSelect() {
    static const std::string sql = eventTable().selectList("e");
    return sql;
}

// The detail table needs the alias b, which keeps its id distinct from the event's when both are
// selected.
const std::string& detailSelect() {
    static const std::string sql = detailTable().selectList("b");
    return sql;
}

// bindEvent fills the parameters and takes nothing from e.id, so a record's own id plays no part
// in the insert.
const std::string& insertEvent() {
    static const std::string sql = eventTable().insertSql();
    return sql;
}

const std::string& insertDetail() {
    static const std::string sql = detailTable().insertSql();
    return sql;
}

// The extra one is the id, which the table's column list leaves out. With the 19 columns listed
// above this gives 20: an event read from 0 has its id at 0 and its columns at 1 to 19, and a
// detail selected after it starts at 20.
int eventSelectCount() { return eventTable().size() + 1; }

// Fills epgBaseId from the link column but does not load the detail; that takes a readDetail call
// on a row that also selects it.
VideoEPGInfoEntity readEvent(SQLite::Statement& q, int first) {
    VideoEPGInfoEntity e;
    e.id = q.getColumn(first).getInt64();
    // Must come before the read, which writes through stream->. As a result, an event read here
    // always has a stream.
    e.stream.emplace();
    eventTable().read(q, e, first + 1);
    return e;
}

// Only the id is tested, since a stored row always has one; a null there means an outer join found
// no detail. For a row that begins with an event at 0, pass eventSelectCount() as first.
std::optional<VideoEPGBasePropEntity> readDetail(SQLite::Statement& q, int first) {
    // No linked detail reads as an all-null row.
    if (q.getColumn(first).isNull()) return std::nullopt;
    VideoEPGBasePropEntity d;
    d.id = q.getColumn(first).getInt64();
    detailTable().read(q, d, first + 1);
    return d;
}

// Parameters count from 1. With 19 columns, the event's own values take 1 to 18 and the link is
// parameter 19. The link comes from detailId alone; e.epgBaseId is not consulted.
void bindEvent(SQLite::Statement& q, const VideoEPGInfoEntity& e, std::optional<qint64> detailId) {
    // Checked before anything is bound, because the stream columns would otherwise dereference an
    // empty optional.
    if (!e.stream) throw std::invalid_argument("a guide event must carry its stream");
    // Every column but the link, which is last and takes the id the detail was stored under.
    const int link = eventTable().bindColumns(q, e, 1, eventTable().size() - 1);
    if (detailId) {
        // qint64 and int64_t can be distinct types (long long and long on 64-bit Linux); the cast
        // selects the int64_t overload of bind.
        q.bind(link, static_cast<int64_t>(*detailId));
    } else {
        // Binds NULL explicitly. SQLite keeps bindings across a reset, so a reused statement would
        // otherwise link this event to the previous event's detail.
        q.bind(link);
    }
}

// Binds the whole column list, hash columns included; d.id is not among the parameters.
void bindDetail(SQLite::Statement& q, const VideoEPGBasePropEntity& d) { detailTable().bind(q, d); }

}  // namespace korvane::store::epg_rows
