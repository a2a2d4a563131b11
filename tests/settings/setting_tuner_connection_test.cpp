// The tuner connection page: the tuner's model, serial and address as the connected or saved
// tuner gives them, the firmware notice, the pairing row's enable rule, the window the setup
// gets, and what follows the setup: the same tuner is only connected again, another one is
// dropped first and its data wiped once it is gone. Without a tuner: the invitation, the
// maker's page and the first pairing.

#include "settings/setting_tuner_connection.h"
#include "app/app_reset.h"
#include "app/global_env.h"
#include "app/window_manager.h"
#include "app/wizard_window_size.h"
#include "connection/discover_device.h"
#include "settings_fixture.h"
#include "setup/setup_page.h"
#include "setup/setup_select_connection_way.h"
#include "setup/setup_tv_begin.h"
#include "ui/common_button.h"
#include "ui/setting_buttons.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using S = KrConnectionState;

namespace {

// Shared ground for the page tests. The recorders installed here and the listener from
// dropTunerOnEnd write to one `events` list, so comparing that list checks both what happened and
// in what order.
class TunerConnectionTest : public SettingsTest {
  protected:
    // The base SetUp runs first because the listener below needs its `scope`. The window starts
    // 900 x 600 on a 1920 x 1080 display, which leaves room to grow to the size the setup asks
    // for.
    void SetUp() override {
        SettingsTest::SetUp();
        windowManager.setHasPosition(true);
        DisplayInfo display;
        display.size = QSizeF(1920, 1080);
        windowManager.setDisplays({display});
        windowManager.placeAt(QRectF(100, 100, 900, 600));
        // Replaces the database wipe with a recorder. It looks at the connected list at the moment
        // of the call, so a wipe that comes before the tuner is gone leaves a different text from
        // one that comes after.
        AppReset::setDatabaseWipe([this] {
            events << (scope->read(connectedDevicesProvider).value().isEmpty()
                           ? QStringLiteral("wipe")
                           : QStringLiteral("wipe while connected"));
        });
        // What the app does when the connection page asks: it records the request.
        scope->read(deviceActionProvider).listen(&listener, [this](OneShotAction a) {
            if (a == OneShotAction::end) events << QStringLiteral("end");
            if (a == OneShotAction::start) events << QStringLiteral("start");
        });
    }
    void TearDown() override {
        // The wipe callback is set through a static function and captures this fixture. It must be
        // cleared before the fixture goes, or a later wipe would call into a destroyed object.
        AppReset::setDatabaseWipe({});
        SettingsTest::TearDown();
    }
    // The page and its setup get the same scope and window manager, so a size requested by the
    // setup can be read from `windowManager`. The 2 s drop wait is longer than the 150 ms in
    // dropTunerOnEnd and well below the 10 s that finishSetup allows.
    std::shared_ptr<SettingsEnv> connectionEnv() {
        auto e = makeEnv();
        e->window = &windowManager;
        auto s = std::make_shared<setup::SetupEnv>();
        s->scope = scope.get();
        s->window = &windowManager;
        e->setup = s;
        e->timings.dropWait = 2s;
        return e;
    }
    // `state` is only handed to the page's constructor. A test that also needs
    // krConnectionStateProvider to hold it must set that before calling this.
    SettingTunerConnection* open(S state, bool newFirmware = false, bool inPinP = false) {
        auto* page = push(new SettingTunerConnection(connectionEnv(), state, newFirmware, inPinP),
                          QStringLiteral("/setup_root"));
        settle();
        return page;
    }
    // Changes only the uuid and the serial of the standard test device. The rest stays, which is
    // why the tiles below still show 127.0.0.1.
    DiscoveredDevice tunerWith(const QString& uuid, const QString& serial) const {
        DiscoveredDevice d = device();
        d.uuid = uuid;
        d.deviceSerial = serial;
        return d;
    }
    // The home view's side: the tuner is dropped a little after `end`.
    void dropTunerOnEnd() {
        // This listener is added to the one from SetUp, which still records "end". A test that
        // doesn't call this function plays a home view that ignores the request.
        scope->read(deviceActionProvider).listen(&listener, [this](OneShotAction a) {
            if (a != OneShotAction::end) return;
            // The delay puts a gap between "end" and the emptied list, so a page that wiped
            // straight after asking would be caught. With `listener` as the context, a pending
            // shot is cancelled when that object is destroyed.
            QTimer::singleShot(150, &listener, [this] {
                events << QStringLiteral("dropped");
                scope->read(connectedDevicesProvider).set({});
            });
        });
    }
    // Presses the pairing row; the setup page opens on top.
    QWidget* openSetup(SettingTunerConnection* page) {
        QTest::mouseClick(page->pairingRow(), Qt::LeftButton);
        settle();
        QWidget* setup = nav->currentPage();
        EXPECT_NE(setup, page);
        // The setup is pushed without a route name, unlike the connection page, which `open`
        // pushes as "/setup_root".
        EXPECT_EQ(nav->top()->settings().name, QString());
        return setup;
    }
    // The setup ends with `saved` as the saved tuner (none: nothing saved).
    void finishSetup(SettingTunerConnection* page, const std::optional<DiscoveredDevice>& saved) {
        // The page may be deleted while this function waits. The guarded pointer then turns null,
        // and the wait below takes that as finished instead of calling into a dead page.
        QPointer<SettingTunerConnection> guard(page);
        // Read before the pop, since the pop is what makes the page count a return. Read
        // afterwards, the number might already include it and the wait would run out.
        const int before = page->setupReturns();
        // Saved before the pop, so that the page finds the new tuner in place when it compares
        // after the return.
        if (saved) DeviceScanController::saveDevice(*saved);
        nav->pop();
        // The page may close itself once it is done.
        ASSERT_TRUE(waitUntil([&] { return !guard || guard->setupReturns() > before; }, 10s));
        settle();
    }
    // The folder is created too, because QFile makes the file but not its missing parent folders.
    // The tests use the file as a marker: whether it still exists at the end tells if the cache
    // was wiped.
    QString cacheFile() const {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QDir().mkpath(dir);
        return dir + QStringLiteral("/logo.svg");
    }

