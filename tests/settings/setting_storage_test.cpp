// The recording-storage pages against the simulated tuner and the simulated vendor services
// in process, over real loopback sockets: the storage page, the destination, the remaining
// capacity, the disk initialisation, the cloud registration with its sign-in on an injected
// clock and timer, the free plan's start, and the openers of the other screens.

#include "settings/setting_storage.h"
#include "app/navigation/root_navigator_key.h"
#include "app_composition.h"
#include "connection/settings_page_openers.h"
#include "core/app_config.h"
#include "host/connectivity.h"
#include "host/power_events.h"
#include "reservations/reserve_list_openers.h"
#include "settings/overall_setting_view.h"
#include "settings/setting_cloud_start_free_plan.h"
#include "settings/setting_cloud_storage.h"
#include "settings/setting_format_all.h"
#include "settings/setting_select_storage.h"
#include "settings/setting_storage_remains.h"
#include "settings_fixture.h"
#include "sim_scenario.h"
#include "support/test_env.h"
#include "ui/setting_buttons.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor_sim.h"

#include <QJsonDocument>
#include <QSettings>

using namespace korvane;
using namespace korvane::test;
using namespace korvane::settings;
using namespace std::chrono_literals;
using Row = SettingStorage::Row;

namespace {

constexpr auto kReady = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
constexpr auto kUnconnected = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED;
constexpr auto kUninitialized = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED;
constexpr auto kInvalid = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID;
// These paths are compared as whole strings in vendorCalls() and name the requests that a fault
// applies to.
const QString kDeviceCodes = QStringLiteral("/cloud/api/v2/DeviceCodes");
const QString kPlan = QStringLiteral("/cloud/api/v2/StorageAccountConoHa/Token");

// Runs the storage pages against two simulators, the tuner and the vendor services. Waits the
// pages ask for are collected in a list and run only in tick(), while network answers arrive in
// real time and are awaited with waitUntil.
class StorageTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        vendor = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        // Port 0 picks free ports, so the service's addresses exist only after start(). That is
        // why the config file is written afterwards.
        ASSERT_TRUE(vendor->start(QStringLiteral("127.0.0.1"), 0, 0, &error))
            << error.toStdString();
        const QString path =
            freshDir(QStringLiteral("storage-config")) + QStringLiteral("/config.ini");
        {
            // The inner scope ends the QSettings object before reload(). Its destructor writes
            // pending values to the file, and without that the reload could read an incomplete
            // one.
            QSettings ini(path, QSettings::IniFormat);
            const QJsonObject all = vendor->settings();
            for (auto it = all.begin(); it != all.end(); ++it)
                ini.setValue(it.key(), it.value().toString());
        }
        // The variable has to be set before reload(), which then reads the path of this test's
        // fresh file.
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        // An idle tuner with an internal disk, no external one, and no cloud account.
        tuner.mutateScenario([](sim::SimScenario& sc) {
            // A recording in progress would disable the destination, registration and
            // initialisation rows, so the tests start without one.
            sc.clear_runningrecording();
            sc.clear_reservations();
            sc.mutable_cloud()->clear_userid();
        });
        // The amounts are MiB: 1,048,576 in total gives 1024 GiB and 524,288 free gives 512 GiB.
        // The second slot is external and holds no disk.
        setDrives({"1048576", "0"}, {"524288", "0"}, {kReady, kUnconnected});
    }
    void TearDown() override {
        // The pages and the window belong to the base fixture, so the vendor service is kept until
        // that has been torn down.
        SettingsTest::TearDown();
        vendor.reset();
    }

    // The three lists run in parallel, one entry per slot: index 0 is the internal disk and index
    // 1 the external one. They replace the tuner's old lists entirely, and shorter or longer lists
    // are passed on as they are, which the initialisation cases use.
    void setDrives(std::vector<std::string> total, std::vector<std::string> free,
                   std::vector<dovur::v1::CdPropertyTunerInfoStorageState> states) {
        tuner.mutateScenario([&](sim::SimScenario& sc) {
            auto* t = sc.mutable_tunerinfo();
            t->clear_krstoragetotal();
            t->clear_krstoragefree();
            t->clear_krstoragestate();
            for (const auto& v : total) t->add_krstoragetotal(v);
            for (const auto& v : free) t->add_krstoragefree(v);
            for (auto s : states) t->add_krstoragestate(s);
        });
    }
    // Both capacities are bytes, so 25 GiB is written as 25ULL << 30. An empty uid stands for a
    // tuner without an account.
    void setCloud(const QString& uid, quint64 used = 0, quint64 total = 0) {
        tuner.mutateScenario([&](sim::SimScenario& sc) {
            sc.mutable_cloud()->set_userid(uid.toStdString());
            sc.mutable_cloud()->set_storageused(used);
            sc.mutable_cloud()->set_storagetotal(total);
        });
    }

    // The env with an injected clock and timer: the sign-in polls wait for tick().
    std::shared_ptr<SettingsEnv> storageEnv() {
        auto e = makeEnv();
        e->wait = [this](std::chrono::milliseconds delay, const QObject* context,
                         std::function<void()> fn) {
            // The callback is stored and not run. The QPointer turns null when the context object
            // is destroyed, which lets tick() drop the waits of a page that is gone.
            waits.push_back({delay, QPointer<const QObject>(context), std::move(fn)});
        };
        return e;
    }
    // The clock moves on by one poll and every wait due runs.
    void tick(std::chrono::seconds by = 5s) {
        // The time moves before the callbacks run, so a poll that compares the clock with its
        // expiry sees the new time.
        now = now.addSecs(by.count());
        // The list is moved out first because a callback usually asks for its next wait. That one
        // lands in the emptied member and runs at the next tick, instead of growing the vector
        // being walked. So one tick runs each wait once, however far the clock moves: tick(600s)
        // gives one poll and not 120.
        auto due = std::move(waits);
        waits.clear();
        for (auto& w : due)
            if (w.context) w.fn();
        settle();
    }

    SettingStorage* openStorage(bool inPinP = false) {
        // Returns once the page has its drives, plan and recording state. EXPECT is used because a
        // function with a return value cannot contain ASSERT; a page that fails to load is
        // therefore still returned.
        auto* page =
            push(new SettingStorage(storageEnv(), device(), inPinP), SettingStorage::kRouteName);
        EXPECT_TRUE(waitUntil([&] { return page->loaded(); }, 20s));
        settle();
        return page;
    }
    template <class P>
    P* current() const {
        // Null when the current page is of another type, so callers check the pointer before using
        // it.
        return qobject_cast<P*>(nav->currentPage());
    }
    int tunerCalls(const QString& method) const {
        return static_cast<int>(tuner.callsTo(method).size());
    }
    int vendorCalls(const QString& path, const QString& method = {}) const {
        // An empty method counts requests of any kind. Sign-in tests pass GET so that the request
        // that creates the device code is not counted among the polls.
        int n = 0;
        for (const auto& c : vendor->calls())
            n += c.path == path && (method.isEmpty() || c.method == method);
        return n;
    }
    QStringList setUserIdCalls() const {
        // Returns the request texts, not just a number, so a test can check both how often an id
        // was stored and which one.
        QStringList out;
        for (const auto& c :
             tuner.callsTo(QStringLiteral("FuncXKrcX_SetCloudStorageAccountUserID")))
            out << c.request;
        return out;
    }
    QString pageShot(const QString& name) {
        shot(name);
        return name;
    }

    // One delayed call as a page asked for it. The callback may run only while the context is
    // alive, as it usually refers to the page.
    struct Wait {
        std::chrono::milliseconds delay;
        QPointer<const QObject> context;
        std::function<void()> fn;
    };
    std::vector<Wait> waits;
    std::unique_ptr<vendorsim::VendorSim> vendor;
};

