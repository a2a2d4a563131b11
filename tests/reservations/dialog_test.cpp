// The reservation dialog as a person uses it, on the offscreen platform, against the
// simulated tuner and the simulated cloud account service: the pre-checks, the header, the
// storage choices, overlaps and their notices, refusals, the points claim, delete and cancel,
// in both editions, with a screenshot of each state in the test output.

#include "../ui/pixel_check.h"
#include "../ui/ui_test_util.h"
#include "../vendor/vendor_fixture.h"
#include "core/err_message.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_helper.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"
#include "tuner_sim.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimeZone>

using namespace korvane;
using namespace korvane::reservations;
using namespace dovur::v1;
using namespace std::chrono_literals;
using test::EditionScope;

namespace {

// Edits are sent through this call as well, so counting it covers both new and changed
// reservations.
const QString kCreate = QStringLiteral("FuncXSRCreateRecordSchedule");
using S = CdPropertyTunerInfoStorageState;
constexpr S kReady = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
constexpr S kUnconnected = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED;
constexpr S kUninitialized = CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED;

// Points service whose answers the tests script and whose calls they read back. It answers at
// once, so no real points request is involved.
class Points final : public ReservationPoints {
  public:
    bool signedIn = true;
    // What tryPerform answers. False plays the daily limit, where the dialog must not go on to
    // make a claim.
    bool allowed = true;
    // The result of a claim. With 0 the tests expect the "GET" toast; -2 plays the held-points
    // cap, after which the use is given back through rollback.
    int answer = 0;
    int rollbacks = 0;
    // One "points:action" entry for each claim, in order, such as "10:likeProgramEngaged".
    QStringList claims;
    [[nodiscard]] bool didActivateTallymo() const override { return signedIn; }
    bool tryPerform(const QString&) override { return allowed; }
    void rollback(const QString&) override { ++rollbacks; }
    Future<int> notifyPointRightsFromDovApp(const QString& points, const QString& action) override {
        claims << points + ":" + action;
        return makeReadyFuture(answer);
    }
};

class ReserveDialogTest : public test::VendorFixture {
  protected:
    // The tuner starts first because the ports and the address read below come from it. If the
    // start fails, the ASSERT leaves SetUp, the test body is skipped and TearDown still runs, so
    // TearDown must cope with a half-built fixture.
    void SetUp() override {
        VendorFixture::SetUp();
        QString error;
        // Ephemeral ports keep the run independent of fixed port numbers that something else on
        // the machine may hold.
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        reader = std::make_shared<BasicStateReader>();
        reader->setGrpcPorts(tuner.ports().toGrpcPorts());
        address = tuner.tunerAddress();
        // No stored guide here: occurrences are compared as the reservations give them.
        scope.overrideWith(reservationGuideProvider, [](ProviderScope&) {
            return std::make_unique<ReservationGuideSource>();
        });
        // The scope owns the object; points only observes it. The pointer is set when this factory
        // runs, so read it after a dialog has used the provider, and not after the scope is
        // disposed.
        scope.overrideWith(reservationPointsProvider, [this](ProviderScope&) {
            auto p = std::make_unique<Points>();
            points = p.get();
            return p;
        });
        // Holds the address of scope, so scope must outlive everything that was handed this
        // reference.
        ref = {&scope, reader};
        // The clock override is shared beyond this fixture. It is reset here and again in TearDown
        // so that a fixed time cannot carry over from one test to the next.
        setReserveDialogClockForTests({});
    }
    // Takes things down from the user's side inwards: the window and its dialogs, the providers
    // they read, the client connections, and last the tuner those connections lead to.
    void TearDown() override {
        win.reset();
        scope.dispose();
        setReserveDialogClockForTests({});
        // The shutdown is asynchronous. It gets up to 5 s while the tuner is still running, and
        // the result is ignored, so a slow close does not fail a test.
        const auto closing = GrpcClientManagerPool::instance().shutdownAll();
        (void)test::waitUntil([&] { return closing.isFinished(); }, 5s);
        tuner.stop();
        VendorFixture::TearDown();
    }

    // The two lists match by position: the first two entries are the disks, and the second is the
    // external one. Free space is given as text, which lets a test pass a figure that is not a
    // number.
    void storage(std::vector<S> states,
                 std::vector<std::string> free = {"400000", "300000", "200000"}) {
        tuner.mutateScenario([&](sim::SimScenario& s) {
            auto* t = s.mutable_tunerinfo();
            // These are repeated fields and add_ appends, so without clearing them the new values
            // would follow the scenario's own and shift every position.
            t->clear_krstoragestate();
            t->clear_krstoragefree();
            for (S st : states) t->add_krstoragestate(st);
            for (const auto& f : free) t->add_krstoragefree(f);
        });
    }

