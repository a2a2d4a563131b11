#include "core/logger.h"

#include "core/native_log_channel.h"
#include "core/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace korvane {

namespace {

struct LoggerState {
    bool initialised = false;
    QString path;           // empty until init
    QByteArray nativePath;  // path in the file system's encoding
    int fd = -1;
    std::deque<QByteArray> queue;
    bool drainScheduled = false;
    bool openFailureSaid = false;  // until the file opens again
    host::NativeLogChannel* native = nullptr;
};

// The process has one logger; its state lives here, reached only through Logger.
LoggerState& state() {
    static LoggerState s;
    return s;
}

// Outside texts end up in messages (titles, addresses, server replies): a line break in
// them must not start a line that looks like one of ours.
QString escapeBreaks(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

void closeFile(LoggerState& s) {
    if (s.fd >= 0) {
        ::close(s.fd);
        s.fd = -1;
    }
}

QByteArray rotatedName(const QByteArray& base, int i) { return base + '.' + QByteArray::number(i); }

bool exists(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0;
}

void rotateIfNeeded(LoggerState& s) {
    struct stat st {};
    if (::stat(s.nativePath.constData(), &st) != 0) {
        // The file is gone (first write, or removed under us): the next write creates it.
        closeFile(s);
        return;
    }
    if (st.st_size <= Logger::kRotateThreshold) return;
    for (int i = Logger::kKeptFiles - 1; i >= 1; --i) {
        const QByteArray from = rotatedName(s.nativePath, i);
        if (exists(from)) {
            const QByteArray to = rotatedName(s.nativePath, i + 1);
            ::unlink(to.constData());
            ::rename(from.constData(), to.constData());
        }
    }
    const QByteArray first = rotatedName(s.nativePath, 1);
    ::unlink(first.constData());
    ::rename(s.nativePath.constData(), first.constData());
    closeFile(s);
}

// A log file that cannot be opened (a folder in its place, a full or read-only disk) loses
// its lines; that is said once, where it can still be read: on standard error and in the
// native log (the journal), which get every line anyway.
void sayOpenFailure(LoggerState& s, int error) {
    if (s.openFailureSaid) return;
    s.openFailureSaid = true;
    const QString message =
        QStringLiteral(
            "the log file cannot be opened (%1); its lines go only to the journal "
            "until it can: %2")
            .arg(QString::fromLocal8Bit(std::strerror(error)), s.path);
    const QString line = Logger::formatLine(QStringLiteral("E"), message, QStringLiteral("Logger"),
                                            QStringLiteral("Logger"), QDateTime::currentDateTime());
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (s.native != nullptr) s.native->log(QStringLiteral("E"), line);
}

void writeLine(LoggerState& s, const QByteArray& line) {
    rotateIfNeeded(s);
    if (s.fd < 0) {
        s.fd = ::open(s.nativePath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                      private_files::kFileMode);
        if (s.fd < 0) {
            sayOpenFailure(s, errno);
            return;  // the line is lost; the next one tries again
        }
        s.openFailureSaid = false;
    }
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(s.fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            closeFile(s);
            return;
        }
        data += n;
        left -= n;
    }
}

void drain() {
    LoggerState& s = state();
    s.drainScheduled = false;
    while (!s.queue.empty()) {
        QByteArray line = std::move(s.queue.front());
        s.queue.pop_front();
        if (!s.path.isEmpty()) writeLine(s, line);
    }
}

}  // namespace

void Logger::init() {
    if (state().initialised) return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) throw std::runtime_error("the application data directory is unknown");
    initAt(dir);
}

void Logger::initAt(const QString& directory) {
    LoggerState& s = state();
    if (s.initialised) return;
    // The log names addresses, tuners and times of use: owner-only, like every file of
    // the app. Files left open by an older version are tightened here.
    private_files::securePrivateDirectory(directory);
    s.path = directory + QStringLiteral("/app.log");
    s.nativePath = QFile::encodeName(s.path);
    s.initialised = true;
}

