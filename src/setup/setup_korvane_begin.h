#pragma once

#include "connection/fw_info.h"
#include "core/discovered_device.h"
#include "setup/setup_page.h"
#include "tuner/dovur_client.h"
#include "tuner/state_reader.h"

#include <optional>

namespace korvane::ui {
class CommonButton;
}

namespace korvane::setup {

// The tuner found, before it is set up: while the page is shown the tuner's ping stream is
// open (its power lamp changes, so the user sees which tuner it is). After the first frame
// the page asks, one after the other, whether newer firmware is offered, whether the tuner
// has terrestrial channels already and which broadcast area it is set to; none of these
// shows an error. "次へ" (disabled until then, and while it runs) checks the firmware again
// and goes on.
class SetupKorvaneBegin final : public SetupPage {
    Q_OBJECT
  public:
    static constexpr int kDefaultAreaCode = 23;  // 東京

    SetupKorvaneBegin(SetupEnvPtr env, DiscoveredDevice device, QWidget* parent = nullptr);
    ~SetupKorvaneBegin() override;

    [[nodiscard]] const DiscoveredDevice& device() const { return _device; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasScannedChannels() const { return _hasScannedChannels; }
    [[nodiscard]] int areaCode() const { return _areaCode; }
    [[nodiscard]] const FwCheckResult& fwCheckResult() const { return _fwCheckResult; }
    [[nodiscard]] bool isLiveChecking() const { return _liveCheck.has_value(); }
    [[nodiscard]] ui::CommonButton* nextButton() const { return _next; }

    void startLiveCheck(const QString& address);
    void stopLiveCheck();
    void nextPage();

  private:
    void _startChecks();
    void _checkFirmware(std::function<void()> then);
    void _setBusy(bool busy);
    void _afterFirmware();
    void _openArea();

    DiscoveredDevice _device;
    StateReaderPtr _reader;
    FirmwareInformation* _firmware = nullptr;
    bool _loading = true;
    bool _hasScannedChannels = false;
    int _areaCode = kDefaultAreaCode;
    FwCheckResult _fwCheckResult;
    std::optional<ResponseStream<dovur::v1::PingDeviceResponse>> _liveCheck;
    bool _inNextPage = false;
    ui::CommonButton* _next = nullptr;
};

}  // namespace korvane::setup
