// The app reset against a simulated tuner with a running poller: cancel changes nothing;
// confirm stops the pollers before anything is wiped, leaves only the same client id, no
// secret (the cloud apps' sign-ins among them) and the lock off; a store that cannot remove
// a secret leaves it pending, unreadable, and removed at the next start. Against the real
// Secret Service when the session has one.

#include "settings/setting_reset_app.h"
#include "app/app_reset.h"
#include "core/credential_store.h"
#include "host/credential_store.h"
#include "playback/player_helpers.h"
#include "settings/setting_application.h"
#include "settings_fixture.h"
#include "support/test_env.h"
#include "tuner/polling_registry.h"
#include "tuner/polling_service.h"
#include "ui/setting_buttons.h"
#include "vendor/cloud_auth_app.h"

#include <QSettings>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Store key of the default cloud app's sign-in. The second app's key comes from the instance named
// kNotificationsName.
QString pointsKey() { return vendor::CloudAuthApp::instance().secretKey(); }

// Fills the app with what a used one holds, runs the reset through its page or calls the wipe
// directly, and then compares what is left in the preference file and in the credential store. The
// database wipe and the hard reset are replaced by hooks that write to one event list, so the
// tests can check their order and whether the poller was still running. The preferences can be
// started again on the same file, which plays the part of the next launch.
class ResetAppTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        prefsPath = freshDir("reset-app-prefs") + "/preferences.ini";
        useStore(&memory);
        vendor::CloudAuthApp::resetForTests();
        ParentalLockHelper::instance().reset();
        // The hook looks at the poller at the moment of the wipe. Looking afterwards could not
        // tell whether polling stopped before the wipe or after it.
        AppReset::setDatabaseWipe([this] {
            events << (poller && poller->isPolling() ? QStringLiteral("wipe while polling")
                                                     : QStringLiteral("wipe"));
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be gone before the fixture is.
        AppReset::setDatabaseWipe({});
        vendor::CloudAuthApp::resetForTests();
        ParentalLockHelper::instance().reset();
        SettingsTest::TearDown();
    }
    // Starts the preferences anew on the same file. What was saved there survives, so a second
    // call in a test acts as a restart of the app.
    void useStore(host::CredentialStore* store) {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(store, prefsPath);
    }
    // Replaces the last step of the reset with a note in the event list, so the test process
    // carries on and can check the result.
    std::shared_ptr<SettingsEnv> resetEnv() {
        auto e = makeEnv();
        e->hardReset = [this](QWidget*) { events << QStringLiteral("hard reset"); };
        return e;
    }
    void secret(const QString& key, const QString& value) {
        // Empty until the store answers, then true or false; this keeps "no answer yet" apart from
        // "refused". The long wait is for the real Secret Service, which uses the same helper.
        std::optional<bool> ok;
        AppPreferences::instance().writeSecret(key, value,
                                               [&](const host::CredentialResult& r) { ok = r.ok; });
        ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }, 15s));
        ASSERT_TRUE(*ok) << key.toStdString();
    }
    std::optional<QString> readBack(const QString& key) {
        std::optional<host::CredentialResult> got;
        AppPreferences::instance().readSecret(key,
                                              [&](const host::CredentialResult& r) { got = r; });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }, 15s));
        // A missing secret and one that may not be read both come back without a value.
        return got ? got->value : std::nullopt;
    }
    // What a person who used the app leaves: preferences, the lock, the secrets, both cloud
    // apps' sign-ins, and a poller of the connected tuner.
    void fill() {
        auto& p = AppPreferences::instance();
        // The id is created first and remembered, because it is the one thing that must come
        // through the reset unchanged.
        deviceId = p.getOrCreateId();
        p.setBool(prefkeys::skipSetup, true);
        p.setString(prefkeys::connectedUuid, device().uuid);
        p.setInt(prefkeys::subtitleMode, 1);
        Future<bool> kept = ParentalLockHelper::instance().registerLevelAndPin(
            ParentalLevel::parentalLevel_12, QStringLiteral("0042"));
        ASSERT_TRUE(waitUntil([&] { return kept.isFinished(); }, 15s));
        ASSERT_TRUE(kept.value());
        // The PIN is already kept by the registration above, so this writes the same key again.
        // The store ends up with four secrets: the PIN, the outside password and two sign-ins.
        secret(prefkeys::parentalLockPin, QStringLiteral("0042"));
        secret(prefkeys::outsidePasswd, QStringLiteral("remote-pass"));
        secret(vendor::CloudAuthApp::instance().secretKey(), QStringLiteral("{\"points\":1}"));
        secret(vendor::CloudAuthApp::instance(vendor::CloudAuthApp::kNotificationsName).secretKey(),
               QStringLiteral("{\"notices\":1}"));
        poller = new PollingService(QStringLiteral("tuner"), window.get());
        // With an interval of one hour the poller counts as running for the whole test, but no
        // second round comes due.
        poller->startPolling(1h, syncPollTask([] {}));
        // The reset finds the pollers it has to stop through this registry.
        scope->read(pollingRegistryProvider).registerService(poller);
    }
    SettingResetApp* openReset() {
        connect(KrConnectionState::connectLan);
        return push(new SettingResetApp(resetEnv()), QStringLiteral("/setting_reset_app"));
    }
    [[nodiscard]] QStringList fileKeys() const {
        QSettings s(prefsPath, QSettings::IniFormat);
        return s.allKeys();
    }
    // The caller has already called reset() and passes its future. This goes through the
    // confirmation and the closing message, and waits for the future last, after the closing
    // message has been answered.
    void confirmReset(SettingResetApp* page, Future<bool>& ran) {
        QTest::mouseClick(page->resetButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(dialogTexts().contains("アプリを初期化します。\nよろしいですか？"));
        shot(QStringLiteral("settings_reset_app_confirm_desktop"));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("初期化する")));
        ASSERT_TRUE(waitUntil([&] { return dialogTexts().contains("初期化が完了しました"); }, 15s));
        shot(QStringLiteral("settings_reset_app_done_desktop"));
        ASSERT_TRUE(pressDialogButton(QStringLiteral("OK")));
        ASSERT_TRUE(waitUntil([&] { return ran.isFinished(); }, 15s));
    }

    host::MemoryCredentialStore memory;
    QString prefsPath;
    QString deviceId;
    QStringList events;
    // A QPointer becomes null when the poller is deleted with its owner, so the wipe hook can test
    // it safely.
    QPointer<PollingService> poller;
};

