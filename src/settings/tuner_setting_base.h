#pragma once

// The frame of the tuner's pages (the tuner settings, its notices, its information, the
// viewing quality): the settings frame with a 16 px title and a gap of 24 under the header
// (40 × ratio on the TV edition). Back always leaves at once: the header's button, the
// app's Back and, on the TV edition, Escape and Backspace pop the page while it is the
// current one.
//
// A page derives from it, gives its title and body and starts its loader after the first
// frame (afterFirstFrame). The loaders' calls go through reader(): they stop once the page
// is closed, and their failures show the protocol toast over the page.

#include "settings/settings_env.h"
#include "tuner/state_reader.h"
#include "ui/setting_page_base.h"

#include <functional>
#include <memory>

namespace korvane {
class PageToastSink;
}

namespace korvane::settings {

class TunerSettingBase : public ui::SettingPageBase {
    Q_OBJECT
  public:
    TunerSettingBase(SettingsEnvPtr env, const QString& title, QWidget* parent = nullptr);
    ~TunerSettingBase() override;

    [[nodiscard]] const SettingsEnvPtr& env() const { return _env; }
    [[nodiscard]] ProviderScope& scope() const { return *_env->scope; }
    // Still on its navigator: a loader's step runs, and a late answer shows, only then.
    [[nodiscard]] bool isShown() const { return isMounted(); }

  protected:
    [[nodiscard]] const StateReaderPtr& reader() const { return _reader; }
    // Where the calls' failure toasts go: this page.
    [[nodiscard]] UiContext uiContext() { return UiContext(this); }
    // Runs `fn` once the page has been shown for the first time (a loop turn after it was
    // built), unless the page is gone by then.
    void afterFirstFrame(std::function<void()> fn);
    [[nodiscard]] Future<bool> onBackPressed() final;

  private:
    SettingsEnvPtr _env;
    std::unique_ptr<PageToastSink> _toasts;
    StateReaderPtr _reader;
};

}  // namespace korvane::settings