    FakeWindowManager windowManager;
    QStringList events;
    QObject listener;
};

TEST(TunerConnectionRules, AnotherTunerIsOneWhoseUuidOrWholeSerialDiffers) {
    DiscoveredDevice saved;
    saved.uuid = QStringLiteral("u-1");
    saved.deviceSerial = QStringLiteral("KRV-100_SN1");
    // Mind the order when adding a case: the current tuner is given as uuid then serial, the saved
    // one as serial then uuid.
    struct Case {
        const char* name;
        QString uuid;
        QString serial;
        QString savedSerial;
        QString savedUuid;
        bool another;
    };
    // The serial is compared as a whole: KRV-200_SN1 against KRV-100_SN1 is another tuner although
    // the part after "_" matches. A saved serial without "_" or an empty saved uuid gives false
    // even where the serials differ, so incomplete saved data never counts as another tuner.
    const Case cases[] = {
        {"the same", "u-1", "KRV-100_SN1", "KRV-100_SN1", "u-1", false},
        {"another serial", "u-1", "KRV-100_SN2", "KRV-100_SN1", "u-1", true},
        {"another model, same number", "u-1", "KRV-200_SN1", "KRV-100_SN1", "u-1", true},
        {"another uuid", "u-2", "KRV-100_SN1", "KRV-100_SN1", "u-1", true},
        {"a saved serial without _", "u-1", "KRV-100_SN1", "SN9", "u-1", false},
        {"nothing saved", "u-1", "KRV-100_SN1", "KRV-100_SN2", "", false},
    };
    for (const Case& c : cases) {
        saved.uuid = c.savedUuid;
        saved.deviceSerial = c.savedSerial;
        EXPECT_EQ(SettingTunerConnection::isAnotherTuner(saved, c.uuid, c.serial), c.another)
            << c.name;
    }
}

TEST_F(TunerConnectionTest, TheTileShowsTheFirstTwoPartsOfTheSerialAndTheAddress) {
    useEdition(EditionScope::desktop());
    openWindow();
    struct Case {
        const char* name;
        S state;
        bool connected;  // the tuner in the connected list; else only saved
        bool inPinP;
        QString tile;
        bool rowEnabled;
    };
    // Saved once for all the cases. The connected ones must still show "M | 123", so the connected
    // tuner wins over the saved one, which appears only in the last case, where the list is empty.
    DeviceScanController::saveDevice(tunerWith(device().uuid, QStringLiteral("KRV-100_SAVED1")));
    // The serial M_123_x becomes "M | 123": the third part is left out. Offline and searching show
    // no address, but the line break stays. The row is enabled on the LAN and while searching, and
    // the mini player disables it even on the LAN.
    const Case cases[] = {
        {"on the LAN", S::connectLan, true, false, "M | 123\n127.0.0.1", true},
        {"offline", S::offline, true, false, "M | 123\n", false},
        {"from outside", S::connectOutside, true, false, "M | 123\n127.0.0.1", false},
        {"outside on the LAN", S::connectOutsideOnLan, true, false, "M | 123\n127.0.0.1", false},
        {"mini player", S::connectLan, true, true, "M | 123\n127.0.0.1", false},
        {"searching", S::searching, false, false, "KRV-100 | SAVED1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope->read(krConnectionStateProvider).set(c.state);
        scope->read(connectedDevicesProvider)
            .set(c.connected ? QList<DiscoveredDevice>{tunerWith(device().uuid, "M_123_x")}
                             : QList<DiscoveredDevice>{});
        auto* page = open(c.state, false, c.inPinP);
        EXPECT_EQ(page->title(), "");
        EXPECT_EQ(page->tileText(), c.tile);
        EXPECT_FALSE(page->showsTunerless());
        EXPECT_EQ(page->pairingRow()->label(), "別のチューナーをペアリング");
        EXPECT_EQ(page->pairingRow()->rowEnabled(), c.rowEnabled);
        EXPECT_EQ(page->pairingRow()->isPressable(), c.rowEnabled);
        EXPECT_FALSE(page->firmwareNotice()->isVisible());
        // Two cases use connectLan, so the mini player has to be excluded for the picture to come
        // from the first case alone.
        if (c.state == S::connectLan && !c.inPinP)
            shot(QStringLiteral("settings_tuner_connection_desktop"));
        // Takes the page off again, so the next case opens on the same stack as this one did.
        nav->popToFirst();
        settle();
    }
}

TEST_F(TunerConnectionTest, ThePageFollowsTheConnectedTunerAndTheState) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::connectLan);
    auto* page = open(S::connectLan, true);
    EXPECT_EQ(page->tileText(), "KRV-100 | VK3200A0012345\n127.0.0.1");
    EXPECT_TRUE(page->firmwareNotice()->isVisible());
    shot(QStringLiteral("settings_tuner_connection_firmware_desktop"));
    // A tuner text without "_" keeps the last model and serial.
    scope->read(connectedDevicesProvider).set({tunerWith(device().uuid, QStringLiteral("ODD"))});
    settle();
    EXPECT_EQ(page->model(), "KRV-100");
    EXPECT_EQ(page->serial(), "VK3200A0012345");
    // The connected list still holds the tuner here. The page must switch to the invitation
    // because of the state alone.
    scope->read(krConnectionStateProvider).set(S::tunerless);
    settle();
    EXPECT_TRUE(page->showsTunerless());
    EXPECT_EQ(page->pairingRow()->label(), "チューナーをペアリング");
}

