#pragma once

// How the library's series card opens the page of one series (the group detail page,
// GroupDetailView): pushed on the navigator of the card's list, with the series' title, its
// group key and the library's play callback. The page completes with its pop result; true
// closes the library too.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvane::library {

struct GroupDetailRequest {
    QString groupTitle;
    QString groupKey;
    PlayCallback onLinkPressed;
    // A group's own recordings (the home feed's genre grid): the page holds them by key and
    // keeps them current as the recordings list changes, instead of looking the key up among
    // the library's groups.
    std::optional<QList<QVariantMap>> contents;
};

class GroupDetailOpener {
  public:
    virtual ~GroupDetailOpener() = default;
    // Pushes the page above `from`; completes with true when the page was closed with true
    // (false otherwise, and at once when `from` has no navigator).
    virtual Future<bool> openGroupDetail(QWidget* from, ProviderScope& scope,
                                         const GroupDetailRequest& request);
    // The page itself (GroupDetailView).
    [[nodiscard]] virtual QWidget* groupDetailView(ProviderScope& scope,
                                                   const GroupDetailRequest& request);
};

inline const Provider<GroupDetailOpener> groupDetailOpenerProvider{
    "groupDetailOpenerProvider",
    [](ProviderScope&) { return std::make_unique<GroupDetailOpener>(); }};

}  // namespace korvane::library
