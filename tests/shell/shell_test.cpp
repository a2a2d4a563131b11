/*
 * Tests the shell from the outside: its menu, the pane beside it, Back, the arrow keys and a full
 * reset. Tiles have the same index in both editions: 0 ホーム, 1 検索, 2 録画, 3 予約, 4 番組表, 5 ポイ活, 6 設定;
 * the bell has none. The checks count routes: the pane's navigator holds one for the home page and
 * two with an entry open, while settings, registration, player and setup use the root navigator.
 * Tests that loop over cases drop the window after a pass, because start() resets the environment
 * and preferences before it replaces the old window.
 */
#include "shell/shell_fixture.h"

#include "app/app_reset.h"
#include "app/focus/directional_focus.h"
#include "tuner/polling_registry.h"
#include "tuner/tuner_providers.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/menu_anchor.h"
#include "vendor/vendor_providers.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace korvane;
using namespace korvane::test;

namespace {

// The TV flag comes first and the desktop flag second.
const AppEnv kDesktop{false, true};
const AppEnv kTv{true, false};

// The name doubles as text and object name, so that focusName() can report which button has focus.
// The fixed size keeps the geometry that arrow keys search by the same in any window. The parent
// owns the button.
QPushButton* button(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(160, 90);
    return b;
}

// Screens with real focus targets: the home page has a 2 x 2 block of buttons and a
// horizontal row of cards that scrolls; the library has a list and a text field.
class FocusScreens final : public ShellScreens {
  public:
    QWidget* homeView(ProviderScope&) override {
        auto* page = new QWidget;
        page->setObjectName("homePage");
        auto* column = new QVBoxLayout(page);
        auto* grid = new QGridLayout;
        grid->addWidget(button("h1", page), 0, 0);
        grid->addWidget(button("h2", page), 0, 1);
        grid->addWidget(button("h3", page), 1, 0);
        grid->addWidget(button("h4", page), 1, 1);
        // The empty third column takes the spare width, so the four buttons stay side by side at
        // the left.
        grid->setColumnStretch(2, 1);
        column->addLayout(grid);
        auto* area = new QScrollArea(page);
        area->setObjectName("row");
        // The scroll area would otherwise be a focus target of its own between the cards and the
        // menu.
        area->setFocusPolicy(Qt::NoFocus);
        area->setFixedHeight(120);
        // Hidden, but the bar still holds the scroll position that the tests read and set.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* strip = new QWidget;
        auto* h = new QHBoxLayout(strip);
        for (int i = 0; i < 12; ++i) h->addWidget(button(QStringLiteral("c%1").arg(i), strip));
        // Handed over after the cards were added, so that the strip is sized from its filled
        // layout: 12 cards of 160 make at least 1920, wider than the row in the windows used here.
        area->setWidget(strip);
        column->addWidget(area);
        column->addStretch(1);
        return page;
    }
    // Keeps what the shell passed in, so that a test can check the address and start playback
    // through the callback without any library content.
    QWidget* contentListView(ProviderScope&, const QString& base, PlayCallback play) override {
        lastBase = base;
        lastPlay = play;
        auto* page = new QWidget;
        page->setObjectName("libraryPage");
        auto* column = new QVBoxLayout(page);
        auto* field = new QLineEdit(page);
        field->setObjectName("field");
        column->addWidget(field);
        for (int i = 0; i < 3; ++i) column->addWidget(button(QStringLiteral("r%1").arg(i), page));
        column->addStretch(1);
        return page;
    }
    // Counts the requests that reach the player, which takes each one it is given.
    void openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request) override {
        ++playerRequests;
        ShellScreens::openVideoPlayer(scope, request);
    }
    QString lastBase;
    PlayCallback lastPlay;
    int playerRequests = 0;
};

// A widget without a name gives an empty string, so no focus at all gets a text of its own.
QString focusName() {
    QWidget* f = QApplication::focusWidget();
    return f != nullptr ? f->objectName() : QStringLiteral("<none>");
}

}  // namespace

class ShellTest : public ShellFixture {};

// ---- entries, order and enable rules ---------------------------------------------------

TEST_F(ShellTest, DesktopMenuHasSixEntriesWithTheBellBetweenReservationsAndPoints) {
    start(kDesktop, QSize(1280, 800));
    // The bell is listed among the tiles: seven strings for six visible tiles and the bell.
    EXPECT_EQ(shell()->menuOrder(),
              (QStringList{"ホーム", "検索", "録画", "予約", "お知らせ", "ポイ活", "設定"}));
    // The guide's tile exists on the desktop too and is just hidden, which is why ポイ活 and 設定 keep
    // the indices 5 and 6 in both editions.
    EXPECT_FALSE(shell()->menuTile(TvRootView::kGuideIndex)->isVisible());
    // Top to bottom on screen, as listed.
    const QList<QWidget*> shown{shell()->menuTile(0), shell()->menuTile(1), shell()->menuTile(2),
                                shell()->menuTile(3), shell()->bell(),      shell()->menuTile(5),
                                shell()->menuTile(6)};
    for (int i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i]->y(), shown[i - 1]->y()) << i;
    EXPECT_EQ(shell()->bell()->objectName(), "notificationBellButton");
}

TEST_F(ShellTest, TvPanelHasSevenEntriesWithTheBellAfterTheGuide) {
    start(kTv, QSize(1920, 1080));
    // Eight strings, seven tiles and the bell.
    EXPECT_EQ(shell()->menuOrder(), (QStringList{"ホーム", "検索", "録画", "予約", "番組表",
                                                 "お知らせ", "ポイ活", "設定"}));
    EXPECT_TRUE(shell()->menuTile(TvRootView::kGuideIndex)->isVisible());
    // The order on screen is checked apart from menuOrder(): the bell must lie between the guide,
    // 4, and ポイ活, 5.
    EXPECT_GT(shell()->bell()->y(), shell()->menuTile(4)->y());
    EXPECT_LT(shell()->bell()->y(), shell()->menuTile(5)->y());
}

