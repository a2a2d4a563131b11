// The feed as a person sees it, on the offscreen platform: the sections per connection state,
// the live cards after connecting to the simulated tuner, a press that opens the player, and
// the desktop and TV feeds as screenshots.

#include "home/home_core_view.h"
#include "../ui/paint_recorder.h"
#include "../ui/ui_test_util.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "home/home_live_sections.h"
#include "home/like_count_widget.h"
#include "home_fixture.h"
#include "tuner/live_thumbnail.h"
#include "ui/active_menu.h"
#include "ui/icons.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/scroll_into_view.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "vendor/cloud_auth_app.h"
#include "vendor/zeradeve_zudud.h"

#include <QBuffer>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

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
        return waitUntil(
            [&] {
                clock->advance(1s);
                return done();
            },
            limit);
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

TEST_P(CoreViewTest, PlaceholdersGiveWayToTheCardsOnceConnected) {
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::initialConnection);
    make();
    QCoreApplication::processEvents();
    connectTuner(device());
    scope->read(connectingTunerStateProvider).set(ConnectingTunerState::complete);
    ASSERT_TRUE(run([&] {
        return view->engine().loadsCompleted() == 1 && view->nowHotSection()->cards().size() >= 5;
    }));
    run([] { return false; }, 1s);
    EXPECT_EQ(view->findChildren<home::ConnectionStateCardItem*>().size(), 0);
    EXPECT_EQ(view->overlay(), nullptr);
    shot("home_after_first_connection");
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
    ASSERT_TRUE(run([&] {
        return view->nowHotSection()->cards().size() >= 5 &&
               !view->bscsSection()->cards().isEmpty() && view->topSection()->cards().size() == 1;
    }));
    // The ranking puts the simulator's 1024 on top, and the BS row ends in its show-all button.
    ASSERT_TRUE(
        run([&] { return view->topSection()->cards().front()->inputs().rankingInfo.has_value(); }));
    EXPECT_EQ(view->topSection()->cards().front()->serviceId(), 1024);
    EXPECT_NE(view->bscsSection()->showAllButton(), nullptr);
    EXPECT_TRUE(view->visibleSections().contains("HomeSectionChannelList"));
    // The feed never holds the window wider or taller than its smallest size.
    EXPECT_LE(view->minimumSizeHint().width(), 500);
    EXPECT_LE(view->minimumSizeHint().height(), 281);
    // Thumbnails arrive through the stream and the per-channel requests.
    run(
        [&] {
            for (auto* c : view->nowHotSection()->cards())
                if (c->pictureSource() != "thumbnail") return false;
            return true;
        },
        10s);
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

