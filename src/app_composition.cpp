/*
 * Wires the screens of the app together, so that pages can open each other through callbacks and
 * providers instead of building one another directly. CompositionScreens builds the pages and
 * hands each an environment or configuration whose callbacks lead back to it. configureAppScope
 * and configureScreensScope put the shared openers and services into a ProviderScope, and the
 * latter has to run before a page asks for a storage or detail page. The callbacks hold plain
 * references to the scope and the screens, so both must outlive the pages. shutDownInOrder takes
 * things down again in a fixed order: connections, content, database.
 */
#include "app_composition.h"

#include "app/app_window.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "connection/connection_providers.h"
#include "connection/grpc_tuner_stream_control.h"
#include "connection/home_view.h"
#include "connection/out_side_service.h"
#include "connection/settings_page_openers.h"
#include "connection/tuner_ports.h"
#include "connection/tv_text_input_helper.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "detail/item_detail_opener_impl.h"
#include "guide/guide_openers.h"
#include "guide/overall_channel_setting.h"
#include "guide/program_guide_view.h"
#include "guide/signal_level_view.h"
#include "home/content_follow_up.h"
#include "home/home_core_view.h"
#include "home/home_live_sections.h"
#include "host/device_methods.h"
#include "host/wake_lock.h"
#include "library/content_list_view.h"
#include "playback/video_info_state.h"
#include "player/wakelock_service.h"
#include "points/dazovare_setting_screen.h"
#include "points/notification_list_view.h"
#include "points/setup_step1.h"
#include "reservations/content_action_dialogs.h"
#include "reservations/item_detail_opener.h"
#include "reservations/record_helper.h"
#include "reservations/reserve_dialog.h"
#include "reservations/reserve_list_openers.h"
#include "reservations/reserve_list_view.h"
#include "search/search_screen.h"
#include "settings/overall_setting_view.h"
#include "settings/setting_cloud_storage.h"
#include "settings/setting_storage.h"
#include "settings/tuner_remote_setting.h"
#include "setup/setup_begin.h"
#include "setup/setup_env.h"
#include "setup/setup_page.h"
#include "setup/setup_sendto_atv_begin.h"
#include "setup/setup_update_firmware.h"
#include "shell/app_root_home.h"
#include "shell/dazovare_ui.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/tv_text_entry.h"
#include "ui/ui_env.h"
#include "vendor/cloud_rec_helper.h"
#include "vendor/cloud_record_api_client.h"
#include "vendor/vendor_providers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace korvane {

CompositionScreens::CompositionScreens(host::ConnectivitySource& connectivity,
                                       host::PowerEvents& power, WindowManager* window)
    : _connectivity(connectivity), _power(power), _window(window) {}

// Builds a new environment and reads the configuration again on each call. Its openers keep `this`
// and a pointer to the scope, so a page that holds the environment must not call them once either
// is gone.
std::shared_ptr<setup::SetupEnv> CompositionScreens::_setupEnv(ProviderScope& scope) {
    auto env = std::make_shared<setup::SetupEnv>();
    env->scope = &scope;
    env->connectivity = &_connectivity;
    env->window = _window;
    env->lan = LanSettings::fromConfig();
    env->handoff = HandoffSettings::fromConfig();
    env->settings = setup::SetupSettings::fromConfig();
    env->timings = _setupTimings;
    // A factory rather than a lock: each call makes a separate lock, which its caller owns.
    env->makeWakeLock = [] {
        return std::make_unique<host::ScreenSaverWakeLock>(
            QStringLiteral("Korvane is scanning the tuner's channels"));
    };
    ProviderScope* sc = &scope;
    env->openers.openHome = [this, sc](QWidget* from) { _openHome(*sc, from, false); };
    // The page comes without a parent, so whoever opens it has to take it over. The `true` sets
    // this way in apart from dazovareSettingScreen, which passes false and no device.
    env->openers.dazovareFromSetup = [this, sc](const std::optional<DiscoveredDevice>& device) {
        return new points::DazovareSettingScreen(_pointsEnv(*sc), true, device);
    };
    return env;
}