TEST_F(ShellTest, EnableRulesFollowTheConnectionState) {
    // The expected entries are indices joined by commas, so a mismatch prints both full sets.
    struct Case {
        KrConnectionState state;
        QString desktop;  // enabled entries, by index
        QString tv;
    };
    // Offline leaves ホーム and 設定. States without a working connection add ポイ活, and on the desktop
    // also 検索. Index 4 appears in the desktop column although its tile is hidden there: the rule
    // depends on the state, not on what is visible.
    const Case cases[] = {
        {KrConnectionState::offline, "0,6", "0,6"},
        {KrConnectionState::connectLan, "0,1,2,3,4,5,6", "0,1,2,3,4,5,6"},
        {KrConnectionState::connectOutside, "0,1,2,3,4,5,6", "0,1,2,3,4,5,6"},
        {KrConnectionState::connectOutsideOnLan, "0,1,2,3,4,5,6", "0,1,2,3,4,5,6"},
        {KrConnectionState::standby, "0,1,5,6", "0,5,6"},
        {KrConnectionState::tunerless, "0,1,5,6", "0,5,6"},
        {KrConnectionState::searching, "0,1,5,6", "0,5,6"},
        {KrConnectionState::tryOutSide, "0,1,5,6", "0,5,6"},
        {KrConnectionState::connectErrorLan, "0,1,5,6", "0,5,6"},
        {KrConnectionState::connectErrorOutside, "0,1,5,6", "0,5,6"},
    };
    for (const AppEnv env : {kDesktop, kTv}) {
        start(env, QSize(1280, 800));
        for (const Case& c : cases) {
            setState(c.state);
            QStringList enabled;
            for (int i = 0; i < TvRootView::kEntryCount; ++i) {
                // The rule and the tile's look are separate answers and must not drift apart.
                EXPECT_EQ(shell()->isItemValid(i), shell()->menuTile(i)->isItemEnabled());
                if (shell()->menuTile(i)->isItemEnabled()) enabled << QString::number(i);
            }
            // For standby the loop gathers 0, 1, 5 and 6 on the desktop, joined to "0,1,5,6"; the
            // TV gives "0,5,6".
            EXPECT_EQ(enabled.join(','), env.isTv ? c.tv : c.desktop)
                << toString(c.state).toStdString();
        }
        // Dropped here so that the next start() does not reset the environment under a living app.
        window.reset();
    }
}

TEST_F(ShellTest, ADisabledEntryIgnoresTapsButStillTakesFocus) {
    start(kDesktop, QSize(1280, 800));
    setState(KrConnectionState::offline);
    click(shell()->menuTile(2));
    // One route means that the home page is still alone in the pane.
    EXPECT_EQ(rightNav()->routes().size(), 1);
    EXPECT_EQ(shell()->selectedIndex(), 0);
    // The tile must not be switched off as a Qt widget, because Qt gives no focus to a disabled
    // one. The arrow keys would then have no stop at this entry.
    shell()->menuTile(2)->setFocus();
    EXPECT_TRUE(shell()->menuTile(2)->hasFocus());
}

// ---- layout ---------------------------------------------------------------------------

TEST_F(ShellTest, DesktopMenuTurnsCompactBelow472) {
    // 472 is the smallest height with the full menu; one pixel less turns it compact.
    start(kDesktop, QSize(1000, 472));
    EXPECT_FALSE(shell()->isCompactMenu());
    EXPECT_TRUE(shell()->logo()->isVisible());
    EXPECT_FALSE(shell()->pageChangeButton(0)->isVisible());

    resize(QSize(1000, 471));
    EXPECT_TRUE(shell()->isCompactMenu());
    EXPECT_FALSE(shell()->logo()->isVisible());
    // Tiles of the other compact page are moved out of the panel rather than hidden, so the centre
    // is tested and not isVisible(). geometry() counts from the parent, so this holds for tiles
    // placed directly in the panel.
    auto inView = [this](QWidget* w) {
        return shell()->leftPanel()->rect().contains(w->geometry().center());
    };
    EXPECT_TRUE(inView(shell()->menuTile(0)));
    EXPECT_TRUE(inView(shell()->menuTile(3)));
    EXPECT_FALSE(inView(shell()->bell()));
    EXPECT_FALSE(inView(shell()->menuTile(6)));
    screenshot("shell_desktop_compact_page0");

    // Button 0 leads on to the second page, with the bell, ポイ活 and 設定. Button 1 leads back to the
    // first, with the entries up to 予約.
    click(shell()->pageChangeButton(0));
    EXPECT_EQ(shell()->compactPage(), 1);
    EXPECT_FALSE(inView(shell()->menuTile(0)));
    EXPECT_TRUE(inView(shell()->bell()));
    EXPECT_TRUE(inView(shell()->menuTile(5)));
    EXPECT_TRUE(inView(shell()->menuTile(6)));
    screenshot("shell_desktop_compact_page1");

    click(shell()->pageChangeButton(1));
    EXPECT_EQ(shell()->compactPage(), 0);
    EXPECT_TRUE(inView(shell()->menuTile(0)));

    // Growing the window again must bring back the full menu and the logo without a restart.
    resize(QSize(1000, 600));
    EXPECT_FALSE(shell()->isCompactMenu());
    EXPECT_TRUE(shell()->logo()->isVisible());
}

