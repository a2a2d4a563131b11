#pragma once

// The level list ("制限する年齢"): one check row per level, the given one checked. A tap
// closes the page with that level's rating value as its result; leaving it otherwise
// returns nothing.

#include "playback/player_helpers.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane::ui {
class SettingCheckButton;
}

namespace korvane::settings {

class SettingParentalLevel final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    explicit SettingParentalLevel(std::optional<ParentalLevel> selected, QWidget* parent = nullptr);

    [[nodiscard]] const QList<ui::SettingCheckButton*>& rows() const { return _rows; }
    // The result a page gives back, as a level (none for anything else).
    [[nodiscard]] static std::optional<ParentalLevel> levelOfResult(const QVariant& result);

  private:
    void _choose(ParentalLevel level);
    QList<ui::SettingCheckButton*> _rows;
};

}  // namespace korvane::settings
