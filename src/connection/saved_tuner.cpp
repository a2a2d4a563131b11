/*
 * Keeps one tuner in three preference strings and turns them back into a device in two ways. read
 * fills absent keys with defaults, so it answers whatever is stored, while readComplete refuses a
 * partial set and names the gaps. Only uuid, address and serial survive the round trip; a label or
 * port given to write does not come back.
 */
#include "connection/saved_tuner.h"

#include "core/app_preferences.h"
#include "core/logger.h"

#include <QHash>
#include <QStringList>

namespace korvane {

namespace saved_tuner {

DiscoveredDevice read() {
    const AppPreferences& prefs = AppPreferences::instance();
    DiscoveredDevice d;
    d.uuid = prefs.getString(prefkeys::connectedUuid).value_or(QString());
    // The loopback default covers only an absent key; a stored text that does not parse leaves the
    // address null.
    const QString ip = prefs.getString(prefkeys::connectedIp).value_or(QStringLiteral("127.0.0.1"));
    if (auto a = parseIpLiteral(ip)) {
        d.address = *a;
    } else {
        Logger::e(
            QStringLiteral("[kr][DiscoverDevice] saved tuner address is not an IP address: ") + ip,
            QStringLiteral("device_search"));
    }
    d.deviceSerial = prefs.getString(prefkeys::connectedSerial).value_or(QString());
    return d;
}

std::optional<DiscoveredDevice> readComplete(QString* missing) {
    const AppPreferences& prefs = AppPreferences::instance();
    DiscoveredDevice d;
    d.uuid = prefs.getString(prefkeys::connectedUuid).value_or(QString()).trimmed();
    d.deviceSerial = prefs.getString(prefkeys::connectedSerial).value_or(QString()).trimmed();
    const auto ip = parseIpLiteral(prefs.getString(prefkeys::connectedIp).value_or(QString()));
    QStringList gaps;
    if (d.uuid.isEmpty()) gaps << QStringLiteral("uuid");
    // There is no loopback default here, so an absent address is a gap, just as a blank uuid is.
    if (!ip || ip->isNull()) gaps << QStringLiteral("address");
    if (d.deviceSerial.isEmpty()) gaps << QStringLiteral("serial");
    if (!gaps.isEmpty()) {
        // With uuid and serial blank this gives "uuid, serial"; on success `missing` is left
        // untouched.
        if (missing) *missing = gaps.join(QStringLiteral(", "));
        return std::nullopt;
    }
    d.address = *ip;
    return d;
}

void write(const DiscoveredDevice& device) {
    AppPreferences& prefs = AppPreferences::instance();
    prefs.setString(prefkeys::connectedUuid, device.uuid);
    prefs.setString(prefkeys::connectedIp, device.address.toString());
    prefs.setString(prefkeys::connectedSerial, device.deviceSerial);
}

}  // namespace saved_tuner

}  // namespace korvane
