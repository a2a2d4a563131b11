// The player's like button against the simulated likes API and points backend over
// loopback: the programme as sent, the button's looks, the like and unlike with the rewards
// of the like missions, their failures, and (on a real player screen with the simulated
// tuner) the fetch at opening, the fetch when the programme on air changes with the tuner's
// clock, and the ten-minute mission in the full and the mini player. Watching time comes
// from the watch timer's injected clock.

#include "../playback/playback_fixture.h"
#include "../vendor/cloud_fixture.h"

#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "playback/live_info_poll.h"
#include "player/player_like_button.h"
#include "player/player_menus.h"
#include "player/player_overlay.h"
#include "player/swipe_zapping.h"
#include "player/video_player_screen.h"
#include "store/channels/channel_list_loader.h"
#include "store/db/database_service.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner_sim.h"
#include "ui/top_overlay_toast.h"
#include "vendor/dazovare_helper.h"
#include "vendor/dazovare_watch_timer.h"
#include "vendor/vendor_providers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Presses the player's like button and checks that three things agree: the request the likes
// server received, the state the button shows, and the points claimed with their toasts. The first
// fixture runs the bare state and button, fed by hooks that read plain fixture fields, so a test
// picks its programme by setting them. The second repeats the flow on a real player screen, and
// the third adds a tuner whose clock moves the programme on air. A press only starts a toggle, so
// tests wait for it to end before checking. Watching time moves only when a test steps the fake
// clock and ticks the timer.
const QString kLikesPath = QStringLiteral("/likes/api/v1/ProgramsLikes/");
// The backend function counted by functionCalls(). A claim refused because of the points cap still
// counts as one call, so calls and granted claims are checked separately.
const QString kClaim = QStringLiteral("notifyPointRightsFromDovApp");

// The points toasts, seen by the test (and drawn, for the screenshots).
class RecordingUi final : public vendor::DazovareUi {
  public:
    QStringList toasts;
    // A context that is null or not a widget is dropped before it is recorded, so an entry in
    // `toasts` also proves there was a widget to draw on.
    void showPointsToast(QObject* context, const QString& text) override {
        auto* w = qobject_cast<QWidget*>(context);
        if (!w) return;
        toasts << text;
        ui::showTopOverlayToast(w, text, 3, ui::ToastType::dazovare);
    }
};

// Time stands still at 5 s until a test adds to it. The timers read it through a lambda at each
// call, so a change counts from their next reading.
struct FakeClock {
    std::chrono::microseconds now{5'000'000};
};

// A live item as the channel list gives it, with the start at 12:00 UTC. The request carries it as
// Japan wall-clock time: 12:00 + 9 h = 21:00.
QVariantMap liveItem(qint64 networkId, qint64 serviceId, std::uint32_t eventId,
                     const QString& title) {
    dovur::v1::VideoBroadcastProp origin;
    origin.set_title(title.toStdString());
    origin.mutable_stream()->set_krpresenteventid(eventId);
    return {{"key", QStringLiteral("live%1").arg(eventId)},
            {"network_id", networkId},
            {"service_id", serviceId},
            {"start_time", QDateTime(QDate(2025, 6, 5), QTime(12, 0), Qt::UTC)},
            {"origin", QVariant::fromValue(origin)}};
}

// Has no start_time of its own; the start sits in the guide data as 13:30 UTC and goes out in UTC
// with a Z. Network 4 and service 211 are fixed.
QVariantMap recordingItem(std::uint32_t eventId, const QString& title) {
    dovur::v1::VideoItemProp origin;
    origin.set_title(title.toStdString());
    origin.mutable_stream()->set_krpresenteventid(eventId);
    origin.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(
        QDateTime(QDate(2025, 6, 4), QTime(13, 30), Qt::UTC).toSecsSinceEpoch());
    return {{"key", QString::number(eventId)},
            {"network_id", 4},
            {"service_id", 211},
            {"origin", QVariant::fromValue(origin)}};
}

// A body that is not JSON or has no Program object gives an empty object, whose values read as
// empty text and 0.
QJsonObject programOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object().value("Program").toObject();
}

