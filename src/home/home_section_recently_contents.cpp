/*
 * Fills a row of large cards with the latest recordings, ranked as pairs of start and index so
 * that only the chosen maps are put in the result.
 */
#include "home/home_section_recently_contents.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <vector>

namespace korvane::home {

HomeSectionRecentlyContents::HomeSectionRecentlyContents(Params params, QWidget* parent)
    : HomeSectionContentRow(std::move(params), LargeContentCardVariant::large,
                            QStringLiteral("最近の録画"), parent) {
    setObjectName(QStringLiteral("HomeSectionRecentlyContents"));
}

QList<QVariantMap> HomeSectionRecentlyContents::filteredList(const QList<QVariantMap>& all) const {
    // The 30 newest, as the store's rule orders them, picked without sorting the whole
    // library: each start read once, only the first 30 put in order.
    std::vector<std::pair<qint64, qsizetype>> starts;
    starts.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QDateTime t = all[i].value(QStringLiteral("start_time")).toDateTime();
        // An invalid start becomes the smallest value and sorts last; such a recording still shows
        // when fewer than 30 have a valid one.
        starts.emplace_back(
            t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
    }
    const auto n = std::min<size_t>(30, starts.size());
    std::partial_sort(starts.begin(), starts.begin() + qsizetype(n), starts.end(),
                      [](const auto& a, const auto& b) {
                          // partial_sort keeps no order among equals, so the index decides: of
                          // positions 4 and 9 with the same start, 4 comes first.
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    QList<QVariantMap> out;
    out.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) out << all[starts[i].second];
    return out;
}

}  // namespace korvane::home