    // A new reservation of a programme starting `inSeconds` from now, `duration` long.
    // Starts after the scenario's reservations unless asked otherwise, so that the time of day
    // the tests run at never brings an overlap.
    static constexpr qint64 kClear = 10 * 86400;
    // With the defaults the start is 864000 + 7200 s ahead, ten days and two hours, and the end is
    // 30 minutes later. A negative inSeconds gives a programme that is already on the air.
    ReservationItemPtr newItem(qint64 inSeconds = kClear + 7200, int duration = 1800) {
        auto item = std::make_shared<X_ScheduledRecordingItem>();
        // A named copy, because e below refers to an element inside it.
        const sim::SimScenario sc = tuner.scenario();
        const auto& e = sc.events(0);
        item->set_srsclass(DMS_X_SRS_CLASS_EPG);
        item->set_title("ニュース");
        item->set_inputsource(DMS_X_SRS_SOURCE_DTV);
        item->set_networkid(e.stream().krnetworkid());
        item->set_tsid(e.stream().krtsid());
        item->set_serviceid(e.stream().krserviceid());
        // Every item made here has the same event id and service, so tests that register several
        // tell them apart by start time.
        item->set_eventid(0x7777);
        *item->mutable_starttime() =
            KorvaneConverter::fromJstDateTime(QDateTime::currentDateTimeUtc().addSecs(inSeconds));
        item->set_duration(duration);
        item->set_quality(DMS_X_SRS_QUALITY_TC_MID_RES);
        return item;
    }

    // Opens the dialog and returns once it has loaded; the future stays open until the dialog is
    // answered. start and duration feed the header and are separate from the item's own start
    // time, which lets the header text be fixed while the item lies in the future.
    Future<std::optional<bool>> open(const ReservationItemPtr& item, bool isEdit = false,
                                     bool cloudRegistered = false,
                                     QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(23, 30),
                                                                 QTimeZone(9 * 3600)),
                                     qint64 duration = 1800) {
        // The window is kept across calls, so one test can open several dialogs in turn. A test
        // that needs another size or edition resets win first.
        if (!win) win = test::makeWindow(1280, 800, true);
        // Deferred deletes are not delivered by ordinary event processing here, so an earlier,
        // closed dialog is flushed out before the new one is shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto f =
            showReserveRegisterDialog(win.get(), "011", "みなと総合", duration, cloudRegistered,
                                      isEdit, item, ref, start, "ニュース", address);
        // The dialog reads the tuner and the account asynchronously; checking its texts before
        // "loaded" is set would see a half-filled page.
        const bool loaded = test::waitUntil([&] {
            auto* d = dialog();
            return d && d->property("loaded").toBool();
        });
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The message tells a missing dialog (-1) from one that never finished
        // loading.
        EXPECT_TRUE(loaded) << (dialog() ? "dialog" : "none") << " "
                            << (dialog() ? dialog()->dynamicPropertyNames().size() : -1);
        test::settle();
        return f;
    }
    // The reservation dialog now open (a closed one may linger until its deferred delete).
    QWidget* dialog() {
        if (!win) return nullptr;
        for (auto* d : win->findChildren<QWidget*>(QStringLiteral("reserveDialog"))) {
            auto* o = qobject_cast<ui::DialogOverlay*>(d->parentWidget());
            // The overlay is the dialog's parent. One that is closing may still be a child of the
            // window, and picking it would send clicks to the wrong dialog.
            if (o && o->isVisible() && !o->isClosing()) return d;
        }
        return nullptr;
    }
    ui::CommonButton* registerButton() {
        auto* d = dialog();
        return d ? d->findChild<ui::CommonButton*>(QStringLiteral("reserveRegisterButton"))
                 : nullptr;
    }
    // A failed ASSERT in this and the other helpers leaves the helper only; the test body carries
    // on after the call.
    void press(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        test::settle();
    }
    // Visibility is judged relative to w, so something hidden inside w is left out while the state
    // of the widgets above w plays no part. A null w gives an empty list.
    QStringList texts(QWidget* w) {
        QStringList out;
        if (!w) return out;
        for (auto* t : w->findChildren<ui::TextView*>())
            if (t->isVisibleTo(w) && !t->text().isEmpty()) out << t->text();
        return out;
    }
    // The top dialog when it is a notice over the reservation dialog.
    ui::DialogOverlay* notice() {
        // The dialog itself may be on top. It is told apart by the "reserveDialog" widget inside
        // it, and then there is no notice.
        auto* top = ui::topDialog(win.get());
        return top && !top->findChild<QWidget*>(QStringLiteral("reserveDialog")) ? top : nullptr;
    }
    // The title must equal the whole text of one text view; a part of it does not match. On a
    // timeout the failure lists what the top dialog shows and saves a screenshot.
    bool waitNotice(const QString& title) {
        const bool seen =
            test::waitUntil([&] { return notice() && texts(notice()).contains(title); });
        if (!seen) {
            test::saveShot(win.get(), "reserve_dialog_missing_notice");
            ADD_FAILURE() << "no notice " << title.toStdString()
                          << "; shown: " << texts(ui::topDialog(win.get())).join("|").toStdString()
                          << " register enabled "
                          << (registerButton() ? registerButton()->isEnabled() : false);
        }
        return seen;
    }
    // Presses a button of the notice on top. In a two-button notice the default, "dialogOkButton",
    // is the one that goes ahead.
    void pressNotice(const char* name = "dialogOkButton") {
        ASSERT_NE(notice(), nullptr);
        auto* b = notice()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        press(b);
    }
    // Picks a menu entry the way a user does: a click on the selector's button, then a click on
    // the entry at this zero-based position in the popup that opens.
    void choose(const char* selector, int index) {
        auto* s = dialog()->findChild<QWidget*>(QString::fromLatin1(selector));
        ASSERT_NE(s, nullptr);
        auto* anchor = s->findChild<ui::CustomMenuAnchorButton*>();
        ASSERT_NE(anchor, nullptr);
        press(anchor->button());
        QList<ui::MenuItemButton*> items;
        for (auto* popup : win->findChildren<ui::MenuPopup*>())
            if (popup->isVisible()) items = popup->findChildren<ui::MenuItemButton*>();
        // Also catches a popup that never opened, since the list is then empty.
        ASSERT_GT(items.size(), index);
        press(items[index]);
        test::settle();
    }
    // The text a selector shows now. It is empty when the selector is missing or hidden, so
    // comparing with "" checks that no choice is offered.
    QString face(const char* selector) {
        auto* s = dialog()->findChild<QWidget*>(QString::fromLatin1(selector));
        if (!s || !s->isVisibleTo(dialog())) return {};
        // A selector can hold more than one face text, and the one whose parent is not hidden is
        // the current one.
        for (auto* t : s->findChildren<ui::TextView*>(QStringLiteral("selectorFaceText")))
            if (!t->parentWidget()->isHidden()) return t->text();
        return {};
    }
    // A running total for the whole test, edits included, so the expected numbers grow from block
    // to block.
    int creates() { return static_cast<int>(tuner.callsTo(kCreate).size()); }
    template <class T>
    std::optional<bool> finished(const Future<T>& f) {
        // A timeout, a failed future and an empty answer all come back as an empty optional, which
        // differs from an answer of false. Comparing with optional(false) therefore proves that
        // the dialog was really answered.
        EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
        return f.isFinished() && f.hasValue() ? f.value() : std::optional<bool>();
    }

