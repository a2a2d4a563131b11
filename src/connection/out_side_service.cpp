#include "connection/out_side_service.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "connection/connection_providers.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/network_helper.h"
#include "connection/outside_helper.h"
#include "connection/tuner_identity_probe.h"
#include "host/device_methods.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"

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

int intArg(const QVariantMap& args, const char* key) {
    const QVariant v = args.value(QLatin1String(key));
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : -1;
}

// Runs `step(i)` for i in [0, n) one after another; a failing step ends the loop with its
// error unless `keepGoing`.
Future<QString> sequence(int n, std::function<Future<QString>(int)> step) {
    Promise<QString> done;
    auto last = std::make_shared<QString>();
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [=](int i) {
        if (i >= n) {
            done.resolve(*last);
            *next = nullptr;  // break the cycle
            return;
        }
        step(i).subscribe([=](const Future<QString>& f) {
            if (f.hasError()) {
                done.reject(f.error());
                *next = nullptr;
                return;
            }
            *last = f.value();
            (*next)(i + 1);
        });
    };
    (*next)(0);
    return done.future();
}

}  // namespace

const Provider<OutSideService> outSideServiceProvider{"outSideServiceProvider", [](ProviderScope& scope) {
                                                          return std::make_unique<OutSideService>(
                                                              scope, HlsProxyServerLifecycleManager::instance().deviceMethods(),
                                                              &scope.read(tunerIdentityProbeProvider));
                                                      }};

OutSideService::OutSideService(ProviderScope& scope, host::DeviceMethods* device, TunerIdentityProbe* identity,
                               Options options, QObject* parent)
    : QObject(parent), _scope(&scope), _device(device), _identity(identity), _options(std::move(options)) {
    initInbox();
}

OutSideService::~OutSideService() { dispose(); }

void OutSideService::initInbox() {
    if (!_device) return;
    QPointer<OutSideService> self(this);
    _device->setMethodCallHandler([self](const QString& method, const QVariantMap& args) {
        if (self) {
            self->handleNativeCall(method, args);
        } else {
            HlsProxyServerLifecycleManager::instance().onPowerEvent(method);
        }
    });
    _inboxInstalled = true;
}

void OutSideService::dispose() {
    if (!_inboxInstalled) return;
    _inboxInstalled = false;
    HlsProxyServerLifecycleManager::instance().setupPowerEventHandler();
}

void OutSideService::_setState(KrConnectionState s) {
    if (_scope && !_scope->isDisposed()) _scope->read(krConnectionStateProvider).set(s);
}

