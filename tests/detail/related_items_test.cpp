// The related items of the detail page: the series key, which page kinds search the guide,
// the programme row without the page's own programme, the recording row without the page's
// own recording, and the guide search over a stored guide with full-width titles.

#include "detail/related_items.h"
#include "../reservations/reservation_fixture.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "support/test_env.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::detail;
using korvane::reservations::ItemType;

namespace {

store::VideoEPGInfoEntity event(qint64 wave, qint64 network, qint64 service, qint64 ts,
                                qint64 eventId) {
    store::VideoEPGInfoEntity e;
    e.waveType = wave;
    e.eventId = eventId;
    store::VideoKRStreamPropEntity s;
    s.krNetworkId = network;
    s.krServiceId = service;
    s.krTsId = ts;
    e.stream = s;
    return e;
}

QVariantMap programme(std::optional<qint64> eventId, std::optional<qint64> originEvent = {}) {
    QVariantMap m{{"source", qint64(2)},
                  {"network_id", qint64(4)},
                  {"service_id", qint64(101)},
                  {"ts_id", qint64(16625)}};
    if (eventId) m.insert("event_id", *eventId);
    if (originEvent) {
        dovur::v1::VideoBroadcastProp o;
        o.mutable_stream()->set_krpresenteventid(static_cast<uint32_t>(*originEvent));
        m.insert("origin", QVariant::fromValue(o));
    }
    return m;
}

TEST(RelatedItems, SeriesKeyIsCutAtElevenUnits) {
    EXPECT_EQ(relatedGroupName("あいうえおかきくけこさしすせそ"), "あいうえおかきくけこさ");
    EXPECT_EQ(relatedGroupName("ニュース"), "ニュース");
    EXPECT_EQ(relatedGroupName(""), "");
    EXPECT_LE(relatedGroupName("ドラマ「とても長い題名のシリーズ」第３話").size(), 11);
}

TEST(RelatedItems, WhichKindsSearchTheGuide) {
    struct Case {
        ItemType type;
        bool tunerless, runs;
    };
    for (const Case& c : std::vector<Case>{{ItemType::channelProgram, true, true},
                                           {ItemType::recProgram, true, true},
                                           {ItemType::liveRanking, false, true},
                                           {ItemType::liveRanking, true, false},
                                           {ItemType::playedRanking, true, false},
                                           {ItemType::reservedRanking, true, false},
                                           {ItemType::reservedRanking, false, true}})
        EXPECT_EQ(relatedGuideSearchRuns(c.type, c.tunerless), c.runs) << int(c.type);
}

TEST(RelatedItems, TheProgrammeRowDropsOnlyTheExactProgramme) {
    const std::vector<store::VideoEPGInfoEntity> found{
        event(2, 4, 101, 16625, 500),  // the page's own programme
        event(2, 4, 102, 16625, 500),  // the same event id on another service
        event(3, 4, 101, 16625, 500),  // another wave
        event(2, 4, 101, 16626, 500),  // another transport stream
        event(2, 4, 101, 16625, 501),  // another broadcast of the series
        event(2, 4, 101, 16625, 0),    // no event id
    };
    struct Case {
        const char* name;
        ItemType type;
        QVariantMap item;
        std::vector<qint64> kept;  // indexes into found
    };
    const std::vector<Case> cases{
        {"by event_id", ItemType::channelProgram, programme(500), {1, 2, 3, 4, 5}},
        {"event_id wins over origin",
         ItemType::channelProgram,
         programme(501, 500),
         {0, 1, 2, 3, 5}},
        {"by origin", ItemType::channelProgram, programme({}, 500), {1, 2, 3, 4, 5}},
        {"neither: event 0", ItemType::channelProgram, programme({}), {0, 1, 2, 3, 4}},
        {"a recording page keeps all", ItemType::recProgram, programme(500), {0, 1, 2, 3, 4, 5}},
        {"a mistyped id keeps all",
         ItemType::channelProgram,
         QVariantMap{{"source", "2"},
                     {"network_id", qint64(4)},
                     {"service_id", qint64(101)},
                     {"ts_id", qint64(16625)},
                     {"event_id", qint64(500)}},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        // What the row's search leaves out: the events of that broadcast.
        const auto excluded = relatedEpgExcluded(c.type, c.item);
        std::vector<store::VideoEPGInfoEntity> got;
        for (const auto& e : found)
            if (!excluded || store::broadcastKeyOf(e) != excluded) got.push_back(e);
        ASSERT_EQ(got.size(), c.kept.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            const auto& want = found[size_t(c.kept[i])];
            EXPECT_TRUE(got[i].waveType == want.waveType && got[i].eventId == want.eventId &&
                        got[i].stream->krServiceId == want.stream->krServiceId &&
                        got[i].stream->krTsId == want.stream->krTsId)
                << c.name << " #" << i;
        }
    }
}

TEST(RelatedItems, TheRecordingRowDropsOnlyThePagesOwnRecording) {
    const QList<QVariantMap> contents{
        {{"key", "10"}, {"title", "ニュース７　第１回"}},
        {{"key", "11"}, {"title", "ニュース７　第１回"}},
        {{"key", "12"}, {"title", "ニュース７　第２回"}},
        {{"key", "13"}, {"title", "天気予報"}},
        {{"key", "14"}},
        {{"key", "15"}, {"title", "ｎｅｗｓ"}},
    };
    const QVariantMap own{{"key", "10"}, {"title", "ニュース７　第１回"}};
    auto keys = [](const QList<QVariantMap>& l) {
        QStringList out;
        for (const auto& m : l) out << m.value("key").toString();
        return out;
    };
    EXPECT_EQ(keys(relatedContents(ItemType::recProgram, own, contents, "ニュース７")),
              QStringList({"11", "12"}));
    EXPECT_EQ(keys(relatedContents(ItemType::channelProgram, own, contents, "ニュース７")),
              QStringList({"10", "11", "12"}));
    // The empty key matches every titled recording.
    EXPECT_EQ(keys(relatedContents(ItemType::recProgram, own, contents, "")),
              QStringList({"11", "12", "13", "15"}));
    // The recording search is exact: no half-width folding, no case folding.
    EXPECT_TRUE(relatedContents(ItemType::liveRanking, {}, contents, "news").isEmpty());
    EXPECT_EQ(keys(relatedContents(ItemType::liveRanking, {}, contents, "ｎｅｗｓ")),
              QStringList({"15"}));
}

class RelatedGuideTest : public test::StoreTest {
  protected:
    static store::LocalSearchIndex* index() {
        return store::DatabaseService::instance().searchIndex();
    }
    // The related guide search of a key, with the rows it gives.
    static std::vector<store::VideoEPGInfoEntity> searchRelatedEpg(const QString& key,
                                                                   const QDateTime& now) {
        const auto ids = index()->seriesIds({key, std::nullopt, now});
        return index()->guideRows(ids, 0, ids.size());
    }
};

TEST_F(RelatedGuideTest, TheGuideSearchFoldsWidthAndCaseAndTheEmptyKeyListsEverything) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    test::storeGuide(db(), 16625, 101,
                     {{now.addSecs(3600), 30, "ＮＥＷＳ　ｔｏｄａｙ", 1},
                      {now.addSecs(7200), 30, "天気予報", 2},
                      {now.addSecs(-7200), 30, "ＮＥＷＳ　ｙｅｓｔｅｒｄａｙ", 3}},
                     now);
    for (const QString& key :
         {QStringLiteral("news"), QStringLiteral("NEWS"), QStringLiteral("News")}) {
        const auto found = searchRelatedEpg(key, now);
        ASSERT_EQ(found.size(), 1u) << key.toStdString();
        EXPECT_EQ(found.front().eventId, 1);
    }
    const auto all = searchRelatedEpg("", now);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].eventId, 1);
    EXPECT_EQ(all[1].eventId, 2);
    // A key with SQL wildcards is a plain text.
    EXPECT_TRUE(searchRelatedEpg("%", now).empty());
    EXPECT_TRUE(searchRelatedEpg("_'; DROP TABLE x; --", now).empty());
}

}  // namespace

