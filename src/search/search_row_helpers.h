#pragma once

// What every kind of search result row shares: the one-line date text of a programme and
// the calls that open the detail page of a programme or a recording.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "reservations/item_detail_opener.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace korvane::search {

// "1/5(日) 9:05〜10:30": the start's month, day and weekday and the start and end times, in
// Japan time whatever the machine's zone. Minutes have two digits; month, day and hours none.
[[nodiscard]] QString formatStartAndEndDateTime(const QDateTime& start, const QDateTime& end);

// Opens the detail page of an item over `from` (the zapping list of the whole library);
// completes when the page is closed.
Future<void> callItemDetailView(ProviderScope& scope, QWidget* from, reservations::ItemType type,
                                const QVariantMap& item);
// The detail page of a live channel's present programme or of a guide programme's channel
// map; not waited for.
void showLiveProgramDetails(ProviderScope& scope, QWidget* from, const QVariantMap& item);
// The detail page of a recording's content map; not waited for.
void showRecProgramDetails(ProviderScope& scope, QWidget* from, const QVariantMap& item);

}  // namespace korvane::search
