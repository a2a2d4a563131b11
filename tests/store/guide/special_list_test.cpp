// Special lists: the parsers' rules, and the controller's reaction to documents, to the
// guide's completion and to the missing tuner, with documents the tests give.

#include "core/providers.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/special_list_provider.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;

namespace {

// The name decides what the fixture's lookup finds, as it is matched against known. start is a
// QVariant, so an entry can carry a start_time of another type than text.
QVariantMap program(const QString& name, QVariant start = "2024-05-06T21:00:00+09:00") {
    return {{"name", name}, {"start_time", start}};
}
QVariantMap list(const QString& description, QVariantList collection) {
    return {{"category", "c"}, {"description", description}, {"collection", collection}};
}
// With no version given the key is left out altogether, not stored empty, so such documents count
// as having the same version.
QVariantMap document(QVariantList lists, QVariant version = {}) {
    QVariantMap d{{"special_list", lists}};
    if (version.isValid()) d.insert("version", version);
    return d;
}

}  // namespace

TEST(SpecialListParse, Rules) {
    // A fixed time is handed to the parsers, so the fallback for an unreadable start_time can be
    // compared exactly.
    const QDateTime now(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    struct Case {
        const char* name;
        QVariantMap object;
        bool fails;
        int programs;
    };
    // A collection that is missing or of the wrong type gives a list without programmes, while a
    // missing description or start_time and a field of the wrong type throw. In the rows that
    // throw, programs is not read and 0 is just a filler.
    const Case cases[] = {
        {"collection missing", {{"category", "c"}, {"description", "d"}}, false, 0},
        {"collection not an array",
         {{"category", "c"}, {"description", "d"}, {"collection", "x"}},
         false,
         0},
        {"non-objects skipped", list("d", {program("a"), 3, "x", program("b")}), false, 2},
        {"description missing", {{"category", "c"}, {"collection", QVariantList{}}}, true, 0},
        {"category not a text", {{"category", 1}, {"description", "d"}}, true, 0},
        {"logo not a text", {{"category", "c"}, {"description", "d"}, {"logo_url", 5}}, true, 0},
        {"start_time missing", list("d", {QVariantMap{{"name", "a"}}}), true, 0},
        {"keyword not an array", list("d", {QVariantMap{{"start_time", "x"}, {"keyword", "k"}}}),
         true, 0},
        {"genre_code not an array",
         list("d", {QVariantMap{{"start_time", "x"}, {"genre_code", 3}}}), true, 0},
        {"name not a text", list("d", {QVariantMap{{"start_time", "x"}, {"name", 3}}}), true, 0},
        {"channel_name not a text",
         list("d", {QVariantMap{{"start_time", "x"}, {"channel_name", 3}}}), true, 0},
    };
    for (const auto& c : cases) {
        if (c.fails) {
            EXPECT_THROW((void)SpecialList::from(c.object, now), SpecialListFormatError) << c.name;
            continue;
        }
        const auto l = SpecialList::from(c.object, now);
        EXPECT_EQ(l.programs.size(), c.programs) << c.name;
        // A list with nothing to search is complete from the start. One parsed with two programmes
        // is not, because parsing looks nothing up.
        EXPECT_EQ(l.searchCompleted(), c.programs == 0) << c.name;
    }
    // A start_time that is present but unreadable falls back to now, unlike a missing one, which
    // throws. Elements of the wrong type are dropped one by one: {1, "x", 7} leaves 1 and 7. An
    // absent name reads as an empty text.
    const auto p = SpecialProgram::from({{"start_time", "not a time"},
                                         {"keyword", QVariantList{"a", 1, "b"}},
                                         {"genre_code", QVariantList{1, "x", 7}},
                                         {"name_short", "s"}},
                                        now);
    EXPECT_EQ(p.startTime, now);
    EXPECT_EQ(p.keywords, (QStringList{"a", "b"}));
    EXPECT_EQ(p.genreCodes, (QList<qint64>{1, 7}));
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.nameShort, "s");
    EXPECT_FALSE(p.searched);
}

namespace {

// Runs the real controller with a lookup that answers from known instead of the guide's data, so a
// test chooses which programmes are found and can count how often the controller asks.
class SpecialListControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The connection state has to be set before documents are given: with no tuner the
        // controller marks programmes as searched without calling the lookup.
        scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        controller =
            std::make_unique<SpecialListController>(scope, [this](const SpecialProgram& p) {
                // Hits and misses both count. known is read at the time of the call, so a name
                // added between two passes changes the next answer.
                ++lookups;
                std::optional<VideoEPGInfoEntity> e;
                if (known.contains(p.name)) {
                    e.emplace();
                    e->title = p.name;
                }
                return e;
            });
    }
    // The descriptions once every list has been published and resolved.
    QStringList settled() {
        // If the wait times out, the test is marked as failed but the function goes on and returns
        // the lists as they stand.
        EXPECT_TRUE(test::waitUntil([&] {
            const auto& s = controller->value();
            if (s.loading) return false;
            for (const auto& l : s.lists)
                if (!l.searchCompleted()) return false;
            return true;
        }));
        // The condition above may already hold for the state an earlier document left, so the
        // event loop gets a little more time for late changes to show.
        test::spin(std::chrono::milliseconds(20));
        QStringList out;
        for (const auto& l : controller->value().lists) out << l.description;
        return out;
    }

    // Declared before the controller, which is built on it: members are destroyed in reverse
    // order, so the scope outlives the controller.
    ProviderScope scope;
    std::unique_ptr<SpecialListController> controller;
    QStringList known{"a"};
    int lookups = 0;
};