TEST_F(ResetAppTest, CancelChangesNothing) {
    useEdition(EditionScope::desktop());
    openWindow();
    fill();
    auto* page = openReset();
    shot(QStringLiteral("settings_reset_app_desktop"));
    // Taken after the page is open, so that keys written while connecting or loading do not look
    // like a change made by the cancel.
    const QStringList before = fileKeys();
    Future<bool> ran = page->reset();
    settle();
    ASSERT_EQ(openDialogs(), 1);
    const QStringList texts = dialogTexts();
    ASSERT_FALSE(texts.isEmpty());
    QString cancel;
    // Finds the cancel button as the one whose label is not the confirming one, so the test does
    // not depend on its wording.
    for (ui::CommonButton* b : shownDialogs().front()->findChildren<ui::CommonButton*>()) {
        if (b->labelView() && b->labelView()->text() != "初期化する")
            cancel = b->labelView()->text();
    }
    ASSERT_FALSE(cancel.isEmpty());
    ASSERT_TRUE(pressDialogButton(cancel));
    ASSERT_TRUE(waitUntil([&] { return ran.isFinished(); }));
    EXPECT_FALSE(ran.value());
    EXPECT_EQ(fileKeys(), before);
    EXPECT_TRUE(poller->isPolling());
    EXPECT_TRUE(events.isEmpty());
    // The PIN, the outside password and the two cloud sign-ins are all still there.
    EXPECT_EQ(memory.values().size(), 4);
}

