#include "vendor/vendor_settings.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <QSet>

namespace korvane::vendor {

namespace {

std::function<QDateTime()>& clockFn() {
    static std::function<QDateTime()> fn;
    return fn;
}

void logMissingOnce(const QString& key, const char* why) {
    static QSet<QString> logged;
    if (logged.contains(key)) return;
    logged.insert(key);
    Logger::trace(QStringLiteral("vendor: setting %1 %2; requests that need it are not sent")
                      .arg(key, QString::fromLatin1(why)));
}

}  // namespace

std::optional<QString> requiredSetting(const QString& key) {
    const QString value = AppConfig::instance().string(key, QString()).trimmed();
    if (value.isEmpty()) {
        logMissingOnce(key, "is not set");
        return std::nullopt;
    }
    return value;
}

std::optional<QUrl> requiredAddress(const QString& key) {
    const auto text = requiredSetting(key);
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        logMissingOnce(key, "is not an http(s) address");
        return std::nullopt;
    }
    return url;
}

QString eventHubPolicy() {
    return AppConfig::instance().string(settingkeys::eventHubPolicy, QStringLiteral("SendOnly"));
}

QString platformName() {
    return AppConfig::instance().string(settingkeys::platformName, QStringLiteral("macOS"));
}

int requestTimeoutMs() {
    const int ms = AppConfig::instance().integer(settingkeys::requestTimeoutMs, 15000);
    return ms > 0 ? ms : 15000;
}

int cloudAccountTimeoutMs() {
    const int ms = AppConfig::instance().integer(settingkeys::cloudAccountTimeoutMs, 10000);
    return ms > 0 ? ms : 10000;
}

namespace {

qint64 byteSetting(const QString& key, qint64 fallback) {
    const int value = AppConfig::instance().integer(key, static_cast<int>(fallback));
    return value > 0 ? value : fallback;
}

}  // namespace

qint64 maxReplyBytes() { return byteSetting(settingkeys::maxReplyBytes, 4 * 1024 * 1024); }

qint64 noticesMaxReplyBytes() {
    return byteSetting(settingkeys::noticesMaxReplyBytes, 8 * 1024 * 1024);
}

qint64 trendsMaxCsvBytes() { return byteSetting(settingkeys::trendsMaxCsvBytes, 2 * 1024 * 1024); }

QDateTime vendorNow() { return clockFn() ? clockFn()() : QDateTime::currentDateTimeUtc(); }

void setVendorClockForTests(std::function<QDateTime()> clock) { clockFn() = std::move(clock); }

QDate japanToday() { return vendorNow().toUTC().addSecs(9 * 3600).date(); }

}  // namespace korvane::vendor
