// The wizard's pages driven as a person uses them, against the simulated tuner on loopback.

#include "../ui/pixel_check.h"
#include "app/themes.h"
#include "core/providers.h"
#include "setup/setup_begin.h"
#include "setup/setup_korvane_begin.h"
#include "setup/setup_korvane_channel_list.h"
#include "setup/setup_korvane_end.h"
#include "setup/setup_permission_sending_activity.h"
#include "setup/setup_search_in_wifi.h"
#include "setup/setup_select_connection_way.h"
#include "setup/setup_tv_begin.h"
#include "setup/setup_whether_to_connect_tuner.h"
#include "setup_fixture.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"
#include "ui/text_preparer.h"
#include "ui/text_view.h"

#include <QPushButton>
#include <QRawFont>

using namespace korvane;
using namespace korvane::setup;
using namespace korvane::test;

namespace {

const AppEnv kDesktop{false, true};
const AppEnv kTv{true, false};

// Adds nothing to the fixture; it gives these tests a suite name apart from the parameterised
// suite further down.
class SetupPagesTest : public SetupFixture {};

// --- start page ----------------------------------------------------------------------------

TEST_F(SetupPagesTest, StartIsEnabledOnlyWhileTheTermsAreTicked) {
    start(kDesktop);
    push(new SetupBegin(env));
    auto* page = top<SetupBegin>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->backButton(), nullptr);  // an empty app bar
    EXPECT_FALSE(page->startButton()->isEnabled());
    screenshot("begin_desktop");
    // A click on the disabled button must leave the very same page object on top.
    click(page->startButton());
    EXPECT_EQ(top<SetupBegin>(), page);

    click(page->checkBox());
    EXPECT_TRUE(page->agreed());
    EXPECT_TRUE(page->startButton()->isEnabled());
    click(page->checkBox());
    EXPECT_FALSE(page->startButton()->isEnabled());
    // The third click leaves the box ticked, which the step to the next page needs.
    click(page->checkBox());
    screenshot("begin_desktop_ticked");
    click(page->startButton());
    // With no tuner given to the start page, the desktop edition asks next whether to connect one.
    EXPECT_NE(top<SetupWhetherToConnectTuner>(), nullptr);
}

