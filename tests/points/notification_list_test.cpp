// The notices list as a person uses it, desktop and TV, against the simulated notices app:
// the tabs and their marks, a press that marks read and opens the detail, the dates, the
// failures, and the rows built as they scroll into view.

#include "notices_fixture.h"

#include "core/app_preferences.h"
#include "points/notice_date.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace korvane;
using namespace korvane::points;
using korvane::test::EditionScope;
using korvane::test::noticeJson;
using korvane::test::NoticesPageTest;
using korvane::test::settle;
using korvane::test::waitUntil;

namespace {

// Runs each test twice, once per edition; the parameter is the environment itself.
class NoticesListTest : public NoticesPageTest, public ::testing::WithParamInterface<AppEnv> {
  protected:
    void SetUp() override {
        NoticesPageTest::SetUp();
        // The edition comes before the window, so that what is built in the window sees it.
        useEdition(GetParam());
        openWindow(GetParam().isTv ? QSize(1920, 1080) : QSize(1280, 800));
    }
    // Hides the base fixture's member of the same name, which holds the edition in force. In this
    // class the name means the suffix for the screenshots; the base's own methods still use the
    // member.
    [[nodiscard]] QString edition() const {
        return GetParam().isTv ? QStringLiteral("tv") : QStringLiteral("desktop");
    }
};

}  // namespace

TEST_P(NoticesListTest, TheTabsFollowTheCategories) {
    struct Case {
        const char* name;
        QJsonArray served;
        QStringList read;
        QStringList labels;
        std::vector<bool> marks;
        std::vector<QStringList> titles;
        int unreadCount;
    };
    // A campaign notice, read or not, adds the third tab, and with three tabs the first two labels
    // turn short. A notice without a category goes to the second tab. One with an unknown category
    // has no tab, yet it counts as unread.
    for (const Case& c : {
             Case{"empty", {}, {}, {"重要なお知らせ", "新着情報"}, {false, false}, {{}, {}}, 0},
             Case{"one read campaign",
                  {noticeJson("c1", "春のキャンペーン", "campaign")},
                  {"c1"},
                  {"重要", "新着", "キャンペーン"},
                  {false, false, false},
                  {{}, {}, {"春のキャンペーン"}},
                  0},
             Case{"no category",
                  {noticeJson("n1", "新機能のご案内")},
                  {},
                  {"重要なお知らせ", "新着情報"},
                  {false, true},
                  {{}, {"新機能のご案内"}},
                  1},
             Case{"no category beside a campaign",
                  {noticeJson("n1", "新機能のご案内"), noticeJson("c1", "春", "campaign"),
                   noticeJson("i1", "メンテナンス", "important")},
                  {"c1"},
                  {"重要", "新着", "キャンペーン"},
                  {true, true, false},
                  {{"メンテナンス"}, {"新機能のご案内"}, {"春"}},
                  2},
             Case{"an unknown category",
                  {noticeJson("x1", "どこにもない", "survey")},
                  {},
                  {"重要なお知らせ", "新着情報"},
                  {false, false},
                  {{}, {}},
                  1},
         }) {
        SCOPED_TRACE(c.name);
        serve(c.served);
        // Stored before the new scope exists, so that the fresh notices state starts out with
        // these ids as read.
        AppPreferences::instance().setReadNotificationIds(c.read);
        // The previous case's page has been popped by now. A page holds on to the scope it was
        // built with, so the scope must not be replaced under an open one.
        scope->dispose();
        scope = std::make_unique<ProviderScope>();
        auto* page = openList();
        EXPECT_FALSE(page->isShowingProgress());
        EXPECT_EQ(labels(page), c.labels);
        EXPECT_EQ(marks(page), c.marks);
        ASSERT_EQ(page->tabCount(), static_cast<int>(c.titles.size()));
        for (int t = 0; t < page->tabCount(); ++t) {
            // Reading the titles builds the tab's rows, which is fine for these short lists.
            EXPECT_EQ(titles(page->tabPage(t)), c.titles[static_cast<size_t>(t)]);
            // The text for an empty tab is set just where there are no rows; a tab with rows
            // reports an empty string.
            EXPECT_EQ(page->tabPage(t)->emptyText(), c.titles[static_cast<size_t>(t)].isEmpty()
                                                         ? NotificationListView::kEmptyText
                                                         : QString());
        }
        // The unknown category shows why this is checked apart from the marks: the count is 1
        // while neither tab is marked.
        EXPECT_EQ(notices().value().unreadCount(), c.unreadCount);
        if (QString(c.name) == "empty") shot("notices_list_empty_" + edition());
        // Closes the page before the next case disposes the scope it uses.
        nav->pop();
        settle();
    }
}

