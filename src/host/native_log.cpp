/*
 * Writes each message to syslog as UTF-8, level "E" as an error and any other as information;
 * passing it through "%s" keeps percent signs in the text from being read as formats.
 */
#include "host/native_log.h"

#include <QStringList>

#include <syslog.h>
#include <cstdio>

namespace korvane::host {

SyslogNativeLog::SyslogNativeLog() : _stderr(!qEnvironmentVariableIsEmpty("KORVANE_LOG_STDERR")) {
    openlog("korvane", LOG_PID, LOG_USER);
}

SyslogNativeLog::~SyslogNativeLog() { closelog(); }

void SyslogNativeLog::log(const QString& level, const QString& message) {
    const QByteArray utf8 = message.toUtf8();
    syslog(level == QLatin1String("E") ? LOG_ERR : LOG_INFO, "%s", utf8.constData());
    if (_stderr) {
        std::fprintf(stderr, "%s\n", utf8.constData());
    }
}

}  // namespace korvane::host
