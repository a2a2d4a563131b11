#pragma once

#include "app/navigation/route_observer.h"
#include "connection/connection_providers.h"
#include "connection/fw_info.h"
#include "connection/home_view_state.h"
#include "core/providers.h"

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

namespace host {
class ConnectivitySource;
class PowerEvents;
}  // namespace host
class TunerStreamControl;
class RequestToastSink;

// The pages the home page shows, made by the home feed once it exists: the feed (with the
// connected tuner's address) and the page shown while offline. The defaults are plain
// placeholder pages.
struct HomeViewPages {
    std::function<QWidget*(const QString& tunerUrl)> homeCore;
    std::function<QWidget*()> offline;
};

struct HomeViewConfig {
    host::ConnectivitySource* connectivity = nullptr;
    host::PowerEvents* power = nullptr;
    TunerStreamControl* streams = nullptr;
    GuideUpdateService* guide = nullptr;  // the guide update service the supervisor repoints
    HomeViewPages pages;
    std::function<void(const OpenPlayerRequest&)> openVideoPlayer;
    // The recordings list's part of the connected-tuner follow-up.
    FollowUpHooks followUp;
    bool bonusApplied = false;
    SupervisorTimings timings;
    LanSettings lan = LanSettings::fromConfig();
    // Where the tuner calls' failure toasts go; none: the shared top toast over this page's
    // window.
    RequestToastSink* toasts = nullptr;
    // Refreshes the reservation list and the recording in progress when the tuner says its
    // reservations changed; none: nothing is refreshed.
    std::function<void(const QString& tunerAddress)> refreshReservations;
    // The forced-update check: whether a video plays now (none: never), and the firmware
    // update page for a tuner (none: the check is not made).
    std::function<bool()> isVideoPlaying;
    std::function<QWidget*(const DiscoveredDevice& tuner)> firmwareUpdatePage;
    // Opens the remote-viewing registration page for a tuner (the expiry dialog's
    // "登録設定を開く"); none: the button only closes the dialog.
    std::function<void(const DiscoveredDevice& tuner)> openRemoteSetting;
};

// The home page: hosts the connection supervisor (HomeViewState), shows the home feed or
// the offline page, the app-wide error dialog raised through dialogEventProvider and the
// connection toasts. On the desktop and in the TV edition it is the first page of the
// shell's right-hand navigator and has neither app bar nor floating menu.
class HomeView final : public QWidget, private HomeViewUi, private RouteAware {
    Q_OBJECT
  public:
    HomeView(ProviderScope& scope, HomeViewConfig config, QWidget* parent = nullptr);
    ~HomeView() override;

    [[nodiscard]] HomeViewState& state() { return *_state; }
    [[nodiscard]] QWidget* currentBody() const { return _body; }
    [[nodiscard]] bool showsOffline() const { return _offline; }

    // The app bar's background opacity for a scroll offset: transparent to opaque black
    // over the first 160 px.
    [[nodiscard]] static double appBarOpacityFor(double offset);
    void onScroll(double offset);
    [[nodiscard]] double appBarOpacity() const { return _appBarOpacity; }

    // Opens the player unless that recording is already open; a live channel always goes
    // to the player, which makes its own check.
    void openVideoPlayerWithMiniPlayer(const OpenPlayerRequest& request);

    [[nodiscard]] bool bonusApplied() const { return _config.bonusApplied; }

  signals:
    // Once, after the page's first frame.
    void firstFrameShown();
    // The app became active again.
    void appResumed();

  private:
    // HomeViewUi
    [[nodiscard]] bool isMounted() const override { return true; }
    [[nodiscard]] bool isCurrentRoute() const override;
    [[nodiscard]] QWidget* toastContext() override { return this; }
    void showToast(const QString& text) override;
    void redraw() override { _rebuild(); }
    void clearSnackBars() override;
    void showExpireDialog(const DiscoveredDevice& tuner) override;
    void showNewDiskDialog(const DiscoveredDevice& tuner) override;
    void checkFirmware() override;

    // RouteAware
    void didPopNext() override;

    // Subscribes to the route of this page on its navigator and to the routes that hold it
    // on the navigators around it (the shell's page on the root navigator), so that closing
    // a page above any of them counts as uncovering this page.
    void _watchRoutes();
    void _unwatchRoutes();
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

    void _rebuild();
    void _onDialogEvent();
    void _showGlobalDialog(GlobalDialogEvent event);
    void _onApplicationState(Qt::ApplicationState state);

    ProviderScope& _scope;
    HomeViewConfig _config;
    std::unique_ptr<RequestToastSink> _ownToasts;
    std::unique_ptr<HomeViewState> _state;
    struct WatchedRoute {
        QPointer<Route> route;
        RouteObserver* observer = nullptr;
    };
    std::vector<WatchedRoute> _watched;
    // Observers of the navigators the app's route observer is not attached to.
    std::vector<std::unique_ptr<RouteObserver>> _ownObservers;
    QStackedLayout* _layout = nullptr;
    QPointer<QWidget> _body;
    QString _bodyUrl;
    bool _offline = false;
    bool _hasBody = false;
    double _appBarOpacity = 0.0;
    bool _openVis = false;
    bool _firstFrameSeen = false;
    // The forced-update check: done, running, refused for now (outside, recording).
    bool _fwChecked = false;
    bool _fwChecking = false;
    bool _fwUpdatePending = false;
    std::unique_ptr<FirmwareTunerCalls> _fwCalls;
    FirmwareInformation* _firmware = nullptr;
};

}  // namespace korvane
