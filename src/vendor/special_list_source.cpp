/*
 * Fetches the vendor's special list document and turns the client's empty map into no value, so
 * callers can tell failure from content.
 */
#include "vendor/special_list_source.h"

#include "vendor/external_information.h"

namespace korvane::vendor {

Future<std::optional<QVariantMap>> DovrelSpecialListSource::fetchSpecialListDocument() {
    return ExternalInformation::fetchDovrelSpecialList().then(
        [](const QVariantMap& document) -> std::optional<QVariantMap> {
            if (document.isEmpty()) return std::nullopt;
            return document;
        });
}

}  // namespace korvane::vendor
