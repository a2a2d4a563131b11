// The content info refresh against the simulated tuner: what one refresh writes into the
// list, and that nothing is asked or written once the service has stopped.

#include "store/recordings/content_update_service.h"
#include "core/providers.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"

#include <QHostAddress>
#include <QSignalSpy>

#include <functional>
#include <vector>

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// Runs the service over a list seeded with two entries titled "stale", whose keys are the two
// lowest on the simulated tuner, so a changed title shows that an answer was written. SetUp opens
// a database in a fresh directory and runs the base set-up before it reads the scenario; a test
// then calls connect() if it wants a device. Refreshes come from refresh(), which waits for the
// callback, or from the service's own timing. The last test uses hand-made maps and checks only
// which recordings are followed.
const QString kFetch = QStringLiteral("FuncCdsGetVideoItemPropertyEx");

class ContentUpdateTest : public test::SimTunerTest {
  protected:
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        DatabaseService::instance().initAt(test::freshDir("ciupdate"));
        test::SimTunerTest::SetUp();
        const sim::SimScenario sc = sim.scenario();
        std::vector<std::uint32_t> ids;
        for (const auto& v : sc.recordings()) ids.push_back(v.contentid());
        // Sorting makes first the lowest key on the tuner, so first - 1 is a key it does not have
        // and first is the next one above.
        std::sort(ids.begin(), ids.end());
        ASSERT_GE(ids.size(), 2u);
        first = ids[0];
        second = ids[1];
        list().set({stale(first), stale(second)});
    }
    void TearDown() override {
        test::SimTunerTest::TearDown();
        DatabaseService::instance().closeForTests();
    }
    static QVariantMap stale(qint64 key) {
        return {{"key", QString::number(key)}, {"title", "stale"}};
    }
    void connect() {
        DiscoveredDevice d;
        d.address = QHostAddress(sim.address());
        scope.read(connectedDevicesProvider).set({d});
    }
    ContentListNotifier& list() { return scope.read(contentListProvider); }
    QString titleOf(qint64 key) {
        for (const auto& m : list().value())
            if (m.value("key").toString() == QString::number(key))
                return m.value("title").toString();
        return "<not listed>";
    }
    // The callback's optional string is ignored, so any end of the refresh counts; with no device
    // the callback must still come, or the wait fails.
    void refresh(ContentInfoUpdateService& s) {
        bool finished = false;
        s._updateContentsInfo([&](std::optional<QString>) { finished = true; });
        ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    }

    ProviderScope scope;
    qint64 first = 0, second = 0;
};

}  // namespace

TEST_F(ContentUpdateTest, NoTunerNoCall) {
    ContentInfoUpdateService s(scope, reader);
    s.start(first);
    refresh(s);
    EXPECT_TRUE(sim.calls().isEmpty());
}

TEST_F(ContentUpdateTest, RefreshReplacesTheReturnedEntry) {
    connect();
    ContentInfoUpdateService s(scope, reader);
    // The spy starts after SetUp has seeded the list, so the one change counted is the refresh
    // writing its answer.
    QSignalSpy spy(&list(), &ContentListNotifier::changed);
    s.start(first);
    refresh(s);
    EXPECT_NE(titleOf(first), "stale");
    EXPECT_EQ(titleOf(second), "stale");
    EXPECT_EQ(spy.count(), 1);

    // A key the tuner no longer has: the next content comes back; only its entry changes.
    list().set({stale(first), stale(second)});
    list().addItem(stale(first - 1 > 0 ? first - 1 : 0));
    // If first is 100, this asks for 99 and the tuner answers with 100: the entry is chosen by the
    // key in the answer, so 99 stays stale.
    s.start(first - 1);
    refresh(s);
    EXPECT_EQ(titleOf(first - 1), "stale");
    EXPECT_NE(titleOf(first), "stale");
    EXPECT_EQ(titleOf(second), "stale");
}

TEST_F(ContentUpdateTest, NothingAfterStop) {
    connect();
    ContentInfoUpdateService s(scope, reader, std::chrono::milliseconds(100));
    s.start(first);
    ASSERT_TRUE(test::waitUntil([&] { return titleOf(first) != "stale"; }));
    // A refresh waiting for the tuner when the service stops writes nothing.
    list().set({stale(first), stale(second)});
    // An answer now takes 300 ms, longer than the 100 ms given to the service, so stop() comes
    // while one is still due.
    sim.setFault(kFetch, sim::SimFault::delayBy(std::chrono::milliseconds(300)));
    ASSERT_TRUE(test::waitUntil([&] { return sim.callsTo(kFetch).size() >= 2; }));
    s.stop();
    const auto asked = sim.callsTo(kFetch).size();
    // 600 ms outlasts the delayed answer and several intervals, so a late write or a further call
    // would show.
    test::spin(std::chrono::milliseconds(600));
    EXPECT_EQ(sim.callsTo(kFetch).size(), asked);
    EXPECT_EQ(titleOf(first), "stale");
    EXPECT_FALSE(s.isActive());
}

TEST_F(ContentUpdateTest, FollowsRecordingsThatChange) {
    auto recording = [](qint64 key, bool on) {
        VideoItemProp v;
        v.set_contentid(static_cast<std::uint32_t>(key));
        v.set_krrecordingstate(on);
        return QVariantMap{{"key", QString::number(key)}, {"origin", QVariant::fromValue(v)}};
    };
    ContentInfoUpdateServices services(scope, reader);
    // 4 has no origin and so no recording state; it is passed over like 2, which is not recording.
    services.follow({recording(1, true), recording(2, false), recording(3, true), {{"key", "4"}}});
    EXPECT_EQ(services.followedKeys(), (QList<qint64>{1, 3}));
    services.follow({recording(1, false), recording(3, true), recording(5, true)});
    EXPECT_EQ(services.followedKeys(), (QList<qint64>{3, 5}));
    services.follow(QList<QVariantMap>{});
    EXPECT_TRUE(services.followedKeys().isEmpty());

    // Following the list itself, change by change: each change looks at its own recordings.
    ContentInfoUpdateServices following(scope, reader);
    ContentListNotifier list;
    QObject::connect(&list, &NotifierBase::changed, [&] { following.follow(list); });
    struct Step {
        const char* name;
        std::function<void()> change;
        QList<qint64> followed;
    };
    // The steps share one list, so each expected set builds on the steps before it and their order
    // matters.
    const std::vector<Step> steps{
        {"a whole list",
         [&] {
             list.set({recording(1, true), recording(2, false)});
         },
         {1}},
        {"the second starts", [&] { list.updateEntry(recording(2, true)); }, {1, 2}},
        {"the first ends", [&] { list.updateEntry(recording(1, false)); }, {2}},
        {"a new one, recording", [&] { list.addItem(recording(7, true)); }, {2, 7}},
        {"a page",
         [&] {
             // A page leaves the entries it does not name, so 2 stays followed while 7 drops out
             // and 8 comes in.
             list.mergeList({recording(7, false), recording(8, true)});
         },
         {2, 8}},
        {"one deleted", [&] { list.removeItems({8}); }, {2}},
        {"another whole list", [&] { list.set({recording(9, true)}); }, {9}},
    };
    for (const Step& step : steps) {
        // The change is announced before change() returns, so the followed keys can be checked
        // without running the event loop.
        step.change();
        EXPECT_EQ(following.followedKeys(), step.followed) << step.name;
    }
}
