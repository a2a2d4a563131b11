#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace korvane::host {

// The desktop host's native log, reached on the channel "jp.dovrel.korvane2/native_log".
// Its one method "log" takes the formatted line and its level; it never fails towards the
// caller: a sink that cannot write drops the line.
class NativeLogChannel {
public:
    virtual ~NativeLogChannel() = default;
    virtual void log(const QString& level, const QString& message) = 0;
};

// Linux layer: the system journal through syslog(3). When KORVANE_LOG_STDERR is set the
// lines also go to standard error, which is what a developer running from a terminal wants.
class SyslogNativeLog final : public NativeLogChannel {
public:
    SyslogNativeLog();
    ~SyslogNativeLog() override;
    void log(const QString& level, const QString& message) override;

private:
    bool _stderr = false;
};

// Keeps the lines in memory; for tests.
class MemoryNativeLog final : public NativeLogChannel {
public:
    void log(const QString& level, const QString& message) override;
    [[nodiscard]] const QStringList& lines() const { return _lines; }
    [[nodiscard]] const QStringList& levels() const { return _levels; }
    void clear();

private:
    QStringList _lines;
    QStringList _levels;
};

}  // namespace korvane::host