TEST_P(NoticesListTest, TheSelectedTabSurvivesAChangeOfTheTabCountWhileItExists) {
    // The campaign brings the third tab, and taking it away further down removes that tab again.
    serve({noticeJson("i1", "メンテナンス", "important"), noticeJson("c1", "春", "campaign")});
    auto* page = openList();
    ASSERT_EQ(page->tabCount(), 3);
    // The third tab, by its button (OK on the TV, a click on the desktop).
    if (GetParam().isTv) {
        page->tabBar()->tab(2)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(page->tabBar()->tab(2), Qt::Key_Return);
    } else {
        QTest::mouseClick(page->tabBar()->tab(2), Qt::LeftButton);
    }
    settle();
    // The controller and the pager keep an index each, so both are checked after every change.
    EXPECT_EQ(page->tabController()->index(), 2);
    EXPECT_EQ(page->pager()->currentIndex(), 2);

    serve({noticeJson("i1", "メンテナンス", "important")});
    refresh();
    ASSERT_EQ(page->tabCount(), 2);
    // Index 2 no longer exists with two tabs, so the selection falls back to the first tab, not to
    // the nearest one.
    EXPECT_EQ(page->tabController()->index(), 0);
    EXPECT_EQ(page->pager()->currentIndex(), 0);

    page->tabController()->animateTo(1);
    settle();
    serve({noticeJson("i1", "メンテナンス", "important"), noticeJson("c2", "夏", "campaign")});
    refresh();
    ASSERT_EQ(page->tabCount(), 3);
    // Index 1 exists before and after the third tab returns, so the selection stays although the
    // tabs and their labels change.
    EXPECT_EQ(page->tabController()->index(), 1);
    EXPECT_EQ(page->pager()->currentIndex(), 1);
    EXPECT_EQ(labels(page), (QStringList{"重要", "新着", "キャンペーン"}));
}

TEST_P(NoticesListTest, APressMarksTheNoticeReadBeforeTheDetailOpens) {
    serve({noticeJson("n1", "新機能のご案内", {}, "https://example.com/news", "本文です"),
           noticeJson("n2", "もうひとつ"), noticeJson("c1", "春", "campaign")});
    auto* page = openList();
    ASSERT_EQ(page->tabCount(), 3);
    page->tabController()->animateTo(1);
    settle();
    // The order is important, new, campaign: nothing important was served, and the other two tabs
    // each hold something unread.
    EXPECT_EQ(marks(page), (std::vector<bool>{false, true, true}));
    NotificationListButton* row = page->tabPage(1)->row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isUnread());
    // The key carries the notice's title and becomes empty once the notice is read, as checked
    // further down.
    EXPECT_EQ(row->unreadIconKey(), "notificationRowUnreadIcon_新機能のご案内");
    EXPECT_EQ(row->dateText(), "2025/03/07");
    EXPECT_TRUE(row->rowOptions().bottomBorder);
    // The last row of a tab has no line below it. The campaign notice lies in another tab, so the
    // second row is the last here.
    EXPECT_FALSE(page->tabPage(1)->row(1)->rowOptions().bottomBorder);
    EXPECT_EQ(row->height(), GetParam().isTv ? 128 : 64);
    shot("notices_list_three_tabs_" + edition());

    // When the mark is published, the list is still the current page and the mark is stored.
    QStringList storedAtMark;
    QWidget* currentAtMark = nullptr;
    notices().listen(window.get(), [&](const NotificationsState& s) {
        // Keeps the first state in which n1 is read and ignores later ones, which would find the
        // detail on top.
        if (!s.readIds.contains("n1") || currentAtMark != nullptr) return;
        storedAtMark = AppPreferences::instance().readNotificationIds();
        currentAtMark = nav->currentPage();
    });
    if (GetParam().isTv) {
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, Qt::Key_Return);
    } else {
        QTest::mouseClick(row, Qt::LeftButton);
    }
    settle();
    // The list was still on top when the mark came out, so marking happens before the push. The
    // next check shows that the id was stored even before the state was published.
    EXPECT_EQ(currentAtMark, page);
    EXPECT_EQ(storedAtMark, QStringList{"n1"});
    auto* detail = qobject_cast<NotificationDetailView*>(nav->currentPage());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->notice().id, "n1");
    EXPECT_EQ(nav->top()->settings().name, "/setup_root");
    // Three notices were served and one has been read.
    EXPECT_EQ(notices().value().unreadCount(), 2);

    nav->pop();
    settle();
    // The same row object as before: the list stayed alive under the detail and updated its row in
    // place.
    EXPECT_FALSE(row->isUnread());
    EXPECT_TRUE(row->unreadIconKey().isEmpty());
    // The second tab keeps its mark because n2 is still unread; it goes once that one is opened
    // too.
    EXPECT_EQ(marks(page), (std::vector<bool>{false, true, true}));
    page->tabPage(1)->row(1)->press();
    settle();
    nav->pop();
    settle();
    EXPECT_EQ(marks(page), (std::vector<bool>{false, false, true}));

    // Opened again, the held list shows at once, without the indicator, while it refreshes.
    nav->pop();
    settle();
    // Built by hand because openList waits for the refresh to end, and the moment of interest is
    // before that. The items come from the scope, which outlives the closed page.
    auto* again = new NotificationListView(*scope);
    nav->push(again, {QStringLiteral("/notifications"), {}});
    settle();
    EXPECT_TRUE(notices().value().isLoading);
    EXPECT_FALSE(again->isShowingProgress());
    EXPECT_EQ(again->tabCount(), 3);
    EXPECT_TRUE(waitUntil([&] { return !notices().value().isLoading; }));
    // The ids are in the order of reading, and the refresh just finished has not dropped them.
    EXPECT_EQ(AppPreferences::instance().readNotificationIds(), (QStringList{"n1", "n2"}));
}