TEST_F(ShellTest, DesktopIconsFollowSelectionAndHover) {
    start(kDesktop, QSize(1280, 800));
    // In the file names sc marks the selected entry, us an unselected one, and a trailing hov the
    // hovered one.
    EXPECT_EQ(shell()->menuTile(0)->iconPath(), "assets/icons/pc_ic_home_sc.svg");
    EXPECT_EQ(shell()->menuTile(1)->iconPath(), "assets/icons/pc_ic_search_us.svg");
    EXPECT_EQ(shell()->bell()->iconPath(), "assets/icons/pc_ic_notif_us.svg");

    // The state is put straight into the provider, so the bell has to follow the provider's change
    // and no server is needed.
    auto& notices = scope().read(notificationsProvider);
    NotificationsState state;
    AppNotification unread;
    unread.id = "n1";
    unread.title = "お知らせ";
    state.items.append(unread);
    notices.set(state);
    EXPECT_EQ(shell()->bell()->iconPath(), "assets/icons/pc_ic_notif_unread_us.svg");

    // Hovered after a tap: selected and hovered.
    QTest::mouseMove(shell()->bell());
    // The click selects the bell and takes the mark away from ホーム, so both icons change together.
    click(shell()->bell());
    EXPECT_EQ(shell()->bell()->iconPath(), "assets/icons/pc_ic_notif_unread_sc_hov.svg");
    EXPECT_EQ(shell()->menuTile(0)->iconPath(), "assets/icons/pc_ic_home_us.svg");

    // Reading the last unread notice changes the unread part of the name and leaves the selected
    // and hovered part alone.
    notices.markAsRead("n1");
    EXPECT_EQ(shell()->bell()->iconPath(), "assets/icons/pc_ic_notif_sc_hov.svg");
}

TEST_F(ShellTest, EveryIconTheMenusNameExists) {
    for (const AppEnv env : {kDesktop, kTv}) {
        start(env, QSize(1280, 800));
        QStringList paths;
        if (env.isDesktop) {
            for (const char* name :
                 {"pc_ic_home", "pc_ic_search", "pc_ic_content", "pc_ic_reserve", "pc_ic_poi",
                  "pc_ic_setting", "pc_ic_notif", "pc_ic_notif_unread"}) {
                // Eight names with two hover and two selection states give 32 paths, and the three
                // below make 35.
                for (bool hov : {false, true}) {
                    for (bool sel : {false, true}) paths << TvRootView::pcIconPath(name, hov, sel);
                }
            }
            paths << "assets/icons/pc_ic_zel.svg"
                  << "assets/icons/pcmenu_change.svg"
                  << "assets/icons/pcmenu_change_hov.svg";
        } else {
            for (const char* base : {"home", "search", "content", "reserve", "epg", "point",
                                     "setting", "notif", "notif_unread"}) {
                // The five states are cast from 0 to 4. If LeftMenuState grows, this bound has to
                // grow with it, or the new icons go unchecked.
                for (int s = 0; s < 5; ++s) {
                    paths << TvRootView::tvIconPath(base,
                                                    static_cast<TvRootView::LeftMenuState>(s));
                }
            }
            paths << "assets/images/Zel_lpanel.svg"
                  << "assets/images/subtitle.svg";
        }
        for (const QString& p : paths) {
            // Looks in the source tree named at compile time, so a missing icon is found whatever
            // directory the test runs in.
            QFile f(QStringLiteral(KORVANE_SOURCE_DIR "/") + p);
            EXPECT_TRUE(f.exists()) << p.toStdString();
        }
        window.reset();
    }
}

// ---- navigation -----------------------------------------------------------------------

TEST_F(ShellTest, EntriesOpenTheirPagesAndReTappingReplacesThem) {
    start(kDesktop, QSize(1280, 800));
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(2));
    EXPECT_EQ(topTitle(rightNav()), "録画");
    // The home page and the entry's page.
    EXPECT_EQ(rightNav()->routes().size(), 2);
    EXPECT_EQ(shell()->selectedIndex(), 2);

    // 予約 while 録画 is open: the library goes, 予約 stays marked after the frame.
    click(shell()->menuTile(3));
    // Still two routes: 録画 was taken away before 予約 was opened. The selection is checked because
    // closing a page also marks ホーム, and that must not win over the new entry.
    EXPECT_EQ(topTitle(rightNav()), "予約");
    EXPECT_EQ(rightNav()->routes().size(), 2);
    EXPECT_EQ(shell()->selectedIndex(), 3);

    // Tapping it again opens it afresh, not on top of itself.
    QPointer<QWidget> before = rightNav()->currentPage();
    // The old page is held by a QPointer, which turns null when the page is deleted. A plain
    // pointer could equal the new page by chance if the same memory were used again.
    click(shell()->menuTile(3));
    EXPECT_EQ(rightNav()->routes().size(), 2);
    EXPECT_NE(rightNav()->currentPage(), before.data());
    EXPECT_EQ(shell()->selectedIndex(), 3);

    click(shell()->menuTile(0));
    // ホーム opens nothing; it clears the pane down to its first route.
    EXPECT_EQ(rightNav()->routes().size(), 1);
    EXPECT_EQ(shell()->selectedIndex(), 0);
    EXPECT_EQ(topTitle(rightNav()), "ホーム");
}

