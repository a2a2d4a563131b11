// The feed's recording rows and genre grid as a person uses them: which recordings each row
// lists, what a card shows and offers, what a click and a hold play, each running recording's
// card stopping its own recording on the simulated tuner, and the grid's columns, chips and
// series page, on the desktop and the TV editions.

#include "../library/library_fixture.h"
#include "app/base64_image.h"
#include "home/home_core_view.h"
#include "home/home_section_fullcontent.h"
#include "home/home_section_playing_contents.h"
#include "home/home_section_recently_contents.h"
#include "home/large_content_card.h"
#include "home/ranking_info_card.h"
#include "reservations/record_helper.h"
#include "ui/horizontal_scroll_buttons.h"
#include "ui/scroll_into_view.h"

#include <QtTest/qtestspontaneevent.h>
#include <QLabel>
#include <QListView>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

#include <functional>

namespace {

using home::HomeCoreView;
using home::HomeCoreViewParams;
using home::HomeSectionContentRow;
using home::LargeContentCard;
using home::LargeContentCardVariant;
using ui::PopupMenuOption;

const QDateTime kBase = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

struct Rec {
    qint64 key = 1;
    QString title = QStringLiteral("番組");
    int hoursAgo = 1;
    std::optional<double> duration = 3600;
    std::optional<double> resume = std::nullopt;
    qint64 lastPlay = 0;
    std::optional<qint64> genre = std::nullopt;
    bool recording = false;
    bool unplayed = false;
    qint64 failRecordState = 0;
    qint64 source = 1;
};

QVariantMap mapOf(const Rec& r) {
    QVariantMap m{{"key", r.key},
                  {"title", r.title},
                  {"start_time", kBase.addSecs(-3600 * r.hoursAgo)},
                  {"end_time", kBase.addSecs(-3600 * r.hoursAgo + 1800)},
                  {"target_uri", QStringLiteral("http://127.0.0.1:1/rec/%1").arg(r.key)},
                  {"source", r.source},
                  {"service_id", 1024},
                  {"channel_name", "テスト局"},
                  {"last_playing_time", r.lastPlay}};
    if (r.duration) m.insert("target_duration", qint64(*r.duration));
    if (r.resume) m.insert("resume_position", qint64(*r.resume));
    if (r.genre) m.insert("genre", *r.genre);
    if (r.failRecordState) m.insert("failRecordState", r.failRecordState);
    VideoItemProp origin;
    origin.set_title(r.title.toStdString());
    origin.set_krrecordingstate(r.recording);
    origin.set_krviewingstate(r.unplayed ? VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED
                                         : VIDEO_ITEM_KR_VIEWING_STATE_PLAYED);
    m.insert("origin", QVariant::fromValue(origin));
    return m;
}

// A wheel turned over a widget as the window system delivers it: it goes on to the parents
// until one takes it.
void turnWheel(QWidget* over, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent e(at, over->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(over, &e);
    test::settle();
}

QList<qint64> keysOf(const QList<QVariantMap>& list) {
    QList<qint64> out;
    for (const auto& m : list) out << m.value("key").toLongLong();
    return out;
}

class HomeRowsTest : public LibraryViewTest {
  protected:
    void TearDown() override {
        home.clear();
        LibraryViewTest::TearDown();
    }
    // The feed in a page of the window's navigator, as the home view holds it.
    HomeCoreView* openFeed(int w = 1280, int h = 1000) {
        win = test::makeWindow(w, h);
        nav = new Navigator(win.get());
        nav->resize(w, h);
        nav->show();
        HomeCoreViewParams p;
        p.tunerUrl = address;
        p.onPlayContent = [this](const OpenPlayerRequest& r) { opened << r; };
        home = new HomeCoreView(*scope, std::move(p));
        nav->push(home);
        test::settle();
        return home;
    }
    // The test's own list in place of the tuner's. The feed's first load from the tuner ends
    // first: a page of it landing later would be merged into the test's list.
    void setList(const QList<Rec>& recs) {
        if (home && home->engine().loadsCompleted() < 1) waitFeedLoad();
        QList<QVariantMap> list;
        for (const Rec& r : recs) list << mapOf(r);
        scope->read(contentListProvider).set(list);
        test::settle();
    }
    // The feed scrolled to a section, the window grabbed.
    void shot(QWidget* section, const QString& name) {
        home->scrollArea()->ensureWidgetVisible(section, 0, 0);
        test::settle();
        test::saveShot(win.get(), name + (ui::isTv() ? "_tv" : "_desktop"));
    }
    void waitFeedLoad() {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return home->engine().loadsCompleted() >= 1 &&
                       scope->read(contentListProvider).value().size() == kRecordings;
            },
            30s));
        test::settle();
    }

    QPointer<HomeCoreView> home;
    QList<OpenPlayerRequest> opened;
};

// ---- list rules of the rows --------------------------------------------------------------