TEST_P(NoticesListTest, TheIndicatorShowsOnlyWhileLoadingWithNothingHeld) {
    serve({noticeJson("n1", "ひとつ")});
    // Not through openList, which would return after the loading this test wants to see.
    auto* page = new NotificationListView(*scope);
    nav->push(page, {QStringLiteral("/notifications"), {}});
    settle();
    EXPECT_TRUE(notices().value().isLoading);
    EXPECT_TRUE(page->isShowingProgress());
    EXPECT_TRUE(waitUntil([&] { return !notices().value().isLoading; }));
    settle();
    EXPECT_FALSE(page->isShowingProgress());
    EXPECT_EQ(page->tabCount(), 2);
}

TEST_P(NoticesListTest, AFailedFirstRefreshSaysSoAndALaterOneKeepsTheList) {
    struct Case {
        const char* name;
        // A function rather than a flag, because the same failure is brought about twice: with
        // nothing held, and later with a list held.
        std::function<void()> breakIt;
    };
    for (const Case& c :
         {Case{"success false", [&] { sim->scenario().cloudApps.noticesSuccess = false; }},
          Case{"server error", [&] { fault("*", 500, R"({"error":{"status":"INTERNAL"}})"); }}}) {
        SCOPED_TRACE(c.name);
        // A fresh scope and a reset service leave no notices from the case before, so this refresh
        // is really a first one.
        scope->dispose();
        scope = std::make_unique<ProviderScope>();
        vendor::NotificationService::resetForTests();
        c.breakIt();
        auto* page = openList();
        ASSERT_EQ(page->tabCount(), 2);
        // With nothing held, both tabs tell of the failure, so it can't be mistaken for an empty
        // list.
        EXPECT_EQ(page->tabPage(0)->emptyText(), NotificationListView::kFailedText);
        EXPECT_EQ(page->tabPage(1)->emptyText(), NotificationListView::kFailedText);
        if (QString(c.name) == "success false") shot("notices_list_failed_" + edition());

        // Undoes both kinds of failure, whichever case is running.
        sim->clearFaults();
        sim->scenario().cloudApps.noticesSuccess = true;
        serve({noticeJson("n1", "ひとつ")});
        refresh();
        EXPECT_EQ(titles(page->tabPage(1)), QStringList{"ひとつ"});
        // A successful refresh replaces the failure text, also in the tab that still has no rows.
        EXPECT_EQ(page->tabPage(0)->emptyText(), NotificationListView::kEmptyText);

        c.breakIt();
        refresh();
        EXPECT_EQ(titles(page->tabPage(1)), QStringList{"ひとつ"});
        // With a list held, a failed refresh changes neither the rows nor the text of the empty
        // tab.
        EXPECT_EQ(page->tabPage(0)->emptyText(), NotificationListView::kEmptyText);
        sim->clearFaults();
        sim->scenario().cloudApps.noticesSuccess = true;
        nav->pop();
        settle();
    }
}

