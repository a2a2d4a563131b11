/*
 * Turns the tuner's replies, plan data and format results into the values and texts the storage
 * pages show, without touching widgets or keeping state. Drive sizes arrive as MiB texts and leave
 * readDrives as GiB, the unit that recordableSeconds, fmtB and usedOfTotalText expect. Input that
 * is missing or cannot be read ends as no value, zero or an empty text instead of an exception.
 */
#include "settings/storage_setting_rules.h"

#include <cmath>
#include <stdexcept>

namespace korvane::settings {

using dovur::v1::CdPropertyTunerInfoStorageState;

namespace {

// Surrounding spaces are allowed; text that is no whole number, overflows or is negative gives 0.
qint64 parseMiB(const std::string& text) {
    bool ok = false;
    const qint64 v = QString::fromStdString(text).trimmed().toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

}  // namespace

std::optional<DriveValues> readDrives(const dovur::v1::CdsGetTunerInfoProperty& reply) {
    if (reply.resultcode() != 0) return std::nullopt;
    const dovur::v1::TunerInfoProperty& p = reply.property();
    // The three lists are checked together because the loop reads entries 0 and 1 of each.
    if (p.krstoragetotal_size() < 2 || p.krstoragefree_size() < 2 || p.krstoragestate_size() < 2)
        return std::nullopt;
    DriveValues out;
    for (int i = 0; i < 2; ++i) {
        const qint64 total = parseMiB(p.krstoragetotal(i));
        const qint64 free = parseMiB(p.krstoragefree(i));
        // Integer division counts whole GiB: a total of 1023 MiB gives 0 and does not make a drive
        // present, 1024 does. This stands before the state check so that a drive that is not ready
        // still counts.
        if (total / 1024 > 0) out.present = true;
        if (p.krstoragestate(i) != dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) continue;
        const RemainingCapacity c{free / 1024.0, total / 1024.0};
        (i == 0 ? out.internal : out.external) = c;
    }
    out.externalState = static_cast<CdPropertyTunerInfoStorageState>(p.krstoragestate(1));
    return out;
}

bool externalDiskRegistrable(const std::optional<CdPropertyTunerInfoStorageState>& state) {
    // An optional without a value equals neither state, so an unknown state gives false.
    return state == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED ||
           state == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID;
}

DestinationText destinationText(bool loaded, bool hddDestination, bool drivePresent,
                                bool cloudEnabled, int screenWidth) {
    if (!loaded) return {};
    // The chosen destination must also be usable: a disk choice without a drive falls through to
    // the grey text even when the cloud is enabled.
    if (hddDestination && drivePresent) return {QStringLiteral("ハードディスク"), false};
    if (!hddDestination && cloudEnabled) return {QStringLiteral("クラウド"), false};
    return {
        screenWidth < 360 ? QStringLiteral("未接続") : QStringLiteral("ハードディスク（未接続）"),
        true};
}

QString planStatusName(vendor::CloudStoragePlanStatus status) {
    switch (status) {
        case vendor::CloudStoragePlanStatus::unsubscribed:
            return QStringLiteral("未契約");
        case vendor::CloudStoragePlanStatus::freePlan:
            return QStringLiteral("無料プラン");
        case vendor::CloudStoragePlanStatus::freePlanExpired:
            return QStringLiteral("期限切れ");
        case vendor::CloudStoragePlanStatus::paidPlan:
            return QStringLiteral("契約中");
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return {};
}

QString planStatusText(const std::optional<QString>& userId,
                       const std::optional<QJsonObject>& planInfo) {
    if (!userId) return {};
    try {
        // Parsing may throw on plan data it cannot read; the row then stays empty.
        return planStatusName(vendor::parsePlanStatus(*userId, planInfo));
    } catch (const std::exception&) {
        return {};
    }
}

bool planUsable(const std::optional<vendor::CloudStoragePlanStatus>& status) {
    return status == vendor::CloudStoragePlanStatus::freePlan ||
           status == vendor::CloudStoragePlanStatus::paidPlan;
}

double qualityMbps(dovur::v1::DMS_X_SRS_QUALITY quality) {
    return reservations::recordingRate(quality);
}

double recordableSeconds(double gib, dovur::v1::DMS_X_SRS_QUALITY quality) {
    // GiB to megabits, then over the rate: 100 GiB at 6.5 Mbps is 819200 / 6.5, about 126030
    // seconds, which remainTimeText shows as 35 hours 0 minutes.
    return gib * 1024.0 * 8.0 / qualityMbps(quality);
}

double playbackSeconds(qint64 bytes) {
    // Bytes to megabits at a fixed 6.5 Mbps: 1 GiB gives about 1260 seconds, or 21 minutes. A
    // negative count is taken as 0.
    return static_cast<double>(std::max<qint64>(0, bytes)) * 8.0 / 1024.0 / 1024.0 / 6.5;
}

QString remainTimeText(std::optional<double> seconds) {
    const double s = seconds.value_or(0);
    // Checked before the cast, since converting NaN or infinity to an integer is undefined.
    // Seconds are cut, not rounded: 3725.9 becomes 3725, so 1 hour 2 minutes.
    const qint64 whole = std::isfinite(s) && s > 0 ? static_cast<qint64>(std::trunc(s)) : 0;
    return QStringLiteral("%1時間 %2分").arg(whole / 3600).arg((whole / 60) % 60);
}

QString fmtB(double gib) {
    // NaN and infinity show as "0 GB"; 1536 shows as "1.5TB".
    if (!std::isfinite(gib)) gib = 0;
    if (gib >= 1024) return QString::number(gib / 1024.0, 'f', 1) + QStringLiteral("TB");
    return QString::number(std::llround(gib)) + QStringLiteral(" GB");
}

QString usedOfTotalText(const RemainingCapacity& c) {
    // Held at 0 in case the remainder is reported larger than the total.
    return fmtB(std::max(0.0, c.totalGiB - c.remainGiB)) + QStringLiteral(" / ") + fmtB(c.totalGiB);
}

QString FormatAllOutcome::title() const {
    return ok ? QStringLiteral("ハードディスクを初期化しました")
              : QStringLiteral("ハードディスクの初期化に失敗しました");
}

FormatAllOutcome formatAllOutcome(std::optional<std::uint32_t> internalCode,
                                  std::optional<std::uint32_t> externalCode) {
    FormatAllOutcome out;
    // A missing code means that format was not run, which is no failure; only a code other than 0
    // is.
    const bool internalFailed = internalCode && *internalCode != 0;
    const bool externalFailed = externalCode && *externalCode != 0;
    if (internalFailed)
        out.details = QStringLiteral("・本体ハードディスクの録画消去に失敗しました\n");
    if (externalFailed)
        out.details += QStringLiteral("・外付けハードディスクの録画消去に失敗しました");
    // Nothing formatted is no success: there was no ready disk to initialise.
    out.ok = (internalCode || externalCode) && !internalFailed && !externalFailed;
    return out;
}

}  // namespace korvane::settings