// The start page's own texts are semi-bold, the weight of the theme's body text; they and the
// start button's label come from the CJK face alone, unshaped: every one of their characters
// is in that face.
TEST_F(SetupPagesTest, TheStartPagesTextsAreSemiBoldAndAllInTheCjkFace) {
    start(kDesktop);
    push(new SetupBegin(env));
    auto* page = top<SetupBegin>();
    ASSERT_NE(page, nullptr);
    // Holds what the loop checks for each text. `label` marks the text inside the start button,
    // which is exempt from the weight check but not from the font checks.
    struct Text {
        QString text;
        QFont font;
        bool label;
    };
    std::vector<Text> texts;
    for (auto* view : page->findChildren<ui::TextView*>())
        texts.push_back({view->text(), view->look().font, page->startButton()->isAncestorOf(view)});
    auto* link = page->findChild<QAbstractButton*>("termsLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->font(), link->findChild<ui::TextView*>()->look().font);
    // The headline, the introduction, the link, its sentence and the start button's label.
    ASSERT_EQ(texts.size(), 5u);
    for (const auto& [text, font, label] : texts) {
        SCOPED_TRACE(text.toStdString());
        if (!label) {
            EXPECT_EQ(font.weight(), QFont::DemiBold);
        }
        EXPECT_TRUE(font.styleStrategy() & QFont::NoFontMerging);
        EXPECT_TRUE(font.styleStrategy() & QFont::PreferNoShaping);
        // A raw font stands for one physical face, so a character missing from it shows up here;
        // with a QFont, a fallback face could hide the gap.
        const QRawFont face = QRawFont::fromFont(font);
        ASSERT_TRUE(face.isValid());
        EXPECT_EQ(face.familyName(), themeFontFamilies({QStringLiteral("NormalFont")}).first());
        // Going through UTF-32 keeps a character outside the basic plane as one code point and not
        // two surrogates. The line break is skipped because it is layout and needs no glyph.
        for (const char32_t c : text.toUcs4()) {
            if (c == U'\n') continue;
            EXPECT_TRUE(face.supportsCharacter(c)) << std::hex << static_cast<unsigned>(c);
        }
    }
}

// A new user's first page takes the texts that a worker measured and drew while start-up went
// on: it paints every one of them from what was prepared, and looks as it does when it draws
// them itself.
TEST_F(SetupPagesTest, TheStartPageShowsTheTextsPreparedForItAsItWouldDrawThem) {
    start(kDesktop);
    push(new SetupBegin(env));
    // The reference picture comes from a page that was given no prepared texts. Both pages fill
    // the same navigator, so the two pictures have the same size.
    const QImage inPlace = top<SetupBegin>()->grab().toImage();
    const ui::TextPreparer preparer(
        [] { return SetupBegin::textsToPrepare(qApp->devicePixelRatio()); });
    auto* page = new SetupBegin(env);
    // Handed over before the push, so that the texts are already there at the first paint.
    page->usePreparedTexts(preparer.texts().get());
    push(page);
    ASSERT_EQ(top<SetupBegin>(), page);
    const QImage prepared = page->grab().toImage();
    prepared.save(outputDir() + "/setup_begin_prepared_texts.png");
    // The headline, the introduction, the link, its sentence and the start button's label.
    const auto views = page->findChildren<ui::TextView*>();
    ASSERT_EQ(views.size(), 5);
    for (ui::TextView* view : views) {
        SCOPED_TRACE(view->text().toStdString());
        // Equal pictures alone would also result from a page that ignored the prepared texts and
        // drew its own, so each view is asked which way it painted.
        EXPECT_TRUE(view->paintedPrepared());
    }
    EXPECT_TRUE(prepared == inPlace);
}

// On the desktop a button's colours do not follow the focus: a keyboard user sees the focus
// by a light ring along the button's edge, which the mouse's focus does not draw.
TEST_F(SetupPagesTest, TheKeyboardFocusOfAButtonShowsARing) {
    start(kDesktop);
    push(new SetupBegin(env));
    auto* page = top<SetupBegin>();
    ASSERT_NE(page, nullptr);
    // Ticking the box enables the start button; while disabled, it could not take the focus from
    // the Tab key.
    click(page->checkBox());
    ui::CommonButton* button = page->startButton();
    ASSERT_TRUE(button->isEnabled());
    // The light of the button's left edge, halfway down, where the ring runs.
    auto edge = [&] {
        // Pending repaints run first, so the grabbed picture shows the current focus state. The
        // sampled point lies one pixel inside the left edge, away from the label.
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QPoint at = button->mapTo(window.get(), QPoint(1, button->height() / 2));
        return luminance(image.pixelColor(at));
    };
    const double unfocused = edge();
    EXPECT_FALSE(button->hasFocus());
    // Tab goes to whichever widget has the focus, or to the window when none has it yet. The limit
    // of ten turns a button that cannot be reached into a failure, not an endless loop.
    for (int i = 0; i < 10 && !button->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    screenshot("begin_desktop_keyboard_focus");
    const double ring = edge();
    EXPECT_GT(ring, 0.8) << "the ring is drawn in the light button colour";
    // The absolute limit alone would pass for a button whose edge is light anyway, so the edge
    // must also be clearly lighter than it was without focus.
    EXPECT_GT(ring, unfocused + 0.15);
    // Focus from the mouse shows no ring.
    button->clearFocus();
    // The focus is cleared beforehand because setting it on a widget that already has it sends no
    // new focus event, and the mouse reason would go unnoticed.
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_NEAR(edge(), unfocused, 0.02);
}

// A start page that already knows its tuner skips both the tuner choice and the search, and hands
// the device on unchanged.
TEST_F(SetupPagesTest, StartWithATunerOpensItsConfirmation) {
    start(kDesktop);
    push(new SetupBegin(env, simTuner()));
    click(top<SetupBegin>()->checkBox());
    click(top<SetupBegin>()->startButton());
    ASSERT_NE(top<SetupKorvaneBegin>(), nullptr);
    EXPECT_EQ(top<SetupKorvaneBegin>()->device(), simTuner());
}

TEST_F(SetupPagesTest, TvStartHasNoAppBarAndTheBoxFocused) {
    start(kTv, {1920, 1080});
    push(new SetupBegin(env));
    auto* page = top<SetupBegin>();
    EXPECT_EQ(page->findChild<ui::CommonBackButton*>(), nullptr);
    EXPECT_TRUE(page->checkBox()->hasFocus());
    // The key is sent to the box itself, whose focus was checked just before. Unlike `click`,
    // keyClick does not settle, so that is done by hand.
    QTest::keyClick(page->checkBox(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(page->agreed());
    screenshot("begin_tv");
    click(page->startButton());
    // The TV edition's setup goes on to the easy setup, which waits for a hand-off.
    EXPECT_NE(top<SetupTvBegin>(), nullptr);
}

TEST_F(SetupPagesTest, TermsLinkOpensTheTermsPage) {
    start(kDesktop);
    // Set before the page is made, so the page finds this address whether it reads the settings
    // early or late.
    mutableEnv->settings.termsUrl = QStringLiteral("https://terms.example.test/");
    push(new SetupBegin(env));
    click(top<SetupBegin>()->termsLink());
    // Comparing the whole list also rules out a second launch from the same click.
    EXPECT_EQ(launcher.urls, QStringList{QStringLiteral("https://terms.example.test/")});
}

// --- tuner choice --------------------------------------------------------------------------

TEST_F(SetupPagesTest, TunerChoiceStoresSkipSetupBeforeItsNextPage) {
    start(kDesktop);
    push(new SetupWhetherToConnectTuner(env));
    screenshot("whether_to_connect");
    click(top<SetupWhetherToConnectTuner>()->noTunerButton());
    // Read straight after the click, with the consent page already on top: choosing no tuner
    // stores true.
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::skipSetup), true);
    auto* consent = top<SetupPermissionSendingActivity>();
    ASSERT_NE(consent, nullptr);
    click(consent->backButton());
    click(top<SetupWhetherToConnectTuner>()->nextButton());
    // Going back and choosing a tuner has to overwrite the earlier true. If it stayed, the setup
    // would count as skipped although the user went on with it.
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::skipSetup), false);
    EXPECT_NE(top<SetupSelectConnectionWay>(), nullptr);
}

