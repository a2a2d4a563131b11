#include "connection/out_side_service.h"

#include "connection/connection_providers.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/lan_addresses.h"
#include "connection/outside_helper.h"
#include "connection/tuner_identity_probe.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "host/tunnel_agent.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/retry.h"
#include "tuner/tuner_providers.h"

#include <QTimer>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("outside_service");

void trace(const QString& text) { Logger::trace(text, kCategory); }

QString typeName(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return QStringLiteral("int");
        case QMetaType::Bool:
            return QStringLiteral("bool");
        case QMetaType::QString:
            return QStringLiteral("String");
        default:
            return QString::fromLatin1(v.typeName() ? v.typeName() : "null");
    }
}

// Runs `step(i)` for i in [0, n) one after another, each after the previous one answered;
// a failing step ends the run with its error. The result is the last step's answer.
Future<QString> sequence(int n, std::function<Future<QString>(int)> step) {
    if (n <= 0) return makeReadyFuture(QString());
    RetryPlan<QString> plan;
    plan.maxAttempts = n;
    plan.attempt = [step = std::move(step)](int attempt) { return step(attempt - 1); };
    // Unlike a retry, a success goes on to the next step and a failure ends the run.
    plan.isFinal = [](const Future<QString>& f, int) { return f.hasError(); };
    return retry(std::move(plan));
}

}  // namespace

const Provider<OutSideService> outSideServiceProvider{
    "outSideServiceProvider", [](ProviderScope& scope) {
        return std::make_unique<OutSideService>(scope, nullptr,
                                                &scope.read(tunerIdentityProbeProvider));
    }};

OutSideService::OutSideService(ProviderScope& scope, host::TunnelAgent* agent,
                               TunerIdentityProbe* identity, Options options, QObject* parent)
    : QObject(parent),
      _scope(&scope),
      _agent(agent),
      _identity(identity),
      _options(std::move(options)) {
    if (!_agent) return;
    QObject::connect(_agent, &host::TunnelAgent::login_cb, this, &OutSideService::onLogin);
    QObject::connect(_agent, &host::TunnelAgent::presence_cb, this, &OutSideService::onPresence);
    QObject::connect(_agent, &host::TunnelAgent::tunnel_cb, this, &OutSideService::onTunnel);
    QObject::connect(_agent, &host::TunnelAgent::get_params_cb, this, &OutSideService::onParams);
}

OutSideService::~OutSideService() = default;

void OutSideService::_setState(KrConnectionState s) {
    if (_scope && !_scope->isDisposed()) _scope->read(krConnectionStateProvider).set(s);
}

Future<QString> OutSideService::_call(const QString& method,
                                      std::function<QString(host::TunnelAgent&)> call,
                                      bool swallow) {
    Promise<QString> p;
    if (!_agent) {
        if (swallow) {
            p.resolve(QString());
        } else {
            p.rejectWith(std::runtime_error(
                (method + QStringLiteral(": the tunnel agent is not available")).toStdString()));
        }
        return p.future();
    }
    const QString text = call(*_agent);
    // The agent outlives this service, so the answer arrives even when the service has gone.
    return delayFuture(std::chrono::milliseconds(0), _agent.data()).then([text] { return text; });
}

Future<void> OutSideService::connect(Status callback, bool connectOnMobile) {
    trace(QStringLiteral("ENTER OutSideService.connect"));
    Promise<void> done;
    auto status = [this](const QString& text) {
        if (_callback) _callback(text);
    };
    if (_scope->read(outsideConnectProvider).value()) {
        if (callback) callback(QStringLiteral("[kr] callback-> 宅外接続済み"));
        done.resolve();
        return done.future();
    }
    if (_inConnecting) {
        done.resolve();
        return done.future();
    }
    _inConnecting = true;
    _callback = std::move(callback);
    _connectOnMobile = connectOnMobile;

    Future<void> init;
    if (_initialized) {
        status(QStringLiteral("[kr] callback-> 宅外接続初期設定済み"));
        Promise<void> ready;
        ready.resolve();
        init = ready.future();
    } else {
        QPointer<OutSideService> self(this);
        init = _wembagentInit().then([self, status](const QString&) {
            if (!self) return;
            status(QStringLiteral("[kr] callback-> 宅外接続初期設定完了"));
            self->_initialized = true;
        });
    }
    QPointer<OutSideService> self(this);
    init.then(this,
              [this] {
                  if (!_inConnecting) throw FutureCancelled();
                  _setState(KrConnectionState::tryOutSide);
                  return _wembagentStart();
              })
        .then(this,
              [this, status](const QString&) {
                  if (!_inConnecting) return;
                  status(QStringLiteral("[kr] callback-> 宅外接続開始"));
                  _wembagentOpenTunnel();
              })
        .subscribe([done](const Future<void>& f) {
            if (f.hasError()) {
                try {
                    std::rethrow_exception(f.error());
                } catch (const FutureCancelled&) {
                    done.resolve();
                    return;
                } catch (const std::exception& e) {
                    trace(QStringLiteral("connect failed: ") + QString::fromUtf8(e.what()));
                }
                done.reject(f.error());
                return;
            }
            done.resolve();
        });
    return done.future();
}

