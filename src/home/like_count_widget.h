#pragma once

#include "ui/like_count_badge.h"

#include <QWidget>

namespace korvane::home {

// The like state of one programme as a card shows it.
using LikeState = ui::LikeBadgeState;

// The "Good" badge under a programme as a widget: the kit's badge with a 4-pixel gap (cards
// that paint themselves draw ui::LikeCountBadge directly).
class LikeCountWidget final : public QWidget {
    Q_OBJECT
  public:
    using Style = ui::LikeBadgeStyle;
    explicit LikeCountWidget(Style style, QWidget* parent = nullptr);

    void setState(const LikeState& state);
    [[nodiscard]] const LikeState& state() const { return _state; }
    [[nodiscard]] QString countText() const { return ui::LikeCountBadge::countText(_state); }
    [[nodiscard]] QString iconPath() const { return ui::LikeCountBadge::iconPath(_style, _state); }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Style _style;
    LikeState _state;
};

}  // namespace korvane::home