// --- connection way ------------------------------------------------------------------------

TEST_F(SetupPagesTest, TheSearchTileFollowsTheNetworkAWiredOneIncluded) {
    start(kDesktop);
    // Offline before the page exists, so the first check covers the state the page starts from;
    // the later calls cover its reaction to changes.
    connectivity.set(false, false);
    push(new SetupSelectConnectionWay(env));
    auto* page = top<SetupSelectConnectionWay>();
    EXPECT_FALSE(page->lanTile()->isEnabled());
    screenshot("connection_way_offline");
    // Wired (not mobile) after a loss enables it.
    connectivity.set(true, false);
    settle();
    EXPECT_TRUE(page->lanTile()->isEnabled());
    // A second loss and return show that the tile keeps following the network and does not react
    // just once.
    connectivity.set(false, false);
    settle();
    EXPECT_FALSE(page->lanTile()->isEnabled());
    connectivity.set(true, false);
    settle();
    screenshot("connection_way");
    click(page->lanTile());
    EXPECT_NE(top<SetupSearchInWifi>(), nullptr);
}

TEST_F(SetupPagesTest, LeavingTheConnectionWayRestoresTheUsualMinimum) {
    start(kDesktop);
    push(new SetupSelectConnectionWay(env));
    // The page raises the window's minimum size while it is shown. If leaving did not put the
    // smaller one back, the window could no longer be shrunk after this step.
    EXPECT_EQ(windowManager.minimumSize(), QSizeF(1280, 720));
    click(top<SetupSelectConnectionWay>()->backButton());
    settle();
    EXPECT_EQ(windowManager.minimumSize(), QSizeF(500, 281));
}