// The like state and its button on a dark strip, as the controls bar shows them.
class PlayerLikeTest : public CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        scope = std::make_unique<ProviderScope>();
        // The factory runs at the provider's first read, which SetUp does itself further down, so
        // `ui` is set before a test looks at its toasts. The scope owns the object; `ui` only
        // points at it.
        scope->overrideWith<vendor::DazovareUi>(vendor::dazovareUiProvider, [this](ProviderScope&) {
            auto made = std::make_unique<RecordingUi>();
            ui = made.get();
            return made;
        });
        // Replaced before anything reads the timer, so no test sees real time. It gets no scope
        // here, while the screen fixture passes one.
        scope->overrideWith<vendor::DazovareWatchTimerNotifier>(
            dazovareWatchTimerProvider, [this](ProviderScope&) {
                return std::make_unique<vendor::DazovareWatchTimerNotifier>(
                    nullptr, [this] { return clock.now; });
            });
        (void)scope->read(vendor::dazovareUiProvider);
        // Consent is on by default in these tests; without it a press shows a toast and sends
        // nothing.
        scope->read(activityLogProvider).set(true);
        host = std::make_unique<QWidget>();
        host->setStyleSheet("background: #202020;");
        host->resize(160, 70);
        // The hooks are asked at the moment of use, so a test that changes `item`, `live`, `uri`
        // or `recording` affects the next fetch or press without building a new state.
        PlayerLikeState::Hooks h;
        h.currentItem = [this] { return item; };
        h.isLive = [this] { return live; };
        h.currentUri = [this] { return uri; };
        h.recordingRunning = [this] { return recording; };
        state = new PlayerLikeState(*scope, host.get(), h);
        button = new PlayerLikeButton(
            *state, [this] { return tuning; }, host.get());
        button->move(20, 10);
        host->show();
        // Visibility checks and clicks below need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    // The host goes first, since the button on it works with a state built on the scope.
    void TearDown() override {
        host.reset();
        scope.reset();
        CloudFixture::TearDown();
    }
    // Watched for `seconds` on the watch timer's clock.
    void watch(int seconds) {
        // The order matters: the count is cleared, the timer starts at the current fake time, the
        // clock jumps, and the tick books the difference. For watch(660) that is 660 s; a tick
        // before the jump would book nothing.
        auto& timer = scope->read(dazovareWatchTimerProvider);
        timer.resetAccumulated();
        timer.start();
        clock.now += std::chrono::seconds(seconds);
        timer._tick();
        timer.stop();
    }
    // The events processed afterwards let the button redraw for the new state before it is
    // checked.
    void fetch() {
        awaitVoid(state->fetchProgramLikes());
        QCoreApplication::processEvents();
    }
    // A real click on the icon, not a call to toggleLike(), so a disabled button stops it as it
    // would for a person.
    void press() { QTest::mouseClick(button->iconButton(), Qt::LeftButton); }
    // Waits for the toggle a press started.
    void settle() {
        // Returns at once when no toggle is running, so it cannot tell whether a press was
        // accepted; the tests check that by request counts or state. A failure here leaves only
        // this helper, not the test.
        ASSERT_TRUE(waitUntil([&] { return !state->toggling(); }, 10s));
        QCoreApplication::processEvents();
    }
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        host->grab().save(outputDir() + "/like_button_" + name + ".png");
    }
    // Fetches and likes go to the same path and are counted together, so tests compare with a
    // count taken just before the press.
    [[nodiscard]] int likesRequests() const { return callsTo(kLikesPath); }
    // Claims in the order they arrived, over the whole test. A loop that needs one round's claims
    // must cut off the earlier ones.
    [[nodiscard]] QList<std::pair<QString, qint64>> claims() const {
        QList<std::pair<QString, qint64>> out;
        for (const auto& c : sim->cloudApps().claims()) out.append({c.actionId, c.points});
        return out;
    }

    FakeClock clock;
    std::unique_ptr<ProviderScope> scope;
    RecordingUi* ui = nullptr;
    std::unique_ptr<QWidget> host;
    PlayerLikeState* state = nullptr;
    PlayerLikeButton* button = nullptr;
    QVariantMap item = liveItem(4, 211, 7001, "Morning");
    bool live = true;
    QString uri = "http://127.0.0.1/live/bs211";
    bool recording = false;
    // A plain value that signals nothing: after changing it a test must call button->rebuild() for
    // the button to ask again.
    bool tuning = false;
};

