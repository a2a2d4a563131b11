#pragma once

#include <QString>
#include <QStringList>

// The native log channel's interface sits below every library so the logger can write to it;
// the host layer implements it (host/native_log.h).
namespace korvane::host {

// The desktop host's native log, reached on the channel "jp.dovrel.korvane2/native_log".
// Its one method "log" takes the formatted line and its level; it never fails towards the
// caller: a sink that cannot write drops the line.
class NativeLogChannel {
  public:
    virtual ~NativeLogChannel() = default;
    virtual void log(const QString& level, const QString& message) = 0;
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
