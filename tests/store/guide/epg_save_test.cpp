#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"

using namespace korvane;
using namespace korvane::store;
using korvane::test::guideEvent;
using korvane::test::utc;

namespace {

class EpgSaveTest : public korvane::test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        store = std::make_unique<EpgGuideStore>(db(), [this] { return now; });
    }
    void TearDown() override {
        store.reset();
        StoreTest::TearDown();
    }
    // Event `id` of service 101 starting `offsetMinutes` after now.
    VideoEPGInfoEntity event(qint64 id, int offsetMinutes, int minutes = 30,
                             const std::string& title = "番組") {
        return convertToVideoEPGInfoEntity(
            guideEvent(16625, 101, id, now.addSecs(offsetMinutes * 60), minutes, title));
    }
    EpgSaveResult save(std::vector<VideoEPGInfoEntity> batch) {
        return store->saveEpgsIfChanged("16625_101", std::move(batch), now);
    }
    QString stored() {
        EpgCollection epg(db());
        const auto group = epg.getByChIndex("16625_101");
        if (!group) return "no group";
        QStringList out;
        for (const auto& e : epg.items(group->id)) out.append(QString::number(e.eventId));
        return out.join(',');
    }
    QDateTime now = utc(2024, 3, 10, 3);
    std::unique_ptr<EpgGuideStore> store;
};

TEST_F(EpgSaveTest, FilterRules) {
    VideoEPGInfoEntity noDetail = event(1, 0);
    noDetail.epgBase.reset();
    VideoEPGInfoEntity untitled = event(2, 30, 30, "");
    VideoEPGInfoEntity untitledShared = event(3, 60, 30, "");
    untitledShared.epgBase->referServiceId = 102;
    VideoEPGInfoEntity noEnd = event(4, 90);
    noEnd.epgBase->scheduledEndTime.reset();
    VideoEPGInfoEntity endsNow = event(5, -30);       // ends exactly now: kept
    VideoEPGInfoEntity endedJustNow = event(6, -31);  // ended a minute ago: dropped
    EXPECT_FALSE(save({noDetail, untitled, noEnd, endedJustNow}).written);
    EXPECT_EQ(stored(), "no group");  // nothing left after filtering creates no group
    EXPECT_EQ(save({noDetail, untitled, untitledShared, noEnd, endsNow, endedJustNow}).inserted, 2);
    EXPECT_EQ(stored(), "3,5");
}

TEST_F(EpgSaveTest, InsideABatchTheLaterOfConflictingProgrammesWins) {
    VideoEPGInfoEntity first = event(10, 0, 30, "旧");
    VideoEPGInfoEntity sameEvent = event(10, 120, 30, "新");  // same service and event id
    VideoEPGInfoEntity overlapA = event(11, 30, 60);
    VideoEPGInfoEntity overlapB = event(12, 60, 30);  // overlaps A
    VideoEPGInfoEntity touching = event(13, 90, 30);  // touches B: no overlap
    save({first, overlapA, sameEvent, overlapB, touching});
    EXPECT_EQ(stored(), "10,12,13");
    EpgCollection epg(db());
    EXPECT_EQ(epg.findFirst(epg_conditions::eventIdEqualTo(10))->title, "新");
}

TEST_F(EpgSaveTest, AnUnchangedRefetchChangesNoRow) {
    std::vector<VideoEPGInfoEntity> day;
    for (int i = 0; i < 30; ++i) day.push_back(event(100 + i, i * 30));
    ASSERT_EQ(save(day).inserted, 30);
    checkpoint();
    const int before = totalChanges();
    // Again from the cache, and again from the database once the cache was dropped.
    EXPECT_FALSE(save(day).written);
    store->clearEpgCacheByTsId(16625);
    EXPECT_FALSE(store->isCached("16625_101"));
    EXPECT_FALSE(save(day).written);
    EpgGuideStore fresh(db(), [this] { return now; });
    EXPECT_FALSE(fresh.saveEpgsIfChanged("16625_101", day, now).written);
    EXPECT_EQ(totalChanges(), before);
    EXPECT_EQ(walBytes(), 0);
}

