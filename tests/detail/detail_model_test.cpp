// The detail page's model without a screen: the converters, the information lines, the
// ranking long description, the wave names, the button sets and widths, the recording in
// progress of the page's channel, the search address and the requests the actions send.

#include "core/resource_converter.h"
#include "detail/item_detail_model.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::detail;
using namespace dovur::v1;

namespace {

// A time on Monday 6 January 2025 in UTC. The displayed lines are in Japan time, nine hours later,
// so utc(14) shows as 23:00.
QDateTime utc(int h, int m = 0) {
    return QDateTime(QDate(2025, 1, 6), QTime(h, m), QTimeZone::utc());
}

// A guide entry for service 101 on network 4, the ids that channel(101, ...) carries too, so a
// converter can find its channel. withDetail false leaves epgBase unset, which takes away the
// times and texts. refer names another service whose channel is to be used instead; 0 stands for
// none.
store::VideoEPGInfoEntity entry(bool withDetail, qint64 refer = 0) {
    store::VideoEPGInfoEntity e;
    e.title = QStringLiteral("ニュース７");
    e.eventId = 0x1234;
    e.waveType = 2;
    store::VideoKRStreamPropEntity s;
    s.krNetworkId = 4;
    s.krTsId = 16625;
    s.krServiceId = 101;
    s.krGenreCode = 0x35000000 | 0x10;  // major genre 1: sports
    e.stream = s;
    if (withDetail) {
        store::VideoEPGBasePropEntity b;
        b.scheduledStartTime = utc(10);
        b.scheduledEndTime = utc(11);
        b.dcDescription = QStringLiteral("今日の出来事");
        b.originalLongDescription = QStringList{QStringLiteral("出演"), QStringLiteral("山田")};
        b.referServiceId = refer;
        e.epgBase = b;
    }
    return e;
}

// Its origin carries another title and the event id 0x9999, so a test can tell whether a converter
// put in its own values or fell back on these. channel_id is 101 whatever the service id, so
// channels are told apart by key and target_uri.
QVariantMap channel(qint64 serviceId, const QString& key, qint64 source = 2) {
    VideoBroadcastProp origin;
    origin.set_title("前の番組");
    origin.mutable_stream()->set_krserviceid(static_cast<std::uint32_t>(serviceId));
    origin.mutable_stream()->set_krpresenteventid(0x9999);
    QVariantMap m;
    m.insert("key", key);
    m.insert("source", source);
    m.insert("service_id", serviceId);
    m.insert("network_id", qint64(4));
    m.insert("ts_id", qint64(16625));
    m.insert("channel_id", QStringLiteral("101"));
    m.insert("branch_number", qint64(0));
    m.insert("channel_name", QStringLiteral("ＢＳみなと１"));
    m.insert("target_uri", QStringLiteral("http://192.168.1.5:8000/live/") + key);
    m.insert("res", QVariantList{QVariantMap{{"uri", key}}});
    m.insert("origin", QVariant::fromValue(origin));
    m.insert("logo_image_base64", QStringLiteral("bG9nbw=="));
    m.insert("remocon_number", qint64(1));
    return m;
}

}  // namespace

