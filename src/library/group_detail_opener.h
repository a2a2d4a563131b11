#pragma once

// How the library's series card opens the page of one series (the group detail page,
// GroupDetailView): pushed on the navigator of the card's list, with the series' title, its
// group key and the library's play callback. The page completes with its pop result; true
// closes the library too.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace korvane::library {

struct GroupDetailRequest {
    QString groupTitle;
    QString groupKey;
    PlayCallback onLinkPressed;
};

class GroupDetailOpener {
  public:
    virtual ~GroupDetailOpener() = default;
    // Pushes the page above `from`; completes with true when the page was closed with true
    // (false otherwise, and at once when `from` has no navigator).
    virtual Future<bool> openGroupDetail(QWidget* from, ProviderScope& scope,
                                         const GroupDetailRequest& request);
    // The page itself; the default is a plain page with the series' title.
    [[nodiscard]] virtual QWidget* groupDetailView(ProviderScope& scope,
                                                   const GroupDetailRequest& request);
};

inline const Provider<GroupDetailOpener> groupDetailOpenerProvider{
    "groupDetailOpenerProvider",
    [](ProviderScope&) { return std::make_unique<GroupDetailOpener>(); }};

}  // namespace korvane::library