TEST_F(ShellTest, SettingsCoverTheShellAndClosingThemMarksHome) {
    start(kDesktop, QSize(1280, 800));
    click(shell()->menuTile(6));
    // Settings go on the root navigator and thus lie over the menu as well, unlike the entries
    // that open in the pane.
    EXPECT_EQ(topTitle(rootNav()), "設定");
    EXPECT_EQ(rootNav()->top()->settings().name, "/setup_root");
    EXPECT_FALSE(shell()->isVisible());
    EXPECT_EQ(shell()->selectedIndex(), 6);
    // Popped on the root navigator, where the page was pushed. The mark returns to ホーム.
    rootNav()->pop();
    settle();
    EXPECT_TRUE(shell()->isVisible());
    EXPECT_EQ(shell()->selectedIndex(), 0);
}

TEST_F(ShellTest, TheBellOpensTheNoticesInThePane) {
    start(kDesktop, QSize(1280, 800));
    click(shell()->bell());
    EXPECT_EQ(topTitle(rightNav()), "お知らせ");
    EXPECT_TRUE(shell()->isBellSelected());
    // The bell has no index, so a selected bell leaves no tile selected and the index is -1.
    EXPECT_EQ(shell()->selectedIndex(), -1);
    rightNav()->pop();
    settle();
    EXPECT_FALSE(shell()->isBellSelected());
    EXPECT_EQ(shell()->selectedIndex(), 0);
}

TEST_F(ShellTest, ASecondNavigationWithinTheFrameIsIgnored) {
    start(kDesktop, QSize(1280, 800));
    setState(KrConnectionState::connectLan);
    // The tiles are clicked directly and not through the fixture's click(), which would let the
    // frame end between the two. Of two taps in one frame the first counts.
    shell()->menuTile(2)->click();
    shell()->menuTile(3)->click();
    settle();
    EXPECT_EQ(rightNav()->routes().size(), 2);
    EXPECT_EQ(topTitle(rightNav()), "録画");
}

TEST_F(ShellTest, TheGuideOpenedFromAnyPageKeepsItsBackRules) {
    start(kTv, QSize(1920, 1080));
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(4));
    // The guide has two flags, one in the shell and one in a provider, and the Back rules depend
    // on them. Leaving through another entry must clear the shell's flag, and a second opening
    // must set both again.
    EXPECT_TRUE(shell()->toEpgGuide());
    EXPECT_TRUE(scope().read(tvEpgTopProvider).value());
    click(shell()->menuTile(2));
    EXPECT_FALSE(shell()->toEpgGuide());
    click(shell()->menuTile(4));
    EXPECT_TRUE(shell()->toEpgGuide());
    EXPECT_TRUE(scope().read(tvEpgTopProvider).value());
}

TEST_F(ShellTest, PointsStartOpensTheRegistrationOverTheWholeWindow) {
    start(kDesktop, QSize(1280, 800));
    click(shell()->menuTile(5));
    ASSERT_EQ(topTitle(rightNav()), "ポイ活");
    auto* page = qobject_cast<PlaceholderPage*>(rightNav()->currentPage());
    // One press changes both navigators: the points page leaves the pane and the registration goes
    // on the root. The page pointer must not be used after it.
    click(page->actionButton(0));
    EXPECT_EQ(rightNav()->routes().size(), 1);
    EXPECT_EQ(topTitle(rootNav()), "ポイ活の登録");
}

TEST_F(ShellTest, APendingRightRouteReopensThePointsScreen) {
    start(kDesktop, QSize(1280, 800));
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(2));
    // The provider works as a request that is used once: the shell opens the page and sets the
    // value back to none, so the page is not opened again. 録画 is replaced, which keeps the pane at
    // two routes.
    scope().read(pendingRightRouteProvider).set(PendingRightRoute::dazovareAfterSetup);
    settle();
    EXPECT_EQ(rightNav()->routes().size(), 2);
    EXPECT_EQ(topTitle(rightNav()), "ポイ活");
    EXPECT_EQ(scope().read(pendingRightRouteProvider).value(), PendingRightRoute::none);
}

TEST_F(ShellTest, ThePlayCallbackOpensThePlayerOnceForARecording) {
    auto screens = std::make_unique<FocusScreens>();
    // Taken before the move, since the shell owns the screens afterwards. The pointer is good as
    // long as the window lives.
    FocusScreens* s = screens.get();
    start(kTv, QSize(1920, 1080), std::move(screens));
    setState(KrConnectionState::connectLan);
    // The library's base address is put together from the connected device's host and port, so a
    // device must be there before the entry is opened.
    scope()
        .read(connectedDevicesProvider)
        .set({DiscoveredDevice{"u", QHostAddress("192.168.1.20"), "m_s", "tuner", 8000}});
    click(shell()->menuTile(2));
    EXPECT_EQ(s->lastBase, "http://192.168.1.20:8000");
    s->lastPlay(
        PlayRequest{"http://192.168.1.20:8000/content/rec.000", {}, QString("7"), false, false});
    settle();
    ASSERT_EQ(rootNav()->routes().size(), 2);
    EXPECT_EQ(rootNav()->currentPage()->objectName(), "video-player");
    // The count comes from the override in FocusScreens, which passes the request on, so the real
    // opening runs as well.
    EXPECT_EQ(s->playerRequests, 1);
    // The same recording again: the shell asks the player for nothing more.
    s->lastPlay(
        PlayRequest{"http://192.168.1.20:8000/content/rec.000", {}, QString("7"), false, false});
    settle();
    EXPECT_EQ(s->playerRequests, 1);
    EXPECT_EQ(rootNav()->routes().size(), 2);
    // Escape while a video is open is not the shell's: Back closes the player page.
    key(Qt::Key_Escape);
    // The pane keeps its two routes: this Back closed the player and went no further. The video
    // address has been emptied, so the same recording can be told from one that is still open.
    EXPECT_EQ(rootNav()->routes().size(), 1);
    EXPECT_TRUE(scope().read(videoInfoProvider).value().videoUrl.isEmpty());
    EXPECT_EQ(rightNav()->routes().size(), 2);
}

