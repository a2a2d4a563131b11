/*
 * Turns what a TV announced into the address a hand-off is posted to, and converts a saved tuner
 * to and from the JSON that is posted. The sender builds the URL from a candidate and the text
 * from body; deviceFrom checks the parsed object on the way back. Limits come from the
 * configuration over the built-in values.
 */
#include "connection/tv_common.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace korvane {

QString TvCandidate::toString() const {
    const QString loc = location ? location->toString() : QStringLiteral("null");
    return QStringLiteral("TV %1  (%2)").arg(address.toString(), loc);
}

quint16 TvCandidate::handoffPort() const {
    if (!location || location->isEmpty() || !location->isValid())
        return HandoffSettings::kDefaultPort;
    const int port = location->port();
    if (port > 0 && port <= 65535) return quint16(port);
    if (location->scheme() == QLatin1String("http")) return 80;
    if (location->scheme() == QLatin1String("https")) return 443;
    return HandoffSettings::kDefaultPort;
}

QUrl TvCandidate::handoffUrl() const {
    QUrl u;
    // The scheme is fixed: an https LOCATION affects the port chosen, not the protocol used.
    u.setScheme(QStringLiteral("http"));
    u.setHost(address.toString());
    u.setPort(handoffPort());
    u.setPath(QStringLiteral("/handoff"));
    return u;
}

HandoffSettings HandoffSettings::fromConfig() {
    HandoffSettings s;
    // PortUse::listen lets a configured 0 through, which asks the system for a free port.
    s.port = AppConfig::instance().port(QStringLiteral("handoff/port"), s.port,
                                        AppConfig::PortUse::listen);
    const int timeout =
        AppConfig::instance().integer(QStringLiteral("handoff/read_timeout_ms"), s.readTimeoutMs);
    // Zero or a negative number leaves the built-in 5000 in place, here without a log line.
    if (timeout > 0) s.readTimeoutMs = timeout;
    const int send =
        AppConfig::instance().integer(QStringLiteral("handoff/send_timeout_ms"), s.sendTimeoutMs);
    if (send > 0) {
        s.sendTimeoutMs = send;
    } else {
        Logger::e(QStringLiteral("handoff/send_timeout_ms must be positive; using %1")
                      .arg(s.sendTimeoutMs),
                  QStringLiteral("config"));
    }
    return s;
}

namespace handoff {

QByteArray body(const DiscoveredDevice& device) {
    const QJsonObject o{{QStringLiteral("address"), device.address.toString()},
                        {QStringLiteral("uuid"), device.uuid},
                        {QStringLiteral("serial"), device.deviceSerial}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DiscoveredDevice> deviceFrom(const QJsonObject& body) {
    static const QRegularExpression uuidForm(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Fa-f0-9\-]{1,64})")));
    // The first part admits no underscore but the second does, so the model ends at the first one:
    // "AB-1_20_3" splits into "AB-1" and "20_3". The anchored pattern must cover the whole text,
    // so a valid piece inside a longer string is not enough.
    static const QRegularExpression serialForm(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([A-Za-z0-9\-]{1,64}_[A-Za-z0-9\-_]{1,64})")));
    const QJsonValue address = body.value(QLatin1String("address"));
    const QJsonValue uuid = body.value(QLatin1String("uuid"));
    const QJsonValue serial = body.value(QLatin1String("serial"));
    // A missing key reads as an undefined value and fails here too; a number is refused rather
    // than converted to text.
    if (!address.isString() || !uuid.isString() || !serial.isString()) return std::nullopt;
    const auto ip = parseIpLiteral(address.toString());
    if (!ip) return std::nullopt;
    if (!uuidForm.match(uuid.toString()).hasMatch() ||
        !serialForm.match(serial.toString()).hasMatch()) {
        return std::nullopt;
    }
    // Only these three fields come from the body; the rest keep the defaults of DiscoveredDevice.
    DiscoveredDevice d;
    d.uuid = uuid.toString();
    d.address = *ip;
    d.deviceSerial = serial.toString();
    return d;
}

}  // namespace handoff

}  // namespace korvane