TEST_F(HomeRowsTest, TheBeingWatchedRowsRule) {
    openFeed();
    auto* row = home->playingSection();
    const struct {
        const char* name;
        QList<Rec> recs;
        QList<qint64> shown;
    } cases[] = {
        {"3600 s at 3545 left out, at 3500 shown",
         {{.key = 1, .duration = 3600, .resume = 3545},
          {.key = 2, .duration = 3600, .resume = 3500}},
         {2}},
        {"300 s at 275 out, at 260 in",
         {{.key = 1, .duration = 300, .resume = 275}, {.key = 2, .duration = 300, .resume = 260}},
         {2}},
        {"no duration is in", {{.key = 7, .duration = std::nullopt, .resume = 10}}, {7}},
        {"equal play times: newest broadcast first",
         {{.key = 1, .hoursAgo = 5, .resume = 10, .lastPlay = 100},
          {.key = 2, .hoursAgo = 2, .resume = 10, .lastPlay = 100},
          {.key = 3, .hoursAgo = 9, .resume = 10, .lastPlay = 200}},
         {3, 2, 1}},
        {"none qualifying", {{.key = 1, .resume = std::nullopt}, {.key = 2, .resume = 0}}, {}},
    };
    for (const auto& c : cases) {
        setList(c.recs);
        EXPECT_EQ(keysOf(row->list()), c.shown) << c.name;
        EXPECT_EQ(row->isEmptySection(), c.shown.isEmpty()) << c.name;
        // No section and no title: the row takes no space.
        if (c.shown.isEmpty()) {
            EXPECT_EQ(row->sizeHint().height(), 0) << c.name;
        }
    }
    // 31 give 30, the 31st by order left out.
    QList<Rec> many;
    for (int i = 0; i < 31; ++i) many << Rec{.key = i + 1, .resume = 10, .lastPlay = 1000 - i};
    setList(many);
    ASSERT_EQ(row->list().size(), 30);
    EXPECT_FALSE(keysOf(row->list()).contains(31));
}

TEST_F(HomeRowsTest, TheRecentRowIsTheThirtyNewestAndEachListIsWorkedOutOncePerTurn) {
    openFeed();
    auto* row = home->recentlySection();
    QList<Rec> many;
    for (int i = 0; i < 31; ++i) many << Rec{.key = i + 1, .hoursAgo = 31 - i};
    setList(many);
    ASSERT_EQ(row->list().size(), 30);
    EXPECT_EQ(row->list().first().value("key").toLongLong(), 31);
    EXPECT_FALSE(keysOf(row->list()).contains(1));
    // Ten changes in one turn of the loop: one list.
    const int before = row->derivations();
    const int gridBefore = home->fullContentsSection()->derivations();
    for (int i = 0; i < 10; ++i) {
        auto m = mapOf(many[i]);
        m.insert("resume_position", 20 + i);
        scope->read(contentListProvider).updateEntry(m);
    }
    test::settle();
    EXPECT_EQ(row->derivations(), before + 1);
    // The grid reads no resume position: it puts the changed ones in place.
    EXPECT_LE(home->fullContentsSection()->derivations(), gridBefore + 1);
    // The last recording of a row deleted: the section goes at once.
    setList({{.key = 5, .resume = 100}});
    EXPECT_FALSE(home->playingSection()->isEmptySection());
    scope->read(contentListProvider).removeItem(5);
    test::settle();
    EXPECT_TRUE(home->playingSection()->isEmptySection());
    EXPECT_TRUE(home->recentlySection()->isEmptySection());
}

// Each change of the recordings list is put into the rows from the recordings it changed:
// the rows come out as the rules over the whole list give them, and only a change that takes
// a shown recording out or changes what the rule reads of it works a row out again.
TEST_F(HomeRowsTest, TheRowsFollowEachChangeAsTheRulesOverTheWholeListGiveThem) {
    openFeed();
    auto* recent = home->recentlySection();
    auto* playing = home->playingSection();
    QList<Rec> recs;
    // 40 recordings, the even ones being watched (the row of 20 is not full), the newest last.
    for (int i = 0; i < 40; ++i)
        recs << Rec{.key = i + 1,
                    .hoursAgo = 100 - i,
                    .resume = i % 2 ? std::optional<double>(60) : std::nullopt,
                    .lastPlay = 1000 + i};
    auto& list = scope->read(contentListProvider);
    auto rec = [&](qint64 key) { return mapOf(recs[key - 1]); };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool reworked;  // whether a row is worked out again
    };
    const std::vector<Step> steps{
        {"a picture for a shown recording",
         [&] {
             auto m = rec(40);
             m.insert("thumbnail_base64", "AAAA");
             list.updateEntry(m);
         },
         false},
        {"a picture for one not shown",
         [&] {
             auto m = rec(3);
             m.insert("thumbnail_base64", "AAAA");
             list.updateEntry(m);
         },
         false},
        {"a new newest recording, being watched",
         [&] { list.addItem(mapOf({.key = 41, .hoursAgo = 1, .resume = 60, .lastPlay = 5000})); },
         false},
        {"an old one started again comes first in the watched row",
         [&] {
             auto m = rec(2);
             m.insert("last_playing_time", 9000);
             list.updateEntry(m);
         },
         false},
        {"a page: one older, one newer than all",
         [&] {
             list.mergeList({mapOf({.key = 42, .hoursAgo = 500}),
                             mapOf({.key = 43, .hoursAgo = 0, .resume = 30, .lastPlay = 1})});
         },
         false},
        {"one not shown deleted", [&] { list.removeItems({5}); }, false},
        {"a shown one deleted", [&] { list.removeItems({41}); }, true},
    };
    setList(recs);
    for (const Step& step : steps) {
        const int before = recent->derivations() + playing->derivations();
        step.change();
        test::settle();
        const auto& all = list.value();
        EXPECT_EQ(keysOf(recent->list()),
                  keysOf(store::content_list_helper::recentlyRecordedList(all)))
            << step.name;
        EXPECT_EQ(keysOf(playing->list()),
                  keysOf(store::content_list_helper::currentlyWatchingList(all)))
            << step.name;
        EXPECT_EQ(recent->derivations() + playing->derivations() > before, step.reworked)
            << step.name;
        // Every card shows its row's own recording.
        for (qsizetype i = 0; i < recent->cards().size(); ++i)
            EXPECT_TRUE(recent->cards()[i]->item().isSharedWith(recent->list()[i])) << step.name;
    }
}