// ---- Back -----------------------------------------------------------------------------

TEST_F(ShellTest, BackPopsThePaneFromEveryInput) {
    struct Case {
        AppEnv env;
        const char* input;
    };
    const Case cases[] = {{kDesktop, "escape"}, {kDesktop, "backspace"}, {kDesktop, "mouse"},
                          {kTv, "escape"},      {kTv, "backspace"},      {kTv, "mouse"}};
    // Six combinations, two editions with three inputs, because the ways in are separate and each
    // has to end in the same pop.
    for (const Case& c : cases) {
        start(c.env, QSize(1280, 800));
        click(shell()->menuTile(5));
        ASSERT_EQ(rightNav()->routes().size(), 2) << c.input;
        if (QString(c.input) == "mouse") {
            // Sent to the page and not to the window, as a press over the pane would arrive.
            QTest::mouseClick(rightNav()->currentPage(), Qt::BackButton);
            settle();
        } else {
            key(QString(c.input) == "escape" ? Qt::Key_Escape : Qt::Key_Backspace);
        }
        EXPECT_EQ(rightNav()->routes().size(), 1) << c.input;
        EXPECT_EQ(shell()->selectedIndex(), 0) << c.input;
        // On the first page Back does nothing.
        key(Qt::Key_Escape);
        // Neither navigator may drop its first route, or the window would be left without a page.
        EXPECT_EQ(rightNav()->routes().size(), 1);
        EXPECT_EQ(rootNav()->routes().size(), 1);
        window.reset();
    }
}

