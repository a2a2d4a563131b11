// The feed's special list and channel list as a person uses them: which programmes of the
// vendor's list are offered (today and tomorrow in Japan, not ended), the keyword chips and
// the carousel, the list's logo from the object store; the channel grid's columns, order and
// panels, on the desktop and the TV editions, with both simulators running.

#include "core/app_env.h"
#include "home/channel_panel_widget.h"
#include "home/home_core_view.h"
#include "home/home_section_channel_list.h"
#include "home/home_section_rec_ranking.h"
#include "home/home_section_special.h"
#include "home/range_item_widget.h"
#include "home/simple_carousel.h"
#include "home/special_item_card.h"
#include "home_fixture.h"
#include "store/db/database_service.h"
#include "store/guide/epg_guide_store.h"
#include "store/guide/special_list_provider.h"
#include "store/store_providers.h"
#include "ui/cached_svg.h"
#include "ui/interactive_button.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>

namespace korvane::test {
namespace {

using home::HomeCoreView;
using home::HomeCoreViewParams;
using home::LiveDetailKind;
using store::SpecialProgram;

// 2026-12-28 23:30 in Japan (a Monday), 14:30 UTC.
const QDateTime kNow = QDateTime(QDate(2026, 12, 28), QTime(14, 30), Qt::UTC);

store::VideoEPGInfoEntity epgEntry(const QString& title, const QDateTime& start,
                                   const QDateTime& end) {
    store::VideoEPGInfoEntity e;
    e.title = title;
    e.eventId = 7;
    store::VideoEPGBasePropEntity base;
    base.scheduledStartTime = start;
    base.scheduledEndTime = end;
    e.epgBase = base;
    return e;
}

SpecialProgram program(const QString& name, const QDateTime& start, QStringList keywords = {},
                       std::optional<store::VideoEPGInfoEntity> entry = std::nullopt) {
    SpecialProgram p;
    p.name = name;
    p.startTime = start;
    p.keywords = std::move(keywords);
    p.epgInfo = std::move(entry);
    p.searched = true;
    return p;
}

QStringList names(const QList<SpecialProgram>& list) {
    QStringList out;
    for (const auto& p : list) out << p.name;
    return out;
}

TEST(SpecialList, OnlyTodayAndTomorrowInJapanThatHaveNotEnded) {
    const struct {
        const char* name;
        SpecialProgram program;
        bool kept;
    } cases[] = {
        {"matched, on air",
         program("a", kNow, {}, epgEntry("A", kNow.addSecs(-600), kNow.addSecs(600))), true},
        {"matched, ended a minute ago",
         program("b", kNow, {}, epgEntry("B", kNow.addSecs(-3600), kNow.addSecs(-60))), false},
        {"unmatched, started yesterday", program("c", kNow.addDays(-1)), false},
        {"unmatched, a week ahead on today's weekday", program("d", kNow.addDays(7)), false},
        {"unmatched, last week", program("e", kNow.addDays(-7)), false},
        {"unmatched, tomorrow in Japan", program("f", kNow.addSecs(3600)), true},
        // 16:00 UTC the next day is 01:00 two days ahead in Japan.
        {"unmatched, the day after tomorrow in Japan", program("g", kNow.addSecs(25 * 3600 + 1800)),
         false},
        // No offset in the document: the text is Japan time.
        {"written without an offset, today",
         program("h", QDateTime(QDate(2026, 12, 28), QTime(8, 0))), true},
        {"matched a week ahead",
         program("i", kNow, {}, epgEntry("I", kNow.addDays(7), kNow.addDays(7).addSecs(600))),
         false},
        {"unmatched, already started today", program("j", kNow.addSecs(-3600 * 5)), true},
    };
    for (const auto& c : cases) {
        const auto kept = home::buildSpecialFilteredList({c.program}, kNow);
        EXPECT_EQ(kept.size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST(SpecialList, MatchedFirstByTheirStartThenTheOthersAndOnlyKeptKeywords) {
    const QList<SpecialProgram> list{
        program("unmatched early", kNow.addSecs(-7200), {"ドラマ"}),
        program("matched late", kNow, {"音楽", "ドラマ"},
                epgEntry("L", kNow.addSecs(3600), kNow.addSecs(7200))),
        program("matched early", kNow, {"映画"},
                epgEntry("E", kNow.addSecs(600), kNow.addSecs(1200))),
        program("ended", kNow, {"ニュース"},
                epgEntry("X", kNow.addSecs(-7200), kNow.addSecs(-3600))),
    };
    const auto filtered = home::buildSpecialFilteredList(list, kNow);
    EXPECT_EQ(names(filtered), (QStringList{"matched early", "matched late", "unmatched early"}));
    const QStringList keywords = home::buildSpecialKeywordList(filtered);
    EXPECT_EQ(keywords, (QStringList{"すべて", "映画", "音楽", "ドラマ"}));
    const struct {
        int index;
        QStringList shown;
    } cases[] = {{0, names(filtered)},
                 {3, {"matched late", "unmatched early"}},
                 {1, {"matched early"}},
                 {4, {}},
                 {-1, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(names(home::specialShownPrograms(filtered, keywords, c.index)), c.shown)
            << c.index;
}

QVariantMap channel(const QString& name, int source, int sid, const QString& channelId,
                    int network = 32736, int ts = 32736) {
    return {{"channel_name", name},
            {"source", source},
            {"network_id", network},
            {"service_id", sid},
            {"ts_id", ts},
            {"broadcaster_id", 1},
            {"channel_id", channelId},
            {"branch_number", 0},
            {"key", QStringLiteral("key-%1").arg(sid)},
            {"target_uri", QStringLiteral("http://127.0.0.1:8000/live/%1").arg(sid)}};
}

QStringList channelNames(const QList<QVariantMap>& list) {
    QStringList out;
    for (const auto& m : list) out << m.value("channel_name").toString();
    return out;
}

TEST(ChannelList, ColumnsNeverFewerThanOne) {
    const struct {
        int window;
        double panel;
        int columns;
    } cases[] = {{1000, 112, 8}, {100, 112, 1}, {127, 112, 1}, {128, 112, 1},
                 {248, 112, 2},  {0, 112, 1},   {-50, 112, 1}, {1920, 186, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(home::channelGridColumns(c.window, c.panel), c.columns) << c.window;
}

TEST(ChannelList, BsByChannelNumberOtherServicesOfTheBroadcasterAndCarriedOnesLeave) {
    QList<QVariantMap> bs{channel("BS211", 2, 211, "211", 4, 16625),
                          channel("BS101", 2, 101, "101", 4, 16625),
                          channel("BSabc", 2, 300, "abc", 4, 16625)};
    EXPECT_EQ(channelNames(home::buildShowChannels(bs, {}, WaveSource::BS, {})),
              (QStringList{"BSabc", "BS101", "BS211"}));

    // One viewed service of a broadcaster; the tuner has it and two more of it (one stopped)
    // and one of another broadcaster.
    const QList<QVariantMap> app{channel("総合1", 0, 1024, "011")};
    const QList<QVariantMap> tuner{channel("総合1", 0, 1024, "011"),
                                   channel("総合2", 0, 1025, "012"), channel("-", 0, 1026, "013"),
                                   channel("総合3", 0, 1027, "014"),
                                   channel("他局", 0, 1024 + (5 << 10), "021")};
    EXPECT_EQ(channelNames(home::buildShowChannels(app, tuner, WaveSource::TR, {})).size(), 3);
    EXPECT_TRUE(
        channelNames(home::buildShowChannels(app, tuner, WaveSource::TR, {})).contains("総合3"));
    // A channel whose programme on air is carried from another service leaves once known.
    const auto carried = [](const QVariantMap& m) -> std::optional<store::VideoEPGInfoEntity> {
        if (m.value("service_id").toInt() != 1025) return std::nullopt;
        auto e = epgEntry("共有", kNow, kNow.addSecs(600));
        e.epgBase->referServiceId = 5;
        return e;
    };
    EXPECT_FALSE(channelNames(home::buildShowChannels(app, tuner, WaveSource::TR, carried))
                     .contains("総合2"));
}

// ---- with the feed --------------------------------------------------------------------------

class FeedSectionsTest : public HomeFeedTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        HomeFeedTest::SetUp();
        resetAppEnvForTests();
        setAppEnv(tv() ? AppEnv{true, false} : AppEnv{false, true});
    }
    void TearDown() override {
        view.reset();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        HomeFeedTest::TearDown();
    }
    bool tv() const { return GetParam(); }
    void make(int width = 0) {
        HomeCoreViewParams p;
        p.clock = clock.get();
        p.tunerUrl = QStringLiteral("http://127.0.0.1:8000");
        p.onPlayLive = [this](const OpenPlayerRequest& r) { played.push_back(r); };
        p.cardHooks.showDetail = [this](LiveDetailKind kind, const QVariantMap& item,
                                        const std::optional<RankingInfo>&, QWidget*) {
            details.push_back({kind, item});
        };
        view = std::make_unique<HomeCoreView>(*scope, std::move(p));
        view->resize(width ? width : (tv() ? 1600 : 1280), 1000);
        view->show();
        connectTuner(device());
        // The feed's first load (the simulated tuner's channel lists) comes first; the test's
        // lists replace them.
        ASSERT_TRUE(waitUntil(
            [&] {
                clock->advance(1s);
                return view->engine().loadsCompleted() >= 1;
            },
            30s));
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void shot(QWidget* w, const QString& name) {
        QDir().mkpath(outputDir());
        const QString path = outputDir() + "/" + name + (tv() ? "_tv" : "_desktop") + ".png";
        ASSERT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    home::HomeSectionSpecial* special() const { return view->specialSection(); }
    home::HomeSectionChannelList* channels() const { return view->channelListSection(); }
    void setSpecial(QList<SpecialProgram> programs, const QString& logo) {
        store::SpecialList list;
        list.description = QStringLiteral("年末年始のおすすめ番組");
        list.logoUrl = logo;
        list.programs = std::move(programs);
        scope->read(store::specialListController).set(store::SpecialListState{false, {list}});
    }
    QString logoUrl() const {
        return AppConfig::instance().string("vendor/object_store_container_url", QString()) +
               "special_logo.svg";
    }

    struct Detail {
        LiveDetailKind kind;
        QVariantMap item;
    };
    std::unique_ptr<HomeCoreView> view;
    QList<Detail> details;
    QList<OpenPlayerRequest> played;
};

TEST_P(FeedSectionsTest, TheSpecialListOffersTodaysProgrammesByKeywordAndOpensThem) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    clock->set(now);
    make();
    // Nothing while the list is empty.
    scope->read(store::specialListController).set(store::SpecialListState{});
    settle();
    EXPECT_TRUE(special()->collapsed());
    EXPECT_EQ(special()->height(), 0);

    // Not all searched yet: the loading band, even with a match at hand.
    auto pending = program("紅白", now, {"音楽"},
                           epgEntry("第77回紅白歌合戦", now.addSecs(600), now.addSecs(3600)));
    auto unsearched = program("未検索", now);
    unsearched.searched = false;
    setSpecial({pending, unsearched}, logoUrl());
    EXPECT_TRUE(special()->showsLoading());
    view->scrollArea()->ensureWidgetVisible(special(), 0, 0);
    settle();
    shot(special(), "special_loading");

    setSpecial({program("年越しライブ", now.addSecs(1800), {"音楽", "ライブ"}), pending,
                program("ドラマ一挙", now, {"ドラマ"},
                        epgEntry("ドラマ一挙放送", now.addSecs(1200), now.addSecs(4800))),
                program("終わった番組", now, {"ニュース"},
                        epgEntry("昼のニュース", now.addSecs(-7200), now.addSecs(-60))),
                program("来週の番組", now.addDays(7), {"来週"})},
               logoUrl());
    ASSERT_FALSE(special()->showsLoading());
    EXPECT_EQ(names(special()->shownPrograms()),
              (QStringList{"紅白", "ドラマ一挙", "年越しライブ"}));
    EXPECT_EQ(special()->keywords(), (QStringList{"すべて", "音楽", "ドラマ", "ライブ"}));
    // The logo comes from the object store of the simulated services.
    ASSERT_TRUE(waitUntil([&] { return !special()->logo()->cachedFile().isEmpty(); }));
    EXPECT_EQ(special()->logo()->fileName(), "special_logo.svg");
    settle();
    view->scrollArea()->ensureWidgetVisible(special(), 0, 0);
    settle();
    shot(view.get(), "special_feed");
    shot(special(), "special_band");

    auto* carousel = special()->carousel();
    carousel->setFocus();
    QTest::keyClick(carousel, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return carousel->currentPage() == 1; }));
    // A chip of the same count keeps the page, another count goes back to page 0.
    special()->chips()[2]->click();  // ドラマ: 1 programme
    EXPECT_EQ(names(special()->shownPrograms()), (QStringList{"ドラマ一挙"}));
    EXPECT_EQ(carousel->currentPage(), 0);
    special()->chips()[0]->click();
    ASSERT_EQ(carousel->items().size(), 3);
    QTest::keyClick(carousel, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return carousel->currentPage() == 1; }));
    special()->chips()[0]->click();  // すべて again: the same count
    EXPECT_EQ(carousel->currentPage(), 1);

    // Select opens the current page's programme through its guide entry.
    carousel->setFocus();
    QTest::keyClick(carousel, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !details.isEmpty(); }));
    EXPECT_EQ(details.last().kind, LiveDetailKind::channelProgram);
    // The unmatched programme opens nothing; its card shows its own start.
    QTest::keyClick(carousel, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return carousel->currentPage() == 2; }));
    const int opened = static_cast<int>(details.size());
    QTest::keyClick(carousel, Qt::Key_Return);
    settle();
    EXPECT_EQ(details.size(), opened);
    auto* card = static_cast<home::SpecialItemCard*>(carousel->items()[2]);
    EXPECT_FALSE(card->opensOnClick());
    EXPECT_TRUE(card->timeText().endsWith(" 〜"));
    // Down goes on to the reservation ranking below.
    QTest::keyClick(carousel, Qt::Key_Down);
    settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(view->recRankingSection()->isAncestorOf(focus));
    // The list shrinks: the selected chip is gone, nothing is selected or shown.
    special()->chips()[3]->click();
    setSpecial({pending}, QStringLiteral("http://elsewhere.example/logo.svg"));
    EXPECT_TRUE(special()->shownPrograms().isEmpty());
    EXPECT_TRUE(carousel->items().isEmpty());
    // A logo outside the object store shows none.
    EXPECT_TRUE(special()->logo()->fileName().isEmpty());
    QTest::keyClick(carousel, Qt::Key_Return);
    settle();
    EXPECT_EQ(details.size(), opened);
}

