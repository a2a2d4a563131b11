#pragma once

// Usage telemetry: six event types sent to the event-ingestion service, each only while the
// user's consent to usage-data sending is stored as true. Sending is fire-and-forget: it is
// never retried, never queued, never waited for, and it reports nothing.

#include "core/future.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace korvane::vendor {

// What the events say about the app and the machine it runs on.
struct TelemetryPlatform {
    QString appName;
    QString appVersion;
    QString osVersion;
    QString machine;
};
// The app's name and version, the kernel release and the hardware model.
[[nodiscard]] TelemetryPlatform telemetryPlatform();

// Completes when the attempt is over; never fails. Nothing is sent unless the preference
// "activityLogAgreed" is true at the time of the send.
Future<void> sendDataToEventHubs(const Future<QJsonObject>& event);

// "SharedAccessSignature sr=...&sig=...&se=...&skn=..." for the configured messages address,
// valid for seven days from now; empty when the address or the key is not set.
[[nodiscard]] QString createSharedAccessToken();
[[nodiscard]] QString createSharedAccessToken(const QString& messagesAddress, const QString& policy,
                                              const QString& key, qint64 nowSeconds);
// The configured messages address (event hub base + "/syslog/messages"), or empty.
[[nodiscard]] QString eventHubMessagesAddress();

[[nodiscard]] Future<QJsonObject> createBaseEventData(const QString& type);
// "live_play" or "file_play" for the item of `items` whose "key" equals `id`.
[[nodiscard]] Future<QJsonObject> createProgramEventData(const QString& type, WaveSource wave,
                                                         const QList<QVariantMap>& items,
                                                         const QString& id);
// "reservation_added" or "reservation_updated".
[[nodiscard]] Future<QJsonObject> createReservationEventData(
    const QString& type, const dovur::v1::X_ScheduledRecordingItem& reservation,
    const dovur::v1::VideoKRStreamProp& stream);
[[nodiscard]] Future<QJsonObject> createReservationDeleteEventData(qint64 id);

// "H:MM:SS"-like text, each part at least two digits and never cut, so a programme of 100
// hours reads "100:00:00". "00:00:00" when the end is unknown.
[[nodiscard]] QString formatDuration(const QDateTime& start, const QDateTime& end, bool endUnknown);
[[nodiscard]] QString formatDurationInt(qint64 seconds);
[[nodiscard]] QString twoDigits(qint64 n);
// [{content_nibble_level_1, content_nibble_level_2}] of a genre byte.
[[nodiscard]] QJsonArray genreCodeToContent(qint64 code);
// The saved tuner's model name and serial number ("KRV-100_VK32..." gives both).
[[nodiscard]] std::pair<QString, QString> splitConnectedSerial(const QString& value);
// The device id, read (made when missing) once per process.
[[nodiscard]] QString _userId();
// The UTC ISO 8601 text with milliseconds and "Z".
[[nodiscard]] QString utcIsoText(const QDateTime& instant);

void resetTelemetryForTests();

}  // namespace korvane::vendor
