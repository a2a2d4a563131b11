// The bell of the shell opens the real notices list, and what the list marks read turns the
// bell's unread look off, against the simulated notices app.

#include "notices_fixture.h"

#include "app/app_root.h"
#include "app/global_env.h"
#include "app/my_app.h"
#include "core/app_preferences.h"
#include "shell/app_root_home.h"
#include "shell/left_menu_tile.h"
#include "shell/shell_screens.h"
#include "shell/tv_root_view.h"

using namespace korvane;
using namespace korvane::points;
using korvane::test::noticeJson;

namespace {

// Replaces the one screen the test needs with the real list, built on the scope it is handed, so
// the list and the bell share one notices state.
class NoticeScreens final : public ShellScreens {
  public:
    QWidget* notificationListView(ProviderScope& scope) override {
        return new NotificationListView(scope);
    }
};

class NoticesBellTest : public korvane::test::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        vendor::NotificationService::setBuildNumberText(QStringLiteral("100"));
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        registerThemeFonts();
        // Without transitions, the navigator's current page is the destination as soon as the
        // events have settled.
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        // The window goes first because it owns the root and its widgets. The events left over
        // from that are run before the environment is reset under them.
        window.reset();
        QApplication::processEvents();
        resetAppEnvForTests();
        setAppEnv(AppEnv{false, true});
        CloudFixture::TearDown();
    }
    // Call it after the scenario is filled. The window is the root's parent, so the raw root
    // pointer is valid just as long as the window lives.
    void start() {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        root = new AppRoot(
            true, std::make_unique<ShellAppRootDelegate>(std::make_unique<NoticeScreens>()),
            window.get());
        root->setGeometry(0, 0, 1280, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::settle();
    }
    [[nodiscard]] TvRootView* shell() const { return root->findChild<TvRootView*>(); }
    // Taken from the root's own scope, the one the shell uses, so a refresh made here also reaches
    // the bell.
    [[nodiscard]] NotificationsNotifier& notices() {
        return root->scope().read(notificationsProvider);
    }
    // Called once after the explicit refresh and once after the list opens, since the list may
    // start a refresh of its own.
    void waitLoaded() {
        ASSERT_TRUE(test::waitUntil([&] { return !notices().value().isLoading; }));
        test::settle();
    }

    std::unique_ptr<QWidget> window;
    AppRoot* root = nullptr;
};

}  // namespace

TEST_F(NoticesBellTest, TheBellOpensTheListAndAReadNoticeClearsItsMark) {
    // The notice has no category, which puts it in the second tab, index 1.
    sim->scenario().cloudApps.notices =
        QJsonArray{noticeJson("n1", "新機能のご案内", {}, "https://example.com/n1", "本文")};
    start();
    notices().refresh();
    waitLoaded();
    EXPECT_TRUE(shell()->bell()->iconPath().contains("pc_ic_notif_unread"));

    QTest::mouseClick(shell()->bell(), Qt::LeftButton);
    test::settle();
    auto* list = qobject_cast<NotificationListView*>(shell()->rightNavigator()->currentPage());
    ASSERT_NE(list, nullptr);
    waitLoaded();
    list->tabController()->animateTo(1);
    test::settle();
    // A row that has not been built yet is null, so the tab is brought into view before asking for
    // it.
    NotificationListButton* row = list->tabPage(1)->row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isUnread());
    test::spin(std::chrono::milliseconds(250));  // after the tab bar's fades
    test::saveShot(window.get(), "notices_bell_list_desktop");
    QTest::mouseClick(row, Qt::LeftButton);
    test::settle();
    EXPECT_NE(qobject_cast<NotificationDetailView*>(shell()->rightNavigator()->currentPage()),
              nullptr);
    // The plain icon's name is the beginning of the unread one, so the next check would pass for
    // both. This one tells them apart; the next rules out an empty or unrelated path.
    EXPECT_FALSE(shell()->bell()->iconPath().contains("pc_ic_notif_unread"));
    EXPECT_TRUE(shell()->bell()->iconPath().contains("pc_ic_notif"));
    EXPECT_EQ(AppPreferences::instance().readNotificationIds(), QStringList{"n1"});
}