Future<QString> OutSideService::_wembagentInit() {
    const QString ca = _options.caPath;
    return _call(
        QStringLiteral("WembAgent_Init"),
        [ca](host::TunnelAgent& agent) { return agent.WembAgent_Init(ca); }, true);
}

Future<QString> OutSideService::_wembagentStart() {
    QPointer<OutSideService> self(this);
    return OutsideHelper::getSavedParam(_options.accountKey)
        .then(this, [this](const OutsideParam& param) {
            const QString clientId = getOrCreateDeviceId();
            const QList<QHostAddress> lan =
                network_helper::getValidLanIp(network_helper::getNics(_options.interfaces));
            _onLan = !lan.isEmpty() && !_connectOnMobile;
            QStringList white;
            if (!lan.isEmpty() && !_connectOnMobile) {
                for (const QHostAddress& a : lan) {
                    if (auto hex = network_helper::ipv4StringToUint32(a.toString()))
                        white.append(*hex);
                }
            }
            const QStringList users = getUsersFromBareJid(param.bareJid, 3);
            const int mode =
                AppPreferences::instance().getInt(prefkeys::outsideModeKey).value_or(0);
            const int port = accountPort(param.port);
            const QString server = param.server;
            QPointer<OutSideService> self(this);
            return sequence(static_cast<int>(users.size()),
                            [self, users, clientId, white, mode, port, server](int i) {
                                if (!self) return Future<QString>();
                                const QString user = users.at(i);
                                // A failed password request is not swallowed: the attempt ends with
                                // it.
                                return self
                                    ->_call(
                                        QStringLiteral("WembAgent_GetPasswordFromBareJID"),
                                        [user](host::TunnelAgent& agent) {
                                            return agent.WembAgent_GetPasswordFromBareJID(user);
                                        },
                                        false)
                                    .then([self, i, user, clientId, white, mode, port,
                                           server](const QString& password) {
                                        if (!self) return Future<QString>();
                                        host::WembAgentStart start;
                                        start.index = i;
                                        start.user = user;
                                        start.password = password;
                                        start.clientId = clientId;
                                        start.targetId = QStringLiteral("korvane*");
                                        start.server = server;
                                        start.port = port;
                                        start.whiteAddrs = white;
                                        start.tunnelType = 11;
                                        start.waitTime = 0;
                                        start.onlyIpV4 = mode;
                                        return self->_call(
                                            QStringLiteral("WembAgent_Start2"),
                                            [start](host::TunnelAgent& agent) {
                                                return agent.WembAgent_Start2(start);
                                            },
                                            true);
                                    });
                            })
                .then([](const QString&) { return QString(); });
        });
}

Future<QString> OutSideService::_wembagentOpenTunnel() {
    const TunerPorts& t = _options.tunerPorts;
    auto entry = [](int local, int host) { return host::WembAgentPort{local, host, 0, 0}; };
    const QList<QList<host::WembAgentPort>> requests{
        {entry(kLocalPorts[0], t.stream), entry(kLocalPorts[2], t.streamCmfa)},
        {entry(kLocalPorts[1], t.streamCmfv)},
        {entry(kLocalPorts[3], t.grpc.general), entry(kLocalPorts[4], t.grpc.epg),
         entry(kLocalPorts[5], t.grpc.thumbnail), entry(kLocalPorts[6], t.grpc.content),
         entry(kLocalPorts[7], t.grpc.channel)}};
    _tunnelOpened.clear();
    for (const auto& r : requests) {
        for (const host::WembAgentPort& e : r) _tunnelOpened.insert(e.hostPort, false);
    }
    QPointer<OutSideService> self(this);
    return sequence(3,
                    [self, requests](int i) {
                        if (!self) return Future<QString>();
                        const QList<host::WembAgentPort> ports = requests.at(i);
                        return self->_call(
                            QStringLiteral("WembAgent_OpenTunnel2"),
                            [i, ports](host::TunnelAgent& agent) {
                                return agent.WembAgent_OpenTunnel2(i, ports);
                            },
                            false);
                    })
        .onError([](std::exception_ptr) { return QString(); });
}