// The tile cases fit the smaller of (width - 1) / 412 and (height - 50) / 412, capped at 1. For
// 400 by 500 that is 399 against 450, so the width decides; for 500 by 400 it is 499 against 350,
// so the height does; 500 by 500 gives 450 and meets the cap. The layout cases divide by 819
// without the flag, and 540 with it gives one half.
TEST(SetupScaleTest, TileAndLayoutScales) {
    EXPECT_DOUBLE_EQ(SetupSelectConnectionWay::tileScale(400, 500), 399.0 / 412.0);
    EXPECT_DOUBLE_EQ(SetupSelectConnectionWay::tileScale(500, 400), 350.0 / 412.0);
    EXPECT_DOUBLE_EQ(SetupSelectConnectionWay::tileScale(500, 500), 1.0);
    EXPECT_DOUBLE_EQ(SetupBegin::layoutScale(700, false), 700.0 / 819.0);
    EXPECT_DOUBLE_EQ(SetupBegin::layoutScale(819, false), 1.0);
    EXPECT_DOUBLE_EQ(SetupBegin::layoutScale(540, true), 0.5);
}

// --- LAN search ----------------------------------------------------------------------------

TEST(SetupTileTextTest, SerialLines) {
    struct Case {
        QString serial, shown;
    };
    // The serial is split at underscores and its first two parts are joined by a bar; further
    // parts are dropped, so "A_B_C" shows "A | B". Without an underscore the text stays as it is,
    // and a leading one leaves the first part empty.
    const Case cases[] = {
        {"KRV-100_SN00000001", "KRV-100 | SN00000001"},
        {"NOUNDERSCORE", "NOUNDERSCORE"},
        {"A_B_C", "A | B"},
        {"_SN1", " | SN1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunerTileText(c.serial), c.shown) << c.serial.toStdString();
}

TEST_F(SetupPagesTest, TwoTunersGiveTwoTilesInAnswerOrder) {
    start(kDesktop);
    addTuner(1, 0);
    // The 300 ms delay fixes the order of the answers; if both came at once, the order of the
    // tiles would be left to chance.
    addTuner(2, 300);
    push(new SetupSearchInWifi(env));
    auto* page = top<SetupSearchInWifi>();
    ASSERT_TRUE(waitUntil([&] { return page->tiles().size() == 2; }, 5s));
    EXPECT_EQ(page->lowerPart(), QStringLiteral("list"));
    EXPECT_EQ(page->tiles().at(0)->serialText(), QStringLiteral("KRV-100 | SN00000001"));
    EXPECT_EQ(page->tiles().at(1)->serialText(), QStringLiteral("KRV-100 | SN00000002"));
    // Both simulators answer from loopback, so the address cannot tell the tiles apart. The
    // serials do that here, and the uuid does after the click.
    EXPECT_EQ(page->tiles().at(1)->addressText(), QStringLiteral("127.0.0.1"));
    screenshot("search_two_tuners");
    // A tuner chosen while the search still runs: its confirmation opens at once.
    click(page->tiles().at(1));
    auto* confirm = top<SetupKorvaneBegin>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->device().uuid, tunerUuid(2));
    EXPECT_EQ(nav->top()->settings().name, QStringLiteral("setup_korvane_begin"));
}

TEST_F(SetupPagesTest, NoTunerOpensTheFailurePageOnceAndItsLeavingSearchesAgain) {
    start(kDesktop);
    // A shorter limit than the fixture's, because this test lets searches run out more than once.
    mutableEnv->lan.scanLimitMs = 800;
    // The silent tuner still holds its port and `addTuner` still stores it, so the search runs
    // against a real socket and simply gets no answer.
    addTuner(1)->setFaults([] {
        sim::TunerSsdpSim::Faults f;
        f.silent = true;
        return f;
    }());
    QList<DiscoveryStatus> seen;
    // Connected before the page is pushed, so that the first `scanning` is recorded as well.
    QObject::connect(&scope->read(deviceProvider), &DeviceNotifier::changed,
                     [&](const DeviceState& s) { seen.append(s.status); });
    push(new SetupSearchInWifi(env));
    auto* page = top<SetupSearchInWifi>();
    EXPECT_EQ(page->lowerPart(), QStringLiteral("scanning"));
    screenshot("search_scanning");
    ASSERT_TRUE(waitUntil([&] { return top<SetupSearchInWifiFail>() != nullptr; }, 5s));
    // The failure page can be on top before the status has returned to idle, so the third entry is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }, 3s));
    EXPECT_EQ(seen, (QList<DiscoveryStatus>{DiscoveryStatus::scanning, DiscoveryStatus::failed,
                                            DiscoveryStatus::idle}));
    auto* fail = top<SetupSearchInWifiFail>();
    EXPECT_EQ(fail->heading(),
              QStringLiteral("チューナーが見つかりませんでした\n接続を確認してください"));
    // Leaves time for a wrongly opened second failure page to appear before the routes are
    // counted.
    spin(200ms);
    EXPECT_EQ(nav->routes().size(), 3);  // base, search, one failure page
    EXPECT_EQ(page->lowerPart(), QStringLiteral("fail"));
    screenshot("search_failed");
    click(fail->blinkingButton());
    EXPECT_TRUE(fail->showsRebootMessage());
    screenshot("search_failed_reboot");
    // Opens one address on the desktop and leaves the failure page where it is.
    click(fail->unsolvedButton());
    EXPECT_EQ(launcher.urls.size(), 1);
    EXPECT_EQ(top<SetupSearchInWifiFail>(), fail);

    // The expected counts are relative to this value: one more search after the search button, two
    // more after the back arrow.
    const int before = page->searchesStarted();
    click(fail->researchButton());
    EXPECT_EQ(top<SetupSearchInWifi>(), page);
    EXPECT_EQ(page->searchesStarted(), before + 1);
    // Checked at once, since the new search also ends in failure after 800 ms and the status would
    // then have moved on.
    EXPECT_EQ(scope->read(deviceProvider).state().status, DiscoveryStatus::scanning);

    // The back arrow searches again as well.
    ASSERT_TRUE(waitUntil([&] { return top<SetupSearchInWifiFail>() != nullptr; }, 5s));
    click(top<SetupSearchInWifiFail>()->backButton());
    EXPECT_EQ(page->searchesStarted(), before + 2);
    EXPECT_EQ(scope->read(deviceProvider).state().status, DiscoveryStatus::scanning);
}

TEST_F(SetupPagesTest, ASearchEndingOnAnErrorStillOffersARetry) {
    start(kDesktop);
    addTuner(1);
    push(new SetupSearchInWifi(env));
    auto* page = top<SetupSearchInWifi>();
    // The page's own search has found its tuner by now, so the failure page expected below can
    // come only from the calls made by hand.
    ASSERT_TRUE(waitUntil([&] { return page->tiles().size() == 1; }, 5s));
    // As the search service ends a search that stopped on an error: idle, nothing found,
    // no `failed` in between.
    DeviceNotifier& devices = scope->read(deviceProvider);
    devices.startScan();
    devices.endScan();
    settle();
    // The page has to judge by a search that ended with an empty list. If it waited for `failed`,
    // the user would be left without a way to retry.
    EXPECT_NE(top<SetupSearchInWifiFail>(), nullptr);
    EXPECT_EQ(nav->routes().size(), 3);
}

TEST_F(SetupPagesTest, HelpWhileTunersAreListedGivesTheHelpHeading) {
    start(kDesktop);
    addTuner(1);
    push(new SetupSearchInWifi(env));
    auto* page = top<SetupSearchInWifi>();
    ASSERT_TRUE(waitUntil([&] { return page->tiles().size() == 1; }, 5s));
    // Opens the same page class as a failed search does, but by request while a tuner is listed,
    // so the heading must not claim that none was found.
    click(page->helpButton());
    ASSERT_NE(top<SetupSearchInWifiFail>(), nullptr);
    EXPECT_EQ(top<SetupSearchInWifiFail>()->heading(),
              QStringLiteral("チューナーが見つからないときは\n接続を確認してください"));
}

// --- confirmation --------------------------------------------------------------------------

TEST_F(SetupPagesTest, ThePingStreamIsOpenWhileShownAndClosedAtNext) {
    start(kDesktop);
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* page = top<SetupKorvaneBegin>();
    // Until the checks are over, the button is disabled and its label says that information is
    // being fetched.
    EXPECT_FALSE(page->nextButton()->isEnabled());
    EXPECT_EQ(page->nextButton()->labelView()->text(), QStringLiteral("情報取得中..."));
    screenshot("confirm_loading");
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10s));
    // The count is taken on the simulator's side, where the stream shows up some time after the
    // page asked for it, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 1; }, 3s));
    EXPECT_EQ(page->fwCheckResult().status, FwVersion::latest);
    EXPECT_TRUE(page->hasScannedChannels());
    EXPECT_EQ(page->nextButton()->labelView()->text(), QStringLiteral("次へ"));
    screenshot("confirm_ready");
    // The tuner has channels already: they are shown next.
    click(page->nextButton());
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 0; }, 3s));
    // Coming back does not open it again.
    click(top<SetupKorvaneChannelList>()->backButton());
    // A count of zero right after going back would prove little, because a stream takes a moment
    // to open. The pause gives an unwanted one time to show.
    spin(300ms);
    EXPECT_EQ(grpc.openStreams("FuncPingDevice"), 0);
}