TEST_P(FeedSectionsTest, TheChannelGridFollowsTheWindowAndPlaysTheCarrier) {
    make(1000);
    const QList<QVariantMap> tr{channel("総合1", 0, 1024, "011"), channel("教育", 0, 1032, "021"),
                                channel("民放A", 0, 1040, "041")};
    QVariantMap shared = channel("総合2", 0, 1025, "012");
    // Its programme is carried from 総合1 (its map says so, the guide does not know it).
    shared.insert("epg_base", QVariantMap{{"referServiceId", 1024}});
    QList<QVariantMap> withShared = tr;
    withShared << shared;
    // The tuner's other services stay out of this grid (the table above has them).
    scope->read(getKRChannelListProvider(WaveSource::TR)).set({});
    scope->read(getChannelListProvider(WaveSource::TR)).set(withShared);
    QList<QVariantMap> bs{channel("BS211", 2, 211, "211", 4, 16625),
                          channel("BS101", 2, 101, "101", 4, 16625),
                          channel("BSabc", 2, 300, "abc", 4, 16625)};
    scope->read(getChannelListProvider(WaveSource::BS)).set(bs);
    settle();
    ASSERT_EQ(channels()->panels().size(), 4);
    // On the TV edition the panels follow the window's scale.
    EXPECT_EQ(channels()->columns(),
              tv() ? home::channelGridColumns(1000, 186 * ui::sizeRatio(channels())) : 8);
    // No build asks for another: idle stays idle.
    const int builds = channels()->builds();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(channels()->builds(), builds);
    view->scrollArea()->ensureWidgetVisible(channels(), 0, 0);
    settle();
    shot(view.get(), "channel_list_feed");

    // The shared channel's panel plays the carrying service.
    home::ChannelPanelWidget* panel = nullptr;
    for (auto* p : channels()->panels())
        if (p->nameText() == "総合2") panel = p;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->numberText(), "012");
    panel->click();
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].isLive);
    EXPECT_EQ(played[0].url, "http://127.0.0.1:8000/live/1024");
    EXPECT_EQ(played[0].liveId, "key-1024");
    EXPECT_EQ(played[0].waveSource, WaveSource::TR);
    EXPECT_EQ(played[0].urlList.size(), 4);

    // BS, in channel-number order; a wave pressed again changes nothing else.
    channels()->waveButtons()[1]->click();
    EXPECT_EQ(channels()->selectedWave(), WaveSource::BS);
    EXPECT_EQ(channelNames(channels()->shownChannels()), (QStringList{"BSabc", "BS101", "BS211"}));
    channels()->waveButtons()[1]->click();
    EXPECT_EQ(channelNames(channels()->shownChannels()), (QStringList{"BSabc", "BS101", "BS211"}));
    settle();
    shot(channels(), "channel_list_bs");

    // A window narrower than a panel: one column.
    view->resize(100, 1000);
    settle();
    EXPECT_EQ(channels()->columns(),
              tv() ? home::channelGridColumns(100, 186 * ui::sizeRatio(channels())) : 1);
    for (auto* p : channels()->panels()) EXPECT_GT(p->width(), 0);
}