TEST(DetailConverters, GuideEntryToChannelMap) {
    store::ChannelLists lists;
    lists[1] = {channel(101, "bs101"), channel(102, "bs102")};
    struct Case {
        const char* name;
        QString tuner;
        bool detail;
        qint64 refer;
        std::optional<store::Channel> stored;
        QString key;
        QString channelId;
        QString targetUri;
        bool origin;
    };
    // Used when there is no tuner address; its channel_id 7 comes out filled up to three digits,
    // as 007.
    store::Channel seven;
    seven.channel_id = QStringLiteral("7");
    seven.key = QStringLiteral("stored-key");
    seven.service_id = 101;
    seven.network_id = 4;
    // Without a tuner address the stored channel decides and the lists are ignored: with nothing
    // stored the key is empty although bs101 is listed. With an address the lists decide. A refer
    // of 102 is listed and moves key and address to bs102; 555 is not listed, so the entry's own
    // service 101 stays.
    const Case cases[] = {
        {"no tuner, stored channel 7", {}, true, 0, seven, "stored-key", "007", "", false},
        {"no tuner, nothing stored", {}, true, 0, std::nullopt, "", "", "", false},
        {"tuner, refer 0 keeps the channel",
         "http://192.168.1.5:8000",
         true,
         0,
         {},
         "bs101",
         "101",
         "http://192.168.1.5:8000/live/bs101",
         true},
        {"tuner, shared service listed",
         "http://192.168.1.5:8000",
         true,
         102,
         {},
         "bs102",
         "101",
         "http://192.168.1.5:8000/live/bs102",
         true},
        {"tuner, shared service missing keeps it",
         "http://192.168.1.5:8000",
         true,
         555,
         {},
         "bs101",
         "101",
         "http://192.168.1.5:8000/live/bs101",
         true},
        {"tuner, no detail record",
         "http://192.168.1.5:8000",
         false,
         0,
         {},
         "bs101",
         "101",
         "http://192.168.1.5:8000/live/bs101",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap m =
            convertToLiveProgramInfo(entry(c.detail, c.refer), c.tuner, lists, c.stored);
        EXPECT_EQ(m.value("key").toString(), c.key);
        EXPECT_EQ(m.value("channel_id").toString(), c.channelId);
        EXPECT_EQ(m.value("target_uri").toString(), c.targetUri);
        // The origin comes from the listed channel, so it is missing without a tuner; the times
        // and epg_base come from the detail record and go missing with it.
        EXPECT_EQ(m.value("origin").isValid(), c.origin);
        EXPECT_EQ(m.value("title").toString(), "ニュース７");
        EXPECT_EQ(m.value("event_id").toLongLong(), 0x1234);
        EXPECT_EQ(m.value("source").toLongLong(), 2);
        EXPECT_EQ(m.contains("start_time"), c.detail);
        EXPECT_EQ(m.contains("end_time"), c.detail);
        EXPECT_EQ(m.contains("epg_base"), c.detail);
        if (c.tuner.isEmpty()) {
            EXPECT_TRUE(m.value("res").toList().isEmpty());
            EXPECT_EQ(m.value("logo_image_base64").toString(), "");
            EXPECT_EQ(m.value("remocon_number").toLongLong(), 0);
        }
        // The copied message takes over the entry's title and event id, 0x1234 in place of the
        // channel's 0x9999.
        if (c.origin) {
            const auto o = m.value("origin").value<VideoBroadcastProp>();
            EXPECT_EQ(o.title(), "ニュース７");
            EXPECT_EQ(o.stream().krpresenteventid(), 0x1234u);
            if (c.detail) {
                // The tuner's encoding: Japan wall clock as if UTC.
                EXPECT_EQ(KorvaneConverter::toJstDateTime(o.epgbase().scheduledstarttime()),
                          utc(10));
                // 10:00 UTC is 19:00 in Japan, so the stored seconds are 9 * 3600 = 32400 ahead of
                // the real instant. Code that read them as plain UTC would be nine hours off.
                EXPECT_EQ(o.epgbase().scheduledstarttime().seconds(),
                          utc(10).toSecsSinceEpoch() + 9 * 3600);
            }
        }
    }
    // The channel list's own message is left as it was.
    EXPECT_EQ(lists[1][0].value("origin").value<VideoBroadcastProp>().title(), "前の番組");
}

TEST(DetailConverters, ReservationToChannelMap) {
    store::ChannelLists lists;
    lists[1] = {channel(101, "bs101")};
    X_ScheduledRecordingItem r;
    r.set_title("深夜映画");
    r.set_inputsource(DMS_X_SRS_SOURCE_BS);
    r.set_serviceid(101);
    r.set_eventid(77);
    r.set_duration(5400);
    *r.mutable_starttime() = KorvaneConverter::fromJstDateTime(utc(14));
    // The reservation holds no end time; it is start plus duration, here 14:00 plus 5400 s, which
    // is 15:30.
    const QVariantMap m = itemDetailInfoFromReservationInfo(r, lists);
    EXPECT_EQ(m.value("key").toString(), "bs101");
    EXPECT_EQ(m.value("start_time").toDateTime(), utc(14));
    EXPECT_EQ(m.value("end_time").toDateTime(), utc(15, 30));
    EXPECT_EQ(m.value("event_id").toLongLong(), 77);
    EXPECT_FALSE(m.contains("genre"));
    EXPECT_FALSE(m.contains("epg_base"));
    // No channel: defaults, and still a map.
    r.set_serviceid(999);
    const QVariantMap none = itemDetailInfoFromReservationInfo(r, lists);
    EXPECT_EQ(none.value("key").toString(), "");
    EXPECT_EQ(none.value("network_id").toLongLong(), 0);
    EXPECT_FALSE(none.contains("origin"));
    // A map without a channel still has to give the display model its two lines. 14:00 UTC is
    // 23:00 in Japan, and the end past midnight is printed as 00:30 without a second date.
    const DisplayModel model = updateItemInfo(ItemType::channelProgram, none, {});
    ASSERT_EQ(model.infoLines.size(), 2);
    EXPECT_EQ(model.infoLines[0], "2025/01/06(月) 23:00 - 00:30 (1H30M)");
    // No channel, so no wave of its own ("source" 0): terrestrial, no number, no name.
    EXPECT_EQ(model.infoLines[1], "地上  ");
    EXPECT_TRUE(model.descriptions.isEmpty());
}

TEST(DetailModel, DetailLinesAndWaveNames) {
    struct Case {
        const char* name;
        std::optional<QString> wave, number, service, genre;
        QString line;
    };
    // Two blanks follow the wave and the number, and six follow the service name whether or not a
    // genre comes after them. With the wave alone the line stops after its two blanks, and with
    // nothing it is empty.
    const Case cases[] = {
        {"all", "BS", "101", "ＢＳみなと１", "スポーツ", "BS  101  ＢＳみなと１      スポーツ"},
        {"only the wave", "BS", {}, {}, {}, "BS  "},
        {"no genre", "地上", "011", "みなと総合", {}, "地上  011  みなと総合      "},
        {"nothing", {}, {}, {}, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailInfo2(c.wave, c.number, c.service, c.genre), c.line) << c.name;

    // The two keys count the waves differently. Under waveSource 0, 1 and 2 are terrestrial, BS
    // and CS; under source BS is 2 and CS is 3. A source of 4 and a map with neither key fall back
    // to terrestrial.
    const std::pair<QVariantMap, QString> waves[] = {
        {{{"waveSource", 1}}, "BS"},   {{{"waveSource", 2}}, "CS"},
        {{{"waveSource", 0}}, "地上"}, {{{"source", 3}}, "CS"},
        {{{"source", 2}}, "BS"},       {{{"source", 0}}, "地上"},
        {{{"source", 4}}, "地上"},     {{}, "地上"},
    };
    for (const auto& [item, name] : waves) EXPECT_EQ(waveName(itemWaveSource(item)), name);
}

TEST(DetailModel, ChannelAndRankingModels) {
    // A channel programme without a genre ends with the name and six blanks; its long
    // description lines stand as they are.
    QVariantMap ch = channel(101, "bs101");
    ch.insert("title", QStringLiteral("ニュース"));
    ch.insert("start_time", utc(10));
    ch.insert("end_time", utc(11));
    ch.insert("epg_base",
              QVariantMap{{"dc_description", "今日の出来事"},
                          {"arib_long_description", QStringList{"出演", "山田", "演出", "佐藤"}}});
    DisplayModel m = updateItemInfo(ItemType::channelProgram, ch, {});
    EXPECT_EQ(m.infoLines[1], "BS  101  ＢＳみなと１      ");
    EXPECT_EQ(m.longDescription.size(), 4);
    EXPECT_EQ(m.descriptions, QStringList{"今日の出来事"});
    // Here the genre is the packed code 0x35000010, while the ranking entry below carries a plain
    // 3 for ドラマ.
    ch.insert("genre", qint64(0x35000010));
    EXPECT_EQ(updateItemInfo(ItemType::channelProgram, ch, {}).infoLines[1],
              "BS  101  ＢＳみなと１      スポーツ");

    // The ranking long description in pairs; an odd last item stands alone.
    const QVariantMap ranking{
        {"title", "ドラマ"},
        {"waveSource", 1},
        {"startEpoch", utc(12).toSecsSinceEpoch()},
        {"endEpoch", utc(13).toSecsSinceEpoch()},
        {"epgInfo",
         QVariantMap{
             {"stream", QVariantMap{{"krServiceId", 103}, {"krGenreCode", 3}}},
             {"epgBase", QVariantMap{{"dcDescription", "あらすじ"},
                                     {"aribLongDescription",
                                      QStringList{"出演", "山田", "演出", "佐藤", "脚本"}}}}}}};
    m = updateItemInfo(ItemType::liveRanking, ranking, {});
    EXPECT_EQ(m.infoLines[0], "2025/01/06(月) 21:00 - 22:00 (1H00M)");
    EXPECT_EQ(m.infoLines[1], "BS  ドラマ");
    EXPECT_EQ(m.longDescription, (QStringList{"【出演】  山田", "【演出】  佐藤", "【脚本】"}));
    // Both services have the id 103. The item's waveSource 1 picks the BS one; by id alone the
    // terrestrial name could come out.
    const QList<vendor::ServiceInfo> services{{WaveSource::BS, 103, 0, "ＢＳみなとプレミアム"},
                                              {WaveSource::TR, 103, 0, "地上の103"}};
    EXPECT_EQ(updateItemInfo(ItemType::reservedRanking, ranking, services).infoLines[1],
              "BS  ＢＳみなとプレミアム      ドラマ");
    // No service and no genre: "BS" and two blanks; a broken entry still shows.
    QVariantMap bare = ranking;
    // Replacing epgInfo drops the service id and brings a genre code without a name. Both parts
    // are left out of the line, and the two blanks after the wave stay.
    bare.insert("epgInfo", QVariantMap{{"stream", QVariantMap{{"krGenreCode", 99}}}});
    EXPECT_EQ(updateItemInfo(ItemType::playedRanking, bare, services).infoLines[1], "BS  ");
    // A title that is a number, with no times at all, still gives the two lines.
    EXPECT_EQ(updateItemInfo(ItemType::playedRanking, {{"title", 5}}, {}).infoLines.size(), 2);
}

TEST(DetailModel, ButtonSetsByKindAndState) {
    X_ScheduledRecordingItem idle;
    idle.set_state(DMS_X_SRS_STATE_IDLE);
    X_ScheduledRecordingItem done;
    done.set_state(DMS_X_SRS_STATE_DONE);
    using A = DetailAction;
    // state lists on air, recording and the reservation, in that order. For a programme on air the
    // recording flag decides between start and stop. Off air the reservation decides: none gives
    // reserve, an idle one edit, a done one delete.
    struct Case {
        const char* name;
        ItemType type;
        ActionState state;
        QList<A> actions;
    };
    const Case cases[] = {
        {"recording",
         ItemType::recProgram,
         {},
         {A::resumePlay, A::playFromStart, A::playHighlight}},
        {"on air", ItemType::channelProgram, {true, false, {}}, {A::livePlay, A::startRecording}},
        {"on air, recording",
         ItemType::channelProgram,
         {true, true, {}},
         {A::livePlay, A::stopRecording}},
        {"future", ItemType::channelProgram, {false, false, {}}, {A::reserve}},
        {"future, reserved", ItemType::channelProgram, {false, false, idle}, {A::editReservation}},
        {"ended, done", ItemType::channelProgram, {false, false, done}, {A::deleteReservation}},
        {"ranking", ItemType::liveRanking, {}, {}},
        {"played ranking", ItemType::playedRanking, {}, {}},
    };
    for (const Case& c : cases) {
        QList<A> got;
        for (const auto& b : actionButtonSet(c.type, c.state, 1200)) got << b.action;
        EXPECT_EQ(got, c.actions) << c.name;
    }
    // The layout changes between 389 and 390: at 389 the play button takes the two-line icon.
    const auto wide = actionButtonSet(ItemType::recProgram, {}, 390);
    const auto narrow = actionButtonSet(ItemType::recProgram, {}, 389);
    EXPECT_EQ(wide[0].icon, "assets/icons/play.svg");
    EXPECT_TRUE(wide[0].filled);
    EXPECT_FALSE(wide[1].filled);
    EXPECT_EQ(narrow[0].icon, "assets/icons/ic_play_two_lines.svg");
    EXPECT_EQ(actionButtonSet(ItemType::channelProgram, {false, false, done}, 300)[0].icon,
              "assets/icons/ic_delete_reservation_two_line.svg");

    // Width, number of buttons, expected button width. The results fit the width less 48, shared
    // among the buttons, with a cap of 152 from 390 up and 113.67 below. So 500 with 3 gives 452 /
    // 3 = 150.67, 1200 with 3 would be 384 and is cut to 152, and 300 with 1 would be 252 and is
    // cut to 113.67.
    const std::tuple<double, int, double> widths[] = {
        {500, 3, 452.0 / 3}, {1200, 3, 152}, {1000, 1, 152}, {350, 3, 302.0 / 3},
        {300, 1, 113.67},    {390, 1, 152},  {390, 3, 114},
    };
    for (const auto& [w, n, expected] : widths)
        EXPECT_NEAR(actionButtonWidth(w, n), expected, 0.01) << w << " " << n;
}

TEST(DetailModel, RecordingInProgressIsThisChannels) {
    // The recording flag sits in the message under origin, not in the map itself; the network and
    // stream ids are those of channel().
    const auto content = [](qint64 key, qint64 sid, bool recording) {
        VideoItemProp p;
        p.set_krrecordingstate(recording);
        return QVariantMap{{"key", key},
                           {"network_id", qint64(4)},
                           {"ts_id", qint64(16625)},
                           {"service_id", sid},
                           {"origin", QVariant::fromValue(p)}};
    };
    const QVariantMap item = channel(101, "bs101");
    X_ScheduledRecordingItem running;
    running.set_networkid(4);
    running.set_tsid(16625);
    running.set_serviceid(101);
    running.set_state(DMS_X_SRS_STATE_RUNNING);
    // Another channel's recording comes first in the list: this channel's is the one shown.
    const QList<QVariantMap> contents{content(1, 102, true), content(2, 101, false),
                                      content(3, 101, true)};
    // Item 1 is recording on service 102, item 2 is on 101 but not recording, and item 3 has both
    // the service and the flag. Taking the first recording in the list would show another
    // channel's.
    auto found = findRecordingContent(item, running, contents);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("key").toLongLong(), 3);
    // Not yet in the content list: none (the record button stays).
    EXPECT_FALSE(findRecordingContent(item, running, {content(1, 102, true)}));
    X_ScheduledRecordingItem other = running;
    // A running reservation of another channel gives nothing, although item 3 still matches the
    // page's channel: reservation and content must both fit. The same holds below for an idle, a
    // done or a missing reservation.
    other.set_serviceid(102);
    EXPECT_FALSE(findRecordingContent(item, other, contents));
    for (auto st : {DMS_X_SRS_STATE_IDLE, DMS_X_SRS_STATE_DONE}) {
        X_ScheduledRecordingItem s = running;
        s.set_state(st);
        EXPECT_FALSE(findRecordingContent(item, s, contents));
    }
    EXPECT_FALSE(findRecordingContent(item, std::nullopt, contents));
}

TEST(DetailModel, RequestsOfTheActions) {
    // Live: the wave by "source" (0 and 4 play as terrestrial), the live playlist address.
    for (const auto& [source, wave] : {std::pair{qint64(1), WaveSource::TR},
                                       {2, WaveSource::BS},
                                       {3, WaveSource::CS},
                                       {0, WaveSource::TR},
                                       {4, WaveSource::TR}}) {
        QVariantMap ch = channel(101, "bs101", source);
        // The address keeps the scheme, host and port of the channel's target_uri and replaces the
        // path with the live playlist's, so the channel itself is named by liveId, which is its
        // key.
        const OpenPlayerRequest r = livePlayRequest(ch, {ch});
        EXPECT_TRUE(r.isLive);
        EXPECT_EQ(r.waveSource, wave);
        EXPECT_EQ(r.streamingUrl, "http://192.168.1.5:8000/static/default_live/master.m3u8");
        EXPECT_EQ(r.liveId, "bs101");
        EXPECT_EQ(r.urlList.size(), 1);
    }
    // Reserve: "source" 0 or 4 as DTV; the event id of the map, else the origin's present one.
    for (qint64 source : {0, 4}) {
        const auto item =
            newReservationItem(channel(101, "x", source), DMS_X_SRS_QUALITY_TC_MID_RES, 1);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->inputsource(), DMS_X_SRS_SOURCE_DTV);
        EXPECT_EQ(item->eventid(), 0x9999u);
        EXPECT_EQ(item->usecloudstorage(), 1u);
        EXPECT_EQ(item->tracksepg(), 1u);
    }
    // An event_id in the map wins over the origin's: 42, not 0x9999. The duration is the end less
    // the start, 30 minutes or 1800 s.
    QVariantMap withEvent = channel(101, "x");
    withEvent.insert("event_id", qint64(42));
    withEvent.insert("start_time", utc(10));
    withEvent.insert("end_time", utc(10, 30));
    const auto item = newReservationItem(withEvent, DMS_X_SRS_QUALITY_TC_MID_RES, 0);
    EXPECT_EQ(item->eventid(), 42u);
    EXPECT_EQ(item->duration(), 1800);
    EXPECT_EQ(KorvaneConverter::toJstDateTime(item->starttime()), utc(10));
    // The origin is required even when the map has its own event id and times; without it no
    // reservation is built.
    withEvent.remove("origin");
    EXPECT_FALSE(newReservationItem(withEvent, DMS_X_SRS_QUALITY_TC_MID_RES, 0));

    // The player takes only http on the connected tuner or on loopback.
    const QString tuner = "http://192.168.1.5:8000";
    EXPECT_TRUE(isPlayableTargetUri("http://192.168.1.5:8000/live/1", tuner));
    // The port 39000 differs from the tuner's 8000; on loopback another port is accepted.
    EXPECT_TRUE(isPlayableTargetUri("http://127.0.0.1:39000/live/1", tuner));
    EXPECT_FALSE(isPlayableTargetUri("https://192.168.1.5/live/1", tuner));
    EXPECT_FALSE(isPlayableTargetUri("file:///etc/passwd", tuner));
    EXPECT_FALSE(isPlayableTargetUri("http://evil.example/live", tuner));
    EXPECT_FALSE(isPlayableTargetUri("", tuner));

    // Progress of the recording thumbnail.
    const std::tuple<qint64, qint64, double> progress[] = {
        {600, 1200, 0.5}, {1500, 1200, 1}, {600, 0, 0}};
    // 600 of 1200 gives 0.5. A position past the end, 1500 of 1200, is held at 1, and a length of
    // 0 gives 0 instead of a division by zero.
    for (const auto& [pos, len, f] : progress)
        EXPECT_DOUBLE_EQ(resumeProgress({{"resume_position", pos}, {"target_duration", len}}), f);
    EXPECT_DOUBLE_EQ(resumeProgress({}), 0);

    // The search address: strictly percent-encoded UTF-8; only an https site.
    const QUrl url = webSearchUrl("https://search.example", "ニュース 7&x");
    // The & in the title becomes %26; left as it is, it would end the q parameter and start one
    // named x.
    EXPECT_EQ(
        url.toEncoded(),
        "https://search.example/search?ie=UTF-8&q=%E3%83%8B%E3%83%A5%E3%83%BC%E3%82%B9%207%26x");
    EXPECT_FALSE(webSearchUrl("http://search.example", "x").isValid());
    EXPECT_FALSE(webSearchUrl("", "x").isValid());

    // The repeat value is a set of weekday bits with Sunday as bit 0. 62 is bits 1 to 5, Monday to
    // Friday; 126 adds Saturday as bit 6; 127 is the whole week. 31 is Sunday to Thursday, which
    // has no name of its own and shows as weekly; 0 is a single recording.
    EXPECT_EQ(repeatName(0), "1回");
    EXPECT_EQ(repeatName(62), "月-金");
    EXPECT_EQ(repeatName(126), "月-土");
    EXPECT_EQ(repeatName(127), "毎日");
    EXPECT_EQ(repeatName(31), "毎週");
}
