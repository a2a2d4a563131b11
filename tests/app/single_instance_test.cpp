// A second start on the data folder of a running instance: it says that the app is already
// running, brings the first window forward, and leaves the first instance's files alone.
#include "app/app_window.h"
#include "app/bootstrap_error_app.h"
#include "app/global_env.h"
#include "app/main_bootstrap.h"
#include "app/startup_hooks.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/startup_error.h"
#include "host/credential_store.h"
#include "host/instance_channel.h"
#include "store/db/database_service.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvane;
using store::DatabaseService;

namespace {

// Start-up as the composition root fills it for the database; the rest does nothing.
class DatabaseHooks final : public StartupHooks {
  public:
    explicit DatabaseHooks(QString directory) : _directory(std::move(directory)) {}
    QStringList calls;
    void openDatabase() override {
        calls << "database";
        try {
            DatabaseService::instance().initAt(_directory);
        } catch (const store::DatabaseLockedError& e) {
            throw StartupError(StartupCause::databaseInUse, e.what());
        }
    }
    QWidget* createAppRoot(bool) override {
        calls << "root";
        return new QLabel(QStringLiteral("app"));
    }

  private:
    QString _directory;
};

// Every file under `dir` with a digest of its bytes and its modification time.
QMap<QString, QString> snapshot(const QString& dir) {
    QMap<QString, QString> out;
    QDir d(dir);
    for (const QFileInfo& info :
         d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(info.absoluteFilePath());
        QByteArray digest;
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        out[info.fileName()] = QString::fromLatin1(digest) + QLatin1Char(' ') +
                               QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

// Whether some other open file description holds the lock of the database in `dir`.
bool lockIsHeld(const QString& dir) {
    const int fd =
        ::open(QFile::encodeName(dir + "/default.db.lock").constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DatabaseService::instance().closeForTests();
        resetAppEnvForTests();
        Logger::resetForTests();
        AppPreferences::instance().resetForTests();
        root = test::freshDir("instance");
        options.credentials = &secrets;
        options.logDirectory = root + "/second-log";
        options.cacheDirectory = root + "/second-cache";
        options.preferencesFile = root + "/second-config/preferences.ini";
        options.version = "1.2.3";
        // Long enough for the checks and photos below; the closing has its own test.
        options.alreadyRunningCloseAfterMs = 60000;
    }
    void TearDown() override {
        DatabaseService::instance().closeForTests();
        Logger::resetForTests();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
        if (first.state() != QProcess::NotRunning) {
            first.terminate();
            first.waitForFinished(5000);
        }
    }
    // The already-running page, checked and photographed.
    void expectTheAlreadyRunningPage(AppWindow& window, const QString& shot) {
        auto* page = qobject_cast<BootstrapErrorApp*>(window.content());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->cause(), StartupCause::databaseInUse);
        EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorTitle")->text(),
                  QString::fromUtf8("Korvane はすでに起動しています。"));
        EXPECT_EQ(page->findChild<QLabel*>("bootstrapErrorDetail")->text(),
                  QString::fromUtf8("起動中のウィンドウをお使いください。"));
        auto* close = page->findChild<QPushButton*>("bootstrapErrorClose");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QString::fromUtf8("閉じる"));
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(QString::fromUtf8("サポート")))
                << label->text().toStdString();
            EXPECT_FALSE(label->text().contains(QString::fromUtf8("失敗")))
                << label->text().toStdString();
        }
        window.resize(800, 450);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitUntil([&] { return window.firstFrameDrawn(); }));
        EXPECT_TRUE(window.grab().save(test::outputDir() + "/" + shot));
    }

    QString root;
    BootstrapOptions options;
    host::MemoryCredentialStore secrets;
    QProcess first;
};