// A timeout, a failed future and a plain false all return false; the timeout also records a test
// failure of its own. hasValue() is asked first so that value() is not read from a failed future.
bool valueOf(const Future<bool>& f) {
    EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
    return f.isFinished() && f.hasValue() && f.value();
}

// Answers at once with whatever doc holds; an empty doc plays a source that has no document to
// give.
class DocumentSource final : public SpecialListSource {
  public:
    Future<std::optional<QVariantMap>> fetchSpecialListDocument() override {
        return makeReadyFuture(doc);
    }
    std::optional<QVariantMap> doc;
};

}  // namespace

TEST_F(SpecialListControllerTest, FirstDocumentIsResolved) {
    DocumentSource source;
    source.doc = document({list("one", {program("a"), program("b")}), list("empty", {})});
    EXPECT_TRUE(valueOf(refreshSpecialListDocument(scope, source)));
    EXPECT_EQ(settled(), (QStringList{"one", "empty"}));
    const auto& programs = controller->value().lists[0].programs;
    ASSERT_EQ(programs.size(), 2);
    EXPECT_EQ(programs[0].epgInfo->title, "a");
    // A miss leaves epgInfo empty but still sets searched. Without that the list would never count
    // as complete and settled() would time out.
    EXPECT_FALSE(programs[1].epgInfo.has_value());
    EXPECT_TRUE(programs[1].searched);
    source.doc.reset();
    EXPECT_FALSE(valueOf(refreshSpecialListDocument(scope, source)));
}

TEST_F(SpecialListControllerTest, GuideCompletionResolvesAgain) {
    controller->_tryFetch(document({list("one", {program("a"), program("b")})}));
    settled();
    EXPECT_FALSE(controller->value().lists[0].programs[1].epgInfo.has_value());
    known << "b";  // the new guide has it
    LoadEpgStateNotifier state;
    // The watch has to be in place before the state moves from loading to completed, as that
    // change is what starts the second pass.
    controller->watchGuideLoad(state);
    state.update(LoadEpgState::loading);
    state.update(LoadEpgState::completed);
    // Two lookups from the first pass and two from the second: "a" is asked again although it was
    // found before. Waiting for the count comes first because settled() alone could return on the
    // old, already complete lists.
    ASSERT_TRUE(test::waitUntil([&] { return lookups == 4; }));
    settled();
    EXPECT_TRUE(controller->value().lists[0].programs[1].epgInfo.has_value());
}

TEST_F(SpecialListControllerTest, NewVersionAppliesAtOnceAndTheLatestWins) {
    controller->_tryFetch(document({list("old", {program("a")})}, "2024-05-01T00:00:00Z"));
    EXPECT_EQ(settled(), QStringList{"old"});
    // A new version, offered while an older document with many lists is still resolving.
    QVariantList many;
    for (int i = 0; i < 20; ++i) many << list(QStringLiteral("slow%1").arg(i), {program("a")});
    controller->_tryFetch(document(many, "2024-05-02T00:00:00Z"));
    // Follows the previous call with no wait between them, so the older run has had no chance to
    // finish. Its slow0 to slow19 must neither replace "new" nor be added to it.
    controller->_tryFetch(document({list("new", {program("a")})}, "2024-05-03T00:00:00Z"));
    EXPECT_EQ(settled(), QStringList{"new"});
    // A late write by the overtaken run would show up in this time, and the second check would
    // catch it.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(settled(), QStringList{"new"});
    // Same version twice (none at all counts as the same) is resolved again.
    const int before = lookups;
    controller->_tryFetch(document({list("v", {program("a")})}));
    controller->_tryFetch(document({list("v", {program("a")})}));
    EXPECT_EQ(settled(), QStringList{"v"});
    // A lower bound, because the first of the two calls may be overtaken before it has looked
    // anything up.
    EXPECT_GE(lookups, before + 1);
}

TEST_F(SpecialListControllerTest, BadEntriesAndNoTuner) {
    // A bad second list stops the rebuild there; the first stays.
    controller->_tryFetch(document(
        {list("good", {program("a")}), QVariantMap{{"category", "c"}}, list("after", {})}));
    // The middle list has no description, so parsing it throws. "after" is well formed but comes
    // later and is therefore not published.
    EXPECT_EQ(settled(), QStringList{"good"});
    // No "special_list" or one that is not an array: the state is kept.
    controller->_tryFetch(QVariantMap{{"version", "x"}});
    controller->_tryFetch(QVariantMap{{"special_list", "x"}});
    EXPECT_EQ(settled(), QStringList{"good"});
    // The last document is remembered even when its lists cannot be used.
    EXPECT_EQ(controller->lastJson()->value("special_list").toString(), "x");

    scope.read(krConnectionStateProvider).set(KrConnectionState::tunerless);
    const int before = lookups;
    controller->_tryFetch(document({list("t", {program("a"), program("b")})}));
    EXPECT_EQ(settled(), QStringList{"t"});
    // No lookup may run without a tuner, yet the programmes below must end up as searched, or
    // settled() would wait in vain.
    EXPECT_EQ(lookups, before);
    for (const auto& p : controller->value().lists[0].programs) {
        EXPECT_TRUE(p.searched);
        EXPECT_FALSE(p.epgInfo.has_value());
    }
}
