#include "connection/network_helper.h"

#include <QStringList>

namespace korvane::network_helper {

QList<LanInterface> getNics(const InterfaceSelection& interfaces) { return interfaces.list(); }

QList<QHostAddress> getValidLanIp(const QList<LanInterface>& nics) {
    QList<QHostAddress> out;
    for (const LanInterface& nic : nics) {
        if (isMobileInterfaceName(nic.name)) continue;
        for (const QHostAddress& a : nic.addresses) out.append(a);
    }
    return out;
}

bool isMobileInterfaceName(const QString& name) {
    if (name.contains(QLatin1String("rmnet"))) return true;
    for (const char* p : {"ccmni", "pdp", "usb", "rndis"}) {
        if (name.startsWith(QLatin1String(p))) return true;
    }
    return false;
}

std::optional<QString> ipv4StringToUint32(const QString& text, QString* error) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        if (error) *error = QStringLiteral("Invalid IPv4: ") + text;
        return std::nullopt;
    }
    quint64 value = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qint64 n = parts[i].toLongLong(&ok, 10);
        if (!ok) {
            if (error) *error = QStringLiteral("Invalid radix-10 number: ") + parts[i];
            return std::nullopt;
        }
        value |= quint64(n) << (8 * (3 - i));
    }
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

}  // namespace korvane::network_helper
