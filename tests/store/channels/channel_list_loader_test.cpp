// The channel list loader against the simulated tuner on loopback: the maps and records it
// builds, its tries and health checks.

#include "store/channels/channel_list_loader.h"
#include "../loader_fixture.h"
#include "store/channels/channel.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;
using korvane::test::await;
using korvane::test::LoaderTest;

namespace {

QStringList channelIds(const QList<QVariantMap>& list) {
    QStringList out;
    for (const auto& m : list) out << m.value("channel_id").toString();
    return out;
}

// The first fetch leaves the filter at its default. The second passes true as the last argument,
// which lets the sub-channels through but still not the data service.
TEST_F(LoaderTest, TerrestrialListKeepsMainServicesAndStoresEachAsARecord) {
    const auto main = await(fetchChannelList(address, reader, WaveSource::TR));
    // 12, 22, 23 and 92 are sub-channels, 29 a data service.
    EXPECT_EQ(channelIds(main), QStringList({"11", "21", "41", "61", "81", "51", "71", "91"}));
    EXPECT_EQ(rows("channel"), 8);
    const auto all = await(fetchChannelList(address, reader, WaveSource::TR, {}, true));
    EXPECT_EQ(channelIds(all), QStringList({"11", "12", "21", "22", "23", "41", "61", "81", "51",
                                            "71", "91", "92"}));
    // The wider fetch returns the eight main services again with four sub-channels. The count
    // grows from 8 to 12, not to 20, so channels already stored are updated in place.
    EXPECT_EQ(rows("channel"), 12);

    const QVariantMap& first = main.first();
    EXPECT_EQ(first.value("key").toString(), "live/ch32736_1024");
    EXPECT_EQ(first.value("target_uri").toString(), "http://127.0.0.1:8000/live/live/ch32736_1024");
    const QVariantList res = first.value("res").toList();
    ASSERT_EQ(res.size(), 1);  // the MPEG-DASH entry is left out
    EXPECT_EQ(res[0].toMap().value("uri").toString(),
              "http://127.0.0.1:8000/live/32736_1024/index.m3u8");
    EXPECT_EQ(res[0].toMap().value("duration").toLongLong(), 0);
    EXPECT_EQ(first.value("channel_name").toString(), "みなと総合");
    // 0x7FE0 is 32736, the number in the key ch32736_1024; the service id 1024 is the part after
    // the underscore.
    EXPECT_EQ(first.value("network_id").toLongLong(), 0x7FE0);
    EXPECT_EQ(first.value("ts_id").toLongLong(), 0x7FE0);
    EXPECT_EQ(first.value("service_id").toLongLong(), 1024);
    EXPECT_EQ(first.value("source").toLongLong(), 1);
    EXPECT_EQ(first.value("branch_number").toLongLong(), 0);
    EXPECT_FALSE(first.value("logo_image_base64").toString().isEmpty());
    EXPECT_FALSE(first.value("title").toString().isEmpty());  // the programme on air
    EXPECT_TRUE(first.value("start_time").toDateTime() <= QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(first.value("end_time").toDateTime() > QDateTime::currentDateTimeUtc());

    // The record is looked up by its three ids rather than by key, and must agree with the map the
    // fetch returned. Number 011 is id 11 padded to three digits, with no suffix because the
    // branch is 0.
    const auto stored = ChannelCollection(db()).findByIds(0x7FE0, 0x7FE0, 1024);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->key, "live/ch32736_1024");
    EXPECT_EQ(stored->channelNumberWithBranch(), "011");
    EXPECT_EQ(stored->title, first.value("title").toString());
}

TEST_F(LoaderTest, AnUnchangedRefreshWritesNothing) {
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS})
        await(fetchChannelList(address, reader, w));
    // Read after the first pass, because that pass fills the empty table and has to write. Only
    // the second pass must leave the counter alone.
    const int before = totalChanges();
    for (WaveSource w : {WaveSource::TR, WaveSource::BS, WaveSource::CS})
        await(fetchChannelList(address, reader, w));
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(LoaderTest, ChannelsWithoutLiveResourceDoNotReplaceEachOther) {
    // Must run before the fetch. Without res the BS channels all end up with the empty key; if the
    // key alone identified a record, each would overwrite the one before and a single row would
    // remain.
    sim.mutateScenario([](sim::SimScenario& sc) {
        for (auto& s : *sc.mutable_services())
            if (s.source() == 2) s.clear_res();
    });
    const auto bs = await(fetchChannelList(address, reader, WaveSource::BS));
    ASSERT_GT(bs.size(), 2);
    for (const auto& m : bs) {
        EXPECT_EQ(m.value("key").toString(), "");
        EXPECT_EQ(m.value("target_uri").toString(), "");
        EXPECT_TRUE(m.value("res").toList().isEmpty());
    }
    EXPECT_EQ(rows("channel"), bs.size());
}

TEST_F(LoaderTest, ThroughTheTunnelEveryAddressMovesToItsLocalEnd) {
    const auto list = await(fetchChannelList(sim.tunerAddress(39000), reader, WaveSource::BS));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list.first()
                    .value("target_uri")
                    .toString()
                    .startsWith("http://127.0.0.1:39000/live/live/"));
}

struct ChannelTryCase {
    const char* name;
    sim::SimFault fault;
    bool connected;
    bool active;
    // Counts the list requests, the first try included: one failure and a success make 2, as do
    // two failures, after which the loader gives up with an empty list.
    int expectedCalls;
    bool expectChannels;
};

TEST_F(LoaderTest, ChannelListTries) {
    const std::vector<ChannelTryCase> cases = {
        {"one failure, tuner answers",
         sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1), true, true, 2, true},
        {"two failures", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), true, true, 2,
         false},
        {"no connected tuner: no health check",
         sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false, true, 1, false},
        {"app inactive: stop at once", sim::SimFault::failWith(grpc::StatusCode::INTERNAL), true,
         false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearCalls();
        sim.setFault("GetVideoBroadcastProps", c.fault);
        reader->setConnectedDevices(c.connected ? QList<ConnectedTuner>{{"127.0.0.1", 8000}}
                                                : QList<ConnectedTuner>{});
        reader->setAppActive(c.active);
        const auto list = await(fetchChannelList(address, reader, WaveSource::CS));
        EXPECT_EQ(calls("GetVideoBroadcastProps"), c.expectedCalls);
        EXPECT_EQ(!list.isEmpty(), c.expectChannels);
        // Both sides are bools, so this also demands that no health check is made when the tuner
        // is not connected or the app is inactive.
        EXPECT_EQ(calls("FuncXKrcX_Test") > 0, c.connected && c.active);
        sim.clearFaults();
    }
    // The last case left the app inactive. With it active again, a tuner connected and the faults
    // cleared, the empty address alone accounts for the empty list.
    reader->setAppActive(true);
    EXPECT_TRUE(await(fetchChannelList(QString(), reader, WaveSource::TR)).isEmpty());
}

}  // namespace