// The real app runs on a data folder; this process then starts on the same one.
TEST_F(SingleInstanceTest, ASecondStartSaysTheAppIsRunningAndBringsTheFirstWindowForward) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", root + "/first/data");
    env.insert("XDG_CONFIG_HOME", root + "/first/config");
    env.insert("XDG_CACHE_HOME", root + "/first/cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(KORVANE_APP_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString data = root + "/first/data/korvane/korvane";
    host::InstanceChannel channel(data);
    const QString firstLog = data + "/app.log";
    const auto forwards = [&] {
        QFile f(firstLog);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("bringing the window forward") : 0;
    };
    // Started: it holds the database and its loop answers a poke. (The system takes a
    // connection as soon as the app listens, before its start-up has ended: the poke waits
    // for the answer, so none is left behind to be answered later.)
    ASSERT_TRUE(
        test::waitUntil([&] { return lockIsHeld(data) && channel.poke(std::chrono::seconds(30)); },
                        std::chrono::seconds(60)))
        << first.readAll().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return forwards() == 1; }, std::chrono::seconds(20)));
    const auto before = snapshot(data);
    ASSERT_TRUE(before.contains("default.db"));
    ASSERT_TRUE(before.contains("default.db.lock"));

    options.dataDirectory = data;
    options.instance = &channel;
    DatabaseHooks hooks(data);
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    EXPECT_TRUE(hooks.calls.isEmpty()) << hooks.calls.join(',').toStdString();
    EXPECT_FALSE(channel.isListening());
    expectTheAlreadyRunningPage(window, "already_running.png");

    // The first window was asked to come forward again and is still there, untouched.
    EXPECT_TRUE(test::waitUntil([&] { return forwards() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(lockIsHeld(data));
    const auto after = snapshot(data);
    for (const QString& name : {QStringLiteral("default.db"), QStringLiteral("default.db.lock")}) {
        EXPECT_EQ(after.value(name), before.value(name)) << name.toStdString();
    }
    for (const QString& name : after.keys())
        EXPECT_FALSE(name.endsWith(".corrupted")) << name.toStdString();
    // This process wrote nothing of its own either.
    EXPECT_FALSE(QFileInfo::exists(options.logDirectory));
    EXPECT_FALSE(QFileInfo::exists(options.preferencesFile));

    // The real program started a second time says so and then ends by itself, with no
    // one to close it: it does not stay on its card until it is killed.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KORVANE_APP_BINARY), {});
    ASSERT_TRUE(second.waitForStarted());
    const bool ended = second.waitForFinished(60000);
    if (!ended) second.kill();
    EXPECT_TRUE(ended) << "the second instance stayed";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(snapshot(data).value("default.db"), before.value("default.db"));

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
}

// The already-running card closes its window on "閉じる" (Enter on the focused button, or a
// click), and by itself once its time is up; a failure's card has no such button.
TEST_F(SingleInstanceTest, TheAlreadyRunningCardClosesOnItsButtonAndByItself) {
    struct Case {
        const char* name;
        bool press;
        int closeAfterMs;
    };
    for (const Case& c : {Case{"pressed", true, 60000}, Case{"time up", false, 200}}) {
        SCOPED_TRACE(c.name);
        AppWindow window;
        auto* page = new BootstrapErrorApp(StartupCause::databaseInUse, nullptr, c.closeAfterMs);
        QObject::connect(page, &BootstrapErrorApp::closeRequested, &window, &QWidget::close,
                         Qt::QueuedConnection);
        window.setContent(page);
        window.resize(800, 450);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* close = page->findChild<QPushButton*>("bootstrapErrorClose");
        ASSERT_NE(close, nullptr);
        if (c.press) {
            EXPECT_TRUE(close->hasFocus());
            QTest::keyClick(close, Qt::Key_Space);
        }
        EXPECT_TRUE(test::waitUntil([&] { return !window.isVisible(); }));
    }
    BootstrapErrorApp failure(StartupCause::diskFull);
    EXPECT_EQ(failure.findChild<QPushButton*>("bootstrapErrorClose"), nullptr);
}

// The first instance is still starting: it holds the database but does not answer yet.
TEST_F(SingleInstanceTest, AHeldDatabaseWithoutAnAnswerIsStillNoFailureAndStaysUntouched) {
    const QString data = root + "/held";
    ASSERT_TRUE(QDir().mkpath(data));
    {
        QFile db(data + "/default.db");
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("whatever the running instance keeps here");
    }
    const int lock = ::open(QFile::encodeName(data + "/default.db.lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto before = snapshot(data);

    host::InstanceChannel channel(data);
    options.dataDirectory = data;
    options.instance = &channel;
    DatabaseHooks hooks(data);
    AppWindow window;
    EXPECT_FALSE(bootstrap(window, hooks, options));
    EXPECT_EQ(hooks.calls, QStringList{"database"});
    EXPECT_FALSE(channel.isListening());
    expectTheAlreadyRunningPage(window, "already_running_held_lock.png");
    EXPECT_EQ(snapshot(data), before);
    EXPECT_FALSE(DatabaseService::instance().isOpen());
    ::close(lock);
}

// The side of the first instance: once started it listens, and a poke brings its
// minimised window back.
TEST_F(SingleInstanceTest, TheRunningInstanceComesForwardWhenPoked) {
    const QString data = root + "/running";
    host::InstanceChannel channel(data);
    options.dataDirectory = data;
    options.instance = &channel;
    DatabaseHooks hooks(data);
    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_TRUE(channel.isListening());
    window.resize(800, 450);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return window.isMinimized(); }));

    int raised = 0;
    QObject::connect(&window, &AppWindow::broughtToFront, [&] { ++raised; });
    std::atomic<int> answered{-1};
    // Another process would do the same; a thread keeps this one's event loop free to answer.
    std::thread second([&] { answered = host::InstanceChannel(data).poke() ? 1 : 0; });
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() >= 0; }));
    second.join();
    EXPECT_EQ(answered.load(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return raised == 1; }));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // Nothing but the request is answered.
    QLocalSocket stranger;
    stranger.connectToServer(channel.serverName());
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write("open /etc/passwd\n");
    stranger.flush();
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(stranger.readAll().isEmpty());
}

