/*
 * Turns streamed guide messages into event entities and decides whether two events are the same
 * programme or fully identical. A message passes through convertToVideoEPGInfoEntity, which fills
 * the event, its service fields and its details in one pass, with the times held both on the event
 * and in the details. EPGRealProgram reads the event's copies, displayString the detail's start.
 * The identity functions build on each other: epgInfoIdentical checks the event's own fields, then
 * the details, then the stream.
 */
#include "store/guide/epg_info.h"

#include "core/resource_converter.h"
#include "store/guide/genre_code.h"

#include <QTimeZone>

namespace korvane::store {

namespace {

// The size is passed explicitly, so a NUL byte inside the text does not cut it short.
QString fromStd(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Compares points in time, not their notation: 21:00 at +09:00 equals 12:00 UTC. Two absent times
// are equal; an absent and a present one are not.
bool sameInstant(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (!a || !b) return !a && !b;
    return a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch();
}

QString timeText(const std::optional<QDateTime>& t) {
    if (!t) return QStringLiteral("null");
    return KorvaneConverter::toJapanWallClock(*t).toString(Qt::ISODateWithMs);
}

}  // namespace

// A missing stream counts as service 0. The transport stream is not compared, so the answer is
// only meaningful among events of one channel index.
bool VideoEPGInfoEntity::isSameProgram(const VideoEPGInfoEntity& other) const {
    const qint64 mine = stream ? stream->krServiceId : 0;
    const qint64 theirs = other.stream ? other.stream->krServiceId : 0;
    return waveType == other.waveType && mine == theirs && eventId == other.eventId;
}

QString VideoEPGInfoEntity::displayString() const {
    // Read from the details, not from scheduledStartTimeCache: an event loaded without its details
    // shows "null" here even if it has a cached start.
    const std::optional<QDateTime> start = epgBase ? epgBase->scheduledStartTime : std::nullopt;
    // The five values go into a single arg() call, which fills all places at once, so a title
    // containing "%2" is printed as it is.
    return QStringLiteral("[%1, %2, %3, %4, %5]")
        .arg(title.value_or(QStringLiteral("null")),
             stream && stream->krTsName ? *stream->krTsName : QStringLiteral("null"),
             QString::number(waveType), timeText(start),
             QString::number(stream ? stream->krGenreCode : 0));
}

QDateTime EPGRealProgram::begin(const QDateTime& now) const {
    return entity.scheduledStartTimeCache ? *entity.scheduledStartTimeCache : now;
}

// Pass the same `now` to begin and end when the event has no start; with the defaults each call
// reads the clock for itself, and the length is no longer exactly 1800 s.
QDateTime EPGRealProgram::end(const QDateTime& now) const {
    return entity.scheduledEndTimeCache ? *entity.scheduledEndTimeCache : begin(now).addSecs(1800);
}

// The separator keeps the pairs apart: (1, 23) gives "1_23" and (12, 3) gives "12_3".
QString channelIndex(qint64 tsId, qint64 serviceId) {
    return QString::number(tsId) + QLatin1Char('_') + QString::number(serviceId);
}

// Keeps the order of the message. epgBaseIdentical compares the lists element by element, so the
// same components in another order count as a change.
QList<VideoEPGAudioComponentEntity> convertVideoEPGAudioComponent(
    const google::protobuf::RepeatedPtrField<dovur::v1::VideoEPGAudioComponent>& components) {
    QList<VideoEPGAudioComponentEntity> out;
    out.reserve(components.size());
    for (const auto& c : components) {
        out.append({static_cast<qint64>(c.qualityindicator()), static_cast<qint64>(c.type())});
    }
    return out;
}

VideoEPGInfoEntity convertToVideoEPGInfoEntity(const dovur::v1::VideoEPGInfo& info) {
    // Read once, on the first call, and kept for the life of the process; a later change of the
    // configuration does not reach this overload.
    static const EpgScramblerKey key = configuredEpgScramblerKey();
    return convertToVideoEPGInfoEntity(info, key);
}

VideoEPGInfoEntity convertToVideoEPGInfoEntity(const dovur::v1::VideoEPGInfo& info,
                                               const EpgScramblerKey& key) {
    // An unset submessage reads as protobuf's default instance, so neither reference needs a
    // presence check.
    const dovur::v1::VideoKRStreamProp& s = info.stream();
    const dovur::v1::VideoEPGBaseProp& b = info.epgbase();

    VideoEPGInfoEntity e;
    e.title = fromStd(info.title());
    e.titleHalfWidth = toHalfWidth(*e.title);
    e.krTsNameHalfWidth = toHalfWidth(fromStd(s.krtsname()));
    e.eventId = info.eventid();
    e.waveType = info.wavetype();
    // Both parts derive from krGenreCode, which the stream comparison covers; that is why
    // epgInfoIdentical can leave them out.
    const GenreNibbles genre = genreNibbles(s.krgenrecode());
    e.genreMain = genre.main;
    e.genreSub = genre.sub;
    const QDateTime start = KorvaneConverter::toJstDateTime(b.scheduledstarttime());
    const QDateTime end = KorvaneConverter::toJstDateTime(b.scheduledendtime());
    e.scheduledStartTimeCache = start;
    e.scheduledEndTimeCache = end;

    VideoKRStreamPropEntity stream;
    stream.krEpg = fromStd(s.krepg());
    stream.krFollowingEventId = s.krfollowingeventid();
    stream.krGenreCode = s.krgenrecode();
    stream.krNetworkId = s.krnetworkid();
    stream.krPresentEventId = s.krpresenteventid();
    stream.krServiceId = s.krserviceid();
    stream.krServiceType = s.krservicetype();
    stream.krTsId = s.krtsid();
    stream.krTsName = fromStd(s.krtsname());
    // Set even when the message had no stream, so a converted event always has one, with zero ids
    // and empty texts.
    e.stream = stream;

    VideoEPGBasePropEntity d;
    d.isValidData = b.isvaliddata();
    d.endtimeUnknown = b.endtimeunknown();
    d.rating = b.rating();
    for (const int v : b.aribvideocomponenttype()) d.aribVideoComponentType.append(v);
    d.aribCopyControlInfo = fromStd(b.aribcopycontrolinfo());
    d.aribDataProgramInfo = b.aribdataprograminfo();
    d.aribDataProgramInfoSync = b.aribdataprograminfosync();
    d.aribCaptionInfo = b.aribcaptioninfo();
    d.aribMultiEsInfo = b.aribmultiesinfo();
    d.aribCaProgramInfo = b.aribcaprograminfo();
    d.aribCaProgramInfoAvailable = b.aribcaprograminfoavailable();
    d.foundShared = b.foundshared();
    d.referServiceId = b.referserviceid();
    d.referEventId = b.refereventid();
    // The price is not taken from guide events.
    d.aribCaProgramInfoPrice = 0;
    d.scheduledStartTime = start;
    d.scheduledEndTime = end;
    d.aribAudioComponent = convertVideoEPGAudioComponent(b.aribaudiocomponent());
    d.dcDescription = encryptDecryptEpgString(fromStd(b.dcdescription()), key);
    QStringList original;
    QStringList scrambled;
    original.reserve(b.ariblongdescription_size());
    // Each line is scrambled by itself and the joining newlines are added afterwards, so they
    // never pass through the scrambler.
    for (const std::string& line : b.ariblongdescription()) {
        const QString text = fromStd(line);
        original.append(text);
        scrambled.append(encryptDecryptEpgString(text, key));
    }
    d.originalLongDescription = original;
    d.aribLongDescriptions = scrambled.join(QLatin1Char('\n'));
    // These two lines dereference optionals, so they must stay below the assignments of both
    // descriptions.
    d.dcDescriptionHalfWidth = toHalfWidth(*d.dcDescription);
    d.aribLongDescriptionHalfWidth = toHalfWidth(*d.aribLongDescriptions);
    // The UTC day can differ from the Japanese one: a start at 00:30 on 1 April in Japan is 15:30
    // UTC on 31 March and gives month 3. The weekday runs from 1 for Monday to 7 for Sunday.
    const QDate day = start.toUTC().date();
    d.start_weekday = day.dayOfWeek();
    d.start_year = day.year();
    d.start_month = day.month();
    e.epgBase = d;
    return e;
}

// Uses the defaulted operator, so a field added to the struct is compared without a change here.
// The present and following event ids count too: a new value in either makes otherwise equal
// events differ.
bool epgStreamIdentical(const VideoKRStreamPropEntity& a, const VideoKRStreamPropEntity& b) {
    return a == b;
}

// Written out by hand because the record id and the derived fields must not count. A new detail
// field has to be added here, or a refetch that changes only that field is taken as unchanged.
bool epgBaseIdentical(const VideoEPGBasePropEntity& a, const VideoEPGBasePropEntity& b) {
    return a.isValidData == b.isValidData &&
           sameInstant(a.scheduledStartTime, b.scheduledStartTime) &&
           sameInstant(a.scheduledEndTime, b.scheduledEndTime) &&
           a.dcDescription == b.dcDescription && a.aribLongDescriptions == b.aribLongDescriptions &&
           a.originalLongDescription == b.originalLongDescription &&
           a.endtimeUnknown == b.endtimeUnknown && a.rating == b.rating &&
           a.aribVideoComponentType == b.aribVideoComponentType &&
           a.aribAudioComponent == b.aribAudioComponent &&
           a.aribCopyControlInfo == b.aribCopyControlInfo &&
           a.aribDataProgramInfo == b.aribDataProgramInfo &&
           a.aribDataProgramInfoSync == b.aribDataProgramInfoSync &&
           a.aribCaptionInfo == b.aribCaptionInfo && a.aribMultiEsInfo == b.aribMultiEsInfo &&
           a.aribCaProgramInfo == b.aribCaProgramInfo &&
           a.aribCaProgramInfoPrice == b.aribCaProgramInfoPrice &&
           a.aribCaProgramInfoAvailable == b.aribCaProgramInfoAvailable &&
           a.foundShared == b.foundShared && a.referServiceId == b.referServiceId &&
           a.referEventId == b.referEventId;
}

bool epgInfoIdentical(const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b) {
    if (a.waveType != b.waveType || a.title != b.title || a.eventId != b.eventId) return false;
    // Details missing on either side, or on both, mean "not identical", so a stored event must be
    // loaded with its details before it is compared.
    if (!a.epgBase || !b.epgBase || !epgBaseIdentical(*a.epgBase, *b.epgBase)) return false;
    // Stands in for an absent stream, so two events without a stream still match.
    const VideoKRStreamPropEntity none;
    return epgStreamIdentical(a.stream.value_or(none), b.stream.value_or(none));
}

}  // namespace korvane::store
