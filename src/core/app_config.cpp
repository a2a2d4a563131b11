/*
 * Loads one INI file and serves typed settings from it, with the caller's fallback wherever a
 * value is absent or unusable. The first use of the instance loads the file; reload replaces the
 * path and the QSettings object together, and the getters read from that object. They share a
 * pattern: an absent key gives the fallback silently, while a value that is present but does not
 * parse is logged by key and then gives the fallback.
 */
#include "core/app_config.h"

#include "core/logger.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace korvane {

namespace {

// The first parts ("vendor" of "vendor/tv_api_base") of the settings the app reads; a file
// that names none of them is logged as holding nothing known.
const QStringList& knownGroups() {
    // This list decides only whether the warning in reload appears. A setting whose group is
    // missing here can still be read, but a file holding nothing else would be reported as
    // unknown.
    static const QStringList groups{
        QStringLiteral("captions"),  QStringLiteral("cloud"),   QStringLiteral("credentials"),
        QStringLiteral("discovery"), QStringLiteral("epg"),     QStringLiteral("firmware"),
        QStringLiteral("grpc"),      QStringLiteral("handoff"), QStringLiteral("hls_proxy"),
        QStringLiteral("notices"),   QStringLiteral("player"),  QStringLiteral("points"),
        QStringLiteral("trends"),    QStringLiteral("tuner"),   QStringLiteral("tunnel"),
        QStringLiteral("vendor"),    QStringLiteral("web"),     QStringLiteral("web_engine"),
    };
    return groups;
}

}  // namespace

AppConfig& AppConfig::instance() {
    static AppConfig config;
    return config;
}

AppConfig::AppConfig() { reload(); }

void AppConfig::reload() {
    // The environment is looked up on each reload, so a changed KORVANE_CONFIG takes effect then.
    _path = qEnvironmentVariable("KORVANE_CONFIG");
    if (_path.isEmpty()) {
        _path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                QStringLiteral("/korvane/config.ini");
    }
    _settings = std::make_unique<QSettings>(_path, QSettings::IniFormat);
    if (_settings->status() != QSettings::NoError) {
        Logger::e(QStringLiteral("configuration file unreadable, using defaults: ") + _path,
                  QStringLiteral("Config"));
        // _settings stays set after an error, which lets the getters use it without a null check.
        return;
    }
    // A file that is there but names no setting of ours (random bytes, another program's
    // file) gives every default, as a missing one does: said, so nobody wonders why their
    // settings do nothing.
    const QFileInfo info(_path);
    // A missing or empty file is an ordinary case and is not logged.
    if (!info.isFile() || info.size() == 0) return;
    const QStringList keys = _settings->allKeys();
    // One recognised group is enough: "tuner/http_port" counts through "tuner", whatever the other
    // keys are.
    const bool known = std::any_of(keys.begin(), keys.end(), [](const QString& key) {
        return knownGroups().contains(key.section(QLatin1Char('/'), 0, 0));
    });
    if (!known) {
        Logger::e(QStringLiteral("configuration file holds no known setting (%1 keys), using "
                                 "defaults: %2")
                      .arg(keys.size())
                      .arg(_path),
                  QStringLiteral("Config"));
    }
}

QString AppConfig::string(const QString& key, const QString& fallback) const {
    const QVariant v = _settings->value(key);
    // A key that is present with an empty value gives the empty text, not the fallback.
    return v.isValid() ? v.toString() : fallback;
}

int AppConfig::integer(const QString& key, int fallback) const {
    const QVariant v = _settings->value(key);
    if (!v.isValid()) return fallback;
    bool ok = false;
    // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8. A number too large for
    // int fails the conversion and gives the fallback. Sign and range are left to the caller, as
    // HandoffSettings::fromConfig does for its timeouts.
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
    // Case and surrounding blanks do not matter, so " Yes " is true; a word outside the two lists,
    // such as "on", is logged and gives the fallback.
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
