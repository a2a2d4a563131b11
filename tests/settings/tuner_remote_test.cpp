// The remote-viewing pages against a simulated tuner: the registration page (its list, the
// count and the limit, the switch that registers or unregisters this computer, the
// preferences it keeps, the disabled rows from outside), the page that removes one
// registration, the restriction page and its selector, and the simulated tuner's own
// registration rules.

#include "connection/remote_setting.h"
#include "core/app_preferences.h"
#include "settings/next_view_button.h"
#include "settings/remote_warning_box.h"
#include "settings/tuner_remote_expiring.h"
#include "settings/tuner_remote_restriction.h"
#include "settings/tuner_remote_restriction_selector.h"
#include "settings/tuner_remote_setting.h"
#include "settings/tuner_setting.h"
#include "settings_fixture.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "ui/common_button.h"
#include "ui/local_network_prompt.h"
#include "ui/setting_buttons.h"

#include <QTimer>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Ends one digit short of a full UUID: the last group has 11 of its 12 characters, so setClients()
// completes it with the computer's index. That holds for indexes 0 to 9; a tenth index of 10 would
// make the id a character too long.
const QString kOtherPrefix = QStringLiteral("00000000-0000-4000-8000-00000000000");

// Drives the real pages against the simulated tuner. A page test picks an edition, opens the
// window, connects, fills the tuner's list and then opens a page, in that order, because the page
// reads its state as it opens. What the page shows is then compared with what the tuner holds,
// which calls it received and which preferences were stored.
class RemoteSettingTest : public SettingsTest {
  protected:
    // Runs the base set-up first, then leaves the tuner with an empty list and its remote function
    // on, so a test that says nothing about either starts from that state.
    void SetUp() override {
        SettingsTest::SetUp();
        tuner.mutateScenario([](sim::SimScenario& sc) {
            sc.clear_remoteclients();
            sc.set_remotefunctionoff(false);
        });
    }
    // `others` other computers, each `fromNow` (the first one's, then 30 days) from the
    // fixed clock; this computer too when `self` is set (listed last, 40 days).
    void setClients(int others, bool self = false, QList<std::chrono::seconds> fromNow = {}) {
        // Reads the same stored id that the page reports as ownId(), creating it if there is none
        // yet. This is what makes the entry added below count as this computer.
        const QString id = AppPreferences::instance().getOrCreateId();
        const QDateTime clock = now;
        tuner.mutateScenario([&](sim::SimScenario& sc) {
            // Replaces the list instead of adding to it, so tests that loop over cases can call
            // this at the start of each round and drop what the round before left behind.
            sc.clear_remoteclients();
            for (int i = 0; i < others; ++i) {
                auto* c = sc.add_remoteclients();
                c->set_uuid((kOtherPrefix + QString::number(i)).toStdString());
                c->set_devicename(QStringLiteral("居間のPC %1").arg(i + 1).toStdString());
                // Offsets are matched by position and missing ones fall back to 30 days (30 *
                // 86400 seconds). With others = 2 and one offset given, the first computer uses it
                // and the second gets the 30 days.
                const qint64 secs = i < fromNow.size() ? fromNow.at(i).count() : 30 * 86400;
                *c->mutable_expiredtime() = KorvaneConverter::fromJstDateTime(clock.addSecs(secs));
            }
            // Added after the others, so this computer's row index equals `others`: setClients(1,
            // true) puts it at row 1.
            if (self) {
                auto* c = sc.add_remoteclients();
                c->set_uuid(id.toStdString());
                c->set_devicename("Mac");
                *c->mutable_expiredtime() = KorvaneConverter::fromJstDateTime(clock.addDays(40));
            }
        });
    }
    // The env with the waits between two list reads recorded and then let pass at once.
    std::shared_ptr<SettingsEnv> recordingEnv() {
        auto e = makeEnv();
        // Puts the default timings in place, so the delays recorded are the default ones and a
        // test can compare them with real values such as 60 seconds.
        e->timings = SettingsTimings{};
        // Notes the requested delay, then runs the continuation from the event loop with no delay.
        // It is still asynchronous, so the caller returns before fn runs, and the timer drops fn
        // if the context object is destroyed first. The lambda holds `this`, so the environment
        // must not be used after the test object is gone.
        e->wait = [this](std::chrono::milliseconds delay, const QObject* context,
                         std::function<void()> fn) {
            waits.append(delay);
            QTimer::singleShot(0, context, std::move(fn));
        };
        return e;
    }
    // Pushes the page and returns once its first load and at least one list refresh are done. With
    // a failing list that refresh comes after the last try, so callers can check the outcome
    // directly. The window and the connection must already be set up.
    TunerRemoteSetting* openRegistration(std::shared_ptr<SettingsEnv> e = {}) {
        if (!e) e = makeEnv();
        auto* page = push(new TunerRemoteSetting(e, device()), TunerRemoteSetting::kRouteName);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. After a timeout the test therefore goes on with a page
        // that is not loaded.
        EXPECT_TRUE(waitUntil([&] { return page->loads() == 1 && page->refreshes() >= 1; }, 20s));
        settle();
        return page;
    }
    // Presses the switch and waits until what it started has finished (its dialogs shown).
    void pressSwitch(TunerRemoteSetting* page) {
        // The click is followed by settle() so that its handler has begun; otherwise a page that
        // is not busy yet would end the wait at once. The wait accepts an open dialog as well,
        // because the page stays busy while a dialog waits for its answer.
        QTest::mouseClick(page->registrationSwitch(), Qt::LeftButton);
        settle();
        // A failed ASSERT here leaves this helper but not the test that called it, so callers
        // check the expected dialog or state themselves.
        ASSERT_TRUE(waitUntil([&] { return openDialogs() > 0 || !page->busy(); }, 20s));
        settle();
    }
    // Waits for a dialog titled or saying `text`.
    bool awaitDialog(const QString& text) {
        // Compares whole entries, not parts of them: the text must be exactly one of the strings
        // the dialogs show.
        return waitUntil([&] { return dialogTexts().contains(text); }, 20s);
    }
    // A key that was never stored reads as false, so a check for false does not tell a cleared
    // preference from one that was never written. Tests that check clearing therefore store true
    // first.
    static bool pref(const QString& key) {
        return AppPreferences::instance().getBool(key).value_or(false);
    }
    static void setPref(const QString& key, bool value) {
        AppPreferences::instance().setBool(key, value);
    }
    // Counts the calls the tuner has recorded since the last clearCalls(), including those it
    // answered with a fault.
    int callCount(const char* method) const {
        return static_cast<int>(tuner.callsTo(QString::fromLatin1(method)).size());
    }