TEST_F(ResetAppTest, ConfirmStopsThePollersFirstAndLeavesOnlyTheClientId) {
    useEdition(EditionScope::desktop());
    openWindow();
    fill();
    auto* page = openReset();
    Future<bool> ran = page->reset();
    settle();
    confirmReset(page, ran);
    EXPECT_TRUE(ran.value());
    // The whole list is compared: the database is wiped once, with the poller already stopped, and
    // the hard reset comes after it. A poller still running would have left "wipe while polling"
    // instead.
    EXPECT_EQ(events, (QStringList{"wipe", "hard reset"}));
    EXPECT_FALSE(poller->isPolling());
    // The secrets are removed asynchronously and may outlast the dialogs, so an empty store is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return memory.values().isEmpty(); }))
        << memory.values().keys().join(",").toStdString();
    // The file is down to a single key, and the next check shows that its value is the old id and
    // not a new one.
    EXPECT_EQ(fileKeys(), QStringList{prefkeys::deviceId});
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::deviceId), deviceId);
    EXPECT_EQ(ParentalLockHelper::instance().getParentalLockLevel(), ParentalLevel::unlimit);
    // Nothing writes again later: the poller is stopped.
    spin(300ms);
    EXPECT_EQ(fileKeys(), QStringList{prefkeys::deviceId});
}

TEST_F(ResetAppTest, TheWipeRemovesTheCloudSignInsWithTheOtherSecrets) {
    fill();
    // Calls the wipe without the page, so the sign-ins must be removed by the preferences
    // themselves and not by a step of the dialog.
    AppPreferences::instance().wipeForReset();
    ASSERT_TRUE(waitUntil([&] { return memory.values().isEmpty(); }))
        << memory.values().keys().join(",").toStdString();
    // An empty store is not enough: the list of removals still to be done has to be cleared as
    // well, or the next start would try them again.
    EXPECT_TRUE(
        waitUntil([] { return AppPreferences::instance().pendingSecretRemovals().isEmpty(); }));
}

TEST_F(ResetAppTest, ARemovalThatFailsStaysPendingUnreadableAndIsRetriedAtTheNextStart) {
    fill();
    // Set before the wipe, so the removal of all four secrets fails and they go on the pending
    // list.
    memory.setAvailable(false);
    AppPreferences::instance().wipeForReset();
    ASSERT_TRUE(
        waitUntil([&] { return AppPreferences::instance().pendingSecretRemovals().size() >= 4; }));
    // The store answers again from here on. A read that now returns nothing is therefore held back
    // by the pending list and not by a failing store.
    memory.setAvailable(true);
    EXPECT_EQ(memory.values().size(), 4);  // still there, but nothing reads them
    for (const QString& key :
         {prefkeys::parentalLockPin, prefkeys::outsidePasswd, pointsKey(),
          vendor::CloudAuthApp::instance(vendor::CloudAuthApp::kNotificationsName).secretKey()}) {
        EXPECT_EQ(readBack(key), std::nullopt) << key.toStdString();
    }
    // Starts as true, so the wait below ends when the callback has really delivered false.
    bool confirmed = true;
    ParentalLockHelper::instance().confirmPIN("0042").then([&](bool ok) { confirmed = ok; });
    ASSERT_TRUE(waitUntil([&] { return !confirmed; }));
    // A second wipe keeps the list; the next start removes them.
    memory.setAvailable(false);
    // The pending list has to survive this wipe, although the wipe clears the other preferences;
    // losing it would leave the secrets in the store and readable again.
    AppPreferences::instance().wipeForReset();
    settle();
    EXPECT_GE(AppPreferences::instance().pendingSecretRemovals().size(), 4);
    memory.setAvailable(true);
    // The new start reads the pending list from the file and retries the removals, this time with
    // a store that works.
    useStore(&memory);
    ASSERT_TRUE(waitUntil([&] { return memory.values().isEmpty(); }));
    ASSERT_TRUE(
        waitUntil([&] { return AppPreferences::instance().pendingSecretRemovals().isEmpty(); }));
    EXPECT_EQ(AppPreferences::instance().getString(prefkeys::deviceId), deviceId);
    // A new secret written after the reset reads normally.
    secret(prefkeys::parentalLockPin, QStringLiteral("1357"));
    // Writing a new value takes the key out of the blocked state, so an old pending removal
    // neither hides nor deletes it.
    EXPECT_EQ(readBack(prefkeys::parentalLockPin), QString("1357"));
}

