#include "app/app_root.h"
#include "app/app_window.h"
#include "app/bootstrap_error_app.h"
#include "app/global_env.h"
#include "app/main_bootstrap.h"
#include "app/startup_hooks.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "host/credential_store.h"
#include "host/instance_channel.h"
#include "host/native_log.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvane;

namespace {

class RecordingHooks final : public StartupHooks {
  public:
    QStringList calls;
    bool failDatabase = false;
    bool failNotices = false;
    std::function<void()> database;  // what opening the database does, when set
    std::function<void()> root;      // runs when the app root is asked for, when set
    void openDatabase() override {
        calls << "database";
        if (failDatabase) throw std::runtime_error("disk on fire");
        if (database) database();
    }
    // With `splitOpen`, the open is started and awaited as two steps, as the app does.
    bool splitOpen = false;
    std::function<void()> awaited;  // runs when the open is awaited, when set
    void startOpeningDatabase() override {
        if (!splitOpen) return StartupHooks::startOpeningDatabase();
        calls << "database:start";
    }
    void awaitDatabase() override {
        if (!splitOpen) return;
        calls << "database:await";
        if (awaited) awaited();
    }
    void addCustomLicenses() override { calls << "licences"; }
    // What the first screen was told to ready, and whether any frame had been drawn by then.
    std::optional<bool> firstScreenSkipsSetup;
    bool framedBeforeFirstScreen = false;
    AppWindow* window = nullptr;
    void prepareFirstScreen(bool skipSetup) override {
        firstScreenSkipsSetup = skipSetup;
        framedBeforeFirstScreen = window != nullptr && window->firstFrameDrawn();
    }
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
        if (root) root();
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
    EXPECT_EQ(hooks.calls, (QStringList{"database", "licences", "cloud", "clearAuthGroup",
                                        "notices", "activate", "root:setup"}));
    auto* root = qobject_cast<AppRoot*>(window.content());
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->skipSetup());
    EXPECT_EQ(window.size(), QSize(900, 600));  // nothing stored: no restore
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("[T][FlightRecorder][_runBootstrap]App Start"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("]App version: 1.2.3+45 (git:abcdef12)"))
        << lines[1].toStdString();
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

// With the launch frame the window is up, at its restored size and in the theme's
// background, before the app root is built; the content's own first frame is told once, after
// the window's.
TEST_F(BootstrapTest, TheLaunchFrameIsUpBeforeTheRootAndTheContentFrameIsToldAfterIt) {
    storePrefs({{"window_width", 1000.0}, {"window_height", 640.0}});
    options.launchFrame = true;
    AppWindow window;
    QStringList frames;
    QObject::connect(&window, &AppWindow::firstFrameDrawnSignal, [&] { frames << "window"; });
    QObject::connect(&window, &AppWindow::contentFrameDrawnSignal, [&] { frames << "content"; });
    hooks.database = [&] { EXPECT_FALSE(window.isVisible()); };
    QImage launch;
    hooks.root = [&] {
        EXPECT_TRUE(window.isVisible());
        // The restored size is the outer one: the launch frame already knows the frame.
        EXPECT_EQ(window.frameGeometry().size(), QSize(1000, 640));
        // The offscreen display maps at once: the bare frame is drawn before the root exists.
        EXPECT_TRUE(window.firstFrameDrawn());
        EXPECT_FALSE(window.contentFrameDrawn());
        launch = window.grab().toImage();
    };
    ASSERT_TRUE(bootstrap(window, hooks, options));
    ASSERT_FALSE(launch.isNull());
    const QColor background = themeAt(0).scaffoldBackground;
    const QPoint far(launch.width() - 3, launch.height() - 3);
    for (const QPoint p : {QPoint(2, 2), QPoint(500, 320), far})
        EXPECT_EQ(launch.pixelColor(p).rgb(), background.rgb()) << p.x() << "," << p.y();
    launch.save(test::outputDir() + "/app_window_launch_frame.png");
    ASSERT_TRUE(test::waitUntil([&] { return window.contentFrameDrawn(); }));
    QTest::qWait(50);  // anything still queued has been told
    EXPECT_EQ(frames, (QStringList{"window", "content"}));
    window.grab().save(test::outputDir() + "/app_window_after_launch_frame.png");
}

// Without it (tests, and content set before the window shows) one paint is both frames.
TEST_F(BootstrapTest, ContentShownWithTheWindowIsOneFrameToldTwiceInOrder) {
    AppWindow window;
    QStringList frames;
    QObject::connect(&window, &AppWindow::firstFrameDrawnSignal, [&] { frames << "window"; });
    QObject::connect(&window, &AppWindow::contentFrameDrawnSignal, [&] { frames << "content"; });
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_FALSE(window.isVisible());
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.contentFrameDrawn(); }));
    // A later content (the app reset's new root) is no new first frame.
    window.setContent(new QLabel(QStringLiteral("next")));
    QTest::qWait(50);  // anything still queued has been told
    EXPECT_EQ(frames, (QStringList{"window", "content"}));
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