// --- the storage page ----------------------------------------------------------------------

TEST_F(StorageTest, ThePageReadsTheDrivesTheCloudAccountAndTheDestination) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The id is derived from the same model and serial as the tuner's, so the vendor service
    // recognises it as this tuner's own account.
    const QString uid =
        vendor::defaultUserAccount(QStringLiteral("KRV-100"), QStringLiteral("VK3200A0012345"));
    setCloud(uid, 30ULL << 30, 25ULL << 30);  // used above total
    auto* page = openStorage();
    EXPECT_TRUE(page->drives().present);
    ASSERT_TRUE(page->drives().internal);
    // The page turns MiB into GiB: 1,048,576 / 1024 = 1024, and 524,288 / 1024 = 512 for what
    // remains.
    EXPECT_DOUBLE_EQ(page->drives().internal->totalGiB, 1024);
    EXPECT_DOUBLE_EQ(page->drives().internal->remainGiB, 512);
    EXPECT_FALSE(page->drives().external);
    // The simulated service opened the tuner's free plan on its first plan request.
    EXPECT_TRUE(page->cloudEnabled());
    EXPECT_EQ(page->planStatus(), vendor::CloudStoragePlanStatus::freePlan);
    EXPECT_EQ(page->row(Row::cloud)->valueText(), "無料プラン");
    ASSERT_TRUE(page->cloudCapacity());
    // 30 GiB used of 25 GiB would leave minus 5; the remainder stops at 0.
    EXPECT_DOUBLE_EQ(page->cloudCapacity()->remainGiB, 0);
    EXPECT_EQ(page->row(Row::destination)->valueText(), "ハードディスク");
    EXPECT_TRUE(page->row(Row::destination)->isPressable());
    EXPECT_TRUE(page->row(Row::formatAll)->rowEnabled());
    // The external slot holds no disk: nothing to register.
    EXPECT_FALSE(page->row(Row::registerDisk)->rowEnabled());
    pageShot(QStringLiteral("storage_desktop"));
}

TEST_F(StorageTest, BeforeItLoadsAndWhileTheRecordingStateIsUnknownTheStorageRowsAreDisabled) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The external disk could be registered and the internal one is ready, so nothing but the
    // unknown recording state can disable the rows.
    setDrives({"1048576", "1048576"}, {"524288", "1048576"}, {kReady, kUninitialized});
    tuner.setFault(QStringLiteral("FuncXSRGetRecordState"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    // The page is built by hand because openStorage() returns only after loading, and the next
    // three checks need it before that.
    auto* page = new SettingStorage(storageEnv(), device(), false);
    push(page, SettingStorage::kRouteName);
    EXPECT_FALSE(page->loaded());
    EXPECT_FALSE(page->row(Row::cloud)->isPressable());
    EXPECT_FALSE(page->row(Row::remains)->isPressable());
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }, 20s));
    settle();
    // A recording state that could not be read counts as recording. The rows that change or format
    // a disk stay off, while the capacity and cloud rows still open.
    EXPECT_TRUE(page->recordingBusy());
    EXPECT_FALSE(page->row(Row::destination)->rowEnabled());
    EXPECT_FALSE(page->row(Row::registerDisk)->rowEnabled());
    EXPECT_FALSE(page->row(Row::formatAll)->rowEnabled());
    EXPECT_TRUE(page->row(Row::remains)->isPressable());
    EXPECT_TRUE(page->row(Row::cloud)->isPressable());
}

TEST_F(StorageTest, TheRegistrationRowFollowsTheExternalDiskTheOutsideAndTheMiniPlayer) {
    useEdition(EditionScope::desktop());
    openWindow();
    // The row is enabled for an uninitialised or invalid external disk, and only while the tuner
    // is on the LAN and the page is not opened from the mini player. So an invalid disk gives true
    // inside and false from outside.
    const struct {
        dovur::v1::CdPropertyTunerInfoStorageState external;
        bool outside, inPinP, enabled;
    } cases[] = {{kReady, false, false, false},        {kUnconnected, false, false, false},
                 {kUninitialized, false, false, true}, {kInvalid, false, false, true},
                 {kInvalid, true, false, false},       {kUninitialized, false, true, false}};
    for (const auto& c : cases) {
        // Connecting again in each round replaces the outside flag of the last case, and it must
        // come before the page is opened, which reads it.
        connect(KrConnectionState::connectLan, c.outside);
        setDrives({"1048576", "1048576"}, {"524288", "1048576"}, {kReady, c.external});
        auto* page = openStorage(c.inPinP);
        EXPECT_EQ(page->row(Row::registerDisk)->rowEnabled(), c.enabled)
            << static_cast<int>(c.external) << " " << c.outside << " " << c.inPinP;
        // Each page is closed before the next case, so that a page left open does not read the new
        // drives as well.
        nav->pop();
        settle();
    }
}

TEST_F(StorageTest, RegisteringFormatsTheExternalDiskAndReadsTheDrivesAgain) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    setDrives({"1048576", "2097152"}, {"524288", "2097152"}, {kReady, kUninitialized});
    auto* page = openStorage();
    ASSERT_TRUE(page->row(Row::registerDisk)->rowEnabled());
    QTest::mouseClick(page->row(Row::registerDisk), Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialogTexts().contains("ハードディスクを登録します"));
    pageShot(QStringLiteral("storage_register_confirm_desktop"));
    // Taken before the confirmation, so that a higher count later proves a read made after the
    // formatting.
    const int before = page->updates();
    ASSERT_TRUE(pressDialogButton(QStringLiteral("登録する")));
    ASSERT_TRUE(
        waitUntil([&] { return dialogTexts().contains("ハードディスクを登録しました"); }, 20s));
    const auto formats = tuner.callsTo(QStringLiteral("FuncXKrcX_FormatDrive"));
    ASSERT_EQ(formats.size(), 1);
    // The request names the drive as a quoted number: "1" is the internal disk and "2" the
    // external one. Formatting the wrong one would erase recordings.
    EXPECT_TRUE(formats.front().request.contains("\"2\"")) << formats.front().request.toStdString();
    ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    ASSERT_TRUE(waitUntil([&] { return page->updates() > before; }, 20s));
    ASSERT_TRUE(page->drives().external);
    EXPECT_DOUBLE_EQ(page->drives().external->totalGiB, 2048);
    // The simulator marks a formatted disk as ready, and a ready disk has nothing left to
    // register.
    EXPECT_FALSE(page->row(Row::registerDisk)->rowEnabled());
}

