/*
 * Checks how a recording's map becomes a Content record, how those records are stored and
 * searched, and how the in-memory list of recordings is merged, changed and looked up by key. The
 * record tests parse maps with Content::fromMap and put the results through ContentCollection on
 * the fixture's database. The list tests work on raw maps instead: they drive a
 * ContentListNotifier, compare its state as one line of text, and check that a lookup by key still
 * lands on the right element after a change. The last tests cover the provider that shares the
 * list and the filter and genre vocabulary.
 */
#include "../store_fixtures.h"
#include "store/recordings/content.h"
#include "store/recordings/content_library.h"
#include "store/store_providers.h"

#include <QSignalSpy>

#include <functional>
#include <limits>
#include <vector>

using namespace korvane;
using namespace korvane::store;
using korvane::test::utc;

namespace {

// Builds a map with a value for each key the tests read back, so a test overrides only what it is
// about. The value types matter as much as the values, since fromMap rejects a wrong type: ids are
// unsigned, durations are int and the start is a QDateTime. The end is one hour after the start,
// which agrees with the target_duration of 3600.
QVariantMap contentMap(qint64 key, const QString& title = "ドラマ＃１",
                       const QDateTime& start = utc(2024, 5, 1, 12)) {
    QVariantMap m;
    m.insert("key", static_cast<uint>(key));
    m.insert("source", 2);
    m.insert("broadcaster_id", 1u);
    m.insert("channel_id", 101u);
    m.insert("channel_name", "ＢＳあおぞら");
    m.insert("title", title);
    // Only the low byte counts: 0x23 splits into main genre 2 (high four bits) and sub genre 3
    // (low four bits). The 0x1F above it is there to show that it is ignored.
    m.insert("genre", 0x1F23u);
    m.insert("start_time", start);
    m.insert("end_time", start.addSecs(3600));
    QVariantMap epg;
    epg.insert("dc_description", "あらすじ　ＡＢＣ");
    epg.insert("arib_long_description", QStringList{"一行目", ""});
    m.insert("epg_base", epg);
    m.insert("thumbnail", QVariantMap{{"img", ""}, {"asset", ""}});
    m.insert("target_uri", "http://192.168.1.5:8000/rec/1");
    m.insert("target_duration", 3600);
    m.insert("resume_position", 60u);
    m.insert("network_id", 4u);
    m.insert("service_id", 101u);
    m.insert("ts_id", 16625u);
    m.insert("event_id", 500u);
    m.insert("thumbnail_valid", true);
    m.insert("thumbnail_base64", "");
    return m;
}

using ContentRecordTest = korvane::test::StoreTest;

// A map needs hardly more than thumbnail_valid: absent numbers read as 0, absent nested maps as
// default objects, and an absent start time as the Unix epoch, from which the year, month and
// weekday are then derived.
TEST(ContentFromMap, DefaultsWithoutOptionalKeys) {
    const Content c = Content::fromMap({{"key", 7}, {"thumbnail_valid", false}});
    EXPECT_EQ(c.key, "7");
    EXPECT_EQ(c.source, 0);
    EXPECT_EQ(c.epg_base, EpgBase2{});
    EXPECT_EQ(c.thumbnail, Thumbnail{});
    EXPECT_EQ(c.dc_descriptionHalfWidth, "");
    EXPECT_EQ(c.start_time, utc(1970, 1, 1));
    EXPECT_EQ(c.start_year, 1970);
    EXPECT_EQ(c.start_month, 1);
    // 1 January 1970 was a Thursday, which is 4 when Monday counts as 1.
    EXPECT_EQ(c.start_weekday, 4);
    EXPECT_EQ(c.genreMain, 0);
    EXPECT_EQ(c.genreSub, 0);
    EXPECT_EQ(c.target_duration, 0);
    EXPECT_FALSE(c.thumbnailValid);
    EXPECT_THROW((void)Content::fromMap({{"key", 7}}),
                 RecordTypeError);  // thumbnail_valid is required
    // An int 1 is not taken for true: values are checked by type and not converted.
    EXPECT_THROW((void)Content::fromMap({{"key", 7}, {"thumbnail_valid", 1}}), RecordTypeError);
    // A missing start_time falls back to the epoch, as above, but text in its place must not be
    // quietly replaced by that default.
    EXPECT_THROW((void)Content::fromMap({{"thumbnail_valid", true}, {"start_time", "today"}}),
                 RecordTypeError);
}

TEST(ContentFromMap, ReadsEveryKey) {
    const Content c = Content::fromMap(contentMap(42));
    EXPECT_EQ(c.key, "42");
    // The map holds the number 101u, while the record keeps channel ids and keys as text.
    EXPECT_EQ(c.channel_id, "101");
    EXPECT_EQ(c.genreMain, 2);  // low byte 0x23 whatever the upper bytes hold
    EXPECT_EQ(c.genreSub, 3);
    EXPECT_EQ(c.title, "ドラマ＃１");
    // Half-width forms are derived while parsing: full-width signs, digits, letters and the wide
    // space become ASCII, while the katakana stays as it is. The original title is kept beside it.
    EXPECT_EQ(c.titleHalfWidth, "ドラマ#1");
    EXPECT_EQ(c.dc_descriptionHalfWidth, "あらすじ ABC");
    // The empty second line survives, so paragraphs of a description are not joined or dropped.
    EXPECT_EQ(c.epg_base.arib_long_description, (QStringList{"一行目", ""}));
    EXPECT_EQ(c.start_weekday, 3);  // 2024-05-01 was a Wednesday
    EXPECT_EQ(c.start_month, 5);
    EXPECT_EQ(c.target_duration, 3600);
    EXPECT_EQ(c.resume_position, 60);
    EXPECT_EQ(c.event_id, 500);
    EXPECT_TRUE(c.thumbnailValid);
}

// putAll returns how many records it really wrote, not how many it was given, and matches records
// by key.
TEST_F(ContentRecordTest, PagesRoundTripAndReplaceByKey) {
    ContentCollection contents(db());
    std::vector<Content> page{Content::fromMap(contentMap(1)), Content::fromMap(contentMap(2))};
    EXPECT_EQ(contents.putAll(page), 2);
    auto stored = contents.all();
    ASSERT_EQ(stored.size(), 2u);
    Content expected = page[0];
    // The database assigns the id, so the parsed record has none to compare. Copying it over lets
    // the equality check cover all the other fields at once.
    expected.id = stored[0].id;
    EXPECT_EQ(stored[0], expected);

    // Loading the same recording again leaves one record, the later one; an unchanged one
    // is not written at all.
    checkpoint();
    // Both measures need a baseline after the checkpoint: the first putAll has filled the
    // write-ahead log, and only an emptied log lets zero bytes prove that the second call wrote
    // nothing.
    const int before = totalChanges();
    EXPECT_EQ(contents.putAll(page), 0);
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(walBytes(), 0);
    // One of two records differs now, so 1 is returned. The id checked below stays the same, which
    // means the row is updated in place rather than deleted and inserted anew.
    page[0].title = "新しい題";
    EXPECT_EQ(contents.putAll(page), 1);
    EXPECT_EQ(contents.count(), 2);
    EXPECT_EQ(contents.findByKey("1")->title, "新しい題");
    EXPECT_EQ(contents.findByKey("1")->id, stored[0].id);
}

TEST_F(ContentRecordTest, SearchFiltersAndBounds) {
    ContentCollection contents(db());
    // Sets only the fields the filters look at. Channel name, description and the other ids stay
    // those of contentMap, so all four records share them and a word from the channel name matches
    // each one.
    auto make = [](qint64 key, const QString& title, qint64 network, qint64 genreCode,
                   const QDateTime& start, qint64 duration) {
        QVariantMap m = contentMap(key, title, start);
        m.insert("network_id", static_cast<uint>(network));
        m.insert("genre", static_cast<uint>(genreCode));
        m.insert("target_duration", static_cast<int>(duration));
        return Content::fromMap(m);
    };
    contents.putAll({
        make(1, "ニュース 100%", 4, 0x00, utc(2024, 4, 30, 14, 59),
             1800),  // 23:59 on 30 April in Japan
        make(2, "ニュース 特集", 6, 0x00, utc(2024, 4, 30, 15, 0),
             3600),  // 00:00 on 1 May in Japan
        make(3, "ドラマ", 32736, 0x30, utc(2024, 5, 20), 5400),
        make(4, "ニュース", 7, 0x00, utc(2024, 6, 1), 600),
    });
    // Joins the keys in result order, so the expectations below check the sorting as well as the
    // selection.
    auto keys = [](const std::vector<Content>& found) {
        QStringList out;
        for (const Content& c : found) out.append(c.key);
        return out.join(',');
    };
    // The plain keyword search gives 1,2,4 here, whereas search with a filter gives the latest
    // start first, as in "4,2" below.
    EXPECT_EQ(keys(contents.keywordSearch(searchWords("ニュース"))), "1,2,4");
    // The full-width query finds the half-width "100%" because both sides are compared in one
    // width.
    EXPECT_EQ(keys(contents.keywordSearch(searchWords("１００％"))), "1");
    EXPECT_EQ(keys(contents.keywordSearch(searchWords("ドラマ 100"))), "");  // every word
    // Words may match in different fields: the first is found in the channel name of all four
    // records, in spite of its lower case, and the second only in the title of record 2.
    EXPECT_EQ(keys(contents.keywordSearch(searchWords("ｂｓあおぞら 特集"))), "2");
    // The broadcast kind follows from the network id: 6 and 7 count as cs, 4 as bs and 32736 as
    // terrestrial. Record 1 has the word too but is on network 4, so it drops out.
    EXPECT_EQ(keys(contents.search(searchWords("ニュース"), {BroadcastKind::cs, {}, {}})), "4,2");
    EXPECT_EQ(keys(contents.search({}, {BroadcastKind::bs, {}, {}})), "1");
    EXPECT_EQ(keys(contents.search({}, {BroadcastKind::terrestrial, {}, {}})), "3");
    // Genre 3 is compared with the main genre, the high four bits of 0x30, not with the whole
    // code.
    EXPECT_EQ(keys(contents.search({}, {{}, 3, {}})), "3");
    // Months are cut at midnight in Japan, not in UTC. Record 2 starts exactly on the lower bound
    // and is included, while record 4, at 09:00 on 1 June in Japan, is past the upper one. Record
    // 1 is a minute too early and belongs to April.
    EXPECT_EQ(keys(contents.search({}, {{}, {}, japanMonthRange(2024, 5)})), "3,2");
    EXPECT_EQ(keys(contents.search({}, {{}, {}, japanMonthRange(2024, 4)})), "1");
    // Both duration bounds are inclusive: record 2 lasts exactly 3600 seconds and record 1 exactly
    // 1800.
    EXPECT_EQ(keys(contents.withDurationAtLeast(3600)), "2,3");
    EXPECT_EQ(keys(contents.withDurationAtMost(1800)), "1,4");
    EXPECT_EQ(contents.earliest()->key, "1");
    EXPECT_EQ(contents.latest()->key, "4");

    // The arguments are network, transport stream and service ids and the start time. The last
    // three records share 16625 and 101 with record 1, so network and start decide. The second
    // call finds nothing left and says so.
    EXPECT_TRUE(contents.removeFirstMatching(4, 16625, 101, utc(2024, 4, 30, 14, 59)));
    EXPECT_FALSE(contents.removeFirstMatching(4, 16625, 101, utc(2024, 4, 30, 14, 59)));
    EXPECT_TRUE(contents.removeByKey("4"));
    EXPECT_EQ(keys(contents.all()), "2,3");
}

// The smallest map the list functions work with. By default the thumbnail is marked invalid, so a
// merge has no picture to carry over unless a test asks for one.
QVariantMap entry(qint64 key, const QString& title, bool valid = false, const QString& image = {}) {
    return {
        {"key", key}, {"title", title}, {"thumbnail_valid", valid}, {"thumbnail_base64", image}};
}

// Writes each map as key:title:picture, in list order. An entry without a picture therefore ends
// in a colon, as in "2:B:", and a missing key would show as an empty first part.
QString describe(const QList<QVariantMap>& list) {
    QStringList out;
    for (const QVariantMap& m : list) {
        out.append(m.value("key").toString() + ":" + m.value("title").toString() + ":" +
                   m.value("thumbnail_base64").toString());
    }
    return out.join(' ');
}

TEST(ContentListMerge, KeepsPlacesAndThumbnails) {
    // Key 1 is replaced where it stands and inherits the picture its new map lacks, key 2 stays
    // although the page does not name it, and key 3 goes to the end.
    const QList<QVariantMap> state{entry(1, "A", true, "IMG"), entry(2, "B")};
    EXPECT_EQ(describe(mergeContentList(state, {entry(1, "A2"), entry(3, "C")})),
              "1:A2:IMG 2:B: 3:C:");
    // An invalid old thumbnail is not carried over, even when it holds text.
    EXPECT_EQ(describe(mergeContentList({entry(1, "A", false, "OLD")}, {entry(1, "A2")})), "1:A2:");
    // Null keys are skipped; entries without a key leave; an empty merge keeps the order.
    QVariantMap nullKey = entry(9, "X");
    nullKey.insert("key", QVariant());
    QVariantMap noKey{{"title", "none"}};
    EXPECT_EQ(describe(mergeContentList({entry(2, "B"), noKey, entry(1, "A")}, {nullKey})),
              "2:B: 1:A:");
    // A key held twice collapses to one entry even when nothing is merged: it takes the place of
    // the first and the content of the last.
    EXPECT_EQ(describe(mergeContentList({entry(1, "A"), entry(1, "A-later"), entry(2, "B")}, {})),
              "1:A-later: 2:B:");
}

TEST(ContentListNotifierTest, OnlyATunerAnswerEmptiesTheList) {
    ContentListNotifier list;
    QSignalSpy spy(&list, &ContentListNotifier::changed);
    list.mergeList({entry(1, "A", true, "IMG"), entry(2, "B")});
    // A failed listing brings nothing to merge: the list stays.
    list.mergeList({});
    EXPECT_EQ(list.state().size(), 2);
    // The tuner answers with one recording: the other one leaves, the thumbnail stays.
    list.replaceWithAnswer(ContentListAnswer::fromSuccessfulReply({entry(1, "A2")}));
    // Replacing still goes by the merge rule for entries that remain, or the valid picture would
    // be lost with every reload.
    EXPECT_EQ(describe(list.state()), "1:A2:IMG");
    // The tuner answers that there are none.
    list.replaceWithAnswer(ContentListAnswer::fromSuccessfulReply({}));
    EXPECT_TRUE(list.state().isEmpty());
    EXPECT_EQ(spy.count(), 3);  // the empty merge changed nothing and published nothing

    list.addItem(entry(5, "E"));
    list.addItem(entry(6, "F"));
    list.updateEntry(entry(5, "E2"));
    list.updateEntry(entry(99, "none"));  // nothing matches: nothing published
    // The three published so far, plus two additions and one update that found its key.
    EXPECT_EQ(spy.count(), 6);
    // The key is stored as a 64-bit signed number and asked for as an unsigned int, so keys must
    // compare by value and not by type.
    list.removeItem(6u);
    EXPECT_EQ(describe(list.state()), "5:E2:");
}

// A recording found by its key stays found through every kind of change of the list: updates
// in place, additions, removals, a reorder and a whole new list of the same size.
TEST(ContentListNotifierTest, EntriesAreFoundByKeyThroughEveryChange) {
    ContentListNotifier list;
    list.mergeList({entry(1, "A"), entry(2, "B"), entry(3, "C")});
    ASSERT_NE(list.entryWithKey(2), nullptr);
    EXPECT_EQ(list.entryWithKey(2)->value("title"), "B");
    EXPECT_EQ(list.entryWithKey(QStringLiteral("3"))->value("title"), "C");  // its decimal text
    EXPECT_EQ(list.entryWithKey(9), nullptr);
    EXPECT_EQ(list.entryWithKey(QVariant()), nullptr);
    struct Step {
        const char* name;
        // The steps run in order on one shared list, so each expected text builds on the steps
        // before it; moving or dropping one changes the results that follow.
        std::function<void()> change;
        QString expected;
    };
    const std::vector<Step> steps{
        {"update", [&] { list.updateEntry(entry(2, "B2")); }, "1:A: 2:B2: 3:C:"},
        {"update again", [&] { list.updateEntry(entry(2, "B3")); }, "1:A: 2:B3: 3:C:"},
        {"add", [&] { list.addItem(entry(4, "D")); }, "1:A: 2:B3: 3:C: 4:D:"},
        {"remove", [&] { list.removeItem(1); }, "2:B3: 3:C: 4:D:"},
        {"new order, same size",
         [&] {
             // The size is unchanged, so a size check alone could not tell that the remembered
             // positions are out of date.
             list.set({entry(4, "D"), entry(3, "C"), entry(2, "B3")});
         },
         "4:D: 3:C: 2:B3:"},
        {"other keys, same size",
         [&] {
             list.set({entry(7, "G"), entry(8, "H"), entry(2, "B4")});
         },
         "7:G: 8:H: 2:B4:"},
        {"update after", [&] { list.updateEntry(entry(7, "G2")); }, "7:G2: 8:H: 2:B4:"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(describe(list.state()), step.expected) << step.name;
        // Comparing addresses shows that the lookup gives the element inside the list itself and
        // not an equal one elsewhere. The loop variable has to stay a reference, since a copy
        // would have its own address.
        for (const QVariantMap& m : list.state())
            EXPECT_EQ(list.entryWithKey(m.value("key")), &m) << step.name;
    }
    // Key 3 left in the step that brought other keys; finding it here would mean a stale index.
    EXPECT_EQ(list.entryWithKey(3), nullptr);
}

// Room made for the tuner's count changes nothing of the list: pages merged after it keep
// their places and are found by key, whatever the count says (none, fewer than merged, a
// count no list could hold).
TEST(ContentListNotifierTest, PagesMergedAfterTheTunersCountAreFoundByKey) {
    for (const qint64 total :
         {qint64(-1), qint64(0), qint64(3), qint64(2000), std::numeric_limits<qint64>::max()}) {
        ContentListNotifier list;
        list.mergeList({entry(1, "A")});
        for (int page = 0; page < 20; ++page) {
            // Called before each page, so a total of 3 is also announced when the list is already
            // far longer. The count is only a hint: taken literally, the largest one would ask for
            // more memory than exists.
            list.expectSize(total);
            QList<QVariantMap> items;
            // Page 0 brings keys 2 to 51 and page 19 keys 952 to 1001, without gaps or repeats.
            // With key 1 that makes the 1001 entries expected below.
            for (int i = 0; i < 50; ++i) items.append(entry(2 + page * 50 + i, "R"));
            items.append(entry(1, "A2"));  // an overlap with what is listed
            list.mergeList(items);
        }
        ASSERT_EQ(list.state().size(), 1001) << total;
        EXPECT_EQ(list.state().first().value("title"), "A2") << total;
        for (const QVariantMap& m : list.state())
            EXPECT_EQ(list.entryWithKey(m.value("key")), &m) << total;
    }
}

// Removing many keys is one change, and the keys left are still found by their positions.
TEST(ContentListNotifierTest, RemovingManyKeysIsOneChange) {
    // A map whose "key" is absent altogether, so reading it yields a null QVariant.
    QVariantMap keyless = entry(0, "none");
    keyless.remove("key");
    struct Case {
        const char* name;
        QList<QVariantMap> list;
        // Keys may be numbers, decimal text or null, mixed in one call and in no particular order.
        QList<QVariant> keys;
        QString expected;
        int changes;
    };
    const std::vector<Case> cases{
        {"ends and middle",
         {entry(1, "A"), entry(2, "B"), entry(3, "C"), entry(4, "D"), entry(5, "E")},
         {5, QStringLiteral("1"), 3},
         "2:B: 4:D:",
         1},
        {"a run of neighbours",
         {entry(1, "A"), entry(2, "B"), entry(3, "C"), entry(4, "D")},
         {2, 3},
         "1:A: 4:D:",
         1},
        {"keys it does not hold", {entry(1, "A"), entry(2, "B")}, {8, 9}, "1:A: 2:B:", 0},
        {"every map of a key held twice",
         {entry(1, "A"), entry(2, "B"), entry(1, "A2"), entry(3, "C")},
         {1},
         "2:B: 3:C:",
         1},
        {"a null key takes the maps without one",
         {entry(1, "A"), keyless, entry(2, "B")},
         {QVariant(), 2},
         "1:A:",
         1},
        {"everything", {entry(1, "A"), entry(2, "B")}, {1, 2}, "", 1},
    };
    for (const Case& c : cases) {
        ContentListNotifier list;
        list.set(c.list);
        // Looking up a key first means that any positions worked out by then have to be corrected
        // by the removal, not just built after it.
        ASSERT_NE(list.entryWithKey(c.list.first().value("key")), nullptr) << c.name;
        int changes = 0;
        // Connected after the list is set, so only the removal is counted: 1 however many keys go,
        // and 0 when none of them is held.
        QObject::connect(&list, &NotifierBase::changed, [&] { ++changes; });
        list.removeItems(c.keys);
        EXPECT_EQ(describe(list.state()), c.expected) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
        for (const QVariantMap& m : list.state()) {
            if (m.contains("key")) {
                EXPECT_EQ(list.entryWithKey(m.value("key")), &m) << c.name;
            }
        }
        for (const QVariant& k : c.keys) EXPECT_EQ(list.entryWithKey(k), nullptr) << c.name;
        // The positions kept after the removal still serve the next change.
        if (!list.state().isEmpty() && list.state().last().contains("key")) {
            // A copy, because the update changes the list it came from. The new title makes it
            // differ, as an equal map would be no change at all.
            QVariantMap last = list.state().last();
            last.insert("title", "Z");
            list.updateEntry(last);
            EXPECT_EQ(list.entryWithKey(last.value("key"))->value("title"), "Z") << c.name;
        }
    }
}

// Each change says what it did to the list before it, and a page of a list in the merge's
// form is merged through the one key index: nothing is compared or merged afresh.
TEST(ContentListNotifierTest, EachChangeSaysWhatItDid) {
    QVariantMap keyless = entry(0, "none");
    keyless.remove("key");
    struct Case {
        const char* name;
        QList<QVariantMap> list;
        std::function<void(ContentListNotifier&)> change;
        QString expected;
        bool whole;
        // Positions in removed refer to the list before the change: taking keys 3 and 1 out of
        // 1,2,3 reports 0 and 2, ascending whatever the order asked. New entries start at
        // appendedFrom in the resulting list; when it equals the list's size, as after that
        // removal with 1, nothing was added.
        QList<qsizetype> removed, replaced;
        qsizetype appendedFrom;
    };
    const std::vector<Case> cases{
        {"an update",
         {entry(1, "A"), entry(2, "B")},
         [](auto& l) { l.updateEntry(entry(2, "B2")); },
         "1:A: 2:B2:",
         false,
         {},
         {1},
         2},
        {"an add",
         {entry(1, "A")},
         [](auto& l) { l.addItem(entry(2, "B")); },
         "1:A: 2:B:",
         false,
         {},
         {},
         1},
        {"a removal",
         {entry(1, "A"), entry(2, "B"), entry(3, "C")},
         [](auto& l) {
             l.removeItems({3, 1});
         },
         "2:B:",
         false,
         {0, 2},
         {},
         1},
        {"a page: one replaced keeping its picture, one new, one the same",
         {entry(1, "A", true, "P"), entry(2, "B"), entry(3, "C")},
         [](auto& l) {
             // The page's own order does not matter: key 1 is replaced at position 0, the equal
             // key 3 is not reported, and key 4 is appended at position 3.
             l.mergeList({entry(3, "C"), entry(1, "A2"), entry(4, "D")});
         },
         "1:A2:P 2:B: 3:C: 4:D:",
         false,
         {},
         {0},
         3},
        {"a page of one key twice",
         {entry(1, "A")},
         [](auto& l) {
             // Both maps are new to the list, so they end as one appended entry with the later
             // title and none is reported as replaced.
             l.mergeList({entry(2, "B"), entry(2, "B2")});
         },
         "1:A: 2:B2:",
         false,
         {},
         {},
         1},
        {"a page over a list with a key twice: merged afresh",
         {entry(1, "A"), entry(1, "A2")},
         [](auto& l) { l.mergeList({entry(2, "B")}); },
         "1:A2: 2:B:",
         true,
         {},
         {},
         0},
        {"a page over a map without a key: merged afresh",
         {keyless, entry(1, "A")},
         [](auto& l) { l.mergeList({entry(1, "A2")}); },
         "1:A2:",
         true,
         {},
         {},
         0},
        {"a whole list",
         {entry(1, "A")},
         [](auto& l) { l.set({entry(5, "E")}); },
         "5:E:",
         true,
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        ContentListNotifier list;
        list.set(c.list);
        // Read after the set, so the difference is the change under test alone.
        const quint64 before = list.changeCount();
        c.change(list);
        EXPECT_EQ(list.changeCount(), before + 1) << c.name;
        EXPECT_EQ(describe(list.state()), c.expected) << c.name;
        const ContentListChange& d = list.lastChange();
        EXPECT_EQ(d.whole, c.whole) << c.name;
        // A change marked whole describes no positions; whoever follows the list has to read all
        // of it again.
        if (c.whole) continue;
        EXPECT_EQ(d.removed, c.removed) << c.name;
        EXPECT_EQ(d.replaced, c.replaced) << c.name;
        EXPECT_EQ(d.appendedFrom, c.appendedFrom) << c.name;
        for (const QVariantMap& m : list.state())
            EXPECT_EQ(list.entryWithKey(m.value("key")), &m) << c.name;
    }
    // A page that changes nothing is no change.
    ContentListNotifier list;
    list.mergeList({entry(1, "A")});
    const quint64 count = list.changeCount();
    // The same page again, and an update equal to what is held, must leave the counter alone, or
    // listeners would redo their work for nothing.
    list.mergeList({entry(1, "A")});
    list.updateEntry(entry(1, "A"));
    EXPECT_EQ(list.changeCount(), count);
}

// The list the whole app shares is the store's, with the store's merge rule.
TEST(ContentListProviderTest, MergesPagesWithTheStoreRule) {
    ProviderScope scope;
    ContentListNotifier& list = scope.read(contentListProvider);
    QVariantMap keyless = entry(7, "no key");
    keyless.remove("key");
    // Has no valid picture, so the later merge has nothing to carry over for key 2.
    QVariantMap stale = entry(2, "B", false, "");
    list.mergeList({entry(1, "A", true, "IMG"), keyless, stale});
    EXPECT_EQ(describe(list.value()), "1:A:IMG 2:B:");  // a map without "key" is skipped
    // A reload without a picture keeps the one received; "thumbnail_valid" is the new map's.
    list.mergeList({entry(1, "A2", false, ""), entry(2, "B2", true, "")});
    EXPECT_EQ(describe(list.value()), "1:A2:IMG 2:B2:");
    // Only the picture is carried over, not its flag, so entry 1 can hold "IMG" while its flag
    // says false.
    EXPECT_FALSE(list.value()[0].value("thumbnail_valid").toBool());
    EXPECT_TRUE(list.value()[1].value("thumbnail_valid").toBool());
}

TEST(ContentLibraryVocabulary, ConditionsAndGenres) {
    const ContentFilterCondition initial;
    EXPECT_EQ(initial.copyWith(), initial);
    // copyWith replaces just what it is given; the other fields keep the initial values checked
    // below.
    const ContentFilterCondition p = initial.copyWith(ContentFilter::protected_);
    EXPECT_EQ(p.filter, ContentFilter::protected_);
    EXPECT_EQ(p.viewMode, ContentViewMode::series);
    EXPECT_EQ(p.sortMode, ContentSortMode::newest);
    EXPECT_FALSE(p.showErrorOnly);
    // The enumerator has a trailing underscore because protected is a C++ keyword; the text form
    // leaves it out.
    EXPECT_EQ(toString(ContentFilter::protected_), "ContentFilter.protected");
    EXPECT_EQ(toString(ContentSortMode::newest), "ContentSortMode.newest");
    EXPECT_EQ(label(ContentSortMode::mostGood), "Goodが多い順");
    EXPECT_EQ(genreCodeToCategory(0), ContentGenre::news);
    EXPECT_EQ(genreCodeToCategory(11), ContentGenre::welfare);
    EXPECT_EQ(genreCodeToCategory(15), ContentGenre::other);
    EXPECT_EQ(genreCategoryToString(ContentGenre::anime), "アニメ／特撮");
    EXPECT_EQ(genreCategoryToString(ContentGenre::unwatched), "未視聴");
    EXPECT_EQ(genre(ContentFilter::sports), ContentGenre::sports);
    // The mapping is partial in both directions: cloud is a filter without a genre, and other is a
    // genre without a filter. Callers have to handle the empty optional.
    EXPECT_FALSE(genre(ContentFilter::cloud).has_value());
    EXPECT_EQ(fromContentGenre(ContentGenre::drama), ContentFilter::drama);
    EXPECT_FALSE(fromContentGenre(ContentGenre::other).has_value());
}

}  // namespace