void makeFile(const QString& path, unsigned mode) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The fallback screen keeps its two lines and, when the failure says why, adds the cause in
// plain words under them. Each case leaves a screenshot in the test output folder.
TEST_F(BootstrapTest, FallbackScreenSaysTheCauseInPlainWords) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString cause;  // empty: no cause line
    };
    const QString full = QString::fromUtf8("ディスクの空き容量が足りません");
    const QString notWritable = QString::fromUtf8("データを保存するフォルダーに書き込めません");
    const std::vector<Case> cases = {
        {"disk_full",
         [this] {
             hooks.database = [] {
                 throw std::system_error(ENOSPC, std::generic_category(), "write");
             };
         },
         full},
        {"data_folder_blocked",
         [this] {
             options.dataDirectory = dir + "/db";
             makeFile(options.dataDirectory, 0644);  // a file where the folder should be
         },
         notWritable},
        {"log_folder_blocked", [this] { makeFile(options.logDirectory, 0644); }, notWritable},
        {"unknown", [this] { hooks.failDatabase = true; }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options = BootstrapOptions{};
        hooks.calls.clear();
        hooks.failDatabase = false;
        hooks.database = nullptr;
        SetUp();
        c.arrange();
        AppWindow window;
        EXPECT_FALSE(bootstrap(window, hooks, options));
        auto* fallback = qobject_cast<BootstrapErrorApp*>(window.content());
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->findChild<QLabel*>("bootstrapErrorTitle")->text(),
                  QString::fromUtf8("アプリの起動に失敗しました。"));
        EXPECT_EQ(fallback->findChild<QLabel*>("bootstrapErrorDetail")->text(),
                  QString::fromUtf8("サポートまでご連絡ください。"));
        auto* why = fallback->findChild<QLabel*>("bootstrapErrorCause");
        if (c.cause.isEmpty()) {
            EXPECT_EQ(why, nullptr);
        } else {
            ASSERT_NE(why, nullptr);
            EXPECT_TRUE(why->text().contains(c.cause)) << why->text().toStdString();
        }
        window.resize(800, 450);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitUntil([&] { return window.firstFrameDrawn(); }));
        if (why != nullptr) {
            EXPECT_GT(why->geometry().top(),
                      fallback->findChild<QLabel*>("bootstrapErrorDetail")->geometry().bottom());
            EXPECT_TRUE(why->isVisible());
        }
        EXPECT_TRUE(window.grab().save(test::outputDir() + "/bootstrap_error_" + c.name + ".png"));
        TearDown();
    }
}

// Another instance holding the database is no failure of this one: the page says that
// the app is already running, without asking the user to call support.
TEST_F(BootstrapTest, ADatabaseInUseSaysTheAppIsAlreadyRunning) {
    hooks.database = [] {
        throw StartupError(StartupCause::databaseInUse,
                           "the database is in use by another process");
    };
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    auto* page = qobject_cast<BootstrapErrorApp*>(window.content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorTitle")->text(),
              QString::fromUtf8("Korvane はすでに起動しています。"));
    EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorDetail")->text(),
              QString::fromUtf8("起動中のウィンドウをお使いください。"));
    EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorCause"), nullptr);
    EXPECT_EQ(hooks.calls, QStringList{"database"});
}