TEST_F(StorageTest, AFailedReadKeepsTheDrivesAndAGoodOneWorksThemOutAfresh) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* page = openStorage();
    ASSERT_TRUE(page->drives().internal);
    // The fault applies to a single call, so the second read further down succeeds without
    // clearing it.
    tuner.setFault(QStringLiteral("FuncCdsGetTunerInfoProperty"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE).onlyTimes(1));
    int before = page->updates();
    (void)page->updateDrives(krWebUrlWithPort(device()));
    // The update count rises after a failed read too, which is what makes the failure observable
    // here.
    ASSERT_TRUE(waitUntil([&] { return page->updates() > before; }, 20s));
    // A failed read says nothing about the disks, so the values of the last good read stay.
    EXPECT_TRUE(page->drives().present);
    EXPECT_TRUE(page->drives().internal);
    // The disk went away: the next good read says so.
    setDrives({"0", "0"}, {"0", "0"}, {kUnconnected, kUnconnected});
    before = page->updates();
    (void)page->updateDrives(krWebUrlWithPort(device()));
    ASSERT_TRUE(waitUntil([&] { return page->updates() > before; }, 20s));
    // A good read replaces everything: two unconnected slots leave no disk at all, and the
    // destination row says so.
    EXPECT_FALSE(page->drives().present);
    EXPECT_FALSE(page->drives().internal);
    EXPECT_EQ(page->row(Row::destination)->valueText(), "ハードディスク（未接続）");
}

TEST_F(StorageTest, APlanRequestThatFailsStillFinishesLoadingWithAnEmptyPlanText) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The account needs to exist for a plan to be requested; with an empty id the page would read
    // as having no contract.
    setCloud(QStringLiteral("dov_sim_free"), 1, 2);
    vendorsim::SimFault f;
    f.path = kPlan;
    // The body is valid JSON, so the status 500 is the sole sign of the failure.
    f.status = 500;
    f.body = "{}";
    vendor->addFault(f);
    auto* page = openStorage();
    EXPECT_TRUE(page->loaded());
    // An unknown plan is shown as empty text and not as missing contract, and no capacity is
    // offered for it. The row stays pressable, so the registration page can still be reached.
    EXPECT_EQ(page->row(Row::cloud)->valueText(), "");
    EXPECT_TRUE(page->row(Row::cloud)->isPressable());
    EXPECT_FALSE(page->cloudCapacity());
    EXPECT_TRUE(page->row(Row::destination)->isPressable());
}

TEST_F(StorageTest, AnExpiredFreePlanAsksNoQuotaAndLeavesTheCloudChoiceDisabled) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The tuner reports a quota, but the page must not ask for it: an expired plan offers no room
    // to record in.
    setCloud(QStringLiteral("dov_sim_expired"), 1, 2);
    auto* page = openStorage();
    EXPECT_EQ(page->row(Row::cloud)->valueText(), "期限切れ");
    EXPECT_EQ(tunerCalls(QStringLiteral("FuncXKrcX_GetCloudStorageStorageQuota")), 0);
    EXPECT_FALSE(page->cloudCapacity());
    QTest::mouseClick(page->row(Row::destination), Qt::LeftButton);
    settle();
    auto* select = current<SettingSelectStorage>();
    ASSERT_NE(select, nullptr);
    // The choice is both greyed and without a callback, and it repeats the plan text so that the
    // reason can be read.
    EXPECT_FALSE(select->cloudRow()->rowEnabled());
    EXPECT_FALSE(select->cloudRow()->isPressable());
    EXPECT_EQ(select->cloudRow()->valueText(), "期限切れ");
}

TEST_F(StorageTest, ACloudDestinationWithoutAnAccountReadsNotConnected) {
    useEdition(EditionScope::desktop());
    // At a width of 340 the row uses its short text. The same state gets the longer one at 800
    // below.
    openWindow(QSize(340, 700));
    connect(KrConnectionState::connectLan);
    // The stored value 1 selects the cloud as destination and 0 the hard disk.
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, 1);
    auto* page = openStorage();
    EXPECT_EQ(page->row(Row::destination)->valueText(), "未接続");
    EXPECT_TRUE(page->row(Row::destination)->valueTextColor().has_value());
    // The navigator and the page are both resized, so the row works out its text again at the new
    // width without another read from the tuner.
    nav->resize(800, 700);
    page->resize(800, 700);
    settle();
    EXPECT_EQ(page->row(Row::destination)->valueText(), "ハードディスク（未接続）");
}

TEST_F(StorageTest, TheSimulatorsStorageScenarios) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The first scenario has a usable internal disk and no account; the second has no usable disk
    // and an account that holds more than its plan allows.
    for (const QString& name :
         {QStringLiteral("storage-new-disk"), QStringLiteral("storage-cloud-overfull")}) {
        sim::SimScenario sc;
        QString error;
        ASSERT_TRUE(
            sim::loadScenarioFile(QStringLiteral(KORVANE_SIM_SCENARIOS "/") + name + ".json",
                                  QDateTime::currentSecsSinceEpoch(), &sc, &error))
            << error.toStdString();
        // The default's recording in progress would keep the storage rows disabled.
        sc.clear_runningrecording();
        // This replaces the tuner's whole scenario, including what SetUp had removed from it,
        // which is why the running recording is cleared once more.
        tuner.setScenario(sc);
        auto* page = openStorage();
        EXPECT_TRUE(page->drives().present) << name.toStdString();
        // Both scenarios come with an external disk that still has to be registered, whatever the
        // internal slot holds.
        EXPECT_TRUE(page->row(Row::registerDisk)->rowEnabled()) << name.toStdString();
        if (name == "storage-new-disk") {
            EXPECT_TRUE(page->drives().internal);
            EXPECT_FALSE(page->cloudEnabled());
            // The tuner holds an empty id: no account yet.
            EXPECT_EQ(page->row(Row::cloud)->valueText(), "未契約");
        } else {
            EXPECT_FALSE(page->drives().internal);
            EXPECT_FALSE(page->drives().external);
            ASSERT_TRUE(page->cloudCapacity());
            // The used amount exceeds the plan's 25 GiB, so the remainder shows 0 and not a
            // negative number.
            EXPECT_DOUBLE_EQ(page->cloudCapacity()->remainGiB, 0);
            EXPECT_DOUBLE_EQ(page->cloudCapacity()->totalGiB, 25);
        }
        pageShot(QStringLiteral("storage_scenario_%1_desktop").arg(name));
        nav->pop();
        settle();
    }
}