TEST_P(NoticesListTest, DatesAreTheDayInJapanForBothTimeForms) {
    QJsonObject stamped = noticeJson("s1", "秒で");
    // 2025-03-06T15:30:00Z.
    stamped.insert("createdAt", QJsonObject{{"_seconds", 1741275000.0}, {"_nanoseconds", 0}});
    QJsonObject early = noticeJson("e1", "前日");
    // One second before 15:00 UTC, which is midnight in Japan: this is 23:59:59 on the 6th, while
    // 15:30 UTC is already 00:30 on the 7th.
    early.insert("createdAt", "2025-03-06T14:59:59Z");
    serve({noticeJson("t1", "文字で"), stamped, early});
    auto* page = openList();
    NotificationTabPage* tab = page->tabPage(1);
    ASSERT_EQ(tab->count(), 3);
    EXPECT_EQ(tab->showRow(0)->dateText(), "2025/03/07");
    EXPECT_EQ(tab->showRow(1)->dateText(), "2025/03/07");
    EXPECT_EQ(tab->showRow(2)->dateText(), "2025/03/06");
    EXPECT_EQ(formatNoticeDate(QDateTime(QDate(2025, 3, 6), QTime(15, 30), Qt::UTC)), "2025/03/07");
    // An invalid time gives an empty text, not a made-up date.
    EXPECT_EQ(formatNoticeDate(QDateTime()), "");
}

TEST_P(NoticesListTest, RowsAreBuiltAsTheyScrollIntoView) {
    QJsonArray many;
    for (int i = 0; i < 1000; ++i)
        many.append(noticeJson(QString("n%1").arg(i), QString("お知らせ %1").arg(i)));
    serve(many);
    auto* page = openList();
    NotificationTabPage* tab = page->tabPage(1);
    page->tabController()->animateTo(1);
    settle();
    ASSERT_EQ(tab->count(), 1000);
    // Taken after the tab came into view. With 1000 notices, fewer than 60 rows may exist at this
    // point.
    const int builtAtOpen = tab->builtCount();
    EXPECT_GT(builtAtOpen, 0);
    EXPECT_LT(builtAtOpen, 60);
    // Jumps to the end in one step, so the rows between are never in view.
    tab->scrollArea()->verticalScrollBar()->setValue(
        tab->scrollArea()->verticalScrollBar()->maximum());
    settle();
    // row() gives null for a row that has not been built, whereas showRow() would build it and
    // spoil the check.
    ASSERT_NE(tab->row(999), nullptr);
    EXPECT_FALSE(tab->row(999)->rowOptions().bottomBorder);
    EXPECT_LT(tab->builtCount(), 120);
    // A row in the middle was passed over by the jump, so it must still be missing.
    EXPECT_EQ(tab->row(500), nullptr);
}

TEST_P(NoticesListTest, BadNoticesShowWithoutHarm) {
    const QString longWord = QString(300, QLatin1Char('W'));
    // The first notice has nothing but an id: its label is empty, and without a category it still
    // lands in the second tab.
    serve({QJsonObject{{"id", "bare"}},
           noticeJson("long", longWord, {}, {}, QString(20000, QChar(0x3042))),
           noticeJson("html", "<b>x</b>")});
    auto* page = openList();
    NotificationTabPage* tab = page->tabPage(1);
    ASSERT_EQ(tab->count(), 3);
    EXPECT_EQ(tab->showRow(0)->label(), "");
    EXPECT_EQ(tab->showRow(1)->label(), longWord);
    // 300 wide letters without a break can't wrap at a space, so the row must not ask for more
    // width than the window has.
    EXPECT_LE(tab->showRow(1)->sizeHint().width(), window->width());
    EXPECT_EQ(tab->showRow(2)->label(), "<b>x</b>");
    page->tabController()->animateTo(1);
    settle();
    shot("notices_list_bad_" + edition());
    tab->showRow(1)->press();
    settle();
    auto* detail = qobject_cast<NotificationDetailView*>(nav->currentPage());
    ASSERT_NE(detail, nullptr);
    // The long body arrives whole, without being cut.
    EXPECT_EQ(detail->bodyText()->text().size(), 20000);
    EXPECT_GT(detail->scrollArea()->verticalScrollBar()->maximum(), 0);
    // The body has to wrap at the viewport's edge, so the page scrolls downwards but not sideways.
    EXPECT_LE(detail->scrollArea()->widget()->width(), detail->scrollArea()->viewport()->width());
}