TEST_F(SetupPagesTest, ThePingStreamClosesAtBackAndWhenThePageGoes) {
    start(kDesktop);
    // The first round leaves by the back arrow. The second removes the route from outside, so no
    // button handler runs and the stream has to close because the page goes. Each round ends on
    // the base page, ready for the next.
    for (bool byBack : {true, false}) {
        push(new SetupKorvaneBegin(env, simTuner()));
        ASSERT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 1; }, 5s));
        if (byBack) {
            click(top<SetupKorvaneBegin>()->backButton());
        } else {
            nav->popUntil([](Route* r) { return r->isFirst(); });
        }
        EXPECT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 0; }, 3s))
            << byBack;
    }
}

TEST_F(SetupPagesTest, APingStreamThatFailsEndsTheLiveCheckQuietly) {
    start(kDesktop);
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* page = top<SetupKorvaneBegin>();
    ASSERT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 1; }, 5s));
    // The stream is ended from the tuner's side with an error while the page is still shown.
    grpc.endStreams("FuncPingDevice", grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    EXPECT_TRUE(waitUntil([&] { return !page->isLiveChecking(); }, 3s));
    spin(200ms);
    EXPECT_EQ(grpc.openStreams("FuncPingDevice"), 0);  // no retry
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10s));
    // Losing the live check must not block the setup: the other checks still finish, and the
    // button still leads on.
    click(page->nextButton());
    EXPECT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }, 5s));
}

