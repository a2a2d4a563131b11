/*
 * Follows a guide event from the tuner's message to a stored record and back. The conversion and
 * fallback time tests work on plain values and need no database; the others save through
 * EpgGuideStore or EpgCollection and read back with conditions. Those that save events pass the
 * same fixed UTC time to the store's clock and to the save, so the results do not depend on when
 * they run.
 */
#include "../store_fixtures.h"
#include "store/guide/epg_collection.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/epg_info.h"

using namespace korvane;
using namespace korvane::store;
using namespace korvane::store::epg_conditions;
using korvane::test::guideEvent;
using korvane::test::utc;

namespace {

using EpgRecordTest = korvane::test::StoreTest;

TEST(EpgConversion, FillsEventAndDetail) {
    dovur::v1::VideoEPGInfo info =
        guideEvent(16625, 101, 5001, utc(2024, 3, 9, 15, 30), 30, "ＭＩＮＡＴＯ　ニュース");
    // The genre code has a bit above the low eight on purpose. 0x1F2 is cut to 0xF2, which gives
    // main genre 15 and sub genre 2; without the cut the main genre would be 31. The stream record
    // keeps the full code.
    info.mutable_stream()->set_krgenrecode(0x1F2);
    info.mutable_stream()->set_krepg("epg");
    info.mutable_stream()->set_krpresenteventid(5000);
    info.mutable_stream()->set_krfollowingeventid(5002);
    auto* b = info.mutable_epgbase();
    // Set to a value other than zero so that the zero expected below shows the field being
    // ignored, not merely unset.
    b->set_aribcaprograminfoprice(500);
    b->set_rating(4);
    b->add_aribvideocomponenttype(0xB3);
    b->add_aribvideocomponenttype(0x01);
    auto* audio = b->add_aribaudiocomponent();
    audio->set_type(3);
    audio->set_qualityindicator(1);
    // The fixture's event brings long description lines of its own; they are removed so that the
    // three added here are the whole list.
    b->clear_ariblongdescription();
    b->add_ariblongdescription("ａｂｃ");
    b->add_ariblongdescription("");
    b->add_ariblongdescription("xyz");
    b->set_referserviceid(102);
    b->set_refereventid(7);
    b->set_foundshared(true);
    b->set_aribcopycontrolinfo("copy");

    const EpgScramblerKey key{0x01, 0x02, 0x03};
    const VideoEPGInfoEntity e = convertToVideoEPGInfoEntity(info, key);
    EXPECT_EQ(e.id, kNewRecordId);
    EXPECT_EQ(e.title, "ＭＩＮＡＴＯ　ニュース");
    // Full-width Latin letters and the wide space become their ASCII forms, while the katakana
    // stay as they are.
    EXPECT_EQ(e.titleHalfWidth, "MINATO ニュース");
    EXPECT_EQ(e.krTsNameHalfWidth, "BS テスト");
    EXPECT_EQ(e.eventId, 5001);
    EXPECT_EQ(e.waveType, 2);
    EXPECT_EQ(e.genreMain, 15);  // only the low eight bits count
    EXPECT_EQ(e.genreSub, 2);
    EXPECT_EQ(e.scheduledStartTimeCache, utc(2024, 3, 9, 15, 30));
    EXPECT_EQ(e.scheduledEndTimeCache, utc(2024, 3, 9, 16, 0));
    ASSERT_TRUE(e.stream.has_value());
    EXPECT_EQ(e.stream->krEpg, "epg");
    EXPECT_EQ(e.stream->krTsId, 16625);
    EXPECT_EQ(e.stream->krServiceId, 101);
    EXPECT_EQ(e.stream->krPresentEventId, 5000);
    EXPECT_EQ(e.stream->krFollowingEventId, 5002);
    EXPECT_EQ(e.stream->krGenreCode, 0x1F2);
    EXPECT_EQ(e.stream->krTsName, "ＢＳ　テスト");

    ASSERT_TRUE(e.epgBase.has_value());
    const VideoEPGBasePropEntity& d = *e.epgBase;
    EXPECT_EQ(d.aribCaProgramInfoPrice, 0);  // never taken from guide events
    EXPECT_EQ(d.rating, 4);
    EXPECT_EQ(d.aribVideoComponentType, (QList<qint64>{0xB3, 0x01}));
    ASSERT_EQ(d.aribAudioComponent.size(), 1);
    EXPECT_EQ(d.aribAudioComponent[0].type, 3);
    EXPECT_EQ(d.aribAudioComponent[0].qualityIndicator, 1);
    // The original lines are kept unscrambled and with the empty one in place, unlike the joined
    // text below, which is scrambled.
    EXPECT_EQ(d.originalLongDescription, (QStringList{"ａｂｃ", "", "xyz"}));
    // Three lines scrambled one by one and joined with two line feeds.
    EXPECT_EQ(d.aribLongDescriptions, encryptDecryptEpgString("ａｂｃ", key) + "\n\n" +
                                          encryptDecryptEpgString("xyz", key));
    // The half-width form is made from the text after scrambling, so with a key set it does not
    // hold the readable words.
    EXPECT_EQ(d.aribLongDescriptionHalfWidth, toHalfWidth(*d.aribLongDescriptions));
    EXPECT_EQ(d.dcDescription, encryptDecryptEpgString("今日の出来事", key));
    EXPECT_EQ(d.dcDescriptionHalfWidth, toHalfWidth(*d.dcDescription));
    EXPECT_EQ(d.scheduledStartTime, utc(2024, 3, 9, 15, 30));
    // 00:30 on Sunday 10 March in Japan is still Saturday 9 March in UTC.
    EXPECT_EQ(d.start_weekday, 6);
    EXPECT_EQ(d.start_year, 2024);
    EXPECT_EQ(d.start_month, 3);
    EXPECT_TRUE(d.foundShared);
    EXPECT_EQ(d.referServiceId, 102);
    EXPECT_EQ(d.aribCopyControlInfo, "copy");

    // With the default key the texts stay as the tuner sent them.
    const VideoEPGInfoEntity plain = convertToVideoEPGInfoEntity(info);
    EXPECT_EQ(plain.epgBase->dcDescription, "今日の出来事");
    EXPECT_EQ(plain.epgBase->aribLongDescriptions, "ａｂｃ\n\nxyz");
    EXPECT_EQ(plain.epgBase->aribLongDescriptionHalfWidth, "abc\n\nxyz");
}

// Both linked records exist even when the message carries neither part, which is why they can be
// dereferenced here. The texts are present but empty; an absent title would not compare equal to
// an empty string.
TEST(EpgConversion, UnsetMessageGivesZerosAndEmptyTexts) {
    const VideoEPGInfoEntity e = convertToVideoEPGInfoEntity(dovur::v1::VideoEPGInfo());
    EXPECT_EQ(e.title, "");
    EXPECT_EQ(e.stream->krTsName, "");
    EXPECT_EQ(e.stream->krServiceId, 0);
    EXPECT_EQ(e.epgBase->aribLongDescriptions, "");
    EXPECT_EQ(e.epgBase->originalLongDescription, QStringList());
    EXPECT_TRUE(e.epgBase->aribAudioComponent.isEmpty());
}

// A missing start falls back to the time passed in, and a missing end to the start plus 30
// minutes. At 12:00 with no times the end is 12:30; with a start of 09:00 it is 09:30, until a
// stored end of 10:00 takes over.
TEST(EpgRealProgramTest, MissingTimes) {
    const QDateTime now = utc(2024, 3, 10, 12);
    EPGRealProgram p;
    EXPECT_EQ(p.begin(now), now);
    EXPECT_EQ(p.end(now), now.addSecs(1800));
    p.entity.scheduledStartTimeCache = utc(2024, 3, 10, 9);
    EXPECT_EQ(p.end(now), utc(2024, 3, 10, 9, 30));
    p.entity.scheduledEndTimeCache = utc(2024, 3, 10, 10);
    EXPECT_EQ(p.end(now), utc(2024, 3, 10, 10));
}

TEST_F(EpgRecordTest, EventsRoundTripThroughTheSaveAndTheQueries) {
    const QDateTime now = utc(2024, 3, 10, 3);
    EpgGuideStore store(db(), [&] { return now; });
    std::vector<VideoEPGInfoEntity> batch;
    // Four programmes back to back from 03:00, events 100 to 103, the last ending at 05:00. The
    // time queries below count on these exact borders.
    for (int i = 0; i < 4; ++i) {
        auto ev =
            guideEvent(16625, 101, 100 + i, now.addSecs(i * 1800), 30, "番組" + std::to_string(i));
        // The percent sign and underscore are wildcards in an SQL LIKE pattern, so this text shows
        // whether the search takes them literally.
        if (i == 2) ev.mutable_epgbase()->set_dcdescription("50%オフ_特集");
        batch.push_back(convertToVideoEPGInfoEntity(ev));
    }
    const VideoEPGInfoEntity original = batch[1];
    ASSERT_TRUE(store.saveEpgsIfChanged("16625_101", batch, now).written);

    EpgCollection epg(db());
    const auto group = epg.getByChIndex("16625_101");
    ASSERT_TRUE(group.has_value());
    // This key is a prefix of the stored one; the lookup must compare whole keys.
    EXPECT_FALSE(epg.getByChIndex("16625_10").has_value());
    // Called without a load argument, items() brings the details along, which the checks below
    // read; findFirst() further down does not.
    const auto items = epg.items(group->id);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(epgInfoIdentical(items[1], original));
    EXPECT_EQ(items[1].titleHalfWidth, original.titleHalfWidth);
    EXPECT_EQ(items[1].scheduledStartTimeCache, original.scheduledStartTimeCache);
    EXPECT_EQ(items[1].epgBase->dcDescriptionHalfWidth, original.epgBase->dcDescriptionHalfWidth);
    EXPECT_EQ(items[1].epgBase->start_weekday, original.epgBase->start_weekday);

    // Links are not loaded unless asked for.
    auto lazy = epg.findFirst(eventIdEqualTo(101));
    ASSERT_TRUE(lazy.has_value());
    EXPECT_FALSE(lazy->epgBase.has_value());
    EXPECT_TRUE(epg.loadEpgBase(*lazy));
    EXPECT_EQ(lazy->epgBase->dcDescription, "今日の出来事");

    // Joins the matching event ids in the order findAll() returns them, so the expected strings
    // check order as well as content. No match gives an empty string.
    auto ids = [&](const EpgCondition& where) {
        QStringList out;
        for (const auto& e : epg.findAll(where)) out.append(QString::number(e.eventId));
        return out.join(',');
    };
    const ChannelKey service{4, 16625, 101};
    EXPECT_EQ(ids(idGreaterThan(-1)), "100,101,102,103");
    EXPECT_EQ(ids(onAir(service, now.addSecs(1800))), "101");  // start inclusive, end exclusive
    EXPECT_EQ(ids(onAir(service, now.addSecs(1799))), "100");
    EXPECT_EQ(ids(onAir({4, 16625, 102}, now)), "");
    // The window runs from 03:15 to 04:00. Event 100 began earlier but lasts until 03:30, so it
    // counts; event 102 starts exactly at the window's end and does not.
    EXPECT_EQ(ids(gridWindow(2, now.addSecs(900), now.addSecs(3600))), "100,101");
    EXPECT_EQ(ids(gridWindow(1, now, now.addSecs(3600))), "");
    EXPECT_EQ(ids(epgBase(dcDescriptionContains("50%"))), "102");
    // As a wildcard, the underscore would match the percent sign in "50%オフ" and find event 102, so
    // an empty result shows that it was escaped.
    EXPECT_EQ(ids(epgBase(dcDescriptionContains("0_オ"))), "");
    EXPECT_EQ(ids(epgBase(aribLongDescriptionHalfWidthContains("SECOND"))), "100,101,102,103");
    EXPECT_EQ(ids(titleHalfWidthContains("番組3")), "103");
    // The stored name is "BS テスト", so this search ignores case, unlike the title search, which
    // minds it by default.
    EXPECT_EQ(ids(krTsNameHalfWidthContains("bs")), "100,101,102,103");
    EXPECT_EQ(ids(titleIsNotEmpty() && !epgBaseIsNull() && genreMainEqualTo(3)), "100,101,102,103");
    EXPECT_EQ(ids(stream(krServiceIdEqualTo(101) && krTsIdEqualTo(16625)) && eventIdEqualTo(102)),
              "102");
    // Both ends of the range are inclusive: event 100 starts at 03:00 and event 101 at 03:30.
    EXPECT_EQ(ids(epgBase(referServiceIdEqualTo(0) && foundSharedEqualTo(false) &&
                          scheduledStartTimeBetween(now, now.addSecs(1800)))),
              "100,101");
    // Event 103 ends at exactly 05:00, the time given here, so the comparison has to be strict to
    // find nothing.
    EXPECT_EQ(ids(epgBase(scheduledEndTimeGreaterThan(now.addSecs(7200)))), "");
    EXPECT_TRUE(epg.linkReport().sound());
}

TEST_F(EpgRecordTest, CaseOfTitleContains) {
    const QDateTime now = utc(2024, 3, 10, 3);
    EpgGuideStore store(db(), [&] { return now; });
    store.saveEpgsIfChanged(
        "1_1", {convertToVideoEPGInfoEntity(guideEvent(1, 1, 1, now, 30, "News Ten"))}, now);
    EpgCollection epg(db());
    EXPECT_EQ(epg.findAll(titleHalfWidthContains("news")).size(), 0u);
    // Passing false turns off the case check that the title search otherwise makes.
    EXPECT_EQ(epg.findAll(titleHalfWidthContains("news", false)).size(), 1u);
    EXPECT_EQ(epg.findAll(titleHalfWidthContains("News")).size(), 1u);
}

TEST_F(EpgRecordTest, ASecondGroupUnderAStoredKeyIsRefused) {
    EpgCollection epg(db());
    const qint64 id = epg.putGroup({kNewRecordId, "32736_1024"});
    // The second insert has to throw rather than replace or duplicate the group, because events
    // are reached through the group found by this key. The first group keeps its id.
    EXPECT_THROW(epg.putGroup({kNewRecordId, "32736_1024"}), SQLite::Exception);
    const auto groups = epg.allGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, id);
    EXPECT_EQ(channelIndex(32736, 1024), "32736_1024");
}

}  // namespace
