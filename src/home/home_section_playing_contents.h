#pragma once

// "視聴中の番組": the recordings started and not finished, last played first, as compact
// cards.

#include "home/home_section_content_row.h"

namespace korvane::home {

class HomeSectionPlayingContents final : public HomeSectionContentRow {
    Q_OBJECT
  public:
    explicit HomeSectionPlayingContents(Params params, QWidget* parent = nullptr);

  protected:
    [[nodiscard]] QList<QVariantMap> filteredList(const QList<QVariantMap>& all) const override;
};

}  // namespace korvane::home