TEST_F(SetupPagesTest, TheAreaCodeComesOnlyFromASuccessfulReply) {
    start(kDesktop);
    struct Case {
        bool fail;
        int expected;
    };
    for (const Case c : {Case{false, 47}, Case{true, 23}}) {
        // The tuner holds 47 in both rounds. The 23 expected when the call fails is therefore the
        // page's own default and not something read from the tuner.
        grpc.mutateScenario([](sim::SimScenario& s) { s.mutable_tunerinfo()->set_krareacode(47); });
        if (c.fail)
            grpc.setFault("FuncCdsGetTunerInfoProperty",
                          sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
        push(new SetupKorvaneBegin(env, simTuner()));
        auto* page = top<SetupKorvaneBegin>();
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10s));
        EXPECT_EQ(page->areaCode(), c.expected);
        nav->popUntil([](Route* r) { return r->isFirst(); });
        // Clears the injected failure before the next page is pushed.
        grpc.clearFaults();
    }
}

TEST_F(SetupPagesTest, AGoneTunerEndsTheChecksQuietly) {
    start(kDesktop);
    // Stopped before the page opens, so its calls find no tuner from the start; the 503 below
    // takes away the firmware information too.
    grpc.stop();
    firmwareReply = sim::HttpResponse::json(503, "{}");
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* page = top<SetupKorvaneBegin>();
    // Twice the usual wait, to leave room for calls that first have to give up.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 20s));
    EXPECT_EQ(page->fwCheckResult().status, FwVersion::unknown);
    EXPECT_FALSE(page->hasScannedChannels());
    // With no reply from the tuner, the area code stays at its default of 23.
    EXPECT_EQ(page->areaCode(), 23);
    EXPECT_FALSE(page->isLiveChecking());
}