    // Members are destroyed in reverse order, so win goes before scope, and tuner goes last.
    sim::TunerSim tuner;
    std::shared_ptr<BasicStateReader> reader;
    QString address;
    ProviderScope scope;
    ScheduleRef ref;
    // Not owned; set by the provider override in SetUp.
    Points* points = nullptr;
    std::unique_ptr<QWidget> win;
};

}  // namespace

TEST_F(ReserveDialogTest, ShowsTheProgrammeAndRegisters) {
    EditionScope e(EditionScope::desktop());
    storage({kReady, kReady, kUnconnected});
    // With no stored reservations there can be no overlap, so the plain notice is the one to
    // expect.
    tuner.mutateScenario([](sim::SimScenario& s) { s.clear_reservations(); });
    auto item = newItem();
    auto f = open(item);
    const QStringList shown = texts(dialog());
    EXPECT_TRUE(shown.contains("予約登録"));
    // The header comes from the start and duration given to open: 23:30 plus 1800 s. The end is
    // written 24:00, not 0:00 of the next day.
    EXPECT_TRUE(shown.contains("2025/1/6(月) 23:30 - 24:00　011　みなと総合"));
    EXPECT_TRUE(shown.contains("約1.05GB")) << shown.join("|").toStdString();
    // The free space of the two ready disks is added: 400000 + 300000 = 700000, and 700000 / 1024
    // = 683.59. The unconnected third entry is not in the sum.
    EXPECT_TRUE(shown.contains("約683.59 GB")) << shown.join("|").toStdString();
    EXPECT_EQ(face("repeatSelector"), "1回");
    EXPECT_EQ(face("qualitySelector"), "スタンダード");
    EXPECT_EQ(face("storageSelector"), "");  // no cloud account: no storage choice
    ASSERT_NE(registerButton(), nullptr);
    EXPECT_TRUE(registerButton()->isEnabled());
    test::saveShot(win.get(), "reserve_dialog_new");

    choose("repeatSelector", 1);
    EXPECT_EQ(face("repeatSelector"), "毎日");
    choose("qualitySelector", 0);
    // A choice is written into the caller's item as soon as it is made, before the register button
    // is pressed.
    EXPECT_EQ(item->quality(), DMS_X_SRS_QUALITY_TC_HI_RES);
    press(registerButton());
    ASSERT_TRUE(waitNotice("予約を登録しました"));
    test::saveShot(win.get(), "reserve_dialog_registered");
    pressNotice();
    EXPECT_EQ(finished(f), std::optional<bool>(true));
    EXPECT_EQ(creates(), 1);
    // newItem sets no id, so it starts as 0; a successful registration fills in the one it was
    // given.
    EXPECT_NE(item->id(), 0u);
    // 127 is 1111111 in binary: all seven bits are set for the daily choice.
    EXPECT_EQ(item->repeat(), 127u);
    // The list was refreshed before the notice.
    bool listed = false;
    // Read from the provider, not from the tuner, because the list the rest of the program shows
    // is what has to be up to date.
    for (const auto& r : scope.read(scheduledRecordItemsProvider).value())
        listed = listed || r.id() == item->id();
    EXPECT_TRUE(listed);
}

