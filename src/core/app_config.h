#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace korvane {

// Endpoints, ports, service keys and other settings with built-in defaults. They come from
// a configuration file that the app only reads and that the app reset never clears:
// $XDG_CONFIG_HOME/korvane/config.ini, or the file named by KORVANE_CONFIG. A key missing
// from the file, or a file that is missing, gives the built-in default.
class AppConfig final {
public:
    [[nodiscard]] static AppConfig& instance();

    // Reads the file again (tests point KORVANE_CONFIG elsewhere and reload).
    void reload();
    [[nodiscard]] QString filePath() const { return _path; }

    [[nodiscard]] QString string(const QString& key, const QString& fallback) const;
    [[nodiscard]] int integer(const QString& key, int fallback) const;
    [[nodiscard]] bool boolean(const QString& key, bool fallback) const;

private:
    AppConfig();
    QString _path;
    std::unique_ptr<QSettings> _settings;
};

}  // namespace korvane