TEST_F(SetupPagesTest, APageLeftMidCheckTakesNoStep) {
    start(kDesktop);
    // Holds the reply back for 400 ms, so the page is removed while its check is still under way.
    grpc.setFault("FuncXKrcGetDeviceInfo", sim::SimFault::delayBy(400ms));
    push(new SetupKorvaneBegin(env, simTuner()));
    nav->popUntil([](Route* r) { return r->isFirst(); });
    // Longer than the delay, so the late reply has arrived by the time the routes are counted. It
    // must not push anything on behalf of a page that is gone.
    spin(900ms);
    EXPECT_EQ(nav->routes().size(), 1);
}

TEST_F(SetupPagesTest, NextIsDisabledWhileItRunsAndPushesOnce) {
    start(kDesktop);
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* page = top<SetupKorvaneBegin>();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10s));
    // Set only after the first checks are done, so the delay falls on the step that the button
    // starts.
    grpc.setFault("FuncXKrcGetDeviceInfo", sim::SimFault::delayBy(500ms));
    click(page->nextButton());
    EXPECT_FALSE(page->nextButton()->isEnabled());
    // Calls the step directly, past the disabled button, so the page itself has to refuse a second
    // run; the click after it tries the usual way.
    page->nextPage();
    click(page->nextButton());
    ASSERT_TRUE(waitUntil([&] { return top<SetupKorvaneChannelList>() != nullptr; }, 5s));
    // Outlasts the 500 ms delay, so a second run would have pushed its page by now. Three routes
    // are the base, the confirmation and one channel list.
    spin(700ms);
    EXPECT_EQ(nav->routes().size(), 3);
}

TEST_F(SetupPagesTest, TvConfirmationHasNoAppBar) {
    start(kTv, {1920, 1080});
    push(new SetupKorvaneBegin(env, simTuner()));
    auto* page = top<SetupKorvaneBegin>();
    EXPECT_EQ(page->backButton(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 10s));
    screenshot("confirm_tv");
}

// --- end page ------------------------------------------------------------------------------

TEST_F(SetupPagesTest, AFirstSetupSavesTheTunerAndMarksSetupDoneUntilBack) {
    start(kDesktop);
    const DiscoveredDevice tuner = simTuner();
    // Opening the page is enough to store the tuner; no button has been pressed when the
    // preferences are read below.
    push(new SetupKorvaneEnd(env, tuner));
    AppPreferences& prefs = AppPreferences::instance();
    EXPECT_EQ(prefs.getString(prefkeys::connectedUuid), tuner.uuid);
    EXPECT_EQ(prefs.getString(prefkeys::connectedIp), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(prefs.getString(prefkeys::connectedSerial), tuner.deviceSerial);
    EXPECT_EQ(prefs.getBool(prefkeys::skipSetup), true);
    auto* page = top<SetupKorvaneEnd>();
    // Still true although `skipSetup` has just been stored as true, so the page must settle this
    // question before it writes the flag.
    EXPECT_TRUE(page->isFirstSetup());
    EXPECT_EQ(page->mainButton()->labelView()->text(), QStringLiteral("次へ"));
    screenshot("end_first");
    click(page->backButton());
    // Going back withdraws the mark, so a user who leaves here is not treated as having finished.
    // It also makes the next end page count as a first setup again.
    EXPECT_EQ(prefs.getBool(prefkeys::skipSetup), false);

    push(new SetupKorvaneEnd(env, tuner));
    click(top<SetupKorvaneEnd>()->mainButton());
    ASSERT_NE(top<SetupPermissionSendingActivity>(), nullptr);
}

TEST_F(SetupPagesTest, AReSetupEndsOnTheSettingsPageItStartedFrom) {
    start(kDesktop);
    // Stored before the end page opens, which makes this a repeated setup and changes the main
    // button's label from next to finish.
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    // This name is how the end page finds its way back; the search page pushed above it is removed
    // along with the end page.
    nav->push(new PlaceholderPage(QStringLiteral("設定")), {QStringLiteral("/setup_root"), {}});
    push(new SetupSearchInWifi(env));
    push(new SetupKorvaneEnd(env, simTuner()));
    auto* page = top<SetupKorvaneEnd>();
    EXPECT_FALSE(page->isFirstSetup());
    EXPECT_EQ(page->mainButton()->labelView()->text(), QStringLiteral("完了する"));
    screenshot("end_resetup");
    click(page->mainButton());
    EXPECT_EQ(nav->top()->settings().name, QStringLiteral("/setup_root"));
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::skipSetup), true);
}

