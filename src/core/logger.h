#pragma once

#include <QDateTime>
#include <QString>

#include <source_location>

namespace korvane::host {
class NativeLogChannel;
}

namespace korvane {

// The one logging facility of the process. Every call formats one line at once and hands it
// to two sinks: the host's native log and the rotating file `app.log` in the application
// data directory. Logging never throws; file writes run in call order on the event loop and
// a line that cannot be written is dropped. A line logged on another thread is formatted
// there and handed to the event loop.
class Logger final {
  public:
    Logger() = delete;

    static constexpr qint64 kRotateThreshold = 0x4FFFFF;
    static constexpr int kKeptFiles = 3;  // app.log.1 to app.log.3

    // Resolves the application data directory and opens the log there. Later calls do
    // nothing. Throws std::runtime_error when the directory cannot be resolved, and
    // StartupError when it cannot be created or made owner-only (0700, its files 0600).
    static void init();
    // As init, in a given directory.
    static void initAt(const QString& directory);

    static void trace(const QString& message, const QString& category = {},
                      std::source_location caller = std::source_location::current());
    // `error` and `stackTrace` are accepted for the caller's convenience and not written:
    // a caller that wants the error's text in the log puts it into the message.
    static void e(const QString& message, const QString& category = {}, const QString& error = {},
                  const QString& stackTrace = {},
                  std::source_location caller = std::source_location::current());

    // The native sink. Not owned; null sends nothing to the native log.
    static void setNativeLog(host::NativeLogChannel* sink);

    // Writes every queued line now. The app calls it before it exits; tests call it to read
    // the file.
    static void flush();

    [[nodiscard]] static QString logFilePath();

    // The parts of the line, for tests and for the benchmark.
    [[nodiscard]] static QString formatLine(const QString& level, const QString& message,
                                            const QString& category, const QString& caller,
                                            const QDateTime& now);
    [[nodiscard]] static QString callerName(const char* functionName);

    // Forgets the file and the queue; tests start each case from a clean logger.
    static void resetForTests();

  private:
    static void _log(const QString& level, const QString& message, const QString& category,
                     const std::source_location& caller);
    static void _enqueueWrite(const QString& line);
};

}  // namespace korvane