// --- the destination -----------------------------------------------------------------------

TEST_F(StorageTest, TheDestinationRowsReactOnlyToAChange) {
    useEdition(EditionScope::desktop());
    openWindow();
    // The preference is written before the page is built, since the marks on the rows come from
    // it.
    AppPreferences::instance().setInt(prefkeys::useCloudStorage, 0);
    // The page takes everything it shows from its arguments: whether a disk is present, whether
    // the cloud can be chosen, and the plan's text. That is why no connection is made in this
    // test.
    auto* page =
        push(new SettingSelectStorage(storageEnv(), true, true, QStringLiteral("無料プラン")),
             QStringLiteral("/setting_select_storage"));
    EXPECT_TRUE(page->hddRow()->isChecked());
    EXPECT_FALSE(page->cloudRow()->isChecked());
    // The chosen row gets no callback at all.
    EXPECT_FALSE(page->hddRow()->isPressable());
    EXPECT_TRUE(page->cloudRow()->isPressable());
    pageShot(QStringLiteral("storage_select_desktop"));
    QTest::mouseClick(page->cloudRow(), Qt::LeftButton);
    settle();
    // A press on the other row stores the choice and closes the page at once; there is no separate
    // confirmation.
    EXPECT_EQ(AppPreferences::instance().getInt(prefkeys::useCloudStorage), 1);
    EXPECT_NE(nav->currentPage(), page);

    // Stored 1 without the cloud available: no mark on either row.
    auto* again = push(new SettingSelectStorage(storageEnv(), true, false, QString()),
                       QStringLiteral("/setting_select_storage"));
    // Neither row is marked: the cloud is stored but cannot be used, and marking the disk would
    // claim a choice that was never made. The disk row stays pressable, so the user can switch to
    // it.
    EXPECT_FALSE(again->hddRow()->isChecked());
    EXPECT_FALSE(again->cloudRow()->isChecked());
    EXPECT_FALSE(again->cloudRow()->isPressable());
    EXPECT_TRUE(again->hddRow()->isPressable());

    auto* none = push(new SettingSelectStorage(storageEnv(), false, false, QString()),
                      QStringLiteral("/setting_select_storage"));
    // Without a disk the row is not built at all, so the accessor returns null and callers have to
    // check it.
    EXPECT_EQ(none->hddRow(), nullptr);
    pageShot(QStringLiteral("storage_select_none_desktop"));
}

TEST_F(StorageTest, TheDestinationPageClosesIntoTheStoragePageWhichReadsIt) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // A paid plan with 1 GiB used of 100 GiB makes the cloud row of the next page pressable.
    setCloud(QStringLiteral("dov_sim_paid"), 1ULL << 30, 100ULL << 30);
    auto* page = openStorage();
    EXPECT_EQ(page->row(Row::destination)->valueText(), "ハードディスク");
    QTest::mouseClick(page->row(Row::destination), Qt::LeftButton);
    settle();
    auto* select = current<SettingSelectStorage>();
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(select->cloudRow(), Qt::LeftButton);
    settle();
    // The storage page beneath reads the preference when the other page closes, so the same object
    // must show the new destination without being opened again.
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == page; }));
    EXPECT_FALSE(page->hddDestination());
    EXPECT_EQ(page->row(Row::destination)->valueText(), "クラウド");
}

// --- the remaining capacity ------------------------------------------------------------------

TEST_F(StorageTest, TheRemainingCapacityRows) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.mutateScenario([](sim::SimScenario& sc) {
        // 20,737,418,240 - 10,000,000,000 leaves 10,737,418,240 bytes, exactly 10 GiB. The row
        // shows that as 3 hours 30 minutes of playback.
        sc.mutable_cloud()->set_downloadtotal(20'737'418'240ULL);
        sc.mutable_cloud()->set_downloadused(10'000'000'000ULL);
    });
    // The page is created but not yet pushed, so the monthly row can be checked before the tuner's
    // answer is in.
    auto* page =
        new SettingStorageRemains(storageEnv(), RemainingCapacity{100, 1024},
                                  RemainingCapacity{512, 1024}, RemainingCapacity{0, 0}, device());
    // Until the tuner has said, the monthly playback row spins.
    EXPECT_TRUE(page->texts().contains("…"));
    push(page, QStringLiteral("/setting_storage_remains"));
    ASSERT_TRUE(waitUntil([&] { return page->downloadLoaded(); }, 20s));
    settle();
    const QStringList t = page->texts();
    EXPECT_TRUE(t.contains("内蔵ハードディスク")) << t.join('|').toStdString();
    EXPECT_TRUE(t.contains("残り50%"));
    // Amounts from 1024 GiB on switch to TB with one decimal, so 1024 reads 1.0TB while 512 stays
    // in GB.
    EXPECT_TRUE(t.contains("512 GB / 1.0TB"));
    // A capacity of 0 of 0 must not be divided; it counts as 0 percent left and is drawn as a full
    // bar.
    EXPECT_TRUE(t.contains("残り0%"));
    EXPECT_TRUE(t.contains("0 GB / 0 GB"));
    // (100 + 512) GiB at the middle quality.
    EXPECT_TRUE(t.contains(
        remainTimeText(recordableSeconds(612, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES))));
    EXPECT_TRUE(t.contains("3時間 30分"));
    EXPECT_FALSE(t.contains("…"));
    const QList<double> bars = page->barFills();
    ASSERT_EQ(bars.size(), 3);
    // The bars show what is used, in whole percent. 100 of 1024 GiB is 9.77 percent left, taken as
    // 9, so the bar is at 0.91 and not at 0.902.
    EXPECT_DOUBLE_EQ(bars[0], 0.91);
    EXPECT_DOUBLE_EQ(bars[1], 0.5);
    EXPECT_DOUBLE_EQ(bars[2], 1.0);  // 0 of 0: a full bar
    pageShot(QStringLiteral("storage_remains_desktop"));
}

TEST_F(StorageTest, OneDiskAtTheMiddleQualityAndOnlyACloudCapacity) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The two missing values mean that there is no external disk and no cloud. Their sections are
    // left out, and the recording time comes from the 100 GiB alone.
    auto* disk = push(new SettingStorageRemains(storageEnv(), RemainingCapacity{100, 200},
                                                std::nullopt, std::nullopt, device()),
                      QStringLiteral("/setting_storage_remains"));
    EXPECT_TRUE(disk->texts().contains("50時間 34分")) << disk->texts().join('|').toStdString();
    EXPECT_FALSE(disk->texts().contains("クラウドストレージ"));
    auto* cloud = push(new SettingStorageRemains(storageEnv(), std::nullopt, std::nullopt,
                                                 RemainingCapacity{20, 25}, device()),
                       QStringLiteral("/setting_storage_remains"));
    const QStringList t = cloud->texts();
    ASSERT_FALSE(t.isEmpty());
    // With no disk given, the cloud section moves to the top.
    EXPECT_EQ(t.front(), "クラウドストレージ");
    EXPECT_FALSE(t.contains("内蔵ハードディスク"));
    EXPECT_EQ(cloud->barFills().size(), 1);
    auto* none = push(
        new SettingStorageRemains(storageEnv(), std::nullopt, std::nullopt, std::nullopt, device()),
        QStringLiteral("/setting_storage_remains"));
    // Without any capacity the page still opens; it just draws no bar.
    EXPECT_EQ(none->barFills().size(), 0);
    pageShot(QStringLiteral("storage_remains_none_desktop"));
}