    // The delays asked for through recordingEnv(), in order. They add up over the whole test, so a
    // test clears the list before the part it measures.
    QList<std::chrono::milliseconds> waits;
};

// ---- the expiry texts --------------------------------------------------------------------

TEST(RemoteExpiryTexts, TheTextAndTheColourOfARegistrationOnAGivenClock) {
    // 20:00 UTC is 05:00 the next day in Japan, so a date printed without the conversion would be
    // one day early. Eleven days later is 7 January in UTC but 8 January in Japan, which is what
    // the table expects.
    const QDateTime now(QDate(2026, 12, 27), QTime(20, 0), Qt::UTC);  // the 28th in Japan
    const ThemeData& theme = defaultTheme();
    struct Case {
        std::chrono::seconds fromNow;
        QString text;
        bool errorColour;
    };
    // The cases sit on both sides of each limit. Below 24 hours the text counts whole hours,
    // rounded down (30 minutes gives 0); from 24 hours it counts whole days; from 11 days it gives
    // the date and loses the error colour. 10 days and 23 hours still reads as 10 days. An expired
    // registration shows its date without the error colour.
    const Case cases[] = {
        {23h + 59min, "有効期限：残り23時間", true},
        {30min, "有効期限：残り0時間", true},
        {24h, "有効期限：残り1日", true},
        {10 * 24h + 23h, "有効期限：残り10日", true},
        {11 * 24h, "2027/01/08 まで", false},
        {-1min, "期限切れ：2026/12/28", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QDateTime expiry = now.addSecs(c.fromNow.count());
        // Both instants are passed in, so the result does not depend on the machine's clock, and
        // the same remaining time feeds the text, the colour and the title below.
        const auto remaining = RemoteSetting::remainingTime(expiry, now);
        const QString& expected = c.text;
        EXPECT_EQ(RemoteSetting::expireDay(remaining, expiry), expected);
        EXPECT_EQ(RemoteSetting::expireColor(remaining, expiry, theme).has_value(), c.errorColour);
        // The title of the removal page is the device name, two spaces and the same expiry text
        // the row shows, so each case checks that the two agree.
        PairngDevice d{QStringLiteral("書斎のPC"), QStringLiteral("u"), expiry};
        EXPECT_EQ(TunerRemoteExpiring::titleFor(d, remaining), "書斎のPC  " + expected);
    }
}

// ---- the registration page ---------------------------------------------------------------

TEST_F(RemoteSettingTest, TheRowsShowEachExpiryOnTheInjectedClock) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The four offsets go to the other computers in order; this computer has its fixed 40 days.
    // Counted from 28 December in Japan, that gives 6 February, the date in the last case.
    setClients(4, true, {23h + 59min, 10 * 24h + 23h, 11 * 24h, -1min});
    auto* page = openRegistration();
    ASSERT_EQ(page->deviceRows().size(), 5);
    // Taken from the page's own theme, so the comparison holds whatever colours the edition uses.
    const QColor error = ui::themeOf(page).colorScheme.error;
    struct Case {
        QString text;
        std::optional<QColor> colour;
        QString caption;
    };
    // In the order of the tuner's list, as rows are matched by index. A null colour means the row
    // sets none of its own, which is different from a row set to the normal text colour.
    const Case cases[] = {
        {"有効期限：残り23時間", error, ""},           {"有効期限：残り10日", error, ""},
        {"2027/01/08 まで", std::nullopt, ""},         {"期限切れ：2026/12/28", std::nullopt, ""},
        {"2027/02/06 まで", std::nullopt, "この端末"},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ui::SettingNextViewButton* row = page->deviceRows().at(i);
        EXPECT_EQ(row->valueText(), cases[i].text);
        EXPECT_EQ(row->valueTextColor(), cases[i].colour);
        EXPECT_EQ(row->rowOptions().caption, cases[i].caption);
    }
    EXPECT_TRUE(page->registered());
    EXPECT_TRUE(page->registrationSwitch()->value());
    EXPECT_EQ(page->countLine()->text(), "登録済み端末 (5/6台)");
    // The page also publishes the list through the shared provider, so other readers of
    // pairingListProvider see the same five entries.
    EXPECT_EQ(scope->read(pairingListProvider).value().size(), 5);
}

