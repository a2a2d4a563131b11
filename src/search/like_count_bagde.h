#pragma once

// The like badge of the search result rows: the likes cache entry of one programme (or
// nothing) drawn by the UI kit's badge painter in the rows' compact style.

#include "ui/like_count_badge.h"

#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace korvane::search {

class LikeCountBagde final : public QWidget {
    Q_OBJECT
  public:
    explicit LikeCountBagde(std::optional<QVariantMap> entry = std::nullopt,
                            QWidget* parent = nullptr);

    // A new entry of the likes cache (none: not fetched, or gone).
    void setEntry(std::optional<QVariantMap> entry);
    [[nodiscard]] const ui::LikeBadgeState& state() const { return _state; }
    [[nodiscard]] ui::LikeBadgeStyle style() const;
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ui::LikeBadgeState _state;
};

}  // namespace korvane::search
