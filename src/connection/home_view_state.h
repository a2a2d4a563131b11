#pragma once

#include "connection/connection_providers.h"
#include "connection/discover_device.h"
#include "connection/lan_settings.h"
#include "core/discovered_device.h"
#include "core/future.h"
#include "core/guide_update_service.h"
#include "core/state/provider_scope.h"
#include "tuner/kr_connection_state.h"
#include "tuner/state_reader.h"
#include "tuner/tuner_providers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

namespace host {
class ConnectivitySource;
class PowerEvents;
}  // namespace host
class OutSideService;
class PollingService;
class RequestToastSink;
class TunerIdentityProbe;
class TunerStreamControl;

// What the supervisor asks of the page that hosts it. The defaults do nothing, so the
// supervisor also runs without a page (tests, and before the page is shown).
class HomeViewUi {
  public:
    virtual ~HomeViewUi() = default;
    [[nodiscard]] virtual bool isMounted() const { return true; }
    // Whether the page is the current route of its navigator and of every navigator
    // around it, that is, nothing covers it.
    [[nodiscard]] virtual bool isCurrentRoute() const { return true; }
    // The page's widget: the request wrappers show their failure toasts over its window.
    [[nodiscard]] virtual QWidget* toastContext() { return nullptr; }
    // A top toast of 5 s.
    virtual void showToast(const QString& text) { (void)text; }
    virtual void redraw() {}
    virtual void clearSnackBars() {}
    virtual void closeFloatMenu() {}
    // Draws the registration dialog (the supervisor decides when it is due).
    virtual void showExpireDialog(const DiscoveredDevice& tuner) { (void)tuner; }
    // A new, uninitialised external disk was found.
    virtual void showNewDiskDialog(const DiscoveredDevice& tuner) { (void)tuner; }
    // The firmware check of the connected tuner (run at each attempt and tuner change).
    virtual void checkFirmware() {}
};