// --- the disk initialisation -----------------------------------------------------------------

struct FormatCase {
    // One state per slot, in the tuner's order. Lists shorter or longer than two are deliberate
    // cases here.
    std::vector<dovur::v1::CdPropertyTunerInfoStorageState> states;
    std::optional<std::uint32_t> formatCode;  // what every format answers
    bool infoFails = false;
    // The drives the page is expected to format, in the order of the calls.
    QStringList formatted;
    bool ok;
    // One line for each disk whose formatting failed. It stays empty when no formatting was tried,
    // even though ok is false then.
    QString details;
};

TEST_F(StorageTest, TheInitialisationFormatsTheReadyDisksOneAfterTheOther) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    const QString both =
        "・本体ハードディスクの録画消去に失敗しました\n・外付けハードディスクの録画消去に失敗しまし"
        "た";
    // Only ready disks are formatted, and of a list of three just the first two count. A list with
    // a single state is too short to be used: nothing is formatted and the result is a failure,
    // the same as with no disk or a failed read. When the first format fails the second is still
    // tried, so case five gives the calls 1 and 2 and both lines of text.
    const FormatCase cases[] = {
        {{kReady, kUnconnected, kUnconnected}, std::nullopt, false, {"1"}, true, ""},
        {{kReady, kReady}, std::nullopt, false, {"1", "2"}, true, ""},
        {{kUnconnected, kUnconnected}, std::nullopt, false, {}, false, ""},
        {{kReady}, std::nullopt, false, {}, false, ""},
        {{kReady, kReady}, 1, false, {"1", "2"}, false, both},
        {{kUnconnected, kReady},
         57005,
         false,
         {"2"},
         false,
         "・外付けハードディスクの録画消去に失敗しました"},
        {{kReady, kReady}, std::nullopt, true, {}, false, ""},
    };
    for (const FormatCase& c : cases) {
        // The amounts stay the same for every case, so the states alone decide what is formatted.
        setDrives({"1048576", "1048576", "0"}, {"1", "1", "0"}, c.states);
        // Faults and recorded calls would otherwise carry over into the next case and spoil its
        // count.
        tuner.clearFaults();
        tuner.clearCalls();
        if (c.formatCode)
            tuner.setFault(QStringLiteral("FuncXKrcX_FormatDrive"),
                           sim::SimFault::answerResultCode(*c.formatCode));
        if (c.infoFails)
            tuner.setFault(QStringLiteral("FuncCdsGetTunerInfoProperty"),
                           sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
        auto* page = push(new SettingFormatAll(storageEnv(), device()),
                          QStringLiteral("/setting_format_all"));
        // Started directly, without the confirmation dialog, because the returned outcome is
        // needed. The dialog has its own test below.
        const Future<FormatAllOutcome> run = page->formatAllDrive();
        ASSERT_TRUE(waitUntil([&] { return run.isFinished(); }, 30s));
        settle();
        EXPECT_EQ(run.value().ok, c.ok) << c.details.toStdString();
        EXPECT_EQ(run.value().details, c.details);
        QStringList formatted;
        // The order of the recorded calls shows that the internal disk comes first.
        for (const auto& call : tuner.callsTo(QStringLiteral("FuncXKrcX_FormatDrive")))
            formatted << (call.request.contains("\"1\"") ? "1" : "2");
        EXPECT_EQ(formatted, c.formatted) << c.details.toStdString();
        EXPECT_TRUE(dialogTexts().contains(run.value().title()));
        if (!c.ok && c.details == both) pageShot(QStringLiteral("storage_format_failed_desktop"));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
        nav->pop();
        settle();
    }
}

TEST_F(StorageTest, TheInitialisationAsksFirstAndTheStoragePageReadsTheDrivesAfterIt) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* storage = openStorage();
    QTest::mouseClick(storage->row(Row::formatAll), Qt::LeftButton);
    settle();
    auto* page = current<SettingFormatAll>();
    ASSERT_NE(page, nullptr);
    pageShot(QStringLiteral("storage_format_desktop"));
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialogTexts().contains("ハードディスクを初期化します。\nよろしいですか？"));
    pageShot(QStringLiteral("storage_format_confirm_desktop"));
    // The first label that fits a button closes the dialog; if the first press succeeds the second
    // is not tried.
    ASSERT_TRUE(pressDialogButton(QStringLiteral("キャンセル")) ||
                pressDialogButton(QStringLiteral("閉じる")));
    // Cancelling must leave the disks untouched, so no format call may have been sent so far.
    EXPECT_EQ(tunerCalls(QStringLiteral("FuncXKrcX_FormatDrive")), 0);
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(pressDialogButton(QStringLiteral("初期化する")));
    ASSERT_TRUE(
        waitUntil([&] { return dialogTexts().contains("ハードディスクを初期化しました"); }, 30s));
    // SetUp leaves only the internal disk ready, hence one call.
    EXPECT_EQ(tunerCalls(QStringLiteral("FuncXKrcX_FormatDrive")), 1);
    ASSERT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    // The count is taken while the format page is still open, because the storage page reads the
    // drives again when that page closes.
    const int before = storage->updates();
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return storage->updates() > before; }, 20s));
}

// --- the cloud registration ------------------------------------------------------------------

