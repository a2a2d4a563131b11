#pragma once

// What the library and its group page read off the shared selection: the recordings the
// selected ids stand for among what the screen shows, whether all of it is selected, the
// count and estimated size the selection bar shows, and the protect mode its protect button
// offers. Ids of recordings or series not shown now stay selected but count for nothing.

#include "core/state/provider_scope.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/library_providers.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace korvane::library {

// "約0MB", "約1024MB", "約1.5GB"; from 1000 GiB on "1.0TB" (no "約").
[[nodiscard]] QString _formatSizeFromMiB(double mib);

// What a screen shows, as the selection sees it: its series (the library's series view) or
// its recordings (the title view, the group page).
struct SelectionScope {
    bool series = false;
    store::SeriesGroups groups;  // series: the shown series
    QList<QVariantMap> rows;     // otherwise: the shown recordings

    [[nodiscard]] static SelectionScope ofSeries(store::SeriesGroups groups);
    [[nodiscard]] static SelectionScope ofContents(QList<QVariantMap> rows);
    // The number of items shown (series or recordings).
    [[nodiscard]] qsizetype itemCount() const;
};

// The shown recordings the ids select: every recording of each selected series (series in
// their shown order, each series' recordings by ascending key), or each selected recording
// in shown order.
[[nodiscard]] QList<QVariantMap> selectedContentsFromSelectedIds(
    const SelectionScope& shown, const store::SelectedContentIds& ids);
// The number of shown items selected.
[[nodiscard]] qsizetype selectedItemCount(const SelectionScope& shown,
                                          const store::SelectedContentIds& ids);
// Every shown item is selected, and something is shown.
[[nodiscard]] bool _isAllSelected(const SelectionScope& shown,
                                  const store::SelectedContentIds& ids);
// Selects every shown item (ids selected before stay), published once.
void selectAllContents(ProviderScope& scope, const SelectionScope& shown);
// Any of them is not protected (by its origin or its "isProtected" entry).
[[nodiscard]] bool anyUnprotectedSelectedContents(const QList<QVariantMap>& contents);
// Their estimated size in MiB: each one's quality over its start-to-end seconds.
[[nodiscard]] double estimateSelectedContentsSize(const QList<QVariantMap>& contents);

// The selection bar's figures for a screen.
struct SelectionFigures {
    QList<QVariantMap> contents;
    bool allSelected = false;
    qsizetype count = 0;
    QString countText;  // "シリーズ3件" (series view), "3件"
    QString sizeText;
    bool protectMode = true;  // "保護する" (else "保護解除する")
    bool anySelected = false;
};
[[nodiscard]] SelectionFigures selectionFigures(const SelectionScope& shown,
                                                const store::SelectedContentIds& ids);

}  // namespace korvane::library
