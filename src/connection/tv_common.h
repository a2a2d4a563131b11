#pragma once

#include "connection/saved_tuner.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

// One TV edition that answered the hand-off search.
struct TvCandidate {
    QHostAddress address;          // where the answer came from; the hand-off goes there
    std::optional<QUrl> location;  // LOCATION: empty when missing, none when not an address
    QString friendlyName;          // X-FRIENDLY-NAME decoded, or "no name"

    // "TV <address>  (<location>)".
    [[nodiscard]] QString toString() const;
    // The port of LOCATION (80 for an http address without one); 8765 without a usable one.
    [[nodiscard]] quint16 handoffPort() const;
    // "http://<address>:<port>/handoff": always the answering address, never LOCATION's host.
    [[nodiscard]] QUrl handoffUrl() const;
    friend bool operator==(const TvCandidate&, const TvCandidate&) = default;
};

// The hand-off server's limits and the sender's. `fromConfig` reads "handoff/port" (8765),
// "handoff/read_timeout_ms" (5000) and "handoff/send_timeout_ms" (15000).
struct HandoffSettings {
    static constexpr quint16 kDefaultPort = 8765;

    quint16 port = kDefaultPort;       // 0: a free port (tests)
    int maxBodyBytes = 4096;           // a longer body is refused with 413
    int maxHeaderBytes = 8192;         // a longer request head is refused with 431
    int readTimeoutMs = 5000;          // the whole request must arrive within this, else 408
    int verifyTimeoutMs = 10000;       // the handed-over tuner must answer within this
    int maxConnections = 16;           // further connections are closed at once
    int maxConnectionsPerPeer = 4;     // so one peer cannot take every slot
    int refusalLogIntervalMs = 10000;  // refused connections are logged as one count per interval
    int lingerMs = 1000;               // unread input is drained this long after an answer
    // The sender's limit for one hand-off: above the TV's tuner check (verifyTimeoutMs).
    int sendTimeoutMs = 15000;

    [[nodiscard]] static HandoffSettings fromConfig();
};

namespace handoff {
// The body the sender posts: {"address", "uuid", "serial"} of the saved tuner.
[[nodiscard]] QByteArray body(const DiscoveredDevice& device);
// The tuner a body describes: "address" an IP address literal, "uuid" hex digits and "-",
// "serial" "<model>_<serial number>" (the forms a tuner announces), all texts. None for
// anything else.
[[nodiscard]] std::optional<DiscoveredDevice> deviceFrom(const QJsonObject& body);
}  // namespace handoff

}  // namespace korvane
