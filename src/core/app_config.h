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

    // Whether 0 is a usable value of a port setting.
    enum class PortUse {
        connect,  // a port to reach: 1 to 65535
        listen,   // a port to listen on: 0 also, and the system picks a free one (tests)
    };
    // The one reader of port settings: a decimal number from 1 to 65535 (0 too for `listen`);
    // anything else (out of range, negative, not a number) is logged and gives `fallback`,
    // so every reader of a key agrees on the port it means.
    [[nodiscard]] quint16 port(const QString& key, quint16 fallback,
                               PortUse use = PortUse::connect) const;

  private:
    AppConfig();
    QString _path;
    std::unique_ptr<QSettings> _settings;
};

}  // namespace korvane