// Replaces the whole navigation stack with the home page. The predicate returns false for every
// route, so none is kept and there is no page to go back to. If `from` lies in no navigator,
// nothing happens.
void CompositionScreens::_openHome(ProviderScope& scope, QWidget* from, bool bonus) {
    Navigator* nav = Navigator::of(from);
    if (nav == nullptr) return;
    std::function<QWidget*()> builder;
    // The builder stays empty without a bonus. With one, it makes the home view with bonusApplied
    // set, which the public homeView never does.
    if (bonus) builder = [this, &scope] { return _homeView(scope, true); };
    nav->pushAndRemoveUntil(
        AppRootHome::create(scope, *this, std::move(builder)), [](Route*) { return false; },
        RouteSettings{QStringLiteral("/"), {}});
}

std::shared_ptr<const points::PointsEnv> CompositionScreens::_pointsEnv(ProviderScope& scope) {
    auto env = std::make_shared<points::PointsEnv>();
    env->scope = &scope;
    env->window = _window;
    ProviderScope* sc = &scope;
    // Passes the bonus flag on, where the opener for setup pages fixes it to false.
    env->openers.openHome = [this, sc](QWidget* from, bool bonus) { _openHome(*sc, from, bonus); };
    return env;
}

QWidget* CompositionScreens::dazovareSettingScreen(ProviderScope& scope,
                                                   std::function<void()> onStart) {
    return new points::DazovareSettingScreen(_pointsEnv(scope), false, std::nullopt,
                                             std::move(onStart));
}

QWidget* CompositionScreens::setupStep1(ProviderScope& scope) {
    return new points::SetupStep1(_pointsEnv(scope), false);
}

QWidget* CompositionScreens::setupBegin(ProviderScope& scope) {
    auto* page = new setup::SetupBegin(_setupEnv(scope));
    // The exchange empties the member before the texts are used, so they serve one page only; a
    // later call finds nothing valid and leaves its page without prepared texts.
    if (_firstRunTexts.valid()) page->usePreparedTexts(std::exchange(_firstRunTexts, {}).get());
    return setup::SetupPage::routed(page);
}

QWidget* CompositionScreens::homeView(ProviderScope& scope) { return _homeView(scope, false); }

