/*
 * Turns the loosely typed maps that stand for programmes, recordings and ranking rows into what a
 * detail page shows and the requests it sends. convertToLiveProgramInfo and
 * itemDetailInfoFromReservationInfo build such maps from guide entries and reservations.
 * updateItemInfo reads a map into a title and text lines, while newReservationItem,
 * livePlayRequest and contentPlayRequest read the same keys to reserve or play. The functions
 * share no mutable state, so the key names and the type stored under each are the contract between
 * them.
 */
#include "detail/item_detail_model.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "reservations/record_helper.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/content_wrapper.h"
#include "ui/url_opener.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <cmath>

namespace korvane::detail {

using dovur::v1::X_ScheduledRecordingItem;

namespace {

const QString kTitle = QStringLiteral("title");
const QString kStart = QStringLiteral("start_time");
const QString kEnd = QStringLiteral("end_time");

// Japan has no daylight saving time, so a fixed offset of 32400 seconds is enough and no time zone
// data is needed.
constexpr int kJst = 9 * 3600;

// Gives the fallback for a key that is absent, null or not convertible to an integer, while a
// stored 0 stays 0. Numeric text converts too: "12" gives 12. Some callers pass -1 so that a
// missing id does not read as 0.
qint64 integerOf(const QVariantMap& m, const QString& key, qint64 fallback = 0) {
    const QVariant v = m.value(key);
    if (!v.isValid() || v.isNull()) return fallback;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

std::optional<QDateTime> dateTimeOf(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    // The stored type must be exactly QDateTime, because toDateTime would also parse text. A
    // date-time kept as a string counts as no time.
    if (v.metaType() != QMetaType::fromType<QDateTime>()) return std::nullopt;
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid()) return std::nullopt;
    return dt;
}

// The programme range in Japan time (the app's local time), empty without both ends.
QString rangeText(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) {
    if (!start || !end) return {};
    // toOffsetFromUtc keeps the instant and changes only the clock reading, so 11:00 UTC is shown
    // as 20:00.
    return store::formatProgramRange(start->toOffsetFromUtc(kJst), end->toOffsetFromUtc(kJst));
}

std::optional<QString> nonEmpty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Takes both list forms found in the maps: a QVariantList, which a JSON array becomes, and a
// QStringList, which convertToLiveProgramInfo stores. An absent value gives an empty list.
QStringList stringListOf(const QVariant& v) {
    QStringList out;
    for (const QVariant& e : v.toList()) out.push_back(e.toString());
    if (out.isEmpty() && v.metaType() == QMetaType::fromType<QStringList>()) out = v.toStringList();
    return out;
}

// A channel number that cannot be formed must not cost the page its other text. A std::exception
// from `f` and an empty result both become nullopt, and detailInfo2 then leaves that part out.
template <class F>
std::optional<QString> guarded(F&& f) {
    try {
        return nonEmpty(f());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void fillDescriptions(DisplayModel& m, const QVariantMap& item) {
    const QVariant epg = item.value(QStringLiteral("epg_base"));
    if (epg.metaType() != QMetaType::fromType<QVariantMap>()) return;
    const QVariantMap base = epg.toMap();
    const QString dc = base.value(QStringLiteral("dc_description")).toString();
    if (!dc.isEmpty()) m.descriptions.push_back(dc);
    // The list goes in unpaired here, whereas the ranking path of updateItemInfo runs its list
    // through pairedLongDescription.
    const QVariant longDesc = base.value(QStringLiteral("arib_long_description"));
    if (longDesc.isValid() && !longDesc.isNull()) m.longDescription = stringListOf(longDesc);
}

// The result points into `services`, so it is valid only while that list lives unchanged. Wave and
// id must both match, the first of several matches wins, and null means none was found.
const vendor::ServiceInfo* findService(const QList<vendor::ServiceInfo>& services, WaveSource wave,
                                       qint64 serviceId) {
    for (const auto& s : services)
        if (s.waveSource == wave && s.serviceId == serviceId) return &s;
    return nullptr;
}

// A ranking map's programme in the protocol's JSON form, whether the map carries it so or as
// the message itself (the feed's ranking rows).
QVariantMap epgInfoOf(const QVariantMap& item) {
    const QVariant v = item.value(QStringLiteral("epgInfo"));
    if (v.canConvert<dovur::v1::VideoEPGInfo>()) {
        const auto info = v.value<dovur::v1::VideoEPGInfo>();
        std::string json;
        if (!google::protobuf::util::MessageToJsonString(info, &json).ok()) return {};
        QVariantMap epg =
            QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().toVariantMap();
        QVariantMap base = epg.value(QStringLiteral("epgBase")).toMap();
        // The description lines come from the message itself and replace what the JSON held. They
        // are inserted even when there are none, since the JSON form leaves out empty repeated
        // fields.
        QStringList lines;
        for (const std::string& l : info.epgbase().ariblongdescription())
            lines.push_back(QString::fromStdString(l));
        base.insert(QStringLiteral("aribLongDescription"), lines);
        epg.insert(QStringLiteral("epgBase"), base);
        return epg;
    }
    return v.toMap();
}

QString icon(const char* name) { return QStringLiteral("assets/icons/") + QLatin1String(name); }

}  // namespace

bool isRankingKind(ItemType type) {
    return type == ItemType::liveRanking || type == ItemType::playedRanking ||
           type == ItemType::reservedRanking;
}

// Two numberings meet here. Under "waveSource" 1 is BS and 2 is CS; under "source" each is one
// higher, so 2 is BS and 3 is CS. The same 2 thus means different waves under the two keys.
// "waveSource" wins whenever it is present and not null, and numbers not listed give terrestrial.
WaveSource itemWaveSource(const QVariantMap& item) {
    const QVariant ws = item.value(QStringLiteral("waveSource"));
    if (ws.isValid() && !ws.isNull()) {
        const qint64 n = ws.toLongLong();
        return n == 1 ? WaveSource::BS : n == 2 ? WaveSource::CS : WaveSource::TR;
    }
    const qint64 source = integerOf(item, QStringLiteral("source"));
    return source == 2 ? WaveSource::BS : source == 3 ? WaveSource::CS : WaveSource::TR;
}

QString waveName(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return QStringLiteral("BS");
        case WaveSource::CS:
            return QStringLiteral("CS");
        case WaveSource::TR:
            break;
    }
    return QStringLiteral("地上");
}

// Each part but the genre brings its own trailing gap, so a missing part leaves no hole between
// its neighbours. Wave "BS", number "101" and genre "X" give "BS  101  X"; with the wave alone,
// the two spaces at the end stay.
QString detailInfo2(const std::optional<QString>& wave, const std::optional<QString>& number,
                    const std::optional<QString>& name, const std::optional<QString>& genre) {
    QString out;
    if (wave) out += *wave + QStringLiteral("  ");
    if (number) out += *number + QStringLiteral("  ");
    if (name) out += *name + QStringLiteral("      ");
    if (genre) out += *genre;
    return out;
}

QStringList pairedLongDescription(const QStringList& items) {
    QStringList out;
    // The bound i + 1 < size keeps items[i + 1] in range, also for an empty list. Five items give
    // two pairs, 0 with 1 and 2 with 3, and item 4 is left for the step after the loop.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        out.push_back(QStringLiteral("【") + items[i] + QStringLiteral("】  ") + items[i + 1]);
    // An unpaired last item is a heading without its text.
    if (items.size() % 2 == 1)
        out.push_back(QStringLiteral("【") + items.last() + QStringLiteral("】"));
    return out;
}

// Pushes two info lines, first the time range and then the channel line. The range is pushed even
// when it is empty, so the positions hold. Channel and recorded programmes read snake_case keys;
// any other type takes the ranking path with its nested camelCase maps.
DisplayModel updateItemInfo(ItemType type, const QVariantMap& item,
                            const QList<vendor::ServiceInfo>& services) {
    DisplayModel m;
    const WaveSource wave = itemWaveSource(item);
    m.title = item.value(kTitle).toString();
    if (type == ItemType::channelProgram || type == ItemType::recProgram) {
        m.infoLines.push_back(rangeText(dateTimeOf(item, kStart), dateTimeOf(item, kEnd)));
        std::optional<QString> genre;
        const QVariant g = item.value(QStringLiteral("genre"));
        // A stored 0 is looked up like any other code; only an absent or null value leaves the
        // genre out.
        if (g.isValid() && !g.isNull())
            genre = store::genreNameOfCode(integerOf(item, QStringLiteral("genre")));
        const std::optional<QString> number =
            type == ItemType::channelProgram
                ? guarded([&] {
                      // A map without a channel (none was found for it) shows no number.
                      if (item.value(QStringLiteral("channel_id")).toString().isEmpty())
                          return QString();
                      return store::ChannelHelper(item)._getChannelNumberWithBranch();
                  })
                : guarded(
                      [&] { return store::ContentWrapper(item)._getChannelNumberWithBranch(); });
        m.infoLines.push_back(
            detailInfo2(waveName(wave), number,
                        nonEmpty(item.value(QStringLiteral("channel_name")).toString()), genre));
        fillDescriptions(m, item);
        return m;
    }
    // The ranking kinds.
    const auto secs = [&](const char* key) -> std::optional<QDateTime> {
        // Ranking times are epoch seconds, so a stored 0 is a real time: 1970-01-01 00:00 UTC,
        // which rangeText shows as 09:00. Only an absent or null key means no time.
        const QVariant v = item.value(QString::fromLatin1(key));
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(v.toLongLong(), Qt::UTC);
    };
    m.infoLines.push_back(rangeText(secs("startEpoch"), secs("endEpoch")));
    const QVariantMap epg = epgInfoOf(item);
    const QVariantMap stream = epg.value(QStringLiteral("stream")).toMap();
    std::optional<QString> genre;
    if (stream.contains(QStringLiteral("krGenreCode")))
        genre = store::majorGenreName(integerOf(stream, QStringLiteral("krGenreCode"), -1));
    std::optional<QString> service;
    if (stream.contains(QStringLiteral("krServiceId"))) {
        // The name is looked up in the service list by wave and id. An id the list does not hold,
        // or the -1 of an unreadable one, merely leaves the name out of the line.
        if (const auto* s =
                findService(services, wave, integerOf(stream, QStringLiteral("krServiceId"), -1)))
            service = nonEmpty(s->name);
    }
    m.infoLines.push_back(detailInfo2(waveName(wave), std::nullopt, service, genre));
    const QVariantMap base = epg.value(QStringLiteral("epgBase")).toMap();
    const QString dc = base.value(QStringLiteral("dcDescription")).toString();
    if (!dc.isEmpty()) m.descriptions.push_back(dc);
    m.longDescription =
        pairedLongDescription(stringListOf(base.value(QStringLiteral("aribLongDescription"))));
    return m;
}

// The first connected device serves as the tuner. Without one the text is empty, which
// convertToLiveProgramInfo takes to mean that there is no tuner.
QString getTunerUrl(const QList<DiscoveredDevice>& connected) {
    if (connected.isEmpty()) return {};
    return krWebUrlWithPort(connected.first());
}

// Builds the map of a guide entry from one of two channel sources: the channel lists when there is
// a tuner URL, otherwise `stored`, which the first case ignores. Both branches set the same
// channel keys, with empty text, 0 or an empty list for what is unknown, so readers need not know
// the source. Only "origin" differs: it is set just for a channel found in the lists, and without
// it newReservationItem returns nothing.
QVariantMap convertToLiveProgramInfo(const store::VideoEPGInfoEntity& entry,
                                     const QString& tunerUrl, const store::ChannelLists& lists,
                                     const std::optional<store::Channel>& stored) {
    std::optional<QDateTime> start, end;
    std::optional<QVariantMap> epgBase;
    if (entry.epgBase) {
        start = entry.epgBase->scheduledStartTime;
        end = entry.epgBase->scheduledEndTime;
        QVariantMap b;
        b.insert(QStringLiteral("dc_description"),
                 entry.epgBase->dcDescription.value_or(QString()));
        b.insert(QStringLiteral("arib_long_description"),
                 entry.epgBase->originalLongDescription.value_or(QStringList()));
        epgBase = b;
    }
    const QString title = entry.title.value_or(QString());
    QVariantMap m;
    m.insert(QStringLiteral("source"), entry.waveType);
    m.insert(kTitle, title);
    m.insert(QStringLiteral("genre"), entry.stream ? entry.stream->krGenreCode : qint64(0));
    // Without a detail record the times and descriptions stay absent: every reader takes an
    // absent key as "none", while a null value would be a wrongly typed date-time.
    if (start) m.insert(kStart, *start);
    if (end) m.insert(kEnd, *end);
    if (epgBase) m.insert(QStringLiteral("epg_base"), *epgBase);
    m.insert(QStringLiteral("event_id"), entry.eventId);

    if (!tunerUrl.isEmpty()) {
        std::optional<QVariantMap> channel = store::searchChannelFromEpgItem(lists, entry);
        if (channel) {
            // The first match is only a starting point. findSharedService gets it with the entry's
            // refer id, 0 without a detail record, and its result supplies the channel fields
            // below.
            const qint64 refer = entry.epgBase ? entry.epgBase->referServiceId : 0;
            channel = store::findSharedService(lists, *channel, refer);
        }
        // When no channel was found an empty map stands in, so `text` gives empty strings and
        // `number` gives 0.
        const QVariantMap c = channel.value_or(QVariantMap());
        const auto text = [&](const char* k) { return c.value(QString::fromLatin1(k)).toString(); };
        const auto number = [&](const char* k) { return integerOf(c, QString::fromLatin1(k)); };
        m.insert(QStringLiteral("key"), text("key"));
        m.insert(QStringLiteral("broadcaster_id"), number("broadcaster_id"));
        m.insert(QStringLiteral("channel_id"), text("channel_id"));
        m.insert(QStringLiteral("branch_number"), number("branch_number"));
        m.insert(QStringLiteral("channel_name"), text("channel_name"));
        m.insert(QStringLiteral("res"), c.contains(QStringLiteral("res"))
                                            ? c.value(QStringLiteral("res"))
                                            : QVariant(QVariantList()));
        m.insert(QStringLiteral("target_uri"), text("target_uri"));
        m.insert(QStringLiteral("network_id"), number("network_id"));
        m.insert(QStringLiteral("service_id"), number("service_id"));
        m.insert(QStringLiteral("ts_id"), number("ts_id"));
        m.insert(QStringLiteral("logo_image_base64"), text("logo_image_base64"));
        m.insert(QStringLiteral("remocon_number"), number("remocon_number"));
        const QVariant origin = c.value(QStringLiteral("origin"));
        if (channel && origin.canConvert<dovur::v1::VideoBroadcastProp>()) {
            // A copy of its own: the channel list's message stays as the tuner sent it. Its
            // guide times keep the tuner's encoding (Japan wall clock as if UTC), like every
            // tuner time, so readers convert them through KorvaneConverter.
            dovur::v1::VideoBroadcastProp copy = origin.value<dovur::v1::VideoBroadcastProp>();
            // The entry's own title, event id and times overwrite those of the channel's message.
            // Where the entry has no start or end, the copy keeps the time it came with.
            copy.set_title(title.toStdString());
            copy.mutable_stream()->set_krpresenteventid(static_cast<std::uint32_t>(entry.eventId));
            if (start)
                *copy.mutable_epgbase()->mutable_scheduledstarttime() =
                    KorvaneConverter::fromJstDateTime(*start);
            if (end)
                *copy.mutable_epgbase()->mutable_scheduledendtime() =
                    KorvaneConverter::fromJstDateTime(*end);
            m.insert(QStringLiteral("origin"), QVariant::fromValue(copy));
        }
        return m;
    }
    m.insert(QStringLiteral("key"), stored ? stored->key : QString());
    m.insert(QStringLiteral("broadcaster_id"), stored ? stored->broadcaster_id : qint64(0));
    // Pads a short id to three characters: "45" becomes "045", while a longer text stays whole.
    m.insert(QStringLiteral("channel_id"),
             stored ? stored->channel_id.rightJustified(3, QLatin1Char('0')) : QString());
    m.insert(QStringLiteral("branch_number"), stored ? stored->branch_number : qint64(0));
    m.insert(QStringLiteral("channel_name"), stored ? stored->channel_name : QString());
    m.insert(QStringLiteral("res"), QVariantList());
    m.insert(QStringLiteral("target_uri"), QString());
    m.insert(QStringLiteral("network_id"), stored ? stored->network_id : qint64(0));
    m.insert(QStringLiteral("service_id"), stored ? stored->service_id : qint64(0));
    m.insert(QStringLiteral("ts_id"), stored ? stored->ts_id : qint64(0));
    m.insert(QStringLiteral("logo_image_base64"), QString());
    m.insert(QStringLiteral("remocon_number"), qint64(0));
    return m;
}

// Title, times and event id come from the reservation, the rest from its channel. If no channel
// matches, the channel keys are still set, to empty text or 0, and only "origin" is missing. The
// map holds no genre and no "epg_base", so updateItemInfo shows neither a genre nor descriptions
// for it.
QVariantMap itemDetailInfoFromReservationInfo(const X_ScheduledRecordingItem& r,
                                              const store::ChannelLists& lists) {
    const QVariantMap c = store::searchChannelFromReserveItem(lists, r).value_or(QVariantMap());
    const auto text = [&](const char* k) { return c.value(QString::fromLatin1(k)).toString(); };
    const auto number = [&](const char* k) { return integerOf(c, QString::fromLatin1(k)); };
    QVariantMap m;
    m.insert(QStringLiteral("key"), text("key"));
    m.insert(QStringLiteral("source"), number("source"));
    m.insert(QStringLiteral("broadcaster_id"), number("broadcaster_id"));
    m.insert(QStringLiteral("channel_id"), text("channel_id"));
    m.insert(QStringLiteral("branch_number"), number("branch_number"));
    m.insert(QStringLiteral("channel_name"), text("channel_name"));
    m.insert(kTitle, QString::fromStdString(r.title()));
    const QDateTime start = KorvaneConverter::toJstDateTime(r.starttime());
    m.insert(kStart, start);
    // A reservation holds a length in seconds instead of an end: 20:00 with 3240 seconds ends at
    // 20:54.
    m.insert(kEnd, start.addSecs(r.duration()));
    m.insert(QStringLiteral("network_id"), number("network_id"));
    m.insert(QStringLiteral("service_id"), number("service_id"));
    // This is the channel's message as it stands, without the entry's values that
    // convertToLiveProgramInfo writes into its copy. The reservation's event is the one under
    // "event_id".
    if (c.contains(QStringLiteral("origin")))
        m.insert(QStringLiteral("origin"), c.value(QStringLiteral("origin")));
    m.insert(QStringLiteral("ts_id"), number("ts_id"));
    m.insert(QStringLiteral("logo_image_base64"), text("logo_image_base64"));
    m.insert(QStringLiteral("remocon_number"), number("remocon_number"));
    m.insert(QStringLiteral("event_id"), static_cast<qint64>(r.eventid()));
    return m;
}

// The cases are weekday bit masks: 62 sets bits 1 to 5 for Monday to Friday, 126 adds bit 6 for
// Saturday and 127 adds bit 0 for Sunday. Any other mask, such as 2, is named simply as weekly.
QString repeatName(std::uint32_t repeat) {
    switch (repeat) {
        case 0:
            return QStringLiteral("1回");
        case 62:
            return QStringLiteral("月-金");
        case 126:
            return QStringLiteral("月-土");
        case 127:
            return QStringLiteral("毎日");
        default:
            return QStringLiteral("毎週");
    }
}

// The first button of the list is filled and any further ones are not. A recording gets three
// fixed buttons whatever `state` says, and ranking kinds get none. For a channel programme being
// live goes first: the reservation is looked at only when `isLive` is false, and then exactly one
// button results.
QList<ActionButtonInfo> actionButtonSet(ItemType type, const ActionState& state,
                                        double windowWidth) {
    // The limit of 390 must stay equal to the one in actionButtonWidth, or two-line icons would
    // meet widths meant for one-line ones.
    const bool narrow = windowWidth < 390;
    const auto b = [narrow](DetailAction a, const char* wide, const char* two, bool filled) {
        return ActionButtonInfo{a, icon(narrow ? two : wide), filled};
    };
    QList<ActionButtonInfo> out;
    if (type == ItemType::recProgram) {
        out << b(DetailAction::resumePlay, "play.svg", "ic_play_two_lines.svg", true)
            << b(DetailAction::playFromStart, "beginning.svg", "ic_Restart_two_lines.svg", false)
            << b(DetailAction::playHighlight, "highlights.svg", "ic_highlights_two_lines.svg",
                 false);
        return out;
    }
    if (type != ItemType::channelProgram) return out;
    if (state.isLive) {
        out << b(DetailAction::livePlay, "ic_live_one_line.svg", "ic_live_two_line.svg", true);
        if (state.recording)
            out << b(DetailAction::stopRecording, "ic_recstop_one_line.svg",
                     "ic_recstop_two_line.svg", false);
        else
            out << b(DetailAction::startRecording, "ic_rec_one_line.svg", "ic_rec_two_line.svg",
                     false);
        return out;
    }
    if (!state.reservation) {
        out << b(DetailAction::reserve, "ic_reservation.svg", "ic_reservation.svg", true);
    } else if (state.reservation->state() == dovur::v1::DMS_X_SRS_STATE_IDLE) {
        // Editing is offered only while the reservation is idle; in any other state the one choice
        // is to delete it.
        out << b(DetailAction::editReservation, "ic_edit_reservation.svg",
                 "ic_edit_reservation.svg", true);
    } else {
        out << b(DetailAction::deleteReservation, "ic_delete_reservation.svg",
                 "ic_delete_reservation_two_line.svg", true);
    }
    return out;
}

double actionButtonWidth(double windowWidth, int count) {
    if (count < 1) return 0;
    // Takes off a fixed 32 and 8 for each gap, then shares the rest: three buttons at 360 get (360
    // - 32 - 16) / 3 = 104. The limits below are what three buttons get at the ends of each range:
    // 90.67 at 320 and 113.67 at 389, then 114 at 390 and 152 at 504. A single button at 390 would
    // get 358 and is cut to 152.
    const double w = (windowWidth - 32 - (count - 1) * 8) / count;
    const bool narrow = windowWidth < 390;
    const double lo = narrow ? 90.67 : 114;
    const double hi = narrow ? 113.67 : 152;
    return std::clamp(w, lo, hi);
}

// Finds the content now being recorded from the item's channel. `contents` is searched only after
// the one-touch recording has proved to be on that channel and in one of three states: preparing,
// running or with an indefinite end.
std::optional<QVariantMap> findRecordingContent(
    const QVariantMap& item, const std::optional<X_ScheduledRecordingItem>& oneTouch,
    const QList<QVariantMap>& contents) {
    if (!oneTouch) return std::nullopt;
    const qint64 nid = integerOf(item, QStringLiteral("network_id"), -1);
    const qint64 tsid = integerOf(item, QStringLiteral("ts_id"), -1);
    const qint64 sid = integerOf(item, QStringLiteral("service_id"), -1);
    if (nid != oneTouch->networkid() || tsid != oneTouch->tsid() || sid != oneTouch->serviceid())
        return std::nullopt;
    const auto st = oneTouch->state();
    if (st != dovur::v1::DMS_X_SRS_STATE_PREPARING && st != dovur::v1::DMS_X_SRS_STATE_RUNNING &&
        st != dovur::v1::DMS_X_SRS_STATE_INDEFINITE_END)
        return std::nullopt;
    // The recording of this channel, not the first recording of any channel: its icons
    // describe what this page's programme is being recorded as.
    for (const QVariantMap& c : contents) {
        const auto* origin = store::contentOrigin(c);
        if (origin == nullptr || !origin->krrecordingstate()) continue;
        // The fallback is -2 here but -1 for the item's ids, so ids missing on both sides do not
        // count as equal.
        if (integerOf(c, QStringLiteral("network_id"), -2) == nid &&
            integerOf(c, QStringLiteral("ts_id"), -2) == tsid &&
            integerOf(c, QStringLiteral("service_id"), -2) == sid)
            return c;
    }
    return std::nullopt;
}

double resumeProgress(const QVariantMap& content) {
    const double duration =
        static_cast<double>(integerOf(content, QStringLiteral("target_duration")));
    // A missing length reads as 0 and ends here, before the division. Otherwise position 900 of
    // 3600 gives 0.25, a negative position gives 0 and one past the end gives 1.
    if (duration <= 0) return 0;
    const double pos = static_cast<double>(integerOf(content, QStringLiteral("resume_position")));
    return std::clamp(pos / duration, 0.0, 1.0);
}

QUrl webSearchUrl(const QString& base, const QString& text) {
    return ui::httpsSearchUrl(
        base, QStringLiteral("/search"),
        {{QStringLiteral("ie"), QStringLiteral("UTF-8")}, {QStringLiteral("q"), text}});
}

// Accepts an http URL whose host is the local machine or the tuner's own host. Host names are
// compared without regard to case, and the port plays no part. With an empty tuner URL only local
// hosts remain.
bool isPlayableTargetUri(const QString& targetUri, const QString& tunerUrl) {
    const QUrl url(targetUri);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("http") || url.host().isEmpty())
        return false;
    // A name that is not a literal IP address leaves this object null and so not loopback, which
    // is why "localhost" is compared as text.
    const QHostAddress host(url.host());
    if (url.host() == QLatin1String("localhost") || host.isLoopback()) return true;
    const QUrl tuner(tunerUrl);
    return !tuner.host().isEmpty() &&
           QString::compare(tuner.host(), url.host(), Qt::CaseInsensitive) == 0;
}

OpenPlayerRequest livePlayRequest(const QVariantMap& item, const QList<QVariantMap>& channels) {
    // Only "source" is read here; a "waveSource" key has no effect, unlike in itemWaveSource.
    const qint64 source = integerOf(item, QStringLiteral("source"));
    OpenPlayerRequest r;
    r.isLive = true;
    r.urlList = channels;
    r.url = item.value(QStringLiteral("target_uri")).toString();
    r.liveId = item.value(QStringLiteral("key")).toString();
    r.waveSource = source == 2 ? WaveSource::BS : source == 3 ? WaveSource::CS : WaveSource::TR;
    // The stream URL takes scheme, host and port from the target and gets a fixed path, so the
    // target's own path and query are dropped. port() is -1 when the target names none, and the
    // port then stays unset.
    const QUrl target(r.url);
    QUrl live;
    live.setScheme(target.scheme());
    live.setHost(target.host());
    if (target.port() >= 0) live.setPort(target.port());
    live.setPath(QStringLiteral("/static/default_live/master.m3u8"));
    r.streamingUrl = live.toString();
    return r;
}

OpenPlayerRequest contentPlayRequest(const QVariantMap& item, const QList<QVariantMap>& surrounding,
                                     bool highlight, bool resume) {
    PlayRequest r;
    r.urlList = surrounding;
    r.url = item.value(QStringLiteral("target_uri")).toString();
    const QVariant key = item.value(QStringLiteral("key"));
    // Without a key, keyId keeps its initial value instead of becoming an empty text.
    if (key.isValid() && !key.isNull()) r.keyId = key.toString();
    r.isHighlightPlayback = highlight;
    r.isResumePlay = resume;
    return toOpenPlayerRequest(r);
}

// Gives nothing unless "origin" holds a broadcast message, although nearly every field is then
// filled from the map's own keys. The message itself supplies only the event id, and only when the
// map has none.
std::optional<X_ScheduledRecordingItem> newReservationItem(const QVariantMap& item,
                                                           dovur::v1::DMS_X_SRS_QUALITY quality,
                                                           int useCloudStorage) {
    const QVariant originValue = item.value(QStringLiteral("origin"));
    if (!originValue.canConvert<dovur::v1::VideoBroadcastProp>()) return std::nullopt;
    const auto origin = originValue.value<dovur::v1::VideoBroadcastProp>();
    const QDateTime start = dateTimeOf(item, kStart).value_or(QDateTime());
    // A missing end falls back to the start and so gives a duration of 0, as does a missing start.
    // From 20:00 to 20:54 the duration is 3240 seconds.
    const QDateTime end = dateTimeOf(item, kEnd).value_or(start);
    const qint64 duration = start.isValid() && end.isValid() ? start.secsTo(end) : 0;
    reservations::EpgReservationTarget t;
    t.title = item.value(kTitle).toString();
    t.waveType = integerOf(item, QStringLiteral("source"));
    t.networkId = integerOf(item, QStringLiteral("network_id"));
    t.tsId = integerOf(item, QStringLiteral("ts_id"));
    t.serviceId = integerOf(item, QStringLiteral("service_id"));
    // The presence of the key decides, not its value: a stored 0 is kept and does not fall back to
    // the message.
    t.eventId = item.contains(QStringLiteral("event_id"))
                    ? integerOf(item, QStringLiteral("event_id"))
                    : origin.stream().krpresenteventid();
    t.start = start;
    t.durationSeconds = duration;
    return reservations::newEpgReservationItem(t, quality, useCloudStorage);
}

// Takes "epgInfo" either as a message, which is copied directly, or as a map in JSON form, which
// is written out as text and parsed into a message. An empty map gives nothing.
std::optional<vendor::RankingInfo> rankingInfoFromMap(const QVariantMap& map) {
    if (map.isEmpty()) return std::nullopt;
    vendor::RankingInfo r;
    const QVariant value = map.value(QStringLiteral("epgInfo"));
    const QJsonObject epg = QJsonObject::fromVariantMap(epgInfoOf(map));
    google::protobuf::util::JsonParseOptions options;
    // Keys that the message type does not know are skipped, so they do not make the whole row
    // unreadable.
    options.ignore_unknown_fields = true;
    const std::string json = QJsonDocument(epg).toJson(QJsonDocument::Compact).toStdString();
    if (value.canConvert<dovur::v1::VideoEPGInfo>()) {
        r.epgInfo = value.value<dovur::v1::VideoEPGInfo>();
    } else if (!google::protobuf::util::JsonStringToMessage(json, &r.epgInfo, options).ok()) {
        Logger::e(QStringLiteral("ranking entry without a readable programme"), kLogCategory);
        // A failed parse can leave some fields filled, so the message is emptied. The row is still
        // returned with its title, times, rank and count.
        r.epgInfo.Clear();
    }
    r.title = map.value(kTitle).toString();
    // Same numbering as "waveSource" in itemWaveSource: 1 is BS, 2 is CS, and anything else, also
    // a missing key, is terrestrial.
    const qint64 ws = integerOf(map, QStringLiteral("waveSource"));
    r.waveSource = ws == 1 ? WaveSource::BS : ws == 2 ? WaveSource::CS : WaveSource::TR;
    r.startEpoch = integerOf(map, QStringLiteral("startEpoch"));
    r.endEpoch = integerOf(map, QStringLiteral("endEpoch"));
    r.rank = static_cast<int>(integerOf(map, QStringLiteral("rank")));
    r.count = integerOf(map, QStringLiteral("count"));
    return r;
}

}  // namespace korvane::detail