TEST_F(PlayerLikeTest, TheProgrammeIsSentByItsNetworkServiceEventStartAndName) {
    struct Row {
        QVariantMap item;
        QString type;
        qint64 service;
        qint64 event;
        QString start;
        QString name;
    };
    // The broadcast type follows the network id, not the service: 4 gives bs, 6 and 7 give cs, 0
    // and 1 give tr. The & in the first name must arrive unescaped.
    const QList<Row> rows = {
        {liveItem(4, 211, 7001, "A B&C"), "bs", 211, 7001, "2025-06-05T21:00:00.000", "A B&C"},
        {liveItem(6, 55, 7002, "Six"), "cs", 55, 7002, "2025-06-05T21:00:00.000", "Six"},
        {liveItem(7, 56, 7003, "Seven"), "cs", 56, 7003, "2025-06-05T21:00:00.000", "Seven"},
        {liveItem(0, 1024, 7004, "Zero"), "tr", 1024, 7004, "2025-06-05T21:00:00.000", "Zero"},
        {liveItem(1, 1025, 7005, "One"), "tr", 1025, 7005, "2025-06-05T21:00:00.000", "One"},
        // A recording: the guide's scheduled start in UTC.
        {recordingItem(8001, "Rec"), "bs", 211, 8001, "2025-06-04T13:30:00.000Z", "Rec"},
        // No current item: service 0, event 0, now and no name.
        {{}, "tr", 0, 0, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type.toStdString() + " " + row.name.toStdString());
        item = row.item;
        fetch();
        const QJsonObject p = programOf(sim->likes().bodies().last());
        EXPECT_EQ(p.value("BroadcastType").toString(), row.type);
        EXPECT_EQ(p.value("ServiceId").toInteger(), row.service);
        EXPECT_EQ(p.value("EventId").toInteger(), row.event);
        EXPECT_EQ(p.value("Name").toString(), row.name);
        if (!row.start.isEmpty()) {
            EXPECT_EQ(p.value("StartTime").toString(), row.start);
        } else {
            // Now, as a Japan wall-clock text.
            const QDateTime sent =
                QDateTime::fromString(p.value("StartTime").toString(), "yyyy-MM-ddTHH:mm:ss.zzz");
            // Nine hours are added to UTC, then date and time are put into a value without the UTC
            // mark, so it compares with the parsed text, which has no zone either. The 60 s allow
            // for the request's own time.
            const QDateTime japanNow = QDateTime::currentDateTimeUtc().addSecs(9 * 3600);
            EXPECT_LT(std::abs(sent.secsTo(QDateTime(japanNow.date(), japanNow.time()))), 60);
        }
        // Holds for the row without a current item too: the reply still gives a like state.
        EXPECT_TRUE(state->likePair().has_value());
        // The reply is kept where the cards and pages showing the programme read it.
        if (!row.start.isEmpty()) {
            // The key is built from the same five values the request carried, the start as its
            // exact text. The row without an item is left out, since its start is the moment of
            // sending.
            const QString key =
                ProgramLikesNotifier::buildId(row.type == "bs"   ? WaveSource::BS
                                              : row.type == "cs" ? WaveSource::CS
                                                                 : WaveSource::TR,
                                              row.service, row.event, row.start, row.name);
            EXPECT_TRUE(scope->read(programLikesProvider).value().contains(key));
        }
    }
}

TEST_F(PlayerLikeTest, TheButtonShowsTheLikeStateAndIsDisabledWhileTuning) {
    // Nothing known yet: disabled.
    EXPECT_TRUE(button->disabled());
    EXPECT_EQ(button->iconPath(), PlayerLikeButton::kDisabledIcon);
    shot("unknown");
    fetch();
    // The pair is the number of likes and whether this viewer liked: none, and not liked.
    ASSERT_EQ(state->likePair(), (LikePair{0, false}));
    EXPECT_FALSE(button->disabled());
    EXPECT_EQ(button->iconPath(), PlayerLikeButton::kUnselectedIcon);
    EXPECT_EQ(button->size(), QSize(50, 50));
    shot("unselected");

    // While a fetch runs the button stays but takes no press.
    sim->scenario().likes.delayMs = 300;
    // A programme not asked for before. The reply for one already fetched sits in the likes cache,
    // and the busy state might never show.
    item = liveItem(4, 211, 7009, "Later");
    // The future is kept, not awaited, so the checks below run while the delayed reply is still
    // out.
    const Future<void> fetching = state->fetchProgramLikes();
    EXPECT_TRUE(state->likeBusy());
    EXPECT_TRUE(button->disabled());
    EXPECT_TRUE(button->iconButton()->isVisible());
    awaitVoid(fetching);
    sim->scenario().likes.delayMs = 0;
    EXPECT_FALSE(button->disabled());

    // While tuning the press does nothing.
    tuning = true;
    button->rebuild();
    EXPECT_TRUE(button->disabled());
    EXPECT_FALSE(button->iconButton()->isEnabled());
    const int before = likesRequests();
    press();
    // Gives a request sent by mistake the time to arrive before the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(likesRequests(), before);
    shot("tuning");
    tuning = false;
    button->rebuild();

    press();
    settle();
    // The like raises the count from 0 to 1 along with the flag.
    EXPECT_EQ(state->likePair(), (LikePair{1, true}));
    EXPECT_EQ(button->iconPath(), PlayerLikeButton::kSelectedIcon);
    shot("selected");
}

