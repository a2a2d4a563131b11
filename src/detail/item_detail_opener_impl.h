#pragma once

// The detail page behind the opener interface of the screens below it: the composition
// root installs it in every provider scope with the app's open-the-player request.

#include "detail/item_detail_view.h"
#include "reservations/item_detail_opener.h"

namespace korvane::detail {

class DetailPageOpener final : public reservations::ItemDetailOpener {
  public:
    DetailPageOpener(ProviderScope& scope, DetailPageEnv env);

    Future<void> openItemDetail(QWidget* from, const ItemDetailRequest& request) override;
    Future<QVariantMap> convertToLiveProgramInfo(const store::VideoEPGInfoEntity& entry) override;
    [[nodiscard]] QVariantMap itemDetailInfoFromReservationInfo(
        const dovur::v1::X_ScheduledRecordingItem& reservation) override;

    // A new page of the request (not pushed), for callers that push it themselves.
    [[nodiscard]] ItemDetailView* makePage(const ItemDetailRequest& request);

  private:
    [[nodiscard]] store::ChannelLists _channelLists() const;
    ProviderScope& _scope;
    DetailPageEnv _env;
};

// Pushes a detail page of that kind and item (default zapping list, nothing else) on the
// navigator of `context`, through the scope's opener; completes when it has been popped.
Future<void> _callItemDetailView(ProviderScope& scope, ItemType itemType, const QVariantMap& item,
                                 QWidget* context);

// The search site of "検索する": the configuration's "web/search_url" (https), by default
// "https://www.google.com".
[[nodiscard]] QString searchSiteFromConfig();

}  // namespace korvane::detail
