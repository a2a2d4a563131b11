// The settings as the composition root wires them: the screens' settings page is the top
// page with the version it was given, and its channel display row opens the guide's channel
// display setting over the connected tuner.

#include "app_composition.h"
#include "guide/overall_channel_setting.h"
#include "host/connectivity.h"
#include "host/power_events.h"
#include "settings/overall_setting_view.h"
#include "settings_fixture.h"
#include "store/db/database_service.h"
#include "ui/setting_buttons.h"
#include "ui/text_view.h"

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

class SettingsCompositionTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("settings-db"));
    }
    void TearDown() override {
        SettingsTest::TearDown();
        store::DatabaseService::instance().closeForTests();
    }
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
};

TEST_F(SettingsCompositionTest, TheShellsSettingsPageIsTheTopPageWithTheStartUpVersion) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    CompositionScreens screens(connectivity, power, nullptr);
    screens.setAppVersion({QStringLiteral("9.9.0"), QStringLiteral("77")});
    auto* page = qobject_cast<settings::OverallSettingView*>(screens.overallSettingView(*scope));
    ASSERT_NE(page, nullptr);
    push(page, QStringLiteral("/setup_root"));
    EXPECT_EQ(page->versionLine()->text(), "Ver. 9.9.0 (77)");
    QTest::mouseClick(page->row(settings::OverallSettingView::Row::channelDisplay), Qt::LeftButton);
    settle();
    auto* channels = qobject_cast<guide::OverallChannelSetting*>(nav->currentPage());
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(nav->top()->settings().name, "/setup_root");
    ASSERT_TRUE(waitUntil([&] { return !channels->isLoading(); }, 20s));
}

}  // namespace
