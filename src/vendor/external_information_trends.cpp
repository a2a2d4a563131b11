#include "core/app_env.h"
#include "vendor/external_information.h"
#include "vendor/trends_scraper.h"
#include "vendor/vendor_providers.h"
#include "vendor/vendor_settings.h"

#include <QPointer>

namespace korvane::vendor {

namespace {

QVariantList asItems(const QList<QVariantMap>& rows) {
    QVariantList items;
    items.reserve(rows.size());
    for (const QVariantMap& row : rows) items.push_back(row);
    return items;
}

}  // namespace

Future<void> ExternalInformation::updateAll() {
    const QDateTime refreshedAt = vendorNow();
    if (!_ref) return makeReadyFuture();
    // Held weakly: an app reset during the scrapes takes the notifiers with the scope.
    QPointer<StateNotifier<QVariantMap>> daily = &_ref->read(externalInformationProvider);
    QPointer<StateNotifier<QVariantMap>> weekly = &_ref->read(trendKeywordsProvider);
    QPointer<StateNotifier<std::optional<QDateTime>>> lastUpdated =
        &_ref->read(hotWordLastUpdatedProvider);
    auto finish = [lastUpdated, refreshedAt] {
        if (lastUpdated) lastUpdated->set(refreshedAt);
    };
    if (appEnv().isTv) {
        finish();
        return makeReadyFuture();
    }
    std::vector<Future<int>> scrapes;
    scrapes.push_back(updateGoogleRanking(24, 10000, [daily](const QList<QVariantMap>& rows) {
        if (daily) daily->set(QVariantMap{{QStringLiteral("items"), asItems(rows)}});
    }));
    scrapes.push_back(updateGoogleRanking(168, 100000, [weekly](const QList<QVariantMap>& rows) {
        if (weekly) weekly->set(QVariantMap{{QStringLiteral("items"), asItems(rows)}});
    }));
    return whenAllSettled(scrapes).then(finish);
}

Future<int> ExternalInformation::updateGoogleRanking(
    int hours, int threshold, std::function<void(const QList<QVariantMap>&)> onResult) {
    // The scraper lives until its CSV has been converted.
    auto scraper = std::make_shared<TrendsScraper>(hours);
    return scraper->getData()
        .then([scraper, threshold, onResult](const QString& csv) {
            QList<QVariantMap> kept;
            for (const QVariantMap& row : TrendsScraper::csvToJson(csv)) {
                if (row.value(QStringLiteral("rankVolume")).toLongLong() >= threshold)
                    kept.push_back(row);
            }
            if (!kept.isEmpty() && onResult) onResult(kept);
            return 0;
        })
        .onError([](std::exception_ptr) { return -1; });
}

}  // namespace korvane::vendor