Future<QString> OutSideService::_wembagentStop() {
    QPointer<OutSideService> self(this);
    return sequence(3,
                    [self](int i) {
                        if (!self) return Future<QString>();
                        return self->_call(
                            QStringLiteral("WembAgent_Stop2"),
                            [i](host::TunnelAgent& agent) { return agent.WembAgent_Stop2(i); },
                            false);
                    })
        .onError([](std::exception_ptr) { return QString(); });
}

void OutSideService::_setPortForHostPort(int hostPort, int port) {
    const TunerPorts& t = _options.tunerPorts;
    const std::pair<int, const StateProvider<int>*> map[] = {
        {t.stream, &streamPortProvider},
        {t.streamCmfv, &streamCmfvPortProvider},
        {t.streamCmfa, &streamCmfaPortProvider},
        {t.grpc.general, &gprcPortProvider},
        {t.grpc.epg, &gprcPortEpgProvider},
        {t.grpc.thumbnail, &gprcPortThmbProvider},
        {t.grpc.content, &gprcPortContentProvider},
        {t.grpc.channel, &gprcPortChannelProvider}};
    for (const auto& [tunerPort, provider] : map) {
        if (tunerPort == hostPort) {
            _scope->read(*provider).set(port);
            return;
        }
    }
}

void OutSideService::_abort() {
    disconnect([](const QString&) {}, true);
}

bool OutSideService::_enterCallback(const QString& method, const QVariantMap& args) {
    trace(QStringLiteral("ENTER OutSideService._handleNativeCall: ") + method);
    // The traced fields are indexes, events and ports only: nothing secret.
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        trace(QStringLiteral("%1 args[%2] (%3) = %4")
                  .arg(method, it.key(), typeName(it.value()), it.value().toString()));
    }
    return _scope && !_scope->isDisposed();
}

void OutSideService::onLogin(const host::LoginEvent& event) {
    if (!_enterCallback(QStringLiteral("login_cb"), {{QStringLiteral("index"), event.index},
                                                     {QStringLiteral("event"), event.event}})) {
        return;
    }
    if (event.event == 1 || event.event == 3 || event.event == 5) _abort();
}

void OutSideService::onPresence(const host::PresenceEvent& event) {
    // The full JID names the relay account: it stays out of the log.
    if (!_enterCallback(QStringLiteral("presence_cb"), {{QStringLiteral("index"), event.index},
                                                        {QStringLiteral("ev"), event.ev}})) {
        return;
    }
    if (event.ev == 0 && !_scope->read(outsideConnectProvider).value()) _abort();
}

void OutSideService::onTunnel(const host::TunnelEvent& event) {
    if (!_enterCallback(QStringLiteral("tunnel_cb"),
                        {{QStringLiteral("ev"), event.ev},
                         {QStringLiteral("port"), event.port},
                         {QStringLiteral("hostPort"), event.hostPort},
                         {QStringLiteral("tunnelOpened"), event.tunnelOpened}})) {
        return;
    }
    if (event.ev == 1 || event.ev == 3 || event.ev == 6) {
        _abort();
    } else {
        _portReport(event);
    }
}

void OutSideService::onParams(const host::ParamsEvent& event) {
    // Only logged.
    _enterCallback(QStringLiteral("get_params_cb"),
                   {{QStringLiteral("index"), event.index}, {QStringLiteral("num"), event.num}});
}

void OutSideService::_portReport(const host::TunnelEvent& event) {
    const int port = event.port;
    const int hostPort = event.hostPort;
    if (_options.tunerPorts.all().contains(hostPort) && port > 0)
        _setPortForHostPort(hostPort, port);
    _tunnelOpened.insert(hostPort, event.tunnelOpened);
    QStringList parts;
    for (auto it = _tunnelOpened.cbegin(); it != _tunnelOpened.cend(); ++it) {
        parts.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value() ? "true" : "false"));
    }
    trace(QStringLiteral("[outside_service][connection] _tunnelOpened: {%1}")
              .arg(parts.join(QStringLiteral(", "))));
    bool all = !_tunnelOpened.isEmpty();
    for (bool v : _tunnelOpened) all = all && v;
    if (all && !_publishing) tunnelOpened();
}

