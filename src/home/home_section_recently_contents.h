#pragma once

// "最近の録画": the 30 newest recordings as large cards.

#include "home/home_section_content_row.h"

namespace korvane::home {

class HomeSectionRecentlyContents final : public HomeSectionContentRow {
    Q_OBJECT
  public:
    explicit HomeSectionRecentlyContents(Params params, QWidget* parent = nullptr);

  protected:
    [[nodiscard]] QList<QVariantMap> filteredList(const QList<QVariantMap>& all) const override;
};

}  // namespace korvane::home
