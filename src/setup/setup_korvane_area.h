#pragma once

#include "core/discovered_device.h"
#include "core/wave_source.h"
#include "setup/setup_page.h"

#include <QComboBox>
#include <QList>

#include <optional>
#include <utility>

namespace korvane::ui {
class CommonButton;
class CustomMenuAnchorButton;
}  // namespace korvane::ui

namespace korvane::setup {

// The broadcast areas in code order (10 "北海道(札幌)" to 62 "沖縄").
[[nodiscard]] const QList<std::pair<int, QString>>& areaTable();
// The area's name, or none for a code outside the table.
[[nodiscard]] std::optional<QString> areaName(int code);
// The wave choices: -1 "すべて", 0 "地上", 1 "BS", 2 "CS".
[[nodiscard]] const QList<std::pair<int, QString>>& waveChoices();

// A drop-down of keyed entries: Up and Down step through them (wrapping at both ends), a
// choice from the list selects it; each change reports the new key.
class SmartDropdownSelector final : public QComboBox {
    Q_OBJECT
  public:
    SmartDropdownSelector(QList<std::pair<int, QString>> entries,
                          std::function<void(int)> onChanged, int initialValue,
                          QWidget* parent = nullptr);
    [[nodiscard]] int selectedKey() const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void _changeSelection(int step);

    QList<std::pair<int, QString>> _entries;
    std::function<void(int)> _onChanged;
};

// The area (and, from the tuner settings, the wave) to scan, before the scan page. The
// wizard's form has no wave choice (terrestrial) and a "スキップ" to the existing channels.
class SetupKorvaneArea final : public SetupPage {
    Q_OBJECT
  public:
    SetupKorvaneArea(SetupEnvPtr env, DiscoveredDevice device, int areaCode, bool showWaveChoice,
                     bool gradientBackground, bool inSetup, QWidget* parent = nullptr);

    [[nodiscard]] int selectedAreaCode() const { return _areaCode; }
    [[nodiscard]] int selectedWave() const { return _wave; }
    // The wave to scan; none for all three.
    [[nodiscard]] std::optional<WaveSource> toWaveSource() const;
    [[nodiscard]] SmartDropdownSelector* areaSelector() const { return _areaSelector; }
    [[nodiscard]] SmartDropdownSelector* waveSelector() const { return _waveSelector; }
    [[nodiscard]] ui::CustomMenuAnchorButton* areaMenu() const { return _areaMenu; }
    [[nodiscard]] ui::CustomMenuAnchorButton* waveMenu() const { return _waveMenu; }
    [[nodiscard]] ui::CommonButton* startButton() const { return _start; }
    [[nodiscard]] ui::CommonButton* skipButton() const { return _skip; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QWidget* _tvMenu(const QList<std::pair<int, QString>>& entries, bool area);
    void _guardPops();

    DiscoveredDevice _device;
    int _areaCode;
    int _wave = -1;
    bool _showWaveChoice;
    bool _gradient;
    bool _inSetup;
    SmartDropdownSelector* _areaSelector = nullptr;
    SmartDropdownSelector* _waveSelector = nullptr;
    ui::CustomMenuAnchorButton* _areaMenu = nullptr;
    ui::CustomMenuAnchorButton* _waveMenu = nullptr;
    ui::CommonButton* _start = nullptr;
    ui::CommonButton* _skip = nullptr;
};

}  // namespace korvane::setup