Future<QString> OutSideService::_call(const QString& method, const QVariantMap& args, bool swallow) {
    Promise<QString> p;
    if (!_device) {
        if (swallow) {
            p.resolve(QString());
        } else {
            p.rejectWith(std::runtime_error("no host channel"));
        }
        return p.future();
    }
    _device->wembAgentCall(method, args, [p, swallow, method](const host::HostReply& r) {
        if (r.ok()) {
            p.resolve(r.text);
        } else if (swallow) {
            p.resolve(QString());
        } else {
            p.rejectWith(std::runtime_error((method + QStringLiteral(": ") + *r.platformError).toStdString()));
        }
    });
    return p.future();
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
    initInbox();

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
    init.then(this, [this] {
            if (!_inConnecting) throw FutureCancelled();
            _setState(KrConnectionState::tryOutSide);
            return _wembagentStart();
        })
        .then(this, [this, status](const QString&) {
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
    return _call(QStringLiteral("WembAgent_Init"), {{QStringLiteral("ca"), _options.caPath}}, true);
}

Future<QString> OutSideService::_wembagentStart() {
    QPointer<OutSideService> self(this);
    return OutsideHelper::getSavedParam(_options.accountKey).then(this, [this](const OutsideParam& param) {
        const QString clientId = getOrCreateDeviceId();
        const QList<QHostAddress> lan = network_helper::getValidLanIp(network_helper::getNics(_options.interfaces));
        _onLan = !lan.isEmpty() && !_connectOnMobile;
        QVariantList white;
        if (!lan.isEmpty() && !_connectOnMobile) {
            for (const QHostAddress& a : lan) {
                if (auto hex = network_helper::ipv4StringToUint32(a.toString())) white.append(*hex);
            }
        }
        const QStringList users = getUsersFromBareJid(param.bareJid, 3);
        const int mode = AppPreferences::instance().getInt(prefkeys::outsideModeKey).value_or(0);
        const int port = accountPort(param.port);
        const QString server = param.server;
        QPointer<OutSideService> self(this);
        return sequence(static_cast<int>(users.size()), [self, users, clientId, white, mode, port, server](int i) {
            if (!self) return Future<QString>();
            const QString user = users.at(i);
            // A failed password request is not swallowed: the attempt ends with it.
            return self->_call(QStringLiteral("WembAgent_GetPasswordFromBareJID"), {{QStringLiteral("bareJID"), user}}, false)
                .then([self, i, user, clientId, white, mode, port, server](const QString& password) {
                    if (!self) return Future<QString>();
                    QVariantMap args{{QStringLiteral("index"), i},
                                     {QStringLiteral("user"), user},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("client_id"), clientId},
                                     {QStringLiteral("target_id"), QStringLiteral("korvane*")},
                                     {QStringLiteral("server"), server},
                                     {QStringLiteral("port"), port},
                                     {QStringLiteral("whiteaddrs"), white},
                                     {QStringLiteral("blackaddrs"), QVariantList()},
                                     {QStringLiteral("tunnel_type"), 11},
                                     {QStringLiteral("waittime"), 0},
                                     {QStringLiteral("only_ip_v4"), mode}};
                    return self->_call(QStringLiteral("WembAgent_Start2"), args, true);
                });
        }).then([](const QString&) { return QString(); });
    });
}

Future<QString> OutSideService::_wembagentOpenTunnel() {
    const TunerPorts& t = _options.tunerPorts;
    auto entry = [](int local, int host) {
        return QVariantMap{{QStringLiteral("port"), local}, {QStringLiteral("hostPort"), host},
                           {QStringLiteral("entry"), 0}, {QStringLiteral("crypto"), 0}};
    };
    const QList<QVariantList> requests{
        {entry(kLocalPorts[0], t.stream), entry(kLocalPorts[2], t.streamCmfa)},
        {entry(kLocalPorts[1], t.streamCmfv)},
        {entry(kLocalPorts[3], t.grpc.general), entry(kLocalPorts[4], t.grpc.epg), entry(kLocalPorts[5], t.grpc.thumbnail),
         entry(kLocalPorts[6], t.grpc.content), entry(kLocalPorts[7], t.grpc.channel)}};
    _tunnelOpened.clear();
    for (const QVariantList& r : requests) {
        for (const QVariant& e : r) _tunnelOpened.insert(e.toMap().value(QStringLiteral("hostPort")).toInt(), false);
    }
    QPointer<OutSideService> self(this);
    return sequence(3, [self, requests](int i) {
               if (!self) return Future<QString>();
               return self->_call(QStringLiteral("WembAgent_OpenTunnel2"),
                                  {{QStringLiteral("index"), i}, {QStringLiteral("ports"), requests.at(i)}}, false);
           })
        .onError([](std::exception_ptr) { return QString(); });
}

Future<QString> OutSideService::_wembagentStop() {
    QPointer<OutSideService> self(this);
    return sequence(3, [self](int i) {
               if (!self) return Future<QString>();
               return self->_call(QStringLiteral("WembAgent_Stop2"), {{QStringLiteral("index"), i}}, false);
           })
        .onError([](std::exception_ptr) { return QString(); });
}

void OutSideService::_setPortForHostPort(int hostPort, int port) {
    const TunerPorts& t = _options.tunerPorts;
    const std::pair<int, const StateProvider<int>*> map[] = {
        {t.stream, &streamPortProvider},         {t.streamCmfv, &streamCmfvPortProvider},
        {t.streamCmfa, &streamCmfaPortProvider}, {t.grpc.general, &gprcPortProvider},
        {t.grpc.epg, &gprcPortEpgProvider},      {t.grpc.thumbnail, &gprcPortThmbProvider},
        {t.grpc.content, &gprcPortContentProvider}, {t.grpc.channel, &gprcPortChannelProvider}};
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

void OutSideService::handleNativeCall(const QString& method, const QVariantMap& args) {
    trace(QStringLiteral("ENTER OutSideService._handleNativeCall: ") + method);
    static const QStringList agentCallbacks{QStringLiteral("login_cb"), QStringLiteral("presence_cb"),
                                            QStringLiteral("tunnel_cb"), QStringLiteral("get_params_cb")};
    if (agentCallbacks.contains(method)) {
        // The callbacks carry indexes, events and ports only: nothing secret.
        for (auto it = args.cbegin(); it != args.cend(); ++it) {
            trace(QStringLiteral("%1 args[%2] (%3) = %4").arg(method, it.key(), typeName(it.value()), it.value().toString()));
        }
    }
    if (!_scope || _scope->isDisposed()) return;
    if (method == QLatin1String("login_cb")) {
        const int ev = intArg(args, "event");
        if (ev == 1 || ev == 3 || ev == 5) _abort();
    } else if (method == QLatin1String("presence_cb")) {
        if (intArg(args, "ev") == 0 && !_scope->read(outsideConnectProvider).value()) _abort();
    } else if (method == QLatin1String("tunnel_cb")) {
        const int ev = intArg(args, "ev");
        if (ev == 1 || ev == 3 || ev == 6) {
            _abort();
        } else {
            _portReport(args);
        }
    } else if (method == QLatin1String("get_params_cb")) {
        // Only logged.
    } else if (method.startsWith(QLatin1String("pc_power_"))) {
        HlsProxyServerLifecycleManager::instance().onPowerEvent(method);
    } else {
        trace(QStringLiteral("unimplemented: ") + method);
    }
}

void OutSideService::_portReport(const QVariantMap& args) {
    const int port = intArg(args, "port");
    const int hostPort = intArg(args, "hostPort");
    if (_options.tunerPorts.all().contains(hostPort) && port > 0) _setPortForHostPort(hostPort, port);
    _tunnelOpened.insert(hostPort, args.value(QStringLiteral("tunnelOpened"), false).toBool());
    QStringList parts;
    for (auto it = _tunnelOpened.cbegin(); it != _tunnelOpened.cend(); ++it) {
        parts.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value() ? "true" : "false"));
    }
    trace(QStringLiteral("[outside_service][connection] _tunnelOpened: {%1}").arg(parts.join(QStringLiteral(", "))));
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
    const QString serial = deviceSerial.isEmpty() ? QString() : DiscoveredDevice::serialNumberOf(deviceSerial);
    DiscoveredDevice tuner{uuid, QHostAddress(QHostAddress::LocalHost), deviceSerial, QStringLiteral("宅外"),
                           _scope->read(streamPortProvider).value()};
    if (!_identity || serial.isEmpty()) {
        trace(QStringLiteral("[connection] tunnel opened, but the saved tuner cannot be confirmed; closing it"));
        _abort();
        done.resolve();
        return done.future();
    }
    _publishing = true;
    QPointer<OutSideService> self(this);
    _identity->getDeviceInfo(tuner.toHttpUrl(), [self, done, tuner, serial](const dovur::v1::XKrcGetDeviceInfo& r) {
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
            trace(QStringLiteral("[connection] the tuner behind the tunnel is not the saved one (resultCode=%1); closing it")
                      .arg(r.resultcode()));
            self->_abort();
            done.resolve();
            return;
        }
        self->_scope->read(outsideConnectProvider).set(true);
        HlsProxyServerLifecycleManager::instance().startMacOS(serial).then(self.data(), [self, done, tuner] {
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

Future<void> OutSideService::disconnect(Status callback, bool abort, std::optional<KrConnectionState> forceState) {
    trace(QStringLiteral("[connection] ENTER OutSideService.disconnect (forceState: %1, abort: %2)")
              .arg(forceState ? toString(*forceState) : QStringLiteral("null"), abort ? "true" : "false"));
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
        .then(this, [this, callback, forceState](const QString&) {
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
