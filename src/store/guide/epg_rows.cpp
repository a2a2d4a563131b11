#include "store/guide/epg_rows.h"

#include "store/db/json_list.h"
#include "store/db/sql_condition.h"

namespace korvane::store::epg_rows {

const char* const kEventSelect =
    "e.id, e.krTsNameHalfWidth, e.eventId, e.genreMain, e.genreSub, e.scheduledEndTimeCache, "
    "e.scheduledStartTimeCache, e.stream_krEpg, e.stream_krFollowingEventId, e.stream_krGenreCode, "
    "e.stream_krNetworkId, e.stream_krPresentEventId, e.stream_krServiceId, "
    "e.stream_krServiceType, "
    "e.stream_krTsId, e.stream_krTsName, e.title, e.titleHalfWidth, e.waveType, e.epg_base_id";

const char* const kDetailSelect =
    "b.id, b.aribAudioComponent, b.aribCaProgramInfo, b.aribCaProgramInfoAvailable, "
    "b.aribCaProgramInfoPrice, "
    "b.aribCaptionInfo, b.aribCopyControlInfo, b.aribDataProgramInfo, b.aribDataProgramInfoSync, "
    "b.aribLongDescriptionHalfWidth, b.aribLongDescriptions, b.aribMultiEsInfo, "
    "b.aribVideoComponentType, "
    "b.dcDescription, b.dcDescriptionHalfWidth, b.endtimeUnknown, b.foundShared, b.isValidData, "
    "b.originalLongDescription, b.rating, b.referEventId, b.referServiceId, b.scheduledEndTime, "
    "b.scheduledStartTime, b.start_month, b.start_weekday, b.start_year";

const char* const kInsertEvent =
    "INSERT INTO video_epg_info_entity (krTsNameHalfWidth, eventId, genreMain, genreSub, "
    "scheduledEndTimeCache, "
    "scheduledStartTimeCache, stream_krEpg, stream_krFollowingEventId, stream_krGenreCode, "
    "stream_krNetworkId, "
    "stream_krPresentEventId, stream_krServiceId, stream_krServiceType, stream_krTsId, "
    "stream_krTsName, title, "
    "titleHalfWidth, waveType, epg_base_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)";

const char* const kInsertDetail =
    "INSERT INTO video_epg_base_prop_entity (aribAudioComponent, aribCaProgramInfo, "
    "aribCaProgramInfoAvailable, "
    "aribCaProgramInfoPrice, aribCaptionInfo, aribCopyControlInfo, aribDataProgramInfo, "
    "aribDataProgramInfoSync, "
    "aribLongDescriptionHalfWidth, aribLongDescriptions, aribMultiEsInfo, aribVideoComponentType, "
    "dcDescription, "
    "dcDescriptionHalfWidth, endtimeUnknown, foundShared, isValidData, originalLongDescription, "
    "rating, "
    "referEventId, referServiceId, scheduledEndTime, scheduledStartTime, start_month, "
    "start_weekday, start_year) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

namespace {

class Binder {
public:
    explicit Binder(SQLite::Statement& q) : _q(q) {}
    void num(qint64 v) { _q.bind(_i++, static_cast<int64_t>(v)); }
    void flag(bool v) { _q.bind(_i++, v ? 1 : 0); }
    void text(const QString& s) {
        const QByteArray utf8 = s.toUtf8();
        _q.bind(_i++, std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    void text(const std::optional<QString>& s) {
        if (s) {
            text(*s);
        } else {
            _q.bind(_i++);
        }
    }
    void time(const std::optional<QDateTime>& t) {
        if (t) {
            num(toMicros(*t));
        } else {
            _q.bind(_i++);
        }
    }
    void id(std::optional<qint64> v) {
        if (v) {
            num(*v);
        } else {
            _q.bind(_i++);
        }
    }

private:
    SQLite::Statement& _q;
    int _i = 1;
};

class Reader {
public:
    Reader(SQLite::Statement& q, int first) : _q(q), _i(first) {}
    qint64 num() { return _q.getColumn(_i++).getInt64(); }
    bool flag() { return num() != 0; }
    QString text() { return store::text(_q.getColumn(_i++)); }
    std::optional<QString> optText() { return optionalText(_q.getColumn(_i++)); }
    std::optional<QDateTime> time() { return optionalInstant(_q.getColumn(_i++)); }
    std::optional<qint64> optId() {
        const SQLite::Column c = _q.getColumn(_i++);
        if (c.isNull()) return std::nullopt;
        return c.getInt64();
    }
    bool isNull() { return _q.getColumn(_i).isNull(); }

private:
    SQLite::Statement& _q;
    int _i;
};

}  // namespace

VideoEPGInfoEntity readEvent(SQLite::Statement& q, int first) {
    Reader r(q, first);
    VideoEPGInfoEntity e;
    e.id = r.num();
    e.krTsNameHalfWidth = r.optText();
    e.eventId = r.num();
    e.genreMain = r.num();
    e.genreSub = r.num();
    e.scheduledEndTimeCache = r.time();
    e.scheduledStartTimeCache = r.time();
    VideoKRStreamPropEntity s;
    s.krEpg = r.optText();
    s.krFollowingEventId = r.num();
    s.krGenreCode = r.num();
    s.krNetworkId = r.num();
    s.krPresentEventId = r.num();
    s.krServiceId = r.num();
    s.krServiceType = r.num();
    s.krTsId = r.num();
    s.krTsName = r.optText();
    e.stream = s;
    e.title = r.optText();
    e.titleHalfWidth = r.optText();
    e.waveType = r.num();
    e.epgBaseId = r.optId();
    return e;
}

std::optional<VideoEPGBasePropEntity> readDetail(SQLite::Statement& q, int first) {
    Reader r(q, first);
    if (r.isNull()) return std::nullopt;
    VideoEPGBasePropEntity d;
    d.id = r.num();
    for (const auto& [type, quality] : json_list::toPairs(r.text())) {
        d.aribAudioComponent.append({quality, type});
    }
    d.aribCaProgramInfo = r.flag();
    d.aribCaProgramInfoAvailable = r.flag();
    d.aribCaProgramInfoPrice = r.num();
    d.aribCaptionInfo = r.flag();
    d.aribCopyControlInfo = r.optText();
    d.aribDataProgramInfo = r.flag();
    d.aribDataProgramInfoSync = r.flag();
    d.aribLongDescriptionHalfWidth = r.optText();
    d.aribLongDescriptions = r.optText();
    d.aribMultiEsInfo = r.flag();
    d.aribVideoComponentType = json_list::toIntegers(r.text());
    d.dcDescription = r.optText();
    d.dcDescriptionHalfWidth = r.optText();
    d.endtimeUnknown = r.flag();
    d.foundShared = r.flag();
    d.isValidData = r.flag();
    if (const auto original = r.optText())
        d.originalLongDescription = json_list::toTexts(*original);
    d.rating = r.num();
    d.referEventId = r.num();
    d.referServiceId = r.num();
    d.scheduledEndTime = r.time();
    d.scheduledStartTime = r.time();
    d.start_month = r.num();
    d.start_weekday = r.num();
    d.start_year = r.num();
    return d;
}

void bindEvent(SQLite::Statement& q, const VideoEPGInfoEntity& e, std::optional<qint64> detailId) {
    const VideoKRStreamPropEntity& s = *e.stream;
    Binder b(q);
    b.text(e.krTsNameHalfWidth);
    b.num(e.eventId);
    b.num(e.genreMain);
    b.num(e.genreSub);
    b.time(e.scheduledEndTimeCache);
    b.time(e.scheduledStartTimeCache);
    b.text(s.krEpg);
    b.num(s.krFollowingEventId);
    b.num(s.krGenreCode);
    b.num(s.krNetworkId);
    b.num(s.krPresentEventId);
    b.num(s.krServiceId);
    b.num(s.krServiceType);
    b.num(s.krTsId);
    b.text(s.krTsName);
    b.text(e.title);
    b.text(e.titleHalfWidth);
    b.num(e.waveType);
    b.id(detailId);
}

void bindDetail(SQLite::Statement& q, const VideoEPGBasePropEntity& d) {
    Binder b(q);
    QList<std::pair<qint64, qint64>> audio;
    audio.reserve(d.aribAudioComponent.size());
    for (const auto& c : d.aribAudioComponent) audio.append({c.type, c.qualityIndicator});
    b.text(json_list::fromPairs(audio));
    b.flag(d.aribCaProgramInfo);
    b.flag(d.aribCaProgramInfoAvailable);
    b.num(d.aribCaProgramInfoPrice);
    b.flag(d.aribCaptionInfo);
    b.text(d.aribCopyControlInfo);
    b.flag(d.aribDataProgramInfo);
    b.flag(d.aribDataProgramInfoSync);
    b.text(d.aribLongDescriptionHalfWidth);
    b.text(d.aribLongDescriptions);
    b.flag(d.aribMultiEsInfo);
    b.text(json_list::fromIntegers(d.aribVideoComponentType));
    b.text(d.dcDescription);
    b.text(d.dcDescriptionHalfWidth);
    b.flag(d.endtimeUnknown);
    b.flag(d.foundShared);
    b.flag(d.isValidData);
    if (d.originalLongDescription) {
        b.text(json_list::fromTexts(*d.originalLongDescription));
    } else {
        b.text(std::optional<QString>());
    }
    b.num(d.rating);
    b.num(d.referEventId);
    b.num(d.referServiceId);
    b.time(d.scheduledEndTime);
    b.time(d.scheduledStartTime);
    b.num(d.start_month);
    b.num(d.start_weekday);
    b.num(d.start_year);
}

}  // namespace korvane::store::epg_rows