TEST_P(FeedSectionsTest, AChannelWhoseProgrammeIsCarriedElsewhereIsNotInTheGrid) {
    make();
    // (A service the simulated tuner does not have, so no earlier look-up is kept.) The guide
    // has 民放A's programme on air, carried from service 5.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    dovur::v1::VideoEPGInfo e;
    e.set_eventid(9);
    e.set_title("共有番組");
    e.set_wavetype(1);
    e.mutable_stream()->set_krnetworkid(32100);
    e.mutable_stream()->set_krtsid(32100);
    e.mutable_stream()->set_krserviceid(1409);
    e.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(now.toSecsSinceEpoch() - 600 +
                                                                   9 * 3600);
    e.mutable_epgbase()->mutable_scheduledendtime()->set_seconds(now.toSecsSinceEpoch() + 600 +
                                                                 9 * 3600);
    e.mutable_epgbase()->set_referserviceid(5);
    store::EpgGuideStore guide(store::DatabaseService::instance().database());
    guide.saveEpgsIfChanged(store::channelIndex(32100, 1409),
                            {store::convertToVideoEPGInfoEntity(e)}, now.addSecs(-3600));
    scope->read(getKRChannelListProvider(WaveSource::TR)).set({});
    scope->read(getChannelListProvider(WaveSource::TR))
        .set({channel("総合1", 0, 1024, "011"), channel("民放A", 0, 1409, "041", 32100, 32100)});
    settle();
    EXPECT_EQ(channelNames(channels()->shownChannels()), (QStringList{"総合1"}));
}

