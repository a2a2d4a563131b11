#pragma once

#include "store/guide/special_list_provider.h"

namespace korvane::vendor {

// The home feed's special lists come from the vendor's object store.
class DovrelSpecialListSource final : public store::SpecialListSource {
  public:
    // None when the document could not be read (the client's empty object).
    Future<std::optional<QVariantMap>> fetchSpecialListDocument() override;
};

}  // namespace korvane::vendor