TEST_F(StorageTest, TheHeaderAndRowsFollowThePlan) {
    // The time is built in local time, and the page prints it in local time too, so the expected
    // text holds in every time zone.
    const qint64 end = QDateTime(QDate(2027, 1, 27), QTime(12, 30)).toSecsSinceEpoch();
    const struct {
        QString uid;
        // No value means that no plan is known, as for a tuner without an account. Expiry is a
        // separate key: the free and the expired case both have is_free_plan set to true and
        // differ in is_free_plan_expired alone.
        std::optional<QJsonObject> plan;
        QString first;
        QStringList rows;
        QString name;
    } cases[] = {
        {"",
         std::nullopt,
         "クラウド録画をはじめよう",
         {"クラウド録画をはじめる", "すでにアカウントをお持ちの方"},
         "unsubscribed"},
        {"dov_a",
         QJsonObject{
             {"is_free_plan", true}, {"is_free_plan_expired", false}, {"free_plan_expire", end}},
         "登録プラン",
         {"有料プランをはじめる"},
         "free"},
        {"dov_a",
         QJsonObject{
             {"is_free_plan", true}, {"is_free_plan_expired", true}, {"free_plan_expire", end}},
         "無料プランは終了しました",
         {"有料プランをはじめる"},
         "expired"},
        {"dov_a",
         QJsonObject{{"is_free_plan", false}},
         "登録プラン",
         {"契約プランを確認・変更する"},
         "paid"},
    };
    for (const AppEnv edition : {EditionScope::desktop(), EditionScope::tv()}) {
        useEdition(edition);
        openWindow(edition.isTv ? QSize(1280, 720) : QSize(1280, 800));
        for (const auto& c : cases) {
            auto* page = push(new SettingCloudStorage(storageEnv(), device(), c.uid, c.plan),
                              SettingCloudStorage::kRouteName);
            const QStringList header = page->headerTexts();
            ASSERT_FALSE(header.isEmpty());
            EXPECT_EQ(header.front(), c.first);
            QStringList rows;
            for (auto* r : page->rows()) rows << r->label();
            // Compares the labels as a whole list, so a row too many or in the wrong order fails
            // as well.
            EXPECT_EQ(rows, c.rows);
            if (c.name == "free") {
                EXPECT_TRUE(header.contains(
                    QDateTime::fromSecsSinceEpoch(end).toLocalTime().toString("yyyy/MM/dd HH:mm") +
                    "まで"));
            }
            pageShot(
                QStringLiteral("storage_cloud_%1_%2").arg(c.name, edition.isTv ? "tv" : "desktop"));
            nav->pop();
            settle();
        }
        // The window belongs to one edition and size and is dropped before the next round builds
        // another.
        window.reset();
    }
}

TEST_F(StorageTest, TheManagementPageOpensWithTheAccountsDeviceCode) {
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page =
        push(new SettingCloudStorage(storageEnv(), device(), QStringLiteral("dov_sim_paid"),
                                     QJsonObject{{"is_free_plan", false}}),
             SettingCloudStorage::kRouteName);
    // The single row of a paid plan opens the management page in the browser, which the test
    // catches in launcher.urls.
    QTest::mouseClick(page->rows().front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !launcher.urls.isEmpty(); }, 20s));
    // Opening the page must request exactly one device code; a second one would leave the URL and
    // the checked code out of step.
    const auto codes = vendor->cloudAccount().deviceCodes();
    ASSERT_EQ(codes.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(codes.first().body).object();
    // The service receives the JSON as base64 in the Data field. The comparison is byte for byte,
    // so key order and the lack of spaces count too.
    EXPECT_EQ(QByteArray::fromBase64(body.value("Data").toString().toLatin1()),
              R"({"type":"open","uid":"dov_sim_paid"})");
    EXPECT_EQ(launcher.urls.front(),
              vendor->baseUrl() + "/cloud/tv?usercode=" + codes.first().userCode);
}

class SignInTest : public StorageTest {
  protected:
    // Opens the page without an account, presses the row for an existing account and returns with
    // the polling armed but no poll sent. The first request goes out at the next tick(). It also
    // keeps the device code, which the tests need in order to approve the sign-in.
    SettingCloudStorage* startSignIn() {
        useEdition(EditionScope::desktop());
        openWindow();
        connect(KrConnectionState::connectLan);
        auto* page = push(new SettingCloudStorage(storageEnv(), device(), QString(), std::nullopt),
                          SettingCloudStorage::kRouteName);
        QTest::mouseClick(page->rows().at(1), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return page->polling(); }, 20s));
        settle();
        EXPECT_TRUE(page->signingIn());
        // The row is disabled while a sign-in runs, so that a second press cannot start another
        // one beside it.
        EXPECT_FALSE(page->rows().at(1)->rowEnabled());
        EXPECT_EQ(launcher.urls.size(), 1);
        const auto codes = vendor->cloudAccount().deviceCodes();
        EXPECT_EQ(codes.size(), 1);
        if (!codes.isEmpty()) {
            deviceCode = codes.firstKey();
            EXPECT_EQ(launcher.urls.value(0),
                      vendor->baseUrl() + "/cloud/tv?usercode=" + codes.first().userCode);
        }
        return page;
    }
    bool polled(int n) {
        // True once the service has seen at least n polls. It does not mean that the page already
        // has the answer; pollOut() tells that.
        return waitUntil([&] { return vendorCalls(kDeviceCodes, "GET") >= n; }, 20s);
    }
    QString deviceCode;
};

TEST_F(SignInTest, AMinuteOfNotYetGivesTwelvePollsAndTheRowStaysDisabled) {
    auto* page = startSignIn();
    // Twelve ticks of 5 s make one minute. Each round waits for its own poll, so none can be
    // skipped because the previous answer is still out.
    for (int i = 1; i <= 12; ++i) {
        tick();
        ASSERT_TRUE(polled(i));
        // The answer (404) must be in before the next tick asks again.
        ASSERT_TRUE(waitUntil([&] { return !page->pollOut(); }));
        settle();
    }
    settle();
    EXPECT_EQ(vendorCalls(kDeviceCodes, "GET"), 12);
    EXPECT_TRUE(page->polling());
    EXPECT_FALSE(page->rows().at(1)->rowEnabled());
    EXPECT_EQ(openDialogs(), 0);
    pageShot(QStringLiteral("storage_cloud_signing_in_desktop"));
    // The device code expires (600 s): polling ends and the row is enabled again.
    tick(600s);
    // The clock now stands 660 s after the start, past the 600 s the code lives. The poll that
    // falls due finds it expired and stops without asking.
    EXPECT_FALSE(page->polling());
    EXPECT_FALSE(page->signingIn());
    EXPECT_TRUE(page->rows().at(1)->rowEnabled());
    // One more tick proves that no further wait was queued: the count stays at 12.
    tick();
    EXPECT_EQ(vendorCalls(kDeviceCodes, "GET"), 12);
}