TEST_P(NoticesListTest, ASidewaysDragChangesTheTabWithoutOpeningTheRow) {
    serve({noticeJson("n1", "新機能のご案内"), noticeJson("c1", "春", "campaign")});
    auto* page = openList();
    page->tabController()->animateTo(1);
    settle();
    NotificationListButton* row = page->tabPage(1)->row(0);
    ASSERT_NE(row, nullptr);
    const QPoint start = row->rect().center();
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    // Made by hand so that the move reports the left button as held, which is what makes it a
    // drag. It goes 120 pixels to the left of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(120, 0)),
                     row->mapToGlobal(QPointF(start - QPoint(120, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    QTest::mouseRelease(row, Qt::LeftButton, {}, start - QPoint(120, 0));
    settle();
    // Dragging to the left moves on from tab 1 to tab 2.
    EXPECT_EQ(page->tabController()->index(), 2);
    EXPECT_EQ(page->pager()->currentIndex(), 2);
    EXPECT_EQ(nav->currentPage(), page);
    // The release ended over the drag and not as a click, so no notice was marked read and no
    // detail opened.
    EXPECT_EQ(notices().value().unreadCount(), 2);
    // A sideways wheel (a touchpad's swipe) goes back.
    QWheelEvent wheel(QPointF(10, 10), page->pager()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered to the page inside the pager, as a real wheel event would be. A positive sideways
    // delta of 120 goes from tab 2 back to tab 1.
    QApplication::sendEvent(page->pager()->currentWidget(), &wheel);
    settle();
    EXPECT_EQ(page->tabController()->index(), 1);
}

TEST_P(NoticesListTest, ASlowBackendKeepsTheListAndTheMarks) {
    serve({noticeJson("n1", "新機能のご案内"), noticeJson("n2", "もうひとつ")});
    // Fills the scope before a page exists, so there is a list to hold while the next answer is
    // delayed.
    refresh();
    ASSERT_EQ(notices().value().items.size(), 2);
    // The answer comes late: the page meanwhile shows the held list and takes presses.
    vendorsim::SimFault slow;
    // Delays requests to every path by 400 ms, long enough for the steps below to run while the
    // state is still loading.
    slow.path = QStringLiteral("*");
    slow.delayMs = 400;
    sim->addFault(slow);
    auto* page = new NotificationListView(*scope);
    nav->push(page, {QStringLiteral("/notifications"), {}});
    settle();
    EXPECT_TRUE(notices().value().isLoading);
    EXPECT_FALSE(page->isShowingProgress());
    page->tabController()->animateTo(1);
    settle();
    ASSERT_NE(page->tabPage(1)->row(0), nullptr);
    // Reads a notice while the refresh is under way, so the answer that comes later was asked for
    // before the mark was made.
    page->tabPage(1)->row(0)->press();
    settle();
    EXPECT_FALSE(page->tabPage(1)->row(0)->isUnread());
    nav->pop();
    settle();
    // The first pop closed the detail and this one closes the list, so the answer arrives with no
    // notices page open.
    nav->pop();
    settle();
    // The late answer keeps the list and the mark.
    ASSERT_TRUE(waitUntil([&] { return !notices().value().isLoading; }, std::chrono::seconds(20)));
    EXPECT_EQ(notices().value().items.size(), 2);
    // The served notices say nothing about being read, so the answer must be merged with the ids
    // held here and not replace them.
    EXPECT_TRUE(notices().value().readIds.contains("n1"));
    EXPECT_FALSE(notices().value().failed);
    EXPECT_EQ(AppPreferences::instance().readNotificationIds(), QStringList{"n1"});
}

INSTANTIATE_TEST_SUITE_P(Editions, NoticesListTest,
                         ::testing::Values(EditionScope::desktop(), EditionScope::tv()),
                         [](const ::testing::TestParamInfo<AppEnv>& info) {
                             // The name ends up in the test's full name, as in
                             // Editions/NoticesListTest.BadNoticesShowWithoutHarm/Tv. GoogleTest
                             // accepts just letters, digits and underscores here, and the names
                             // must differ.
                             return info.param.isTv ? std::string("Tv") : std::string("Desktop");
                         });
