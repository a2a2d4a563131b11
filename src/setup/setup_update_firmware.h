#pragma once

#include "connection/fw_info.h"
#include "core/discovered_device.h"
#include "setup/setup_page.h"
#include "tuner/state_reader.h"
#include "ui/common_enums.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QSpacerItem;

namespace korvane {
class DeviceScanController;
class GrpcFirmwareTunerCalls;
class PollingService;
}  // namespace korvane
namespace korvane::ui {
class CommonButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::setup {

// Updates one tuner's firmware and waits until it reports the new version. While the
// update runs the connection supervisor makes no attempts and drops the tuner; it is let
// go again on every way out once a command was accepted. Pops with true after `end` or
// `skip`, with no result when the user leaves before anything started.
class SetupUpdateFirmware final : public SetupPage {
    Q_OBJECT
  public:
    // `onMoved` is told when the tuner came back at another address.
    SetupUpdateFirmware(SetupEnvPtr env, DiscoveredDevice device, bool canGoBack, bool inSetup,
                        std::function<void(const DiscoveredDevice&)> onMoved = {},
                        QWidget* parent = nullptr);
    ~SetupUpdateFirmware() override;

    [[nodiscard]] ui::FwUpdateState state() const { return _state; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] const DiscoveredDevice& target() const { return _target; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] ui::CommonButton* mainButton() const { return _main; }
    [[nodiscard]] ui::CommonButton* unsolvedButton() const { return _unsolved; }
    // Whether the app counts as running (not hidden, not suspended); tests switch it.
    void setActive(bool active) { _active = active; }
    // The compact layout of a low window (see SetupPage::isCompactHeight).
    [[nodiscard]] bool isCompact() const;

    void nextView();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    struct Gap {
        QSpacerItem* item;
        int full;
        int compact;
    };
    void _applyHeight();
    [[nodiscard]] int _windowHeight() const;
    void _firstCheck();
    void _updateProcess();
    void _startPolling(const UpdateInfo& info);
    void _pollCycle(const UpdateInfo& info, std::function<void(std::optional<QString>)> done);
    void _finishPoll(bool success);
    void _resumeSupervisor();
    void _showFailure(std::function<void()> then);
    void _setState(ui::FwUpdateState state);
    void _back();
    void _leave(const QVariant& result);
    [[nodiscard]] bool _alive() const { return isMounted(); }

    DiscoveredDevice _target;
    bool _canGoBack;
    bool _inSetup;
    std::function<void(const DiscoveredDevice&)> _onMoved;
    ui::FwUpdateState _state = ui::FwUpdateState::begin;
    bool _busy = false;
    bool _active = true;
    bool _sawActiveCycle = false;
    bool _updateSent = false;
    bool _resumed = false;
    StateReaderPtr _reader;
    std::unique_ptr<GrpcFirmwareTunerCalls> _calls;
    FirmwareInformation* _firmware = nullptr;
    DeviceScanController* _scanner = nullptr;
    PollingService* _poll = nullptr;
    ui::TextView* _title = nullptr;
    ui::TextView* _explain = nullptr;
    QWidget* _image = nullptr;
    QWidget* _warning = nullptr;
    ui::TextView* _warningText = nullptr;
    std::vector<ui::TextView*> _warningRows;
    std::vector<Gap> _gaps;
    QPointer<QWidget> _watchedWindow;
    ui::CommonButton* _main = nullptr;
    ui::CommonButton* _unsolved = nullptr;
};

}  // namespace korvane::setup