// ---- what a card shows and offers ----------------------------------------------------------

TEST(LargeContentCardLook, FallbacksAndTheMajorGenre) {
    const struct {
        const char* name;
        Rec rec;
        QString channelLine;
        double progress;
        int wave;
    } cases[] = {
        {"no genre is undefined, not news", {.genre = std::nullopt}, "テスト局  |  未定義", 0, 0},
        {"genre bits without the genre flag", {.genre = 0x01}, "テスト局  |  未定義", 0, 0},
        {"a real news code", {.genre = 0x01000001}, "テスト局  |  ニュース／報道", 0, 0},
        {"source 5 is terrestrial", {.source = 5}, "テスト局  |  未定義", 0, 0},
        {"BS", {.source = 2}, "テスト局  |  未定義", 0, 1},
        {"resume past the end is full",
         {.duration = 100, .resume = 300},
         "テスト局  |  未定義",
         1,
         0},
        {"no duration is empty",
         {.duration = std::nullopt, .resume = 30},
         "テスト局  |  未定義",
         0,
         0},
        {"half", {.duration = 100, .resume = 50}, "テスト局  |  未定義", 0.5, 0},
    };
    for (const auto& c : cases) {
        const auto l = home::largeContentCardLook(mapOf(c.rec), LargeContentCardVariant::large);
        EXPECT_EQ(l.channelLine, c.channelLine) << c.name;
        EXPECT_DOUBLE_EQ(l.progress, c.progress) << c.name;
        EXPECT_EQ(l.wave, c.wave) << c.name;
    }
    QVariantMap untitled = mapOf({});
    untitled.remove("title");
    EXPECT_EQ(home::largeContentCardLook(untitled, LargeContentCardVariant::large).title,
              "(未設定)");
    EXPECT_EQ(home::largeContentCardLook(untitled, LargeContentCardVariant::compact).title, "");
    QVariantMap bad = mapOf({});
    bad.insert("thumbnail", "not base64 at all ###");
    bad.insert("thumbnail_valid", true);
    bad.insert("resume_position", "soon");
    EXPECT_DOUBLE_EQ(home::largeContentCardLook(bad, LargeContentCardVariant::large).progress, 0);
}

TEST(LargeContentCardMenu, PlayRowsOnlyWhenPlayableAndDetailsWithTheirError) {
    using O = PopupMenuOption;
    const ui::LikeBadgeState unfetched{};
    const ui::LikeBadgeState fetched{true, false, 3};
    auto look = [](Rec r) {
        return home::largeContentCardLook(mapOf(r), LargeContentCardVariant::large);
    };
    const struct {
        const char* name;
        Rec rec;
        ui::LikeBadgeState likes;
        bool tv;
        QList<O> rows;
    } cases[] = {
        {"desktop, likes not fetched: no like row",
         {},
         unfetched,
         false,
         {O::playFromStart, O::highlightPlay, O::protectContents, O::deleteContents,
          O::showProgramDetails}},
        {"desktop, fetched",
         {},
         fetched,
         false,
         {O::like, O::playFromStart, O::highlightPlay, O::protectContents, O::deleteContents,
          O::showProgramDetails}},
        {"unplayable: no play rows",
         {.duration = 0},
         fetched,
         false,
         {O::like, O::protectContents, O::deleteContents, O::showProgramDetails}},
        {"failRecordState alone: the desktop's details carry the error",
         {.failRecordState = 4},
         unfetched,
         false,
         {O::playFromStart, O::highlightPlay, O::protectContents, O::deleteContents,
          O::showProgramDetailsWithError}},
        {"failRecordState alone: the TV's details are plain",
         {.failRecordState = 4},
         unfetched,
         true,
         {O::showContent, O::playFromStart, O::highlightPlay, O::protectContents, O::deleteContents,
          O::showProgramDetails}},
        {"recording: stop",
         {.recording = true},
         fetched,
         true,
         {O::like, O::showContent, O::stopRecording, O::playFromStart, O::highlightPlay,
          O::protectContents, O::deleteContents, O::showProgramDetails}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(home::largeContentCardMenu(look(c.rec), c.likes, c.tv), c.rows) << c.name;
    EXPECT_TRUE(look({.failRecordState = 4}).hasError);
}

// ---- the rows over the simulated tuner ---------------------------------------------------------

class HomeRowsEditions : public HomeRowsTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        HomeRowsTest::SetUp();
        if (GetParam()) edition.emplace(EditionScope::tv());
    }
    void TearDown() override {
        HomeRowsTest::TearDown();
        edition.reset();
    }
    std::optional<EditionScope> edition;
};

