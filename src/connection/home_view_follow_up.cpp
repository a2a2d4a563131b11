// The follow-up of a connected tuner: its device information, its notification streams,
// the pairing-list refresh, the cloud user id and the broadcast-card, registration and
// disk checks. These are members of HomeViewState.

#include "connection/connection_providers.h"
#include "connection/fw_info.h"
#include "connection/hls_proxyserver_lifecycle_manager.h"
#include "connection/home_view_state.h"
#include "connection/remote_setting.h"
#include "connection/tuner_stream_control.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "tuner/grpc_request.h"
#include "tuner/polling_service.h"
#include "tuner/retry.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>

#include <QTimer>

namespace korvane {

namespace {

const QString kHome = QStringLiteral("home_view");
const QString kRemote = QStringLiteral("RemoteSetting");

// An already resolved future lets a branch with nothing to do return the same type as one that
// makes a call.
Future<void> ready() {
    Promise<void> p;
    p.resolve();
    return p.future();
}

// The address of a check's tuner call. The call itself uses only the host; the port lets
// the failure toast recognise the connected tuner, which it matches by "<ip>:<port>".
QString checkAddress(const DiscoveredDevice& tuner) {
    return krWebUrl(tuner.address.toString()) + QLatin1Char(':') + QString::number(tuner.port);
}

}  // namespace

// One chain whose order matters: the software version is stored first because it decides whether
// the container stream is opened. The error handler at the end swallows failures, so
// _onStateChanged can still settle the connection progress afterwards.
Future<void> HomeViewState::_followUp() {
    const auto devices = _devices();
    const QString address = devices.isEmpty() ? QString() : krWebUrlWithPort(devices.front());
    Future<void> version = ready();
    if (!address.isEmpty()) {
        // No page: a failure only leaves the version at its default.
        version = callXKrcGetDeviceInfo(address, _reader, UiContext())
                      .then(this, [this](const dovur::v1::XKrcGetDeviceInfo& r) {
                          _scope.read(tunerSoftwareVersionProvider)
                              .set(QString::fromStdString(r.version()));
                      });
    }
    return version
        .then(this,
              [this, address]() -> Future<void> {
                  // The connection may have ended during the version call. Streams opened now
                  // would start after _teardown had already run, and nothing would stop them until
                  // the next disconnect.
                  if (!isConnected(_state())) return ready();
                  // A change from one connected state to another runs the follow-up again without
                  // a teardown. The flag keeps the streams already open from being started twice.
                  if (_deps.streams && !_streamsRunning) {
                      _streamsRunning = true;
                      QPointer<HomeViewState> self(this);
                      _deps.streams->startReservationStream([self] {
                          if (self) self->_handleXSRNotify();
                      });
                      // Tuners that report container updates get a second stream; for the others
                      // _handleXSRNotify asks for the content after a delay.
                      if (FirmwareInformation::supportsCdsNotifyContainerUpdate(
                              _scope.read(tunerSoftwareVersionProvider).value())) {
                          // The content list follows the container updates; the store's content
                          // loader applies them (it is wired with the stream).
                          QPointer<HomeViewState> self(this);
                          _deps.streams->startContainerStream(
                              [self](const dovur::v1::CdsNotifyContainerUpdate& update) {
                                  // The update is passed on with the address of the tuner
                                  // connected when it arrives, not the one connected when the
                                  // stream began. Without a hook or a tuner it is dropped.
                                  if (!self || !self->_deps.followUp.containerUpdate) return;
                                  const auto devices = self->_devices();
                                  if (devices.isEmpty()) return;
                                  const QString address = krWebUrlWithPort(devices.front());
                                  if (!address.isEmpty())
                                      self->_deps.followUp.containerUpdate(address, update);
                              });
                      }
                  }
                  // Started ahead of the address test, so the pairing list is refreshed even when
                  // the rest of the follow-up has no address to call.
                  _startPairingUpdateService();
                  if (address.isEmpty()) return ready();
                  return callXKrcX_GetCloudStorageAccountUserID(address, _reader)
                      .then(this, [this](const dovur::v1::XKrcX_GetCloudStorageAccountUserID& r) {
                          // A refused request keeps the stored id as it was; the steps below run
                          // either way.
                          if (r.resultcode() == 0) {
                              _scope.read(dovCloudUserIdProvider)
                                  .set(QString::fromStdString(r.userid()));
                          }
                          // From here on _onCloudUserIdChanged passes changes on. The flag stays
                          // up until _teardown lowers it.
                          _cloudListening = true;
                          _checkBCASCardStatus();
                      });
              })
        .onError([](std::exception_ptr) {});
}

// Undoes the follow-up on each change to a state that is not connected. Clearing the version
// matters because the choice between container updates and delayed content loading reads it, and
// the next tuner may differ.
void HomeViewState::_teardown() {
    _scope.read(tunerSoftwareVersionProvider).set(QString());
    if (_deps.streams && _streamsRunning) _deps.streams->stopStreams();
    _streamsRunning = false;
    if (_pairingUpdateService) _pairingUpdateService->shutdown();
    _cloudListening = false;
}

// Handles a reservation notice in two steps: the reservation list is refreshed at once, and the
// content is asked for later, only on tuners without container updates.
void HomeViewState::_handleXSRNotify() {
    const auto devices = _devices();
    if (devices.isEmpty()) return;
    const QString address = krWebUrlWithPort(devices.front());
    if (address.isEmpty()) return;
    if (_deps.refreshReservations) _deps.refreshReservations(address);
    if (!_deps.followUp.reservationEventContent ||
        FirmwareInformation::supportsCdsNotifyContainerUpdate(
            _scope.read(tunerSoftwareVersionProvider).value()))
        return;
    // Without container updates the new recording shows up through the first listed content.
    QTimer::singleShot(_deps.reservationContentDelay, this, [this, address] {
        const auto now = _devices();
        if (now.isEmpty() || krWebUrlWithPort(now.front()) != address) return;
        _deps.followUp.reservationEventContent(address);
    });
}

void HomeViewState::_onCloudUserIdChanged(const std::optional<QString>& previous,
                                          const std::optional<QString>& next) {
    // The ids are compared as optionals, so going from no id to an empty one counts as a change.
    if (!_cloudListening || previous == next || !_deps.followUp.cloudUserChanged) return;
    const auto devices = _devices();
    if (devices.isEmpty()) return;
    const QString address = krWebUrlWithPort(devices.front());
    if (!address.isEmpty()) _deps.followUp.cloudUserChanged(address);
}

void HomeViewState::_startPairingUpdateService() {
    // The follow-up can run again while the tuner stays connected; the isPolling test keeps it to
    // one loop.
    if (!_pairingUpdateService || _pairingUpdateService->isPolling()) return;
    QPointer<HomeViewState> self(this);
    _pairingUpdateService->startPolling(_deps.timings.pairingRefresh, [self](PollDone done) {
        // While a video is open the round makes no call, but it still reports done, as each path
        // has to so that the round counts as over.
        if (!self || !self->_scope.read(videoInfoProvider).value().videoUrl.isEmpty()) {
            done(std::nullopt);
            return;
        }
        // subscribe runs for a failed future as well as a successful one, so done is called
        // whatever the list call gives.
        self->_updatePairingList().subscribe([done](const Future<bool>&) { done(std::nullopt); });
    });
}

// Gives true only when a list was read and stored. With no tuner, no list or an error it gives
// false and the stored list stays as it was.
Future<bool> HomeViewState::_updatePairingList() {
    const auto devices = _devices();
    if (devices.isEmpty()) {
        Logger::e(QStringLiteral("devices is empty"), kRemote);
        return makeReadyFuture(false);
    }
    RemoteSetting::Tries tries;
    tries.delay = _deps.timings.retryDelay;
    tries.stopWith = this;
    return RemoteSetting::updateListWithTries(devices.front(), _reader,
                                              AppPreferences::instance().getOrCreateId(), tries)
        .then(this,
              [this](const std::optional<QList<PairngDevice>>& list) {
                  // Only a missing list is a failure here. A list that was read and is empty does
                  // replace the stored one.
                  if (!list) return false;
                  _scope.read(pairingListProvider).set(*list);
                  return true;
              })
        .onError([](std::exception_ptr) { return false; });
}

// Sets the mark before any answer arrives, so a polling round that ends meanwhile does not start a
// second check. The two counters go back to zero because they limit the repeats of a whole check.
void HomeViewState::_updatePairing() {
    _pairingChecked = true;
    _registerRetryCount = 0;
    _pairingListRetryCount = 0;
    _updatePairingCore(true, false);
}

// The registration check. A registration call that misses its deadline is made again (at
// most 5 more times, 1 s apart); an empty or failed list is read again the same way. Each
// repeat first checks that the check still applies (page mounted, still on the LAN, the
// user did not remove the registration, a tuner connected), so a connection that ended
// meanwhile ends the check quietly.
void HomeViewState::_updatePairingCore(bool doRegister, bool hadTimeout) {
    using RegisterReply = dovur::v1::RegisterRemotePlayClientResponse;
    using ListReply = dovur::v1::GetRegisteredRemotePlayClientListResponse;
    // One first attempt and five repeats make at most six calls. The member counters set the same
    // limit, and whichever is reached first ends the loop.
    constexpr int kRetries = 5;

    QPointer<HomeViewState> self(this);
    // The tuner the check is for, while the check still applies.
    auto applies = [self]() -> std::optional<DiscoveredDevice> {
        // Any state other than connectLan rules the check out, an outside connection included.
        if (!self || self->_state() != KrConnectionState::connectLan) return std::nullopt;
        if (AppPreferences::instance().getBool(prefkeys::unregistByUser).value_or(false))
            return std::nullopt;
        const auto devices = self->_devices();
        if (devices.isEmpty()) return std::nullopt;
        return devices.front();
    };
    const std::optional<DiscoveredDevice> first = applies();
    if (!first) return;
    const DiscoveredDevice tuner = *first;
    const QString address = krWebUrl(tuner.address.toString());
    // The same id is sent with the registration and looked up in the list later, which is how this
    // computer finds its own entry.
    const QString id = AppPreferences::instance().getOrCreateId();
    host::DeviceMethods* device = HlsProxyServerLifecycleManager::instance().deviceMethods();
    // The name is replaced by the fallback both when there is no device object and when it gives
    // an empty name.
    QString name = device ? device->getDeviceName() : QString();
    if (name.isEmpty()) name = QStringLiteral("Mac");
    // A repeat that no longer applies ends the loop with this error, which ends the check.
    auto stillApplies = [self, applies](int n) {
        // Attempt 1 passes untested, for the registration and for the list alike. From attempt 2
        // on, the page and the connection are looked at again.
        return n == 1 || (self && self->_mounted() && applies().has_value());
    };

    // The common end of the check, reached directly or after a registration that did not succeed.
    // The argument tells whether the registration ran out of time, which decides what a missing
    // entry means.
    auto readList = [self, tuner, address, id, hadTimeout, stillApplies](bool registerTimedOut) {
        if (!self) return;
        RetryPlan<ListReply> plan;
        plan.maxAttempts = 1 + kRetries;
        plan.delay = self->_deps.timings.retryDelay;
        plan.context = self.data();
        plan.attempt = [self, address, id, stillApplies](int n) {
            if (!stillApplies(n))
                return makeFailedFuture<ListReply>(std::make_exception_ptr(FutureCancelled()));
            return callGetRegisteredRemotePlayClientList(address, self->_reader, id);
        };
        // A future without a value, such as the cancelled one above, is final. A nonzero code, or
        // code 0 with no clients, is read again; code 0 with one client ends the loop.
        plan.isFinal = [](const Future<ListReply>& f, int) {
            return !f.hasValue() ||
                   (f.value().resultcode() == 0 && f.value().clientlist_size() > 0);
        };
        plan.beforeNext = [self](const Future<ListReply>&, int) {
            if (!self || self->_pairingListRetryCount >= kRetries) return makeReadyFuture(false);
            ++self->_pairingListRetryCount;
            return makeReadyFuture(true);
        };
        const bool timedOut = hadTimeout || registerTimedOut;
        retry(std::move(plan))
            .then(self.data(),
                  [self, tuner, id, timedOut](const ListReply& r) {
                      // The last attempt may still have failed. It then counts as an empty list
                      // for the search below, but does not overwrite the stored list.
                      const bool failed = r.resultcode() != 0;
                      const QList<PairngDevice> list =
                          failed ? QList<PairngDevice>() : RemoteSetting::toPairingList(r);
                      if (!failed) self->_scope.read(pairingListProvider).set(list);
                      bool exists = false, ok = false;
                      for (const PairngDevice& d : list) {
                          // Finding the entry and finding it unexpired are kept apart. An entry
                          // that expired at 12:00 UTC gives exists but not ok at 12:01, while one
                          // without a valid expiry time counts as unexpired.
                          if (d.uuid == id) {
                              exists = true;
                              ok = !(d.expiredTime.isValid() &&
                                     d.expiredTime < QDateTime::currentDateTimeUtc());
                              break;
                          }
                      }
                      // Every registration timed out and this computer is not listed: the
                      // tuner may simply not have answered, so nothing is claimed.
                      if (timedOut && !exists) return;
                      if (ok) {
                          self->_expireDialogPending = false;
                      } else if (self->_mounted() && self->_deps.ui) {
                          // With another page on top the dialog waits: the mark is picked up by
                          // didPopNext when that page closes.
                          if (self->_deps.ui->isCurrentRoute()) {
                              self->showExpireDialog(tuner);
                          } else {
                              self->_expireDialogPending = true;
                          }
                      }
                  })
            .onError([](std::exception_ptr) {});
    };

    if (!doRegister) {
        readList(false);
        return;
    }
    RetryPlan<RegisterReply> plan;
    plan.maxAttempts = 1 + kRetries;
    plan.delay = _deps.timings.retryDelay;
    plan.context = this;
    plan.attempt = [self, address, name, id, stillApplies](int n) {
        if (!stillApplies(n))
            return makeFailedFuture<RegisterReply>(std::make_exception_ptr(FutureCancelled()));
        return callRegisterRemotePlayClient(address, self->_reader, name, id);
    };
    // Only a missed deadline is worth repeating; any other code is an answer, and a failed future
    // ends the loop.
    plan.isFinal = [](const Future<RegisterReply>& f, int) {
        return !f.hasValue() || f.value().resultcode() != kDeadlineResultCode;
    };
    plan.beforeNext = [self](const Future<RegisterReply>&, int) {
        if (!self || self->_registerRetryCount >= kRetries) return makeReadyFuture(false);
        ++self->_registerRetryCount;
        return makeReadyFuture(true);
    };
    retry(std::move(plan))
        .then(this,
              [this, readList](const RegisterReply& r) -> Future<void> {
                  if (r.resultcode() == 0) {
                      // Success clears the mark that showExpireDialog leaves, so a later expiry
                      // can be announced again.
                      AppPreferences::instance().setBool(prefkeys::suppressExpireDialog, false);
                      _expireDialogPending = false;
                      return makeReadyFuture();
                  }
                  // The tuner answered and refused, so its list can be read at once and tells
                  // whether an earlier registration still holds.
                  if (r.resultcode() != kDeadlineResultCode) {
                      readList(false);
                      return makeReadyFuture();
                  }
                  // Out of repeats: give the tuner a moment before reading the list.
                  return delayFuture(2 * _deps.timings.retryDelay, this).then(this, [readList] {
                      readList(true);
                  });
              })
        .onError([](std::exception_ptr) {});
}

// didPopNext calls this without a tuner, and the first connected device then stands in. The
// pending mark is dropped even when the dialog is suppressed, otherwise each return to the page
// would try again.
void HomeViewState::showExpireDialog(std::optional<DiscoveredDevice> tuner) {
    if (!tuner) {
        const auto devices = _devices();
        if (!devices.isEmpty()) tuner = devices.front();
    }
    _expireDialogPending = false;
    AppPreferences& prefs = AppPreferences::instance();
    if (!_deps.ui || !tuner || prefs.getBool(prefkeys::suppressExpireDialog).value_or(false))
        return;
    _deps.ui->showExpireDialog(*tuner);
    // Shown at most once until a registration succeeds and clears the mark.
    prefs.setBool(prefkeys::suppressExpireDialog, true);
}

void HomeViewState::didPopNext() {
    if (!_expireDialogPending || !_mounted()) return;
    // After the next frame: the page that was closed has gone and the home page is drawn.
    QTimer::singleShot(0, this, [this] {
        // The page or the pending mark may have changed before this runs. If another page covers
        // the home page again, the mark is left for the next return.
        if (!_mounted()) {
            _expireDialogPending = false;
            return;
        }
        if (_expireDialogPending && (!_deps.ui || _deps.ui->isCurrentRoute())) showExpireDialog();
    });
}

void HomeViewState::_checkBCASCardStatus() {
    const KrConnectionState s = _state();
    // Unlike the disk check, this one also runs over an outside connection.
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
    callCdsGetCardInfoProperty(checkAddress(devices.front()), _reader, _requestContext())
        .then(this, [self](const dovur::v1::CdsGetCardInfoProperty& r) {
            if (!self->_mounted()) return;
            if (r.resultcode() != 0) {
                Logger::e(QStringLiteral("[home_view] card information: resultCode=%1")
                              .arg(r.resultcode()),
                          kHome);
                return;
            }
            // The dialog is not opened here: the event goes through the provider, which the home
            // page listens to.
            if (!r.property().krenable())
                self->_scope.read(dialogEventProvider).set(GlobalDialogEvent{0x30001});
        });
}

void HomeViewState::_checkExtStorageStatus() {
    // Made on the LAN only; a tunnel, even one used on the LAN, does not qualify.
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
    callCdsGetTunerInfoProperty(checkAddress(tuner), _reader, _requestContext())
        .then(this, [self, tuner](const dovur::v1::CdsGetTunerInfoProperty& r) {
            if (!self->_mounted()) return;
            // kFailureResultCode is let through on purpose, and the storage list in the reply then
            // decides. Other nonzero codes end the check.
            if (r.resultcode() != 0 && r.resultcode() != kFailureResultCode) {
                Logger::e(QStringLiteral("[home_view] tuner information: resultCode=%1")
                              .arg(r.resultcode()),
                          kHome);
                return;
            }
            const auto& states = r.property().krstoragestate();
            // The entry at index 1 is read below, so a list with one entry or none has to stop
            // here.
            if (states.size() < 2) {
                Logger::e(
                    QStringLiteral("Error: storageStateList.length is %1)").arg(states.size()),
                    kHome);
                return;
            }
            // The dialog is left out while a video is open. The check is made again at the next
            // change to connectLan.
            if (states.Get(1) == dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED &&
                self->_scope.read(videoInfoProvider).value().videoUrl.isEmpty() && self->_deps.ui) {
                self->_deps.ui->showNewDiskDialog(tuner);
            }
        });
}

}  // namespace korvane
