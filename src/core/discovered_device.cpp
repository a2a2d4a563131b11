/*
 * Turns a tuner record into its text, JSON and hash forms, and reads IP address text strictly. The
 * hash mixes the same five fields that equality compares, so equal devices hash alike.
 */
#include "core/discovered_device.h"

#include <QHash>
#include <QStringList>

namespace korvane {

QString DiscoveredDevice::serialNumberOf(const QString& deviceSerial) {
    // "ABC_12_345" gives "345", and a trailing "_" gives an empty string.
    const qsizetype i = deviceSerial.lastIndexOf(QLatin1Char('_'));
    return i < 0 ? deviceSerial : deviceSerial.mid(i + 1);
}

QJsonObject DiscoveredDevice::toJson() const {
    return QJsonObject{{QStringLiteral("uuid"), uuid},
                       {QStringLiteral("address"), address.toString()},
                       {QStringLiteral("deviceSerial"), deviceSerial},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("port"), port}};
}

QString DiscoveredDevice::toHttpUrl() const {
    return QStringLiteral("http://%1:%2").arg(address.toString()).arg(port);
}

QString DiscoveredDevice::describe() const {
    return deviceSerial + QLatin1Char('@') + address.toString();
}

size_t qHash(const DiscoveredDevice& d, size_t seed) noexcept {
    return ::qHash(d.uuid, seed) ^ ::qHash(d.address, seed) ^ ::qHash(d.deviceSerial, seed) ^
           ::qHash(d.label, seed) ^ ::qHash(d.port, seed);
}

std::optional<QHostAddress> parseIpLiteral(const QString& text) {
    if (text.isEmpty() || text.size() > 64) return std::nullopt;
    for (const QChar c : text) {
        if (c.isSpace()) return std::nullopt;
    }
    // A colon decides the branch for good: such text is either a valid IPv6 literal or refused,
    // and never reaches the decimal reader.
    if (text.contains(QLatin1Char(':'))) {
        QHostAddress a;
        if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return a;
    }
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    quint32 value = 0;
    for (const QString& p : parts) {
        // An empty part comes from text such as "1.2.3.". The length limit keeps the number at 999
        // or below, so toInt cannot overflow.
        if (p.isEmpty() || p.size() > 3) return std::nullopt;
        if (p.size() > 1 && p.front() == QLatin1Char('0')) return std::nullopt;
        for (const QChar c : p) {
            // Comparing with the ASCII digits also shuts out signs and the digits of other
            // scripts.
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        }
        const int n = p.toInt();
        if (n > 255) return std::nullopt;
        value = (value << 8) | quint32(n);
    }
    return QHostAddress(value);
}

}  // namespace korvane