TEST_P(HomeRowsEditions, RowsFillAfterTheLoadAndPlayThroughTheFeed) {
    openFeed(GetParam() ? 1600 : 1280, 1000);
    waitFeedLoad();
    auto* recent = home->recentlySection();
    auto* playing = home->playingSection();
    ASSERT_EQ(recent->list().size(), 30);
    EXPECT_FALSE(playing->isEmptySection());
    EXPECT_TRUE(home->visibleSections().contains("HomeSectionRecentlyContents"));
    ASSERT_FALSE(recent->cards().isEmpty());
    // Only the cards in view (and the next) are built.
    EXPECT_LT(recent->cards().size(), 30);
    if (getenv("I44_DEBUG")) {
        std::fprintf(stderr, "row h %d strip %dx%d buttons %d section %d stride %d\n",
                     recent->row()->height(), recent->row()->widget()->width(),
                     recent->row()->widget()->height(), recent->rowButtons()->height(),
                     recent->height(), recent->stride());
        for (auto* c : recent->cards())
            std::fprintf(stderr, "card %d,%d %dx%d vis %d\n", c->x(), c->y(), c->width(),
                         c->height(), c->isVisible());
        for (auto* w : recent->row()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            std::fprintf(stderr, "child %s %s %d,%d %dx%d\n", w->metaObject()->className(),
                         qPrintable(w->objectName()), w->x(), w->y(), w->width(), w->height());
    }
    shot(recent, "home_recent_row");
    shot(playing, "home_playing_row");

    // A running recording missing from the ranking: the recording mark and "0" viewers, never
    // the new mark.
    LargeContentCard* running = recent->cards()[0];
    ASSERT_TRUE(running->look().recording);
    auto& ranking = scope->read(dovPresentProgramsUnifiedRankingProvider);
    ranking.set({});
    test::settle();
    EXPECT_EQ(running->viewerText(), "0");
    EXPECT_FALSE(running->liveEntry().has_value());
    EXPECT_FALSE(running->showsNewMark());
    // With its channel in the ranking: that entry's viewers.
    dovur::v1::VideoEPGInfo epg;
    epg.mutable_stream()->set_krserviceid(running->look().serviceId);
    const RankingInfo entry{{"epgInfo", QVariant::fromValue(epg)},
                            {"waveSource", running->look().wave},
                            {"title", "x"},
                            {"count", 1520}};
    ranking.set({{running->look().wave == 0 ? kRankingTrKey : kRankingBsCsKey, {entry}}});
    test::settle();
    EXPECT_EQ(running->viewerText(), "1520");

    if (!GetParam()) {
        // A click plays from the resume position with the row as its zapping list.
        LargeContentCard* card = recent->cards()[2];
        ASSERT_TRUE(card->look().playable);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 40));
        test::settle();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isResumePlay);
        EXPECT_FALSE(opened[0].isHighlightPlayback);
        EXPECT_FALSE(opened[0].isLive);
        EXPECT_EQ(opened[0].urlList.size(), 30);
        EXPECT_EQ(keysOf(opened[0].urlList), keysOf(recent->list()));
        EXPECT_EQ(opened[0].keyId, card->item().value("key").toString());
        // A hold plays the highlights, from their start.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, 40));
        ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }));
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, 40));
        test::settle();
        ASSERT_EQ(opened.size(), 2);
        EXPECT_TRUE(opened[1].isHighlightPlayback);
        EXPECT_FALSE(opened[1].isResumePlay);
        // The menu's highlight row: from their start too.
        card->runOption(PopupMenuOption::highlightPlay);
        ASSERT_EQ(opened.size(), 3);
        EXPECT_TRUE(opened[2].isHighlightPlayback);
        EXPECT_FALSE(opened[2].isResumePlay);
        // The compact row hands over its own list.
        playing->cards()[0]->runOption(PopupMenuOption::playFromStart);
        ASSERT_EQ(opened.size(), 4);
        EXPECT_FALSE(opened[3].isResumePlay);
        EXPECT_EQ(keysOf(opened[3].urlList), keysOf(playing->list()));
    } else {
        // On TV a press opens the action menu with "再生する" focused.
        LargeContentCard* card = recent->cards()[1];
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        test::settle();
        ASSERT_TRUE(card->actionMenu()->isOpen());
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "再生する");
        test::saveShot(win.get(), "home_recent_menu_tv");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        test::settle();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isResumePlay);
    }
}

