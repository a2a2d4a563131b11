// The follow-up of a connected tuner: its device information, its notification streams,
// the pairing-list refresh, the cloud user id and the broadcast-card, registration and
// disk checks. These are members of HomeViewState.

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "connection/connection_providers.h"
#include "connection/fw_info.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view_state.h"
#include "connection/tuner_stream_control.h"
#include "tuner/grpc_request.h"
#include "tuner/polling_service.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>

namespace korvane {

namespace {

const QString kHome = QStringLiteral("home_view");
const QString kRemote = QStringLiteral("RemoteSetting");

Future<void> ready() {
    Promise<void> p;
    p.resolve();
    return p.future();
}

QList<PairngDevice> toPairingList(const dovur::v1::GetRegisteredRemotePlayClientListResponse& r) {
    QList<PairngDevice> out;
    for (const auto& c : r.clientlist()) {
        out.append({QString::fromStdString(c.devicename()), QString::fromStdString(c.uuid()),
                    KorvaneConverter::toJstDateTime(c.expiredtime())});
    }
    return out;
}

}  // namespace

Future<void> HomeViewState::_followUp() {
    const auto devices = _devices();
    const QString address = devices.isEmpty() ? QString() : krWebUrlWithPort(devices.front());
    Future<void> version = ready();
    if (!address.isEmpty()) {
        version = callXKrcGetDeviceInfo(address, _reader, UiContext(this))
                      .then(this, [this](const dovur::v1::XKrcGetDeviceInfo& r) {
                          _scope.read(tunerSoftwareVersionProvider).set(QString::fromStdString(r.version()));
                      });
    }
    return version
        .then(this, [this, address]() -> Future<void> {
            if (!isConnected(_state())) return ready();
            if (_deps.streams && !_streamsRunning) {
                _streamsRunning = true;
                QPointer<HomeViewState> self(this);
                _deps.streams->startReservationStream([self] {
                    if (self) self->_handleXSRNotify();
                });
                if (FirmwareInformation::supportsCdsNotifyContainerUpdate(_scope.read(tunerSoftwareVersionProvider).value())) {
                    // The content list follows the container updates; the store's content
                    // loader applies them (it is wired with the stream).
                    _deps.streams->startContainerStream([](const dovur::v1::CdsNotifyContainerUpdate&) {});
                }
            }
            _startPairingUpdateService();
            if (address.isEmpty()) return ready();
            return callXKrcX_GetCloudStorageAccountUserID(address, _reader)
                .then(this, [this](const dovur::v1::XKrcX_GetCloudStorageAccountUserID& r) {
                    if (r.resultcode() == 0) {
                        _scope.read(dovCloudUserIdProvider).set(QString::fromStdString(r.userid()));
                    }
                    _cloudListening = true;
                    _checkBCASCardStatus();
                });
        })
        .onError([](std::exception_ptr) {});
}

void HomeViewState::_teardown() {
    _scope.read(tunerSoftwareVersionProvider).set(QString());
    if (_deps.streams && _streamsRunning) _deps.streams->stopStreams();
    _streamsRunning = false;
    if (_pairingUpdateService) _pairingUpdateService->shutdown();
    _cloudListening = false;
}

void HomeViewState::_handleXSRNotify() {
    const auto devices = _devices();
    if (devices.isEmpty()) return;
    const QString address = krWebUrlWithPort(devices.front());
    if (address.isEmpty()) return;
    if (_deps.refreshReservations) _deps.refreshReservations(address);
}

void HomeViewState::_startPairingUpdateService() {
    if (!_pairingUpdateService || _pairingUpdateService->isPolling()) return;
    QPointer<HomeViewState> self(this);
    _pairingUpdateService->startPolling(_deps.timings.pairingRefresh, [self](PollDone done) {
        if (!self || !self->_scope.read(videoInfoProvider).value().videoUrl.isEmpty()) {
            done(std::nullopt);
            return;
        }
        self->_updatePairingList().subscribe([done](const Future<bool>&) { done(std::nullopt); });
    });
}

Future<bool> HomeViewState::_updatePairingList() {
    Promise<bool> result;
    const auto devices = _devices();
    if (devices.isEmpty()) {
        Logger::e(QStringLiteral("devices is empty"), kRemote);
        result.resolve(false);
        return result.future();
    }
    const QString address = krWebUrl(devices.front().address.toString());
    const QString id = AppPreferences::instance().getOrCreateId();
    auto attempt = std::make_shared<std::function<void(int)>>();
    QPointer<HomeViewState> self(this);
    *attempt = [self, result, address, id, attempt](int i) {
        if (!self) {
            result.resolve(false);
            *attempt = nullptr;
            return;
        }
        callGetRegisteredRemotePlayClientList(address, self->_reader, id)
            .then(self.data(), [self, result, address, id, attempt, i](
                                   const dovur::v1::GetRegisteredRemotePlayClientListResponse& r) {
                if (r.resultcode() == 0) {
                    self->_scope.read(pairingListProvider).set(toPairingList(r));
                    result.resolve(true);
                    *attempt = nullptr;
                    return;
                }
                Logger::e(QStringLiteral("list is null: retry(%1)").arg(i), kRemote);
                if (i >= 2) {
                    Logger::e(QStringLiteral("can not update pairing info (retry out)"), kRemote);
                    result.resolve(false);
                    *attempt = nullptr;
                    return;
                }
                QTimer::singleShot(self->_deps.timings.retryDelay, self.data(), [attempt, i] {
                    if (*attempt) (*attempt)(i + 1);
                });
            })
            .onError([result, attempt](std::exception_ptr) {
                result.resolve(false);
                *attempt = nullptr;
            });
    };
    (*attempt)(0);
    return result.future();
}

void HomeViewState::_updatePairing() {
    _pairingChecked = true;
    _registerRetryCount = 0;
    _pairingListRetryCount = 0;
    _updatePairingCore(true, false);
}

void HomeViewState::_updatePairingCore(bool doRegister, bool hadTimeout) {
    if (_state() != KrConnectionState::connectLan) return;
    AppPreferences& prefs = AppPreferences::instance();
    if (prefs.getBool(prefkeys::unregistByUser).value_or(false)) return;
    const auto devices = _devices();
    if (devices.isEmpty()) return;
    const DiscoveredDevice tuner = devices.front();
    const QString address = krWebUrl(tuner.address.toString());
    const QString id = prefs.getOrCreateId();
    host::DeviceMethods* device = HlsProxyServerLifecycleManager::instance().deviceMethods();
    QString name = device ? device->getDeviceName() : QString();
    if (name.isEmpty()) name = QStringLiteral("Mac");
    QPointer<HomeViewState> self(this);

    auto listCheck = [self, tuner, address, id, hadTimeout](bool registerTimedOut) {
        if (!self) return;
        callGetRegisteredRemotePlayClientList(address, self->_reader, id)
            .then(self.data(), [self, tuner, id, hadTimeout, registerTimedOut](
                                   const dovur::v1::GetRegisteredRemotePlayClientListResponse& r) {
                const bool failed = r.resultcode() != 0;
                const QList<PairngDevice> list = failed ? QList<PairngDevice>() : toPairingList(r);
                if (list.isEmpty() && self->_pairingListRetryCount < 5) {
                    ++self->_pairingListRetryCount;
                    QTimer::singleShot(self->_deps.timings.retryDelay, self.data(), [self, hadTimeout, registerTimedOut] {
                        if (self && self->_mounted()) self->_updatePairingCore(false, hadTimeout || registerTimedOut);
                    });
                    return;
                }
                if (!failed) self->_scope.read(pairingListProvider).set(list);
                bool exists = false, ok = false;
                for (const PairngDevice& d : list) {
                    if (d.uuid == id) {
                        exists = true;
                        ok = !(d.expiredTime.isValid() && d.expiredTime < QDateTime::currentDateTimeUtc());
                        break;
                    }
                }
                if (!hadTimeout || exists) {
                    if (ok) {
                        self->_expireDialogPending = false;
                    } else if (self->_mounted() && self->_deps.ui) {
                        self->_deps.ui->showExpireDialog(tuner);
                    }
                }
            });
    };

    if (!doRegister) {
        listCheck(false);
        return;
    }
    callRegisterRemotePlayClient(address, _reader, name, id)
        .then(this, [self, listCheck](const dovur::v1::RegisterRemotePlayClientResponse& r) {
            if (r.resultcode() == 0) {
                AppPreferences::instance().setBool(prefkeys::suppressExpireDialog, false);
                self->_expireDialogPending = false;
                return;
            }
            if (r.resultcode() == kDeadlineResultCode) {
                if (self->_registerRetryCount < 5) {
                    ++self->_registerRetryCount;
                    QTimer::singleShot(self->_deps.timings.retryDelay, self.data(), [self] {
                        if (self && self->_mounted()) self->_updatePairingCore(true, false);
                    });
                    return;
                }
                QTimer::singleShot(2 * self->_deps.timings.retryDelay, self.data(), [listCheck] { listCheck(true); });
                return;
            }
            listCheck(false);
        });
}

void HomeViewState::_checkBCASCardStatus() {
    const KrConnectionState s = _state();
    if (!isConnected(s)) {
        Logger::e(QStringLiteral("[home_view] invalid status: ") + toString(s), kHome);
        return;
    }
    const auto devices = _devices();
    if (devices.isEmpty()) {
        Logger::e(QStringLiteral("[home_view] invalid status: devices is empty"), kHome);
        return;
    }
    QPointer<HomeViewState> self(this);
    callCdsGetCardInfoProperty(krWebUrl(devices.front().address.toString()), _reader, UiContext(this))
        .then(this, [self](const dovur::v1::CdsGetCardInfoProperty& r) {
            if (!self->_mounted()) return;
            if (r.resultcode() != 0) {
                Logger::e(QStringLiteral("[home_view] card information: resultCode=%1").arg(r.resultcode()), kHome);
                return;
            }
            if (!r.property().krenable()) self->_scope.read(dialogEventProvider).set(GlobalDialogEvent{0x30001});
        });
}

void HomeViewState::_checkExtStorageStatus() {
    if (_state() != KrConnectionState::connectLan) {
        Logger::e(QStringLiteral("[home_view] invalid status: ") + toString(_state()), kHome);
        return;
    }
    const auto devices = _devices();
    if (devices.isEmpty()) {
        Logger::e(QStringLiteral("[home_view] invalid status: devices is empty"), kHome);
        return;
    }
    const DiscoveredDevice tuner = devices.front();
    QPointer<HomeViewState> self(this);
    callCdsGetTunerInfoProperty(krWebUrl(tuner.address.toString()), _reader, UiContext(this))
        .then(this, [self, tuner](const dovur::v1::CdsGetTunerInfoProperty& r) {
            if (!self->_mounted()) return;
            if (r.resultcode() != 0 && r.resultcode() != kFailureResultCode) {
                Logger::e(QStringLiteral("[home_view] tuner information: resultCode=%1").arg(r.resultcode()), kHome);
                return;
            }
            const auto& states = r.property().krstoragestate();
            if (states.size() < 2) {
                Logger::e(QStringLiteral("Error: storageStateList.length is %1)").arg(states.size()), kHome);
                return;
            }
            if (states.Get(1) == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED &&
                self->_scope.read(videoInfoProvider).value().videoUrl.isEmpty() && self->_deps.ui) {
                self->_deps.ui->showNewDiskDialog(tuner);
            }
        });
}

}  // namespace korvane
