#pragma once

// The registration of this computer for remote viewing ("お使いの端末を登録", route
// "/remote_setting" or "/tuner_setting"): watching from outside the home and watching the
// cloud's recordings work only on a computer the tuner lists, at most six, each for 90
// days. The page registers or unregisters this computer, lists the registered ones with
// their expiry and opens the page that removes any of them.
//
// Until its first load the page counts the tuner as recording, so the switch and the rows
// start disabled; they stay disabled from outside the home (read once, when the page
// opens). The list is read at most `timings.pairingTries` times, `pairingRetryDelay`
// apart; a list the tuner does not give keeps the previous one.

#include "connection/connection_providers.h"
#include "core/discovered_device.h"
#include "core/future.h"
#include "settings/tuner_setting_base.h"

#include <QList>
#include <QString>

namespace korvane::ui {
class CommonButtonMini1;
class SettingNextViewButton;
class SettingToggleButton;
class TextView;
}  // namespace korvane::ui

class QVBoxLayout;

namespace korvane::settings {

class TunerRemoteSetting final : public TunerSettingBase {
    Q_OBJECT
  public:
    TunerRemoteSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent = nullptr);

    // The most computers one tuner takes.
    static constexpr int kMaxDevices = 6;
    // The route the page is pushed under from the restriction page and the home page.
    static inline const QString kRouteName = QStringLiteral("/remote_setting");

    [[nodiscard]] const DiscoveredDevice& tuner() const { return _tuner; }
    [[nodiscard]] bool remoteFunctionOn() const { return _remoteOn; }
    [[nodiscard]] bool registered() const { return _registered; }
    [[nodiscard]] const QList<PairngDevice>& devices() const { return _devices; }
    [[nodiscard]] const QString& ownId() const { return _ownId; }
    [[nodiscard]] bool recording() const { return _recording; }
    [[nodiscard]] bool onLan() const { return _onLan; }
    // Whether the switch and the device rows react now.
    [[nodiscard]] bool canChange() const { return !_recording && _onLan; }
    // First loads finished (0 or 1) and list refreshes finished since the page opened.
    [[nodiscard]] int loads() const { return _loads; }
    [[nodiscard]] int refreshes() const { return _refreshes; }
    // A registration or unregistration is under way.
    [[nodiscard]] bool busy() const { return _busy; }

    [[nodiscard]] ui::SettingToggleButton* registrationSwitch() const { return _switch; }
    [[nodiscard]] const QList<ui::SettingNextViewButton*>& deviceRows() const { return _rows; }
    [[nodiscard]] QWidget* functionWarning() const { return _functionWarning; }
    [[nodiscard]] QWidget* limitWarning() const { return _limitWarning; }
    [[nodiscard]] ui::TextView* countLine() const { return _count; }
    [[nodiscard]] ui::CommonButtonMini1* aboutButton() const { return _about; }

    // Reads the list again (with its tries) and redraws; done once it has.
    Future<void> updatePairs();
    // "90日の有効期限について".
    void showAbout();

  signals:
    // After every redraw.
    void updated();

  private:
    void _load();
    void _onSwitch(bool on);
    void _register();
    void _refresh();
    void _rebuildRows();

    DiscoveredDevice _tuner;
    bool _remoteOn = true;
    bool _registered = false;
    QList<PairngDevice> _devices;
    QString _ownId;
    bool _recording = true;
    bool _onLan = false;
    int _loads = 0;
    int _refreshes = 0;
    bool _busy = false;

    ui::SettingToggleButton* _switch = nullptr;
    QWidget* _functionWarning = nullptr;
    QWidget* _limitWarning = nullptr;
    ui::TextView* _explanation = nullptr;
    ui::TextView* _count = nullptr;
    QWidget* _rowBox = nullptr;
    QVBoxLayout* _rowLayout = nullptr;
    QList<ui::SettingNextViewButton*> _rows;
    QList<PairngDevice> _rowsFor;
    bool _rowsEnabled = false;
    ui::CommonButtonMini1* _about = nullptr;
};

}  // namespace korvane::settings