// The supervisor's timers; tests shorten them.
struct SupervisorTimings {
    std::chrono::milliseconds poll{31'000};
    std::chrono::milliseconds connectivityDebounce{1'500};
    std::chrono::milliseconds outsideLimit{40'000};
    std::chrono::milliseconds pairingRefresh{300'000};
    std::chrono::milliseconds noneRecheck{500};
    std::chrono::milliseconds retryDelay{1'000};
};

// What the follow-up of a connected tuner asks of the recordings list (the home feed fills
// them; empty: nothing happens).
struct FollowUpHooks {
    // A container update of the tuner at `address`: each listed content fetched, then added,
    // replaced or removed.
    std::function<void(const QString& address, const dovur::v1::CdsNotifyContainerUpdate&)>
        containerUpdate;
    // 5 s after a reservation event on firmware without container updates: the first listed
    // content fetched and put into the list.
    std::function<void(const QString& address)> reservationEventContent;
    // The cloud user id changed: the recordings are read again.
    std::function<void(const QString& address)> cloudUserChanged;
};

struct HomeViewDeps {
    ProviderScope* scope = nullptr;                    // required
    host::ConnectivitySource* connectivity = nullptr;  // none: always a LAN
    host::PowerEvents* power = nullptr;                // none: never asleep or locked
    TunerIdentityProbe* identity = nullptr;            // confirms a tuner's serial
    TunerStreamControl* streams = nullptr;             // none: no notification streams
    HomeViewUi* ui = nullptr;                          // none: no page
    RequestToastSink* toasts = nullptr;                // the request wrappers' failure toasts
    GuideUpdateService* guide = nullptr;               // none: no guide updates
    LanSettings lan = LanSettings::fromConfig();
    SupervisorTimings timings;
    // Refreshes the reservation list and the recording in progress (reservation state
    // changed); empty until the reservations exist.
    std::function<void(const QString& tunerAddress)> refreshReservations;
    FollowUpHooks followUp;
    // The wait before the content fetch that follows a reservation event.
    std::chrono::milliseconds reservationContentDelay{5'000};
};

// The connection supervisor of the home page, and the follow-up of a connected tuner. It
// keeps the app connected to the one saved tuner: on the LAN (found by SSDP, with a TCP
// fallback), else through the remote tunnel, else not; it re-decides when first started,
// 1.5 s after the last network change, every 31 s, on a device action, and around sleep,
// lock and resume. One attempt runs at a time; a check that finds one running is dropped.
//
// It owns every write of `krConnectionStateProvider` that discovery and the tunnel
// service do not make, and the progress value `connectingTunerStateProvider`.
class HomeViewState final : public QObject {
    Q_OBJECT
  public:
    explicit HomeViewState(HomeViewDeps deps, QObject* parent = nullptr);
    ~HomeViewState() override;

    // Start-up: the pollers, the listeners (power events included); then the first check.
    void start();

    Future<void> connectDevice(const QString& reason);
    Future<void> disconnectDevice();
    void startPolling();
    Future<void> stopPolling(bool wait = false);

    // The power events (connected in start(), dropped with this object) and the app
    // lifecycle.
    void onWillSleep();
    void onWillLock();
    void onDisplaySleepBegan();
    void onDidWake();
    void onDidUnlock();
    void onAppResumed();
    void onAppInactive();
    void onAppPaused();
    Future<void> onAppDetached();

    [[nodiscard]] const QString& currentTunerUrl() const { return _currentTunerUrl; }
    [[nodiscard]] bool isAwake() const { return _isAwake; }
    [[nodiscard]] bool canShowToast() const { return _canShowToast; }
    [[nodiscard]] bool fwUpdatePending() const { return _fwUpdatePending; }
    [[nodiscard]] bool attemptRunning() const { return _connectLocked; }
    [[nodiscard]] const QString& guideAddress() const { return _guideAddress; }
    [[nodiscard]] DeviceScanController& scanner() { return *_scanner; }
    [[nodiscard]] const StateReaderPtr& reader() const { return _reader; }
    // The network kinds as the supervisor reads them: "none", "mobile" or "wifi" (any LAN
    // link, wired ones included).
    [[nodiscard]] QStringList networkKinds() const;

    // The registration dialog, unless the user already saw it since the last successful
    // registration; without a tuner, for the first connected one.
    void showExpireDialog(std::optional<DiscoveredDevice> tuner = std::nullopt);
    // A page above the home page was closed: an owed registration dialog is shown now.
    void didPopNext();
    [[nodiscard]] bool expireDialogPending() const { return _expireDialogPending; }

    // Per-connection marks the page and the settings read.
    void setFirmwareChecked(bool checked, bool updatePending);

  private:
    struct Attempt;
    KrConnectionState _state() const;
    void _setState(KrConnectionState s);
    QList<DiscoveredDevice> _devices() const;
    bool _mounted() const;
    void _toast(const QString& text);
    // Where the follow-up's tuner calls show their failure toasts: the page's widget.
    UiContext _requestContext() const;

    void _updateConnectivity(const QStringList& kinds, bool first);
    void _onConnectivityChanged();
    Future<void> _lockedAttempt(KrConnectionState s, QStringList kinds);
    void _startOutside(bool mobile);
    Future<void> _restartProxy(const QString& serial);
    void _publishUpstreams();
    void _onStateChanged(KrConnectionState previous, KrConnectionState next);
    void _connectingTunerStateMachine(KrConnectionState next);
    void _onDevicesChanged(const QList<DiscoveredDevice>& previous,
                           const QList<DiscoveredDevice>& next);
    void _onDeviceAction();
    void _sleepOrLock(bool sleep);
    void _awake(bool restartProxy);

    // The follow-up of a connected tuner.
    Future<void> _followUp();
    void _teardown();
    void _handleXSRNotify();
    void _onCloudUserIdChanged(const std::optional<QString>& previous,
                               const std::optional<QString>& next);
    void _startPairingUpdateService();
    Future<bool> _updatePairingList();
    void _updatePairing();
    void _updatePairingCore(bool doRegister, bool hadTimeout);
    void _checkBCASCardStatus();
    void _checkExtStorageStatus();

    HomeViewDeps _deps;
    ProviderScope& _scope;
    StateReaderPtr _reader;
    std::unique_ptr<DeviceScanController> _scanner;
    PollingService* _pollingService = nullptr;
    PollingService* _pairingUpdateService = nullptr;
    QString _currentTunerUrl;
    QString _guideAddress;
    void _startEpgService(const QString& guideAddress);
    bool _started = false;
    bool _isAwake = true;
    bool _canShowToast = true;
    bool _connectLocked = false;
    QTimer _connectivityDebounce;
    QTimer _outsideTimer;
    quint64 _stateGeneration = 0;
    bool _streamsRunning = false;
    bool _cloudListening = false;

    bool _fwChecked = false;
    bool _fwUpdatePending = false;
    bool _pairingChecked = false;
    bool _expireDialogPending = false;
    int _registerRetryCount = 0;
    int _pairingListRetryCount = 0;
};

}  // namespace korvane