Future<void> OutSideService::tunnelOpened() {
    Promise<void> done;
    if (!_inConnecting) {
        _abort();
        done.resolve();
        return done.future();
    }
    const AppPreferences& prefs = AppPreferences::instance();
    const QString uuid = prefs.getString(prefkeys::connectedUuid).value_or(QString());
    const QString deviceSerial = prefs.getString(prefkeys::connectedSerial).value_or(QString());
    const QString serial =
        deviceSerial.isEmpty() ? QString() : DiscoveredDevice::serialNumberOf(deviceSerial);
    DiscoveredDevice tuner{uuid, QHostAddress(QHostAddress::LocalHost), deviceSerial,
                           QStringLiteral("宅外"), _scope->read(streamPortProvider).value()};
    if (!_identity || serial.isEmpty()) {
        trace(QStringLiteral(
            "[connection] tunnel opened, but the saved tuner cannot be confirmed; closing it"));
        _abort();
        done.resolve();
        return done.future();
    }
    _publishing = true;
    QPointer<OutSideService> self(this);
    _identity->getDeviceInfo(tuner.toHttpUrl(), [self, done, tuner,
                                                 serial](const dovur::v1::XKrcGetDeviceInfo& r) {
        if (!self) {
            done.resolve();
            return;
        }
        self->_publishing = false;
        const QString answered = QString::fromStdString(r.serial());
        if (!self->_inConnecting) {
            self->_abort();
            done.resolve();
            return;
        }
        if (r.resultcode() != 0 || answered != serial) {
            trace(QStringLiteral("[connection] the tuner behind the tunnel is not the saved one "
                                 "(resultCode=%1); closing it")
                      .arg(r.resultcode()));
            self->_abort();
            done.resolve();
            return;
        }
        self->_scope->read(outsideConnectProvider).set(true);
        HlsProxyServerLifecycleManager::instance().startMacOS(serial).then(self.data(), [self, done,
                                                                                         tuner] {
            if (!self->_inConnecting) {
                done.resolve();
                return;
            }
            self->_scope->read(connectedDevicesProvider).set({tuner});
            if (self->_callback) self->_callback(QStringLiteral("tunnel_opened"));
            self->_setState(self->_onLan.value_or(false) ? KrConnectionState::connectOutsideOnLan
                                                         : KrConnectionState::connectOutside);
            done.resolve();
        });
    });
    return done.future();
}

Future<void> OutSideService::disconnect(Status callback, bool abort,
                                        std::optional<KrConnectionState> forceState) {
    trace(QStringLiteral("[connection] ENTER OutSideService.disconnect (forceState: %1, abort: %2)")
              .arg(forceState ? toString(*forceState) : QStringLiteral("null"),
                   abort ? "true" : "false"));
    Promise<void> done;
    _callback = nullptr;
    const bool wasConnected = _scope->read(outsideConnectProvider).value();
    _scope->read(outsideConnectProvider).set(false);
    const bool wasConnecting = _inConnecting;
    _inConnecting = false;
    if (!wasConnected && !wasConnecting) {
        if (callback) callback(QStringLiteral("[kr] callback-> 宅外切断済み"));
        trace(QStringLiteral("EXIT OutSideService.disconnect <double call>"));
        done.resolve();
        return done.future();
    }
    QPointer<OutSideService> self(this);
    _wembagentStop()
        .then(this,
              [this, callback, forceState](const QString&) {
                  if (callback) callback(QStringLiteral("[kr] callback-> 宅外接続終了"));
                  _onLan.reset();
                  _setState(forceState.value_or(KrConnectionState::standby));
                  _scope->read(connectedDevicesProvider).set({});
                  writeTunerPorts(*_scope, _options.tunerPorts);
                  return GrpcClientManagerPool::instance().shutdownAll();
              })
        .subscribe([self, done](const Future<void>&) {
            if (self && self->_scope && !self->_scope->isDisposed()) {
                self->_scope->read(outsideConnectProvider).set(false);
            }
            trace(QStringLiteral("[connection] EXIT OutSideService.disconnect"));
            done.resolve();
        });
    return done.future();
}

QStringList OutSideService::getUsersFromBareJid(const QString& jid, int count) {
    const qsizetype dot = jid.indexOf(QLatin1Char('.'));
    if (dot < 0) return {jid};
    const QString name = jid.left(dot);
    const QString rest = jid.mid(dot);
    QStringList out{jid};
    for (int i = 1; i < count; ++i) out.append(name + QStringLiteral("-%1").arg(i) + rest);
    return out;
}

QString OutSideService::getOrCreateDeviceId() { return AppPreferences::instance().getOrCreateId(); }

int OutSideService::accountPort(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok) return n;
    const double d = t.toDouble(&ok);
    if (ok) return static_cast<int>(d);
    return 39000;
}

}  // namespace korvane