TEST_F(EpgSaveTest, AChangedProgrammeRewritesWhatTheBatchCovers) {
    std::vector<VideoEPGInfoEntity> day{event(1, 0), event(2, 30), event(3, 60)};
    save(day);
    save({event(9, 600)});  // a later programme that no batch below touches
    EpgCollection epg(db());
    const qint64 oldId = epg.findFirst(epg_conditions::eventIdEqualTo(2))->id;
    const qint64 untouchedId = epg.findFirst(epg_conditions::eventIdEqualTo(9))->id;

    day[1].epgBase->dcDescription = QStringLiteral("変更されたあらすじ");
    const EpgSaveResult r = save(day);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.removed, 3);
    EXPECT_EQ(r.inserted, 3);
    EXPECT_NE(epg.findFirst(epg_conditions::eventIdEqualTo(2))->id, oldId);  // new record ids
    EXPECT_EQ(epg.findFirst(epg_conditions::eventIdEqualTo(9))->id, untouchedId);
    EXPECT_EQ(stored(), "9,1,2,3");
    EXPECT_EQ(count("video_epg_base_prop_entity"), 4);
    EXPECT_TRUE(epg.linkReport().sound());

    // A programme moved in time replaces the one it now overlaps.
    save({event(20, 15, 30)});
    EXPECT_EQ(stored(), "9,3,20");
}

TEST_F(EpgSaveTest, RetentionAtTheExactBoundary) {
    // Saved while they were on the air; then twelve hours pass.
    save({event(2, 0, 29), event(1, 29, 31), event(3, 60, 60), event(4, 120)});
    // A programme without an end can only come from an older writer; put one in place.
    db().exec(
        "UPDATE video_epg_base_prop_entity SET scheduledEndTime = NULL WHERE id = "
        "(SELECT epg_base_id FROM video_epg_info_entity WHERE eventId = 4)");
    now = now.addSecs(60 * 60 + EpgGuideStore::kRetentionSeconds);
    // Event 1 ended exactly 12 h ago and stays; event 2 ended 31 min before it.
    EXPECT_EQ(store->removeOldEpgData(), 1);
    EXPECT_EQ(stored(), "1,3,4");
    now = now.addSecs(1);
    EXPECT_EQ(store->removeOldEpgData(), 1);
    EXPECT_EQ(stored(), "3,4");
    EXPECT_EQ(count("video_epg_base_prop_entity"), 2);
    EXPECT_TRUE(EpgCollection(db()).linkReport().sound());
}

TEST_F(EpgSaveTest, TheCacheDoesNotOutliveTheAppReset) {
    std::vector<VideoEPGInfoEntity> day{event(1, 0), event(2, 30)};
    save(day);
    ASSERT_TRUE(store->isCached("16625_101"));
    DatabaseService::instance().clearAllCollections();
    EXPECT_EQ(count("video_epg_info_entity"), 0);
    EXPECT_EQ(count("video_epg_info_entity_group_items"), 0);
    EXPECT_EQ(count("video_epg_base_prop_entity"), 0);
    // The same batch after the reset is written again, not skipped as unchanged.
    EXPECT_EQ(save(day).inserted, 2);
    EXPECT_EQ(stored(), "1,2");
}

TEST_F(EpgSaveTest, StoredProgrammesWithoutTimesAreReplaced) {
    save({event(1, 0)});
    db().exec("UPDATE video_epg_base_prop_entity SET scheduledStartTime = NULL");
    store->clearEpgCacheByTsId(16625);
    save({event(2, 600)});  // no overlap, no same event: the timeless one still goes
    EXPECT_EQ(stored(), "2");
}

}  // namespace

namespace {

// Batches sharing one transaction: a batch that fails is taken back alone, the ones before
// it are committed with the transaction, and the cache holds what was committed.
TEST_F(EpgSaveTest, SharedBatchesKeepWholeBatchesWhenOneFails) {
    // A programme titled "boom" cannot be written: its detail goes in, then its event fails.
    db().exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON video_epg_info_entity WHEN NEW.title = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<VideoEPGInfoEntity> other;
    for (int i = 0; i < 3; ++i)
        other.push_back(convertToVideoEPGInfoEntity(
            guideEvent(16625, 102, 300 + i, now.addSecs(i * 1800), 30, "他局")));
    const auto result = store->saveBatches([&] {
        EXPECT_TRUE(save({event(1, 0), event(2, 30)}).written);
        store->saveEpgsIfChanged("16625_102", {event(7, 0), event(8, 30, 30, "boom")}, now);
        ADD_FAILURE() << "the failing batch ends the saves";
    });
    EXPECT_TRUE(result.committed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(stored(), "1,2");
    EpgCollection epg(db());
    EXPECT_FALSE(epg.getByChIndex("16625_102").has_value());
    EXPECT_EQ(epg.eventCount(), 2);
    EXPECT_EQ(epg.detailCount(), 2);
    // The committed batch is cached: saved again, it changes nothing.
    EXPECT_TRUE(store->isCached("16625_101"));
    EXPECT_FALSE(save({event(1, 0), event(2, 30)}).written);
    // And the other channel saves once it can.
    db().exec("DROP TRIGGER refuse");
    EXPECT_TRUE(store->saveEpgsIfChanged("16625_102", other, now).written);
}

}  // namespace
