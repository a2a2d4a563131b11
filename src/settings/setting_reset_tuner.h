#pragma once

// The tuner reset ("チューナーの初期化"): erases the tuner's settings and data other than the
// recordings, waits until the tuner answers again, finds it again on the home network and
// starts the first-run setup with it (the navigator's whole stack is replaced).
//
// After the confirmation the reset runs under a waiting dialog: the reset call; a refusal
// by the tuner ends it there (the pollers go on, nothing else happens), while a call that
// ended without an answer (the tuner may restart before it answers) goes on. Then every
// poller stops, the tuner is left alone for a while, asked for its health until it answers
// (a bounded number of tries) and looked for on the LAN. Only a tuner that answered its
// health check leads to "初期化が完了しました"; otherwise the setup opens without a tuner after
// "チューナーが見つかりませんでした". The supervisor's connection attempts pause while the reset
// runs and resume on every way out. The waits follow the env's timings and clock.

#include "core/discovered_device.h"
#include "settings/settings_env.h"
#include "tuner/grpc_request.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane {
class DeviceScanController;
class PageToastSink;
}  // namespace korvane

namespace korvane::ui {
class CommonButton;
}

namespace korvane::settings {

class SettingResetTuner final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    SettingResetTuner(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);
    ~SettingResetTuner() override;

    // Where a reset stands.
    enum class Stage {
        idle,
        confirming,
        resetting,     // the reset call is on its way
        settling,      // the pollers stopped; the tuner is left alone
        polling,       // asking for the tuner's health
        beforeSearch,  // the tuner answered; the LAN search follows shortly
        searching,     // looking for the tuner on the LAN
        finishing,     // the last dialog, then the setup
        done,
    };
    Q_ENUM(Stage)

    [[nodiscard]] ui::CommonButton* resetButton() const { return _button; }
    [[nodiscard]] Stage stage() const { return _stage; }
    // Health checks sent in this reset.
    [[nodiscard]] int healthAttempts() const { return _attempts; }
    // The tuner found again, once the search has ended.
    [[nodiscard]] const std::optional<DiscoveredDevice>& foundTuner() const { return _found; }

    // Only on the home network: from outside the tuner could not be found again.
    [[nodiscard]] bool canReset() const;

  signals:
    void stageChanged(korvane::settings::SettingResetTuner::Stage stage);

  private:
    enum class Outcome { refused, healthy, unanswered, closed };

    void _onPressed();
    void _ignoreReset();
    // Asks first; yields whether the reset ran.
    Future<bool> _reset();
    Future<Outcome> _runTask();
    void _afterReset(const ResetAllOutcome& outcome);
    void _pollHealth();
    void _searchAgain();
    void _finishTask(Outcome outcome);
    Future<bool> _finish(Outcome outcome);
    void _setStage(Stage stage);
    void _pauseSupervisor(bool paused);
    [[nodiscard]] bool _shown() const;

    SettingsEnvPtr _env;
    DiscoveredDevice _tuner;
    std::unique_ptr<PageToastSink> _toasts;
    StateReaderPtr _reader;
    ui::CommonButton* _button = nullptr;
    Stage _stage = Stage::idle;
    int _attempts = 0;
    std::optional<DiscoveredDevice> _found;
    bool _supervisorPaused = false;
    DeviceScanController* _scanner = nullptr;
    std::optional<Promise<Outcome>> _task;
};

}  // namespace korvane::settings
