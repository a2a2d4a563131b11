/*
 * Builds a group page, pushes it on the navigator found from the calling widget, and turns the
 * route's pop result into a Future<bool>.
 */
#include "library/group_detail_opener.h"

#include "app/navigation/navigator.h"
#include "library/group_detail_view.h"

namespace korvane::library {

QWidget* GroupDetailOpener::groupDetailView(ProviderScope& scope,
                                            const GroupDetailRequest& request) {
    return new GroupDetailView(scope, request);
}

Future<bool> GroupDetailOpener::openGroupDetail(QWidget* from, ProviderScope& scope,
                                                const GroupDetailRequest& request) {
    Navigator* nav = from ? Navigator::of(from) : nullptr;
    if (!nav) return makeReadyFuture(false);
    Promise<bool> done;
    Route* route = nav->push(groupDetailView(scope, request));
    route->whenPopped(nav, [done](const QVariant& result) mutable {
        // Only a QVariant that holds a bool counts: an empty one, or the int 1, completes with
        // false.
        done.resolve(result.typeId() == QMetaType::Bool && result.toBool());
    });
    return done.future();
}

}  // namespace korvane::library
