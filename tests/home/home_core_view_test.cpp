// The feed as a person sees it, on the offscreen platform: the sections per connection state,
// the live cards after connecting to the simulated tuner, a press that opens the player, and
// the desktop and TV feeds as screenshots.

#include "core/app_env.h"
#include "home/home_core_view.h"
#include "home/home_live_sections.h"
#include "home_fixture.h"
#include "tuner/live_thumbnail.h"
#include "ui/popup_menu.h"
#include "ui/ui_env.h"

#include <QDir>
#include <QTest>

namespace korvane::test {
namespace {

using home::HomeCoreView;
using home::HomeCoreViewParams;
using home::LiveItemCard;

class CoreViewTest : public HomeFeedTest, public ::testing::WithParamInterface<bool> {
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
    void make() {
        HomeCoreViewParams p;
        p.clock = clock.get();
        p.onPlayLive = [this](const OpenPlayerRequest& r) { played.push_back(r); };
        view = std::make_unique<HomeCoreView>(*scope, std::move(p));
        view->resize(tv() ? 1600 : 1280, 1000);
        view->show();
    }
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return waitUntil([&] {
            clock->advance(1s);
            return done();
        }, limit);
    }
    void shot(const QString& name) {
        QDir().mkpath(outputDir());
        const QString path = outputDir() + "/" + name + (tv() ? "_tv" : "_desktop") + ".png";
        ASSERT_TRUE(view->grab().save(path)) << path.toStdString();
    }
    std::unique_ptr<HomeCoreView> view;
    QList<OpenPlayerRequest> played;
};

TEST_P(CoreViewTest, FirstConnectionShowsPlaceholdersOnly) {
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::initialConnection);
    make();
    QCoreApplication::processEvents();
    const QStringList shown = view->visibleSections();
    EXPECT_EQ(shown, (QStringList{"landingFocusHolder", "HomeSectionHotTrendLive", "anchor",
                                  "HomeSectionNowHot", "HomeSectionBsCs"}));
    EXPECT_EQ(view->nowHotSection()->placeholderCount(), 10);
    EXPECT_NE(view->overlay(), nullptr);
    shot("home_first_connection");
}

TEST_P(CoreViewTest, NotConnectedEndsAfterThePlaybackRanking) {
    scope->read(krConnectionStateProvider).set(KrConnectionState::searching);
    make();
    const QStringList shown = view->visibleSections();
    EXPECT_EQ(shown.last(), "endSpacer");
    EXPECT_FALSE(shown.contains("divider"));
    EXPECT_FALSE(shown.contains("HomeSectionChannelList"));
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::retryConnection);
    EXPECT_TRUE(view->showsReconnecting());
}

TEST_P(CoreViewTest, ConnectedFeedShowsLiveCardsAndAPressPlaysTheChannel) {
    make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return view->engine().loadsCompleted() == 1; }));
    ASSERT_TRUE(run([&] { return view->nowHotSection()->cards().size() >= 5 &&
                                 !view->bscsSection()->cards().isEmpty() &&
                                 view->topSection()->cards().size() == 1; }));
    // The ranking puts the simulator's 1024 on top, and the BS row ends in its show-all button.
    ASSERT_TRUE(run([&] { return view->topSection()->cards().front()->inputs().rankingInfo.has_value(); }));
    EXPECT_EQ(view->topSection()->cards().front()->serviceId(), 1024);
    EXPECT_NE(view->bscsSection()->showAllButton(), nullptr);
    EXPECT_TRUE(view->visibleSections().contains("HomeSectionChannelList"));
    // Thumbnails arrive through the stream and the per-channel requests.
    run([&] {
        for (auto* c : view->nowHotSection()->cards())
            if (c->pictureSource() != "thumbnail") return false;
        return true;
    }, 10s);
    shot("home_feed");

    LiveItemCard* card = view->nowHotSection()->cards().front();
    if (tv()) {
        card->runOption(ui::PopupMenuOption::showLive);
    } else {
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 100));
    }
    ASSERT_EQ(played.size(), 1);
    const OpenPlayerRequest& r = played.front();
    EXPECT_TRUE(r.isLive);
    const QUrl target(r.url);
    EXPECT_EQ(r.url, card->inputs().channel->value("target_uri").toString());
    EXPECT_EQ(r.streamingUrl, QStringLiteral("%1://%2:%3/static/default_live/master.m3u8")
                                  .arg(target.scheme(), target.host())
                                  .arg(target.port()));
    EXPECT_EQ(r.liveId, card->inputs().channel->value("key").toString());
    EXPECT_FALSE(r.urlList.isEmpty());
}

TEST_P(CoreViewTest, ShowAllListsEveryBsCsChannel) {
    make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return view->bscsSection()->showAllButton() != nullptr; }));
    const int before = view->bscsSection()->cards().size();
    view->bscsSection()->showAllButton()->click();
    ASSERT_TRUE(run([&] { return view->bscsSection()->showAllButton() == nullptr; }, 5s));
    EXPECT_GE(view->bscsSection()->cards().size(), before);
}

INSTANTIATE_TEST_SUITE_P(Editions, CoreViewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

TEST(LiveStreamingUrl, KeepsSchemeHostAndPort) {
    EXPECT_EQ(home::liveStreamingUrl("http://192.168.1.20:8000/live/ch?x=1"),
              "http://192.168.1.20:8000/static/default_live/master.m3u8");
}

}  // namespace
}  // namespace korvane::test
