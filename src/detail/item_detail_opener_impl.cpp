/*
 * Opens detail pages and converts guide entries and reservations into the channel maps those pages
 * take. Each call reads the connected tuner and the channel lists from the provider scope afresh
 * and hands them to the plain converters of the model, so nothing is cached here. A missing
 * navigator or a failed channel lookup is logged, and the caller still gets a finished future.
 */
#include "detail/item_detail_opener_impl.h"

#include "app/navigation/navigator.h"
#include "core/logger.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"
#include "ui/url_opener.h"

namespace korvane::detail {

DetailPageOpener::DetailPageOpener(ProviderScope& scope, DetailPageEnv env)
    : _scope(scope), _env(std::move(env)) {}

store::ChannelLists DetailPageOpener::_channelLists() const {
    // Positional: terrestrial, BS, CS must stay in the order store::ChannelLists takes them.
    return {_scope.read(getChannelListProvider(WaveSource::TR)).value(),
            _scope.read(getChannelListProvider(WaveSource::BS)).value(),
            _scope.read(getChannelListProvider(WaveSource::CS)).value()};
}

ItemDetailView* DetailPageOpener::makePage(const ItemDetailRequest& request) {
    return new ItemDetailView(_scope, request, _env);
}

Future<void> DetailPageOpener::openItemDetail(QWidget* from, const ItemDetailRequest& request) {
    Navigator* nav = from ? Navigator::of(from) : nullptr;
    if (nav == nullptr) {
        Logger::e(QStringLiteral("detail page without a navigator"), kLogCategory);
        return makeReadyFuture();
    }
    Promise<void> done;
    Route* route = nav->push(makePage(request));
    // The future completes when the page is popped, not when it is pushed, so a caller can chain
    // work to the page's closing.
    route->whenPopped(nav, [done](const QVariant&) mutable { done.resolve(); });
    return done.future();
}

Future<QVariantMap> DetailPageOpener::convertToLiveProgramInfo(const store::VideoEPGInfoEntity& e) {
    const QString tunerUrl = getTunerUrl(_scope.read(connectedDevicesProvider).value());
    std::optional<store::Channel> stored;
    // The database is asked only without a tuner; with one, stored stays empty and the live lists
    // decide.
    if (tunerUrl.isEmpty()) {
        try {
            stored = store::ContentHelper(store::DatabaseService::instance().database())
                         .searchChannelFromEpgInfoEntity(e);
        } catch (const std::exception& ex) {
            // stored stays empty after a failed lookup, and the conversion below still runs.
            Logger::e(QStringLiteral("stored channel lookup failed: %1")
                          .arg(QString::fromUtf8(ex.what())),
                      kLogCategory);
        }
    }
    return makeReadyFuture(detail::convertToLiveProgramInfo(e, tunerUrl, _channelLists(), stored));
}

QVariantMap DetailPageOpener::itemDetailInfoFromReservationInfo(
    const dovur::v1::X_ScheduledRecordingItem& reservation) {
    return detail::itemDetailInfoFromReservationInfo(reservation, _channelLists());
}

Future<void> _callItemDetailView(ProviderScope& scope, ItemType itemType, const QVariantMap& item,
                                 QWidget* context) {
    ItemDetailRequest request;
    request.itemType = itemType;
    request.item = item;
    return scope.read(reservations::itemDetailOpenerProvider).openItemDetail(context, request);
}

QString searchSiteFromConfig() { return ui::webSearchSiteFromConfig(); }

}  // namespace korvane::detail