TEST_F(PlayerLikeTest, LikingClaimsTheMissionsByWatchingTimeAndRecording) {
    signIn();
    struct Row {
        const char* name;
        QVariantMap item;
        bool live;
        QString uri;
        int watchedSeconds;
        bool recording;
        bool engagedUsedUp;
        QList<std::pair<QString, qint64>> claims;
        QStringList toasts;
    };
    const QString lp = vendor::kMissionLikeProgram, en = vendor::kMissionLikeProgramEngaged;
    // Liking pays 5. The engaged mission adds 10, or 20 for the cloud recording's address, after
    // ten minutes of watching (660 s passes, 120 s does not) or while a recording runs. Both share
    // one toast with the sum: 5 + 10 = 15, 5 + 20 = 25. In the last row the 5 are still claimed,
    // but no toast appears.
    const QList<Row> rows = {
        {"eleven minutes of live",
         liveItem(4, 211, 7101, "L"),
         true,
         "http://h/live/bs211",
         660,
         false,
         false,
         {{lp, 5}, {en, 10}},
         {"15P GET!!    ミッションをクリアしました。"}},
        {"eleven minutes of a cloud recording",
         recordingItem(8101, "C"),
         false,
         "http://h/content/cloudrec/8101/index.m3u8",
         660,
         false,
         false,
         {{lp, 5}, {en, 20}},
         {"25P GET!!    ミッションをクリアしました。"}},
        {"eleven minutes of a tuner recording",
         recordingItem(8102, "T"),
         false,
         "http://h/content/rec/8102/index.m3u8",
         660,
         false,
         false,
         {{lp, 5}, {en, 10}},
         {"15P GET!!    ミッションをクリアしました。"}},
        {"two minutes",
         liveItem(4, 211, 7102, "M"),
         true,
         "http://h/live/bs211",
         120,
         false,
         false,
         {{lp, 5}},
         {"5P GET!!    ミッションをクリアしました。"}},
        {"two minutes while recording",
         liveItem(4, 211, 7103, "R"),
         true,
         "http://h/live/bs211",
         120,
         true,
         false,
         {{lp, 5}, {en, 10}},
         {"15P GET!!    ミッションをクリアしました。"}},
        {"two minutes while recording, engaged used up",
         liveItem(4, 211, 7104, "U"),
         true,
         "http://h/live/bs211",
         120,
         true,
         true,
         {{lp, 5}},
         {}},
    };
    QDateTime day = QDateTime::currentDateTimeUtc();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row on a day of its own, with every mission open.
        day = day.addDays(1);
        // The lambda holds a copy of `day`, so the clock has to be set anew in each round.
        vendor::DailyOperationLimiter::setClockForTests([day] { return day; });
        if (row.engagedUsedUp) {
            // A mission can be used three times a day, so three reservations leave none for the
            // claim that would otherwise follow.
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(vendor::DailyOperationLimiter::reserve(en));
        }
        item = row.item;
        live = row.live;
        uri = row.uri;
        recording = row.recording;
        watch(row.watchedSeconds);
        // Claims pile up over the rows; only those after this index belong to the current one.
        const qsizetype claimed = sim->cloudApps().claims().size();
        ui->toasts.clear();
        // The new programme's state has to be known first, since the button takes no press without
        // it.
        fetch();
        press();
        settle();
        EXPECT_TRUE(state->likePair()->liked);
        EXPECT_EQ(claims().mid(claimed), row.claims);
        EXPECT_EQ(ui->toasts, row.toasts);
    }
    // Unliking asks for no points.
    const qsizetype claimed = sim->cloudApps().claims().size();
    // Calls are counted beside claims, because a refused claim would leave the claims as they were
    // and still be a call.
    const int calls = functionCalls(kClaim);
    press();
    settle();
    EXPECT_FALSE(state->likePair()->liked);
    EXPECT_EQ(sim->cloudApps().claims().size(), claimed);
    EXPECT_EQ(functionCalls(kClaim), calls);
}

TEST_F(PlayerLikeTest, AHeldPointsCapOnTheFirstClaimShowsTheCapAndMakesNoSecond) {
    signIn();
    // A cap of 0 leaves no room for a single point, so the very first claim is refused.
    sim->scenario().cloudApps.heldPointsCap = 0;
    watch(660);
    fetch();
    press();
    settle();
    EXPECT_TRUE(state->likePair()->liked);
    // After 660 s the engaged mission would be due as well, so a single call shows that the
    // refusal ended the sequence.
    EXPECT_EQ(functionCalls(kClaim), 1);
    EXPECT_EQ(ui->toasts, QStringList{vendor::kHeldPointsCapText});
    // The refused claim gave its daily use back.
    EXPECT_EQ(vendor::DailyOperationLimiter::remainingCount(vendor::kMissionLikeProgram), 3);
    ASSERT_TRUE(waitUntil([&] { return !ui::activeToasts(host.get()).isEmpty(); }));
    QTest::qWait(400);
    // The host is only 160 by 70 and would cut the toast's text off in the screenshot.
    host->resize(480, 120);
    shot("cap_toast");
}

TEST_F(PlayerLikeTest, WithoutConsentTheToastShowsAndNothingIsSent) {
    signIn();
    fetch();
    const int before = likesRequests();
    // Withdrawn after the fetch: the button is already enabled, so the press gets through and it
    // is the consent check that stops it.
    scope->read(activityLogProvider).set(false);
    press();
    // This notice is a common toast, not a points toast, so it is looked for among the active
    // toasts and not in `ui`.
    ASSERT_TRUE(waitUntil([&] {
        const auto toasts = ui::activeToasts(host.get());
        return !toasts.isEmpty() && toasts.last()->message() == PlayerLikeState::kConsentText &&
               toasts.last()->type() == ui::ToastType::common;
    }));
    EXPECT_EQ(likesRequests(), before);
    EXPECT_FALSE(state->likePair()->liked);
    EXPECT_TRUE(sim->cloudApps().claims().isEmpty());
}

