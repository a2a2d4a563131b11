/*
 * Backs the guide tests with database rows and with a clock and a saved channel list that are
 * plain members. addChannel and addEvent write the rows, and options() gives a notifier callbacks
 * that read now and saved at the time of the call, so later changes reach notifiers already built.
 * A test normally stores its rows, sets now, builds the notifier, starts a load and passes the
 * future to finish. The callbacks hold a pointer to the fixture, so a notifier must not use them
 * after the fixture is gone.
 */
#pragma once

// A small stored guide for the guide's tests: channels and raw events written straight into
// a fresh database, so that events the guide store would refuse (no times, no detail) can be
// laid out too.

#include "guide/epg_group_provider.h"
#include "store/channels/channel.h"
#include "store/guide/epg_rows.h"
#include "store/store_fixtures.h"

#include <SQLiteCpp/Statement.h>

// GoogleTest finds PrintTo through the namespace of the argument's type, which is why this one is
// global and the one for EPGLoadPhase sits in korvane::guide.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace korvane::guide {
inline void PrintTo(EPGLoadPhase p, std::ostream* os) { *os << "phase " << int(p); }
}  // namespace korvane::guide

namespace korvane::test {

// Japan wall-clock time on 2026-12-27 (or another day) as a UTC instant.
inline QDateTime jst(int h, int mi = 0, int s = 0, int day = 27, int month = 12, int year = 2026) {
    // Built in the Japan zone and then converted, so the machine's own zone plays no part: 04:40
    // on the 28th becomes 19:40 UTC on the 27th.
    return QDateTime(QDate(year, month, day), QTime(h, mi, s), guide::japanZone()).toUTC();
}

class GuideStoreTest : public StoreTest {
  protected:
    // The returned reference points into a vector; a later addChannel may move the elements and
    // leave it dangling.
    store::Channel& addChannel(const QString& id, qint64 network, qint64 service,
                               const QString& name = QStringLiteral("チャンネル")) {
        store::Channel c;
        c.channel_id = id;
        c.network_id = network;
        c.service_id = service;
        c.ts_id = 100 + service;
        c.key = QStringLiteral("ch-%1-%2").arg(network).arg(service);
        c.channel_name = name;
        store::ChannelCollection(db()).put(c);
        channels.push_back(c);
        return channels.back();
    }
    // An event of a service; times as given (none when invalid), with or without detail.
    qint64 addEvent(qint64 network, qint64 service, qint64 eventId, const QDateTime& start,
                    const QDateTime& end, const QString& title = QStringLiteral("番組"),
                    bool withDetail = true, qint64 referEventId = 0, qint64 waveType = 0) {
        store::VideoEPGInfoEntity e;
        e.eventId = eventId;
        e.title = title;
        // An explicit wave type wins. Otherwise it follows the network: 4 gives 2, 6 and 7 give 3,
        // the rest give 1.
        e.waveType =
            waveType != 0 ? waveType : (network == 4 ? 2 : (network == 6 || network == 7 ? 3 : 1));
        if (start.isValid()) e.scheduledStartTimeCache = start;
        if (end.isValid()) e.scheduledEndTimeCache = end;
        store::VideoKRStreamPropEntity s;
        s.krNetworkId = network;
        s.krServiceId = service;
        s.krTsId = 100 + service;
        s.krTsName = QStringLiteral("テスト局");
        e.stream = s;
        // Stays empty without detail. With detail, that row goes in first, because the event row
        // is bound to its row id.
        std::optional<qint64> detailId;
        if (withDetail) {
            store::VideoEPGBasePropEntity d;
            d.isValidData = true;
            if (start.isValid()) d.scheduledStartTime = start;
            if (end.isValid()) d.scheduledEndTime = end;
            d.referEventId = referEventId;
            d.dcDescription = QStringLiteral("説明文 ") + title;
            SQLite::Statement q(db(), store::epg_rows::insertDetail());
            store::epg_rows::bindDetail(q, d);
            q.exec();
            detailId = db().getLastInsertRowid();
        }
        SQLite::Statement q(db(), store::epg_rows::insertEvent());
        store::epg_rows::bindEvent(q, e, detailId);
        q.exec();
        return db().getLastInsertRowid();
    }
    // With a pause of 0 the blocks follow one another at once; a large value parks the loader
    // after a block.
    guide::EPGGroupNotifier::Options options(int pauseMs = 0) {
        guide::EPGGroupNotifier::Options o;
        o.clock = [this] { return now; };
        o.viewChannels = [this] { return saved; };
        o.blockPauseMs = pauseMs;
        o.stopPollMs = 1;
        return o;
    }
    // A failed ASSERT leaves this helper alone; the calling test runs on.
    static void finish(const Future<void>& f) {
        ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }, std::chrono::seconds(30)));
    }
    QDateTime now = jst(10, 20);
    // While this is empty, the loader tests get columns from the stored channels without any
    // narrowing.
    QList<QVariantMap> saved;
    std::vector<store::Channel> channels;
};

}  // namespace korvane::test