// Fills a HomeViewConfig with callbacks, then builds the view from it. The callbacks capture the
// scope by reference and may run long after this method returns, so the scope has to outlive the
// view.
QWidget* CompositionScreens::_homeView(ProviderScope& scope, bool bonusApplied) {
    HomeViewConfig config;
    config.bonusApplied = bonusApplied;
    config.connectivity = &_connectivity;
    config.power = &_power;
    config.streams = &scope.read(tunerStreamControlProvider);
    config.guide = &scope.read(epgEventServiceProvider);
    // A reservation-state notification refreshes the list and the recording in progress.
    auto reader = std::make_shared<ProviderStateReader>(scope);
    // Starts both updates at once and waits for neither. The feed's refresh further down runs them
    // one after the other instead and returns a future to wait on.
    config.refreshReservations = [&scope, reader](const QString& address) {
        const reservations::ScheduleRef ref{&scope, reader};
        (void)reservations::updateRecordScheduleList(address, ref);
        (void)reservations::updateOneRecordItem(address, ref);
    };
    config.openVideoPlayer = [this, &scope](const OpenPlayerRequest& r) {
        openVideoPlayer(scope, r);
    };
    config.openStorageSetting = [&scope](const DiscoveredDevice& tuner) {
        (void)openStorageSettingOnRoot(scope, tuner, false);
    };
    // As the player does: the id and the plan first, then the page.
    config.openCloudStorageSetting = [&scope, reader] {
        ProviderScope* sc = &scope;
        // The scope is the context object of the steps that follow, which ties them to its life: a
        // late answer must not reach a scope that is gone.
        vendor::getDovUid(scope, reader)
            .then(&scope,
                  [sc](const vendor::GetDovUidResult& r) -> Future<void> {
                      // A non-zero code ends the chain quietly: no page is opened and, since this
                      // is no exception, nothing is logged below.
                      if (r.resultCode != 0) return makeReadyFuture();
                      const QString uid = r.userId;
                      // No id means there is no plan to ask for, so the page opens at once with an
                      // empty id and no plan. With an id it opens only after the plan has arrived.
                      if (uid.isEmpty()) {
                          (void)openCloudStorageSettingOnRoot(*sc, uid, std::nullopt);
                          return makeReadyFuture();
                      }
                      return vendor::CloudRecordApiClient::shared()
                          .requestCloudStorageFreePlanInfo(uid)
                          .then(sc, [sc, uid](const QJsonObject& plan) {
                              (void)openCloudStorageSettingOnRoot(*sc, uid, plan);
                          });
                  })
            .onError([](std::exception_ptr) {
                // Sits at the end of the chain and so takes a failure of either request, for the
                // id or for the plan.
                Logger::e(QStringLiteral("cloud storage plan request failed"),
                          QStringLiteral("HomeView"));
            });
    };
    config.followUp = home::makeContentFollowUp(scope, [&scope, reader](const QString& address) {
        (void)reservations::updateOneRecordItem(address, reservations::ScheduleRef{&scope, reader});
    });
    // The home feed inside the home view; its play requests go through the view's own.
    auto view = std::make_shared<QPointer<HomeView>>();
    // The feed's callbacks are made before the home view exists, so they capture a shared cell
    // that is filled in after its construction. The cell holds a QPointer, which turns null when
    // the view is destroyed; play and scroll calls that come later then do nothing.
    config.pages.homeCore = [&scope, view, reader](const QString& url) -> QWidget* {
        home::HomeCoreViewParams params;
        params.tunerUrl = url;
        // The feed's load refreshes the reservations and the recording in progress.
        params.refreshReservations = [&scope, reader](const QString& address) {
            // The single item is updated only once the list has come in, and the returned future
            // finishes after both.
            const reservations::ScheduleRef ref{&scope, reader};
            // An app reset can destroy the scope while the list is still on its way.
            return reservations::updateRecordScheduleList(address, ref)
                .then(&scope,
                      [address, ref] { return reservations::updateOneRecordItem(address, ref); });
        };
        params.onPlayLive = [view](const OpenPlayerRequest& r) {
            if (*view) (*view)->openVideoPlayerWithMiniPlayer(r);
        };
        // Live and recorded content take the same path, through the view's own method.
        params.onPlayContent = params.onPlayLive;
        params.onScroll = [view](double offset) {
            if (*view) (*view)->onScroll(offset);
        };
        params.cardHooks.showDetail = [&scope](home::LiveDetailKind kind, const QVariantMap& item,
                                               const std::optional<RankingInfo>& ranking,
                                               QWidget* context) {
            reservations::ItemDetailRequest request;
            // Maps the home feed's kinds one to one to the reservation types. There is no default,
            // so a compiler that checks enum switches can point out a new kind; without a case
            // here it would leave itemType as the request was created.
            switch (kind) {
                case home::LiveDetailKind::liveRanking:
                    request.itemType = reservations::ItemType::liveRanking;
                    break;
                case home::LiveDetailKind::reservedRanking:
                    request.itemType = reservations::ItemType::reservedRanking;
                    break;
                case home::LiveDetailKind::playedRanking:
                    request.itemType = reservations::ItemType::playedRanking;
                    break;
                case home::LiveDetailKind::recProgram:
                    request.itemType = reservations::ItemType::recProgram;
                    break;
                case home::LiveDetailKind::channelProgram:
                    request.itemType = reservations::ItemType::channelProgram;
                    break;
            }
            request.item = item;
            request.rankingInfo = ranking;
            (void)scope.read(reservations::itemDetailOpenerProvider)
                .openItemDetail(context, request);
        };
        return new home::HomeCoreView(scope, std::move(params));
    };
    config.pages.offline = [] { return new home::OfflineView; };
    // The forced-update check opens the setup's firmware page.
    config.isVideoPlaying = [&scope] { return scope.read(isVideoPlayingProvider).value(); };
    // Built once per home view and shared by each firmware page it opens; the lambda's copy keeps
    // it alive for as long as the configuration lives.
    setup::SetupEnvPtr env = _setupEnv(scope);
    config.firmwareUpdatePage = [env](const DiscoveredDevice& tuner) {
        return setup::SetupPage::routed(new setup::SetupUpdateFirmware(env, tuner, false, false));
    };
    // The expiry dialog's button opens the registration page over the whole window.
    config.openRemoteSetting = [this, &scope](const DiscoveredDevice& tuner) {
        // Looked up at the time of the press, not when the view is built, as the root navigator
        // may not exist yet or no longer. Without one the button does nothing.
        Navigator* root = rootNavigatorKey().currentState();
        if (root == nullptr) return;
        root->push(new settings::TunerRemoteSetting(_settingsEnv(scope), tuner),
                   RouteSettings{settings::TunerRemoteSetting::kRouteName, {}});
    };
    // The display's wake lock is managed from the home view's start on.
    (void)scope.read(wakelockProvider);
    // The configuration must be complete by now, since it is moved into the view. A feed callback
    // that runs during this constructor still finds the cell empty and is dropped.
    auto* home = new HomeView(scope, std::move(config));
    *view = home;
    attachHomeViewPoints(*home, scope);
    return home;
}