TEST_F(PlayerLikeTest, AFailedLikeKeepsTheButtonAndClaimsNothing) {
    signIn();
    fetch();
    // Set after the fetch, so the fault meets the like itself.
    fault(kLikesPath, 500, "{}");
    press();
    settle();
    EXPECT_EQ(state->likePair(), (LikePair{0, false}));
    // A failed like differs from a failed fetch: the known state stays valid and the button
    // remains.
    EXPECT_FALSE(state->likesUnavailable());
    EXPECT_EQ(functionCalls(kClaim), 0);
    EXPECT_TRUE(ui->toasts.isEmpty());
    EXPECT_EQ(vendor::DailyOperationLimiter::remainingCount(vendor::kMissionLikeProgram), 3);
}

TEST_F(PlayerLikeTest, ASecondPressDuringAToggleSendsNothing) {
    signIn();
    fetch();
    // Keeps the first toggle open long enough for the second press and the direct call to fall
    // inside it.
    sim->scenario().likes.delayMs = 400;
    const int before = likesRequests();
    press();
    ASSERT_TRUE(state->toggling());
    EXPECT_TRUE(button->disabled());
    shot("toggling");
    press();
    (void)state->toggleLike();  // also by keys or any other caller
    settle();
    // The click is stopped by the disabled button, but the direct toggleLike() goes round it, so
    // the state must refuse a second toggle itself.
    EXPECT_EQ(likesRequests(), before + 1);
    EXPECT_EQ(state->likePair(), (LikePair{1, true}));
    // Nothing was watched here, so the like mission's 5 points are the whole claim.
    EXPECT_EQ(claims(), (QList<std::pair<QString, qint64>>{{vendor::kMissionLikeProgram, 5}}));
}

TEST_F(PlayerLikeTest, AScreenClosedDuringALikeGetsNoUpdateAndNoToast) {
    signIn();
    fetch();
    // Worked out before the press, to look the programme up in the likes cache after the screen
    // has gone.
    const QString key = playerLikesProgramme(item, QDateTime::currentDateTimeUtc()).stateKey();
    sim->scenario().likes.delayMs = 300;
    const int before = likesRequests();
    press();
    host.reset();  // the screen goes while the like is out
    ASSERT_TRUE(waitUntil([&] { return likesRequests() == before + 1; }));
    // Twice the reply's delay of 300 ms, so the answer has come back by the time the checks run.
    QTest::qWait(600);
    // The server got the like, but the cache was not changed after the screen closed and still
    // holds the fetched state.
    EXPECT_FALSE(scope->read(programLikesProvider).value().value(key).value("liked").toBool());
    EXPECT_TRUE(ui->toasts.isEmpty());
    EXPECT_EQ(functionCalls(kClaim), 0);
}

TEST_F(PlayerLikeTest, AFailedFetchHidesTheButtonUntilAFetchSucceeds) {
    vendorsim::SimFault f;
    f.path = kLikesPath;
    f.status = 503;
    f.body = "{}";
    // The fault covers one request, so the second fetch gets a normal reply.
    f.times = 1;
    sim->addFault(f);
    fetch();
    EXPECT_TRUE(state->likesUnavailable());
    EXPECT_FALSE(state->likePair().has_value());
    // Hidden means no size at all, so the button leaves no 50 by 50 gap behind.
    EXPECT_EQ(button->size(), QSize(0, 0));
    EXPECT_FALSE(button->iconButton()->isVisible());
    shot("unavailable");
    // A new programme (or the same one again) loads.
    item = liveItem(4, 211, 7201, "Next");
    fetch();
    EXPECT_FALSE(state->likesUnavailable());
    EXPECT_TRUE(button->iconButton()->isVisible());
    EXPECT_EQ(button->iconPath(), PlayerLikeButton::kUnselectedIcon);
    // A reply without the like state counts as none.
    fault(kLikesPath, 200, R"({"likes":3})");
    item = liveItem(4, 211, 7202, "Half");
    // A successful status is not enough: a count of 3 without the viewer's own like state cannot
    // set the button, so it ends as a failed fetch does.
    fetch();
    EXPECT_TRUE(state->likesUnavailable());
}

// ---- on the player screen -----------------------------------------------------------------