TEST_P(CoreViewTest, TvCardsOpenTheirOwnMenuHandLeftOnAndScrollIntoView) {
    if (!tv()) GTEST_SKIP() << "the anchored action menu is the TV edition's";
    make();
    connectTuner(device());
    // The whole first load: each change of the channel list builds the row's cards anew.
    ASSERT_TRUE(run([&] {
        return view->engine().loadsCompleted() == 1 && view->nowHotSection()->cards().size() >= 5;
    }));
    spin(300ms);  // laid out and drawn for the screenshot
    LiveItemCard* card = view->nowHotSection()->cards().front();
    ASSERT_NE(card->actionMenu(), nullptr);
    EXPECT_FALSE(card->menuButton()->isVisible());  // no three dots on the TV edition
    // OK on the card opens its menu, the live row takes the focus.
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(card->actionMenu()->isOpen());
    QStringList labels;
    for (ui::ActionMenuItem* row : card->actionMenuRows()) labels << row->accessibleName();
    EXPECT_EQ(labels.mid(labels.indexOf(ui::optionLabel(ui::PopupMenuOption::showLive))),
              QStringList({ui::optionLabel(ui::PopupMenuOption::showLive),
                           ui::optionLabel(ui::PopupMenuOption::startRecording),
                           ui::optionLabel(ui::PopupMenuOption::showProgramDetails)}));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->accessibleName(), ui::optionLabel(ui::PopupMenuOption::showLive));
    // Every row shows its label in the row's own colour, once the rows are built again for
    // the focus they now have (a row builds its content on the loop's next turn).
    // The newest label of a row is its content's (the one it replaced goes on a later turn).
    const auto labelOf = [](ui::ActionMenuItem* row) -> ui::TextView* {
        const auto labels = row->findChildren<ui::TextView*>("actionMenuItemLabel");
        return labels.isEmpty() ? nullptr : labels.last();
    };
    EXPECT_TRUE(waitUntil([&] {
        for (ui::ActionMenuItem* row : card->actionMenuRows()) {
            auto* label = labelOf(row);
            if (label == nullptr ||
                label->palette().color(QPalette::WindowText) != row->currentText())
                return false;
        }
        return true;
    }));
    for (ui::ActionMenuItem* row : card->actionMenuRows()) {
        auto* label = labelOf(row);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), row->currentText())
            << row->accessibleName().toStdString();
    }
    shot("home_card_action_menu");
    // Pressing it plays the channel and closes the menu.
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_FALSE(card->actionMenu()->isOpen());
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played.front().liveId, card->inputs().channel->value("key").toString());
    // Pressing again opens it, pressing the card once more closes it.
    card->click();
    EXPECT_TRUE(card->actionMenu()->isOpen());
    card->click();
    EXPECT_FALSE(card->actionMenu()->isOpen());

    // Left on a row's first card closes its menu and hands the focus to the left menu; on
    // the second card it stays in the row.
    card->click();
    const int before = ui::handoffToLeftCount();
    QTest::keyClick(card, Qt::Key_Left);
    EXPECT_FALSE(card->actionMenu()->isOpen());
    EXPECT_EQ(ui::handoffToLeftCount(), before + 1);
    LiveItemCard* second = view->nowHotSection()->cards().at(1);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Left);
    EXPECT_EQ(ui::handoffToLeftCount(), before + 1);

    // A card that gains the focus comes to 0.35 of the visible height.
    ASSERT_TRUE(run([&] { return !view->bscsSection()->cards().isEmpty(); }));
    spin(300ms);  // the row laid out
    LiveItemCard* low = view->bscsSection()->cards().front();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    bar->setValue(0);
    const int top = low->mapTo(view->scrollArea()->widget(), QPoint(0, 0)).y();
    const int expected = ui::alignedScrollValue(
        top, low->height(), view->scrollArea()->viewport()->height(), 0.35, bar->maximum());
    ASSERT_GT(expected, 0);
    low->setFocus();
    EXPECT_TRUE(waitUntil([&] { return bar->value() == expected; }))
        << bar->value() << " != " << expected;
}

TEST_P(CoreViewTest, LikesClaimPointsOnlyWhenSignedInToThePointsProgramme) {
    vendor::CloudAuthApp::resetForTests();
    make();
    const auto& signedIn = view->cardHooks().pointsSignedIn;
    ASSERT_TRUE(static_cast<bool>(signedIn));
    EXPECT_FALSE(signedIn());
    // Signed in with the companion app's code at the simulated points backend.
    const auto user = [] {
        auto f = vendor::ZeradeveZudud::signInWithSessionToken(QStringLiteral("ZEL-2468"));
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 10s));
        return f.hasValue() ? f.value() : std::nullopt;
    }();
    ASSERT_TRUE(user.has_value());
    EXPECT_TRUE(signedIn());
    auto out = vendor::ZeradeveZudud::signOut();
    ASSERT_TRUE(waitUntil([&] { return out.isFinished(); }, 10s));
    EXPECT_FALSE(signedIn());
    vendor::CloudAuthApp::resetForTests();
}

TEST_P(CoreViewTest, ShowAllListsEveryBsCsChannel) {
    make();
    connectTuner(device());
    ASSERT_TRUE(run([&] { return view->bscsSection()->showAllButton() != nullptr; }));
    const int before = view->bscsSection()->cards().size();
    view->bscsSection()->showAllButton()->click();
    ASSERT_TRUE(run([&] { return view->bscsSection()->showAllButton() == nullptr; }));
    EXPECT_GE(view->bscsSection()->cards().size(), before);
}