TEST_P(HomeRowsEditions, AnUnplayableCardSaysWhyAndTheLikeRowWaitsForTheLikes) {
    openFeed(GetParam() ? 1600 : 1280, 1000);
    waitFeedLoad();
    // A failed recording that cannot be played, newest of all so that its card is built.
    QVariantMap failed = mapOf({.key = 999001, .duration = 0, .failRecordState = 4});
    QDateTime newest;
    for (const auto& m : scope->read(contentListProvider).value())
        newest = std::max(newest, m.value("start_time").toDateTime());
    failed.insert("start_time", newest.addSecs(3600));
    scope->read(contentListProvider).addItem(failed);
    test::settle();
    auto* card = home->recentlySection()->cards()[0];
    ASSERT_EQ(card->item().value("key").toLongLong(), 999001);
    EXPECT_FALSE(card->menuOptions().contains(PopupMenuOption::playFromStart));
    EXPECT_FALSE(card->menuOptions().contains(PopupMenuOption::highlightPlay));
    if (!card->likeState().isFetched) {
        EXPECT_FALSE(card->menuOptions().contains(PopupMenuOption::like));
    }
    card->runOption(PopupMenuOption::showContent);
    EXPECT_TRUE(test::waitUntil([&] { return dialog() && dialog()->isVisible(); }));
    EXPECT_TRUE(dialogTexts().contains("OK"));
    EXPECT_TRUE(opened.isEmpty());
    test::saveShot(win.get(),
                   QStringLiteral("home_unplayable_%1").arg(GetParam() ? "tv" : "desktop"));
    pressDialogOk();
    EXPECT_TRUE(opened.isEmpty());
    // A recording of the tuner: once its likes are known the like row comes.
    auto* known = home->recentlySection()->cards()[1];
    ASSERT_TRUE(test::waitUntil([&] { return known->likeState().isFetched; }, 20s));
    EXPECT_TRUE(known->menuOptions().contains(PopupMenuOption::like));
}

TEST_P(HomeRowsEditions, TwoRecordingsRunningEachCardStopsItsOwn) {
    openFeed(GetParam() ? 1600 : 1280, 1000);
    waitFeedLoad();
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    const reservations::ScheduleRef ref{scope.get(), reader};
    test::awaitVoid(reservations::updateRecordScheduleList(address, ref));
    auto* recent = home->recentlySection();
    ASSERT_GE(recent->cards().size(), 2);
    ASSERT_TRUE(recent->cards()[0]->look().recording);
    ASSERT_TRUE(recent->cards()[1]->look().recording);
    QStringList stopped;
    for (int i : {1, 0}) {
        LargeContentCard* card = recent->cards()[i];
        ASSERT_TRUE(card->menuOptions().contains(PopupMenuOption::stopRecording));
        const int before = int(tuner->callsTo("FuncXSRDeleteRecordSchedule").size());
        card->runOption(PopupMenuOption::stopRecording);
        ASSERT_TRUE(waitDialogText("録画を停止します、よろしいですか？"));
        pressDialogOk();
        ASSERT_TRUE(test::waitUntil(
            [&] { return tuner->callsTo("FuncXSRDeleteRecordSchedule").size() == before + 1; }));
        stopped << tuner->callsTo("FuncXSRDeleteRecordSchedule").last().request;
        ASSERT_TRUE(waitDialogText("録画を停止しました"));
        pressDialogOk();
        test::awaitVoid(reservations::updateRecordScheduleList(address, ref));
    }
    // Each card's own running reservation: the second card's first, then the first card's.
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_NE(stopped[0], stopped[1]);
    EXPECT_TRUE(stopped[0].contains("9001") || stopped[0].contains("9002"));
    EXPECT_TRUE(stopped[1].contains("9001") || stopped[1].contains("9002"));
}

// ---- the genre grid ---------------------------------------------------------------------------

