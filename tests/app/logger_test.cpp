/*
 * Exercises the logger through its static interface: a call formats one line, hands it to the
 * native log and, once initAt has named a folder, queues it for app.log there. The file write
 * happens later on the event loop, so tests call flush, or wait, before they read the file. Logger
 * state is process-wide; the fixture resets it around each test and gives it a fresh folder and an
 * in-memory native log. Rotation, write failures and file modes are checked on real files.
 */
#include "core/logger.h"
#include "host/native_log.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace korvane;

namespace {

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Logger::resetForTests();
        dir = test::freshDir("log");
        Logger::setNativeLog(&native);
    }
    // The logger keeps a pointer to the fixture's native member, so it must be detached here,
    // before the fixture and that member are destroyed.
    void TearDown() override {
        Logger::resetForTests();
        Logger::setNativeLog(nullptr);
    }
    QByteArray read(const QString& name) {
        QFile f(dir + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString dir;
    host::MemoryNativeLog native;
};

struct Widget {
    static void report() { Logger::trace("from a member", "Cat"); }
};

TEST_F(LoggerTest, LineFormatHasPrefixTimeLevelCategoryCallerMessage) {
    Logger::initAt(dir);
    Logger::trace("App Start", "FlightRecorder");
    Logger::e("went wrong", {}, "error object", "stack");
    Widget::report();
    Logger::flush();
    const QStringList lines = QString::fromUtf8(read("app.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Captures 1 to 4 are level, category, caller and message; a call without a category, like
    // Logger::e here, is written as NC.
    const QRegularExpression re(
        R"(^\[jp\.dovrel\.korvane2\] \[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]\[(T|E)\]\[([^\]]*)\]\[([^\]]*)\](.*)$)");
    const auto m0 = re.match(lines[0]);
    ASSERT_TRUE(m0.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m0.captured(1), "T");
    EXPECT_EQ(m0.captured(2), "FlightRecorder");
    EXPECT_EQ(m0.captured(4), "App Start");
    const auto m1 = re.match(lines[1]);
    ASSERT_TRUE(m1.hasMatch());
    EXPECT_EQ(m1.captured(1), "E");
    EXPECT_EQ(m1.captured(2), "NC");
    EXPECT_EQ(m1.captured(4), "went wrong");  // error and stack trace are not written
    const auto m2 = re.match(lines[2]);
    ASSERT_TRUE(m2.hasMatch());
    EXPECT_EQ(m2.captured(3), "Widget::report");
    // The native log gets the same lines.
    ASSERT_EQ(native.lines().size(), 3);
    EXPECT_EQ(native.lines()[0], lines[0]);
    EXPECT_EQ(native.levels()[1], "E");
}

// The caller is cut out of a full function signature: return type, namespaces and arguments go,
// the enclosing class stays, and a lambda counts as the function around it. The template row is
// the hard one, since its argument list holds a comma, spaces and a :: that must not be taken for
// separators.
TEST_F(LoggerTest, CallerNames) {
    const struct {
        const char* function;
        const char* expected;
    } cases[] = {
        {"void korvane::app::bootstrap()", "bootstrap"},
        {"static void korvane::Logger::trace(const QString&)", "Logger::trace"},
        {"korvane::store::DatabaseService::DatabaseService()", "DatabaseService::DatabaseService"},
        {"std::vector<int> korvane::Foo<std::pair<int, int> >::bar(int) const",
         "Foo<std::pair<int, int> >::bar"},
        {"korvane::Foo::run()::<lambda()>", "Foo::run"},
        {"bool korvane::Foo::operator()(int)", "Foo::operator()"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::callerName(c.function).toStdString(), c.expected) << c.function;
    }
    EXPECT_TRUE(Logger::formatLine("T", "m", "", "", QDateTime::currentDateTime())
                    .contains("][NC][Unknown]m"));
}

TEST_F(LoggerTest, OutsideTextCannotForgeLines) {
    Logger::initAt(dir);
    // Message and category both hold a line break that would start a line of its own. The logger
    // writes it as a backslash and an n, so the one real line feed left is the end of the entry.
    Logger::trace("title\n[jp.dovrel.korvane2] [2026/01/01 00:00:00.000][E][X][Y]forged\r", "a\nb");
    Logger::flush();
    const QByteArray bytes = read("app.log");
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.contains("title\\n[jp.dovrel.korvane2]"));
    EXPECT_TRUE(bytes.contains("[a\\nb]"));
}

TEST_F(LoggerTest, LinesBeforeInitReachOnlyTheNativeLog) {
    Logger::trace("early");
    Logger::initAt(dir);
    Logger::trace("late");
    Logger::flush();
    EXPECT_EQ(native.lines().size(), 2);
    EXPECT_FALSE(read("app.log").contains("early"));
    EXPECT_TRUE(read("app.log").contains("late"));
}

// The size is checked before a line is written and has to be above the limit: a file of exactly
// kRotateThreshold bytes still takes the line, which pushes it past, and the next line moves it to
// app.log.1. The test fills the file itself after initAt, so the size must come from the disk, not
// from a running count of logged bytes.
TEST_F(LoggerTest, RotatesOnlyPastTheExactThreshold) {
    Logger::initAt(dir);
    write("app.log", QByteArray(Logger::kRotateThreshold, 'x'));
    Logger::trace("at the threshold");
    Logger::flush();
    EXPECT_FALSE(QFile::exists(dir + "/app.log.1"));
    EXPECT_GT(QFileInfo(dir + "/app.log").size(), Logger::kRotateThreshold);

    // Now one line past it: the next line starts a new file.
    Logger::trace("starts the new file");
    Logger::flush();
    ASSERT_TRUE(QFile::exists(dir + "/app.log.1"));
    EXPECT_TRUE(read("app.log.1").endsWith("at the threshold\n"));
    const QByteArray current = read("app.log");
    EXPECT_EQ(current.count('\n'), 1);
    EXPECT_TRUE(current.endsWith("starts the new file\n"));
}

TEST_F(LoggerTest, RotationShiftsTheOldFilesAndDropsTheOldest) {
    Logger::initAt(dir);
    write("app.log", QByteArray(Logger::kRotateThreshold + 1, 'c'));
    write("app.log.1", "one");
    write("app.log.2", "two");
    write("app.log.3", "three");
    Logger::trace("new");
    Logger::flush();
    EXPECT_EQ(read("app.log.3"), "two");
    EXPECT_EQ(read("app.log.2"), "one");
    EXPECT_EQ(read("app.log.1").size(), Logger::kRotateThreshold + 1);
    EXPECT_TRUE(read("app.log").endsWith("new\n"));
}

// A missing app.log.1 must not stop the shift: 2 still becomes 3, and nothing takes the place of
// 2.
TEST_F(LoggerTest, RotationWithAGapInTheHistory) {
    Logger::initAt(dir);
    write("app.log", QByteArray(Logger::kRotateThreshold + 1, 'c'));
    write("app.log.2", "two");
    Logger::trace("new");
    Logger::flush();
    EXPECT_EQ(read("app.log.3"), "two");
    EXPECT_FALSE(QFile::exists(dir + "/app.log.2"));
    EXPECT_EQ(read("app.log.1").size(), Logger::kRotateThreshold + 1);
}

TEST_F(LoggerTest, WriteFailuresAreIgnoredAndLaterLinesStillWritten) {
    Logger::initAt(dir);
    // A directory in place of the file: the line is lost, nothing throws.
    QDir().mkpath(dir + "/app.log");
    Logger::trace("lost");
    // The flush makes the write happen while the directory is still in the way; without it the
    // queued line could be written after the removal.
    Logger::flush();
    QDir(dir + "/app.log").removeRecursively();
    Logger::trace("kept");
    Logger::flush();
    EXPECT_TRUE(read("app.log").contains("kept"));
    EXPECT_FALSE(read("app.log").contains("lost"));
}

// Standard error, caught in a file while `run` runs.
QByteArray stderrOf(const std::function<void()>& run) {
    const QString path = test::freshDir("stderr") + "/stderr.txt";
    // Text buffered before the swap belongs to the real standard error, so it is pushed out first;
    // the flush after run does the same for the file.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A log file that cannot be opened loses its lines: said once on standard error and in
// the journal, not at every line; once it opens again, lines reach it again.
TEST_F(LoggerTest, ALogFileThatCannotBeOpenedIsSaidOnceOnStandardErrorAndInTheJournal) {
    Logger::initAt(dir);
    QDir().mkpath(dir + "/app.log");
    const QByteArray said = stderrOf([] {
        for (int i = 0; i < 5; ++i) {
            Logger::trace(QStringLiteral("line %1").arg(i));
            // Flushing inside the loop makes each line a separate attempt to open the file, so
            // five failures stand against one notice.
            Logger::flush();
        }
    });
    EXPECT_EQ(said.count("cannot be opened"), 1) << said.constData();
    EXPECT_TRUE(said.contains("app.log"));
    EXPECT_EQ(native.lines().filter("cannot be opened").size(), 1);
    // Every line still reached the journal.
    EXPECT_EQ(native.lines().filter(QRegularExpression("line [0-4]$")).size(), 5);

    QDir(dir + "/app.log").removeRecursively();
    Logger::trace("kept");
    Logger::flush();
    EXPECT_TRUE(read("app.log").contains("kept"));
}

TEST_F(LoggerTest, WritesRunOnTheEventLoopInCallOrder) {
    Logger::initAt(dir);
    for (int i = 0; i < 100; ++i) Logger::trace(QString::number(i));
    // Not yet written: the calls returned before touching the disk.
    EXPECT_TRUE(read("app.log").isEmpty());
    test::waitUntil([&] { return read("app.log").count('\n') == 100; });
    const QStringList lines = QString::fromUtf8(read("app.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 100);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(lines[i].endsWith("]" + QString::number(i)));
}

}  // namespace

namespace {

// Gives 0 when the entry is missing, which equals neither expected mode, so a missing file fails
// the check. The mask keeps the permission, set-id and sticky bits and drops the file type.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The log names addresses, tuners and times of use: nobody else may read it, including what
// an older version left readable.
TEST_F(LoggerTest, LogFolderAndFilesAreOwnerOnly) {
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case& c : {Case{"fresh folder", false}, Case{"folder left open", true}}) {
        SCOPED_TRACE(c.name);
        Logger::resetForTests();
        const QString logDir = test::freshDir("log-modes") + "/logs";
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(logDir));
            ::chmod(QFile::encodeName(logDir).constData(), 0755);
            for (const QString& name : {QString("app.log"), QString("app.log.1")}) {
                QFile f(logDir + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("[old line]\n");
                f.close();
                ::chmod(QFile::encodeName(f.fileName()).constData(), 0644);
            }
        }
        Logger::initAt(logDir);
        Logger::trace("a line");
        Logger::flush();
        EXPECT_EQ(modeOf(logDir), 0700u);
        EXPECT_EQ(modeOf(logDir + "/app.log"), 0600u);
        if (c.existing) {
            // The older numbered file has to be tightened although nothing is rotated here.
            EXPECT_EQ(modeOf(logDir + "/app.log.1"), 0600u);
        }
    }
}

}  // namespace