TEST_F(RemoteSettingTest, AListTheTunerDoesNotGiveKeepsThePreviousOneAfterThreeTries) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The tuner holds two computers in both rounds. The first round shows an empty page because
    // there was no earlier list to keep; the second shows the two that were read before the calls
    // began to fail.
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first load" : "a later load");
        tuner.clearFaults();
        setClients(2);
        waits.clear();
        if (first)
            tuner.setFault("FuncGetRegisteredRemotePlayClientList",
                           sim::SimFault::answerResultCode(0x80000001));
        tuner.clearCalls();
        // In the first round the fault is already set, so all three tries happen inside this call.
        // In the second the list is read normally and the fault comes afterwards.
        auto* page = openRegistration(recordingEnv());
        if (!first) {
            ASSERT_EQ(page->devices().size(), 2);
            tuner.setFault("FuncGetRegisteredRemotePlayClientList",
                           sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
            // Forgets the successful read made while opening, so that the counts below cover just
            // the refresh started by updatePairs().
            tuner.clearCalls();
            waits.clear();
            // refreshes() keeps growing, so the value before the call is needed to see that this
            // refresh has ended.
            const int before = page->refreshes();
            (void)page->updatePairs();
            ASSERT_TRUE(waitUntil([&] { return page->refreshes() > before; }, 20s));
        }
        EXPECT_EQ(callCount("FuncGetRegisteredRemotePlayClientList"), 3);
        // Three tries have two gaps, so there are two waits of 60 seconds and none after the last
        // try. They are recorded, not waited for.
        EXPECT_EQ(waits, (QList<std::chrono::milliseconds>{60s, 60s}));
        EXPECT_EQ(page->devices().size(), first ? 0 : 2);
        EXPECT_EQ(page->deviceRows().size(), first ? 0 : 2);
        EXPECT_EQ(page->countLine()->text(),
                  first ? "登録済み端末 (0/6台)" : "登録済み端末 (2/6台)");
        nav->pop();
        settle();
    }
}

TEST_F(RemoteSettingTest, WithFiveComputersARegistrationSendsTheIdAndTheName) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    setClients(5);
    // Both marks are stored as true beforehand, so that finding them false at the end shows that
    // the registration cleared them.
    setPref(prefkeys::suppressExpireDialog, true);
    setPref(prefkeys::unregistByUser, true);
    auto* page = openRegistration();
    EXPECT_EQ(page->countLine()->text(), "登録済み端末 (5/6台)");
    EXPECT_FALSE(page->limitWarning()->isVisible());
    EXPECT_FALSE(page->functionWarning()->isVisible());
    EXPECT_TRUE(page->registrationSwitch()->rowEnabled());
    EXPECT_FALSE(page->registered());
    pressSwitch(page);
    ASSERT_TRUE(awaitDialog(QStringLiteral("この端末を登録しました")));
    ASSERT_EQ(callCount("FuncRegisterRemotePlayClient"), 1);
    // A copy taken after the success dialog. The new entry is expected at index 5, behind the five
    // that were there.
    const sim::SimScenario sc = tuner.scenario();
    ASSERT_EQ(sc.remoteclients_size(), 6);
    EXPECT_EQ(QString::fromStdString(sc.remoteclients(5).uuid()), page->ownId());
    EXPECT_EQ(page->ownId(), AppPreferences::instance().getOrCreateId());
    EXPECT_EQ(QString::fromStdString(sc.remoteclients(5).devicename()), ui::myDeviceName());
    EXPECT_FALSE(pref(prefkeys::suppressExpireDialog));
    EXPECT_FALSE(pref(prefkeys::unregistByUser));
    // Waited for and not checked at once, since the dialog can be up before the page shows its new
    // list. The count then goes from 5/6 to 6/6.
    ASSERT_TRUE(waitUntil([&] { return page->registered(); }, 20s));
    EXPECT_TRUE(page->registrationSwitch()->value());
    EXPECT_EQ(page->countLine()->text(), "登録済み端末 (6/6台)");
    EXPECT_EQ(page->deviceRows().back()->rowOptions().caption, "この端末");
}

TEST_F(RemoteSettingTest, WithSixComputersTheSwitchRefusesWithoutAskingTheTuner) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // Six other computers fill the list without this one. The page compares the count with its own
    // limit of 6, so the refusal needs no call to the tuner.
    setClients(6);
    auto* page = openRegistration();
    EXPECT_TRUE(page->limitWarning()->isVisible());
    EXPECT_EQ(page->countLine()->text(), "登録済み端末 (6/6台)");
    pressSwitch(page);
    ASSERT_TRUE(awaitDialog(QStringLiteral("上限に達しているため登録できません")));
    EXPECT_TRUE(dialogTexts().contains(
        QStringLiteral("端末を登録するには、登録済みの端末を１台解除してください。")));
    EXPECT_EQ(callCount("FuncRegisterRemotePlayClient"), 0);
    // The switch must fall back to off after the refusal, or it would show a registration that
    // does not exist.
    EXPECT_FALSE(page->registrationSwitch()->value());
}

