#pragma once

// The reservation dialog: the one place that registers, edits or deletes a reservation.

#include "core/future.h"
#include "reservations/record_helper.h"
#include "reservations/reservations_providers.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::reservations {

// The weekday bit of a date (Sunday 1 ... Saturday 64).
[[nodiscard]] std::uint32_t repeatFlagFromDate(const QDate& date);

// "2025/1/6(月) 23:30 - 24:00": the start instant's Japan calendar fields and the end's hour
// and minute; an end at midnight of a later day reads "24:00".
[[nodiscard]] QString formatJpRange(const QDateTime& programStart, qint64 durationSec);

// Shows the dialog over `context` (modal, not closed by a tap outside). For a new reservation
// the caller prepares `reserveItem` (id 0); for an edit it passes the stored item. The dialog
// writes the storage, quality and repeat choices into `reserveItem`. True when the tuner
// stored the reservation or a delete succeeded; false after "キャンセル", a refused
// registration or a refused delete; none after a back request. `programStart` is the
// programme's start as an instant (any zone): the dialog shows it in Japan time.
Future<std::optional<bool>> showReserveRegisterDialog(
    QWidget* context, const QString& channelNumber, const QString& channelName, qint64 durationSec,
    bool isCloudRegistered, bool isEdit, const ReservationItemPtr& reserveItem,
    const ScheduleRef& ref, const QDateTime& programStart, const QString& title,
    const QString& tunerUrl);

// The clock of the dialog's end-of-programme check (tests move it); empty: the system clock.
void setReserveDialogClockForTests(std::function<QDateTime()> clock);

}  // namespace korvane::reservations
