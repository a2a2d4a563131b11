#pragma once

// The programme detail page as the screens below it and beside it open it: the reservation
// card, the guide, the home feed, the search and the recordings library. The detail page
// sits above the reservations, so they reach it through this interface; the composition
// root installs the real opener behind `itemDetailOpenerProvider`. The default one opens
// nothing and says so in the log.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_info.h"
#include "store/recordings/surrounding_list.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane::reservations {

// The kind of item a detail page shows.
enum class ItemType {
    channelProgram,   // a channel map of one broadcast programme
    recProgram,       // a content map of one recording
    liveRanking,      // a ranking map of a live-viewer ranking entry
    playedRanking,    // a ranking map of a playback-ranking entry
    reservedRanking,  // a ranking map of a reservation-ranking entry
};

// Everything a detail page is opened with; fixed for the page's life.
struct ItemDetailRequest {
    ItemType itemType = ItemType::channelProgram;
    QVariantMap item;
    // The ranking entry itself, with the three ranking kinds (its likes).
    std::optional<RankingInfo> rankingInfo;
    // The reservation the page was opened for (the reservation list).
    std::optional<dovur::v1::X_ScheduledRecordingItem> reservationItem;
    // Told about each recording that leaves the recorded-content list while the page is open.
    std::function<void(const QVariantMap&)> onDeleteContents;
    // The list through which the player zaps when a recording is played from the page.
    store::SurroundingListContext surroundingListContext;
};

class ItemDetailOpener {
  public:
    virtual ~ItemDetailOpener() = default;
    // Pushes the detail page in a full-screen route on the navigator of `from`; completes
    // when that route has been popped (at once when `from` has no navigator).
    virtual Future<void> openItemDetail(QWidget* from, const ItemDetailRequest& request);
    // The channel map of a stored guide entry, ready for a `channelProgram` page, live
    // playback and reservations.
    virtual Future<QVariantMap> convertToLiveProgramInfo(const store::VideoEPGInfoEntity& entry);
    // The channel map of a reservation that has no guide entry.
    [[nodiscard]] virtual QVariantMap itemDetailInfoFromReservationInfo(
        const dovur::v1::X_ScheduledRecordingItem& reservation);
};

inline const Provider<ItemDetailOpener> itemDetailOpenerProvider{
    "itemDetailOpenerProvider",
    [](ProviderScope&) { return std::make_unique<ItemDetailOpener>(); }};

}  // namespace korvane::reservations
