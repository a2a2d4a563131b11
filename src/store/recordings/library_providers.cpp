#include "store/recordings/library_providers.h"

namespace korvane::store {

std::optional<QVariantMap> ContentLikesReader::likesOf(const QVariantMap&) const {
    return std::nullopt;
}

LikesLookup contentLikesLookup(ProviderScope& scope) {
    const ContentLikesReader* reader = &scope.read(contentLikesReaderProvider);
    return [reader](const QVariantMap& content) { return reader->likesOf(content); };
}

}  // namespace korvane::store
