#pragma once

#include "core/native_log_channel.h"

namespace korvane::host {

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

}  // namespace korvane::host