TEST_F(RemoteSettingTest, ARegistrationTheTunerRefusesShowsTheFailureDialog) {
    struct Case {
        const char* name;
        std::optional<sim::SimFault> fault;
        int simLimit;
    };
    // The first two cases fail through an injected fault. The third has none: the tuner's limit is
    // lowered to the 2 computers it already holds, while the page still shows 2/6 and lets the
    // request through, so the refusal comes from the tuner itself.
    const Case cases[] = {
        {"a failed call (4660)", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), 0},
        {"a code of 4660 in the answer", sim::SimFault::answerResultCode(4660), 0},
        {"a tuner that takes no more clients", std::nullopt, 2},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        setClients(2);
        tuner.mutateScenario([&](sim::SimScenario& sc) { sc.set_remoteclientlimit(c.simLimit); });
        if (c.fault) tuner.setFault("FuncRegisterRemotePlayClient", *c.fault);
        // Set to true so the checks below can show that a failed registration leaves both marks as
        // they were; a successful one clears them.
        setPref(prefkeys::suppressExpireDialog, true);
        setPref(prefkeys::unregistByUser, true);
        auto* page = openRegistration();
        tuner.clearCalls();
        pressSwitch(page);
        ASSERT_TRUE(awaitDialog(QStringLiteral("ペアリング登録ができませんでした")));
        EXPECT_TRUE(
            dialogTexts().contains(QStringLiteral("しばらく待ってからもう一度お試しください")));
        // Exactly one call: a failed registration is reported and not tried again, unlike a failed
        // read of the list.
        EXPECT_EQ(callCount("FuncRegisterRemotePlayClient"), 1);
        EXPECT_TRUE(pref(prefkeys::suppressExpireDialog));
        EXPECT_TRUE(pref(prefkeys::unregistByUser));
        EXPECT_FALSE(page->registered());
        EXPECT_FALSE(page->registrationSwitch()->value());
        ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
        nav->pop();
        settle();
    }
}

TEST_F(RemoteSettingTest, SwitchingOffAsksFirstAndOnlyARemovalTheTunerConfirmsCounts) {
    struct Case {
        const char* name;
        QString button;  // pressed in the confirmation
        std::optional<sim::SimFault> fault;
        bool removed;
        QString dialog;  // what follows; empty: nothing
    };
    // A mark and a changed list are expected in the last case alone. Being cancelled, refused or
    // failed must leave the page showing this computer as registered.
    const Case cases[] = {
        {"cancelled", "キャンセル", std::nullopt, false, ""},
        {"refused", "解除する", sim::SimFault::answerResultCode(4660), false,
         "登録を解除できませんでした"},
        {"failed", "解除する", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false,
         "登録を解除できませんでした"},
        {"removed", "解除する", std::nullopt, true, "登録を解除しました"},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        // Filled again in each round, as a round may have removed this computer from the tuner's
        // list.
        setClients(2, true);
        if (c.fault) tuner.setFault("FuncUnregisterRemotePlayClient", *c.fault);
        setPref(prefkeys::unregistByUser, false);
        auto* page = openRegistration();
        ASSERT_TRUE(page->registered());
        pressSwitch(page);
        ASSERT_TRUE(awaitDialog(QStringLiteral("この端末を解除します。よろしいですか？")));
        ASSERT_TRUE(pressDialogButton(c.button));
        if (!c.dialog.isEmpty()) {
            ASSERT_TRUE(awaitDialog(c.dialog));
            // The sentence about losing remote viewing belongs to the success dialog. It must be
            // absent from the failure dialog, where nothing has been lost as far as the page
            // knows.
            const bool told = dialogTexts().contains(QStringLiteral(
                "宅外からテレビを見たり、クラウドストレージの録画番組を見れなくなります。"));
            EXPECT_EQ(told, c.removed);
            ASSERT_TRUE(
                pressDialogButton(c.removed ? QStringLiteral("OK") : QStringLiteral("閉じる")));
        }
        // The page stays busy until its last dialog is answered, so its final state is checked
        // after this wait.
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 20s));
        settle();
        EXPECT_EQ(openDialogs(), 0);
        EXPECT_EQ(pref(prefkeys::unregistByUser), c.removed);
        EXPECT_EQ(page->registered(), !c.removed);
        EXPECT_EQ(page->registrationSwitch()->value(), !c.removed);
        // Two other computers and this one make 3; a confirmed removal leaves 2.
        EXPECT_EQ(page->devices().size(), c.removed ? 2 : 3);
        // A tuner that answers a code other than 0 may still have done it: the page
        // trusts only its answer. One that fails the call has done nothing.
        if (c.button == "キャンセル" || c.removed || c.fault->status) {
            EXPECT_EQ(tuner.scenario().remoteclients_size(), c.removed ? 2 : 3);
        }
        // A cancelled confirmation sends nothing; the other cases send one request each, whether
        // it succeeds or not.
        EXPECT_EQ(callCount("FuncUnregisterRemotePlayClient"), c.button == "キャンセル" ? 0 : 1);
        tuner.clearCalls();
        nav->pop();
        settle();
    }
}

TEST_F(RemoteSettingTest, SwitchingOnWhenAlreadyListedOnlyClearsTheUsersMark) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    setClients(1, true);
    auto* page = openRegistration();
    ASSERT_TRUE(page->registered());
    // Another computer removed this one meanwhile from the tuner, then added it back.
    setPref(prefkeys::unregistByUser, true);
    // Turns the switch off by hand while the page's list still holds this computer, so the next
    // press asks to switch on something that is already registered.
    page->registrationSwitch()->setValue(false);
    pressSwitch(page);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 20s));
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_FALSE(pref(prefkeys::unregistByUser));
    // The page finds its own id in the list and stops there: no request, no dialog, just the
    // user's mark cleared and the switch on again.
    EXPECT_EQ(callCount("FuncRegisterRemotePlayClient"), 0);
    EXPECT_TRUE(page->registrationSwitch()->value());
}

