/*
 * Turns the row's two options into those of the general button and passes title and target on to
 * it.
 */
#include "settings/next_view_button.h"

namespace korvane::settings {

namespace {

// The border and the filled background are fixed; callers choose just enabled and autoFocus.
ui::SettingRowOptions optionsOf(const NextViewButton::Options& o) {
    ui::SettingRowOptions r;
    r.bottomBorder = true;
    r.filledBackground = true;
    r.enabled = o.enabled;
    r.autoFocus = o.autoFocus;
    return r;
}

}  // namespace

NextViewButton::NextViewButton(const QString& title, ui::SettingNextView next, Options options,
                               QWidget* parent)
    : ui::SettingNextViewButton(title, std::move(next), optionsOf(options), parent) {}

}  // namespace korvane::settings