TEST_F(SignInTest, ASignInStoresItsUserIdOnceEvenWhenRepliesAreSlow) {
    // The first round answers at once, the second holds the first reply back for 6 s of real time,
    // longer than the 5 s between polls.
    for (const int delayMs : {0, 6000}) {
        auto* page = startSignIn();
        // The user id arrives inside the verify data as base64 JSON; the approval itself passes no
        // id.
        const QByteArray verify = QByteArray(R"({"uid":"u1"})").toBase64();
        ASSERT_TRUE(vendor->cloudAccount().approve(deviceCode, {}, QString::fromLatin1(verify)));
        tuner.clearCalls();
        if (delayMs > 0) {
            vendorsim::SimFault slow;
            slow.path = kDeviceCodes;
            slow.delayMs = delayMs;
            // Just one request is delayed, so a second poll sent by mistake would be answered
            // quickly and could store the id twice.
            slow.times = 1;
            vendor->addFault(slow);
        }
        // The count taken here is subtracted later, so earlier requests do not matter.
        const int asked = vendorCalls(kDeviceCodes, "GET");
        tick();
        // The next ticks come while the first answer is still out: they ask nothing.
        tick();
        tick();
        // The 30 s limit leaves room for the delayed reply of 6 s.
        EXPECT_TRUE(waitUntil([&] { return !page->signingIn(); }, 30s));
        settle();
        // One sign-in may write to the tuner once, however many ticks fell into the wait for the
        // answer.
        EXPECT_EQ(setUserIdCalls().size(), 1) << setUserIdCalls().join('|').toStdString();
        EXPECT_TRUE(setUserIdCalls().value(0).contains("u1"));
        EXPECT_EQ(scope->read(dovCloudUserIdProvider).value(), std::optional<QString>("u1"));
        EXPECT_FALSE(page->polling());
        tick();
        EXPECT_EQ(setUserIdCalls().size(), 1);
        // Three ticks allow at most three polls. With the slow reply only the first may ask,
        // because the other two ticks come while it is still out.
        EXPECT_LE(vendorCalls(kDeviceCodes, "GET") - asked, delayMs > 0 ? 1 : 3);
        // startSignIn() expects exactly one opened URL and one device code, so faults, window,
        // URLs and account are all reset before the second round.
        vendor->clearFaults();
        nav->pop();
        settle();
        window.reset();
        launcher.urls.clear();
        vendor->cloudAccount().reset();
    }
}

TEST_F(SignInTest, VerifyDataThatIsNotBase64StopsThePollingAndEnablesTheRow) {
    auto* page = startSignIn();
    // The sign-in is approved, but its data cannot be decoded. The page has to treat that as the
    // end of the attempt and not keep asking.
    ASSERT_TRUE(
        vendor->cloudAccount().approve(deviceCode, {}, QStringLiteral("%%% not base64 %%%")));
    tick();
    ASSERT_TRUE(waitUntil([&] { return !page->signingIn(); }, 20s));
    settle();
    EXPECT_FALSE(page->polling());
    EXPECT_TRUE(page->rows().at(1)->rowEnabled());
    // Nothing may reach the tuner when no id could be read.
    EXPECT_TRUE(setUserIdCalls().isEmpty());
    const int asked = vendorCalls(kDeviceCodes, "GET");
    tick();
    EXPECT_EQ(vendorCalls(kDeviceCodes, "GET"), asked);
}

TEST_F(SignInTest, AFailingStoreOnTheTunerSetsNothingAndSaysSo) {
    auto* page = startSignIn();
    // Here the id is passed directly and the sign-in itself succeeds, so the only failure left is
    // the tuner refusing to store it.
    ASSERT_TRUE(vendor->cloudAccount().approve(deviceCode, QStringLiteral("u2")));
    tuner.setFault(QStringLiteral("FuncXKrcX_SetCloudStorageAccountUserID"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    tick();
    ASSERT_TRUE(waitUntil([&] { return !page->signingIn(); }, 20s));
    settle();
    // The provider takes the id only after the tuner has stored it. Otherwise the app would show
    // an account that the tuner does not know.
    EXPECT_FALSE(scope->read(dovCloudUserIdProvider).value().has_value());
    EXPECT_TRUE(dialogTexts().contains("サーバーとの接続に失敗しました"));
    // The row is enabled again, so the user can try once more.
    EXPECT_TRUE(page->rows().at(1)->rowEnabled());
}

TEST_F(SignInTest, ClosingThePageStopsThePolls) {
    auto* page = startSignIn();
    tick();
    ASSERT_TRUE(polled(1));
    // Closing may delete the page, so it is watched through a QPointer and not used directly
    // afterwards.
    QPointer<SettingCloudStorage> alive(page);
    nav->pop();
    settle();
    ASSERT_TRUE(waitUntil([&] { return alive.isNull() || !alive->isShown(); }));
    // Counted after the page has closed, since the poll sent before may still be on its way. From
    // here on no tick may add a request.
    const int asked = vendorCalls(kDeviceCodes, "GET");
    tick();
    tick();
    EXPECT_EQ(vendorCalls(kDeviceCodes, "GET"), asked);
}

// --- the free plan ---------------------------------------------------------------------------

TEST_F(StorageTest, TheFreePlanStartsOnTheTunersOwnAccount) {
    // Pins the id derived from model A and serial S. Accounts are found again by this id, so a
    // change in how it is built would cut existing tuners off from theirs.
    EXPECT_EQ(vendor::defaultUserAccount(QStringLiteral("A"), QStringLiteral("S")),
              "dov_cef86d74de3731c1c6327e402c34a1c6b7acaee434d12f5a986e961e");
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.mutateScenario([](sim::SimScenario& sc) {
        // The tuner now reports the same model and serial as the pair above, so the whole path
        // from the button to the tuner must arrive at that id.
        sc.mutable_device()->set_model("A");
        sc.mutable_device()->set_serial("S");
    });
    auto* cloud = push(new SettingCloudStorage(storageEnv(), device(), QString(), std::nullopt),
                       SettingCloudStorage::kRouteName);
    // Without an account the first row leads to the free plan's page; the second one would start a
    // sign-in.
    QTest::mouseClick(cloud->rows().front(), Qt::LeftButton);
    settle();
    auto* start = current<SettingCloudStartFreePlan>();
    ASSERT_NE(start, nullptr);
    pageShot(QStringLiteral("storage_free_plan_desktop"));
    QTest::mouseClick(start->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogTexts().contains("無料プランを開始しました"); }, 20s));
    const QString account =
        QStringLiteral("dov_cef86d74de3731c1c6327e402c34a1c6b7acaee434d12f5a986e961e");
    // The id is written to the tuner once, and the provider holds the same value afterwards.
    ASSERT_EQ(setUserIdCalls().size(), 1);
    EXPECT_TRUE(setUserIdCalls().front().contains(account));
    EXPECT_EQ(scope->read(dovCloudUserIdProvider).value(), std::optional<QString>(account));
    pageShot(QStringLiteral("storage_free_plan_started_desktop"));
    ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
    // Back on the registration page, which read the new plan.
    ASSERT_TRUE(waitUntil(
        [&] {
            return nav->currentPage() == cloud &&
                   cloud->planStatus() == vendor::CloudStoragePlanStatus::freePlan;
        },
        20s));
    // The registration page was opened with an empty id and has to take over the new one when the
    // other page closes.
    EXPECT_EQ(cloud->cloudStorageUserId(), account);
}