TEST_F(RemoteSettingTest, TheRemovalPageOfAComputer) {
    struct Case {
        const char* name;
        bool self;
        std::optional<sim::SimFault> fault;
        bool removed;
    };
    const Case cases[] = {
        {"another computer", false, std::nullopt, true},
        {"this computer", true, std::nullopt, true},
        {"failed", true, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        // The other computer gets 10 days and 23 hours, this one its fixed 40 days, so the two
        // titles cover both the remaining days and the plain date.
        setClients(1, true, {10 * 24h + 23h});
        if (c.fault) tuner.setFault("FuncUnregisterRemotePlayClient", *c.fault);
        setPref(prefkeys::unregistByUser, false);
        auto* page = openRegistration();
        ASSERT_EQ(page->deviceRows().size(), 2);
        // Row 0 is the other computer and row 1 this one, as setClients() lists this computer
        // last.
        QTest::mouseClick(page->deviceRows().at(c.self ? 1 : 0), Qt::LeftButton);
        settle();
        auto* removal = qobject_cast<TunerRemoteExpiring*>(nav->currentPage());
        ASSERT_NE(removal, nullptr);
        EXPECT_EQ(nav->top()->settings().name, "/setup_root");
        EXPECT_EQ(removal->isSelf(), c.self);
        EXPECT_EQ(removal->title(), c.self ? QStringLiteral("Mac  2027/02/06 まで")
                                           : QStringLiteral("居間のPC 1  有効期限：残り10日"));
        // Remembered before leaving the registration page, because coming back to it starts
        // another read of the list, which is waited for further down.
        const int refreshes = page->refreshes();
        QTest::mouseClick(removal->unregisterRow(), Qt::LeftButton);
        ASSERT_TRUE(awaitDialog(QStringLiteral("この端末を解除します。よろしいですか？")));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("解除する")));
        if (c.removed) {
            ASSERT_TRUE(awaitDialog(QStringLiteral("登録を解除しました")));
            EXPECT_EQ(
                dialogTexts().contains(QStringLiteral(
                    "宅外からテレビを見たり、クラウドストレージの録画番組を見れなくなります。")),
                c.self);
            ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
            // The page closes, and the registration page reads its list again.
            ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == page; }, 20s));
            ASSERT_TRUE(waitUntil([&] { return page->refreshes() > refreshes; }, 20s));
            settle();
            // One of the two entries is gone. Which one it was decides the next two checks:
            // removing another computer leaves this one registered and does not set the user's
            // mark.
            EXPECT_EQ(page->devices().size(), 1);
            EXPECT_EQ(page->registered(), !c.self);
            EXPECT_EQ(pref(prefkeys::unregistByUser), c.self);
        } else {
            ASSERT_TRUE(awaitDialog(QStringLiteral("登録を解除できませんでした")));
            ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
            ASSERT_TRUE(waitUntil([&] { return !removal->busy(); }, 20s));
            settle();
            // After a failure the removal page stays open so the user can try again; after a
            // success it closes by itself.
            EXPECT_EQ(nav->currentPage(), removal);
            EXPECT_FALSE(dialogTexts().contains(QStringLiteral("登録を解除しました")));
            EXPECT_FALSE(pref(prefkeys::unregistByUser));
            EXPECT_EQ(tuner.scenario().remoteclients_size(), 2);
            nav->pop();
            settle();
            // Going back without a removal reads the list again too, so the unchanged two entries
            // come from a new read and not from what the page had before.
            ASSERT_TRUE(waitUntil([&] { return page->refreshes() > refreshes; }, 20s));
            EXPECT_EQ(page->devices().size(), 2);
            EXPECT_TRUE(page->registered());
            EXPECT_FALSE(pref(prefkeys::unregistByUser));
        }
        nav->pop();
        settle();
    }
}

TEST_F(RemoteSettingTest, FromOutsideTheSwitchAndTheRowsAreDisabledButTheListAndTheAboutWork) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectOutside, true);
    setClients(2, true);
    auto* page = openRegistration();
    EXPECT_FALSE(page->onLan());
    // Nothing is being recorded, so the disabled switch and rows here come from the outside
    // connection alone.
    EXPECT_FALSE(page->recording());
    EXPECT_FALSE(page->registrationSwitch()->rowEnabled());
    ASSERT_EQ(page->deviceRows().size(), 3);
    for (ui::SettingNextViewButton* row : page->deviceRows()) {
        EXPECT_FALSE(row->rowEnabled());
        EXPECT_FALSE(row->isPressable());
    }
    EXPECT_EQ(page->countLine()->text(), "登録済み端末 (3/6台)");
    // Real clicks on the disabled switch and on a disabled row, to show that they open neither a
    // dialog nor a page, beyond the flags checked above.
    QTest::mouseClick(page->registrationSwitch(), Qt::LeftButton);
    QTest::mouseClick(page->deviceRows().front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(openDialogs(), 0);
    // A connection that changes while the page is open does not change it.
    connect(KrConnectionState::connectLan);
    // Still disabled although the computer is now on the local network: the page keeps the
    // connection it found when it opened.
    EXPECT_FALSE(page->registrationSwitch()->rowEnabled());
    QTest::mouseClick(page->aboutButton(), Qt::LeftButton);
    ASSERT_TRUE(awaitDialog(QStringLiteral("90日の有効期限について")));
    // The texts are joined because this sentence is one part of a longer text; comparing whole
    // entries, as awaitDialog() does, would not find it.
    EXPECT_TRUE(dialogTexts().join('\n').contains(QStringLiteral(
        "・有効期限を過ぎるとチューナーの登録が無効になり、機能が使えなくなります。")));
    EXPECT_EQ(callCount("FuncRegisterRemotePlayClient"), 0);
}

