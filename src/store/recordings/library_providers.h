#pragma once

// The recordings library's shared state in the store: its filter and sort condition, which
// the library, its group page and the player's zapping lists all read, and the reader of
// the recordings' likes that the "Goodが多い順" sort uses.

#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"

#include <QVariantMap>

#include <memory>
#include <optional>

namespace korvane::store {

// The library's condition: series view, newest first, every recording, errors not alone.
inline const StateProvider<ContentFilterCondition> contentFilterConditionProvider{
    "contentFilterConditionProvider", ContentFilterCondition{}};

// The likes entry of a recording ("likes", "liked") from the likes cache, or none. The likes
// belong to the vendor's services above the store: the composition root installs their
// reader (vendor/program_likes.h), which keys a recording as its cards key it. This default
// knows no likes, so every recording counts 0.
class ContentLikesReader {
  public:
    virtual ~ContentLikesReader() = default;
    [[nodiscard]] virtual std::optional<QVariantMap> likesOf(const QVariantMap& content) const;
};

inline const Provider<ContentLikesReader> contentLikesReaderProvider{
    "contentLikesReaderProvider",
    [](ProviderScope&) { return std::make_unique<ContentLikesReader>(); }};

// The sorts' lookup over the scope's reader; it reads the cache at each call, so a sort sees
// the likes as they are when it runs.
[[nodiscard]] LikesLookup contentLikesLookup(ProviderScope& scope);

}  // namespace korvane::store
