/*
 * Works out which recordings the selected ids stand for among the series or recordings a screen
 * shows, and derives the selection bar's texts and flags from that. selectionFigures runs the
 * scope and the ids through the other functions and gathers the results. Nothing is kept between
 * calls; selectAllContents alone writes, to the shared provider of selected ids.
 */
#include "library/content_list_selection.h"

#include "library/content_list_format.h"
#include "store/db/map_value.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"

#include <algorithm>
#include <cmath>

namespace korvane::library {

namespace {

std::optional<qint64> keyOf(const QVariantMap& m) {
    const QVariant v = m.value(QStringLiteral("key"));
    // Without this test toLongLong would turn a missing key into 0, which reads like a real key.
    if (!store::map_value::isInteger(v)) return std::nullopt;
    return v.toLongLong();
}

bool selected(const QVariantMap& m, const store::SelectedContentIds& ids) {
    const auto key = keyOf(m);
    return key && ids.contains(store::SelectionId::ofContent(*key));
}

}  // namespace

QString _formatSizeFromMiB(double mib) {
    // The unit is chosen before rounding: 1023.6 MiB is still below 1 GiB and gives "約1024MB",
    // 1536 gives "約1.5GB", and 1024000 (1000 GiB) gives 1000 / 1024 = 0.98, shown as "1.0TB".
    const double g = mib / 1024.0;
    if (g >= 1000) return QString::number(g / 1024.0, 'f', 1) + QStringLiteral("TB");
    if (g >= 1) return QStringLiteral("約") + QString::number(g, 'f', 1) + QStringLiteral("GB");
    return QStringLiteral("約") + QString::number(std::llround(mib)) + QStringLiteral("MB");
}

SelectionScope SelectionScope::ofSeries(store::SeriesGroups groups) {
    SelectionScope s;
    s.series = true;
    s.groups = std::move(groups);
    return s;
}

SelectionScope SelectionScope::ofContents(QList<QVariantMap> rows) {
    SelectionScope s;
    s.rows = std::move(rows);
    return s;
}

qsizetype SelectionScope::itemCount() const {
    return series ? qsizetype(groups.size()) : rows.size();
}

QList<QVariantMap> selectedContentsFromSelectedIds(const SelectionScope& shown,
                                                   const store::SelectedContentIds& ids) {
    QList<QVariantMap> out;
    if (ids.isEmpty()) return out;
    if (!shown.series) {
        for (const QVariantMap& m : shown.rows)
            if (selected(m, ids)) out.push_back(m);
        return out;
    }
    for (const auto& [key, items] : shown.groups) {
        if (!ids.contains(store::SelectionId::ofSeries(key))) continue;
        // The shown scope is const and keeps its own order, so a copy is sorted.
        QList<QVariantMap> sorted = items;
        // Recordings without an integer key go last in the order they had: keys 9, none, 4 come
        // out as 4, 9, none.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QVariantMap& a, const QVariantMap& b) {
                             const auto ka = keyOf(a);
                             const auto kb = keyOf(b);
                             if (ka && kb) return *ka < *kb;
                             return ka.has_value() && !kb.has_value();
                         });
        out.append(sorted);
    }
    return out;
}

// Counts what the screen lists, not recordings: one selected series of 12 recordings counts 1
// here, while selectedContentsFromSelectedIds returns all 12.
qsizetype selectedItemCount(const SelectionScope& shown, const store::SelectedContentIds& ids) {
    if (ids.isEmpty()) return 0;
    qsizetype n = 0;
    if (shown.series) {
        for (const auto& g : shown.groups)
            if (ids.contains(store::SelectionId::ofSeries(g.first))) ++n;
    } else {
        for (const QVariantMap& m : shown.rows)
            if (selected(m, ids)) ++n;
    }
    return n;
}

bool _isAllSelected(const SelectionScope& shown, const store::SelectedContentIds& ids) {
    const qsizetype items = shown.itemCount();
    return items > 0 && selectedItemCount(shown, ids) == items;
}

void selectAllContents(ProviderScope& scope, const SelectionScope& shown) {
    auto& notifier = scope.read(store::selectedContentIdsProvider);
    store::SelectedContentIds ids = notifier.value();
    auto add = [&ids](const store::SelectionId& id) {
        // toggled would take out an id that is already selected, so only missing ones are toggled.
        if (!ids.contains(id)) ids = ids.toggled(id);
    };
    if (shown.series) {
        for (const auto& g : shown.groups) add(store::SelectionId::ofSeries(g.first));
    } else {
        for (const QVariantMap& m : shown.rows)
            if (const auto key = keyOf(m)) add(store::SelectionId::ofContent(*key));
    }
    notifier.set(ids);
}

bool anyUnprotectedSelectedContents(const QList<QVariantMap>& contents) {
    // The origin's protection decides first; after that only a true "isProtected" of type bool
    // counts as protected, so a missing entry means unprotected. An empty list gives false.
    return std::any_of(contents.begin(), contents.end(), [](const QVariantMap& m) {
        const auto* origin = store::contentOrigin(m);
        if (origin && origin->krprotection()) return false;
        const QVariant entry = m.value(QStringLiteral("isProtected"));
        return !(entry.metaType() == QMetaType::fromType<bool>() && entry.toBool());
    });
}

double estimateSelectedContentsSize(const QList<QVariantMap>& contents) {
    double total = 0;
    for (const QVariantMap& m : contents) {
        const auto start = localTimeOf(m, QStringLiteral("start_time"));
        const auto end = localTimeOf(m, QStringLiteral("end_time"));
        // A recording lacking either time is estimated over 0 seconds.
        const qint64 seconds = start && end ? start->secsTo(*end) : 0;
        const double size = store::estimateSizeMiBExact(
            store::videoItemQuality(store::contentOrigin(m)), double(seconds));
        // Only positive estimates are added, so a negative one cannot lower the total.
        if (size > 0) total += size;
    }
    return total;
}

SelectionFigures selectionFigures(const SelectionScope& shown,
                                  const store::SelectedContentIds& ids) {
    // contents comes first because the size and the protect mode are read from it. Two selected
    // series holding five recordings give "シリーズ2件" with the size of all five.
    SelectionFigures f;
    f.contents = selectedContentsFromSelectedIds(shown, ids);
    f.count = selectedItemCount(shown, ids);
    f.allSelected = _isAllSelected(shown, ids);
    f.countText = (shown.series ? QStringLiteral("シリーズ") : QString()) +
                  QString::number(f.count) + QStringLiteral("件");
    f.sizeText = _formatSizeFromMiB(estimateSelectedContentsSize(f.contents));
    f.anySelected = f.count > 0;
    // One unprotected recording among the selected ones is enough to offer protecting;
    // unprotecting is offered only when all of them are protected. With nothing selected it stays
    // at protecting.
    f.protectMode = !f.anySelected || anyUnprotectedSelectedContents(f.contents);
    return f;
}

}  // namespace korvane::library
