#pragma once

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/wave_source.h"
#include "setup/setup_page.h"
#include "tuner/state_reader.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace korvane::host {
class WakeLock;
}
namespace korvane::ui {
class CommonButtonMini1;
class TextView;
}  // namespace korvane::ui

namespace korvane::setup {

class GlowingProgressBar;

// The tuner scans its channels for one area: one pass for one wave, or terrestrial, BS and
// CS one after the other. The page polls the pass's progress each tick, stops each pass
// with its own scan id (storing "areaCode" when the tuner accepts), and opens the result
// when done. Leaving it before cancels the scan with the current id. The display stays
// awake while the page is on the stack.
class SetupKorvaneChannelScan final : public SetupPage {
    Q_OBJECT
  public:
    SetupKorvaneChannelScan(SetupEnvPtr env, DiscoveredDevice device, int areaCode,
                            std::optional<WaveSource> waveSource, bool inSetup,
                            bool gradientBackground, QWidget* parent = nullptr);
    ~SetupKorvaneChannelScan() override;

    [[nodiscard]] double progress() const { return _progress; }
    [[nodiscard]] QString percentText() const;
    [[nodiscard]] int scanId() const { return _scanId; }
    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] QString areaLine() const;
    [[nodiscard]] QString waveLine() const;
    [[nodiscard]] ui::CommonButtonMini1* stopButton() const { return _stop; }
    [[nodiscard]] GlowingProgressBar* bar() const { return _bar; }

    void popPage(bool needUpdate = true);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] bool _alive() const { return !_left && isMounted(); }
    void _startProcess();
    Future<bool> _callStartApi(WaveSource wave);
    Future<double> _fetchProgressApi();
    Future<void> _callFinishApi();
    void _tick();
    void _fail();
    void _finished();
    void _showProgress(double value);

    DiscoveredDevice _device;
    int _areaCode;
    std::optional<WaveSource> _waveSource;
    bool _inSetup;
    bool _gradient;
    QString _address;
    StateReaderPtr _reader;
    QTimer _timer;
    bool _running = false;
    bool _started = false;
    bool _tickBusy = false;
    bool _left = false;
    bool _done = false;
    double _progress = 0;
    int _scanId = -1;
    int _passes = 0;
    std::unique_ptr<host::WakeLock> _wakeLock;
    ui::TextView* _percent = nullptr;
    GlowingProgressBar* _bar = nullptr;
    ui::CommonButtonMini1* _stop = nullptr;
};

}  // namespace korvane::setup