// A live channel on a real player screen (no picture), the simulated tuner and web services.
class PlayerLikeScreenTest : public PlaybackFixture {
  protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        // Preferences are shared by the whole process. They start empty here and write to a fresh
        // folder, with credentials kept in memory.
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, freshDir("prefs") + "/preferences.ini");
        vendorSim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        // Port 0 lets the system pick free ports, so test runs side by side do not collide.
        ASSERT_TRUE(vendorSim->start("127.0.0.1", 0, 0, &error)) << error.toStdString();
        const QString path = freshDir("config") + "/config.ini";
        {
            // Lives in a block of its own so that its destructor writes the file before AppConfig
            // reads it below.
            QSettings ini(path, QSettings::IniFormat);
            const QJsonObject all = vendorSim->settings();
            for (auto it = all.begin(); it != all.end(); ++it)
                ini.setValue(it.key(), it.value().toString());
        }
        // The path must be set before reload(), which reads it; the resets after it drop clients
        // and sign-ins that earlier tests left in static state.
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        vendor::resetHttpForTests();
        vendor::ExternalInformation::resetForTests();
        vendor::ExternalInformation::resetLikesForTests();
        vendor::CloudAuthApp::resetForTests();
        // An empty clock replaces any fixed day that an earlier test may have set for the daily
        // limits.
        vendor::DailyOperationLimiter::setClockForTests({});
        scope->overrideWith<vendor::DazovareUi>(vendor::dazovareUiProvider, [this](ProviderScope&) {
            auto made = std::make_unique<RecordingUi>();
            ui = made.get();
            return made;
        });
        scope->overrideWith<vendor::DazovareWatchTimerNotifier>(
            dazovareWatchTimerProvider, [this](ProviderScope& s) {
                return std::make_unique<vendor::DazovareWatchTimerNotifier>(
                    &s, [this] { return clock.now; });
            });
        (void)scope->read(vendor::dazovareUiProvider);
        scope->read(activityLogProvider).set(true);
        // Comes last: it needs the configuration that points at the simulator and a cleared
        // sign-in state.
        ASSERT_TRUE(await(vendor::ZeradeveZudud::signInWithSessionToken("ZEL-2468")).has_value());
    }
    // The screen goes first, then the scope with its providers, and the simulator last, so that
    // whatever still sends requests is gone before the server is.
    void TearDown() override {
        window.reset();
        vendor::CloudAuthApp::resetForTests();
        PlaybackFixture::TearDown();
        vendorSim.reset();
    }
    template <class T>
    T await(const Future<T>& f) {
        // Runs the event loop while waiting, because replies are delivered through it; blocking on
        // the future would stall them.
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 10s));
        return f.value();
    }
    // A new player screen over what plays, shown in a window.
    VideoPlayerScreen* showScreen() {
        // Assigning a new window deletes an earlier one together with the screen inside it.
        window = std::make_unique<QWidget>();
        window->resize(960, 540);
        VideoPlayerScreenParams p;
        p.onClose = [] {};
        auto* screen =
            new VideoPlayerScreen(*scope, std::move(p), {false, false, &registry}, window.get());
        screen->setGeometry(window->rect());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return screen;
    }
    // Opens the channel, waits for its picture and its likes, and likes it from the bar.
    VideoPlayerScreen* openAndLike() {
        QVariantMap ch = channel("bs211");
        const QVariantMap programme = liveItem(4, 211, 9001, "News");
        // The programme's fields are laid over the channel, but not its key: playLive() finds the
        // channel by "bs211", which "live9001" would overwrite.
        for (auto it = programme.begin(); it != programme.end(); ++it)
            if (it.key() != "key") ch.insert(it.key(), it.value());
        // A neighbour with event 9002, so a zap leads to a programme that can be told apart from
        // 9001.
        QVariantMap next = channel("bs212");
        const QVariantMap nextProgramme = liveItem(4, 212, 9002, "Drama");
        for (auto it = nextProgramme.begin(); it != nextProgramme.end(); ++it)
            if (it.key() != "key") next.insert(it.key(), it.value());
        playLive({ch, next}, "bs211");
        VideoPlayerScreen* screen = showScreen();
        int frames = 0;
        QObject::connect(&screen->session(), &PlaybackSession::firstFrame, window.get(),
                         [&frames] { ++frames; });
        EXPECT_TRUE(waitUntil([&] { return frames > 0; }, 20s));
        // Both conditions are needed: the state can be known while the button is still disabled,
        // and a click then would be lost.
        EXPECT_TRUE(waitUntil(
            [&] { return screen->likeState().likePair() && !screen->likeButton()->disabled(); },
            10s));
        // One fetch for the opening, of the programme on air.
        EXPECT_EQ(vendorSim->likes().requests(), 1);
        EXPECT_EQ(programOf(vendorSim->likes().bodies().first()).value("EventId").toInteger(),
                  9001);
        screen->controls().showControls();
        QTest::qWait(50);
        QTest::mouseClick(screen->likeButton()->iconButton(), Qt::LeftButton);
        // Waits for the end of the toggle and not just for the liked flag, so a later step does
        // not run into a like still under way.
        EXPECT_TRUE(waitUntil(
            [&] {
                return screen->likeState().likePair() && screen->likeState().likePair()->liked &&
                       !screen->likeState().toggling();
            },
            10s));
        return screen;
    }
    void reachTenMinutes() {
        auto& timer = scope->read(dazovareWatchTimerProvider);
        // One second past the 600 s mark. Unlike watch(), nothing is started here: the screen's
        // playback already runs the timer.
        clock.now += 601s;
        timer._tick();
    }

    // AppPreferences is given its address, so it has to live as long as the test.
    host::MemoryCredentialStore secrets;
    std::unique_ptr<vendorsim::VendorSim> vendorSim;
    FakeClock clock;
    RecordingUi* ui = nullptr;
    std::unique_ptr<QWidget> window;
};