TEST_F(TunerConnectionTest, TheSameTunerIsOnlyConnectedAgain) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::connectLan);
    DeviceScanController::saveDevice(device());
    // No "end" is expected in this test, but with the listener in place an unwanted one would show
    // up, followed by "dropped".
    dropTunerOnEnd();
    QFile cache(cacheFile());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    auto* page = open(S::connectLan);
    auto* setup = openSetup(page);
    EXPECT_NE(setup::SetupPage::pageIn<setup::SetupSelectConnectionWay>(setup), nullptr);
    // The setup asked for a window of 1280 x 720 besides the frame.
    const QSizeF overhead(windowFrameOverhead());
    EXPECT_EQ(windowManager.minimumSize(), overhead + QSizeF(1280, 720));
    EXPECT_GE(windowManager.bounds().width(), overhead.width() + 1280);
    finishSetup(page, device());
    EXPECT_EQ(events, QStringList{"start"});
    EXPECT_TRUE(QFile::exists(cacheFile()));
    // The larger minimum lasts only as long as the setup. Once it has returned, the usual one must
    // be back, or the user could not make the window small again.
    EXPECT_EQ(windowManager.minimumSize(), usualMinimumSize(overhead));
}

TEST_F(TunerConnectionTest, AnotherTunerIsDroppedThenItsDataWipedThenConnected) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::connectLan);
    DeviceScanController::saveDevice(device());
    dropTunerOnEnd();
    QFile cache(cacheFile());
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    auto* page = open(S::connectLan);
    openSetup(page);
    // Another tuner of the same model whose number shares the first part of the old one's.
    finishSetup(page, tunerWith(QStringLiteral("4d696e69-5475-6e65-7230-000000000002"),
                                QStringLiteral("KRV-100_VK3200A0012345X")));
    // The page asks for the end, the list is emptied 150 ms later, and only then does the wipe
    // run, hence "wipe" and not "wipe while connected". The new connection starts last, so the
    // wipe can't touch its data.
    EXPECT_EQ(events, (QStringList{"end", "dropped", "wipe", "start"}));
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

