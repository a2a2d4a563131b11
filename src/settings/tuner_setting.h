#pragma once

// The tuner settings ("チューナー設定", route "/tuner_setting"): what the user does with the
// connected tuner itself. Rescan its channels, look at its signal level, switch the
// terrestrial attenuator, read its notices and its identity, its licences, restrict its
// remote function and reset it.
//
// Rows that would disturb a recording, a video in the mini player (`inPinP`) or a tuner
// reached from outside the home are disabled. Until the tuner has said whether it records,
// and when it could not say, it counts as recording.

#include "core/discovered_device.h"
#include "dovur/v1/dovur.pb.h"
#include "settings/tuner_setting_base.h"

#include <optional>

namespace korvane::ui {
class SettingColumnButton;
class SettingList;
class SettingToggleButton;
}  // namespace korvane::ui

namespace korvane::settings {

class NextViewButton;

class TunerSetting final : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerSetting(SettingsEnvPtr env, DiscoveredDevice tuner, bool inPinP,
                 QWidget* parent = nullptr);

    enum class Row { scan, level, attenuator, notices, info, licence, restriction, reset };
    static constexpr int kRowCount = 8;
    // The route the page is pushed under; the channel scan comes back to it.
    static inline const QString kRouteName = QStringLiteral("/tuner_setting");

    [[nodiscard]] ui::SettingColumnButton* row(Row which) const;
    [[nodiscard]] ui::SettingToggleButton* attenuator() const { return _attenuator; }
    [[nodiscard]] const DiscoveredDevice& tuner() const { return _tuner; }
    // The tuner information, once a load has finished.
    [[nodiscard]] const std::optional<dovur::v1::CdsGetTunerInfoProperty>& tunerInfo() const {
        return _info;
    }
    // The tuner's answer whether it records; none until it came, or when it could not say.
    [[nodiscard]] const std::optional<bool>& recordingState() const { return _recording; }
    // The rows that need an idle tuner count it as busy while its state is not known.
    [[nodiscard]] bool recordingBusy() const { return _recording.value_or(true); }
    // Loads finished since the page opened.
    [[nodiscard]] int loads() const { return _loads; }
    // The area code the channel scan starts from: the tuner's while it has answered, else 23.
    [[nodiscard]] int areaCode() const;

    // Loads the tuner information, then whether the tuner records.
    void update();

  private:
    void _refresh();
    void _setAttenuator(bool on);

    DiscoveredDevice _tuner;
    bool _inPinP;
    std::optional<dovur::v1::CdsGetTunerInfoProperty> _info;
    std::optional<bool> _recording;
    int _loads = 0;
    ui::SettingList* _list = nullptr;
    NextViewButton* _scan = nullptr;
    NextViewButton* _level = nullptr;
    ui::SettingToggleButton* _attenuator = nullptr;
    NextViewButton* _notices = nullptr;
    NextViewButton* _infoRow = nullptr;
    NextViewButton* _licence = nullptr;
    NextViewButton* _restriction = nullptr;
    NextViewButton* _reset = nullptr;
};

}  // namespace korvane::settings