namespace {

// What the guide opens: the player through the shell's one open-the-player request; the
// reservation dialog and the detail page come with their screens.
class AppGuideOpeners final : public guide::GuideOpeners {
  public:
    explicit AppGuideOpeners(ShellScreens& screens) : _screens(screens) {}
    // Leads to the same request the home view and the search screen use, so the shell decides in
    // one place how the player opens.
    void openVideoPlayer(ProviderScope& scope, const OpenPlayerRequest& request) override {
        _screens.openVideoPlayer(scope, request);
    }
    Future<bool> showReserveRegisterDialog(QWidget* context, ProviderScope& scope,
                                           const guide::ReserveDialogRequest& r) override {
        // Copied into shared ownership because `r` is only a reference and the dialog's answer
        // comes later, after this call has returned.
        auto item = std::make_shared<dovur::v1::X_ScheduledRecordingItem>(r.reserveItem);
        const reservations::ScheduleRef ref{&scope, std::make_shared<ProviderStateReader>(scope)};
        // An empty answer from the dialog becomes false, so the guide has just two outcomes to
        // handle: stored or not.
        return reservations::showReserveRegisterDialog(
                   context, r.channelNumber, r.channelName, r.durationSec, r.isCloudRegistered,
                   r.isEdit, item, ref, r.programStart, r.title, r.tunerUrl)
            .then([](std::optional<bool> stored) { return stored.value_or(false); });
    }
    Future<qint64> deleteRecord(ProviderScope& scope, const QString& tunerUrl, qint64 id) override {
        const reservations::ScheduleRef ref{&scope, std::make_shared<ProviderStateReader>(scope)};
        // The reservation service takes unsigned 32-bit ids, so the guide's wider id has to lie in
        // that range to keep its value.
        return reservations::deleteRecord(tunerUrl, static_cast<std::uint32_t>(id), ref);
    }
    Future<bool> startRecording(QWidget* context, ProviderScope& scope,
                                const QVariantMap& recordMap, const QString& tunerUrl) override {
        return reservations::recordNowWithDialogs(context, scope, recordMap, tunerUrl, false);
    }
    Future<bool> isCloudRegistered(ProviderScope& scope) override {
        return vendor::isCloudRegistered(scope, std::make_shared<ProviderStateReader>(scope));
    }
    Future<QVariantMap> convertToLiveProgramInfo(
        ProviderScope& scope, const store::VideoEPGInfoEntity& program) override {
        return scope.read(reservations::itemDetailOpenerProvider).convertToLiveProgramInfo(program);
    }
    QWidget* itemDetailView(ProviderScope& scope, const QVariantMap& item) override {
        // The provider is typed as the ItemDetailOpener interface, while makePage is called on
        // DetailPageOpener, the class configureScreensScope installs. With another implementation
        // in the scope the cast gives null and so does this method, so the caller must be ready
        // for no page.
        auto* opener = dynamic_cast<detail::DetailPageOpener*>(
            &scope.read(reservations::itemDetailOpenerProvider));
        if (opener == nullptr) return nullptr;
        reservations::ItemDetailRequest request;
        // The same type that the home feed's channelProgram cards ask for.
        request.itemType = reservations::ItemType::channelProgram;
        request.item = item;
        return opener->makePage(request);
    }

  private:
    // A plain reference, while the openers themselves are shared: the screens must outlive every
    // holder of the shared pointer.
    ShellScreens& _screens;
};

}  // namespace

std::shared_ptr<guide::GuideOpeners> makeAppGuideOpeners(ShellScreens& screens) {
    return std::make_shared<AppGuideOpeners>(screens);
}

QWidget* CompositionScreens::programGuideView(ProviderScope& scope, FocusNode& waveNode,
                                              FocusNode& dateNode) {
    // `*this` goes into the openers by reference, which ties the guide page to the life of this
    // object.
    return new guide::ProgramGuideView(scope, makeAppGuideOpeners(*this), &waveNode, &dateNode);
}