TEST_F(ShellTest, BackClosesAnOpenMenuFirst) {
    start(kTv, QSize(1280, 800));
    click(shell()->menuTile(5));
    int closed = 0;
    // An open menu leaves a callback here that closes it. Back calls it once and empties the
    // provider in place of popping; with the provider empty, the second Back reaches the page.
    scope().read(tvActiveMenuCloserProvider).set([&closed] { ++closed; });
    key(Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(scope().read(tvActiveMenuCloserProvider).value());
    EXPECT_EQ(rightNav()->routes().size(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(rightNav()->routes().size(), 1);
}

// A real menu of the kit, open over a page of the shell: every Back closes the menu and
// leaves the page; the next Back pops it.
TEST_F(ShellTest, BackClosesARealKitMenuBeforeThePage) {
    struct Case {
        AppEnv env;
        const char* input;
    };
    for (const Case& c : {Case{kDesktop, "escape"}, Case{kDesktop, "mouse"}, Case{kTv, "escape"}}) {
        start(c.env, QSize(1280, 800));
        click(shell()->menuTile(5));
        ASSERT_EQ(rightNav()->routes().size(), 2) << c.input;
        // The smallest menu that opens: two rows, a builder for them and a label as the button's
        // content.
        ui::CustomMenuAnchorButton::Params p;
        p.count = 2;
        p.itemBuilder = [](int i) { return new QLabel(i == 0 ? "地上" : "BS"); };
        p.onSelected = [](int) {};
        p.content = new QLabel("放送波");
        auto* anchor = new ui::CustomMenuAnchorButton(p, rightNav()->currentPage());
        // Placed by hand, because the anchor was added to the page outside any layout.
        anchor->setGeometry(40, 40, 200, 40);
        anchor->show();
        click(anchor->button());
        ASSERT_TRUE(anchor->controller()->isOpen()) << c.input;
        // Nothing in the test sets the closer here; the menu has to register itself when it opens.
        EXPECT_TRUE(scope().read(tvActiveMenuCloserProvider).value()) << c.input;
        // The mouse stays where it is, so that moving it cannot disturb the open menu.
        screenshot(QString("shell_menu_open_%1").arg(c.input), false);
        auto back = [&] {
            if (QString(c.input) == "mouse") {
                QTest::mouseClick(rightNav()->currentPage(), Qt::BackButton);
                settle();
            } else {
                key(Qt::Key_Escape);
            }
        };
        back();
        EXPECT_FALSE(anchor->controller()->isOpen()) << c.input;
        EXPECT_FALSE(scope().read(tvActiveMenuCloserProvider).value()) << c.input;
        EXPECT_EQ(rightNav()->routes().size(), 2) << c.input;
        back();
        EXPECT_EQ(rightNav()->routes().size(), 1) << c.input;
        window.reset();
    }
}

// On the TV a dialog takes Back before the shell: a dismissible one closes, a barrier stays,
// and the page under either stays.
TEST_F(ShellTest, TvBackMeetsAnOpenDialogFirst) {
    for (const bool barrier : {false, true}) {
        start(kTv, QSize(1280, 800));
        click(shell()->menuTile(5));
        ASSERT_EQ(rightNav()->routes().size(), 2);
        // Declared outside the dialog call because the barrier is closed through it at the end of
        // the pass.
        ui::DialogHandle handle;
        Future<void> shown =
            barrier
                ? ui::dialogBlockingMessage(rightNav()->currentPage(), handle, new QLabel("更新"))
                : ui::dialogMessage1Text(rightNav()->currentPage(), "本文", "タイトル");
        settle();
        ASSERT_NE(ui::topDialog(rightNav()->currentPage()), nullptr);
        // Both Back keys are tried on the barrier, which must outlast them. A dismissible dialog
        // is gone after the first.
        for (int k : {Qt::Key_Escape, Qt::Key_Backspace}) {
            key(k);
            EXPECT_EQ(rightNav()->routes().size(), 2) << barrier;
            EXPECT_EQ(ui::topDialog(rightNav()->currentPage()) != nullptr, barrier) << barrier;
            if (!barrier) break;  // closed: the next Back would be the page's
        }
        // The barrier does not go by itself, so it is closed before its window is destroyed.
        if (barrier) handle.close();
        settle();
        window.reset();
    }
}

// On the TV, Left on the first button of a row goes to the shell's menu through the kit's
// wrapper, which the shell's own arrow handling leaves to it.
TEST_F(ShellTest, TvLeftOnTheFirstWrappedButtonHandsTheFocusToTheMenu) {
    start(kTv, QSize(1280, 800));
    click(shell()->menuTile(5));
    QWidget* page = rightNav()->currentPage();
    auto* first = new QPushButton("first", page);
    first->setGeometry(200, 300, 120, 40);
    first->show();
    // Marks the button as the first of its row, which makes the wrapper answer Left by raising the
    // hand-off trigger.
    ui::wrapIfFirstForTv(true, nullptr, first);
    first->setFocus(Qt::OtherFocusReason);
    settle();
    // The trigger is a counter, so one press must raise it by exactly one. A rise of two would
    // mean that the wrapper and the shell had both handled the key.
    const int before = scope().read(tvHandoffToLeftTriggerProvider).value();
    key(Qt::Key_Left);
    EXPECT_EQ(scope().read(tvHandoffToLeftTriggerProvider).value(), before + 1);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    // The pane is itself inside the shell, so being a child of the shell is not enough: the focus
    // must also lie outside the pane's navigator.
    EXPECT_TRUE(shell()->menuTile(5) == f ||
                (shell()->isAncestorOf(f) && !rightNav()->isAncestorOf(f)))
        << f->objectName().toStdString();
    EXPECT_FALSE(rightNav()->isAncestorOf(f));
}

TEST_F(ShellTest, BackInTheGuideFollowsItsRules) {
    start(kTv, QSize(1920, 1080));
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(4));
    ASSERT_EQ(topTitle(rightNav()), "番組表");
    // A detail page over the guide: Back closes it and the guide is on top again.
    scope().read(tvEpgTopProvider).set(false);
    // The detail page is pushed on the pane's navigator while the flag says that the guide is not
    // on top, and that flag is what lets Back close the page and not move focus.
    rightNav()->push(new PlaceholderPage("番組詳細"));
    shell()->onPopInvoked();
    EXPECT_EQ(topTitle(rightNav()), "番組表");
    EXPECT_TRUE(scope().read(tvEpgTopProvider).value());
    // On a programme: Back moves focus to the wave selector.
    auto* guide = qobject_cast<PlaceholderPage*>(rightNav()->currentPage());
    // The guide here is a plain page without programmes, so focus on the page itself counts as
    // focus on a programme.
    guide->setFocus();
    shell()->onPopInvoked();
    settle();
    // This Back moved focus and popped nothing, hence still two routes.
    EXPECT_TRUE(shell()->epgWaveNode().hasFocus());
    EXPECT_EQ(rightNav()->routes().size(), 2);
    // On the selector: Back closes the guide and marks ホーム.
    shell()->onPopInvoked();
    // With focus on the selector there is nothing left to step back to inside the guide, so the
    // page is popped.
    settle();
    EXPECT_EQ(rightNav()->routes().size(), 1);
    EXPECT_EQ(shell()->selectedIndex(), 0);
}

TEST_F(ShellTest, TvBackspaceInATextFieldDeletesText) {
    start(kTv, QSize(1280, 800), std::make_unique<FocusScreens>());
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(2));
    auto* field = rightNav()->currentPage()->findChild<QLineEdit*>("field");
    field->setFocus();
    QTest::keyClicks(field, "abc");
    // Backspace is also a Back key in the shell. With the cursor in a field it must reach the
    // field: "abc" becomes "ab" and the library stays open.
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(rightNav()->routes().size(), 2);
}

// ---- focus zones ----------------------------------------------------------------------

TEST_F(ShellTest, ArrowKeysHandFocusBetweenMenuAndPane) {
    for (const AppEnv env : {kDesktop, kTv}) {
        start(env, QSize(1280, 800), std::make_unique<FocusScreens>());
        QWidget* page = rightNav()->currentPage();
        // h1 and h2 form the upper row, h3 and h4 the lower one. Starting on h2 leaves one
        // neighbour to the left before the edge of the pane.
        page->findChild<QWidget*>("h2")->setFocus();
        settle();
        EXPECT_EQ(shell()->zone(), TvRootView::Zone::right);

        key(Qt::Key_Left);  // to h1: a neighbour inside the page
        EXPECT_EQ(focusName(), "h1");

        key(Qt::Key_Left);  // nothing further left: the menu, at ホーム
        EXPECT_EQ(focusName(), "leftItem_0");
        EXPECT_EQ(shell()->zone(), TvRootView::Zone::left);
        if (env.isTv) {
            // The TV panel opens when focus enters it and closes again when focus leaves; the
            // desktop menu does not take part in this.
            EXPECT_TRUE(shell()->isLeftExpanded());
            EXPECT_TRUE(shell()->isSpillShown());
        }

        key(Qt::Key_Down);
        EXPECT_EQ(focusName(), "leftItem_1");
        key(Qt::Key_Right);  // back to where focus was in the pane
        EXPECT_EQ(focusName(), "h1");
        if (env.isTv) {
            EXPECT_FALSE(shell()->isLeftExpanded());
            EXPECT_FALSE(shell()->isSpillShown());
        }

        key(Qt::Key_Down);
        EXPECT_EQ(focusName(), "h3");
        // Down in the menu moved its remembered entry from 0 to 1, so the second visit starts at 1
        // and not at ホーム. Both sides keep their own memory.
        key(Qt::Key_Left);  // the menu entry that last had focus
        EXPECT_EQ(focusName(), "leftItem_1");
        window.reset();
    }
}

TEST_F(ShellTest, AScrolledRowKeepsArrowLeftUntilItsStart) {
    start(kDesktop, QSize(1000, 700), std::make_unique<FocusScreens>());
    QWidget* page = rightNav()->currentPage();
    auto* row = page->findChild<QScrollArea*>("row");
    // Without an overflowing row the rest would test nothing, so this is made sure first.
    ASSERT_GT(row->horizontalScrollBar()->maximum(), 0);
    page->findChild<QWidget*>("c6")->setFocus();
    // Focus set from code need not scroll the card into view, so this is done explicitly.
    focus::ensureVisible(page->findChild<QWidget*>("c6"));
    settle();
    ASSERT_GT(row->horizontalScrollBar()->value(), 0);
    // Six presses lead from c6 to c0, one card at a time, and the row scrolls along until it is
    // back at 0.
    for (int i = 5; i >= 0; --i) {
        key(Qt::Key_Left);
        EXPECT_EQ(focusName(), QStringLiteral("c%1").arg(i));
    }
    EXPECT_EQ(row->horizontalScrollBar()->value(), 0);
    key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "leftItem_0");

    // A scrolled row with its first card focused scrolls back before focus leaves it.
    page->findChild<QWidget*>("c0")->setFocus();
    // Sets up the odd state of a focused first card in a row that is not at its start. Left is
    // then spent on scrolling, and focus may leave when the row reaches 0.
    row->horizontalScrollBar()->setValue(40);
    settle();
    EXPECT_FALSE(shell()->mayMoveLeft());
    key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "c0");
    EXPECT_LT(row->horizontalScrollBar()->value(), 40);
    while (row->horizontalScrollBar()->value() > 0) key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "c0");
    key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "leftItem_0");
}