TEST_P(FeedSectionsTest, TheSimulatedServicesFillTheFeed) {
    make();
    // The feed's own fetch: the vendor's lists name the simulated tuner's programmes.
    ASSERT_TRUE(waitUntil(
        [&] {
            clock->advance(1s);
            const auto& lists = scope->read(store::specialListController).value().lists;
            return !lists.isEmpty() && lists.first().searchCompleted() &&
                   !special()->shownPrograms().isEmpty() &&
                   view->recRankingSection()->cards().size() == 10;
        },
        60s));
    // The one a week ahead is not offered (it airs on today's weekday).
    const auto& all = scope->read(store::specialListController).value().lists.first().programs;
    ASSERT_EQ(all.size(), 4);
    EXPECT_FALSE(names(special()->shownPrograms()).contains(all[3].name));
    EXPECT_TRUE(names(special()->shownPrograms()).contains(all[2].name));
    EXPECT_FALSE(special()->logo()->fileName().isEmpty());
    EXPECT_FALSE(channels()->panels().isEmpty());
    view->resize(view->width(), 2600);
    settle();
    shot(view->scrollArea()->widget(), "feed_from_simulators");
}

INSTANTIATE_TEST_SUITE_P(Editions, FeedSectionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

}  // namespace
}  // namespace korvane::test