TEST_F(PlayerLikeScreenTest, TheTenMinuteMissionPaysALikedProgrammeInTheFullPlayer) {
    VideoPlayerScreen* screen = openAndLike();
    // The clock has not moved yet, so the like alone pays 5; the engaged mission is still open.
    ASSERT_TRUE(waitUntil([&] { return ui->toasts.size() == 1; }));
    EXPECT_EQ(ui->toasts.first(), "5P GET!!    ミッションをクリアしました。");
    QTest::qWait(400);
    window->grab().save(outputDir() + "/like_button_in_screen.png");
    reachTenMinutes();
    ASSERT_TRUE(waitUntil([&] { return ui->toasts.size() == 2; }));
    // Claimed later than the like, the mission gets a toast of its own with 10 and not a sum of
    // 15.
    EXPECT_EQ(ui->toasts.last(), "10P GET!!    ミッションをクリアしました。");
    const auto& claims = vendorSim->cloudApps().claims();
    ASSERT_EQ(claims.size(), 2);
    EXPECT_EQ(claims.last().actionId, vendor::kMissionLikeProgramEngaged);
    EXPECT_EQ(claims.last().points, 10);
    // The toast was shown on the full player, so none is held back for later.
    EXPECT_FALSE(scope->read(dazovareWatchTimerProvider).value().pendingToastMessage.has_value());

    // A zap to the neighbour reads the likes of its programme.
    const int requests = vendorSim->likes().requests();
    (void)screen->zapper().swipeList(true);
    ASSERT_TRUE(waitUntil([&] { return vendorSim->likes().requests() == requests + 1; }, 20s));
    EXPECT_EQ(programOf(vendorSim->likes().bodies().last()).value("EventId").toInteger(), 9002);
    // The liked state {1, true} of the old programme must give way to the new programme's own.
    ASSERT_TRUE(waitUntil([&] {
        return screen->likeState().likePair() == std::optional<LikePair>({0, false});
    }));
}

TEST_F(PlayerLikeScreenTest, InTheMiniPlayerTheMissionsToastIsKeptPending) {
    VideoPlayerScreen* screen = openAndLike();
    ASSERT_TRUE(waitUntil([&] { return ui->toasts.size() == 1; }));
    // The mini player can be entered only once its button is enabled; toggling earlier could leave
    // the mode unchanged.
    ASSERT_TRUE(waitUntil([&] { return screen->canPressMiniPipButton().enabled; }, 10s));
    screen->togglePinP();
    ASSERT_EQ(scope->read(playerOverlayProvider).value().mode, VideoPlayerMode::pip);
    reachTenMinutes();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The message waits in the timer's state because there is no full player to show it
            // on.
            return scope->read(dazovareWatchTimerProvider).value().pendingToastMessage.has_value();
        },
        10s));
    EXPECT_EQ(*scope->read(dazovareWatchTimerProvider).value().pendingToastMessage,
              "10P GET!!    ミッションをクリアしました。");
    // Still the like's own toast. The claim itself is not put off: the second one is checked
    // below.
    EXPECT_EQ(ui->toasts.size(), 1);
    const auto& claims = vendorSim->cloudApps().claims();
    ASSERT_EQ(claims.size(), 2);
    EXPECT_EQ(claims.last().actionId, vendor::kMissionLikeProgramEngaged);
    EXPECT_FALSE(scope->read(dazovareWatchTimerProvider).value().thresholdReached);

    // Back to full size: the new screen takes the kept controller and reads the like state
    // again (the liked reply is still in the likes cache, so no request is needed).
    const PlayerOverlayState kept = scope->read(playerOverlayProvider).value();
    ASSERT_TRUE(kept.controller);
    VideoPlayerScreenParams p;
    p.onClose = [] {};
    p.controller = kept.controller;
    p.session = kept.session;
    p.sessionId = kept.sessionId.value_or(QString());
    // The old screen goes before the new one is built, so the two never share the controller.
    delete screen;
    auto* back =
        new VideoPlayerScreen(*scope, std::move(p), {false, false, &registry}, window.get());
    ASSERT_TRUE(waitUntil([&] {
        return back->likeState().likePair() == std::optional<LikePair>({1, true});
    }));
}