namespace {

// The page's lists: the guide search once after set-up, the recordings following the
// content list, nothing after the page has gone.
TEST_F(RelatedGuideTest, ThePagesListsFollowTheContentListAndStopWithThePage) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    test::storeGuide(
        db(), 16625, 101,
        {{now.addSecs(3600), 30, "ニュース７", 1}, {now.addSecs(7200), 30, "ニュース７", 2}}, now);
    ProviderScope scope;
    scope.read(contentListProvider).set({{{"key", "1"}, {"title", "ニュース７"}}});
    auto helper = [] { return index(); };
    QVariantMap page = programme(1);
    RelatedItems::Page p{ItemType::channelProgram, page, QStringLiteral("ニュース７"), false};
    RelatedItems items(scope, p, helper, [now] { return now; });
    int changes = 0;
    QObject::connect(&items, &RelatedItems::changed, [&] { ++changes; });
    EXPECT_EQ(items.relatedEpgCount(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return items.searched(); }));
    ASSERT_EQ(items.relatedEpgCount(), 1u);  // its own programme is not listed
    EXPECT_EQ(items.relatedEpgAt(0)->eventId, 2);
    EXPECT_FALSE(items.relatedEpgAt(1));
    EXPECT_EQ(items.relatedContents().size(), 1);
    scope.read(contentListProvider)
        .set({{{"key", "1"}, {"title", "ニュース７"}},
              {{"key", "2"}, {"title", "ニュース７ 再放送"}}});
    EXPECT_EQ(items.relatedContents().size(), 2);
    EXPECT_GE(changes, 2);

    // A tunerless ranking page searches no guide but keeps the recordings.
    RelatedItems ranking(scope, {ItemType::liveRanking, {}, QStringLiteral("ニュース"), true},
                         helper);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(ranking.searched());
    EXPECT_EQ(ranking.relatedContents().size(), 2);

    // Gone before its queued search: nothing runs.
    auto* early = new RelatedItems(scope, p, []() -> store::LocalSearchIndex* {
        ADD_FAILURE() << "searched after the page had gone";
        return nullptr;
    });
    delete early;
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

    // Gone while its search runs (on a worker, so its answer may already be on its way):
    // the answer goes nowhere.
    bool asked = false;
    auto* late = new RelatedItems(
        scope, p, [&] { return asked = true, index(); }, [now] { return now; });
    ASSERT_TRUE(test::waitUntil([&] { return asked; }));
    delete late;
    test::spin(std::chrono::milliseconds(200));
    scope.dispose();
}

}  // namespace