// dropTunerOnEnd is left out on purpose, so the list never empties. The page gives up after the 2
// s drop wait and wipes anyway. The uuid is unchanged here, so the different serial alone is
// enough to start this path.
TEST_F(TunerConnectionTest, AHomeViewThatNeverDropsTheTunerDelaysTheWipeOnlyForAWhile) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::connectLan);
    DeviceScanController::saveDevice(device());
    auto* page = open(S::connectLan);
    openSetup(page);
    finishSetup(page, tunerWith(device().uuid, QStringLiteral("KRV-100_OTHER")));
    EXPECT_EQ(events, (QStringList{"end", "wipe while connected", "start"}));
}

TEST_F(TunerConnectionTest, ASavedSerialWithoutASeparatorWipesNothing) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::connectLan);
    dropTunerOnEnd();
    auto* page = open(S::connectLan);
    openSetup(page);
    // The uuid is replaced as well, yet no "end" or wipe follows: the missing separator outweighs
    // it, and the page only connects.
    finishSetup(page, tunerWith(QStringLiteral("4d696e69-5475-6e65-7230-000000000009"),
                                QStringLiteral("NOSEPARATOR")));
    EXPECT_EQ(events, QStringList{"start"});
}

TEST_F(TunerConnectionTest, WithoutATunerThePageInvitesToPairOne) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(S::tunerless, false, false);
    auto* page = open(S::tunerless);
    EXPECT_TRUE(page->showsTunerless());
    EXPECT_TRUE(page->pairingRow()->isPressable());
    shot(QStringLiteral("settings_tuner_connection_tunerless_desktop"));
    QTest::mouseClick(page->aboutButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(launcher.urls, QStringList{"https://www.dovrel.jp/products/compatible/"});
    // No tuner chosen: the page stays.
    openSetup(page);
    // Nothing is saved, but the page still counts the return, which ends the wait. The empty event
    // list checked below also ensures that the later "start" belongs to the second round.
    finishSetup(page, std::nullopt);
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_TRUE(events.isEmpty());
    // A tuner chosen: the app connects to it and the page closes.
    QPointer<SettingTunerConnection> guard(page);
    openSetup(page);
    finishSetup(page, device());
    EXPECT_EQ(scope->read(krConnectionStateProvider).value(), S::standby);
    EXPECT_EQ(events, QStringList{"start"});
    settle();
    // Either outcome counts as closed: the page is already deleted, or it still exists but is no
    // longer the current one.
    EXPECT_TRUE(guard.isNull() || nav->currentPage() != guard.data());
}

TEST_F(TunerConnectionTest, TheTvEditionOpensItsOwnSetup) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(S::connectLan);
    auto* page = open(S::connectLan, true);
    // The texts are sized for the window the page is shown in.
    for (const char* name : {"tunerTile", "firmwareNoticeText"}) {
        auto* text = page->findChild<ui::TextView*>(QString::fromLatin1(name));
        // Stops the test here if the name isn't found, since the next line dereferences the
        // pointer.
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->look().font.pixelSize(), 20) << name;
    }
    shot(QStringLiteral("settings_tuner_connection_tv"));
    // The easy setup, which waits for a hand-off from an app that uses the tuner.
    EXPECT_NE(setup::SetupPage::pageIn<setup::SetupTvBegin>(openSetup(page)), nullptr);
    // Popped directly rather than through finishSetup, as this test checks only which setup opens
    // and then goes on with the same page.
    nav->pop();
    settle();
    scope->read(krConnectionStateProvider).set(S::tunerless);
    settle();
    // The button is as large as its label at the TV's scale.
    auto* about = page->findChild<ui::CommonButtonMini1*>(QStringLiteral("aboutTunersButton"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->size(), about->sizeHint());
    shot(QStringLiteral("settings_tuner_connection_tunerless_tv"));
}

}  // namespace