INSTANTIATE_TEST_SUITE_P(Editions, CoreViewTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tv" : "desktop"; });

// The section titles' lettering stays inside its box at every size it is drawn at: nothing
// reaches the last column (where a longer word would be cut off).
TEST(SectionTitleArt, FitsItsBox) {
    struct Case {
        QString asset;
        QSize size;
    };
    QList<Case> cases;
    for (auto t : {home::ContentsTrending::hotTrendLive, home::ContentsTrending::nowHot}) {
        cases.append({home::sectionTitleImageWide(t), {138, 104}});  // desktop
        cases.append({home::sectionTitleImageWide(t), {200, 152}});  // TV at 1920
        cases.append({home::sectionTitleImageNarrow(t), {312, 32}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset.toStdString());
        const QImage img = ui::svgPixmap(ui::assetFile(c.asset), c.size).toImage();
        ASSERT_EQ(img.size(), c.size);
        int lit = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) lit += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
            EXPECT_EQ(qAlpha(img.pixel(img.width() - 1, y)), 0) << "row " << y;
        }
        EXPECT_GT(lit, 100);  // the lettering was drawn at all
    }
}

TEST(LiveStreamingUrl, KeepsSchemeHostAndPort) {
    EXPECT_EQ(home::liveStreamingUrl("http://192.168.1.20:8000/live/ch?x=1"),
              "http://192.168.1.20:8000/static/default_live/master.m3u8");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The card's recording marks and its stop row follow the recording in progress, and the stop
// reaches only a recording of the card's own service.
TEST(LiveCardRecording, StopsOnlyItsOwnServicesRecording) {
    ProviderScope scope;
    home::ManualHomeClock clock;
    int stops = 0;
    home::LiveCardHooks hooks;
    hooks.stopRecording = [&](const dovur::v1::X_ScheduledRecordingItem&, QWidget*,
                              std::function<void(bool)> done) {
        ++stops;
        done(true);
    };
    scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    home::LiveCardInputs in;
    in.channel = QVariantMap{
        {"network_id", qint64(0x7FE0)}, {"ts_id", qint64(0x7FE0)}, {"service_id", qint64(1024)},
        {"source", qint64(1)},          {"title", "番組"},         {"key", "k1"}};
    LiveItemCard card({&scope, &clock, &hooks, {}}, in, false);
    EXPECT_TRUE(card.canRecord());
    EXPECT_TRUE(card.popupOptions().contains(ui::PopupMenuOption::startRecording));

    dovur::v1::X_ScheduledRecordingItem other;
    other.set_id(7);
    other.set_networkid(0x7FE1);
    other.set_tsid(0x7FE1);
    other.set_serviceid(1032);
    other.set_state(dovur::v1::DMS_X_SRS_STATE_RUNNING);
    scope.read(oneRecordItemProvider).set(other);
    EXPECT_FALSE(card.isRecording());
    EXPECT_TRUE(card.popupOptions().contains(ui::PopupMenuOption::startRecordingDisable));
    card.runOption(ui::PopupMenuOption::stopRecording);
    EXPECT_EQ(stops, 0) << "another channel's recording is never stopped from this card";

    auto own = other;
    own.set_networkid(0x7FE0);
    own.set_tsid(0x7FE0);
    own.set_serviceid(1024);
    for (auto state : {dovur::v1::DMS_X_SRS_STATE_PREPARING, dovur::v1::DMS_X_SRS_STATE_RUNNING,
                       dovur::v1::DMS_X_SRS_STATE_INDEFINITE_END}) {
        own.set_state(state);
        scope.read(oneRecordItemProvider).set(own);
        EXPECT_TRUE(card.isRecording()) << state;
    }
    EXPECT_TRUE(card.popupOptions().contains(ui::PopupMenuOption::stopRecording));
    card.runOption(ui::PopupMenuOption::stopRecording);
    EXPECT_EQ(stops, 1);
}

TEST(LiveCardPicture, StaleThumbnailFallsBackToLogoThenDefault) {
    ProviderScope scope;
    home::ManualHomeClock clock;
    home::LiveCardHooks hooks;
    scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    auto& cache = scope.read(liveThumbnailCacheProvider);
    cache.set({{liveThumbnailKey(1, 2), {png, clock.now().addSecs(-181)}}});
    home::LiveCardInputs in;
    in.channel = QVariantMap{{"ts_id", qint64(1)}, {"service_id", qint64(2)}, {"key", "k"}};
    {
        LiveItemCard card({&scope, &clock, &hooks, {}}, in, false);
        EXPECT_EQ(card.pictureSource(), "default");
    }
    in.channel->insert("logo_image_base64", QString::fromLatin1(png.toBase64()));
    LiveItemCard card({&scope, &clock, &hooks, {}}, in, false);
    EXPECT_EQ(card.pictureSource(), "logo");
    cache.set({{liveThumbnailKey(1, 2), {png, clock.now().addSecs(-179)}}});
    EXPECT_EQ(card.pictureSource(), "thumbnail");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST(LikeCountWidget, ShowsADashAndTheUnlikedIconUntilFetched) {
    home::LikeCountWidget badge({});
    badge.setState({false, true, 5});
    EXPECT_EQ(badge.countText(), "-");
    EXPECT_EQ(badge.iconPath(), "assets/icons/icon_good_unselected_16px.svg");
    badge.setState({true, false, 0});
    EXPECT_EQ(badge.countText(), "0");
    badge.setState({true, true, 12});
    EXPECT_EQ(badge.countText(), "12");
    EXPECT_EQ(badge.iconPath(), "assets/icons/icon_good_selected_16px.svg");
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The TV's live cards draw their time and channel line at the TV's 22 times the size ratio:
// the wide top card as much as the cards below it, at two window widths.
TEST(LiveCardSizes, TheTvTimeLineIsTheTvsSizeOnTheTopCardAndBelow) {
    EditionScope tv(EditionScope::tv());
    // The cards ask for their likes, which name this client by its stored id.
    AppPreferences::instance().init(nullptr, freshDir("live-card-sizes") + "/preferences.ini");
    ProviderScope scope;
    home::ManualHomeClock clock;
    home::LiveCardHooks hooks;
    scope.read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    home::LiveCardInputs in;
    const QDateTime start(QDate(2026, 12, 28), QTime(19, 0), QTimeZone(9 * 3600));
    in.channel = QVariantMap{{"network_id", qint64(0x7FE0)},
                             {"ts_id", qint64(0x7FE0)},
                             {"service_id", qint64(1024)},
                             {"source", qint64(1)},
                             {"title", "ニュース７"},
                             {"channel_name", "みなと総合"},
                             {"start_time", start},
                             {"end_time", start.addSecs(1800)},
                             {"key", "k1"}};
    for (const int width : {1920, 1280}) {
        SCOPED_TRACE(width);
        auto win = makeWindow(width, width * 9 / 16);
        const double r = ui::sizeRatio(win.get());
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(wide);
            home::LiveCardInputs shown = in;
            shown.isTopCard = !wide;
            auto* card = new LiveItemCard({&scope, &clock, &hooks, {}}, shown, wide, win.get());
            card->resize(card->sizeHint());
            card->show();
            settle();
            const QList<DrawnText> drawn = PaintRecorder::texts(card);
            const auto time = PaintRecorder::find(drawn, card->timeText());
            ASSERT_TRUE(time.has_value()) << card->timeText().toStdString();
            EXPECT_EQ(time->font.pixelSize(), qRound(22 * r));
            const auto channel = PaintRecorder::find(drawn, card->channelName());
            ASSERT_TRUE(channel.has_value());
            EXPECT_EQ(channel->font.pixelSize(), qRound(22 * r));
            saveShot(card, QString("live_card_tv_%1_%2").arg(wide ? "top" : "narrow").arg(width));
            delete card;
        }
    }
    AppPreferences::instance().resetForTests();
}

}  // namespace
}  // namespace korvane::test
