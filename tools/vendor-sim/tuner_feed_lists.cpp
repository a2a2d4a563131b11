#include "tuner_feed_lists.h"

#include "sim_scenario.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace korvane::vendorsim {

namespace {

// A programme as the vendor's lists name it. Times are instants.
struct Programme {
    QString title;
    QString type;  // "tr", "bs", "cs"
    int serviceId = 0;
    int eventId = 0;
    QDateTime start;
    QDateTime end;
    int genre = 0;  // 0 to 15; 15 when the code says none
};

QString jstText(const QDateTime& t) {
    return t.toTimeZone(QTimeZone(sim::kJstOffsetSeconds)).toString(Qt::ISODate);
}

// A tuner time (Japan wall clock counted as UTC) as the instant it stands for.
QDateTime instant(const google::protobuf::Timestamp& ts) {
    return QDateTime::fromSecsSinceEpoch(ts.seconds() - sim::kJstOffsetSeconds, Qt::UTC);
}

int majorGenre(quint32 code) {
    return (code >> 24) != 0 ? static_cast<int>((code >> 4) & 0xF) : 15;
}

QString typeOfWave(quint32 waveType) {
    return waveType == 2   ? QStringLiteral("bs")
           : waveType == 3 ? QStringLiteral("cs")
                           : QStringLiteral("tr");
}

QString duration(const Programme& p) {
    const qint64 s = std::max<qint64>(0, p.start.secsTo(p.end));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A ranking row as the object store writes it; `count` as text so that "12.0" stays so.
QByteArray row(int rank, const QByteArray& count, const Programme& p) {
    const QJsonObject program{
        {"name", p.title},
        {"broadcast_type", p.type},
        {"service_id", p.serviceId},
        {"event_id", p.eventId},
        {"start_time", jstText(p.start)},
        {"duration", duration(p)},
        {"contents", QJsonArray{QJsonObject{{"content_nibble_level_1", p.genre}}}},
        {"free_CA_mode", false},
        {"parental_rating", 0},
        {"text", p.title + QStringLiteral("の見どころ")}};
    return "{\"rank\":" + QByteArray::number(rank) + ",\"count\":" + count +
           ",\"program\":" + QJsonDocument(program).toJson(QJsonDocument::Compact) + "}";
}

QByteArray rows(const QList<Programme>& list, int topCount, bool decimal) {
    QByteArray out = "[";
    for (int i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        const QByteArray count = QByteArray::number(topCount - i) + (decimal ? ".0" : "");
        out += row(i + 1, count, list[i]);
    }
    return out + "]";
}

QList<Programme> guideProgrammes(const sim::SimScenario& tuner) {
    QList<Programme> out;
    for (const auto& e : tuner.events()) {
        if (e.title().empty() || !e.epgbase().has_scheduledstarttime() ||
            !e.epgbase().has_scheduledendtime())
            continue;
        Programme p;
        p.title = QString::fromStdString(e.title());
        p.type = typeOfWave(e.wavetype());
        p.serviceId = static_cast<int>(e.stream().krserviceid());
        p.eventId = static_cast<int>(e.eventid());
        p.start = instant(e.epgbase().scheduledstarttime());
        p.end = instant(e.epgbase().scheduledendtime());
        p.genre = majorGenre(e.stream().krgenrecode());
        out << p;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Programme& a, const Programme& b) { return a.start < b.start; });
    return out;
}

QList<Programme> recordedProgrammes(const sim::SimScenario& tuner) {
    QList<Programme> out;
    for (const auto& r : tuner.recordings()) {
        if (r.title().empty() || !r.epgbase().has_scheduledstarttime() ||
            !r.epgbase().has_scheduledendtime())
            continue;
        Programme p;
        p.title = QString::fromStdString(r.title());
        p.type = r.source() == 2   ? QStringLiteral("bs")
                 : r.source() == 3 ? QStringLiteral("cs")
                                   : QStringLiteral("tr");
        p.serviceId = static_cast<int>(r.stream().krserviceid());
        p.eventId = static_cast<int>(r.contentid());
        p.start = instant(r.epgbase().scheduledstarttime());
        p.end = instant(r.epgbase().scheduledendtime());
        p.genre = majorGenre(r.stream().krgenrecode());
        out << p;
    }
    // The newest first.
    std::stable_sort(out.begin(), out.end(),
                     [](const Programme& a, const Programme& b) { return a.start > b.start; });
    return out;
}

// Thirty programmes of the coming week: one of BS, one of CS, terrestrial ones of several
// genres (distinct titles), and one the guide does not have.
QByteArray reservationRanking(const QList<Programme>& guide, const QDateTime& now) {
    QList<Programme> picked;
    QSet<QString> titles;
    auto take = [&](const Programme& p) {
        if (titles.contains(p.title) || picked.size() >= 29) return;
        titles.insert(p.title);
        picked << p;
    };
    const QDateTime weekEnd = now.addDays(7);
    auto future = [&](const Programme& p) { return p.start > now && p.start < weekEnd; };
    for (const char* wave : {"bs", "cs"})
        for (const auto& p : guide)
            if (future(p) && p.type == QLatin1String(wave)) {
                take(p);
                break;
            }
    // Round the genres so that several appear near the top.
    QMap<int, QList<Programme>> byGenre;
    for (const auto& p : guide)
        if (future(p) && p.type == QLatin1String("tr")) byGenre[p.genre] << p;
    for (int round = 0; picked.size() < 29 && round < 64; ++round)
        for (auto it = byGenre.begin(); it != byGenre.end(); ++it)
            if (round < it->size()) take(it->at(round));
    Programme missing;
    missing.title = QStringLiteral("ガイドにない特別番組");
    missing.type = QStringLiteral("tr");
    missing.serviceId = 1024;
    missing.eventId = 65000;
    missing.start = now.addDays(3);
    missing.end = missing.start.addSecs(3600);
    missing.genre = 5;
    picked.insert(std::min<qsizetype>(picked.size(), 5), missing);
    return rows(picked, 40, true);
}

// The playback ranking of one period: "all" and one list per genre of it.
QByteArray playRanking(const QList<Programme>& recorded, int offset, int count, int topCount) {
    const QList<Programme> all = recorded.mid(offset, count);
    QByteArray out = "{\"all\":" + rows(all, topCount, false);
    QMap<int, QList<Programme>> byGenre;
    for (const auto& p : all) byGenre[p.genre] << p;
    for (auto it = byGenre.cbegin(); it != byGenre.cend(); ++it)
        out += ",\"" + QByteArray::number(it.key()) + "\":" + rows(*it, topCount, false);
    return out + "}";
}

// Today's (on air or to come), one that ended, tomorrow's and one a week ahead.
QByteArray specialList(const QList<Programme>& guide, const QDateTime& now) {
    const QTimeZone japan(sim::kJstOffsetSeconds);
    const QDate today = now.toTimeZone(japan).date();
    auto dayOf = [&](const Programme& p) { return p.start.toTimeZone(japan).date(); };
    // The app finds a listed programme in its guide by title: a title aired once names one
    // airing, so those are taken where there are any.
    QHash<QString, int> airings;
    for (const auto& p : guide) ++airings[p.title];
    auto first = [&](auto&& pred) -> std::optional<Programme> {
        for (bool once : {true, false})
            for (const auto& p : guide)
                if ((!once || airings.value(p.title) == 1) && pred(p)) return p;
        return std::nullopt;
    };
    QList<std::pair<Programme, QStringList>> chosen;
    if (auto p = first([&](const Programme& p) { return p.end > now && dayOf(p) == today; }))
        chosen.push_back({*p, {QStringLiteral("今日"), QStringLiteral("おすすめ")}});
    // The latest that ended (today's, or last night's just after midnight).
    std::optional<Programme> ended;
    for (bool once : {true, false}) {
        for (const auto& p : guide)
            if ((!once || airings.value(p.title) == 1) && p.end <= now && p.end > now.addDays(-1) &&
                (!ended || p.end >= ended->end))
                ended = p;
        if (ended) break;
    }
    // The tuner's guide starts with the broadcast day: early in the day nothing in it has ended
    // yet. The service lists past airings the guide no longer holds: the day before's airing of
    // the guide's first programme stands in.
    if (!ended) {
        for (const auto& p : guide)
            if (p.end > now && (!ended || p.start < ended->start)) ended = p;
        if (ended) {
            ended->start = ended->start.addDays(-1);
            ended->end = ended->end.addDays(-1);
            if (ended->end > now || ended->end <= now.addDays(-1)) ended.reset();
        }
    }
    if (ended) chosen.push_back({*ended, {QStringLiteral("終了")}});
    if (auto p = first([&](const Programme& p) {
            return dayOf(p) == today.addDays(1) && p.start.toTimeZone(japan).time().hour() >= 19;
        }))
        chosen.push_back({*p, {QStringLiteral("明日"), QStringLiteral("おすすめ")}});
    if (auto p = first([&](const Programme& p) { return dayOf(p) == today.addDays(7); }))
        chosen.push_back({*p, {QStringLiteral("来週")}});
    QJsonArray collection;
    for (const auto& [p, keywords] : chosen)
        collection.append(QJsonObject{{"name", p.title},
                                      {"start_time", jstText(p.start)},
                                      {"keyword", QJsonArray::fromStringList(keywords)},
                                      {"genre_code", QJsonArray{p.genre}}});
    const QJsonObject doc{
        {"version", now.toUTC().toString(Qt::ISODate)},
        {"special_list",
         QJsonArray{QJsonObject{{"category", "pickup"},
                                {"description", QStringLiteral("今日と明日の注目番組")},
                                {"logo_url", "${objects}/icons/special_logo.svg"},
                                {"collection", collection}}}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

SimObject json(const QByteArray& text) { return SimObject{200, "application/json", text}; }

}  // namespace

void addFeedListsFromTuner(VendorScenario& scenario, const sim::SimScenario& tuner,
                           const QDateTime& now) {
    const QList<Programme> guide = guideProgrammes(tuner);
    const QList<Programme> recorded = recordedProgrammes(tuner);
    scenario.objects.insert(QStringLiteral("rankings/reservation/ranking_30.json"),
                            json(reservationRanking(guide, now)));
    scenario.objects.insert(QStringLiteral("rankings/file-play/one_day_ranking_10.json"),
                            json(playRanking(recorded, 0, 12, 60)));
    scenario.objects.insert(QStringLiteral("rankings/file-play/one_week_ranking_10.json"),
                            json(playRanking(recorded, 4, 10, 320)));
    scenario.objects.insert(QStringLiteral("rankings/file-play/one_month_ranking_10.json"),
                            json(playRanking(recorded, 8, 10, 1250)));
    scenario.objects.insert(QStringLiteral("special/special_list_v2.json"),
                            json(specialList(guide, now)));
}

}  // namespace korvane::vendorsim