TEST_F(ResetAppTest, AgainstTheSecretServiceBothCloudSignInsAreGone) {
    // The service name belongs to this test, which keeps its entries apart from those of an
    // installed app.
    host::KeychainCredentialStore keyring(QStringLiteral("jp.dovrel.korvane2.reset-test"));
    std::optional<host::CredentialResult> probe;
    // A trial write shows whether the session has a working Secret Service; the name of the class
    // alone does not tell.
    keyring.write(QStringLiteral("probe"), QStringLiteral("x"),
                  [&](const host::CredentialResult& r) { probe = r; });
    ASSERT_TRUE(waitUntil([&] { return probe.has_value(); }, 15s));
    if (!probe->ok) {
        // With this variable set, a missing service is a failure, so a machine that is meant to
        // have one cannot skip the test unnoticed.
        if (!qEnvironmentVariableIsEmpty("KORVANE_REQUIRE_KEYRING"))
            FAIL() << "no Secret Service: " << probe->error.toStdString();
        KORVANE_SKIP_NEEDS("a Secret Service in this session: ") << probe->error.toStdString();
    }
    keyring.remove(QStringLiteral("probe"), [](const host::CredentialResult&) {});
    // Replaces the memory store from SetUp, and has to come before fill() so that the secrets go
    // into the real keyring.
    useStore(&keyring);
    useEdition(EditionScope::desktop());
    openWindow();
    fill();
    auto* page = openReset();
    Future<bool> ran = page->reset();
    settle();
    confirmReset(page, ran);
    ASSERT_TRUE(waitUntil(
        [&] { return AppPreferences::instance().pendingSecretRemovals().isEmpty(); }, 15s));
    // Read the keyring itself, not through the preferences.
    for (const QString& key :
         {pointsKey(),
          vendor::CloudAuthApp::instance(vendor::CloudAuthApp::kNotificationsName).secretKey(),
          prefkeys::parentalLockPin, prefkeys::outsidePasswd}) {
        std::optional<host::CredentialResult> got;
        keyring.read(key, [&](const host::CredentialResult& r) { got = r; });
        ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, 15s));
        // The read itself must succeed and find nothing. Without this check a keyring that fails
        // to answer would look like one that is empty.
        EXPECT_TRUE(got->ok);
        EXPECT_FALSE(got->value.has_value()) << key.toStdString();
    }
}

TEST_F(ResetAppTest, OnTvThePageAndItsConfirmation) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    auto* page = openReset();
    shot(QStringLiteral("settings_reset_app_tv"));
    Future<bool> ran = page->reset();
    settle();
    shot(QStringLiteral("settings_reset_app_confirm_tv"));
    // Leaving the confirmation with the Back or Escape key counts as cancel: the future finishes
    // with false.
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return ran.isFinished(); }));
    EXPECT_FALSE(ran.value());
}

TEST_F(ResetAppTest, TheAppSettingsRowOpensTheReset) {
    useEdition(EditionScope::desktop());
    openWindow();
    // No tuner is connected here, and the reset row must still open its page.
    connect(KrConnectionState::tunerless, false, false);
    auto* app = push(new SettingApplication(resetEnv(), false), QStringLiteral("/setting_app"));
    ASSERT_TRUE(waitUntil([&] { return app->loaded(); }, 10s));
    settle();
    QTest::mouseClick(app->row(SettingApplication::Row::reset), Qt::LeftButton);
    settle();
    EXPECT_NE(qobject_cast<SettingResetApp*>(nav->currentPage()), nullptr);
}

}  // namespace