QWidget* CompositionScreens::reserveListView(ProviderScope& scope, const QString& baseUrl) {
    return new reservations::ReserveListView(scope, baseUrl);
}

QWidget* CompositionScreens::searchScreen(ProviderScope& scope, const QString& baseUrl,
                                          bool connected, PlayCallback play) {
    // Both editions: the screen picks its TV layout itself.
    search::SearchScreen::Params params;
    params.tunerUrl = baseUrl;
    params.isConnected = connected;
    // Two ways to play: this one belongs to the caller, while openPlayer below goes straight to
    // the shell's player request.
    params.onPlay = std::move(play);
    params.openPlayer = [this, &scope](const OpenPlayerRequest& r) { openVideoPlayer(scope, r); };
    return new search::SearchScreen(scope, std::move(params));
}

QWidget* CompositionScreens::contentListView(ProviderScope& scope, const QString& baseUrl,
                                             PlayCallback play) {
    return new library::ContentListView(scope, baseUrl, std::move(play));
}

// Builds a settings environment with a setup environment inside it. The setup one holds no
// settings environment in turn, so the two calls do not loop.
std::shared_ptr<settings::SettingsEnv> CompositionScreens::_settingsEnv(ProviderScope& scope) {
    auto env = std::make_shared<settings::SettingsEnv>();
    env->scope = &scope;
    env->window = _window;
    env->addresses = settings::SettingsAddresses::fromConfig();
    env->version = _version;
    env->setup = _setupEnv(scope);
    // The openers get the scope as an argument on each call, so nothing of it is captured here.
    env->openers.channelSetting = [](ProviderScope& s, const QList<DiscoveredDevice>& tuners) {
        return new guide::OverallChannelSetting(s, tuners);
    };
    env->openers.showSignalLevel = [](QWidget* context, ProviderScope& s,
                                      const DiscoveredDevice& tuner) {
        (void)guide::SignalLevelView::showDialog(context, s, tuner);
    };
    // The hand-off sends the saved tuner, which the page reads itself.
    env->openers.sendToTvBegin = [this](ProviderScope& s, const DiscoveredDevice&) -> QWidget* {
        // Makes a setup environment anew for each page. Capturing `env` to reuse its setup part
        // would make the environment own itself through its own opener, and it would never be
        // freed.
        return new setup::SetupSendtoAtvBegin(_setupEnv(s));
    };
    return env;
}

QWidget* CompositionScreens::overallSettingView(ProviderScope& scope) {
    return new settings::OverallSettingView(_settingsEnv(scope));
}

QWidget* CompositionScreens::notificationListView(ProviderScope& scope) {
    return new points::NotificationListView(scope);
}

// Installs what does not need the screens: ports, vendor services and the openers and services
// that depend on the scope alone. What needs a ShellScreens is left to configureScreensScope.
void configureAppScope(ProviderScope& scope, host::TunnelAgent* agent) {
    installTunerPorts(scope, TunerPorts::fromConfig());
    vendor::installVendorProviders(scope);
    installDazovareUi(scope);
    // The reservation dialog's overlap check opens the reservation list at the new one.
    ProviderScope* sc = &scope;
    // Sets the opener on an object the scope provides, so the reservation code can reach the list
    // page without knowing how it is built.
    scope.read(reservations::reservationOpenersProvider)
        .set(reservations::ReservationOpeners{
            [sc](QWidget* above, const QString& tunerUrl, std::optional<std::uint32_t> id) {
                return reservations::openReserveListPage(above, *sc, tunerUrl, id);
            }});
    // The factory keeps `agent` as a plain pointer, so it must still be valid whenever the scope
    // builds the service. The identity probe is read from the scope the factory is given.
    scope.overrideWith<OutSideService>(outSideServiceProvider, [agent](ProviderScope& s) {
        return std::make_unique<OutSideService>(s, agent, &s.read(tunerIdentityProbeProvider));
    });
}