TEST_F(HomeRowsTest, TheGridsColumnsChipsAndFallbacks) {
    openFeed();
    auto* grid = home->fullContentsSection();
    // Seven series: columns [0, 1, 2], [3, 4, 5], [6, empty, empty].
    QList<Rec> seven;
    for (int i = 0; i < 7; ++i)
        seven << Rec{.key = i + 1,
                     .title = QStringLiteral("シリーズ%1号").arg(QChar(u'A' + i)),
                     .hoursAgo = i + 1};
    setList(seven);
    ASSERT_EQ(grid->groups().size(), 7u);
    EXPECT_EQ(grid->grid()->columnCount(), 3);
    const int expected[3][3] = {{0, 3, 6}, {1, 4, -1}, {2, 5, -1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(grid->grid()->groupAt(r, c), expected[r][c]);
    // The view puts them there: group i in row i mod 3, one column per three.
    for (int i = 0; i < 7; ++i) {
        const QRect rect = grid->grid()->visualRect(grid->grid()->model()->index(i, 0));
        EXPECT_EQ(rect.top() / home::GroupedItemButton::kCellHeight, i % 3) << i;
        EXPECT_EQ(rect.left() / home::GroupedItemButton::kColumnWidth, i / 3) << i;
    }

    // Codes 0x01000001 and 0x01000064: "すべて", "ニュース／報道", "映画" in first-seen order.
    setList({{.key = 1, .hoursAgo = 3, .genre = 0x01000001},
             {.key = 2, .hoursAgo = 2, .genre = 0x01000064},
             {.key = 3, .hoursAgo = 1, .genre = 0x01000001}});
    QStringList labels;
    for (const auto& c : grid->chipRow()->chips()) labels << c.label;
    EXPECT_EQ(labels, (QStringList{"すべて", "ニュース／報道", "映画"}));
    // The grid's own chips: 35 high, the first 16 in, the others 12 apart, the selected one
    // bold; a click selects its genre.
    const auto buttons = grid->chipRow()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(grid->chipRow()->height(), 35);
    EXPECT_EQ(buttons[0]->x(), 16);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->height(), 35) << i;
        EXPECT_EQ(buttons[i]->font().pixelSize(), 14) << i;
        EXPECT_EQ(buttons[i]->font().weight(), i == 0 ? QFont::Bold : QFont::Normal) << i;
        if (i > 0) {
            EXPECT_EQ(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 12) << i;
        }
    }
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    test::settle();
    EXPECT_EQ(grid->selectedGenre(), 6);
    ASSERT_EQ(grid->groups().size(), 1u);
    EXPECT_EQ(grid->chipRow()->buttons()[2]->font().weight(), QFont::Bold);
    grid->selectGenre(home::kAllGenres);
    // The provider's list is sorted as a copy: its order stays.
    EXPECT_EQ(keysOf(scope->read(contentListProvider).value()), (QList<qint64>{1, 2, 3}));

    // Majors 12 and 14: two "未定義" chips, each selecting its own.
    setList({{.key = 1, .title = "甲", .genre = 0x010000C0},
             {.key = 2, .title = "乙", .genre = 0x010000E0},
             {.key = 3, .title = "丙", .genre = std::nullopt}});
    const auto chips = grid->chipRow()->chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[1].label, "未定義");
    EXPECT_EQ(chips[2].label, "未定義");
    grid->selectGenre(chips[1].value);
    ASSERT_EQ(grid->groups().size(), 1u);
    EXPECT_EQ(grid->groups()[0].second[0].value("key").toLongLong(), 1);
    grid->selectGenre(chips[2].value);
    ASSERT_EQ(grid->groups().size(), 1u);
    EXPECT_EQ(grid->groups()[0].second[0].value("key").toLongLong(), 2);
    // A recording without a genre is "未定義" (15), not news.
    grid->selectGenre(chips[3].value);
    EXPECT_EQ(chips[3].value, 15);
    EXPECT_EQ(grid->groups()[0].second[0].value("key").toLongLong(), 3);
    grid->selectGenre(home::kAllGenres);

    // A 25-character newest title: 19 characters and "...", "3件".
    const QString longTitle = QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねの");
    ASSERT_EQ(longTitle.size(), 25);
    setList({{.key = 1, .title = longTitle, .hoursAgo = 1},
             {.key = 2, .title = longTitle, .hoursAgo = 2},
             {.key = 3, .title = longTitle, .hoursAgo = 3}});
    ASSERT_EQ(grid->groups().size(), 1u);
    const QModelIndex first = grid->grid()->model()->index(0, 0);
    EXPECT_EQ(first.data(home::GroupedItemModel::titleRole).toString(), longTitle.left(19) + "...");
    EXPECT_EQ(first.data(home::GroupedItemModel::countRole).toInt(), 3);

    // No recordings: the title and "録画番組がありません。", no chips, no grid.
    setList({});
    EXPECT_TRUE(grid->emptyLabel()->isVisible());
    EXPECT_EQ(grid->emptyLabel()->text(), "録画番組がありません。");
    EXPECT_FALSE(grid->gridButtons()->isVisible());
    EXPECT_FALSE(grid->chipRow()->isVisible());
}