TEST_F(RemoteSettingTest, AWhileRecordingTheSwitchAndTheRowsAreDisabled) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // Set before the page opens, as the page looks for a running recording while it loads. The
    // connection is local, so the recording is the sole reason for the disabled controls.
    tuner.mutateScenario([](sim::SimScenario& sc) {
        auto* r = sc.mutable_runningrecording();
        r->set_id(99);
        r->set_title("録画中の番組");
        r->set_serviceid(1024);
    });
    // One computer is needed so that there is a row to check; front() on an empty list is
    // undefined.
    setClients(1);
    auto* page = openRegistration();
    EXPECT_TRUE(page->recording());
    EXPECT_FALSE(page->registrationSwitch()->rowEnabled());
    EXPECT_FALSE(page->deviceRows().front()->rowEnabled());
}

TEST_F(RemoteSettingTest, TheFunctionWarningFollowsTheTunersAnswer) {
    struct Case {
        const char* name;
        bool off;
        std::optional<sim::SimFault> fault;
        bool warning;
    };
    // In the last two cases the function is off but the query gets no usable answer. The page then
    // treats it as running and shows no warning, so a passing fault does not report a stop that
    // was never confirmed.
    const Case cases[] = {
        {"running", false, std::nullopt, false},
        {"stopped", true, std::nullopt, true},
        {"a failed query", true, sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), false},
        {"a refused query", true, sim::SimFault::answerResultCode(4660), false},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        tuner.mutateScenario([&](sim::SimScenario& sc) { sc.set_remotefunctionoff(c.off); });
        if (c.fault) tuner.setFault("FuncGetRemoteFunctionOff", *c.fault);
        auto* page = openRegistration();
        EXPECT_EQ(page->remoteFunctionOn(), !c.warning);
        EXPECT_EQ(page->functionWarning()->isVisible(), c.warning);
        nav->pop();
        settle();
        // The restriction page reads the same state but words it the other way round: its row says
        // enabled when the remote function is off, and disabled when it is on or unknown.
        auto* restriction =
            push(new TunerRemoteRestriction(makeEnv(), device()), QStringLiteral("/setup_root"));
        ASSERT_TRUE(waitUntil([&] { return restriction->loads() == 1; }, 20s));
        EXPECT_EQ(restriction->row()->valueText(), c.warning ? "有効" : "無効");
        nav->pop();
        settle();
    }
}

TEST_F(RemoteSettingTest, TheTopPageAndTheHomePagesRoutesOpenTheRegistration) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    setClients(1);
    auto* page = openRegistration();
    EXPECT_EQ(page->title(), "お使いの端末を登録");
    // Pins the name behind kRouteName, which the restart test also expects to find on the
    // navigator's stack.
    EXPECT_EQ(nav->top()->settings().name, "/remote_setting");
    EXPECT_EQ(page->tuner(), device());
}

// ---- the restriction pages ---------------------------------------------------------------

class RestrictionTest : public RemoteSettingTest {
  protected:
    TunerRemoteRestriction* openRestriction() {
        auto* page =
            push(new TunerRemoteRestriction(makeEnv(), device()), QStringLiteral("/setup_root"));
        EXPECT_TRUE(waitUntil([&] { return page->loads() == 1; }, 20s));
        settle();
        return page;
    }
    // Opens the selector the way a user does, from the row. The result is null if another page is
    // on top, so callers assert on it before using it.
    TunerRemoteRestrictionSelector* openSelector(TunerRemoteRestriction* page) {
        QTest::mouseClick(page->row(), Qt::LeftButton);
        settle();
        auto* selector = qobject_cast<TunerRemoteRestrictionSelector*>(nav->currentPage());
        EXPECT_NE(selector, nullptr);
        return selector;
    }
    // The request text of each call, in the order sent. A stop gives "off: true" and a restart an
    // empty string, so an empty list (no call) and a list holding one empty string (a restart)
    // mean different things.
    QStringList sentOffs() const {
        QStringList out;
        for (const sim::SimCallRecord& r :
             tuner.callsTo(QStringLiteral("FuncSetRemoteFunctionOff")))
            out << r.request;
        return out;
    }
};

