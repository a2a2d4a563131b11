// The home feed's live rows built from rankings and channel lists: the cases of ranking,
// filling, tunerless mode and wave matching, and the recompute on a change.

#include "store/channels/home_live_channel_list.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// A channel whose sort order follows its service id; `source` 1 TR, 2 BS, 3 CS.
QVariantMap channel(qint64 sid, int source = 1, std::uint32_t referService = 0) {
    // The service id goes into both the map and the origin message's stream. A referService other
    // than 0 marks an event shared from another service, which keeps the channel out of the
    // fillers.
    VideoBroadcastProp p;
    p.mutable_stream()->set_krserviceid(static_cast<std::uint32_t>(sid));
    p.mutable_epgbase()->set_referserviceid(referService);
    return {{"key", QStringLiteral("%1-%2").arg(source).arg(sid)},
            {"service_id", sid},
            {"source", source},
            {"branch_number", 0},
            {"origin", QVariant::fromValue(p)}};
}

// wave counts from 0 where a channel's source counts from 1: wave 1 goes with source 2 and wave 2
// with source 3, as the case on agreeing waves shows.
RankingInfo ranking(qint64 sid, int wave = 0) {
    VideoEPGInfo e;
    e.mutable_stream()->set_krserviceid(static_cast<std::uint32_t>(sid));
    return {
        {"epgInfo", QVariant::fromValue(e)}, {"waveSource", wave}, {"title", QString::number(sid)}};
}

QList<QVariantMap> trChannels(int n) {
    QList<QVariantMap> out;
    for (int i = n; i >= 1; --i) out << channel(i);  // given in reverse: the sort must order them
    return out;
}

// "r<sid>" for a ranked element (with "-" when it has no channel), "c<sid>" for a filler.
QStringList describe(const QList<HomeLiveChannel>& list) {
    QStringList out;
    for (const auto& e : list) {
        const QString sid =
            e.channel ? e.channel->value("service_id").toString() : QStringLiteral("-");
        // The parentheses are needed because + binds tighter than ?:, which would otherwise add
        // the id to the filler's letter only.
        out << (e.rankingInfo ? QStringLiteral("r") : QStringLiteral("c")) + sid;
    }
    return out;
}

}  // namespace

TEST(HomeLiveChannelList, Cases) {
    using A = HomeLiveChannelProviderArg;
    QList<RankingInfo> fifteen;
    for (int i = 1; i <= 15; ++i) fifteen << ranking(i);
    QList<RankingInfo> fourteen = fifteen.first(14);
    struct Case {
        const char* name;
        A arg;
        bool tunerless;
        std::optional<QList<RankingInfo>> ranking;
        QList<QVariantMap> tr, bs, cs;
        QStringList expected;
    };
    // Ranked channels come first in ranking order, then unused TR channels by service id until
    // there are 11. With 10, 2 and 5 ranked, 8 places are left and the fillers skip those three:
    // 1, 3, 4, 6, 7, 8, 9, 11. The limit does not cut a ranking of 14 when there is a tuner, but
    // tunerless mode stops at 11. The bscs list gets no fillers: BS channel 102 stays out even
    // though there is room.
    const Case cases[] = {
        {"3 ranked then 8 fillers",
         A::tr,
         false,
         QList<RankingInfo>{ranking(10), ranking(2), ranking(5)},
         trChannels(20),
         {},
         {},
         {"r10", "r2", "r5", "c1", "c3", "c4", "c6", "c7", "c8", "c9", "c11"}},
        {"unknown service skipped",
         A::tr,
         false,
         QList<RankingInfo>{ranking(999), ranking(1)},
         trChannels(2),
         {},
         {},
         {"r1", "c2"}},
        {"tunerless keeps it without channel",
         A::tr,
         true,
         QList<RankingInfo>{ranking(999), ranking(1)},
         trChannels(2),
         {},
         {},
         {"r-", "r1", "c2"}},
        {"tunerless uses 11 of 15", A::tr, true, fifteen, {}, {}, {}, QStringList(11, "r-")},
        {"14 ranked, no fill",
         A::tr,
         false,
         fourteen,
         trChannels(20),
         {},
         {},
         {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14"}},
        {"no ranking: channels only",
         A::tr,
         false,
         std::nullopt,
         trChannels(3),
         {},
         {},
         {"c1", "c2", "c3"}},
        {"same channel twice",
         A::tr,
         false,
         QList<RankingInfo>{ranking(1), ranking(1)},
         trChannels(2),
         {},
         {},
         {"r1", "r1", "c2"}},
        {"shared event not a filler but ranked",
         A::tr,
         false,
         QList<RankingInfo>{ranking(2)},
         {channel(1, 1, 7), channel(2, 1, 7), channel(3)},
         {},
         {},
         {"r2", "c3"}},
        {"waves must agree",
         A::bscs,
         false,
         QList<RankingInfo>{ranking(101, 1), ranking(102, 2)},
         {},
         {channel(102, 2)},
         {channel(101, 3), channel(102, 3)},
         {"r102"}},
        {"bscs no ranking is empty", A::bscs, false, std::nullopt, {}, {channel(101, 2)}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            describe(buildHomeLiveChannelList(c.arg, c.tunerless, c.ranking, c.tr, c.bs, c.cs)),
            c.expected)
            << c.name;
}

TEST(HomeLiveChannelList, FollowsItsSources) {
    ProviderScope scope;
    // Sets a mode with a tuner, in which a ranked service without a channel is left out; the
    // switch to standby further down turns that round.
    scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    // Both are references to the providers, so each later value() gives the list recomputed from
    // the sources set before it.
    auto& tr = scope.read(homeLiveChannelListProvider, HomeLiveChannelProviderArg::tr);
    auto& bscs = scope.read(homeLiveChannelListProvider, HomeLiveChannelProviderArg::bscs);
    EXPECT_TRUE(tr.value().isEmpty());
    const QList<QVariantMap> channels = trChannels(3);
    scope.read(channelListProvider).set(channels);
    EXPECT_EQ(describe(tr.value()), (QStringList{"c1", "c2", "c3"}));
    // trChannels gives 3, 2, 1, while the list built from it is 1, 2, 3. The sort must therefore
    // work on a copy, or other readers of the provider would find their channels reordered.
    EXPECT_EQ(scope.read(channelListProvider).value(), channels);  // its own order stays
    scope.read(dovPresentProgramsUnifiedRankingProvider)
        .set({{"PresentProgramsUnifiedRankingTrKey", {ranking(3)}},
              {"PresentProgramsUnifiedRankingBsCsKey", {ranking(101, 1)}}});
    EXPECT_EQ(describe(tr.value()), (QStringList{"r3", "c1", "c2"}));
    // Service 101 is ranked but no BS channels are loaded yet, so it is dropped; it appears as
    // r101 once the BS list arrives.
    EXPECT_TRUE(bscs.value().isEmpty());
    scope.read(channelListProviderBS).set({channel(101, 2)});
    EXPECT_EQ(describe(bscs.value()), QStringList{"r101"});
    scope.read(krConnectionStateProvider).set(KrConnectionState::standby);
    // Emptying the BS list removes the channel of 101. In standby the ranked entry is kept without
    // one, hence r- rather than an empty list.
    scope.read(channelListProviderBS).set({});
    EXPECT_EQ(describe(bscs.value()), QStringList{"r-"});
}
