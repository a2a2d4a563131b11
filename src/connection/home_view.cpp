/*
 * Shows one body at a time, the home page or the offline page, and swaps it as the connection
 * state or the connected devices change. Application state changes and didPopNext calls go on to
 * HomeViewState, which gets this view as its UI. Dialog events from the scope are cleared and then
 * shown here. To tell whether it is on top, the page subscribes to its route in each navigator
 * around it that has one, and builds that chain anew when it is shown or gets a new parent.
 */
#include "connection/home_view.h"

#include "app/global_env.h"
#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "connection/connection_providers.h"
#include "connection/page_toast_sink.h"
#include "core/app_preferences.h"
#include "core/err_message.h"
#include "tuner/tuner_providers.h"
#include "ui/dialog_overlay.h"
#include "ui/dialogs.h"
#include "ui/snack_bar.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace korvane {

namespace {

// These two codes get dialogs of their own in _showGlobalDialog; other nonzero codes go to
// ui::showErrorMessage.
constexpr quint32 kParentalRestriction = 0x8002F023;
constexpr quint32 kCloudPlaybackUsedUp = 0x90000000;

QLabel* message(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

HomeView::HomeView(ProviderScope& scope, HomeViewConfig config, QWidget* parent)
    : QWidget(parent), _scope(scope), _config(std::move(config)) {
    setObjectName(QStringLiteral("HomeView"));
    _layout = new QStackedLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);

    HomeViewDeps deps;
    deps.scope = &scope;
    deps.connectivity = _config.connectivity;
    deps.power = _config.power;
    deps.identity = &scope.read(tunerIdentityProbeProvider);
    deps.streams = _config.streams;
    deps.guide = _config.guide;
    deps.followUp = _config.followUp;
    deps.ui = this;
    deps.timings = _config.timings;
    deps.lan = _config.lan;
    deps.refreshReservations = _config.refreshReservations;
    // The state receives a plain pointer to this sink, so the sink must outlive it; the destructor
    // resets _state while _ownToasts still exists.
    if (!_config.toasts) _ownToasts = std::make_unique<PageToastSink>(this);
    deps.toasts = _config.toasts ? _config.toasts : _ownToasts.get();
    _state = std::make_unique<HomeViewState>(std::move(deps));

    scope.read(connectedDevicesProvider).listen(this, [this](const QList<DiscoveredDevice>&) {
        _rebuild();
    });
    scope.read(krConnectionStateProvider).listen(this, [this](KrConnectionState) { _rebuild(); });
    scope.read(dialogEventProvider).listen(this, [this](const GlobalDialogEvent&) {
        _onDialogEvent();
    });
    scope.read(videoInfoProvider).listen(this, [this](const VideoInfoState& v) {
        if (!v.videoUrl.isEmpty()) _openVis = true;
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &HomeView::_onApplicationState);
    _rebuild();
    // Comes last, so whatever the start changes in the providers finds the listeners attached and
    // a body in place.
    _state->start();
}

HomeView::~HomeView() {
    // The observers hold this page as a subscriber, so it must leave them before it is destroyed.
    _unwatchRoutes();
    // The pages go before the services they show: stopping the guide service makes the feed's
    // lists change, and nothing may be built into a window that is being taken down.
    QList<QPointer<QWidget>> children;
    // Deleting one child may delete another. The guarded pointer then reads null, and deleting
    // null does nothing.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) children << w;
    for (const QPointer<QWidget>& w : children) delete w.data();
    _state.reset();
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Limits firstFrameShown to the first show; later shows only renew the route subscriptions.
    if (!_firstFrameSeen) {
        _firstFrameSeen = true;
        // The frame that shows the page is painted in this event loop pass.
        QTimer::singleShot(0, this, &HomeView::firstFrameShown);
    }
    _watchRoutes();
    // A navigator shows a page as it adds it, before the page has its route.
    QTimer::singleShot(0, this, &HomeView::_watchRoutes);
}

bool HomeView::event(QEvent* event) {
    // Pushed onto a navigator (which takes the page as its child) before the navigator has
    // made its route: look again once it has.
    if (event->type() == QEvent::ParentChange) QTimer::singleShot(0, this, &HomeView::_watchRoutes);
    return QWidget::event(event);
}

// Walks outward: finds the nearest navigator, then the route that holds the inner widget there,
// then treats that navigator as the inner widget for the next round. A page in a navigator nested
// in another one gives two entries, innermost first. The walk ends at a navigator that has no
// route for the widget yet, so the chain can be short until a later call. Repeated calls are fine
// because each drops the old subscriptions first.
void HomeView::_watchRoutes() {
    _unwatchRoutes();
    const QWidget* inner = this;
    for (Navigator* nav = Navigator::of(inner); nav != nullptr;
         nav = Navigator::of(nav->parentWidget())) {
        Route* route = nav->routeOf(inner);
        if (route == nullptr) break;
        RouteObserver* observer = nullptr;
        // The shared observer serves only the navigator it is attached to. For another one the
        // page adds an observer of its own and finds it again on later walks, so showing the page
        // repeatedly does not pile up observers.
        if (routeObserver().navigator() == nav) {
            observer = &routeObserver();
        } else {
            for (const auto& own : _ownObservers) {
                if (own->navigator() == nav) observer = own.get();
            }
            if (observer == nullptr) {
                _ownObservers.push_back(
                    std::make_unique<RouteObserver>(RouteObserver::Accepts::modalRoutes));
                observer = _ownObservers.back().get();
                nav->addObserver(observer);
            }
        }
        observer->subscribe(this, route);
        _watched.push_back({route, observer});
        inner = nav;
    }
}

// Drops the subscriptions only; the page's own observers stay attached to their navigators for the
// next walk.
void HomeView::_unwatchRoutes() {
    for (const WatchedRoute& w : _watched) w.observer->unsubscribe(this);
    _watched.clear();
}

bool HomeView::isCurrentRoute() const {
    // Without a route nothing says the page is on top.
    if (_watched.empty()) return false;
    // Being current in the inner navigator is not enough: a route pushed on an outer one covers
    // the page too, and the result is false. A route that has gone counts as not current.
    for (const WatchedRoute& w : _watched) {
        if (!w.route || !w.route->isCurrent()) return false;
    }
    return true;
}

void HomeView::didPopNext() { _state->didPopNext(); }

// Linear over the first 160 units of scrolling: 40 gives 0.25, 160 or more gives 1.0, and a
// negative offset gives 0.0.
double HomeView::appBarOpacityFor(double offset) { return std::clamp(offset / 160.0, 0.0, 1.0); }

void HomeView::onScroll(double offset) {
    const double next = appBarOpacityFor(offset);
    // Beyond either end the clamp returns the same value, so scrolling on from 160 to 500 causes
    // no repaint.
    if (next == _appBarOpacity) return;
    _appBarOpacity = next;
    update();
}

void HomeView::showToast(const QString& text) { ui::showTopOverlayToast(this, text, 5); }

void HomeView::clearSnackBars() { ui::clearSnackBars(); }

// Keeps the present body when it still fits. Offline stays offline whatever the address; online, a
// configured homeCore page survives a change of address, while the placeholder is built anew for
// it. A switch between online and offline replaces the body in either case.
void HomeView::_rebuild() {
    const bool offline =
        _scope.read(krConnectionStateProvider).value() == KrConnectionState::offline;
    const auto devices = _scope.read(connectedDevicesProvider).value();
    // The first connected device supplies the address; with none it is empty, and the homeCore
    // factory must accept that.
    const QString url = devices.isEmpty() ? QString() : krWebUrlWithPort(devices.front());
    // The feed stays while the tuner changes: it follows the connected devices itself, and
    // building it anew would restart its pollers and its load.
    if (_hasBody && offline == _offline && (offline || url == _bodyUrl || _config.pages.homeCore))
        return;
    // Recorded before the factory runs, so a nested call with unchanged values returns early
    // instead of building a second body.
    _hasBody = true;
    _offline = offline;
    _bodyUrl = url;
    QWidget* next = nullptr;
    if (offline) {
        next = _config.pages.offline ? _config.pages.offline()
                                     : new PlaceholderPage(QStringLiteral("オフライン"));
    } else {
        next = _config.pages.homeCore ? _config.pages.homeCore(url)
                                      : new PlaceholderPage(QStringLiteral("ホーム"));
    }
    if (_body) {
        _layout->removeWidget(_body);
        // Deletion waits for the event loop, since the change that led here may have come from
        // code still running inside the old body.
        _body->deleteLater();
    }
    _body = next;
    _layout->addWidget(next);
    _layout->setCurrentWidget(next);
}

void HomeView::openVideoPlayerWithMiniPlayer(const OpenPlayerRequest& request) {
    const QString current = _scope.read(videoInfoProvider).value().videoUrl;
    // Asking for the address already in the video information does nothing, except for a live
    // request, which goes through even then.
    if (request.url == current && !request.isLive) return;
    if (_config.openVideoPlayer) _config.openVideoPlayer(request);
}

void HomeView::_onDialogEvent() {
    auto& events = _scope.read(dialogEventProvider);
    const GlobalDialogEvent event = events.value();
    // Code 0 means no event. The reset below may notify this listener again, and that second call
    // ends here.
    if (event.code == 0) return;
    events.set(GlobalDialogEvent{});  // so the same code can be raised again
    _showGlobalDialog(event);
}

void HomeView::_showGlobalDialog(GlobalDialogEvent event) {
    const ErrorMessageBase& entry = getErr(event.code);
    if (event.code == kParentalRestriction) {
        ui::dialogMessage1Text(this, QStringLiteral("この番組は年齢制限されています。"),
                               entry.title());
    } else if (event.code == kCloudPlaybackUsedUp) {
        ui::DialogMessage4Options o;
        o.cancelButtonLabel = QStringLiteral("閉じる");
        // A copy, so the button handler does not reach into the page's configuration when it runs.
        const auto open = _config.openCloudStorageSetting;
        o.onPressedWithCtx = [open](ui::DialogOverlay* dialog) {
            if (dialog) dialog->close();
            if (open) open();
        };
        ui::dialogMessage4(this, message(entry.detail()), QStringLiteral("プランの変更"),
                           entry.title(), o);
    } else {
        ui::showErrorMessage(this, entry);
    }
}

void HomeView::showExpireDialog(const DiscoveredDevice& tuner) {
    ui::DialogMessage4Options o;
    o.cancelButtonLabel = QStringLiteral("閉じる");
    // Shared by the button handler, which sets it, and the continuation, which reads it after the
    // dialog ends. If the dialog ends without that handler running, it stays false and no page
    // opens.
    auto open = std::make_shared<bool>(false);
    o.onPressedWithCtx = [open](ui::DialogOverlay* dialog) {
        *open = true;
        if (dialog) dialog->close();
    };
    QPointer<HomeView> self(this);
    ui::dialogMessage4(
        this,
        message(QStringLiteral(
            "この端末のチューナーへの登録が有効でないため、以下の機能を利用できません。\n\n"
            "・宅外からテレビ番組を見る（リモート視聴）\n・クラウドストレージに保存した録画番組を見"
            "る\n\n"
            "これらの機能を使うには、この端末を登録してください。")),
        QStringLiteral("登録設定を開く"), QStringLiteral("一部の機能が使えません"), o)
        .then(this, [self, open, tuner] {
            // The page opens once the dialog has gone.
            if (*open && self->_config.openRemoteSetting) self->_config.openRemoteSetting(tuner);
        });
}

void HomeView::showNewDiskDialog(const DiscoveredDevice& tuner) {
    ui::DialogMessage4Options o;
    o.cancelButtonLabel = QStringLiteral("閉じる");
    const auto open = _config.openStorageSetting;
    // Holds its own copy of the tuner, so the settings open for the one this dialog was raised
    // for, even if the connected devices change meanwhile.
    o.onPressedWithCtx = [open, tuner](ui::DialogOverlay* dialog) {
        if (dialog) dialog->close();
        if (open) open(tuner);
    };
    ui::dialogMessage4(
        this,
        message(QStringLiteral(
            "このストレージで録画するには初期化が必要です。ハードディスクの登録をしてください。")),
        QStringLiteral("録画設定を開く"), QStringLiteral("新しいハードディスクが見つかりました。"),
        o);
}

void HomeView::_onApplicationState(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            // The state handles the resume before the signal goes out, so receivers of appResumed
            // run after it.
            _state->onAppResumed();
            emit appResumed();
            break;
        case Qt::ApplicationInactive:
            _state->onAppInactive();
            break;
        // Hidden and suspended both count as a pause, while inactive is reported separately.
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended:
            _state->onAppPaused();
            break;
    }
}

}  // namespace korvane
