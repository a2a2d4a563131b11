#pragma once

#include "ui/setting_buttons.h"

namespace korvane::settings {

// The row of the tuner's pages that opens a sub-page (or runs its tap callback): the title
// at the left, the chevron at the right, the divider below, no value text. It reacts only
// while enabled and while it has a page builder or a tap callback; the page is pushed under
// "/setup_root" unless its route settings give another name.
class NextViewButton final : public ui::SettingNextViewButton {
    Q_OBJECT
  public:
    struct Options {
        bool enabled = true;
        bool autoFocus = false;
    };

    NextViewButton(const QString& title, ui::SettingNextView next, Options options,
                   QWidget* parent = nullptr);
    NextViewButton(const QString& title, ui::SettingNextView next, QWidget* parent = nullptr)
        : NextViewButton(title, std::move(next), Options{}, parent) {}
};

}  // namespace korvane::settings