TEST_F(StorageTest, ATunerThatCannotSayWhoItIsGetsNoAccount) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // Four ways of not knowing the tuner: the call fails, the answer carries a failure code, the
    // model is empty, or the values are the dummy ones. An id built from such values would be
    // shared by every tuner that reports them, so each case must end in the error text and store
    // nothing.
    const struct {
        std::optional<sim::SimFault> fault;
        std::string model, serial;
    } cases[] = {{sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE), "A", "S"},
                 {sim::SimFault::answerResultCode(1), "A", "S"},
                 {std::nullopt, "", "S"},
                 {std::nullopt, "dummy", "dummy-serial"}};
    for (const auto& c : cases) {
        // The first two cases set a fault that would otherwise stay for the last two, which are
        // about the reported values alone.
        tuner.clearFaults();
        tuner.mutateScenario([&](sim::SimScenario& sc) {
            sc.mutable_device()->set_model(c.model);
            sc.mutable_device()->set_serial(c.serial);
        });
        if (c.fault) tuner.setFault(QStringLiteral("FuncXKrcGetDeviceInfo"), *c.fault);
        auto* start = push(new SettingCloudStartFreePlan(storageEnv(), device()),
                           QStringLiteral("/setting_cloud_start_free_plan"));
        QTest::mouseClick(start->startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] { return dialogTexts().contains("サーバーとの接続に失敗しました"); }, 20s));
        EXPECT_TRUE(setUserIdCalls().isEmpty());
        EXPECT_FALSE(scope->read(dovCloudUserIdProvider).value().has_value());
        ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
        // The page stays for another try.
        EXPECT_EQ(nav->currentPage(), start);
        nav->pop();
        settle();
    }
}

TEST_F(StorageTest, AnAccountThatExistedIsReLinked) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    const QString account =
        vendor::defaultUserAccount(QStringLiteral("KRV-100"), QStringLiteral("VK3200A0012345"));
    // The account is put into the vendor service before the start, so the service reports it as
    // existing. The page then says that it was linked again and not that a new plan began.
    vendor->scenario().cloudAccount.accounts.insert(
        account, vendorsim::CloudAccount{false, false, 0, 1, 0, 1, 0, 0});
    auto* start = push(new SettingCloudStartFreePlan(storageEnv(), device()),
                       QStringLiteral("/setting_cloud_start_free_plan"));
    QTest::mouseClick(start->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return dialogTexts().contains("クラウドの登録情報と再連携しました"); }, 20s));
    EXPECT_TRUE(dialogTexts().contains("ご利用中の無料プラン／有料プランが反映されました"));
}

TEST_F(StorageTest, TheTvEditionPages) {
    useEdition(EditionScope::tv());
    openWindow(QSize(1280, 720));
    connect(KrConnectionState::connectLan);
    // 12 GiB used of 25 GiB on a free plan, together with a disk that can be registered, fills
    // every row of the TV page.
    setCloud(QStringLiteral("dov_sim_free"), 12ULL << 30, 25ULL << 30);
    setDrives({"1048576", "2097152"}, {"524288", "2097152"}, {kReady, kUninitialized});
    auto* page = openStorage();
    EXPECT_EQ(page->row(Row::cloud)->valueText(), "無料プラン");
    EXPECT_TRUE(page->row(Row::registerDisk)->rowEnabled());
    pageShot(QStringLiteral("storage_tv"));
    auto* select =
        push(new SettingSelectStorage(storageEnv(), true, true, QStringLiteral("無料プラン")),
             QStringLiteral("/setting_select_storage"));
    EXPECT_TRUE(select->hddRow()->isChecked());
    pageShot(QStringLiteral("storage_select_tv"));
    // The storage page has to be on top again, because the next click goes to one of its rows.
    nav->pop();
    settle();
    QTest::mouseClick(page->row(Row::remains), Qt::LeftButton);
    settle();
    auto* remains = current<SettingStorageRemains>();
    ASSERT_NE(remains, nullptr);
    // The monthly playback figure comes from the tuner after the page has opened, and the picture
    // should not catch it still loading.
    ASSERT_TRUE(waitUntil([&] { return remains->downloadLoaded(); }, 20s));
    settle();
    EXPECT_TRUE(remains->texts().contains("クラウドストレージ"));
    pageShot(QStringLiteral("storage_remains_tv"));
    nav->pop();
    settle();
    push(new SettingFormatAll(storageEnv(), device()), QStringLiteral("/setting_format_all"));
    pageShot(QStringLiteral("storage_format_tv"));
    nav->pop();
    settle();
    push(new SettingCloudStartFreePlan(storageEnv(), device()),
         QStringLiteral("/setting_cloud_start_free_plan"));
    pageShot(QStringLiteral("storage_free_plan_tv"));
}

// --- the openers -----------------------------------------------------------------------------

TEST_F(StorageTest, EachOpenerOpensItsPage) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    // The openers that act on the root find their navigator through this key, so it must be
    // attached before the first of them is called.
    rootNavigatorKey().attach(nav);
    host::FakeConnectivity connectivity;
    host::FakePowerEvents power;
    CompositionScreens screens(connectivity, power, nullptr);
    // Registers the real screens in the scope; the reservation list's openers are read from there
    // further down.
    configureScreensScope(*scope, screens);

    // The home view's new-disk dialog.
    ASSERT_TRUE(openStorageSettingOnRoot(*scope, device(), false));
    settle();
    EXPECT_NE(current<SettingStorage>(), nullptr);
    // The player's and the home view's plan dialogs.
    ASSERT_TRUE(openCloudStorageSettingOnRoot(*scope, QStringLiteral("dov_sim_paid"),
                                              QJsonObject{{"is_free_plan", false}}));
    settle();
    auto* cloud = current<SettingCloudStorage>();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->planStatus(), vendor::CloudStoragePlanStatus::paidPlan);
    // Two routes, the first page and this one: the storage page opened before has been removed and
    // not covered.
    EXPECT_EQ(nav->routes().size(), 2);  // over the first page only
    // The reservation list's badge.
    const auto openers = scope->read(reservations::reserveListOpenersProvider).value();
    ASSERT_TRUE(openers.settingCloudStorage);
    // This opener returns a page without showing it. Nobody else owns it here, so the unique_ptr
    // deletes it.
    std::unique_ptr<QWidget> page(openers.settingCloudStorage(*scope, device(), {}, QString()));
    auto* fromList = qobject_cast<SettingCloudStorage*>(page.get());
    ASSERT_NE(fromList, nullptr);
    // An empty id and no plan read as unsubscribed, without a request to the vendor service.
    EXPECT_EQ(fromList->planStatus(), vendor::CloudStoragePlanStatus::unsubscribed);
    // The settings top page's "録画設定".
    auto* top = push(new OverallSettingView(storageEnv()), QStringLiteral("/setup_root"));
    settle();
    // The row becomes pressable only after the page has read its state, so an earlier click would
    // do nothing.
    ASSERT_TRUE(
        waitUntil([&] { return top->row(OverallSettingView::Row::recording)->isPressable(); }));
    QTest::mouseClick(top->row(OverallSettingView::Row::recording), Qt::LeftButton);
    settle();
    EXPECT_NE(current<SettingStorage>(), nullptr);
    // The key outlives this test, so it is detached before the window and its navigator are
    // destroyed.
    rootNavigatorKey().attach(nullptr);
}

}  // namespace