TEST_F(HomeRowsTest, AVerticalWheelOverTheGridScrollsTheFeed) {
    openFeed(1280, 700);
    // The feed's own load first, so that it does not replace the list below.
    waitFeedLoad();
    QList<Rec> many;
    for (int i = 0; i < 60; ++i)
        many << Rec{.key = i + 1, .title = QStringLiteral("連続番組%1").arg(i), .hoursAgo = i + 1};
    setList(many);
    auto* section = home->fullContentsSection();
    QScrollBar* feed = home->scrollArea()->verticalScrollBar();
    QScrollBar* grid = section->grid()->horizontalScrollBar();
    ASSERT_GT(grid->maximum(), 0);
    // The grid in view, the feed and the grid both free to move either way.
    home->scrollArea()->ensureWidgetVisible(section->grid(), 0, 0);
    ASSERT_GT(feed->maximum(), 0);
    feed->setValue(feed->maximum() / 2);
    grid->setValue(grid->maximum() / 2);
    test::settle();
    QWidget* over = section->grid()->viewport();
    const struct {
        const char* name;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        int feedMoves;  // -1 up, 0 stays, 1 down
        int gridMoves;  // -1 left, 0 stays, 1 right
    } cases[] = {
        {"down scrolls the page", {0, -120}, {}, 1, 0},
        {"up scrolls the page", {0, 120}, {}, -1, 0},
        {"sideways scrolls the grid", {-120, 0}, {}, 0, 1},
        {"Shift and the wheel scroll the grid", {0, 120}, Qt::ShiftModifier, 0, -1},
    };
    for (const auto& c : cases) {
        const int feedBefore = feed->value();
        const int gridBefore = grid->value();
        turnWheel(over, c.angle, c.modifiers);
        auto sign = [](int d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
        EXPECT_EQ(sign(feed->value() - feedBefore), c.feedMoves) << c.name;
        EXPECT_EQ(sign(grid->value() - gridBefore), c.gridMoves) << c.name;
    }
    // A grid at its end hands a sideways wheel on instead of holding it.
    grid->setValue(grid->maximum());
    QWheelEvent atEnd(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(-120, 0),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &atEnd);
    EXPECT_FALSE(atEnd.isAccepted());
}

TEST_P(HomeRowsEditions, AFocusedCardGrowsAndComesIntoView) {
    const bool tv = GetParam();
    openFeed(tv ? 1600 : 1280, 1000);
    // The feed's own load first, so that it does not replace the list below.
    waitFeedLoad();
    QList<Rec> many;
    for (int i = 0; i < 30; ++i) many << Rec{.key = i + 1, .hoursAgo = i + 1, .resume = 600};
    setList(many);
    auto* row = home->recentlySection();
    QScrollBar* bar = row->row()->horizontalScrollBar();
    const int viewW = row->row()->viewport()->width();
    const int last = std::min<int>(int(row->cards().size()) - 1, viewW / row->stride());
    ASSERT_GE(last, 2);
    auto settled = [](LargeContentCard* c) {
        return test::waitUntil(
            [c] { return c->scaleAnimation()->state() == QAbstractAnimation::Stopped; });
    };
    LargeContentCard* card = row->cards()[1];
    const QRect box = card->boxGeometry();
    // At rest the card spans its box and the outline's room around it.
    const QRect resting = card->geometry();
    EXPECT_TRUE(resting.contains(box));
    if (!tv) {
        // A click focuses the desktop card without growing it.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, 40));
        test::settle();
        EXPECT_TRUE(card->hasFocus());
        EXPECT_FALSE(card->isGrown());
        EXPECT_EQ(card->geometry(), resting);
        card->clearFocus();
    }
    // The keyboard's (or the remote's) focus grows it to 1.05 about its centre.
    const int thumbW = card->thumbnailImage()->width();
    card->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(card->isGrown());
    ASSERT_TRUE(settled(card));
    EXPECT_DOUBLE_EQ(card->scale(), 1.05);
    EXPECT_TRUE(card->geometry().contains(resting));
    EXPECT_GT(card->geometry().height(), resting.height());
    // The row has room for it above and below.
    EXPECT_GE(card->geometry().top(), 0);
    EXPECT_LE(card->geometry().bottom(), row->row()->widget()->height() - 1);
    // The picture grows with it.
    EXPECT_NEAR(card->thumbnailImage()->width(), thumbW * 1.05, 1.5);
    home->scrollArea()->ensureWidgetVisible(row, 0, 0);
    test::settle();
    test::saveShot(win.get(), tv ? "home_card_focus_tv" : "home_card_focus_desktop");
    // The focus moves on: the first card shrinks back to its place, the next one grows.
    LargeContentCard* next = row->cards()[last];
    const QRect nextBox = next->boxGeometry();
    const QRect nextResting = next->geometry();
    ASSERT_TRUE(
        test::waitUntil([&] { return bar->findChildren<QPropertyAnimation*>().isEmpty(); }));
    const int before = bar->value();
    next->setFocus(Qt::TabFocusReason);
    if (tv) {
        // The row glides (it has not jumped yet) until the card stands a third of the way in.
        EXPECT_EQ(bar->value(), before);
        const int target = ui::alignedScrollValue(nextResting.left(), nextResting.width(), viewW,
                                                  0.35, bar->maximum());
        ASSERT_NE(target, before);
        EXPECT_TRUE(test::waitUntil([&] { return bar->value() == target; }));
    }
    ASSERT_TRUE(settled(card));
    ASSERT_TRUE(settled(next));
    EXPECT_FALSE(card->isGrown());
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
    EXPECT_EQ(card->geometry(), resting);
    EXPECT_TRUE(next->isGrown());
    EXPECT_TRUE(next->geometry().contains(nextBox));
}

TEST_P(HomeRowsEditions, TheGridsChipsAndTheFocusedGroupComeIntoView) {
    const bool tv = GetParam();
    openFeed(tv ? 1600 : 1280, 1000);
    // The feed's own load first, so that it does not replace the list below.
    waitFeedLoad();
    QList<Rec> many;
    for (int i = 0; i < 60; ++i)
        many << Rec{.key = i + 1,
                    .title = QStringLiteral("連続番組%1").arg(i),
                    .hoursAgo = i + 1,
                    .genre = 0x01000000 | ((i % 3) << 4)};
    setList(many);
    auto* section = home->fullContentsSection();
    const auto chips = section->chipRow()->buttons();
    ASSERT_EQ(chips.size(), 4);
    for (auto* chip : chips) {
        EXPECT_EQ(chip->height(), 35);
        // The TV's chips: 12 px, semi-bold whether selected or not.
        EXPECT_EQ(chip->font().pixelSize(), tv ? 12 : 14);
        if (tv) {
            EXPECT_EQ(chip->font().weight(), QFont::DemiBold);
        }
    }
    // Focus on a chip and a click keep the focus on the chosen one.
    chips[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chips[1], Qt::Key_Return);
    test::settle();
    EXPECT_EQ(section->selectedGenre(), 0);
    ASSERT_FALSE(section->chipRow()->buttons().isEmpty());
    EXPECT_TRUE(section->chipRow()->buttons()[1]->hasFocus());
    section->selectGenre(home::kAllGenres);
    shot(section, "home_full_contents_chips");
    if (!tv) return;
    // On the TV the focused group glides to a third of the way in.
    auto* grid = section->grid();
    QScrollBar* bar = grid->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    test::settle();
    bool glided = false;
    for (int column = 1; column <= 6; ++column) {
        const int before = bar->value();
        QTest::keyClick(grid, Qt::Key_Right);
        ASSERT_EQ(grid->currentIndex().row(), column * 3);
        const QRect cell = grid->visualRect(grid->currentIndex());
        const int target = ui::alignedScrollValue(cell.left() + before, cell.width(),
                                                  grid->viewport()->width(), 0.35, bar->maximum());
        if (target != before) {
            // Not a jump: the bar is where it was until the animation moves it.
            EXPECT_EQ(bar->value(), before);
            glided = true;
        }
        ASSERT_TRUE(test::waitUntil([&] { return bar->value() == target; })) << column;
    }
    EXPECT_TRUE(glided);
    home->scrollArea()->ensureWidgetVisible(section, 0, 0);
    test::settle();
    test::saveShot(win.get(), "home_full_contents_focus_tv");
    // A new recording regroups the grid: the focus keeps its place.
    const int place = grid->currentIndex().row();
    scope->read(contentListProvider)
        .addItem(mapOf({.key = 999, .title = "新番組", .hoursAgo = 200}));
    test::settle();
    EXPECT_EQ(section->groups().size(), 61u);
    EXPECT_EQ(grid->currentIndex().row(), place);
}

TEST_P(HomeRowsEditions, AGroupTappedInTheTitleViewListsExactlyThatGroup) {
    // The library was left in its title view.
    setCondition([](auto c) { return c.copyWith({}, {}, {}, ContentViewMode::title); });
    openFeed(GetParam() ? 1600 : 1280, 1000);
    waitFeedLoad();
    auto* grid = home->fullContentsSection();
    ASSERT_GT(grid->groups().size(), 3u);
    shot(grid, "home_full_contents");
    // A group with a recording that can be played, clicked where the view shows it.
    int pick = -1;
    for (int g = 0; g < int(grid->groups().size()) && pick < 0; ++g)
        for (const auto& m : grid->groups()[g].second)
            if (store::isPlayableContent(m) && !recording(m) && g < 9) pick = g;
    ASSERT_GE(pick, 0);
    const auto expected = keysOf(grid->groups()[pick].second);
    const QRect rect = grid->grid()->visualRect(grid->grid()->model()->index(pick, 0));
    QTest::mouseClick(grid->grid()->viewport(), Qt::LeftButton, {}, rect.center());
    test::settle();
    auto* page = qobject_cast<GroupDetailView*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(keysOf(page->rows()).size(), expected.size());
    QList<qint64> shown = keysOf(page->groupContents());
    std::sort(shown.begin(), shown.end());
    QList<qint64> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want);
    test::saveShot(win.get(),
                   QStringLiteral("home_group_page_%1").arg(GetParam() ? "tv" : "desktop"));
    // Its plays go through the feed's one request.
    auto* rows = page->list();
    const int playable = rowWhere(
        rows, [](const QVariantMap& m) { return store::isPlayableContent(m) && !recording(m); });
    ASSERT_GE(playable, 0);
    if (!GetParam()) {
        clickRow(rows, playable);
        ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
        EXPECT_TRUE(opened[0].isResumePlay);
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, HomeRowsEditions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

}  // namespace