TEST_F(ShellTest, ArrowLeftNeverLeavesATextField) {
    start(kDesktop, QSize(1280, 800), std::make_unique<FocusScreens>());
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(2));
    auto* field = rightNav()->currentPage()->findChild<QLineEdit*>("field");
    field->setFocus();
    field->setText("abc");
    // setText() leaves the cursor at the end. At position 0 Left has nothing to do in the text,
    // which is where the key could slip through to the shell.
    field->setCursorPosition(0);
    key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "field");
    // Arrow Left on a list entry with nothing to its left goes to the menu.
    // (A click on the desktop menu does not move focus, so ホーム is the entry to go back to.)
    rightNav()->currentPage()->findChild<QWidget*>("r1")->setFocus();
    key(Qt::Key_Left);
    EXPECT_EQ(focusName(), "leftItem_0");
}

TEST_F(ShellTest, ReturningToThePaneAfterItsPageClosed) {
    start(kDesktop, QSize(1280, 800), std::make_unique<FocusScreens>());
    setState(KrConnectionState::connectLan);
    QWidget* home = rightNav()->currentPage();
    home->findChild<QWidget*>("h4")->setFocus();
    // From h4 the first press reaches h3 and the second the menu, so h3 is what the shell
    // remembers for the home page.
    key(Qt::Key_Left);
    key(Qt::Key_Left);  // h3, then the menu: remembered on the first page
    ASSERT_EQ(focusName(), "leftItem_0");

    click(shell()->menuTile(2));
    rightNav()->currentPage()->findChild<QWidget*>("r0")->setFocus();
    key(Qt::Key_Left);
    ASSERT_EQ(focusName(), "leftItem_0");
    rightNav()->pop();
    settle();
    // Focus is put on the menu explicitly, so that the following Right is a return to the pane and
    // is answered from the memory.
    shell()->menuTile(2)->setFocus();
    key(Qt::Key_Right);  // r0 is gone: the element saved on the first page
    EXPECT_EQ(focusName(), "h3");
}

TEST_F(ShellTest, TheHandOffTriggerSendsFocusToTheMenu) {
    start(kDesktop, QSize(1280, 800), std::make_unique<FocusScreens>());
    rightNav()->currentPage()->findChild<QWidget*>("c3")->setFocus();
    settle();
    auto& trigger = scope().read(tvHandoffToLeftTriggerProvider);
    // Raising the number makes the change; the value itself carries no meaning.
    trigger.set(trigger.value() + 1);
    settle();
    EXPECT_EQ(focusName(), "leftItem_0");
    key(Qt::Key_Right);
    // A hand-off leaves the same memory behind as an arrow key, so Right leads back to the card.
    EXPECT_EQ(focusName(), "c3");
}

TEST_F(ShellTest, FocusStartsInThePane) {
    start(kTv, QSize(1280, 800), std::make_unique<FocusScreens>());
    // Rules out the menu and does not ask for the pane's zone, which may not be set before a
    // widget in the pane has had focus.
    EXPECT_NE(shell()->zone(), TvRootView::Zone::left);
    EXPECT_FALSE(shell()->isLeftExpanded());
}

// ---- reset ----------------------------------------------------------------------------

namespace {

// A home page whose service polls while it lives, registered like the connection check.
class PollingScreens final : public ShellScreens {
  public:
    // The page is the poller's parent, so the poller dies with it. It is also registered, because
    // the reset reaches running services through the registry.
    QWidget* homeView(ProviderScope& scope) override {
        auto* page = new PlaceholderPage("ホーム");
        poller = new PollingService("connection check", page);
        scope.read(pollingRegistryProvider).registerService(poller);
        // The task counts into this object, so the screens have to outlive the poller.
        poller->startPolling(std::chrono::milliseconds(5), syncPollTask([this] { ++runs; }));
        return page;
    }
    // Turns null when the page is deleted, so a test can ask whether the poller still exists.
    QPointer<PollingService> poller;
    int runs = 0;
};

}  // namespace