// The database opens while the launch frame is drawn, and the steps after it wait for it.
TEST_F(BootstrapTest, TheDatabaseOpensWhileTheLaunchFrameIsDrawn) {
    storePrefs({{"window_width", 1000.0}, {"window_height", 640.0}});
    options.launchFrame = true;
    hooks.splitOpen = true;
    AppWindow window;
    hooks.awaited = [&] {
        EXPECT_TRUE(window.firstFrameDrawn());
        EXPECT_EQ(hooks.calls, (QStringList{"database:start", "database:await"}));
    };
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(hooks.calls, (QStringList{"database:start", "database:await", "licences", "cloud",
                                        "clearAuthGroup", "notices", "activate", "root:setup"}));
}

// The first screen can be readied from as soon as the preferences say which root comes: before
// the launch frame, with the same answer the root is made with.
TEST_F(BootstrapTest, TheFirstScreenIsToldWhichRootComesBeforeTheLaunchFrame) {
    storePrefs({{"skipSetup", true}});
    options.launchFrame = true;
    AppWindow window;
    hooks.window = &window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(hooks.firstScreenSkipsSetup, true);
    EXPECT_FALSE(hooks.framedBeforeFirstScreen);
    EXPECT_TRUE(hooks.calls.contains("root:shell"));
}

// An open that failed stops start-up where it is awaited, before this instance takes the
// later starts on the data folder.
TEST_F(BootstrapTest, AFailedOpenStopsStartUpWhereItIsAwaited) {
    options.launchFrame = true;
    hooks.splitOpen = true;
    hooks.awaited = [] {
        throw StartupError(StartupCause::databaseInUse,
                           "the database is in use by another process");
    };
    host::InstanceChannel instance(dir + "/instance");
    options.instance = &instance;
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    auto* page = qobject_cast<BootstrapErrorApp*>(window.content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorTitle")->text(),
              QString::fromUtf8("Korvane はすでに起動しています。"));
    EXPECT_EQ(hooks.calls, (QStringList{"database:start", "database:await"}));
    EXPECT_FALSE(instance.isListening());
}

// The database's folder, what an older version left in it, the files the database makes on
// first open, and the cache are all owner-only after start-up. Links are left alone.
TEST_F(BootstrapTest, DataFolderAndCacheAreOwnerOnly) {
    options.dataDirectory = dir + "/db";
    options.cacheDirectory = dir + "/cache";
    ASSERT_TRUE(QDir().mkpath(options.dataDirectory + "/thumbs"));
    ::chmod(QFile::encodeName(options.dataDirectory).constData(), 0755);
    ::chmod(QFile::encodeName(options.dataDirectory + "/thumbs").constData(), 0775);
    makeFile(options.dataDirectory + "/korvane.db-old", 0644);
    makeFile(options.dataDirectory + "/thumbs/a.png", 0666);
    const QString outside = dir + "/outside.txt";
    makeFile(outside, 0644);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(options.dataDirectory + "/link").constData()),
              0);
    const QString made = options.dataDirectory + "/korvane.db";
    hooks.database = [made] { makeFile(made, 0644); };  // as the database library does

    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_EQ(modeOf(options.dataDirectory), 0700u);
    EXPECT_EQ(modeOf(options.dataDirectory + "/thumbs"), 0700u);
    EXPECT_EQ(modeOf(options.dataDirectory + "/korvane.db-old"), 0600u);
    EXPECT_EQ(modeOf(options.dataDirectory + "/thumbs/a.png"), 0600u);
    EXPECT_EQ(modeOf(made), 0600u);
    EXPECT_EQ(modeOf(outside), 0644u);
    EXPECT_EQ(modeOf(options.cacheDirectory), 0700u);
    Logger::flush();
    EXPECT_EQ(modeOf(options.logDirectory), 0700u);
    EXPECT_EQ(modeOf(options.logDirectory + "/app.log"), 0600u);
    EXPECT_EQ(modeOf(options.preferencesFile), 0600u);
}

}  // namespace