// A channel of the simulated tuner's own line-up on the player screen: the update poll reads
// its channel list over gRPC, and the tuner's clock decides the programme on air.
class PlayerLikeOnAirTest : public PlayerLikeScreenTest {
  protected:
    void SetUp() override {
        PlayerLikeScreenTest::SetUp();
        // The database service is a single instance; one left open by an earlier test is closed
        // before a fresh folder is used.
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("like-on-air-db"));
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        // Its gRPC side; the streams stay on the fixture's HTTP side.
        TunerPorts ports = readTunerPorts(*scope);
        // Only the gRPC part is replaced; the rest is written back as it was read.
        ports.grpc = tuner.ports().toGrpcPorts();
        writeTunerPorts(*scope, ports);
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    }
    void TearDown() override {
        // Taking the screen down first ends its update poll, which would otherwise go on asking a
        // tuner that is being stopped.
        window.reset();
        PlayerLikeScreenTest::TearDown();
        // Pooled clients are closed before the server stops. The wait ends after 5 s at the
        // latest, and its result is ignored so that the rest of the cleanup still runs.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        store::DatabaseService::instance().closeForTests();
    }
    QList<QVariantMap> channels() {
        return await(store::fetchChannelList(base(), std::make_shared<ProviderStateReader>(*scope),
                                             WaveSource::TR, {}, true));
    }
    // The tuner's programme times are Japan wall-clock times counted as UTC.
    qint64 secondsLeft(const dovur::v1::VideoBroadcastProp& programme) const {
        // An end of 21:30 in Japan is stored as if it were 21:30 UTC. At 12:20 UTC the clock side
        // becomes 21:20, which leaves 600 s. The result is negative once the programme has ended.
        return programme.epgbase().scheduledendtime().seconds() - (tuner.nowUtc() + 9 * 3600);
    }
    // The first terrestrial channel, playing, with the likes of its programme loaded.
    VideoPlayerScreen* openLive() {
        QList<QVariantMap> list = channels();
        EXPECT_FALSE(list.isEmpty());
        // The caller must check for null, which stands for an empty channel list.
        if (list.isEmpty()) return nullptr;
        // A programme about to end would change on its own while the test watches.
        const qint64 left = secondsLeft(originOf(list.first()));
        // With 30 s left the clock moves on by 35, which is 5 s into the next programme. The list
        // is read again because the old one still names the programme that ended.
        if (left < 120) {
            tuner.advanceClock(left + 5);
            list = channels();
            if (list.isEmpty()) return nullptr;
        }
        playLive(list, list.first().value("key").toString());
        VideoPlayerScreen* screen = showScreen();
        EXPECT_TRUE(waitUntil([&] { return screen->streamReady(); }, 30s));
        EXPECT_TRUE(waitUntil(
            [&] { return screen->likeState().likePair() && !screen->likeButton()->disabled(); },
            10s));
        return screen;
    }
    static dovur::v1::VideoBroadcastProp originOf(const QVariantMap& item) {
        return item.value("origin").value<dovur::v1::VideoBroadcastProp>();
    }
    // Reads the session's current item at the time of the call, so a second call can return a
    // different programme.
    static dovur::v1::VideoBroadcastProp onAir(VideoPlayerScreen* screen) {
        return originOf(screen->session().currentItem());
    }
    // Waits for `n` more cycles of the screen's update poll.
    static void cycles(VideoPlayerScreen* screen, int n) {
        // The spy counts from here on. The first cycle to finish may have begun before the call,
        // so with n = 2 at least one has run from start to end after it.
        QSignalSpy finished(&screen->livePoll(), &LiveInfoPoll::cycleFinished);
        ASSERT_TRUE(waitUntil([&] { return finished.size() >= n; }, 30s));
    }

    sim::TunerSim tuner;
};

TEST_F(PlayerLikeOnAirTest, ANewProgrammeOnAirIsAskedForOnceAndACycleWithoutOneAsksNothing) {
    VideoPlayerScreen* screen = openLive();
    ASSERT_NE(screen, nullptr);
    // Kept by value, to compare with what is on air after the clock has moved.
    const dovur::v1::VideoBroadcastProp first = onAir(screen);
    ASSERT_EQ(vendorSim->likes().requests(), 1);  // the opening's
    EXPECT_EQ(programOf(vendorSim->likes().bodies().last()).value("EventId").toInteger(),
              first.stream().krpresenteventid());
    // Cycles that find the same programme ask nothing.
    cycles(screen, 2);
    EXPECT_EQ(vendorSim->likes().requests(), 1);

    // The tuner's clock passes the end of the programme on air.
    tuner.advanceClock(secondsLeft(first) + 5);
    ASSERT_TRUE(waitUntil([&] { return vendorSim->likes().requests() >= 2; }, 20s));
    const dovur::v1::VideoBroadcastProp next = onAir(screen);
    // Makes sure the programme really changed; a second request for the same one would otherwise
    // pass.
    ASSERT_NE(next.stream().krpresenteventid(), first.stream().krpresenteventid());
    const QJsonObject sent = programOf(vendorSim->likes().bodies().last());
    EXPECT_EQ(sent.value("BroadcastType").toString(), "tr");
    EXPECT_EQ(sent.value("ServiceId").toInteger(), next.stream().krserviceid());
    EXPECT_EQ(sent.value("EventId").toInteger(), next.stream().krpresenteventid());
    EXPECT_EQ(sent.value("Name").toString(), QString::fromStdString(next.title()));
    // The guide's seconds already count Japan wall-clock time, so reading them as UTC gives the
    // expected text without adding nine hours.
    EXPECT_EQ(sent.value("StartTime").toString(),
              QDateTime::fromSecsSinceEpoch(next.epgbase().scheduledstarttime().seconds(), Qt::UTC)
                  .toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    // The change is told once: the cycles after it ask nothing more.
    cycles(screen, 3);
    EXPECT_EQ(vendorSim->likes().requests(), 2);
    EXPECT_TRUE(screen->likeState().likePair().has_value());
    EXPECT_FALSE(screen->likeButton()->disabled());
}

}  // namespace
