#pragma once

// Providers of the window layer: the node the shell's right pane lands its focus on.

#include <memory>
#include "app/focus/focus_node.h"
#include "core/state/provider_scope.h"

namespace korvane {

// The node on which focus lands in the right pane when nothing better is known; the home
// feed attaches it to a focus target at its top. Traversal skips it.
inline const Provider<FocusNode> tvLandingFocusNodeProvider{
    "tvLandingFocusNodeProvider", [](ProviderScope&) {
        auto node = std::make_unique<FocusNode>(QStringLiteral("tvLanding"));
        node->setSkipTraversal(true);
        return node;
    }};

}  // namespace korvane
