// The content loaders against the simulated tuner on loopback: the maps and records they
// build, their tries, the paging run on the LAN and through the tunnel, and a recordings
// list that survives a tuner that cannot be reached.

#include "store/recordings/content_list_loader.h"
#include "../loader_fixture.h"
#include "store/recordings/content.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;
using korvane::test::await;
using korvane::test::LoaderTest;

namespace {

TEST_F(LoaderTest, ContentPageMapsAndRecords) {
    // Starts at position 0 and asks for 50 entries; the last argument leaves the thumbnails out.
    const ContentPage page = await(fetchContentsPageEx(address, reader, 0, 50, true));
    EXPECT_TRUE(page.answered);
    EXPECT_EQ(page.items.size(), 50);
    EXPECT_EQ(page.total, 300);
    EXPECT_EQ(rows("content"), 50);
    const QVariantMap& m = page.items.first();
    const auto item = m.value("origin").value<dovur::v1::VideoItemProp>();
    EXPECT_EQ(m.value("key").toLongLong(), item.contentid());
    EXPECT_EQ(m.value("channel_id").toLongLong(), item.stream().krserviceid());
    // The map's names differ from the message's: broadcaster_id is filled from krservicetype and
    // channel_id from krserviceid.
    EXPECT_EQ(m.value("broadcaster_id").toLongLong(), item.stream().krservicetype());
    EXPECT_EQ(m.value("owner_url").toString(), address);
    EXPECT_EQ(m.value("thumbnail_base64").toString(), "");  // asked without thumbnails
    const qint64 duration = m.value("target_duration").toLongLong();
    EXPECT_EQ(duration, item.res(0).duration());
    // The end is not independent data here: it must lie exactly the duration, in seconds, after
    // the start.
    EXPECT_EQ(m.value("start_time").toDateTime().secsTo(m.value("end_time").toDateTime()),
              duration);
    // The store looks recordings up by text, so the numeric content id is converted first.
    const auto stored = ContentCollection(db()).findByKey(QString::number(item.contentid()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, m.value("title").toString());

    const auto one = await(fetchContent(address, reader, item.contentid()));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->value("key").toLongLong(), item.contentid());
}

TEST_F(LoaderTest, ContentPageTries) {
    struct Case {
        const char* name;
        sim::SimFault fault;
        int calls;
        // Tells a tuner that gave no usable answer from one that answered with an empty page; an
        // item count of 0 alone could mean either.
        bool answered;
    };
    // The first row recovers on its second call. The second spends both tries on error codes, so
    // the page comes back unanswered and empty. The third is merely slow and needs one call.
    const std::vector<Case> cases = {
        {"unavailable once: renewed channel, second try",
         sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1), 2, true},
        {"result code twice", sim::SimFault::answerResultCode(0x80000001).onlyTimes(2), 2, false},
        {"delayed answer", sim::SimFault::delayBy(std::chrono::milliseconds(300)), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearCalls();
        sim.setFault("FuncCdsGetVideoItemPropertyEx", c.fault);
        const ContentPage page = await(fetchContentsPageEx(address, reader, 0, 10, true));
        EXPECT_EQ(calls("FuncCdsGetVideoItemPropertyEx"), c.calls);
        EXPECT_EQ(page.answered, c.answered);
        EXPECT_EQ(page.items.size(), c.answered ? 10 : 0);
        sim.clearFaults();
    }
}

// What a paging run did, in order: the size of each page it asked for and each pause, in
// milliseconds, it wanted to make.
struct RunResult {
    QList<int> pageSizes;
    QList<qint64> waits;
};

Future<void> runList(const QString& address, const StateReaderPtr& ref, ContentListNotifier& list,
                     RunResult& out) {
    ContentListRunControl control;
    control.onRequest = [&out](int size) { out.pageSizes << size; };
    // Replaces the real pause. The unreachable-tuner run below asks for 7000 ms in total, which
    // the test therefore does not have to sit through.
    control.wait = [&out](std::chrono::milliseconds ms) {
        out.waits << ms.count();
        return makeReadyFuture();
    };
    return loadContentList(address, ref, &list, control);
}

TEST_F(LoaderTest, LanRunPagesFiftyAtATime) {
    ContentListNotifier list;
    RunResult run;
    // Kept without waiting, so that the run is still going when the second one is started; it is
    // awaited further down.
    auto f = runList(address, reader, list, run);
    EXPECT_TRUE(isLoadingContents());
    // A second run while one is in progress starts nothing.
    RunResult second;
    // Finishes at once with no page requested. The first run's list is passed in again and must
    // still end up with 300 entries.
    test::awaitVoid(runList(address, reader, list, second));
    EXPECT_TRUE(second.pageSizes.isEmpty());
    test::awaitVoid(f, std::chrono::seconds(30));
    EXPECT_FALSE(isLoadingContents());
    EXPECT_EQ(list.state().size(), 300);
    EXPECT_EQ(run.pageSizes, QList<int>({50, 50, 50, 50, 50, 50, 50}));  // the last one holds 6
    EXPECT_EQ(rows("content"), 300);
}

TEST_F(LoaderTest, TunnelRunClimbsAndStepsDownTheLadder) {
    // Being connected from outside makes the run start with small pages instead of 50.
    reader->setOutsideConnect(true);
    ContentListNotifier list;
    RunResult run;
    // The fourth page request fails both of its tries: one step down, then up again.
    int requests = 0;
    ContentListRunControl control;
    control.onRequest = [&](int size) {
        run.pageSizes << size;
        // The count covers page requests, not calls: the two failing calls that follow belong to
        // this one request.
        if (++requests == 4)
            sim.setFault("FuncCdsGetVideoItemPropertyEx",
                         sim::SimFault::failWith(grpc::StatusCode::INTERNAL).onlyTimes(2));
    };
    control.wait = [&](std::chrono::milliseconds ms) {
        run.waits << ms.count();
        return makeReadyFuture();
    };
    test::awaitVoid(loadContentList(address, reader, &list, control), std::chrono::seconds(30));
    ASSERT_GE(run.pageSizes.size(), 7);
    // Position five is the step down from 50 to 20 after the failure. The failed stretch is asked
    // for again, so no recording is missing from the 300 at the end.
    EXPECT_EQ(run.pageSizes.mid(0, 7), QList<int>({5, 10, 20, 50, 20, 50, 50}));
    EXPECT_EQ(run.waits, QList<qint64>({200}));
    EXPECT_EQ(list.state().size(), 300);
}

TEST_F(LoaderTest, UnreachableTunerLeavesTheListAndAnEmptyTunerEmptiesIt) {
    ContentListNotifier list;
    {
        // Fills the list first; without entries in it, the next block could not show that a failed
        // run keeps them.
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(30));
        ASSERT_EQ(list.state().size(), 300);
    }
    // Set without a limit, so the fault outlasts every try of the coming run until it is cleared.
    sim.setFault("FuncCdsGetVideoItemPropertyEx",
                 sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    {
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(60));
        EXPECT_EQ(run.pageSizes.size(), 10);
        // The pause after the nth failure is n x 200 ms, held at 1000 from the fifth on. None
        // follows the tenth request, which is the last.
        EXPECT_EQ(run.waits, QList<qint64>({200, 400, 600, 800, 1000, 1000, 1000, 1000, 1000}));
        EXPECT_EQ(list.state().size(), 300);  // the tuner said nothing about its recordings
    }
    sim.clearFaults();
    // The tuner answers again but holds nothing, so this run differs from the previous one in
    // being answered, not in the items it gets.
    sim.mutateScenario([](sim::SimScenario& sc) { sc.clear_recordings(); });
    {
        RunResult run;
        test::awaitVoid(runList(address, reader, list, run), std::chrono::seconds(30));
        EXPECT_EQ(run.pageSizes.size(), 10);
        EXPECT_TRUE(list.state().isEmpty());  // the tuner answered: no recordings
    }
}

}  // namespace