void Logger::trace(const QString& message, const QString& category, std::source_location caller) {
    _log(QStringLiteral("T"), message, category, caller);
}

void Logger::e(const QString& message, const QString& category, const QString& /*error*/,
               const QString& /*stackTrace*/, std::source_location caller) {
    _log(QStringLiteral("E"), message, category, caller);
}

void Logger::setNativeLog(host::NativeLogChannel* sink) { state().native = sink; }

void Logger::flush() { drain(); }

QString Logger::logFilePath() { return state().path; }

QString Logger::formatLine(const QString& level, const QString& message, const QString& category,
                           const QString& caller, const QDateTime& now) {
    QString line;
    line.reserve(64 + message.size());
    line += QLatin1String("[jp.dovrel.korvane2] [");
    line += now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
    line += QLatin1String("][");
    line += level;
    line += QLatin1String("][");
    line += category.isEmpty() ? QStringLiteral("NC") : escapeBreaks(category);
    line += QLatin1String("][");
    line += caller.isEmpty() ? QStringLiteral("Unknown") : caller;
    line += QLatin1Char(']');
    line += escapeBreaks(message);
    return line;
}

QString Logger::callerName(const char* functionName) {
    if (functionName == nullptr || *functionName == '\0') return {};
    const std::string_view f(functionName);
    // The parameter list of the named function is the first '(' outside template brackets.
    int angle = 0;
    size_t paren = std::string_view::npos;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '<') {
            ++angle;
        } else if (c == '>') {
            --angle;
        } else if (c == '(' && angle == 0) {
            // "operator()" names a call operator; its own parameters follow.
            if (i >= 8 && f.substr(i - 8, 8) == "operator" && i + 1 < f.size() && f[i + 1] == ')') {
                ++i;
                continue;
            }
            paren = i;
            break;
        }
    }
    std::string_view head = paren == std::string_view::npos ? f : f.substr(0, paren);
    // Drop the return type: the name starts after the last space outside template brackets.
    angle = 0;
    size_t start = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '<')
            ++angle;
        else if (c == '>')
            --angle;
        else if (c == ' ' && angle == 0)
            start = i + 1;
    }
    std::string_view name = head.substr(start);
    std::string cleaned(name);
    for (size_t at; (at = cleaned.find("{anonymous}::")) != std::string::npos;)
        cleaned.erase(at, 13);
    name = cleaned;
    // Leading namespaces (lower-case by our convention) say nothing the class does not.
    while (true) {
        const size_t sep = name.find("::");
        if (sep == std::string_view::npos || sep == 0) break;
        const char first = name[0];
        if (!(first >= 'a' && first <= 'z')) break;
        name.remove_prefix(sep + 2);
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void Logger::resetForTests() {
    drain();
    LoggerState& s = state();
    closeFile(s);
    s.initialised = false;
    s.path.clear();
    s.nativePath.clear();
    s.queue.clear();
    s.openFailureSaid = false;
}

void Logger::_log(const QString& level, const QString& message, const QString& category,
                  const std::source_location& caller) {
    const QString line = formatLine(level, message, category, callerName(caller.function_name()),
                                    QDateTime::currentDateTime());
    // The guide's writer thread logs too: its lines are handed to the event loop, which alone
    // touches the sinks.
    if (auto* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [level, line] {
                LoggerState& s = state();
                if (s.native != nullptr) s.native->log(level, line);
                _enqueueWrite(line);
            },
            Qt::QueuedConnection);
        return;
    }
    LoggerState& s = state();
    if (s.native != nullptr) s.native->log(level, line);
    _enqueueWrite(line);
}

void Logger::_enqueueWrite(const QString& line) {
    LoggerState& s = state();
    if (s.path.isEmpty()) return;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    s.queue.push_back(std::move(bytes));
    if (s.drainScheduled) return;
    if (auto* app = QCoreApplication::instance()) {
        s.drainScheduled = true;
        QMetaObject::invokeMethod(app, &drain, Qt::QueuedConnection);
    } else {
        drain();
    }
}

}  // namespace korvane