TEST_F(ReserveDialogTest, PreChecksStopBeforeTheTuner) {
    EditionScope e(EditionScope::desktop());
    storage({kReady, kReady, kUnconnected});
    // The programme ends 30 s from now: sent. 29.9 s (29 whole seconds): the end notice.
    {
        // Began 600 s ago and lasts 630 s, so it ends 30 s from now.
        auto item = newItem(-600, 630);
        // The end is worked out from the item's stored start, so the fixed clocks below sit at
        // exact distances from it however long the test takes.
        const QDateTime end = KorvaneConverter::toJstDateTime(item->starttime()).addSecs(630);
        // The clock stands 29.9 s before the end. That counts as 29 whole seconds, which is under
        // 30, so the programme is refused.
        setReserveDialogClockForTests([end] { return end.addMSecs(-29'900); });
        auto f = open(item);
        press(registerButton());
        ASSERT_TRUE(waitNotice("番組の終了が近いため、予約を登録できません"));
        EXPECT_TRUE(texts(notice()).contains("番組の放送終了まで30秒未満のため、録画できません。"));
        test::saveShot(win.get(), "reserve_dialog_ending");
        pressNotice();
        EXPECT_EQ(creates(), 0);
        // Exactly 30 s before the end passes. The same dialog is used again, which shows that the
        // refusal left it open and usable.
        setReserveDialogClockForTests([end] { return end.addSecs(-30); });
        press(registerButton());
        ASSERT_TRUE(waitNotice("予約を登録しました"));
        pressNotice();
        EXPECT_EQ(finished(f), std::optional<bool>(true));
        EXPECT_EQ(creates(), 1);
        // Without this the blocks below would run with the clock still standing at the end of this
        // programme.
        setReserveDialogClockForTests({});
    }
    // 99 stored: sent; 100: the limit notice; an edit with 100 stored: sent.
    auto fill = [&](int n) {
        ReservationList list;
        for (int i = 0; i < n; ++i) {
            X_ScheduledRecordingItem r;
            r.set_id(5000 + i);
            // Finished reservations count towards the limit too: the 100 made here are all in this
            // state.
            r.set_state(DMS_X_SRS_STATE_DONE);
            list.push_back(r);
        }
        // Only the local list is replaced; the tuner's own reservations stay as they were. A
        // registration refreshes the list from the tuner, so each block fills it again before
        // opening the dialog.
        scope.read(scheduledRecordItemsProvider).set(list);
    };
    {
        fill(100);
        auto f = open(newItem());
        press(registerButton());
        ASSERT_TRUE(waitNotice("予約が上限に達したため、登録できません"));
        test::saveShot(win.get(), "reserve_dialog_limit");
        pressNotice();
        // The limit notice does not end the dialog, so it takes a cancel to get the answer false.
        press(dialog()->findChild<QAbstractButton*>("reserveCancelButton"));
        EXPECT_EQ(finished(f), std::optional<bool>(false));
        EXPECT_EQ(creates(), 1);
    }
    {
        fill(99);
        auto f = open(newItem(kClear + 9000));
        press(registerButton());
        ASSERT_TRUE(waitNotice("予約を登録しました"));
        pressNotice();
        EXPECT_EQ(finished(f), std::optional<bool>(true));
        EXPECT_EQ(creates(), 2);
    }
    {
        fill(100);
        // Only the edited reservation stays on the tuner, so nothing overlaps it.
        tuner.mutateScenario([](sim::SimScenario& s) {
            while (s.reservations_size() > 1) s.mutable_reservations()->RemoveLast();
        });
        const sim::SimScenario sc = tuner.scenario();
        // A copy of the stored reservation, id included, which together with the edit flag makes
        // this an update of that entry.
        auto stored = std::make_shared<X_ScheduledRecordingItem>(sc.reservations(0));
        auto f = open(stored, true);
        EXPECT_TRUE(texts(dialog()).contains("予約編集"));
        press(registerButton());
        ASSERT_TRUE(waitNotice("予約を更新しました"));
        pressNotice();
        EXPECT_EQ(finished(f), std::optional<bool>(true));
        // The edit counts here too, as it is sent through the same call as a new reservation.
        EXPECT_EQ(creates(), 3);
    }
}

TEST_F(ReserveDialogTest, StorageWarningsAndTheFormatFlow) {
    EditionScope e(EditionScope::desktop());
    // Unconnected disks beside a valid cloud account: only the cloud is offered; the disks
    // stay chosen until it is chosen, and registering to them is refused.
    storage({kUnconnected, kUnconnected, kReady});
    scope.read(dovCloudUserIdProvider).set(QString("dov_sim_free"));
    {
        auto item = newItem();
        auto f = open(item, false, true);
        EXPECT_TRUE(texts(dialog()).contains("ストレージが接続されていません。"));
        test::saveShot(win.get(), "reserve_dialog_unconnected");
        press(registerButton());
        ASSERT_TRUE(waitNotice("ストレージが接続されていません"));
        pressNotice();
        EXPECT_EQ(creates(), 0);
        // Position 0 is the cloud here because the unconnected disks are not offered.
        choose("storageSelector", 0);
        EXPECT_EQ(face("storageSelector"), "クラウド");
        // The warning belongs to the storage that is chosen, so it goes away with the change.
        EXPECT_FALSE(texts(dialog()).contains("ストレージが接続されていません。"));
        press(dialog()->findChild<QAbstractButton*>("reserveCancelButton"));
        EXPECT_EQ(finished(f), std::optional<bool>(false));
        // The choice stays in the item even though the dialog was cancelled.
        EXPECT_EQ(item->usecloudstorage(), 1u);
    }
    // An unformatted external disk: format it first; nothing is registered by the format.
    storage({kUnconnected, kUninitialized, kUnconnected});
    scope.read(dovCloudUserIdProvider).set(std::nullopt);
    // The failing pass comes first: it leaves the disk unformatted, which is the state the second
    // pass has to start from.
    for (bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds);
        if (!succeeds)
            tuner.setFault("FuncXKrcX_FormatDrive",
                           sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
        else
            tuner.clearFaults();
        auto f = open(newItem());
        EXPECT_TRUE(texts(dialog()).contains("ストレージのフォーマットが必要です"));
        // The button stays usable, since pressing it is what leads to the offer to format.
        EXPECT_TRUE(registerButton()->isEnabled());
        press(registerButton());
        ASSERT_TRUE(waitNotice("ストレージのフォーマットが必要です"));
        test::saveShot(win.get(), "reserve_dialog_format_needed");
        pressNotice("dialogOkButton");  // "フォーマットする"
        ASSERT_TRUE(waitNotice("ストレージをフォーマットしますか？"));
        test::saveShot(win.get(), "reserve_dialog_format_ask");
        pressNotice("dialogOkButton");
        const QString outcome = succeeds ? QStringLiteral("ストレージをフォーマットしました")
                                         : QStringLiteral("ストレージのフォーマットに失敗しました");
        ASSERT_TRUE(waitNotice(outcome));
        test::saveShot(win.get(),
                       succeeds ? "reserve_dialog_format_done" : "reserve_dialog_format_failed");
        pressNotice();
        EXPECT_EQ(creates(), 0);
        EXPECT_NE(dialog(), nullptr) << "the dialog stays open";
        // After a failed format the warning is still there; after a successful one the open dialog
        // has updated itself and dropped it.
        EXPECT_EQ(texts(dialog()).contains("ストレージのフォーマットが必要です"), !succeeds);
        press(dialog()->findChild<QAbstractButton*>("reserveCancelButton"));
        EXPECT_EQ(finished(f), std::optional<bool>(false));
    }
}

TEST_F(ReserveDialogTest, StorageChoicesAndUnknownSpace) {
    EditionScope e(EditionScope::desktop());
    // "dov_sim_unknown" stands for an account the service does not know, not a new tuner.
    sim->scenario().cloudAccount.freePlanOnFirstRequest = false;
    storage({kReady, kReady, kReady});
    // One opening of the dialog and the request that follows. cloud is what the item asks for on
    // opening; sent is 1 when the request must carry the cloud flag.
    struct Case {
        const char* name;
        const char* uid;  // null: none known
        bool isEdit;
        std::uint32_t cloud;
        QString selector;  // the face; empty: no selector
        std::uint32_t sent;
    };
    // The cloud is sent only where a valid plan was found. An expired plan, an unknown account or
    // no account falls back to the disks, even for a reservation already stored as a cloud one.
    // Where the face is empty the selector is not shown at all.
    const Case cases[] = {
        {"new, valid plan", "dov_sim_free", false, 0, "ハードディスク(HDD/SSD)", 0},
        {"new to the cloud, valid plan", "dov_sim_paid", false, 1, "クラウド", 1},
        {"edit to the cloud, plan expired", "dov_sim_expired", true, 1, "", 0},
        {"edit to the cloud, no account known", nullptr, true, 1, "ハードディスク(HDD/SSD)", 0},
        {"new to the cloud, no account", nullptr, false, 1, "", 0},
        {"edit to the cloud, plan not told", "dov_sim_unknown", true, 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scope.read(dovCloudUserIdProvider)
            .set(c.uid ? std::optional<QString>(c.uid) : std::nullopt);
        std::shared_ptr<X_ScheduledRecordingItem> item;
        if (c.isEdit) {
            const sim::SimScenario sc = tuner.scenario();
            // A new copy for each pass, because the dialog writes its choices into the item it is
            // given.
            item = std::make_shared<X_ScheduledRecordingItem>(sc.reservations(1));
        } else {
            // &c - cases is the position in the table, so each new item starts an hour after the
            // one before it in the table: positions 0, 1 and 4 give 0, 3600 and 14400 s past
            // kClear. At 1800 s long they do not overlap one another.
            item = newItem(kClear + 3600 * (&c - cases));
        }
        item->set_usecloudstorage(c.cloud);
        // The account counts as registered whenever an id is known, whatever the state of its
        // plan.
        auto f = open(item, c.isEdit, c.uid != nullptr);
        EXPECT_EQ(face("storageSelector"), c.selector);
        if (&c == &cases[4]) {
            EXPECT_TRUE(texts(dialog()).contains("保存先: ハードディスク(HDD/SSD)"))
                << "a fall-back to the disks is shown";
        }
        test::saveShot(win.get(), QString("reserve_dialog_storage_%1").arg(&c - cases));
        press(registerButton());
        // Accepts whichever notice comes, as the title differs between a new reservation and an
        // edit. The request is what this test is about.
        ASSERT_TRUE(test::waitUntil([&] { return notice() != nullptr; }));
        pressNotice();
        EXPECT_TRUE(finished(f).value_or(false));
        const auto calls = tuner.callsTo(kCreate);
        ASSERT_FALSE(calls.isEmpty());
        // The text form leaves out a field that is 0, so the disks show as the absence of this
        // entry.
        EXPECT_EQ(calls.last().request.contains("useCloudStorage: 1"), c.sent == 1)
            << calls.last().request.toStdString();
        // The next case opens in a new window with nothing left over from this dialog.
        win.reset();
    }
    // A failed tuner information call: nothing is known, so no figure and no shortage.
    tuner.setFault("FuncCdsGetTunerInfoProperty",
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    scope.read(dovCloudUserIdProvider).set(std::nullopt);
    auto f = open(newItem(), false, false);
    const QStringList shown = texts(dialog());
    EXPECT_FALSE(shown.join("|").contains("0.00 GB"));
    EXPECT_FALSE(shown.contains("残り容量が不足しています。録画番組を削除してください"));
    // With the storage unknown, registering is not possible, yet the reason is not reported as a
    // lack of space.
    EXPECT_FALSE(registerButton()->isEnabled());
    test::saveShot(win.get(), "reserve_dialog_unknown_storage");
    win.reset();
    // Two disk entries and a figure that is no number: the other disk's figure stands.
    tuner.clearFaults();
    // The figure that cannot be read adds nothing and does not spoil the total: 2048 / 1024 =
    // 2.00.
    storage({kReady, kReady}, {"abc", "2048"});
    auto g = open(newItem(), false, false);
    EXPECT_TRUE(texts(dialog()).contains("約2.00 GB"));
    EXPECT_TRUE(registerButton()->isEnabled());
}

TEST_F(ReserveDialogTest, StoredValuesOutsideTheChoicesAreKept) {
    EditionScope e(EditionScope::desktop());
    storage({kReady, kReady, kUnconnected});
    const sim::SimScenario sc = tuner.scenario();
    auto item = std::make_shared<X_ScheduledRecordingItem>(sc.reservations(0));
    // 6 is 110 in binary: two bits set, which is neither a single recording nor the daily 127, so
    // the face falls back to "その他".
    item->set_repeat(6);
    item->set_quality(DMS_X_SRS_QUALITY_DR);
    auto f = open(item, true);
    EXPECT_TRUE(face("repeatSelector").startsWith("その他"));
    EXPECT_EQ(face("qualitySelector"), "DR");
    test::saveShot(win.get(), "reserve_dialog_stored_values");
    press(registerButton());
    ASSERT_TRUE(waitNotice("予約を更新しました"));
    pressNotice();
    EXPECT_EQ(finished(f), std::optional<bool>(true));
    // last() is the edit just sent, and its text is copied out of the list of calls.
    const auto sent = tuner.callsTo(kCreate).last().request;
    EXPECT_TRUE(sent.contains("repeat: 6")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("quality:")) << "DR is 0, which the text form leaves out";

    // Cancel after a change: no call, and the caller's item holds the change.
    auto again = std::make_shared<X_ScheduledRecordingItem>(sc.reservations(0));
    auto g = open(again, true);
    choose("qualitySelector", 2);
    const int before = creates();
    press(dialog()->findChild<QAbstractButton*>("reserveCancelButton"));
    EXPECT_EQ(finished(g), std::optional<bool>(false));
    EXPECT_EQ(creates(), before);
    EXPECT_EQ(again->quality(), DMS_X_SRS_QUALITY_TC_LOW_RES);
}

TEST_F(ReserveDialogTest, OverlapsRefusalsAndPoints) {
    EditionScope e(EditionScope::desktop());
    storage({kReady, kReady, kUnconnected});
    // Within the list's days, where the overlap check looks.
    auto item = newItem(7200);
    // A stored reservation at the same time: the warning, then the two-button notice whose
    // "予約重複を確認" opens the list page above the dialog.
    auto clash = *item;
    clash.set_id(31337);
    // A different service at the same time still clashes: an overlap is a matter of time, not of
    // channel.
    clash.set_serviceid(clash.serviceid() + 1);
    // Needed on the tuner as well as in the local list. The warning on opening uses the list, but
    // registering refreshes that list from the tuner, and the clash has to survive this for the
    // overlap notice to appear.
    tuner.mutateScenario([&](sim::SimScenario& s) { *s.add_reservations() = clash; });
    scope.read(scheduledRecordItemsProvider).set({clash});
    // The date is the header start that open passes, not the item's own start. The key must match
    // the one the dialog looks up, or the like is not found and no points are claimed.
    const QString key =
        ProgramLikesNotifier::buildId(WaveSource::TR, item->serviceid(), item->eventid(),
                                      QStringLiteral("2025-01-06T23:30:00.000"), "ニュース");
    scope.read(programLikesProvider).update(key, {{"liked", true}, {"likes", 3}});
    auto f = open(item);
    EXPECT_TRUE(texts(dialog()).contains(
        "予約が重複しています。番組の一部またはすべてが録画されない可能性があります"));
    test::saveShot(win.get(), "reserve_dialog_overlap");
    press(registerButton());
    ASSERT_TRUE(waitNotice("予約を登録しましたが、重複があります"));
    test::saveShot(win.get(), "reserve_dialog_overlap_notice");
    pressNotice("dialogOkButton");  // "予約重複を確認"
    QWidget* page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        page = win->findChild<QWidget*>("plainReserveListPage");
        return page && page->isVisible();
    }));
    test::saveShot(win.get(), "reserve_dialog_list_page");
    // The dialog is not answered while the list page is open; going back from the page is what
    // completes it.
    EXPECT_FALSE(f.isFinished());
    press(page->findChild<QAbstractButton*>("plainReserveListBack"));
    EXPECT_EQ(finished(f), std::optional<bool>(true));
    // The liked programme claimed its mission, and the toast said so.
    EXPECT_EQ(points->claims, QStringList{"10:likeProgramEngaged"});
    // Several toasts can be up at once, so any one of them may hold the text.
    bool toasted = false;
    for (auto* t : ui::activeToasts(win.get()))
        toasted = toasted || texts(t).contains("10P GET!!    ミッションをクリアしました。");
    EXPECT_TRUE(toasted);

    // At the held-points cap: the cap toast and the use given back; at the daily limit:
    // no claim at all.
    struct Case {
        bool allowed;
        int answer;
        int claims, rollbacks;
    };
    // One claim was made above. The first pass adds a second and gives its use back (2, 1); in the
    // second pass tryPerform says no, so neither number moves.
    for (const Case c : {Case{true, -2, 2, 1}, Case{false, 0, 2, 1}}) {
        points->allowed = c.allowed;
        points->answer = c.answer;
        // The claims so far space the items out: 20000 + 1 * 4000 = 24000 s, then 20000 + 2 * 4000
        // = 28000 s past kClear. That is 4000 s apart for programmes of 1800 s.
        auto next = newItem(kClear + 20000 + points->claims.size() * 4000);
        const QString k =
            ProgramLikesNotifier::buildId(WaveSource::TR, next->serviceid(), next->eventid(),
                                          QStringLiteral("2025-01-06T23:30:00.000"), "ニュース");
        scope.read(programLikesProvider).update(k, {{"liked", true}, {"likes", 1}});
        // Drops the clash from the list.
        scope.read(scheduledRecordItemsProvider).set({});
        auto g = open(next);
        press(registerButton());
        ASSERT_TRUE(waitNotice("予約を登録しました"));
        pressNotice();
        EXPECT_EQ(finished(g), std::optional<bool>(true));
        EXPECT_EQ(points->claims.size(), c.claims);
        EXPECT_EQ(points->rollbacks, c.rollbacks);
    }

    // A refusal: the error entry's title, then the dialog closes with false.
    tuner.mutateScenario([](sim::SimScenario& s) { s.set_refusecreaterawresult(0x80020001); });
    auto refused = open(newItem(kClear + 40000));
    press(registerButton());
    // Taken from the error table, so the check follows the table if the wording changes.
    const QString title = getErr(0x80020001).title();
    ASSERT_TRUE(waitNotice(title)) << title.toStdString();
    test::saveShot(win.get(), "reserve_dialog_refused");
    pressNotice();
    EXPECT_EQ(finished(refused), std::optional<bool>(false));
}

TEST_F(ReserveDialogTest, DeleteFromAnEditInBothEditions) {
    storage({kReady, kReady, kUnconnected});
    // Each pass deletes the first stored reservation, so the second pass works on a different one.
    for (bool tv : {false, true}) {
        SCOPED_TRACE(tv);
        EditionScope e(tv ? EditionScope::tv() : EditionScope::desktop());
        // The window belongs to one edition and size, so the earlier one goes. In the desktop pass
        // open then makes its usual window.
        win.reset();
        if (tv) win = test::makeWindow(1920, 1080, true);
        const sim::SimScenario sc = tuner.scenario();
        auto stored = std::make_shared<X_ScheduledRecordingItem>(sc.reservations(0));
        const std::uint32_t id = stored->id();
        // Refused (not 501): the toast with the code, nothing removed, false.
        tuner.mutateScenario([](sim::SimScenario& s) { s.set_deleteresultcode(0x80020002); });
        auto f = open(stored, true);
        test::saveShot(win.get(), tv ? "reserve_dialog_edit_tv" : "reserve_dialog_edit");
        press(dialog()->findChild<QAbstractButton*>("reserveDeleteButton"));
        ASSERT_TRUE(waitNotice("予約を削除します、よろしいですか？"));
        test::settle();
        test::saveShot(win.get(),
                       tv ? "reserve_dialog_delete_ask_tv" : "reserve_dialog_delete_ask");
        if (tv) {
            // A remote's OK on what has the focus keeps the reservation, and the question
            // stands on one line in a panel 960 wide at this size.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // The question starts on the button that does no harm, so a repeated OK cannot delete
            // by accident.
            EXPECT_EQ(focused->objectName(), "dialogCancelButton");
            EXPECT_EQ(notice()->panel()->width(), 960);
            for (auto* t : notice()->findChildren<ui::TextView*>()) {
                if (t->text() == "予約を削除します、よろしいですか？") {
                    EXPECT_LT(t->height(), 60) << "wrapped";  // one line of 30 is 36 high
                }
            }
        }
        pressNotice("dialogOkButton");
        EXPECT_EQ(finished(f), std::optional<bool>(false));
        // The toast is put up after the frame that ends the dialog.
        const QString failed = QString("予約の削除に失敗しました (code:%1)").arg(0x80020002);
        // The code is printed in decimal: 0x80020002 reads 2147614722 in the toast.
        EXPECT_TRUE(test::waitUntil([&] {
            for (auto* t : ui::activeToasts(win.get()))
                if (texts(t).contains(failed)) return true;
            return false;
        }));
        EXPECT_EQ(tuner.scenario().reservations(0).id(), id);

        // Code 0 lets the deletion through. The same item is opened again, as the refusal left it
        // in place.
        tuner.mutateScenario([](sim::SimScenario& s) { s.set_deleteresultcode(0); });
        auto g = open(stored, true);
        press(dialog()->findChild<QAbstractButton*>("reserveDeleteButton"));
        ASSERT_TRUE(waitNotice("予約を削除します、よろしいですか？"));
        pressNotice("dialogOkButton");
        EXPECT_EQ(finished(g), std::optional<bool>(true));
        test::settle();
        bool deletedToast = false;
        for (auto* t : ui::activeToasts(win.get()))
            deletedToast = deletedToast || texts(t).contains("予約を削除しました");
        EXPECT_EQ(deletedToast, !tv) << "the TV edition shows no toast";
        // Looks at the first entry after the deletion. Over two passes this needs a scenario with
        // at least three reservations.
        EXPECT_NE(tuner.scenario().reservations(0).id(), id);
    }
}

// The TV dialog at two window sizes: its choices and buttons reach across the panel (less its
// margins), and a focused choice, drawn light, keeps its text readable on it.
TEST_F(ReserveDialogTest, TheTvChoicesSpanThePanelAndAFocusedOneReads) {
    storage({kReady, kReady, kUnconnected});
    // A cloud account: the storage choice is offered as well.
    scope.read(dovCloudUserIdProvider).set(QString("dov_sim_free"));
    EditionScope e(EditionScope::tv());
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1920, 1080}, Case{1280, 720}}) {
        SCOPED_TRACE(c.width);
        win.reset();
        win = test::makeWindow(c.width, c.height, true);
        auto f = open(newItem(), false, true);
        QWidget* panel = dialog();
        ASSERT_NE(panel, nullptr);
        // The panel is 1200 wide on a 1920 window and scales with the width: 1200 at 1920 and 800
        // at 1280. It never exceeds the window.
        const int panelWidth = qRound(std::min(1200.0 * c.width / 1920.0, double(c.width)));
        EXPECT_EQ(panel->width(), panelWidth);
        // The margins stay 24 at both sizes, so the content runs from 24 to 1176 on the large
        // window and from 24 to 776 on the small one.
        const int left = 24, right = panelWidth - 24;
        auto span = [&](QWidget* w) {
            const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
            // QRect::right() is the last pixel inside, one less than left plus width, so 1 is
            // added to get the outer edge.
            return std::make_pair(r.left(), r.right() + 1);
        };
        for (const char* name : {"storageSelector", "repeatSelector", "qualitySelector"}) {
            auto* s = panel->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(s, nullptr) << name;
            ASSERT_TRUE(s->isVisible()) << name;
            auto* anchor = s->findChild<ui::CustomMenuAnchorButton*>();
            ASSERT_NE(anchor, nullptr) << name;
            // The button inside the selector is measured, as a wide selector around a narrow
            // button would not fill the panel to the eye.
            const auto [l, r] = span(anchor->button());
            EXPECT_NEAR(l, left, 1) << name;
            EXPECT_NEAR(r, right, 1) << name;
        }
        const auto [cancelLeft, cancelRight] =
            span(panel->findChild<QWidget*>("reserveCancelButton"));
        const auto [registerLeft, registerRight] = span(registerButton());
        EXPECT_NEAR(cancelLeft, left, 1);
        EXPECT_NEAR(registerRight, right, 1);
        EXPECT_LT(cancelRight, registerLeft);

        // The focused choice is drawn light: its text must stand out on it.
        auto* quality = panel->findChild<QWidget*>("qualitySelector")
                            ->findChild<ui::CustomMenuAnchorButton*>()
                            ->button();
        // Focus is given as if by the keyboard, the way a remote moves it, and not as by a mouse
        // click.
        quality->setFocus(Qt::TabFocusReason);
        test::settle();
        ASSERT_TRUE(quality->hasFocus());
        test::saveShot(win.get(), QString("reserve_dialog_tv_focused_choice_%1").arg(c.width));
        const QImage image = win->grab().toImage();
        // In window coordinates, to match the grabbed image. This local name hides the fixture's
        // face() for the rest of the loop body.
        const QRect face(quality->mapTo(win.get(), QPoint(0, 0)), quality->size());
        // The fill covers more of the face than the text does, so the most common colour is the
        // fill.
        EXPECT_GT(test::luminance(QColor(test::dominantColor(image, face))), 0.5)
            << "the focus is drawn light";
        // The chosen value's text, read apart from the arrow beside it.
        auto* label = quality->findChild<QWidget*>("selectorFaceText");
        ASSERT_NE(label, nullptr);
        // Inside the face's edge, whose line is darker than its fill.
        const QRect text = QRect(label->mapTo(win.get(), QPoint(0, 0)), label->size()) &
                           face.adjusted(4, 4, -4, -4);
        EXPECT_GE(test::rowContrast(image, text), 4.5);

        press(panel->findChild<QAbstractButton*>("reserveCancelButton"));
        EXPECT_EQ(finished(f), std::optional<bool>(false));
    }
}
