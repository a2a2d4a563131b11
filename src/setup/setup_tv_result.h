#pragma once

#include "core/discovered_device.h"
#include "setup/setup_env.h"
#include "tuner/dovur_client.h"
#include "tuner/state_reader.h"
#include "ui/setting_page_base.h"

#include <optional>

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// The tuner another app handed over: its serial, and while the page is shown the tuner's
// ping stream, which makes its power lamp change softly so the user sees which tuner it is.
// "接続する" goes on to the completion page, "別のチューナーと接続する" back to the start
// page; every way out ends the stream. A stream the tuner ends leaves the page as it is.
class SetupTvResult final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    SetupTvResult(SetupEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);
    ~SetupTvResult() override;

    [[nodiscard]] const DiscoveredDevice& tuner() const { return _tuner; }
    [[nodiscard]] bool isLiveChecking() const { return _liveCheck.has_value(); }
    [[nodiscard]] ui::CommonButton* connectButton() const { return _connect; }
    [[nodiscard]] ui::CommonButton* otherButton() const { return _other; }

    // "<first part> | <last part>" of a serial split at "_"; a serial without "_" on both sides.
    [[nodiscard]] static QString serialText(const QString& deviceSerial);

    void startLiveCheck(const QString& address);
    void stopLiveCheck();

  private:
    void _connect_();
    void _other_();

    SetupEnvPtr _env;
    DiscoveredDevice _tuner;
    StateReaderPtr _reader;
    std::optional<ResponseStream<dovur::v1::PingDeviceResponse>> _liveCheck;
    ui::CommonButton* _connect = nullptr;
    ui::CommonButton* _other = nullptr;
};

}  // namespace korvane::setup