// The parameter is the value of the tuner reset flag before the end page's main button is clicked.
class SetupEndShellTest : public SetupFixture, public ::testing::WithParamInterface<bool> {};

// After a tuner reset, or with no settings page below a re-setup: only the shell remains.
TEST_P(SetupEndShellTest, OnlyTheShellRemains) {
    const bool tunerReset = GetParam();
    start(kDesktop);
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    // No "/setup_root" route is pushed in either case. With false, the missing settings page leads
    // to the shell; with true, the reset does.
    scope->read(skipDazovareSettingProvider).set(tunerReset);
    push(new SetupKorvaneEnd(env, simTuner()));
    click(top<SetupKorvaneEnd>()->mainButton());
    // Opening home clears the whole stack, so even the base page is gone. An ASSERT stops here if
    // it is not, as the title check would then look at the wrong page.
    ASSERT_EQ(nav->routes().size(), 1);
    EXPECT_EQ(topTitle(), QStringLiteral("シェル"));
    // The flag must end as false in both cases, or the next setup would be taken for one that
    // follows a reset.
    EXPECT_FALSE(scope->read(skipDazovareSettingProvider).value());
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(TunerResetOrNot, SetupEndShellTest, ::testing::Bool());

// --- consent -------------------------------------------------------------------------------

TEST_F(SetupPagesTest, ConsentStoresTrueWhenAbsentAndEachToggleAtOnce) {
    start(kDesktop);
    push(new SetupPermissionSendingActivity(env, simTuner()));
    auto* page = top<SetupPermissionSendingActivity>();
    AppPreferences& prefs = AppPreferences::instance();
    // Nothing was stored before, so showing the page writes the default. The switch has not been
    // touched yet.
    EXPECT_EQ(prefs.getBool(prefkeys::activityLogAgreed), true);
    EXPECT_TRUE(page->toggle()->value());
    screenshot("consent_desktop");
    click(page->toggle());
    EXPECT_EQ(prefs.getBool(prefkeys::activityLogAgreed), false);
    EXPECT_FALSE(page->toggle()->value());
    click(page->toggle());
    EXPECT_EQ(prefs.getBool(prefkeys::activityLogAgreed), true);
    // The third toggle leaves false stored, which the reopened page below must not replace with
    // its default of true.
    click(page->toggle());
    click(page->termsButton());
    EXPECT_EQ(launcher.urls, QStringList{env->settings.activityTermsUrl});

    // Back and forward again: the stored false stays.
    click(page->backButton());
    push(new SetupPermissionSendingActivity(env, simTuner()));
    EXPECT_FALSE(top<SetupPermissionSendingActivity>()->toggle()->value());
    EXPECT_EQ(prefs.getBool(prefkeys::activityLogAgreed), false);

    // Without a points screen to open, "次へ" goes home.
    click(top<SetupPermissionSendingActivity>()->nextButton());
    EXPECT_EQ(prefs.getBool(prefkeys::activityLogAgreed), false);
    // Counted by the fixture's `openHome`, so the value also shows that home was opened exactly
    // once.
    EXPECT_EQ(homeOpened, 1);
}

TEST_F(SetupPagesTest, TvConsent) {
    start(kTv, {1920, 1080});
    // This page can be shown without a tuner, and on the TV edition the focus starts on the button
    // that leads on.
    push(new SetupPermissionSendingActivity(env, std::nullopt));
    auto* page = top<SetupPermissionSendingActivity>();
    EXPECT_EQ(page->backButton(), nullptr);
    EXPECT_TRUE(page->nextButton()->hasFocus());
    screenshot("consent_tv");
}

TEST(SetupConsentWidthTest, ContentWidth) {
    // The expected width is rounded to two decimals, so the tolerance is half of the last digit;
    // the other two widths come out whole and are compared as doubles.
    EXPECT_NEAR(SetupPermissionSendingActivity::contentWidth(380), 364.17, 0.005);
    EXPECT_DOUBLE_EQ(SetupPermissionSendingActivity::contentWidth(600), 480);
    EXPECT_DOUBLE_EQ(SetupPermissionSendingActivity::contentWidth(402), 382);
}

}  // namespace
