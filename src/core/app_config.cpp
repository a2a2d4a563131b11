#include "core/app_config.h"

#include "core/logger.h"

#include <QStandardPaths>

namespace korvane {

AppConfig& AppConfig::instance() {
    static AppConfig config;
    return config;
}

AppConfig::AppConfig() { reload(); }

void AppConfig::reload() {
    _path = qEnvironmentVariable("KORVANE_CONFIG");
    if (_path.isEmpty()) {
        _path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/korvane/config.ini");
    }
    _settings = std::make_unique<QSettings>(_path, QSettings::IniFormat);
    if (_settings->status() != QSettings::NoError) {
        Logger::e(QStringLiteral("configuration file unreadable, using defaults: ") + _path,
                  QStringLiteral("Config"));
    }
}

QString AppConfig::string(const QString& key, const QString& fallback) const {
    const QVariant v = _settings->value(key);
    return v.isValid() ? v.toString() : fallback;
}

int AppConfig::integer(const QString& key, int fallback) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok, 0);
    if (!ok) {
        Logger::e(QStringLiteral("configuration value is not a number, using the default: ") + key,
                  QStringLiteral("Config"));
        return fallback;
    }
    return n;
}

quint16 AppConfig::port(const QString& key, quint16 fallback, PortUse use) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    // Wide enough that no written number wraps into the range.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok, 10);
    const qlonglong lowest = use == PortUse::listen ? 0 : 1;
    if (!ok || n < lowest || n > 65535) {
        Logger::e(QStringLiteral("configuration port out of range, using the default: ") + key,
                  QStringLiteral("Config"));
        return fallback;
    }
    return static_cast<quint16>(n);
}

bool AppConfig::boolean(const QString& key, bool fallback) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid()) return fallback;
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    Logger::e(QStringLiteral("configuration value is not a boolean, using the default: ") + key,
              QStringLiteral("Config"));
    return fallback;
}

}  // namespace korvane
