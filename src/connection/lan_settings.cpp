#include "connection/lan_settings.h"

#include "core/app_config.h"
#include "core/logger.h"

namespace korvane {

LanSettings LanSettings::fromConfig() {
    LanSettings s;
    const AppConfig& config = AppConfig::instance();
    s.interfaces = InterfaceSelection::fromConfig();
    const QString group =
        config.string(QStringLiteral("discovery/ssdp_group"), s.ssdpGroup.toString());
    QHostAddress g;
    if (g.setAddress(group.trimmed()) && g.protocol() == QAbstractSocket::IPv4Protocol) {
        s.ssdpGroup = g;
    } else {
        Logger::e(QStringLiteral("configuration value discovery/ssdp_group is not an IPv4 address, "
                                 "using the default"),
                  QStringLiteral("Config"));
    }
    s.ssdpPort = config.port(QStringLiteral("discovery/ssdp_port"), s.ssdpPort);
    const QStringList models = config.string(QStringLiteral("discovery/models"), QString())
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList trimmed;
    for (const QString& m : models) {
        if (!m.trimmed().isEmpty()) trimmed.append(m.trimmed());
    }
    if (!trimmed.isEmpty()) s.servicedModels = trimmed;
    s.tunerProbePort = config.port(QStringLiteral("discovery/probe_port"), s.tunerProbePort);
    s.tunerWebPort =
        config.port(QStringLiteral("tuner/http_port"), static_cast<quint16>(s.tunerWebPort));
    return s;
}

}  // namespace korvane