TEST_F(ShellTest, AResetDuringARunningPollerStopsItAndShowsTheSetup) {
    auto screens = std::make_unique<PollingScreens>();
    // Still used after the reset, which relies on the app root keeping its screens when it
    // rebuilds the app.
    PollingScreens* s = screens.get();
    start(kDesktop, QSize(1280, 800), std::move(screens));
    bool dbWiped = false;
    // A static hook that reaches beyond this test. It captures a local by reference, so it is
    // emptied again further down.
    AppReset::setDatabaseWipe([&dbWiped] { dbWiped = true; });
    // Two preferences with opposite fates: the device id must survive the wipe, the skip flag must
    // be gone.
    AppPreferences::instance().setString(prefkeys::deviceId,
                                         "1b4e28ba-2fa1-4d3b-883f-0016d3cca427");
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    setState(KrConnectionState::connectLan);
    // Waits for three runs, so the reset really meets a working poller.
    ASSERT_TRUE(waitUntil([&] { return s->runs >= 3; }));
    QPointer<PollingService> poller = s->poller;
    const quint64 oldKey = rootNavigatorKey().generation();

    // The stored data is wiped before the app is rebuilt, so the new setup starts from the wiped
    // preferences.
    AppReset::logicalWipe();
    root->hardResetAndShowSetup();
    EXPECT_EQ(root->scopeCounter(), 1);
    EXPECT_EQ(root->appCounter(), 1);
    EXPECT_FALSE(root->skipSetup());
    // The key belongs to a new navigator; a holder of the old generation can tell that it is out
    // of date.
    EXPECT_NE(rootNavigatorKey().generation(), oldKey);

    // Either outcome will do: the poller was deleted with its page, or it still exists but no
    // longer polls.
    ASSERT_TRUE(waitUntil([&] { return poller.isNull() || !poller->isPolling(); }));
    // At one run every 5 ms, the 50 ms that follow would hold about ten more runs if the poller
    // were still alive.
    const int runsAtStop = s->runs;
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(s->runs, runsAtStop);
    EXPECT_EQ(topTitle(rootNav()), "初期設定");
    EXPECT_EQ(rootNavigatorKey().currentState(), rootNav());
    // The setup has replaced the shell, so rightNav() must not be called until the shell is back.
    EXPECT_EQ(shell(), nullptr);
    // A fresh scope: every provider starts again from its initial value.
    EXPECT_EQ(scope().read(krConnectionStateProvider).value(), KrConnectionState::standby);
    EXPECT_EQ(scope().read(gprcPortProvider).value(), 50051);
    EXPECT_TRUE(dbWiped);
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::deviceId).value_or(""),
              "1b4e28ba-2fa1-4d3b-883f-0016d3cca427");
    EXPECT_FALSE(AppPreferences::instance().contains(prefkeys::skipSetup));
    AppReset::setDatabaseWipe({});

    // The setup's way out (a plain page for now) leads to a fresh shell.
    click(qobject_cast<PlaceholderPage*>(rootNav()->currentPage())->actionButton(0));
    // Leaving the setup builds a new shell, and the skip flag is written again so that the next
    // start goes past the setup.
    ASSERT_NE(shell(), nullptr);
    EXPECT_EQ(rootNav()->routes().size(), 1);
    EXPECT_TRUE(AppPreferences::instance().getBool(prefkeys::skipSetup).value_or(false));
    EXPECT_EQ(topTitle(rightNav()), "ホーム");
}

// ---- leaks and screenshots ------------------------------------------------------------

TEST_F(ShellTest, OpeningEveryEntryLeavesNoWidgetsBehind) {
    start(kTv, QSize(1280, 800));
    setState(KrConnectionState::connectLan);
    settle();
    // Pages are removed with deleteLater(), and processEvents() without a running event loop does
    // not carry those deletions out. They are forced here, or the count would include widgets that
    // are about to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype baseline = QApplication::allWidgets().size();
    for (int round = 0; round < 3; ++round) {
        // Starts at 1 because ホーム opens nothing new; it is clicked at the end of the round to
        // clear the pane.
        for (int i = 1; i < TvRootView::kEntryCount; ++i) {
            click(shell()->menuTile(i));
            // Settings lie on the root navigator and would cover the menu, so they are closed
            // before the next tile is clicked.
            if (rootNav()->canPop()) rootNav()->pop();
        }
        click(shell()->bell());
        click(shell()->menuTile(0));
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Compared after each round with the one baseline, so even a single widget left behind per
        // round is found.
        EXPECT_EQ(QApplication::allWidgets().size(), baseline) << round;
    }
}

TEST_F(ShellTest, Screenshots) {
    start(kDesktop, QSize(1280, 800));
    setState(KrConnectionState::connectLan);
    click(shell()->menuTile(2));
    // Selected and hovered are two different tiles in this picture, and the mouse is not parked so
    // that the hover stays.
    QTest::mouseMove(shell()->menuTile(3));
    settle();
    screenshot("shell_desktop_wide", false);
    // 471 is the first height with the compact menu.
    resize(QSize(900, 471));
    screenshot("shell_desktop_compact");
    window.reset();

    start(kTv, QSize(1920, 1080));
    setState(KrConnectionState::connectLan);
    screenshot("shell_tv_closed");
    // Focus on a tile is what opens the TV panel, so the second picture needs no key press.
    shell()->menuTile(3)->setFocus();
    settle();
    screenshot("shell_tv_open");
}
