#include "core/app_preferences.h"
#include "app/app_root.h"
#include "app/app_window.h"
#include "app/bootstrap_error_app.h"
#include "app/global_env.h"
#include "core/logger.h"
#include "app/main_bootstrap.h"
#include "app/startup_hooks.h"
#include "host/credential_store.h"
#include "host/native_log.h"
#include "support/test_env.h"

#include <QFile>
#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvane;

namespace {

class RecordingHooks final : public StartupHooks {
public:
    QStringList calls;
    bool failDatabase = false;
    bool failNotices = false;
    void openDatabase() override {
        calls << "database";
        if (failDatabase) throw std::runtime_error("disk on fire");
    }
    void addCustomLicenses() override { calls << "licences"; }
    void initCloudApp() override {
        calls << "cloud";
        // The flags and the preferences are ready by now.
        EXPECT_TRUE(appEnvIsSet());
        EXPECT_TRUE(AppPreferences::instance().isInitialised());
    }
    void clearFirebaseAuthAccessGroup() override {
        calls << "clearAuthGroup";
        throw std::runtime_error("no such method");  // ignored
    }
    void initNotifications() override {
        calls << "notices";
        if (failNotices) throw std::runtime_error("no cloud");
    }
    void sendActivateTelemetry() override { calls << "activate"; }
    QWidget* createAppRoot(bool skipSetup) override {
        calls << (skipSetup ? "root:shell" : "root:setup");
        return new AppRoot(skipSetup);
    }
};

class BootstrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAppEnvForTests();
        setWindowFrameOverhead(QSize(0, 0));
        Logger::resetForTests();
        AppPreferences::instance().resetForTests();
        Logger::setNativeLog(&native);
        dir = test::freshDir("boot");
        options.credentials = &secrets;
        options.logDirectory = dir + "/data";
        options.preferencesFile = dir + "/config/preferences.ini";
        options.version = "1.2.3";
        options.buildNumber = "45";
        options.revision = "abcdef12";
    }
    void TearDown() override {
        Logger::resetForTests();
        Logger::setNativeLog(nullptr);
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }
    QStringList logLines() {
        Logger::flush();
        QFile f(options.logDirectory + "/app.log");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void storePrefs(const QMap<QString, QVariant>& values) {
        QSettings s(options.preferencesFile, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) s.setValue(it.key(), it.value());
    }
    QString dir;
    BootstrapOptions options;
    RecordingHooks hooks;
    host::MemoryNativeLog native;
    host::MemoryCredentialStore secrets;
};

TEST_F(BootstrapTest, FirstRunRunsTheStepsInOrderAndShowsTheSetup) {
    AppWindow window;
    window.resize(900, 600);
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(hooks.calls, (QStringList{"database", "licences", "cloud", "clearAuthGroup", "notices",
                                        "activate", "root:setup"}));
    auto* root = qobject_cast<AppRoot*>(window.content());
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->skipSetup());
    EXPECT_EQ(window.size(), QSize(900, 600));  // nothing stored: no restore
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[T][FlightRecorder][_runBootstrap]App Start")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("]App version: 1.2.3+45 (git:abcdef12)")) << lines[1].toStdString();
    EXPECT_TRUE(appEnv().isDesktop);
    EXPECT_FALSE(appEnv().isTv);
}

TEST_F(BootstrapTest, SavedSizeAndSkipSetupAreRestored) {
    storePrefs({{"window_width", 1100.0}, {"window_height", 700.0}, {"skipSetup", true}});
    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(window.size(), QSize(1100, 700));
    EXPECT_EQ(hooks.calls.last(), "root:shell");
}

TEST_F(BootstrapTest, OnlyOneStoredDimensionLeavesTheSizeAlone) {
    storePrefs({{"window_width", 1100.0}});
    AppWindow window;
    window.resize(640, 480);
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(window.size(), QSize(640, 480));
}

TEST_F(BootstrapTest, WithoutAVersionThereIsNoVersionLine) {
    options.version.clear();
    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    for (const QString& line : logLines()) EXPECT_FALSE(line.contains("App version"));
}

TEST_F(BootstrapTest, FailingStepShowsTheFallbackScreen) {
    hooks.failDatabase = true;
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    auto* fallback = qobject_cast<BootstrapErrorApp*>(window.content());
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(hooks.calls, QStringList{"database"});
    const QStringList lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains("[E]") && l.endsWith("]bootstrap failed");
    }));
    auto* title = fallback->findChild<QLabel*>("bootstrapErrorTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString("アプリの起動に失敗しました。"));
    EXPECT_EQ(fallback->findChild<QLabel*>("bootstrapErrorDetail")->text(),
              QString("サポートまでご連絡ください。"));

    window.resize(800, 450);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.firstFrameDrawn(); }));
    window.grab().save(test::outputDir() + "/bootstrap_error_app.png");
}

TEST_F(BootstrapTest, UnusableLogDirectoryReachesOnlyTheNativeLog) {
    QFile blocker(dir + "/data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the directory should be
    blocker.close();
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    EXPECT_NE(qobject_cast<BootstrapErrorApp*>(window.content()), nullptr);
    EXPECT_TRUE(hooks.calls.isEmpty());
    EXPECT_TRUE(native.lines().filter("]bootstrap failed").size() == 1);
}

TEST_F(BootstrapTest, NoticesFailureDoesNotStopStartUp) {
    hooks.failNotices = true;
    AppWindow window;
    EXPECT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(hooks.calls.last(), "root:setup");
}

TEST_F(BootstrapTest, FirstFrameSetsTheMinimumSizeAndResizesAreStored) {
    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(windowFrameOverhead(), QSize(0, 0));
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.firstFrameDrawn(); }));
    // Qt's minimum size is the content's: the outer minimum is that plus the frame overhead.
    EXPECT_EQ(window.minimumSize(), QSize(500, 281));
    const QSize overhead = windowFrameOverhead();
    window.resize(300, 200);
    EXPECT_GE(window.width(), 500);
    EXPECT_GE(window.height(), 281);
    window.resize(1200, 750);
    // The stored size is the outer one.
    ASSERT_TRUE(test::waitUntil([&] {
        return AppPreferences::instance().savedWindowWidth().value_or(0) == 1200 + overhead.width();
    }));
    EXPECT_EQ(AppPreferences::instance().savedWindowHeight(), 750.0 + overhead.height());
    window.grab().save(test::outputDir() + "/app_window_setup.png");
}

}  // namespace
