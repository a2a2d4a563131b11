#pragma once

// What the two reset pages (the tuner's and the app's) share: a heading, the small grey
// explanation of what goes, and the alert-style "初期化する" button, on the page's scale; and
// the centred message of their confirmation dialogs.

#include <QString>

#include <functional>

namespace korvane::ui {
class CommonButton;
class SettingPageBase;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

// Sets the page's body; returns the button (named "resetButton").
ui::CommonButton* buildResetPageBody(ui::SettingPageBase* page, const QString& heading,
                                     const QString& explanation, std::function<void()> onPressed);

// A confirmation dialog's body text, centred in the dialog-message style.
[[nodiscard]] ui::TextView* resetDialogMessage(const QString& text);

}  // namespace korvane::settings
