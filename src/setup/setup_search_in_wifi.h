#pragma once

#include "connection/discover_device.h"
#include "setup/setup_page.h"
#include "ui/interactive_button.h"

#include <QPointer>

class QVBoxLayout;

namespace korvane::ui {
class CommonButtonMini1;
class CommonButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::setup {

// The tile's serial line: model and serial number of "<model>_<serial>" joined by " | ";
// a text without "_" is shown whole.
[[nodiscard]] QString tunerTileText(const QString& deviceSerial);

// One found tuner: the brand at the left, the model and serial and the IP address at the
// right.
class TunerTile final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    TunerTile(DiscoveredDevice device, QWidget* parent = nullptr);
    [[nodiscard]] const DiscoveredDevice& device() const { return _device; }
    [[nodiscard]] QString serialText() const { return tunerTileText(_device.deviceSerial); }
    [[nodiscard]] QString addressText() const { return _device.address.toString(); }
    [[nodiscard]] QSize sizeHint() const override { return {354, 81}; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    DiscoveredDevice _device;
};

// What to do when a search ended without a tuner: how the failure page was opened.
class SetupSearchInWifiFail;

// The LAN search: starts a search at once and lists the tuners in the order they answer; a
// tile opens that tuner's confirmation. A search that ends without a tuner (failed, or
// stopped on an error) opens the failure page once, and its closing searches again.
class SetupSearchInWifi final : public SetupPage {
    Q_OBJECT
  public:
    explicit SetupSearchInWifi(SetupEnvPtr env, QWidget* parent = nullptr);
    ~SetupSearchInWifi() override;

    [[nodiscard]] QList<TunerTile*> tiles() const;
    [[nodiscard]] ui::CommonButtonMini1* researchButton() const { return _research; }
    [[nodiscard]] ui::CommonButtonMini1* helpButton() const { return _help; }
    // "scanning", "list" or "fail": what the lower part shows.
    [[nodiscard]] QString lowerPart() const { return _lowerPart; }
    [[nodiscard]] int searchesStarted() const { return _searches; }
    [[nodiscard]] bool failurePageOpen() const { return _failOpen; }

  private:
    void _discoverDevices();
    void _onState(const DeviceState& state);
    void _show(const DeviceState& state);
    void _openFailure(bool fromHelp);

    DeviceNotifier* _devices = nullptr;
    DeviceScanController* _scanController = nullptr;
    QWidget* _scanning = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _tileColumn = nullptr;
    ui::TextView* _failText = nullptr;
    ui::CommonButtonMini1* _research = nullptr;
    ui::CommonButtonMini1* _help = nullptr;
    QString _lowerPart;
    int _searches = 0;
    bool _failOpen = false;
    bool _failedThisSearch = false;
};

// The troubleshooting page: the checklist (or, after "電源ランプが点滅しているとき", the
// reboot steps), "再検索する" (back to the search, which searches again) and "解決できない"
// (the support page).
class SetupSearchInWifiFail final : public SetupPage {
    Q_OBJECT
  public:
    SetupSearchInWifiFail(SetupEnvPtr env, bool fromHelp, QWidget* parent = nullptr);

    [[nodiscard]] QString heading() const;
    [[nodiscard]] bool showsRebootMessage() const { return _showRebootMessage; }
    [[nodiscard]] ui::CommonButtonMini1* blinkingButton() const { return _blinking; }
    [[nodiscard]] ui::CommonButton* researchButton() const { return _research; }
    [[nodiscard]] ui::CommonButton* unsolvedButton() const { return _unsolved; }

  private:
    void _showReboot();

    bool _fromHelp;
    bool _showRebootMessage = false;
    QWidget* _checklist = nullptr;
    QWidget* _reboot = nullptr;
    ui::TextView* _heading = nullptr;
    ui::CommonButtonMini1* _blinking = nullptr;
    ui::CommonButton* _research = nullptr;
    ui::CommonButton* _unsolved = nullptr;
};

}  // namespace korvane::setup
