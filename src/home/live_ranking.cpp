/*
 * Turns ranking entries, held as variant maps, into rows the live cards can show, and looks up the
 * live words and like key that go with a programme. An entry passes through a programme choice
 * (direct in tunerless mode, by channel match otherwise) and then through rankingRowOf, whose
 * exceptions are caught per entry. The row readers and trend functions below take those finished
 * rows, so the keys and the number forms written by rankingRowOf must stay in step with them. The
 * live-word lookups first filter entries by region and age, then search for the service. The
 * functions share no mutable state, so the caller passes in the current time.
 */
#include "home/live_ranking.h"

#include "core/logger.h"
#include "core/resource_converter.h"

#include <QHash>
#include <QJsonValue>
#include <QUrl>

#include <cmath>

#include <QTimeZone>

namespace korvane::home {

using namespace dovur::v1;

namespace {

const QString kCategory = QStringLiteral("HomeCoreView");

// Surrounding spaces are accepted, but an empty part throws like any other non-number, so "01::00"
// raises an error instead of counting zero minutes.
qint64 wholeNumber(const QString& part) {
    bool ok = false;
    const qint64 v = part.trimmed().toLongLong(&ok);
    if (!ok) throw RankingEntryError("duration part is not a number: " + part.toStdString());
    return v;
}

// An integer of a JSON value: a number without fraction.
std::optional<qint64> jsonInteger(const QVariant& v) {
    // A null or missing value gives no result here, so callers can tell "absent" from a real 0.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        // A number may be held as a double even when it is whole: 5.0 gives 5, while 5.5, infinity
        // and NaN give nothing. Text such as "5" falls to the default case and is refused.
        case QMetaType::Double: {
            const double d = v.toDouble();
            if (std::isfinite(d) && std::floor(d) == d) return static_cast<qint64>(d);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Like jsonInteger, but fractions pass. Text is still refused, although QVariant itself would
// convert it.
std::optional<double> jsonReal(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return v.toDouble();
        default:
            return std::nullopt;
    }
}

// The fallback covers a wrong type as well as a missing value, since both come back empty from
// jsonInteger.
qint64 intOr(const QVariant& v, qint64 fallback) { return jsonInteger(v).value_or(fallback); }

// Looser than jsonInteger: channel maps go through QVariant's own conversion, so the text "101"
// also reads as 101. The fallback applies only when that conversion fails, for example on a
// missing key.
qint64 channelInt(const QVariantMap& c, const char* key, qint64 fallback) {
    const QVariant v = c.value(QLatin1String(key));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

// The wave numbering of a channel's "source" and of the programme info's wave type: 1, 2, 3. It
// differs from the enum values stored under a row's "waveSource" (0, 1, 2), so the two must not be
// mixed.
int waveNumber(WaveSource w) {
    switch (w) {
        case WaveSource::BS:
            return 2;
        case WaveSource::CS:
            return 3;
        case WaveSource::TR:
            break;
    }
    return 1;
}

}  // namespace

// "1.02:03:04" gives 86400 + 7200 + 180 + 4 = 93784, and "01:30:00" gives 5400. Empty text splits
// into a single part and gives 0.
qint64 parseRankingDuration(const QString& text) {
    qint64 days = 0;
    QString rest = text;
    const QStringList byDot = text.split(QLatin1Char('.'));
    if (byDot.size() == 2) {
        // The day part is converted before the shape of the rest is checked, so "x.5" throws while
        // "1.5" returns 0.
        days = wholeNumber(byDot[0]);
        rest = byDot[1];
    }
    const QStringList hms = rest.split(QLatin1Char(':'));
    if (hms.size() != 3) return 0;
    return days * 86400 + wholeNumber(hms[0]) * 3600 + wholeNumber(hms[1]) * 60 +
           wholeNumber(hms[2]);
}

// The match is case-sensitive, and a missing type also ends up as terrestrial.
WaveSource waveOfBroadcastType(const QString& type) {
    if (type == QLatin1String("bs")) return WaveSource::BS;
    if (type == QLatin1String("cs")) return WaveSource::CS;
    return WaveSource::TR;
}

// Rank, count and start are mandatory and throw when unusable. The other fields fall back to a
// default, except that a duration in the right shape with a non-numeric part throws too. The row
// is assembled only at the end, so a failure leaves nothing half built.
RankingInfo rankingRowOf(const QVariantMap& entry, const QVariantMap& program) {
    const auto rank = jsonInteger(entry.value(QStringLiteral("rank")));
    if (!rank) throw RankingEntryError("rank is not an integer");
    const auto count = jsonReal(entry.value(QStringLiteral("count")));
    if (!count) throw RankingEntryError("count is not a number");
    // The vendor writes true instants with their offset; the guide's times are the tuner's
    // Japan wall clock, so the row carries its times in the tuner's form.
    const QString startText = program.value(QStringLiteral("start_time")).toString();
    // The offset in the text is honoured, so 21:00 at +09:00 and 12:00 at UTC give the same epoch.
    // Qt reads text without an offset as local time.
    const QDateTime start = QDateTime::fromString(startText, Qt::ISODate);
    if (!start.isValid()) throw RankingEntryError("start_time does not parse");
    const qint64 duration =
        parseRankingDuration(program.value(QStringLiteral("duration")).toString());
    const qint64 startEpoch = start.toSecsSinceEpoch();
    // A missing duration counts as 0, which makes the end equal to the start.
    const qint64 endEpoch = startEpoch + duration;

    VideoEPGInfo epg;
    auto* stream = epg.mutable_stream();
    stream->set_krserviceid(
        static_cast<quint32>(intOr(program.value(QStringLiteral("service_id")), 0)));
    stream->set_krpresenteventid(
        static_cast<quint32>(intOr(program.value(QStringLiteral("event_id")), 0)));
    // 15 remains the genre when the contents list is missing or empty, its first element is not a
    // map, or the nibble is not an integer. Only the first element is looked at.
    qint64 genre = 15;
    const QVariant contents = program.value(QStringLiteral("contents"));
    if (contents.typeId() == QMetaType::QVariantList) {
        const QVariantList list = contents.toList();
        if (!list.isEmpty() && list.front().typeId() == QMetaType::QVariantMap)
            genre = intOr(list.front().toMap().value(QStringLiteral("content_nibble_level_1")), 15);
    }
    stream->set_krgenrecode(static_cast<quint32>(genre));
    // The event id is stored twice: in the stream above and here. sameRankingProgram compares this
    // one.
    epg.set_eventid(static_cast<quint32>(intOr(program.value(QStringLiteral("event_id")), 0)));
    const WaveSource wave =
        waveOfBroadcastType(program.value(QStringLiteral("broadcast_type")).toString());
    epg.set_wavetype(static_cast<quint32>(waveNumber(wave)));
    epg.set_title(program.value(QStringLiteral("name")).toString().toStdString());
    *epg.mutable_epgbase()->mutable_scheduledstarttime() =
        KorvaneConverter::fromJstDateTime(QDateTime::fromSecsSinceEpoch(startEpoch, Qt::UTC));
    *epg.mutable_epgbase()->mutable_scheduledendtime() =
        KorvaneConverter::fromJstDateTime(QDateTime::fromSecsSinceEpoch(endEpoch, Qt::UTC));
    // Without a "text" key the description is left unset rather than written as empty text.
    if (program.contains(QStringLiteral("text")))
        epg.mutable_epgbase()->set_dcdescription(
            program.value(QStringLiteral("text")).toString().toStdString());

    // "startEpoch" and "endEpoch" keep the true instants, unlike the converted times inside
    // "epgInfo". "waveSource" holds the enum value that rowWave reads back, not the number from
    // waveNumber. A fractional count is cut, so 1234.9 is stored as 1234.
    return RankingInfo{{QStringLiteral("epgInfo"), QVariant::fromValue(epg)},
                       {QStringLiteral("title"), program.value(QStringLiteral("name")).toString()},
                       {QStringLiteral("waveSource"), static_cast<int>(wave)},
                       {QStringLiteral("startEpoch"), startEpoch},
                       {QStringLiteral("endEpoch"), endEpoch},
                       {QStringLiteral("rank"), *rank},
                       {QStringLiteral("count"), static_cast<qint64>(std::trunc(*count))}};
}

// Each entry yields at most one row, and the rows keep the order of the entries.
QList<RankingInfo> rankingInfoListFromUnifiedRankingList(const QList<QVariantMap>& channels,
                                                         bool tunerless,
                                                         const QVariantList& entries) {
    QList<RankingInfo> out;
    for (const QVariant& value : entries) {
        if (value.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap entry = value.toMap();
        std::optional<QVariantMap> program;
        // The two modes read different keys: tunerless takes the single "program", while tuner
        // mode searches the "programs" list, whose elements each wrap a "program" map.
        if (tunerless) {
            const QVariant p = entry.value(QStringLiteral("program"));
            if (p.typeId() == QMetaType::QVariantMap) program = p.toMap();
        } else {
            for (const QVariant& element : entry.value(QStringLiteral("programs")).toList()) {
                const QVariantMap candidate =
                    element.toMap().value(QStringLiteral("program")).toMap();
                // An element that is not a map, or holds no programme, converts to an empty map
                // and is skipped here.
                if (candidate.isEmpty()) continue;
                const auto sid = jsonInteger(candidate.value(QStringLiteral("service_id")));
                const int wave = waveNumber(waveOfBroadcastType(
                    candidate.value(QStringLiteral("broadcast_type")).toString()));
                const bool matches =
                    sid && std::any_of(channels.begin(), channels.end(), [&](const QVariantMap& c) {
                        // Service id alone is not enough, the wave must agree too. A channel
                        // without "source" counts as terrestrial (1), and one without a service id
                        // gets -1.
                        return channelInt(c, "service_id", -1) == *sid &&
                               channelInt(c, "source", 1) == wave;
                    });
                // The first programme in the entry's own order that matches any channel wins; the
                // order of the channels has no influence.
                if (matches) {
                    program = candidate;
                    break;
                }
            }
        }
        // In tuner mode this drops entries for services the user has no channel for, without
        // logging them.
        if (!program) continue;
        try {
            out.push_back(rankingRowOf(entry, *program));
        } catch (const std::exception& e) {
            // One broken row must not take the whole ranking with it.
            Logger::e(QStringLiteral("ranking entry skipped: %1").arg(QString::fromUtf8(e.what())),
                      kCategory);
        }
    }
    return out;
}

// The hash has no dependable order, so `order` records each id at its first appearance. Branches
// A2, B1, A1 come out as A1, B1: the replacement takes over A's earlier place.
QList<QVariantMap> keepMinBranchByChannelId(const QList<QVariantMap>& channels) {
    QStringList order;
    QHash<QString, QVariantMap> kept;
    for (const QVariantMap& c : channels) {
        const QVariant id = c.value(QStringLiteral("channel_id"));
        if (id.typeId() != QMetaType::QString || id.toString().isEmpty()) continue;
        bool ok = false;
        const QVariant branchValue = c.value(QStringLiteral("branch_number"));
        const qint64 branch = branchValue.toLongLong(&ok);
        // The conversion above would accept the text "2" as a number, so text is refused
        // explicitly.
        if (!ok || branchValue.typeId() == QMetaType::QString) continue;
        const QString key = id.toString();
        auto it = kept.find(key);
        if (it == kept.end()) {
            kept.insert(key, c);
            order.push_back(key);
            continue;
        }
        bool keptOk = false;
        const qint64 keptBranch = it->value(QStringLiteral("branch_number")).toLongLong(&keptOk);
        // The comparison is strict, so with equal branch numbers the channel seen first stays.
        if (!keptOk || branch < keptBranch) *it = c;
    }
    QList<QVariantMap> out;
    for (const QString& key : order) out.push_back(kept.value(key));
    return out;
}

// Reads only the single "program" key, so an entry carrying just a "programs" list lands in
// neither half. Entries are passed on unchanged and in order.
SplitRanking splitUnifiedRanking(const QVariantList& entries) {
    SplitRanking s;
    for (const QVariant& v : entries) {
        const QVariantMap entry = v.toMap();
        const QVariant program = entry.value(QStringLiteral("program"));
        if (program.typeId() != QMetaType::QVariantMap) continue;
        const QString type = program.toMap().value(QStringLiteral("broadcast_type")).toString();
        // Unlike waveOfBroadcastType, an unknown type is not taken as terrestrial here; the entry
        // is left out.
        if (type == QLatin1String("tr"))
            s.tr.push_back(v);
        else if (type == QLatin1String("bs") || type == QLatin1String("cs"))
            s.bscs.push_back(v);
    }
    return s;
}

// Reads the enum value written by rankingRowOf. A missing key converts to 0 and so reads as
// terrestrial.
WaveSource rowWave(const RankingInfo& row) {
    switch (row.value(QStringLiteral("waveSource")).toInt()) {
        case 1:
            return WaveSource::BS;
        case 2:
            return WaveSource::CS;
        default:
            return WaveSource::TR;
    }
}

qint64 rowCount(const RankingInfo& row) { return row.value(QStringLiteral("count")).toLongLong(); }

// A row without usable programme info gives a default message, so callers see ids of 0 rather than
// an error.
VideoEPGInfo rowEpgInfo(const RankingInfo& row) {
    const QVariant v = row.value(QStringLiteral("epgInfo"));
    return v.canConvert<VideoEPGInfo>() ? v.value<VideoEPGInfo>() : VideoEPGInfo{};
}

// rankingRowOf sets neither the network id nor the transport stream id, so between two of its rows
// the service id and event id decide. Two rows without programme info compare as equal.
bool sameRankingProgram(const RankingInfo& a, const RankingInfo& b) {
    const VideoEPGInfo x = rowEpgInfo(a);
    const VideoEPGInfo y = rowEpgInfo(b);
    return x.stream().krserviceid() == y.stream().krserviceid() &&
           x.stream().krnetworkid() == y.stream().krnetworkid() &&
           x.stream().krtsid() == y.stream().krtsid() && x.eventid() == y.eventid();
}

ContentsTrending contentsTrending(const RankingInfo& row) {
    const qint64 n = rowCount(row);
    const WaveSource w = rowWave(row);
    const bool satellite = w == WaveSource::BS || w == WaveSource::CS;
    // Satellite waves have lower bars than terrestrial, and both bounds are inclusive: a count of
    // 300 is hotTrendLive on BS but normal on terrestrial, where nowHot starts at 500. The higher
    // bar must be tested first, because any count that passes it also passes the lower one.
    const qint64 hot = satellite ? 300 : 1000;
    const qint64 now = satellite ? 100 : 500;
    if (n >= hot) return ContentsTrending::hotTrendLive;
    if (n >= now) return ContentsTrending::nowHot;
    return ContentsTrending::normal;
}

// Two texts serve three classes: normal shares the caption of nowHot. The background and section
// title images below do the same.
QString trendingCaption(ContentsTrending trending) {
    return trending == ContentsTrending::hotTrendLive ? QStringLiteral("今特に注目のライブ番組")
                                                      : QStringLiteral("今見られている注目の番組");
}

// Here normal does not share the nowHot picture; it gets the plain live icon, as does a card
// without a ranking row.
QString trendingIconPath(const std::optional<RankingInfo>& row) {
    if (!row) return QStringLiteral("assets/images/LIVE_Smartphone.svg");
    const bool tr = rowWave(*row) == WaveSource::TR;
    switch (contentsTrending(*row)) {
        case ContentsTrending::hotTrendLive:
            return tr ? QStringLiteral("assets/images/HOT_TREND_LIVE_TR_Smartphone.svg")
                      : QStringLiteral("assets/images/HOT_TREND_LIVE_BSCS_Smartphone.svg");
        case ContentsTrending::nowHot:
            return tr ? QStringLiteral("assets/images/NOW_HOT_TR_Smartphone.svg")
                      : QStringLiteral("assets/images/NOW_HOT_BSCS_Smartphone.svg");
        case ContentsTrending::normal:
            break;
    }
    return QStringLiteral("assets/images/LIVE_Smartphone.svg");
}

QString bgImageUrl(ContentsTrending trending) {
    return trending == ContentsTrending::hotTrendLive
               ? QStringLiteral("assets/images/HOT_TREND.webp")
               : QStringLiteral("assets/images/NOW_HOT.webp");
}

QString sectionTitleImageWide(ContentsTrending trending) {
    return trending == ContentsTrending::hotTrendLive
               ? QStringLiteral("assets/images/HOT_TREND_LIVE_tablet.svg")
               : QStringLiteral("assets/images/NOW_HOT_tablet.svg");
}

QString sectionTitleImageNarrow(ContentsTrending trending) {
    return trending == ContentsTrending::hotTrendLive
               ? QStringLiteral("assets/images/HOT_TREND_LIVE_Smartphone.svg")
               : QStringLiteral("assets/images/NOW_HOT_Smartphone.svg");
}

// Which entry wins does not depend on input order, unless both timestamp and device are equal;
// then the first one stays.
QList<QVariantMap> filterByRegionAndDedup(const QList<QVariantMap>& entries, int region,
                                          qint64 nowSecs) {
    QStringList order;
    QHash<QString, QVariantMap> kept;
    for (const QVariantMap& e : entries) {
        const auto r = jsonInteger(e.value(QStringLiteral("region")));
        if (!r || *r != region) continue;
        const auto ts = jsonInteger(e.value(QStringLiteral("timestamp")));
        // The limit is inclusive: 180 seconds away is kept, 181 is dropped. An entry without an
        // integer timestamp is dropped as well.
        if (!ts || std::abs(*ts - nowSecs) > 180) continue;
        // The separators keep different ids apart: 1 and 23 give "1_23", while 12 and 3 give
        // "12_3".
        const QString key = e.value(QStringLiteral("broadcast_type")).toString() +
                            QLatin1Char('_') + e.value(QStringLiteral("ts_id")).toString() +
                            QLatin1Char('_') + e.value(QStringLiteral("service_id")).toString();
        auto it = kept.find(key);
        if (it == kept.end()) {
            kept.insert(key, e);
            order.push_back(key);
            continue;
        }
        const qint64 keptTs = intOr(it->value(QStringLiteral("timestamp")), 0);
        if (*ts > keptTs || (*ts == keptTs && e.value(QStringLiteral("device")).toString() <
                                                  it->value(QStringLiteral("device")).toString()))
            *it = e;
    }
    QList<QVariantMap> out;
    for (const QString& key : order) out.push_back(kept.value(key));
    return out;
}

// These codes are not the lower-case ones of the ranking entries, and terrestrial is "TB" here.
// findEntry compares them exactly, so a ranking "broadcast_type" cannot be used in their place.
QString liveWordBroadcastType(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return QStringLiteral("BS");
        case WaveSource::CS:
            return QStringLiteral("CS");
        case WaveSource::TR:
            break;
    }
    return QStringLiteral("TB");
}

namespace {

QStringList wordsOf(const QVariantMap& entry) {
    QStringList out;
    for (const QVariant& w : entry.value(QStringLiteral("frequent_words")).toList())
        if (w.typeId() == QMetaType::QString) out.push_back(w.toString());
    return out;
}

// Expects a list already reduced by filterByRegionAndDedup, since it checks neither region nor age
// itself. Missing ids read as -1, so they do not match a real service.
std::optional<QVariantMap> findEntry(const QList<QVariantMap>& filtered, const QString& type,
                                     qint64 tsId, qint64 serviceId) {
    for (const QVariantMap& e : filtered) {
        if (e.value(QStringLiteral("broadcast_type")).toString() == type &&
            intOr(e.value(QStringLiteral("ts_id")), -1) == tsId &&
            intOr(e.value(QStringLiteral("service_id")), -1) == serviceId)
            return e;
    }
    return std::nullopt;
}

}  // namespace

QStringList liveWordsWithTuner(const QList<QVariantMap>& entries, const LiveWordChannels& channels,
                               const QString& broadcastType, qint64 tsId, qint64 serviceId,
                               qint64 nowSecs) {
    QStringList words;
    // A channel contributes only its region; the service looked up is the one passed in by the
    // caller every time. The search stops on words, not on a match, so an entry with an empty word
    // list lets it go on.
    auto visit = [&](const QList<QVariantMap>& list, bool terrestrial) {
        for (const QVariantMap& c : list) {
            if (!words.isEmpty()) return;
            // The region is six bits of the terrestrial service id: 23608 >> 10 is 23, and the
            // mask keeps it within 0 to 63.
            const int region =
                terrestrial ? static_cast<int>((channelInt(c, "service_id", 0) >> 10) & 0x3F) : 0;
            const auto filtered = filterByRegionAndDedup(entries, region, nowSecs);
            if (auto e = findEntry(filtered, broadcastType, tsId, serviceId)) words += wordsOf(*e);
        }
    };
    visit(channels.tr, true);
    visit(channels.bs, false);
    visit(channels.cs, false);
    return words;
}

// Rows from rankingRowOf carry no transport stream id, which findEntry needs, so it is taken from
// the service list.
QStringList liveWordsTunerless(const QList<QVariantMap>& entries,
                               const QList<QVariantMap>& serviceInfos,
                               const std::optional<RankingInfo>& row, qint64 nowSecs) {
    if (!row) return {};
    const WaveSource wave = rowWave(*row);
    const qint64 sid = rowEpgInfo(*row).stream().krserviceid();
    for (const QVariantMap& s : serviceInfos) {
        // "waveSource" is compared with the enum value (0, 1, 2), the same form the rows use.
        if (s.value(QStringLiteral("waveSource")).toInt() != static_cast<int>(wave) ||
            s.value(QStringLiteral("serviceId")).toLongLong() != sid)
            continue;
        const int region = wave == WaveSource::TR ? static_cast<int>((sid >> 10) & 0x3F) : 0;
        const auto filtered = filterByRegionAndDedup(entries, region, nowSecs);
        const auto e = findEntry(filtered, liveWordBroadcastType(wave),
                                 s.value(QStringLiteral("transportStreamId")).toLongLong(), sid);
        // The first service with the right wave and id settles the result, even when it has no
        // live-word entry; later duplicates are not tried.
        return e ? wordsOf(*e) : QStringList{};
    }
    return {};
}

// The start is normalised to UTC with milliseconds, so the same instant given in two time zones
// yields the same text. An invalid start is passed as an empty string.
QString likesKey(WaveSource wave, qint64 serviceId, qint64 eventId, const QDateTime& start,
                 const QString& title) {
    return ProgramLikesNotifier::buildId(
        wave, serviceId, eventId,
        start.isValid() ? start.toUTC().toString(Qt::ISODateWithMs) : QString(), title);
}

}  // namespace korvane::home
