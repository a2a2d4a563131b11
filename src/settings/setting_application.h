#pragma once

// The app settings ("アプリ設定", route "/setting_app"): what belongs to the app rather than
// to the tuner. The consent to usage-data sending, the parental lock, handing the tuner's
// connection data to a TV edition, the terms of use, the licence list and the app reset.

#include "settings/settings_env.h"
#include "tuner/kr_connection_state.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane::ui {
class SettingList;
class SettingNextViewButton;
}  // namespace korvane::ui

namespace korvane::settings {

class SettingApplication final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    // `inPinP`: a video plays in the mini player (the top page's flag).
    SettingApplication(SettingsEnvPtr env, bool inPinP, QWidget* parent = nullptr);

    enum class Row { dataSending, parentalLock, sharing, terms, licences, reset };

    // The row, or null (the sharing row is not on the TV edition).
    [[nodiscard]] ui::SettingNextViewButton* row(Row which) const;
    [[nodiscard]] bool consent() const { return _consent; }
    // The tuner's answer whether it records; true until it has come.
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] bool loaded() const { return _loaded; }

    // Whether the app reset may start: always without a tuner set up; never while looking
    // for one or not trying, from outside, while the tuner records, or while the mini
    // player plays.
    [[nodiscard]] static bool resetEnabled(KrConnectionState state, bool outside, bool recording,
                                           bool inPinP);

  private:
    void _start();
    void _updateSendState();
    void _refresh();

    SettingsEnvPtr _env;
    ProviderScope& _scope;
    bool _inPinP;
    bool _consent = false;
    bool _prefsOpen = false;
    bool _recording = true;
    bool _loaded = false;
    std::optional<DiscoveredDevice> _tuner;
    ui::SettingList* _list = nullptr;
    ui::SettingNextViewButton* _rows[6] = {};
};

}  // namespace korvane::settings
