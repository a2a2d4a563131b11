/*
 * Builds a synthetic store in one call: `fill` converts the simulator's events once, writes them
 * in repeated copies as guide rows, reuses them for recordings, and derives one channel per
 * distinct service. The guide rows go through prepared statements in one transaction; recordings
 * and channels follow after its commit. The channel maps are a side result kept in a process-wide
 * array, so read them only once `fill` has run.
 */
#pragma once

// The search benchmarks' store: the simulated tuner's large line-up stretched to about
// 100,000 guide events with their real descriptions, 20,000 recordings and the channels of
// every service.

#include "sim_scenario.h"
#include "store/channels/channel.h"
#include "store/guide/epg_info.h"
#include "store/guide/epg_rows.h"
#include "store/recordings/content.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace korvane::bench {

using namespace korvane::store;

// Taken once at start-up, so the guide, recording and channel times count from the same instant
// however long the fill takes.
inline const QDateTime kNow = QDateTime::currentDateTimeUtc();

// The channel maps of the stored services, as the channel-list providers hold them.
inline std::array<QList<QVariantMap>, 3>& benchChannelMaps() {
    // Indexed by a channel's source minus one. Nothing here clears the lists, so a second `fill`
    // in the same process appends to them.
    static std::array<QList<QVariantMap>, 3> maps;
    return maps;
}

// Returns the number of guide events written. The scenario must yield at least one event, because
// its count is a divisor and a modulus below.
inline int fill(SQLite::Database& db, int targetEvents, int recordings) {
    const sim::SimScenario sc = sim::largeGuideScenario(kNow.toSecsSinceEpoch());
    std::vector<VideoEPGInfoEntity> base;
    for (const auto& e : sc.events()) base.push_back(convertToVideoEPGInfoEntity(e));
    // Rounds up: 3,000 base events and a target of 100,000 give 102,999 / 3,000 = 34 copies, the
    // last one cut short by the target check. A target of 0 still gives one copy, which then adds
    // channels but no events.
    const int copies = std::max<int>(1, (targetEvents + int(base.size()) - 1) / int(base.size()));
    // Rolls back if anything throws before the commit, and spares a separate commit for each
    // inserted row.
    SQLite::Transaction tx(db);
    SQLite::Statement insEvent(db, epg_rows::insertEvent());
    SQLite::Statement insDetail(db, epg_rows::insertDetail());
    SQLite::Statement insGroup(db, "INSERT INTO video_epg_info_entity_group (chIndex) VALUES (?)");
    SQLite::Statement insLink(
        db, "INSERT INTO video_epg_info_entity_group_items (group_id, entity_id) VALUES (?, ?)");
    // Channel index to group row id, so a group is inserted only when its first event turns up.
    std::map<QString, qint64> groups;
    int events = 0;
    // Each copy is another set of services with the same programmes.
    for (int k = 0; k < copies && events < targetEvents; ++k) {
        for (VideoEPGInfoEntity e : base) {
            if (events >= targetEvents) break;
            // Copy 0 keeps its ids and copy 2 turns service 1024 into 5024. The channel loop below
            // must use the same offset, or channels and guide events no longer match.
            e.stream->krServiceId += 2000 * k;
            const QString ch = channelIndex(e.stream->krTsId, e.stream->krServiceId);
            auto g = groups.find(ch);
            if (g == groups.end()) {
                insGroup.bind(1, ch.toStdString());
                insGroup.exec();
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so each insert in this loop ends with a reset.
                insGroup.reset();
                g = groups.emplace(ch, db.getLastInsertRowid()).first;
            }
            epg_rows::bindDetail(insDetail, *e.epgBase);
            insDetail.exec();
            insDetail.reset();
            // The last row id is the detail row's only until the next insert: keep this directly
            // after the detail insert, and the link's bind directly after the event insert.
            epg_rows::bindEvent(insEvent, e, db.getLastInsertRowid());
            insEvent.exec();
            insEvent.reset();
            insLink.bind(1, static_cast<int64_t>(g->second));
            insLink.bind(2, static_cast<int64_t>(db.getLastInsertRowid()));
            insLink.exec();
            insLink.reset();
            ++events;
        }
    }
    tx.commit();
    std::vector<Content> contents;
    for (int i = 0; i < recordings; ++i) {
        // Steps through the events by 7 and wraps round: with 10 of them the order is 0, 7, 4, 1
        // and so on, so neighbouring recordings differ.
        const VideoEPGInfoEntity& e = base[size_t(i * 7) % base.size()];
        Content c;
        c.key = QString::number(i + 1);
        c.title = e.title.value_or(QString());
        c.titleHalfWidth = toHalfWidth(c.title);
        c.channel_name = e.stream->krTsName.value_or(QString());
        c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
        c.epg_base.dc_description = e.epgBase->dcDescription.value_or(QString());
        c.dc_descriptionHalfWidth = toHalfWidth(c.epg_base.dc_description);
        c.network_id = e.stream->krNetworkId;
        c.genreMain = e.genreMain;
        // One recording per hour going back, so 20,000 of them reach about 833 days into the past.
        c.start_time = kNow.addSecs(-qint64(i) * 3600);
        contents.push_back(c);
    }
    ContentCollection(db).putAll(contents);
    // A channel per service, its present programme the first of its events, and its map.
    std::vector<Channel> channels;
    // The network is part of this key, while the guide groups above are keyed by transport stream
    // and service alone.
    std::set<std::tuple<qint64, qint64, qint64>> seen;
    // Not limited by the event target: services whose events were cut from the last copy still get
    // a channel.
    for (int k = 0; k < copies; ++k) {
        for (const VideoEPGInfoEntity& e : base) {
            const qint64 sid = e.stream->krServiceId + 2000 * k;
            if (!seen.insert({e.stream->krNetworkId, e.stream->krTsId, sid}).second) continue;
            Channel c;
            c.key = QStringLiteral("live-%1-%2-%3")
                        .arg(e.stream->krNetworkId)
                        .arg(e.stream->krTsId)
                        .arg(sid);
            c.network_id = e.stream->krNetworkId;
            c.ts_id = e.stream->krTsId;
            c.service_id = sid;
            // The clamp also keeps the array index below within 0 to 2: a wave type of 0 becomes
            // 1, and 7 becomes 3.
            c.source = std::clamp<qint64>(e.waveType, 1, 3);
            c.channel_id = QString::number(channels.size() + 1);
            c.channel_name = e.stream->krTsName.value_or(QString());
            c.channel_nameHalfWidth = toHalfWidth(c.channel_name);
            c.title = e.title.value_or(QString());
            c.titleHalfWidth = toHalfWidth(c.title);
            c.dc_descriptionHalfWidth = e.epgBase->dcDescriptionHalfWidth.value_or(QString());
            c.genreMain = e.genreMain;
            c.start_time = e.epgBase->scheduledStartTime.value_or(kNow);
            // Set from the common instant and not from the event's own end, so each channel's
            // programme is still running for half an hour.
            c.end_time = kNow.addSecs(1800);
            channels.push_back(c);
            benchChannelMaps()[static_cast<size_t>(c.source - 1)].push_back(
                QVariantMap{{"key", c.key},
                            {"network_id", c.network_id},
                            {"ts_id", c.ts_id},
                            {"service_id", c.service_id},
                            {"source", c.source},
                            {"channel_id", c.channel_id},
                            {"branch_number", 0},
                            {"channel_name", c.channel_name}});
        }
    }
    ChannelCollection(db).putAll(channels);
    return events;
}

}  // namespace korvane::bench