TEST_F(RestrictionTest, AStopAsksFirstThenSendsOffAndTheRowReadsEnabled) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = openRestriction();
    EXPECT_EQ(page->row()->valueText(), "無効");
    auto* selector = openSelector(page);
    ASSERT_NE(selector, nullptr);
    // The checked row shows the present state: "keep" while the function runs, "stop" once it is
    // off. Pressing the checked row changes nothing, which is tried for both.
    EXPECT_TRUE(selector->keepRow()->isChecked());
    EXPECT_FALSE(selector->stopRow()->isChecked());
    // The checked row sends nothing.
    QTest::mouseClick(selector->keepRow(), Qt::LeftButton);
    settle();
    EXPECT_EQ(openDialogs(), 0);
    // A cancelled stop sends nothing and leaves the selector open.
    QTest::mouseClick(selector->stopRow(), Qt::LeftButton);
    ASSERT_TRUE(awaitDialog(QStringLiteral("チューナーのリモート機能を停止します")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("キャンセル")));
    // The selector is busy until the cancelled dialog has been dealt with, so the next click waits
    // for that.
    ASSERT_TRUE(waitUntil([&] { return !selector->busy(); }, 20s));
    EXPECT_TRUE(sentOffs().isEmpty());
    EXPECT_EQ(nav->currentPage(), selector);
    // Confirmed: the tuner is told, and the selector closes after the message.
    QTest::mouseClick(selector->stopRow(), Qt::LeftButton);
    ASSERT_TRUE(awaitDialog(QStringLiteral("チューナーのリモート機能を停止します")));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("停止する")));
    ASSERT_TRUE(awaitDialog(QStringLiteral("リモート機能を停止しました")));
    EXPECT_EQ(sentOffs(), QStringList{QStringLiteral("off: true")});
    EXPECT_TRUE(tuner.scenario().remotefunctionoff());
    ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == page; }, 20s));
    // The second load is the restriction page reading the state again once the selector has
    // closed; the row's text is not reliable before it.
    ASSERT_TRUE(waitUntil([&] { return page->loads() == 2; }, 20s));
    EXPECT_EQ(page->row()->valueText(), "有効");
    // The checked row of a stopped function sends nothing either.
    selector = openSelector(page);
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->stopRow()->isChecked());
    tuner.clearCalls();
    QTest::mouseClick(selector->stopRow(), Qt::LeftButton);
    settle();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_TRUE(sentOffs().isEmpty());
}

TEST_F(RestrictionTest, AFailedStopOrRestartSaysSoAndKeepsTheSelector) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // A call that fails, and an answer other than 0 (the tuner may still have done it).
    for (auto [stop, failedCall] : {std::pair{true, true}, std::pair{true, false},
                                    std::pair{false, true}, std::pair{false, false}}) {
        SCOPED_TRACE(stop ? "stop" : "restart");
        SCOPED_TRACE(failedCall ? "failed call" : "code 4660");
        tuner.clearFaults();
        // Starts from the opposite of the requested change: on before a stop, off before a
        // restart. Otherwise the row to press would already be checked and nothing would be sent.
        tuner.mutateScenario([&](sim::SimScenario& sc) { sc.set_remotefunctionoff(!stop); });
        // The fault concerns the setting call alone, so the pages can still read the state while
        // they open and after the failure.
        tuner.setFault("FuncSetRemoteFunctionOff",
                       failedCall ? sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)
                                  : sim::SimFault::answerResultCode(4660));
        auto* page = openRestriction();
        auto* selector = openSelector(page);
        ASSERT_NE(selector, nullptr);
        QTest::mouseClick(stop ? selector->stopRow() : selector->keepRow(), Qt::LeftButton);
        // Only a stop asks for confirmation; a restart goes straight to the call.
        if (stop) {
            ASSERT_TRUE(awaitDialog(QStringLiteral("チューナーのリモート機能を停止します")));
            ASSERT_TRUE(pressDialogButton(QStringLiteral("停止する")));
        }
        const QString title = stop ? QStringLiteral("リモート機能停止に失敗しました")
                                   : QStringLiteral("リモート機能再開に失敗しました");
        ASSERT_TRUE(awaitDialog(title));
        EXPECT_TRUE(dialogTexts().contains(QStringLiteral("時間をあけてお試しください")));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
        ASSERT_TRUE(waitUntil([&] { return !selector->busy(); }, 20s));
        settle();
        EXPECT_EQ(nav->currentPage(), selector);
        // The state is read again; a tuner that failed the call has kept it.
        ASSERT_TRUE(waitUntil([&] { return selector->loads() == 1; }, 20s));
        // A failed call has changed nothing, so the old state is expected: on after a failed stop,
        // off after a failed restart. With a code in the answer the tuner may have made the
        // change, so the state is left unchecked.
        if (failedCall) {
            EXPECT_EQ(selector->remoteFunctionOn(), stop);
        }
        // Two pages to leave: the selector and the restriction page below it.
        nav->pop();
        nav->pop();
        settle();
    }
}

TEST_F(RestrictionTest, AfterARestartTheRegistrationOrTheRestrictionPage) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (bool toRegistration : {true, false}) {
        SCOPED_TRACE(toRegistration ? "リモート設定を変更する" : "閉じる");
        // The round before has turned the function on again, so it is switched off anew; otherwise
        // "keep" would be the checked row and do nothing.
        tuner.mutateScenario([](sim::SimScenario& sc) { sc.set_remotefunctionoff(true); });
        tuner.clearCalls();
        // Puts the tuner's settings page under the restriction page, as the way to the
        // registration page is expected to return to that level of the stack.
        push(new TunerSetting(makeEnv(), device(), false), TunerSetting::kRouteName);
        auto* page = openRestriction();
        EXPECT_EQ(page->row()->valueText(), "有効");
        auto* selector = openSelector(page);
        ASSERT_NE(selector, nullptr);
        // No confirmation: the restart is sent at once.
        QTest::mouseClick(selector->keepRow(), Qt::LeftButton);
        ASSERT_TRUE(awaitDialog(QStringLiteral("リモート機能を再開しました")));
        EXPECT_EQ(sentOffs(), QStringList{QString()});  // off: false is not on the wire
        EXPECT_FALSE(tuner.scenario().remotefunctionoff());
        if (toRegistration) {
            ASSERT_TRUE(pressDialogButton(QStringLiteral("リモート設定を変更する")));
            ASSERT_TRUE(waitUntil(
                [&] { return qobject_cast<TunerRemoteSetting*>(nav->currentPage()) != nullptr; },
                20s));
            const QList<Route*> routes = nav->routes();
            // The first page, the tuner's settings and the registration page. The restriction page
            // and the selector, which were on top of the settings, are gone. The size is asserted
            // before the indexes are used.
            ASSERT_EQ(routes.size(), 3);
            EXPECT_EQ(routes.at(2)->settings().name, "/remote_setting");
            EXPECT_EQ(routes.at(1)->settings().name, "/tuner_setting");
            EXPECT_STREQ(routes.at(1)->page()->metaObject()->className(),
                         "korvane::settings::TunerSetting");
        } else {
            ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
            ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == page; }, 20s));
            ASSERT_TRUE(waitUntil([&] { return page->loads() == 2; }, 20s));
            EXPECT_EQ(page->row()->valueText(), "無効");
        }
        // The two branches leave stacks of different depth, so both are cut back to the first page
        // before the next round.
        nav->popToFirst();
        settle();
    }
}