// Connections that never send a request are not held without end, nor in any number: the
// channel keeps at most its cap (the oldest make room for new ones), closes each at its
// idle limit, and a poke among them is still answered.
TEST_F(SingleInstanceTest, TheInstanceSocketCapsAndClosesIdleConnections) {
    const QString data = root + "/flooded";
    ASSERT_TRUE(QDir().mkpath(data));
    host::InstanceChannel channel(data);
    ASSERT_TRUE(channel.listen());
    int raised = 0;
    QObject::connect(&channel, &host::InstanceChannel::raiseRequested, [&] { ++raised; });
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(channel.serverName());
        ASSERT_TRUE(s->waitForConnected(1000)) << i;
        idle.push_back(std::move(s));
        QCoreApplication::processEvents();  // taken (and the oldest let go) as they come
    }
    ASSERT_TRUE(test::waitUntil([&] { return channel.connectionCount() > 0; }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_LE(channel.connectionCount(), host::InstanceChannel::kMaxConnections);

    std::atomic<int> answered{-1};
    std::thread second([&] { answered = host::InstanceChannel(data).poke() ? 1 : 0; });
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() >= 0; }));
    second.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return raised == 1; }));

    // The idle ones are all let go at their limit.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return channel.connectionCount() == 0 &&
                   std::all_of(idle.begin(), idle.end(), [](const auto& s) {
                       return s->state() == QLocalSocket::UnconnectedState;
                   });
        },
        std::chrono::milliseconds(host::InstanceChannel::kIdleLimitMs * 5)));
}

// A socket left behind by an instance that died does not keep the next one from listening,
// and a poke on it finds no one.
TEST_F(SingleInstanceTest, ALeftoverSocketOfADeadInstanceIsNoInstance) {
    const QString data = root + "/dead";
    host::InstanceChannel channel(data);
    {
        // What a crash leaves: a bound socket file that no one listens on.
        QString path = channel.serverName();
        if (!path.startsWith('/')) path = QDir::tempPath() + "/" + path;
        const QByteArray name = QFile::encodeName(path);
        ASSERT_LT(static_cast<size_t>(name.size()), sizeof(sockaddr_un::sun_path));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
            << std::strerror(errno);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(host::InstanceChannel(data).poke(std::chrono::milliseconds(200)));
    options.dataDirectory = data;
    options.instance = &channel;
    DatabaseHooks hooks(data);
    AppWindow window;
    ASSERT_TRUE(bootstrap(window, hooks, options));
    EXPECT_TRUE(channel.isListening());
    EXPECT_EQ(hooks.calls, (QStringList{"database", "root"}));
}

// The socket is the user's alone: in the runtime folder (the user's own, entered by no one
// else) it is bound in place and left readable and writable by its owner only, and it answers
// a poke. No folder is left beside it.
TEST_F(SingleInstanceTest, TheInstanceSocketIsTheUsersAlone) {
    const QString data = root + "/private";
    ASSERT_TRUE(QDir().mkpath(data));
    host::InstanceChannel channel(data);
    const QString path = channel.serverName();
    ASSERT_TRUE(path.startsWith('/')) << qPrintable(path);
    const QString folder = QFileInfo(path).path();
    struct stat dir {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &dir), 0);
    ASSERT_EQ(dir.st_mode & 077, 0u) << "the runtime folder is open to others";
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);

    ASSERT_TRUE(channel.listen());
    struct stat sock {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &sock), 0);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_uid, ::getuid());
    EXPECT_EQ(sock.st_mode & 0777, 0600u);
    QStringList added = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    for (const QString& name : before) added.removeAll(name);
    EXPECT_EQ(added, QStringList{QFileInfo(path).fileName()});

    std::atomic<int> answered{-1};
    std::thread second([&] { answered = host::InstanceChannel(data).poke() ? 1 : 0; });
    ASSERT_TRUE(test::waitUntil([&] { return answered.load() >= 0; }));
    second.join();
    EXPECT_EQ(answered.load(), 1);
}

TEST(InstanceChannelTest, OneNamePerDataFolder) {
    const QString a = test::freshDir("names");
    EXPECT_EQ(host::InstanceChannel::serverNameFor(a),
              host::InstanceChannel::serverNameFor(a + "/"));
    EXPECT_EQ(host::InstanceChannel::serverNameFor(a),
              host::InstanceChannel::serverNameFor(a + "/x/.."));
    EXPECT_NE(host::InstanceChannel::serverNameFor(a),
              host::InstanceChannel::serverNameFor(a + "-other"));
}

}  // namespace