// `screens` is captured by reference in the detail opener's factory and again in its player
// callback, so it must live as long as the scope can use either.
void configureScreensScope(ProviderScope& scope, ShellScreens& screens) {
    // The storage pages that the home view, the player and the reservation list open.
    {
        // Sets only the scope and the addresses. Window, version and setup stay at their defaults,
        // unlike in _settingsEnv, so the storage pages opened from here cannot count on them.
        auto env = std::make_shared<settings::SettingsEnv>();
        env->scope = &scope;
        env->addresses = settings::SettingsAddresses::fromConfig();
        // The three storage openers share this one environment by copying the pointer, which keeps
        // it alive after the block ends. They ignore the scope passed to them; the pages work with
        // the one stored in the environment.
        const settings::SettingsEnvPtr e = env;
        SettingsPageOpeners openers;
        openers.storagePage = [e](ProviderScope&, const DiscoveredDevice& tuner, bool inPinP) {
            return new settings::SettingStorage(e, tuner, inPinP);
        };
        openers.cloudStoragePage = [e](ProviderScope&, const DiscoveredDevice& tuner,
                                       const QString& userId,
                                       const std::optional<QJsonObject>& planInfo) {
            return new settings::SettingCloudStorage(e, tuner, userId, planInfo);
        };
        scope.read(settingsPageOpenersProvider).set(openers);
        scope.read(reservations::reserveListOpenersProvider)
            .set(reservations::ReserveListOpeners{
                [e](ProviderScope&, const DiscoveredDevice& tuner, const QVariantMap& planInfo,
                    const std::optional<QString>& userId) -> QWidget* {
                    std::optional<QJsonObject> plan;
                    // An empty map stands for no plan and is passed on as an empty optional, not
                    // as an empty JSON object, so the page can tell the two apart. A missing user
                    // id becomes an empty string, the same form the home view uses when there is
                    // no id.
                    if (!planInfo.isEmpty()) plan = QJsonObject::fromVariantMap(planInfo);
                    return new settings::SettingCloudStorage(e, tuner, userId.value_or(QString()),
                                                             plan);
                }});
    }
    scope.overrideWith<reservations::ItemDetailOpener>(
        reservations::itemDetailOpenerProvider, [&screens](ProviderScope& s) {
            // Made inside the factory, so each scope that builds an opener gets its own
            // environment, with a player callback bound to that scope.
            detail::DetailPageEnv env;
            ProviderScope* sc = &s;
            env.openVideoPlayer = [&screens, sc](const OpenPlayerRequest& r) {
                screens.openVideoPlayer(*sc, r);
            };
            env.searchSiteBase = detail::searchSiteFromConfig();
            return std::make_unique<detail::DetailPageOpener>(s, std::move(env));
        });
}

// The order matters. Connections close first, while the pages their answers may go to still exist;
// then the content goes; the database closes last, because pages may still use it while they are
// being destroyed.
void shutDownInOrder(AppWindow& window) {
    auto& pool = GrpcClientManagerPool::instance();
    const Future<void> closing = pool.close();
    // With nothing left to close the future is already finished, and no event loop is needed.
    if (!closing.isFinished()) {
        // The pool's own limit cancels what is still out; the margin is for the cancellations
        // to come back.
        QEventLoop wait;
        (void)closing.then(&wait, [&wait] { wait.quit(); });
        // The second way out of the loop, in case the close never reports back: with a limit of 3
        // seconds the wait ends after 4. `wait` is the context of both callbacks, so neither runs
        // once this block has been left.
        QTimer::singleShot(pool.options().shutdownLimit + std::chrono::seconds(1), &wait,
                           [&wait] { wait.quit(); });
        // Checked again because the close may have finished since the first check. A quit() that
        // comes before exec() has no effect, and the loop would then run until the timer.
        if (!closing.isFinished()) wait.exec();
    }
    window.setContent(nullptr);
    // Deletes right now what was handed to deleteLater, instead of at a later pass of the event
    // loop. Without this, such objects could outlive the database closed below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store::DatabaseService::instance().close();
}

void installTvTextInput(host::LinuxDeviceMethods& device, QWidget* window) {
    // The handler stays with the device and can be called after the window is gone, so it holds
    // the window weakly.
    QPointer<QWidget> host(window);
    device.setTvInputView(
        [host](const QString& initial, std::function<void(std::optional<QString>)> done) {
            // With the window gone this returns false without touching `done`, so the caller
            // learns from the result, not from the callback, that no entry was opened.
            return host && ui::openTvTextEntry(host, initial, std::move(done));
        });
    // Comes after the handler is set, so a request through the helper finds it in place. The
    // helper is a singleton and gets the device's address, so the device must stay alive while
    // text input can be asked for.
    TvTextInputHelper::instance().setDeviceMethods(&device);
}

}  // namespace korvane