// ---- the simulated tuner -----------------------------------------------------------------

TEST_F(RemoteSettingTest, TheSimulatedTunerGivesNinetyDaysAndTakesAtMostItsLimit) {
    setClients(5);
    auto reader = std::make_shared<ProviderStateReader>(*scope);
    const QString address = krWebUrl(QStringLiteral("127.0.0.1"));
    // The expiry is stored as Japanese local time counted in seconds, 9 * 3600 ahead of UTC, so
    // the tuner's clock is shifted the same way. It is read before and after the call because time
    // may pass in between, and the expiry must lie 90 days after a moment in that range.
    const qint64 before = tuner.nowUtc() + 9 * 3600;
    auto first = await(callRegisterRemotePlayClient(address, reader, "書斎のPC", "sixth"));
    const qint64 after = tuner.nowUtc() + 9 * 3600;
    EXPECT_EQ(first.resultcode(), 0u);
    const sim::SimScenario sc = tuner.scenario();
    ASSERT_EQ(sc.remoteclients_size(), 6);
    const qint64 expiry = sc.remoteclients(5).expiredtime().seconds();
    EXPECT_GE(expiry, before + 90 * 86400);
    EXPECT_LE(expiry, after + 90 * 86400);
    // A seventh is refused; one already listed is renewed.
    EXPECT_NE(await(callRegisterRemotePlayClient(address, reader, "台所", "seventh")).resultcode(),
              0u);
    // The list is full with six, yet an id that is already in it is accepted. It takes no new
    // place, which the final count of 7 confirms; a second entry for it would make 8.
    EXPECT_EQ(
        await(callRegisterRemotePlayClient(address, reader, "書斎のPC", "sixth")).resultcode(), 0u);
    // The id refused a moment ago is accepted once the limit is 7, so the refusal came from the
    // limit and not from the id or the name.
    tuner.mutateScenario([](sim::SimScenario& s) { s.set_remoteclientlimit(7); });
    EXPECT_EQ(await(callRegisterRemotePlayClient(address, reader, "台所", "seventh")).resultcode(),
              0u);
    EXPECT_EQ(tuner.scenario().remoteclients_size(), 7);
}

// ---- how the pages look ------------------------------------------------------------------

TEST_F(RemoteSettingTest, ThePagesOnTheDesktopAndTheTv) {
    for (bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "TV" : "desktop");
        const QString edition = tv ? QStringLiteral("tv") : QStringLiteral("desktop");
        // Chosen before the window opens, so that the pages are built for the right edition.
        useEdition(tv ? EditionScope::tv() : EditionScope::desktop());
        openWindow(tv ? QSize(1920, 1080) : QSize(1280, 800));
        connect(KrConnectionState::connectLan);
        // Set in each round, since the restart at the end of the round before has turned the
        // function on.
        tuner.mutateScenario([](sim::SimScenario& sc) { sc.set_remotefunctionoff(true); });
        // Gives the pictures one of each kind of row: hours left, days left, a plain date,
        // expired, and this computer. With six entries the limit warning shows as well, although
        // this computer is one of them.
        setClients(5, true, {23h, 5 * 24h, 20 * 24h, -24h, 60 * 24h});
        auto* page = openRegistration();
        EXPECT_TRUE(page->functionWarning()->isVisible());
        EXPECT_TRUE(page->limitWarning()->isVisible());
        shot("settings_remote_registration_" + edition);
        // The last row is this computer, so the picture shows its own removal page.
        QTest::mouseClick(page->deviceRows().back(), Qt::LeftButton);
        settle();
        ASSERT_NE(qobject_cast<TunerRemoteExpiring*>(nav->currentPage()), nullptr);
        shot("settings_remote_unregistration_" + edition);
        nav->pop();
        settle();
        // Opened directly with the function given as off, so "stop" is the checked row. On the TV
        // that row must also have the focus at the start, as the remote control moves on from
        // there.
        auto* selector = push(new TunerRemoteRestrictionSelector(makeEnv(), device(), false),
                              QStringLiteral("/setup_root"));
        if (tv) {
            EXPECT_TRUE(selector->stopRow()->hasFocus());
        }
        shot("settings_remote_selector_" + edition);
        // A restart needs no confirmation, so one click leads to the dialog in the last picture.
        // It stays open until the window is destroyed.
        QTest::mouseClick(selector->keepRow(), Qt::LeftButton);
        ASSERT_TRUE(awaitDialog(QStringLiteral("リモート機能を再開しました")));
        shot("settings_remote_restarted_" + edition);
        // Destroys the window with its pages and dialog, then clears the navigator pointer so that
        // no stale one is left when the next round opens its own window.
        window.reset();
        nav = nullptr;
    }
}

}  // namespace
