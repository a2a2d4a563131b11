#pragma once

// The tuner connection page (no title): which tuner the app uses, with its model, serial
// number and address, a notice when newer firmware waits, and the row that pairs another
// tuner through the first-run setup. Without any tuner set up (the state `tunerless`) it
// invites the user to pair one instead.
//
// After the setup the page sees which tuner was saved. Another tuner (its uuid or its whole
// serial text differs) makes the home view drop the current one; once it has, the database
// and the image cache are emptied, then the home view connects again. The same tuner is
// only connected again.

#include "core/discovered_device.h"
#include "settings/settings_env.h"
#include "tuner/kr_connection_state.h"
#include "ui/setting_page_base.h"

#include <QStringList>

#include <optional>

namespace korvane::ui {
class InteractiveButton;
class SettingNextViewButton;
class TextView;
}  // namespace korvane::ui

namespace korvane::settings {

class SettingTunerConnection final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    // `state`: the connection state the top page showed; `newFirmware`: a newer firmware
    // waits; `inPinP`: a video plays in the mini player.
    SettingTunerConnection(SettingsEnvPtr env, KrConnectionState state, bool newFirmware,
                           bool inPinP, QWidget* parent = nullptr);

    [[nodiscard]] KrConnectionState connectionState() const { return _state; }
    [[nodiscard]] const QString& model() const { return _model; }
    [[nodiscard]] const QString& serial() const { return _serial; }
    [[nodiscard]] const QString& address() const { return _address; }
    // The line under the tuner's name: "<model> | <serial>\n<address>".
    [[nodiscard]] QString tileText() const;
    // The pairing row of the body shown now.
    [[nodiscard]] ui::SettingNextViewButton* pairingRow() const;
    [[nodiscard]] ui::InteractiveButton* aboutButton() const { return _about; }
    [[nodiscard]] QWidget* firmwareNotice() const { return _firmware; }
    [[nodiscard]] bool showsTunerless() const;
    // Runs of the steps after the setup closed that have finished.
    [[nodiscard]] int setupReturns() const { return _setupReturns; }

    // The parts of a tuner's serial text split at every "_".
    [[nodiscard]] static QStringList devSerials(const QString& serialText);
    // Whether `saved` is another tuner than the one the page showed (uuid and serial text);
    // a saved serial without "_" is not compared.
    [[nodiscard]] static bool isAnotherTuner(const DiscoveredDevice& saved, const QString& uuid,
                                             const QString& serialText);

  private:
    void _build();
    void _setData();
    void _refresh();
    [[nodiscard]] QWidget* _setupPage() const;
    void _beforePairing();
    void _afterPairing();
    void _afterFirstPairing();
    void _wipeAndConnect();
    void _connectAgain();

    SettingsEnvPtr _env;
    ProviderScope& _scope;
    KrConnectionState _state = KrConnectionState::standby;
    bool _newFirmware;
    bool _inPinP;
    QString _model;
    QString _serial;
    QString _address;
    // The tuner the page shows, as the setup's result is compared with it.
    QString _uuid;
    QString _serialText;
    int _setupReturns = 0;

    QWidget* _tunerBody = nullptr;
    QWidget* _tunerlessBody = nullptr;
    ui::TextView* _tile = nullptr;
    QWidget* _firmware = nullptr;
    ui::SettingNextViewButton* _pairAnother = nullptr;
    ui::SettingNextViewButton* _pairFirst = nullptr;
    ui::InteractiveButton* _about = nullptr;
};

}  // namespace korvane::settings
