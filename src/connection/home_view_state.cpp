/*
 * Keeps the app connected to its paired tuner, on the LAN first and through an outside tunnel when
 * the LAN search fails. Polling, network changes and external actions all lead to connectDevice,
 * which decides whether an attempt may run and hands it to _lockedAttempt under a lock. Results
 * are written to the providers, and the listeners that start() attaches react to them by running
 * the follow-up or the teardown, repointing the guide service and settling the progress. Sleep and
 * lock stop the polling and waking restarts it, with _isAwake holding back checks in between.
 */
#include "connection/home_view_state.h"

#include "app/global_env.h"

#include "connection/connection_providers.h"
#include "connection/fw_info.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/lan_addresses.h"
#include "connection/out_side_service.h"
#include "connection/outside_helper.h"
#include "connection/tuner_ports.h"
#include "connection/tuner_stream_control.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "host/connectivity.h"
#include "host/power_events.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/grpc_request.h"
#include "tuner/polling_registry.h"
#include "tuner/polling_service.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>
#include <QUrl>

namespace korvane {

namespace {

const QString kHome = QStringLiteral("home_view");
const QString kConnection = QStringLiteral("connection");

void trace(const QString& text, const QString& category = kHome) { Logger::trace(text, category); }

Future<void> ready() {
    Promise<void> p;
    p.resolve();
    return p.future();
}

// The timer belongs to the context: if that object is destroyed first, the timer never resolves
// the promise and the steps chained to it do not run.
Future<void> delay(QObject* context, std::chrono::milliseconds ms) {
    Promise<void> p;
    QTimer::singleShot(ms, context, [p] { p.resolve(); });
    return p.future();
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// What a check of the reconnect decision gave; a check that was not made is told apart
// from one that failed.
QString checkResult(bool made, bool ok, const char* passed, const char* failed) {
    if (!made) return QStringLiteral("skipped");
    return QLatin1String(ok ? passed : failed);
}

// Without the proxy nothing can play; the user hears of it at once rather than from a
// player that stays black.
const QString kProxyFailedToast = QStringLiteral("映像を中継する準備ができませんでした。");

// connectOutsideOnLan counts as outside because it also uses the tunnel; tryOutSide does not,
// since no tunnel is open yet.
bool isOutside(KrConnectionState s) {
    return s == KrConnectionState::connectOutside || s == KrConnectionState::connectOutsideOnLan;
}

// Logs a failed future's error; the chains below never pass one on.
void logError(const std::exception_ptr& e, const QString& what) {
    // Rethrowing is the way to get at the type held by an exception_ptr. A cancelled future is
    // passed over silently because it marks a chain that was ended, not one that failed.
    try {
        std::rethrow_exception(e);
    } catch (const FutureCancelled&) {
    } catch (const std::exception& ex) {
        Logger::e(what + QStringLiteral(": ") + QString::fromUtf8(ex.what()), kHome);
    } catch (...) {
        Logger::e(what, kHome);
    }
}

}  // namespace

// The initializers read _deps, so it has to be declared ahead of _scope in the class, and
// _deps.scope must not be null.
HomeViewState::HomeViewState(HomeViewDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)), _scope(*_deps.scope) {
    _reader = std::make_shared<ProviderStateReader>(
        _scope, [this] { return _mounted(); }, _deps.toasts);
    // These hooks let the scanner read and set the connection state and close a tunnel without
    // knowing this class.
    LanLinkHooks link;
    link.connectionState = [this] { return _state(); };
    link.setConnectionState = [this](KrConnectionState s) { _setState(s); };
    link.outsideConnected = [this] { return _scope.read(outsideConnectProvider).value(); };
    link.disconnectOutside = [this](std::function<void(const QString&)> status,
                                    std::function<void()> done) {
        _scope.read(outSideServiceProvider).disconnect(std::move(status)).then(this, [done] {
            if (done) done();
        });
    };
    _scanner = std::make_unique<DeviceScanController>(DiscoveryContext{
        _deps.lan, nullptr, &_scope.read(connectedDevicesProvider), _deps.identity, link});
    // Both timers fire once per start. Starting a running one sets it back to its full time, which
    // the debounce relies on.
    _connectivityDebounce.setSingleShot(true);
    _outsideTimer.setSingleShot(true);
}

// The services exist only after start(), hence the null tests. The streams are stopped without
// looking at _streamsRunning.
HomeViewState::~HomeViewState() {
    _connectivityDebounce.stop();
    _outsideTimer.stop();
    if (_deps.streams) _deps.streams->stopStreams();
    if (_pollingService) _pollingService->shutdown();
    if (_pairingUpdateService) _pairingUpdateService->shutdown();
    if (_deps.guide) _deps.guide->stop();
}

// Points the guide service at the new tuner: it stops (dropping the old tuner's jobs, whose
// data is never written), takes the new address, and takes events for that one.
void HomeViewState::_startEpgService(const QString& guideAddress) {
    if (!_deps.guide) return;
    _deps.guide->stop();
    _deps.guide->configure(guideAddress);
    _deps.guide->start();
}

KrConnectionState HomeViewState::_state() const {
    return _scope.read(krConnectionStateProvider).value();
}

void HomeViewState::_setState(KrConnectionState s) {
    _scope.read(krConnectionStateProvider).set(s);
}

QList<DiscoveredDevice> HomeViewState::_devices() const {
    return _scope.read(connectedDevicesProvider).value();
}

// Without a user interface the supervisor counts as mounted, so the checks still run.
bool HomeViewState::_mounted() const { return !_deps.ui || _deps.ui->isMounted(); }

void HomeViewState::_toast(const QString& text) {
    if (_deps.ui) _deps.ui->showToast(text);
}

UiContext HomeViewState::_requestContext() const {
    return UiContext(_deps.ui ? _deps.ui->toastContext() : nullptr);
}

// Gives exactly one kind. Whatever is online and not mobile is called "wifi", a cable included,
// and so is the case without a connectivity source.
QStringList HomeViewState::networkKinds() const {
    const host::ConnectivitySource* c = _deps.connectivity;
    if (!c) return {QStringLiteral("wifi")};
    if (!c->isOnline()) return {QStringLiteral("none")};
    if (c->isMobile()) return {QStringLiteral("mobile")};
    return {QStringLiteral("wifi")};
}

void HomeViewState::setFirmwareChecked(bool checked, bool updatePending) {
    _fwChecked = checked;
    _fwUpdatePending = updatePending;
}

// ---------------------------------------------------------------------------------------
// Start-up

void HomeViewState::start() {
    // A second call would attach the listeners again and replace the polling services.
    if (_started) return;
    _started = true;
    // This object is the parent of both services and deletes them; the registry is given the
    // pointers as well.
    _pollingService = new PollingService(QStringLiteral("PollingService"), this);
    _pairingUpdateService = new PollingService(QStringLiteral("PollingService"), this);
    auto& registry = _scope.read(pollingRegistryProvider);
    registry.registerService(_pollingService);
    registry.registerService(_pairingUpdateService);

    // The listeners are attached before the first check below, so that its state and device
    // changes already reach them.
    _scope.read(krConnectionStateProvider)
        .listen(this, [this](KrConnectionState p, KrConnectionState n) { _onStateChanged(p, n); });
    _scope.read(connectedDevicesProvider)
        .listen(this, [this](const QList<DiscoveredDevice>& p, const QList<DiscoveredDevice>& n) {
            _onDevicesChanged(p, n);
        });
    _scope.read(deviceActionProvider).listen(this, [this](OneShotAction) { _onDeviceAction(); });
    _scope.read(dovCloudUserIdProvider)
        .listen(this, [this](const std::optional<QString>& p, const std::optional<QString>& n) {
            _onCloudUserIdChanged(p, n);
        });

    HlsProxyServerLifecycleManager::instance().onStartFailed(
        this, [this](const QString&) { _toast(kProxyFailedToast); });

    // The power events are process-wide while this supervisor lives in the provider scope:
    // with this object as the context, its connections go when it does.
    if (host::PowerEvents* power = _deps.power) {
        connect(power, &host::PowerEvents::willSleep, this, &HomeViewState::onWillSleep);
        connect(power, &host::PowerEvents::didWake, this, &HomeViewState::onDidWake);
        connect(power, &host::PowerEvents::displaySleepBegan, this,
                &HomeViewState::onDisplaySleepBegan);
        connect(power, &host::PowerEvents::willLock, this, &HomeViewState::onWillLock);
        connect(power, &host::PowerEvents::didUnlock, this, &HomeViewState::onDidUnlock);
    }

    // The first-connect task, after the current event.
    QTimer::singleShot(0, this, [this] {
        _scope.read(isPhoneProvider).set(false);
        // With no stored answer the provider keeps the value it has.
        if (auto agreed = AppPreferences::instance().getBool(prefkeys::activityLogAgreed)) {
            _scope.read(activityLogProvider).set(*agreed);
        }
        // The first check reads the network directly, without waiting for a change or for the
        // debounce.
        _updateConnectivity(networkKinds(), true);
        if (_deps.connectivity) {
            connect(_deps.connectivity, &host::ConnectivitySource::changed, this,
                    &HomeViewState::_onConnectivityChanged);
        }
        connect(&_connectivityDebounce, &QTimer::timeout, this, [this] {
            const QStringList kinds = networkKinds();
            trace(QStringLiteral("[connection] connectivity settled: %1")
                      .arg(kinds.join(QLatin1Char(','))));
            _updateConnectivity(kinds, false);
        });
        // Fires when an outside attempt has not opened its tunnel within the limit. The attempt is
        // then dropped with connectErrorOutside, so the state leaves tryOutSide and polling can
        // try again.
        connect(&_outsideTimer, &QTimer::timeout, this, [this] {
            // A tunnel that did connect wins over a timer that fires late.
            if (_scope.read(outsideConnectProvider).value()) return;
            const auto devices = _devices();
            trace(QStringLiteral("[connection][Home] connection, 宅外、nSec stat: %1, %2")
                      .arg(boolText(_isAwake))
                      .arg(devices.size()));
            // During sleep or lock this stands aside, because _sleepOrLock drops an unfinished
            // attempt itself.
            if (_isAwake && devices.isEmpty()) {
                _scope.read(outSideServiceProvider)
                    .disconnect([](const QString&) {}, false,
                                KrConnectionState::connectErrorOutside);
            }
        });
        _scope.read(pointHistoryModelProvider);
        startPolling();
    });
}

void HomeViewState::_onConnectivityChanged() {
    trace(QStringLiteral("[connection] connectivity changed: %1 at %2")
              .arg(networkKinds().join(QLatin1Char(',')),
                   QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
    // Each change restarts the wait, so a burst leads to one check. With a debounce of 500 ms,
    // changes at 0, 200 and 400 ms give a single check at 900 ms.
    _connectivityDebounce.start(_deps.timings.connectivityDebounce);
}

void HomeViewState::_updateConnectivity(const QStringList& kinds, bool first) {
    if (kinds.contains(QLatin1String("none"))) {
        // The final state is set after the disconnect, which would otherwise overwrite it with
        // standby. Without a saved tuner it is tunerless, since a returning network would not
        // help.
        disconnectDevice().then(this, [this] {
            const DiscoveredDevice saved = DeviceScanController::getSavedDevice();
            _setState(saved.uuid.isEmpty() ? KrConnectionState::tunerless
                                           : KrConnectionState::offline);
        });
        return;
    }
    // A lost network is handled above even during sleep, but new connections wait until _awake
    // starts the polling again.
    if (!_isAwake) return;
    Future<void> before = ready();
    // The attempt under way began on the old network. It has to be dropped first, because
    // connectDevice turns back while the state is tryOutSide.
    if (_state() == KrConnectionState::tryOutSide) {
        _outsideTimer.stop();
        before = disconnectDevice();
    }
    before.then(this, [this, first] {
        connectDevice(QStringLiteral("udpate Connectivity first:") + boolText(first));
    });
}

// ---------------------------------------------------------------------------------------
// Polling

void HomeViewState::startPolling() {
    // The service is made by start(), so an earlier call does nothing.
    if (!_pollingService) return;
    QPointer<HomeViewState> self(this);
    _pollingService->startPolling(_deps.timings.poll, [self](PollDone done) {
        // A round during sleep makes no check but still reports done.
        if (!self || !self->_isAwake) {
            done(std::nullopt);
            return;
        }
        // The pairing check runs here only if the LAN connection was there before the round and
        // outlasted it. A new connection gets its check from _onStateChanged, so this mainly
        // covers the time after sleep, which clears _pairingChecked.
        const KrConnectionState before = self->_state();
        self->connectDevice(QStringLiteral("polling"))
            .subscribe([self, before, done](const Future<void>&) {
                if (self && before == KrConnectionState::connectLan &&
                    self->_state() == KrConnectionState::connectLan && !self->_pairingChecked) {
                    self->_updatePairing();
                }
                done(std::nullopt);
            });
    });
}

// With wait set, the future resolves once the round in progress has ended. Without a running
// round, or without a service, it is resolved at once.
Future<void> HomeViewState::stopPolling(bool wait) {
    if (!_pollingService) return ready();
    // Read before stopPolling, which may change both answers.
    const bool running = _pollingService->isPolling() && _pollingService->taskRunning();
    _pollingService->stopPolling();
    if (!wait || !running || !_pollingService->isPolling()) return ready();
    Promise<void> p;
    // The handler needs its own connection in order to remove it. It must run once only, since the
    // service can be started again and would report the end of later loops too.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(_pollingService, &PollingService::loopEnded, this, [p, conn] {
        QObject::disconnect(*conn);
        p.resolve();
    });
    return p.future();
}

// ---------------------------------------------------------------------------------------
// One connection check

Future<void> HomeViewState::connectDevice(const QString& reason) {
    // The state is read once, and the whole check goes by it, also after the wait below.
    const KrConnectionState s = _state();
    QStringList kinds = networkKinds();
    Future<QStringList> settled;
    // A short dropout should not end a working connection, so in these two states a missing
    // network is read a second time after noneRecheck. In other states the first reading counts.
    if (kinds.contains(QLatin1String("none")) &&
        (s == KrConnectionState::connectLan || s == KrConnectionState::connectOutside)) {
        trace(QStringLiteral("[connection] network is gone while %1; reading it again in %2 ms")
                  .arg(toString(s))
                  .arg(_deps.timings.noneRecheck.count()));
        settled = delay(this, _deps.timings.noneRecheck).then(this, [this, reason, s] {
            const QStringList again = networkKinds();
            trace(QStringLiteral("[connection] network again: %1 (%2, %3)")
                      .arg(again.join(QLatin1Char(',')), reason, toString(s)));
            return again;
        });
    } else {
        Promise<QStringList> p;
        p.resolve(kinds);
        settled = p.future();
    }
    return settled
        .then(this,
              [this, reason, s](const QStringList& k) -> Future<void> {
                  const bool none = k.contains(QLatin1String("none"));
                  trace(QStringLiteral("[connection] connectDevice reason=%1 state=%2 kinds=%3")
                            .arg(reason, toString(s), k.join(QLatin1Char(','))));
                  // Already offline and still without a network: nothing has changed.
                  if (s == KrConnectionState::offline && none) return ready();
                  const DiscoveredDevice saved = DeviceScanController::getSavedDevice();
                  // Comes before the network test, so that a computer without a paired tuner is
                  // tunerless rather than offline.
                  if (saved.uuid.isEmpty()) {
                      if (s != KrConnectionState::tunerless)
                          _setState(KrConnectionState::tunerless);
                      return ready();
                  }
                  if (none) {
                      _setState(KrConnectionState::offline);
                      return ready();
                  }
                  // A search or a tunnel being opened finishes by itself; a second one would
                  // compete for the same providers.
                  if (s == KrConnectionState::tryOutSide || s == KrConnectionState::searching) {
                      trace(QStringLiteral("[home_view][connection] search under way (%1)")
                                .arg(toString(s)));
                      return ready();
                  }
                  // The state alone does not show a running attempt: during the health check it
                  // still reads connectLan, for example. The lock covers that time.
                  if (_connectLocked) {
                      trace(QStringLiteral("[home_view][connection] in locked(try connection)"));
                      return ready();
                  }
                  if (!_scope.read(isKrConnectionUpdateEnabledProvider).value()) {
                      trace(QStringLiteral("[home_view][connection] in update firmware"));
                      return ready();
                  }
                  // Held from here until the attempt's future ends. finally releases it after a
                  // failure too; otherwise each later check would turn back above.
                  _connectLocked = true;
                  QPointer<HomeViewState> self(this);
                  return _lockedAttempt(s, k).finally([self] {
                      if (self) self->_connectLocked = false;
                  });
              })
        .onError(
            [](std::exception_ptr e) { logError(e, QStringLiteral("connection check failed")); });
}

// Works in two stages. The first decides whether the present connection can stay, from a health
// check and a search for the paired tuner. The second, run only for a reconnect, drops the
// connection, tries the LAN and then the outside route.
Future<void> HomeViewState::_lockedAttempt(KrConnectionState s, QStringList kinds) {
    const QList<DiscoveredDevice> list = _devices();
    // With a tuner still listed the state is left alone until the decision, so a connection that
    // proves good never shows as searching.
    if (list.isEmpty()) _setState(KrConnectionState::searching);
    if (_deps.ui) _deps.ui->checkFirmware();

    const bool wifi = kinds.contains(QLatin1String("wifi"));
    const bool mobile = kinds.contains(QLatin1String("mobile"));
    bool healthWanted = true, searchWanted = true, reconnectDefault = true;
    // On mobile data a LAN tuner cannot be reached, so both checks are skipped. Neither passes,
    // reconnectDefault stays true, and the attempt goes on to the outside route.
    if (s == KrConnectionState::connectLan || s == KrConnectionState::connectOutsideOnLan) {
        healthWanted = searchWanted = !mobile;
    } else if (s == KrConnectionState::connectOutside) {
        // On mobile data an open tunnel is kept even if its health check fails, because there is
        // no LAN to turn to. On Wi-Fi a failed health check with no answer to the search leads to
        // a reconnect.
        searchWanted = wifi;
        reconnectDefault = wifi;
    }
    trace(QStringLiteral("[connection] attempt: state=%1 wifi=%2 mobile=%3")
              .arg(toString(s), boolText(wifi), boolText(mobile)));
    const DiscoveredDevice saved = DeviceScanController::getSavedDevice();

    struct Decision {
        bool reconnect = true;
        std::optional<DiscoveredDevice> found;
    };
    Future<Decision> decided;
    if (list.isEmpty()) {
        Promise<Decision> p;
        // With no tuner there is nothing to check, so the default decides.
        p.resolve(Decision{reconnectDefault, std::nullopt});
        decided = p.future();
    } else {
        const DiscoveredDevice t = list.front();
        Future<bool> health;
        if (healthWanted) {
            health = TunerHealthCheck(krWebUrl(t.address.toString()), _reader);
        } else {
            Promise<bool> p;
            // A health check that was not made counts as not passed; the trace below tells the two
            // apart.
            p.resolve(false);
            health = p.future();
        }
        QPointer<HomeViewState> self(this);
        decided = health.then(
            this, [this, t, s, searchWanted, healthWanted, reconnectDefault, saved](bool healthy) {
                Promise<Decision> out;
                auto decide = [this, out, t, s, healthy, searchWanted, healthWanted,
                               reconnectDefault](std::optional<DiscoveredDevice> found) {
                    trace(QStringLiteral(
                              "[connection] found=%1 healthy=%2 (health check %3, M-SEARCH %4)")
                              .arg(boolText(found.has_value()), boolText(healthy),
                                   checkResult(healthWanted, healthy, "passed", "failed"),
                                   checkResult(searchWanted, found.has_value(), "answered",
                                               "unanswered")));
                    Decision d{reconnectDefault, found};
                    // With neither check passed the default stands. Otherwise one success is
                    // enough to keep a tunnel, though an answer on the LAN overrules that further
                    // down.
                    if (found || healthy) {
                        if (isOutside(s)) {
                            d.reconnect = false;
                        } else if (s == KrConnectionState::connectLan) {
                            if (found) {
                                d.reconnect = false;
                            } else {
                                // The tuner is healthy but did not answer the search. The
                                // connection is kept only while this computer still has a local
                                // address that fits the tuner's, so a missed reply does not drop
                                // it but a move to another network does.
                                const bool same =
                                    pickLocalIpForPeer(t.address.toString(), _deps.lan.interfaces)
                                        .has_value();
                                d.reconnect = !same;
                            }
                        }
                    }
                    if (found && isOutside(s))
                        d.reconnect = true;  // the tuner answers on the LAN: leave the tunnel
                    out.resolve(d);
                };
                if (searchWanted) {
                    _scanner->discoverPairedDeviceOnly(saved.uuid, decide);
                } else {
                    // decide has to be called on this path too, otherwise the future never
                    // resolves and the lock stays held.
                    decide(std::nullopt);
                }
                return out.future();
            });
    }

    return decided.then(
        this, [this, list, searchWanted, saved, mobile](const Decision& d) -> Future<void> {
            // The connection stays as it is: no state change and no restart of the proxy.
            if (!d.reconnect) return ready();
            Future<void> dropped = list.isEmpty() ? ready() : disconnectDevice();
            return dropped
                .then(this,
                      [this, searchWanted, d]() -> Future<bool> {
                          // Set again because the disconnect leaves another state behind, usually
                          // standby.
                          _setState(KrConnectionState::searching);
                          // The LAN comes next, so the mark of the earlier tunnel must not carry
                          // over to it.
                          _scope.read(outsideConnectProvider).set(false);
                          trace(QStringLiteral("[connection] disconnected at %1")
                                    .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
                          Promise<bool> lan;
                          if (!searchWanted) {
                              lan.resolve(false);
                          } else {
                              // A tuner that answered during the decision is handed on with
                              // d.found.
                              _scanner->checkPairedDevice2([this] { return _mounted(); }, d.found,
                                                           [lan](bool ok) { lan.resolve(ok); });
                          }
                          return lan.future();
                      })
                .then(this, [this, saved, mobile](bool lanOk) -> Future<void> {
                    // Read afresh, since the list captured at the start describes the connection
                    // before this attempt.
                    const QList<DiscoveredDevice> now = _devices();
                    if (!lanOk && !saved.uuid.isEmpty()) {
                        trace(QStringLiteral("[connection] start outside connection (devices=%1)")
                                  .arg(now.size()));
                        // The outside route is taken only if no tuner has been listed meanwhile.
                        if (now.isEmpty()) _startOutside(mobile);
                        return ready();
                    }
                    if (now.isEmpty()) return ready();
                    trace(QStringLiteral("start proxy"), kConnection);
                    // The restart belongs to the attempt's future, so the lock is held until the
                    // proxy has started or failed.
                    return _restartProxy(now.front().serialNumber());
                });
        });
}

void HomeViewState::_startOutside(bool mobile) {
    // The limit starts before the connect call, so it also covers an attempt that never reports
    // anything.
    _outsideTimer.start(_deps.timings.outsideLimit);
    QPointer<HomeViewState> self(this);
    _scope.read(outSideServiceProvider)
        .connect(
            [self](const QString& text) {
                trace(QStringLiteral("[connection] outside: ") + text);
                // The callback gets several progress texts; only this one means the tunnel can be
                // used.
                if (!self || text != QLatin1String("tunnel_opened")) return;
                self->_outsideTimer.stop();
                trace(QStringLiteral("start proxy"), kConnection);
                const auto devices = self->_devices();
                // The proxy is started even if no device is listed yet. _publishUpstreams then
                // gives it an empty set of upstreams.
                self->_restartProxy(devices.isEmpty() ? QStringLiteral("noserial")
                                                      : devices.front().serialNumber());
            },
            mobile)
        .onError(
            [](std::exception_ptr e) { logError(e, QStringLiteral("outside connection failed")); });
}

void HomeViewState::_publishUpstreams() {
    auto& manager = HlsProxyServerLifecycleManager::instance();
    const auto devices = _devices();
    if (devices.isEmpty()) {
        manager.setUpstreams({});
        return;
    }
    const QString host = devices.front().address.toString();
    const TunerPorts ports = readTunerPorts(_scope);
    // The three streams come from the same host and differ only in their ports, which are read
    // from the providers each time.
    manager.setUpstreams(
        {{host, ports.stream}, {host, ports.streamCmfv}, {host, ports.streamCmfa}});
}

// The upstreams are named between the stop and the start: named while the old proxy still
// runs, its ports for them would open (and could fail) only to be closed by the stop.
Future<void> HomeViewState::_restartProxy(const QString& serial) {
    QPointer<HomeViewState> self(this);
    return HlsProxyServerLifecycleManager::instance().stopMacOS().then([self, serial] {
        if (self) self->_publishUpstreams();
        return HlsProxyServerLifecycleManager::instance().startMacOS(serial);
    });
}

// Ends whatever connection there is; the result is resolved at once except for a tunnel, which the
// outside service closes in its own time. Callers that set a state of their own must wait for it.
Future<void> HomeViewState::disconnectDevice() {
    _outsideTimer.stop();
    const bool remote = _scope.read(outsideConnectProvider).value();
    const KrConnectionState s = _state();
    trace(
        QStringLiteral("[connection][Home] in outside? %1, %2").arg(boolText(remote), toString(s)));
    if (_deps.guide) _deps.guide->stop();
    // An attempt still in tryOutSide is handed to the service as well, since
    // outsideConnectProvider may not be set yet.
    if (remote || s == KrConnectionState::tryOutSide) {
        return _scope.read(outSideServiceProvider).disconnect([](const QString&) {});
    }
    // offline and tunerless say more than standby would, so they are kept.
    if (s != KrConnectionState::offline && s != KrConnectionState::tunerless) {
        _scope.read(connectedDevicesProvider).set({});
        _setState(KrConnectionState::standby);
    }
    return ready();
}

// ---------------------------------------------------------------------------------------
// Listeners

void HomeViewState::_onDeviceAction() {
    auto& action = _scope.read(deviceActionProvider);
    const OneShotAction a = action.value();
    if (a == OneShotAction::none) return;
    // Reset before acting, so that the same action can be raised again later. A notice caused by
    // this reset ends at the test for none above.
    action.set(OneShotAction::none);
    if (a == OneShotAction::end) {
        disconnectDevice();
    } else {
        connectDevice(QStringLiteral("external action"));
    }
}

void HomeViewState::_onDevicesChanged(const QList<DiscoveredDevice>& previous,
                                      const QList<DiscoveredDevice>& next) {
    if (next.isEmpty()) {
        // Cleared first, so no address of a tuner that has gone is left behind.
        _currentTunerUrl.clear();
        _publishUpstreams();  // the proxy reaches nothing while no tuner is connected
        return;
    }
    _currentTunerUrl = krWebUrlWithPort(next.front());
    if (_deps.ui && _mounted()) _deps.ui->redraw();
    OutsideHelper::loadAndSaveXmppAccount(_currentTunerUrl, _reader,
                                          _scope.read(outsideConnectProvider).value());
    QUrl guide(_currentTunerUrl);
    // The guide has its own port on the same host: an address ending in :8080 becomes one ending
    // in :9000 when the guide port is 9000.
    guide.setPort(_scope.read(gprcPortEpgProvider).value());
    const QString guideAddress = guide.toString();
    if (_deps.ui) _deps.ui->checkFirmware();
    // The same tuner reported again must not restart the guide service, which would drop its jobs.
    // After a disconnect the previous list is empty, so a reconnect to the same tuner does restart
    // it.
    if (!previous.isEmpty() && previous.front() == next.front()) return;
    _guideAddress = guideAddress;
    _startEpgService(guideAddress);
}

void HomeViewState::_onStateChanged(KrConnectionState previous, KrConnectionState next) {
    if (previous == next) return;
    // Numbers each change, because the follow-up takes time. If change 6 arrives while the
    // follow-up of change 5 runs, the end of 5 finds a newer number and leaves the progress alone.
    const quint64 generation = ++_stateGeneration;
    // A pending expiry dialog belongs to the connection that has just changed.
    _expireDialogPending = false;
    // Read before the state machine moves it on: the failure toasts are meant for the first
    // attempt, and the repeats made by polling stay quiet.
    const ConnectingTunerState progress = _scope.read(connectingTunerStateProvider).value();
    if (next == KrConnectionState::offline) {
        _toast(QStringLiteral("現在オフラインです。接続を確認してください。"));
    } else if ((next == KrConnectionState::connectErrorLan ||
                next == KrConnectionState::connectErrorOutside) &&
               progress == ConnectingTunerState::initialConnection) {
        _toast(QStringLiteral("チューナーが見つかりませんでした。"));
    } else if (next == KrConnectionState::connectLan) {
        _registerRetryCount = 0;
        // Both checks need the LAN, so an outside connection does not start them.
        _updatePairing();
        _checkExtStorageStatus();
    }
    QPointer<HomeViewState> self(this);
    auto after = [self, next, generation] {
        // A later change has taken over: its own listener settles the progress.
        if (!self || generation != self->_stateGeneration) return;
        // Tested before the state machine sets complete, which would hide that this was a retry.
        if (isConnected(next) &&
            self->_scope.read(connectingTunerStateProvider).value() ==
                ConnectingTunerState::retryConnection &&
            self->_mounted()) {
            self->_toast(QStringLiteral("チューナーに接続しました。"));
        }
        self->_connectingTunerStateMachine(next);
    };
    if (isConnected(next)) {
        // subscribe also runs after a failed follow-up, so the progress does not hang in a
        // connecting stage.
        _followUp().subscribe([after](const Future<void>&) { after(); });
    } else {
        _teardown();
        after();
    }
}

// Turns connection states into the progress shown to the user. A failed start followed by a
// success goes from standby to initialConnection, waitForNext, retryConnection and complete.
void HomeViewState::_connectingTunerStateMachine(KrConnectionState n) {
    auto& progress = _scope.read(connectingTunerStateProvider);
    const ConnectingTunerState c = progress.value();
    switch (n) {
        case KrConnectionState::offline:
        case KrConnectionState::tunerless:
        case KrConnectionState::connectLan:
        case KrConnectionState::connectOutside:
        case KrConnectionState::connectOutsideOnLan:
            progress.set(ConnectingTunerState::complete);
            break;
        // Passed through on each disconnect, so it leaves the progress untouched.
        case KrConnectionState::standby:
            break;
        case KrConnectionState::searching:
        case KrConnectionState::tryOutSide:
            // The move from searching to tryOutSide matches neither test, so an attempt keeps the
            // stage it began with.
            if (c == ConnectingTunerState::standby) {
                progress.set(ConnectingTunerState::initialConnection);
            } else if (c == ConnectingTunerState::waitForNext ||
                       c == ConnectingTunerState::complete) {
                progress.set(ConnectingTunerState::retryConnection);
            }
            break;
        case KrConnectionState::connectErrorLan:
        case KrConnectionState::connectErrorOutside:
            progress.set(ConnectingTunerState::waitForNext);
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Power events and the app lifecycle

void HomeViewState::_sleepOrLock(bool sleep) {
    // Lowered before the polling is stopped, so that a round starting in between does nothing.
    _canShowToast = false;
    _isAwake = false;
    if (_scope.read(videoInfoProvider).value().videoUrl.size() > 0) {
        // A counter rather than a flag: each stop is a new value for its listeners, with nothing
        // to reset.
        auto& stop = _scope.read(pcSleepStopVideoProvider);
        stop.set(stop.value() + 1);
    }
    if (_deps.ui) {
        _deps.ui->clearSnackBars();
        _deps.ui->closeFloatMenu();
    }
    QPointer<HomeViewState> self(this);
    // The cleanup waits for a running check. Done earlier, it could drop a connection which that
    // check then sets up again.
    stopPolling(true).then(this, [this, sleep] {
        if (_deps.guide) _deps.guide->stop();
        _fwChecked = false;
        _fwUpdatePending = false;
        // Makes the first polling round after waking that finds the LAN connection intact check
        // the registration again.
        _pairingChecked = false;
        // A tunnel that is open, or still being opened, is dropped: an attempt left running
        // would keep the state in tryOutSide, where every later check stands aside.
        if (_scope.read(outsideConnectProvider).value() ||
            _state() == KrConnectionState::tryOutSide) {
            disconnectDevice();
            _scope.read(connectingTunerStateProvider).set(ConnectingTunerState::standby);
        }
        // Only sleep asks for a new proxy; after a mere lock the running one goes on.
        if (sleep) _scope.read(needRestartProxy).set(true);
    });
}

void HomeViewState::onWillSleep() { _sleepOrLock(true); }
void HomeViewState::onWillLock() { _sleepOrLock(false); }

// Only the video is stopped. Polling and the connection go on while the display is dark.
void HomeViewState::onDisplaySleepBegan() {
    if (!_scope.read(videoInfoProvider).value().videoUrl.isEmpty()) {
        auto& stop = _scope.read(pcSleepStopVideoProvider);
        stop.set(stop.value() + 1);
    }
}

// Shared by wake, unlock and resume. An unlock passes false and leaves the restart mark alone, so
// that a wake or resume still finds it.
void HomeViewState::_awake(bool restartProxy) {
    const auto devices = _devices();
    if (restartProxy && !devices.isEmpty() && _scope.read(needRestartProxy).value()) {
        trace(QStringLiteral("restart Proxy"), kConnection);
        _restartProxy(devices.front().serialNumber());
    }
    // Cleared even when no tuner was connected, because the next successful attempt restarts the
    // proxy anyway.
    if (restartProxy) _scope.read(needRestartProxy).set(false);
    _scope.read(appActiveProvider).set(true);
    if (_deps.ui) _deps.ui->clearSnackBars();
    // Raised before the polling starts, or its first round would be skipped.
    _isAwake = true;
    startPolling();
    _canShowToast = true;
}

void HomeViewState::onDidWake() { _awake(true); }
void HomeViewState::onDidUnlock() { _awake(false); }

void HomeViewState::onAppResumed() {
    trace(QStringLiteral("[lifecycle] onResume"));
    _awake(true);
}

void HomeViewState::onAppInactive() {
    trace(QStringLiteral("[lifecycle] onInactive"));
    if (_deps.ui) _deps.ui->clearSnackBars();
    _scope.read(appActiveProvider).set(true);
}

void HomeViewState::onAppPaused() { trace(QStringLiteral("[lifecycle] onPause")); }

// The caller has to wait for the future before the process ends if the tuner connections are to
// finish closing.
Future<void> HomeViewState::onAppDetached() {
    return GrpcClientManagerPool::instance().shutdownAll();
}

}  // namespace korvane
