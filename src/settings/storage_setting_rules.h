#pragma once

// The rules of the recording-storage pages, apart from their widgets: how the tuner's drive
// lists read, what the destination and plan rows say, the recordable time and the size
// texts of the remaining-capacity page, and the failure lines of the disk initialisation.

#include "dovur/v1/dovur.pb.h"
#include "reservations/remaining_capacity.h"
#include "vendor/cloud_rec_helper.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvane::settings {

using reservations::RemainingCapacity;

// What one read of the tuner's drive lists says: index 0 the internal disk (storage "1"),
// index 1 the external one (storage "2").
struct DriveValues {
    // Some drive reports a total above 0 (ready or not).
    bool present = false;
    std::optional<RemainingCapacity> internal;
    std::optional<RemainingCapacity> external;
    // The external disk's state; none when the list did not say.
    std::optional<dovur::v1::CdPropertyTunerInfoStorageState> externalState;
    friend bool operator==(const DriveValues&, const DriveValues&) = default;
};

// The drives of a tuner information reply, worked out afresh; none when the reply is a
// failure (result code not 0) or a list holds fewer than 2 entries, so the caller keeps what
// it had. Texts that are no number count as 0 MiB; a drive's capacity is there only while it
// is READY.
[[nodiscard]] std::optional<DriveValues> readDrives(
    const dovur::v1::CdsGetTunerInfoProperty& reply);

// The external disk can be registered (formatted) only while it is there but not usable.
[[nodiscard]] bool externalDiskRegistrable(
    const std::optional<dovur::v1::CdPropertyTunerInfoStorageState>& state);

// The destination row's value: empty until loaded, "ハードディスク", "クラウド", else the
// not-connected text (short below 360 px) in grey.
struct DestinationText {
    QString text;
    bool grey = false;
    friend bool operator==(const DestinationText&, const DestinationText&) = default;
};
[[nodiscard]] DestinationText destinationText(bool loaded, bool hddDestination, bool drivePresent,
                                              bool cloudEnabled, int screenWidth);

// "未契約", "無料プラン", "期限切れ", "契約中".
[[nodiscard]] QString planStatusName(vendor::CloudStoragePlanStatus status);
// The plan row's value: "" without a user id, else the name of the parsed status ("" when
// it cannot be parsed).
[[nodiscard]] QString planStatusText(const std::optional<QString>& userId,
                                     const std::optional<QJsonObject>& planInfo);
// Whether a plan lets the cloud store take recordings (free and running, or paid).
[[nodiscard]] bool planUsable(const std::optional<vendor::CloudStoragePlanStatus>& status);

// Megabits per second of recorded video at a quality: 6.5 high, 2.5 low, 4.5 otherwise.
[[nodiscard]] double qualityMbps(dovur::v1::DMS_X_SRS_QUALITY quality);
// Seconds `gib` holds at a quality, counting 1024 × 8 megabits per GiB.
[[nodiscard]] double recordableSeconds(double gib, dovur::v1::DMS_X_SRS_QUALITY quality);
// Seconds of premium playback `bytes` hold.
[[nodiscard]] double playbackSeconds(qint64 bytes);
// "50時間 34分"; none counts as 0.
[[nodiscard]] QString remainTimeText(std::optional<double> seconds);
// "1.5TB" from 1024 GiB on (one decimal), else "512 GB" (whole, rounded).
[[nodiscard]] QString fmtB(double gib);
// "512 GB / 1.0TB": used (total − remaining) of total.
[[nodiscard]] QString usedOfTotalText(const RemainingCapacity& capacity);

// The disk initialisation's outcome from the codes of the formats it ran (none: not run).
struct FormatAllOutcome {
    bool ok = false;
    QString details;
    [[nodiscard]] QString title() const;
    friend bool operator==(const FormatAllOutcome&, const FormatAllOutcome&) = default;
};
[[nodiscard]] FormatAllOutcome formatAllOutcome(std::optional<std::uint32_t> internalCode,
                                                std::optional<std::uint32_t> externalCode);

}  // namespace korvane::settings
