#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvane {

// One tuner: found by discovery, read back from the saved tuner, or published by the
// remote tunnel. A plain value; two devices are equal only when all five fields are.
struct DiscoveredDevice {
    static constexpr int kWebPort = 8000;

    QString uuid;          // hex digits and "-" as the tuner announced it; empty: none saved
    QHostAddress address;  // null when a stored address text was not an IP address
    QString deviceSerial;  // "<model>_<serial number>"
    QString label;  // "デバイス<n>" in a scan list, "宅外" through the tunnel, else empty
    int port = kWebPort;

    // The text after the last "_" of `deviceSerial` (all of it when there is none).
    [[nodiscard]] QString serialNumber() const { return serialNumberOf(deviceSerial); }
    [[nodiscard]] static QString serialNumberOf(const QString& deviceSerial);

    // {"uuid", "address", "deviceSerial", "label", "port"}.
    [[nodiscard]] QJsonObject toJson() const;
    // "http://<address>:<port>", no trailing "/".
    [[nodiscard]] QString toHttpUrl() const;
    // "<deviceSerial>@<address>", for log lines.
    [[nodiscard]] QString describe() const;

    friend bool operator==(const DiscoveredDevice& a, const DiscoveredDevice& b) {
        return a.uuid == b.uuid && a.address == b.address && a.deviceSerial == b.deviceSerial &&
               a.label == b.label && a.port == b.port;
    }
};

[[nodiscard]] size_t qHash(const DiscoveredDevice& d, size_t seed = 0) noexcept;

// Strict reading of an IP address literal: four decimal parts 0..255 without leading zeros
// or blanks, or an IPv6 literal. The platform's own reader also takes "127.1", "1" or
// octal parts, none of which a tuner announces.
[[nodiscard]] std::optional<QHostAddress> parseIpLiteral(const QString& text);

}  // namespace korvane
