/*
 * Fetches channels, recordings, guide data and rankings, and publishes them into the providers of
 * the scope, where the home sections can read them. start() creates the two pollers and the
 * listeners; a tuner reported by connectedDevicesProvider then leads through onDevicesChanged() to
 * loadData(), which reads the channels first because the later steps need them, and finally starts
 * the update poller. Ranking answers go through _rebuildRanking(), which matches them to the
 * viewed channels; publishing the result wakes a listener that requests live thumbnails. _loading,
 * _completer and loadDataCancel together let a tuner change stop a running load and wait for its
 * end. Asynchronous steps can outlast the engine, so callbacks check a QPointer or _disposed, and
 * _foreground holds back work while the app is paused.
 */
#include "home/home_feed_engine.h"

#include "connection/connection_providers.h"
#include "connection/fw_info.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "home/live_ranking.h"
#include "store/channels/channel.h"
#include "store/channels/channel_helper.h"
#include "store/channels/channel_list_loader.h"
#include "store/channels/home_live_channel_list.h"
#include "store/db/database_service.h"
#include "store/db/unified_rankings_cache.h"
#include "store/guide/special_list_provider.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/content_update_service.h"
#include "store/recordings/video_item_thumbnail.h"
#include "store/store_providers.h"
#include "tuner/live_thumbnail.h"
#include "tuner/polling_registry.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "vendor/external_information.h"
#include "vendor/vendor_providers.h"

#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <QTimeZone>

namespace korvane::home {

using namespace dovur::v1;
using store::HomeLiveChannelProviderArg;

namespace {

const QString kHome = QStringLiteral("HomeCoreView");
const QString kRanking = QStringLiteral("UpdateRankingPolling");

// Gives the fallback both for a missing key and for a value that does not convert to a number, so
// callers cannot tell either case from a stored fallback value.
qint64 intOf(const QVariantMap& m, const char* key, qint64 fallback = 0) {
    bool ok = false;
    const qint64 v = m.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? v : fallback;
}

// An id missing from the channel map becomes 0 in the target instead of failing.
VideoBroadcastTarget targetOf(const QVariantMap& channel) {
    VideoBroadcastTarget t;
    t.set_networkid(static_cast<quint32>(intOf(channel, "network_id")));
    t.set_tsid(static_cast<quint32>(intOf(channel, "ts_id")));
    t.set_serviceid(static_cast<quint32>(intOf(channel, "service_id")));
    return t;
}

// A service the app views unless the user chose otherwise.
bool isDefaultViewed(const QVariantMap& channel) {
    const QVariant origin = channel.value(QStringLiteral("origin"));
    if (!origin.canConvert<VideoBroadcastProp>()) return false;
    const auto p = origin.value<VideoBroadcastProp>();
    const quint32 type = p.stream().krservicetype();
    if (type != 1 && type != 0xA5) return false;
    const quint32 network = p.stream().krnetworkid();
    // Networks 4, 6 and 7 are taken whole. Elsewhere only selection numbers ending in 1 pass: 11
    // and 21 are taken, 12 is not.
    const bool taken =
        network == 4 || network == 6 || network == 7 || p.directselectionnumber() % 10 == 1;
    return taken && !store::isStoppedChannelName(QString::fromStdString(p.servicename()));
}

QList<QVariantMap> defaultSelection(const QList<QVariantMap>& channels) {
    QList<QVariantMap> out;
    for (const QVariantMap& c : channels)
        if (isDefaultViewed(c)) out.push_back(c);
    return out;
}

// A vendor ranking row in the form the feed's lists hold.
RankingInfo rowOf(const vendor::RankingInfo& r) {
    // The wave source is stored as a plain int, so a reader of the row has to cast it back to the
    // enum.
    return RankingInfo{{QStringLiteral("epgInfo"), QVariant::fromValue(r.epgInfo)},
                       {QStringLiteral("title"), r.title},
                       {QStringLiteral("waveSource"), static_cast<int>(r.waveSource)},
                       {QStringLiteral("startEpoch"), r.startEpoch},
                       {QStringLiteral("endEpoch"), r.endEpoch},
                       {QStringLiteral("rank"), r.rank},
                       {QStringLiteral("count"), r.count}};
}

// Rethrowing is the only standard way to reach the message inside an exception_ptr. The pointer
// must hold an exception, because rethrowing a null one is undefined; callers pass it from an
// error handler or after checking hasError().
QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// The scope and clock are taken from the stored _deps, since deps has already been moved from.
// This relies on _deps being declared ahead of them, as members are initialised in declaration
// order. deps.scope must not be null; a null clock selects the system clock.
HomeFeedEngine::HomeFeedEngine(HomeFeedDeps deps, const QString& tunerUrl, QObject* parent)
    : QObject(parent),
      _deps(std::move(deps)),
      _scope(*_deps.scope),
      _clock(_deps.clock ? _deps.clock : &systemHomeClock()),
      _tunerUrl(tunerUrl) {
    QPointer<HomeFeedEngine> self(this);
    // The reader is shared with fetches that may still run when the engine goes. Its check turns
    // false on dispose() as well as on destruction, through the guarded pointer.
    _reader =
        std::make_shared<ProviderStateReader>(_scope, [self] { return self && !self->_disposed; });
    _refreshers =
        std::make_unique<store::ContentInfoUpdateServices>(_scope, _reader, _deps.refreshInterval);
}

HomeFeedEngine::~HomeFeedEngine() { dispose(); }

// After dispose() this answers false without reading the scope.
bool HomeFeedEngine::_tunerless() const {
    if (_disposed) return false;
    return isTunerlessMode(_scope.read(krConnectionStateProvider).value());
}

// Takes effect once: a second call, or a call after dispose(), does nothing, so pollers and
// listeners are not doubled.
void HomeFeedEngine::start() {
    if (_started || _disposed) return;
    _started = true;
    _updatePoller = new FeedPoller(*_clock, kHome, this);
    _rankingPoller = new FeedPoller(*_clock, kRanking, this);
    auto& registry = _scope.read(pollingRegistryProvider);
    registry.registerService(_updatePoller);
    registry.registerService(_rankingPoller);

    // The live rows exist before the ranking changes, so they are current when read below.
    (void)_scope.read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::tr);
    (void)_scope.read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::bscs);
    // The special lists resolve their programmes again each time the guide has loaded.
    auto& special = _scope.read(store::specialListController);
    special.watchGuideLoad(_scope.read(epgEventServiceProvider).loadEpgState());

    // Each published ranking map comes back here, which is how _rebuildRanking() leads to
    // thumbnail requests without calling for them itself.
    _subscriptions
        << _scope.read(dovPresentProgramsUnifiedRankingProvider).listen(this, [this](const auto&) {
               handleUpdatePresentProgramRanking();
           });
    _subscriptions << _scope.read(contentListProvider)
                          .listen(this, [this](const QList<QVariantMap>&) { followContents(); });
    // A change of the custom channels repeats only the channel step; guide, recordings and
    // thumbnails are not loaded again.
    _subscriptions << _scope.read(customChannelsProvider).listen(this, [this](int) {
        (void)loadChannelList(_tunerUrl);
    });
    _subscriptions << _scope.read(connectedDevicesProvider)
                          .listen(this, [this](const QList<DiscoveredDevice>& d) {
                              onDevicesChanged(d);
                          });

    _startUpdateRankingPolling();
    updateDovrelSpecialList();
    // A feed made while a tuner is already connected (after the offline page) loads it now.
    const auto devices = _scope.read(connectedDevicesProvider).value();
    if (!devices.isEmpty()) onDevicesChanged(devices);
}

// May be called more than once; the destructor calls it too. The flag is set first so that
// callbacks set off by the steps below already see a disposed engine. The open load's promise is
// resolved at the end so that a tuner change waiting on it is not left pending.
void HomeFeedEngine::dispose() {
    if (_disposed) return;
    _disposed = true;
    if (_updatePoller) _updatePoller->stopPolling();
    if (_rankingPoller) _rankingPoller->stopPolling();
    for (const auto& c : _subscriptions) QObject::disconnect(c);
    _subscriptions.clear();
    if (_refreshers) _refreshers->stopAll();
    if (_completer && !_completer->isSettled()) _completer->resolve();
}

// ---------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------

Future<void> HomeFeedEngine::loadData(bool force) {
    (void)force;
    // A call during a running load neither queues nor joins it. The caller gets a finished future
    // at once, so that future says nothing about the lists being up to date.
    if (_loading || _disposed) return makeReadyFuture();
    _loading = true;
    ++_loadsStarted;
    // A fresh promise for each load. onDevicesChanged() waits on it after asking for the load to
    // be cancelled.
    _completer = Promise<void>();
    const QString address = _tunerUrl;
    QPointer<HomeFeedEngine> self(this);
    Logger::trace(QStringLiteral("load data: %1").arg(address), kHome);

    return loadChannelList(address)
        .then(this,
              [this, address](const QList<QVariantMap>& channels) -> Future<void> {
                  // No channels, whether the tuner gave none or the channel step was cancelled,
                  // means no guide, reservation or thumbnail requests. Recordings do not depend on
                  // channels and are still read while in the foreground.
                  if (channels.isEmpty()) return _foreground ? _loadContents() : makeReadyFuture();
                  // The guide download is not part of the chain: with its pauses between batches
                  // it would hold up the recordings and the end of the load.
                  if (_foreground)
                      loadEpgs().whenDone(
                          this, [this](const Future<void>&) { ++_guideDownloadsCompleted; });
                  Future<void> reservations = _foreground && _deps.refreshReservations
                                                  ? _deps.refreshReservations(address)
                                                  : makeReadyFuture();
                  QList<VideoBroadcastTarget> targets;
                  for (const QVariantMap& c : channels) targets.push_back(targetOf(c));
                  // The error is handled before the next step is attached, so a failed reservation
                  // refresh is logged and the recordings are still loaded.
                  return reservations
                      .onError([](std::exception_ptr e) {
                          Logger::e(
                              QStringLiteral("reservation refresh failed: %1").arg(errorText(e)),
                              kHome);
                      })
                      .then(this, [this, address, targets]() -> Future<void> {
                          // The foreground is tested again because the app may have been paused
                          // while the reservations were awaited.
                          if (_foreground) {
                              loadPresentProgramsUnifiedRankingCache();
                              // Not awaited: the thumbnails arrive one by one while the recordings
                              // load.
                              _fetchAllThumbnailsSequentially(address, targets);
                          }
                          return _foreground ? _loadContents() : makeReadyFuture();
                      });
              })
        .then(this,
              [this] {
                  // The poller's first run comes at once: the lists were read just now.
                  if (_foreground && _updatePoller && !_updatePoller->isPolling())
                      _channelsJustRead = true;
                  // Does nothing when the poller is already running, as after a pause and resume.
                  // The flag above is therefore set only when a first run is about to use it up in
                  // _updateTick().
                  if (_foreground) _startUpdatePolling();
              })
        .onError([](std::exception_ptr e) {
            // A step that failed must not leave the load open: the next tuner change waits
            // for it, and every later load would return at once.
            Logger::e(QStringLiteral("load data failed: %1").arg(errorText(e)), kHome);
        })
        .finally([self] {
            if (!self) return;
            // The cancel request ends with the load it was meant for. It is cleared before the
            // promise is resolved, so that the load a waiting tuner change starts next is not
            // cancelled by it.
            if (!self->_disposed) self->_scope.read(loadDataCancel).set(false);
            if (self->_completer) self->_completer->resolve();
            self->_loading = false;
            ++self->_loadsCompleted;
            emit self->loadFinished();
        });
}

Future<void> HomeFeedEngine::_loadContents() {
    store::ContentListRunControl control;
    QPointer<HomeFeedEngine> self(this);
    // The list loader can use this to stop partway: when the engine is gone, when it is disposed,
    // or when a tuner change has set loadDataCancel.
    control.cancelled = [self] {
        return !self || self->_disposed || self->_scope.read(loadDataCancel).value();
    };
    return store::loadContentList(
        _tunerUrl, _reader, QPointer<store::ContentListNotifier>(&_scope.read(contentListProvider)),
        control);
}

// Fetches TR, BS and CS one after another and publishes each full list as it arrives. The viewed
// lists follow only at the end, when all three are known. The shared lists carry the TR and BS
// results over to that last step.
Future<QList<QVariantMap>> HomeFeedEngine::loadChannelList(const QString& address) {
    using List = QList<QVariantMap>;
    auto tr = std::make_shared<List>();
    auto bs = std::make_shared<List>();
    QPointer<HomeFeedEngine> self(this);
    auto stop = [self] {
        return !self || self->_disposed || self->_scope.read(loadDataCancel).value();
    };
    return store::fetchChannelList(address, _reader, WaveSource::TR, {}, true)
        .then(this,
              [this, address, tr, stop](const List& l) -> Future<List> {
                  *tr = l;
                  _scope.read(krChannelListProviderTR).set(l);
                  // A cancelled run still passes through the remaining steps, but with empty lists
                  // and without further requests. The test comes after TR has been published,
                  // whereas the next step tests before it publishes BS.
                  if (stop()) return makeReadyFuture(List{});
                  return store::fetchChannelList(address, _reader, WaveSource::BS);
              })
        .then(this,
              [this, address, bs, stop](const List& l) -> Future<List> {
                  if (stop()) return makeReadyFuture(List{});
                  *bs = l;
                  _scope.read(krChannelListProviderBS).set(l);
                  return store::fetchChannelList(address, _reader, WaveSource::CS);
              })
        .then(this, [this, tr, bs, stop](const List& cs) -> List {
            // A cancelled run gets here with an empty CS list and must not publish it. If the
            // cancel came only after CS rows had arrived, the run is finished as usual, since
            // nothing is left to fetch.
            if (stop() && cs.isEmpty()) return {};
            _scope.read(krChannelListProviderCS).set(cs);
            const List all = *tr + *bs + cs;
            // With nothing fetched, the viewed lists keep what they hold, and no empty default
            // choice is saved over the preferences.
            if (all.isEmpty()) return {};
            auto& prefs = AppPreferences::instance();
            const List saved = prefs.loadSavedViewChannels();
            List vtr, vbs, vcs;
            // A saved choice decides which channels are viewed. Without one, the defaults are
            // worked out from the fetched lists and saved, so later runs go by the saved choice.
            if (!saved.isEmpty()) {
                vtr = AppPreferences::selectViewChannels(*tr, saved);
                vbs = AppPreferences::selectViewChannels(*bs, saved);
                vcs = AppPreferences::selectViewChannels(cs, saved);
            } else {
                vtr = defaultSelection(*tr);
                vbs = defaultSelection(*bs);
                vcs = defaultSelection(cs);
                prefs.saveViewChannels(vtr + vbs + vcs);
            }
            _scope.read(channelListProvider).set(vtr);
            _scope.read(channelListProviderBS).set(vbs);
            _scope.read(channelListProviderCS).set(vcs);
            // Returns the full lists and not the viewed ones, so loadData() requests thumbnails
            // for channels outside the selection as well.
            return all;
        });
}

// Asks for the guide of each stored transport stream in batches with a pause after each. The
// future resolves when the requests have been sent, not when the guide data has arrived.
// Unreadable stored channels are logged and end in a finished future, not an error.
Future<void> HomeFeedEngine::loadEpgs() {
    std::vector<store::Channel> stored;
    try {
        stored = store::ChannelCollection(store::DatabaseService::instance().database()).all();
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("stored channels unreadable: %1").arg(QString::fromUtf8(e.what())),
                  kHome);
        return makeReadyFuture();
    }
    QList<store::Channel> kept;
    for (const store::Channel& c : stored) {
        // Only the first stored channel of a stream is kept, so several services on one stream
        // lead to a single request.
        const bool seen = std::any_of(kept.begin(), kept.end(),
                                      [&](const store::Channel& k) { return k.isSameTs(c); });
        if (!seen) kept.push_back(c);
    }
    auto batches = std::make_shared<QList<QList<UpdateEpgEventResponse>>>();
    QList<UpdateEpgEventResponse> batch;
    for (const store::Channel& c : kept) {
        UpdateEpgEventResponse req;
        // Clamped before the cast, because a negative id would wrap: -1 would become 4294967295.
        // Such a request is marked as not to be sent just below.
        req.set_krtsid(static_cast<quint32>(std::max<qint64>(0, c.ts_id)));
        req.set_wavetype(c.network_id == 4 ? 2 : (c.network_id == 6 || c.network_id == 7) ? 3 : 1);
        // An out-of-range stream is marked by a wave type of 0 and is not sent.
        if (c.ts_id < 0 || c.ts_id > 0xFFFE) req.set_wavetype(0);
        batch.push_back(req);
        // With a batch size of 4, ten streams give batches of 4, 4 and 2, the last one added after
        // the loop. Requests marked with wave type 0 also take up a place, so a batch may send
        // fewer than its size.
        if (batch.size() == _deps.guideBatchSize) {
            batches->push_back(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty()) batches->push_back(batch);

    Promise<void> done;
    QPointer<HomeFeedEngine> self(this);
    // Each call sends one batch and schedules the next index. The function holds itself through
    // the shared pointer to stay alive across the pauses, and that cycle is broken only when the
    // finally() below empties it.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [self, batches, done, step](int index) {
        // Also covers having no batches: the first call finds index 0 past the end and resolves at
        // once. With three batches, index 3 ends the run one pause after the last requests.
        if (!self || self->_disposed || index >= batches->size()) {
            done.resolve();
            return;
        }
        auto& service = self->_scope.read(epgEventServiceProvider);
        for (const UpdateEpgEventResponse& req : batches->at(index)) {
            if (req.wavetype() == 0) continue;
            self->_guideRequests.push_back({req, self->_clock->now()});
            service.callGetEpgs(req);
        }
        self->_clock->after(self->_deps.guideBatchPause, self,
                            [step, index] { (*step)(index + 1); });
    };
    (*step)(0);
    // The last pause lets the step function go.
    return done.future().finally([step] { *step = nullptr; });
}

// Requests one thumbnail at a time: the first target is taken off the list, and the callback calls
// again with the rest, until the list is empty. The callback does not look at the result, so one
// failed thumbnail does not stop the others.
void HomeFeedEngine::_fetchAllThumbnailsSequentially(const QString& address,
                                                     QList<VideoBroadcastTarget> targets) {
    if (_disposed || targets.isEmpty()) return;
    const VideoBroadcastTarget first = targets.takeFirst();
    QPointer<HomeFeedEngine> self(this);
    _scope.read(liveThumbnailServiceProvider)
        .getLiveThumbnail(address, _reader, {first})
        .subscribe([self, address, targets](const auto&) {
            if (self) self->_fetchAllThumbnailsSequentially(address, targets);
        });
}

void HomeFeedEngine::onDevicesChanged(const QList<DiscoveredDevice>& devices) {
    if (_disposed) return;
    // Forgetting the device makes the same tuner count as new when it returns, which brings a full
    // reload. The lists are left as they are until then.
    if (devices.isEmpty()) {
        _device.reset();
        return;
    }
    // Only the first device is used. If no address can be formed, the previous tuner stays in
    // place and no rebuild is requested.
    const QString address = krWebUrlWithPort(devices.front());
    if (address.isEmpty()) return;
    _tunerUrl = address;
    // A repeated report of the device already held skips the reload and only requests the rebuild
    // below.
    if (!_device || !(*_device == devices.front())) {
        // Marks the newest change. If tuner A is followed at once by tuner B, they get numbers 1
        // and 2; when the wait for A ends, 1 no longer matches, so only B clears the lists and
        // loads.
        const quint64 generation = ++_deviceGeneration;
        const DiscoveredDevice device = devices.front();
        QPointer<HomeFeedEngine> self(this);
        auto& receiver = _scope.read(store::videoItemThumbnailReceiverProvider);
        receiver.cancel()
            .then(this,
                  [this, address]() -> Future<void> {
                      _scope.read(store::videoItemThumbnailReceiverProvider)
                          .start(address, _scope.read(gprcPortContentProvider).value());
                      // A load still running is told to stop and then awaited. Otherwise
                      // loadData() would find _loading set and return without loading the new
                      // tuner.
                      if (!_loading || !_completer) return makeReadyFuture();
                      _scope.read(loadDataCancel).set(true);
                      return _completer->future();
                  })
            .then(this,
                  [this, generation, device] {
                      // A later change has taken over.
                      if (generation != _deviceGeneration) return;
                      // Polling stops before the lists are cleared, and the new load starts it
                      // again when it is done. Until _device is set here, another report of the
                      // same device still counts as a change and takes over with a higher
                      // generation.
                      _stopUpdatePolling();
                      _clearContentsOnTunerChanged();
                      _device = device;
                      (void)loadData();
                  })
            .onError([](std::exception_ptr e) {
                Logger::e(QStringLiteral("tuner change: %1").arg(errorText(e)), kHome);
            });
    }
    emit rebuildRequested();
}

void HomeFeedEngine::_clearContentsOnTunerChanged() {
    // New empty lists, published: a screen still showing the old tuner's items hears it.
    _scope.read(channelListProvider).set({});
    _scope.read(channelListProviderBS).set({});
    _scope.read(channelListProviderCS).set({});
    _scope.read(krChannelListProviderTR).set({});
    _scope.read(krChannelListProviderBS).set({});
    _scope.read(krChannelListProviderCS).set({});
    _scope.read(contentListProvider).set({});
}

// ---------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------

void HomeFeedEngine::pause() {
    // The pollers keep running while paused; their ticks see this flag and skip their work.
    _foreground = false;
    if (_refreshers) _refreshers->stopAll();
}

void HomeFeedEngine::resume() {
    // Acts only after a pause(), so a repeated resume does not start the work twice.
    if (_foreground || _disposed) return;
    _foreground = true;
    if (isConnected(_scope.read(krConnectionStateProvider).value())) (void)loadData(true);
    updateDovrelSpecialList();
    // Rebuilds from the last ranking held or cached, so the live rows do not have to wait for the
    // next fetch.
    buildHotTrendLive();
    _startUpdateRankingPolling();
}

// ---------------------------------------------------------------------------------------
// Polling
// ---------------------------------------------------------------------------------------

void HomeFeedEngine::_startUpdatePolling() {
    if (!_updatePoller || _updatePoller->isPolling()) return;
    QPointer<HomeFeedEngine> self(this);
    _updatePoller->startPolling(
        _deps.pollInterval,
        [self](PollDone done) {
            // The poller is told the run is over even when the engine is gone, so it is not left
            // waiting for an answer.
            if (!self) return done(std::nullopt);
            self->_updateTick(std::move(done));
        },
        [] { Logger::e(QStringLiteral("abort update polling"), kHome); });
}

void HomeFeedEngine::_stopUpdatePolling() {
    Logger::trace(QStringLiteral("stop update polling"), kHome);
    if (_updatePoller) _updatePoller->stopPolling();
}

// done must be called on every path, as it tells the poller that the run has ended. The channel
// lists are published by loadChannelList() itself; the result here is only checked for an error.
void HomeFeedEngine::_updateTick(PollDone done) {
    if (!_foreground) return done(std::nullopt);
    QPointer<HomeFeedEngine> self(this);
    // The flag is read and reset in one step, so it spares only the first tick after a load from
    // fetching the channels again.
    const Future<QList<QVariantMap>> lists = std::exchange(_channelsJustRead, false)
                                                 ? makeReadyFuture(QList<QVariantMap>())
                                                 : loadChannelList(_tunerUrl);
    lists.subscribe([self, done](const Future<QList<QVariantMap>>& f) {
        if (!self || self->_disposed) return done(std::nullopt);
        if (f.hasError()) {
            Logger::e(errorText(f.error()), kHome);
            return done(std::nullopt);
        }
        try {
            const QDateTime now = self->_clock->now();
            auto& last = self->_scope.read(lastCleanEpgProvider);
            // Old guide data is removed at most once per 86400 seconds, one day. After a run at
            // 10:00, a tick at 09:59 the next day skips it and one at 10:00 runs it. A missing
            // time counts as due.
            if (!last.value() || !(last.value()->addSecs(86400) > now)) {
                // The time is noted before the removal finishes, so later ticks do not start a
                // second one alongside it.
                last.set(now);
                (void)self->_scope.read(epgEventServiceProvider)
                    .removeOldEpgData()
                    .then(nullptr, [](int removed) {
                        Logger::trace(QStringLiteral("removed old guide entries: %1").arg(removed),
                                      kHome);
                    });
            }
        } catch (const std::exception& e) {
            Logger::e(QString::fromUtf8(e.what()), kHome);
        }
        done(std::nullopt);
    });
}

void HomeFeedEngine::_startUpdateRankingPolling() {
    if (!_rankingPoller || _rankingPoller->isPolling()) return;
    QPointer<HomeFeedEngine> self(this);
    _rankingPoller->startPolling(
        _deps.pollInterval,
        [self](PollDone done) {
            // The tick only starts its fetches, and the run is reported as done without waiting
            // for them.
            if (self) self->_rankingTick();
            done(std::nullopt);
        },
        [] { Logger::trace(QStringLiteral("ポーリングが中断されました"), kRanking); });
}

void HomeFeedEngine::_rankingTick() {
    // A skipped tick leaves _lastDailyRun untouched, so daily items that fall due in the
    // background run on the first tick in the foreground.
    if (!_foreground) {
        Logger::trace(QStringLiteral("アプリがバックグラウンドのため、ポーリングをスキップ"),
                      kRanking);
        return;
    }
    const QDateTime now = _clock->now();
    // True on the first tick, when no run has been noted yet, and again once 86400 seconds have
    // passed.
    const bool daily = !_lastDailyRun || _lastDailyRun->secsTo(now) >= 86400;
    updatePresentProgramsUnifiedRanking();
    // A daily item whose fetch failed is asked again on the next tick, not a day later.
    const QSet<QString> retry = std::exchange(_dailyRetry, {});
    auto due = [&](const char* item) { return daily || retry.contains(QLatin1String(item)); };
    if (due("special")) updateDovrelSpecialList();
    if (due("reserved")) updateReservedRanking();
    if (due("played")) updatePlayedRanking();
    if (due("services")) cacheAllServiceInfo();
    if (daily) _lastDailyRun = now;
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchLiveWordsJsonList().subscribe(
        [self](const Future<std::optional<QList<QJsonObject>>>& f) {
            if (!self || self->_disposed) return;
            QList<QVariantMap> words;
            if (f.hasValue() && f.value()) {
                for (const QJsonObject& o : *f.value()) words.push_back(o.toVariantMap());
            }
            // A failed fetch publishes an empty list, so old words do not linger. The rankings and
            // service list below keep what they hold instead.
            self->_scope.read(liveWordsProvider).set(words);
        });
}

void HomeFeedEngine::updateDovrelSpecialList() {
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchDovrelSpecialList().subscribe(
        [self](const Future<QVariantMap>& f) {
            if (!self || self->_disposed) return;
            if (!f.hasValue() || f.value().isEmpty()) {
                // The held list stays; the next tick asks again.
                self->_dailyRetry.insert(QStringLiteral("special"));
                return;
            }
            self->_scope.read(specialListProvider).updateIfStale(f.value());
        });
}

void HomeFeedEngine::updateReservedRanking() {
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchDovrelReservedRanking().subscribe(
        [self](const Future<QList<vendor::RankingInfo>>& f) {
            if (!self || self->_disposed) return;
            // An empty answer is treated like a failure: the ranking on show stays, and the next
            // ranking tick in the foreground asks again.
            if (!f.hasValue() || f.value().isEmpty()) {
                self->_dailyRetry.insert(QStringLiteral("reserved"));
                return;
            }
            QList<RankingInfo> rows;
            for (const auto& r : f.value()) rows.push_back(rowOf(r));
            self->_scope.read(dovReservedRankingProvider).set(rows);
        });
}

void HomeFeedEngine::cacheAllServiceInfo() {
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchDovrelAllServiceInfo().subscribe(
        [self](const Future<QList<vendor::ServiceInfo>>& f) {
            if (!self || self->_disposed) return;
            if (!f.hasValue() || f.value().isEmpty()) {
                self->_dailyRetry.insert(QStringLiteral("services"));
                return;
            }
            QList<ServiceInfo> list;
            for (const auto& s : f.value()) {
                list.push_back(
                    QVariantMap{{QStringLiteral("waveSource"), static_cast<int>(s.waveSource)},
                                {QStringLiteral("serviceId"), s.serviceId},
                                {QStringLiteral("transportStreamId"), s.transportStreamId},
                                {QStringLiteral("name"), s.name}});
            }
            self->_scope.read(dovServiceInfoProvider).set(list);
        });
}

void HomeFeedEngine::updatePlayedRanking() {
    const QDateTime now = _clock->now();
    const auto& held = _scope.read(dovPlayedRankingsProvider).value();
    const QDateTime stored = _scope.read(latestDateTimePlayedRankingsProvider).value();
    // One empty list among the held ones is enough to make the set incomplete and allow a new
    // fetch before its time.
    const bool complete =
        !held.isEmpty() &&
        std::none_of(held.begin(), held.end(), [](const auto& l) { return l.isEmpty(); });
    // Complete rankings are kept for 43200 seconds, twelve hours. Stored at 06:00, they are still
    // kept at 18:00 sharp and fetched again from the first call after that.
    if (!(now.addSecs(-43200) > stored) && complete) return;
    if (_playedRankingFetching) return;
    _playedRankingFetching = true;
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchDovrelPlayedRankingFull().subscribe(
        [self](const Future<vendor::RankingLists>& f) {
            if (!self) return;
            // Cleared before the other checks, so that an error or an empty answer does not block
            // later fetches.
            self->_playedRankingFetching = false;
            if (self->_disposed) return;
            if (f.hasError() || f.value().isEmpty()) {
                if (f.hasError())
                    Logger::e(QStringLiteral("played ranking: %1").arg(errorText(f.error())),
                              kRanking);
                self->_dailyRetry.insert(QStringLiteral("played"));
                return;
            }
            QMap<QString, QList<RankingInfo>> map;
            for (const auto& [key, list] : f.value().entries) {
                QList<RankingInfo> rows;
                for (const auto& r : list) rows.push_back(rowOf(r));
                map.insert(key, rows);
            }
            self->_scope.read(dovPlayedRankingsProvider).set(map);
            // The time moves on only with a successful fetch, so a retry after a failure is not
            // held back by it.
            self->_scope.read(latestDateTimePlayedRankingsProvider).set(self->_clock->now());
        });
}

// ---------------------------------------------------------------------------------------
// Live-ranking lists
// ---------------------------------------------------------------------------------------

void HomeFeedEngine::updatePresentProgramsUnifiedRanking() {
    QPointer<HomeFeedEngine> self(this);
    vendor::ExternalInformation::fetchDovrelPresentProgramsUnifiedRanking().subscribe(
        [self](const Future<std::optional<QVariantList>>& f) {
            if (!self || self->_disposed) return;
            // Stays empty when the fetch failed, which sends _rebuildRanking() to the last list
            // held in memory.
            std::optional<QVariantList> fetched;
            if (f.hasValue()) fetched = f.value();
            self->_rebuildRanking(fetched, true, true);
        });
}

void HomeFeedEngine::loadPresentProgramsUnifiedRankingCache() {
    // Leaves the branch channels in, unlike the other two callers. A ranking still held in memory
    // is preferred; the database cache is read only when there is none.
    _rebuildRanking(std::nullopt, false, false);
}

void HomeFeedEngine::buildHotTrendLive() { _rebuildRanking(std::nullopt, true, false); }

// Picks the ranking rows, matches them to the viewed channels and publishes both lists as one map.
// The channel lists must be set beforehand, which is why loadData() calls this after the channel
// step.
void HomeFeedEngine::_rebuildRanking(std::optional<QVariantList> fetched, bool reduceBranches,
                                     bool fetchedNow) {
    (void)fetchedNow;
    if (_disposed) return;
    const bool tunerless = _tunerless();
    QVariantList source;
    // A fetched list wins, then the last one in memory, then the database cache. A fetch that
    // succeeded with no rows goes straight to the cache, without trying the list in memory.
    if (fetched) {
        source = *fetched;
    } else if (auto last = vendor::ExternalInformation::lastUnifiedRanking()) {
        source = *last;
    }
    if (source.isEmpty()) {
        std::optional<QString> cached;
        try {
            cached = store::loadUnifiedRankingsCache(store::DatabaseService::instance().database(),
                                                     _clock->now());
        } catch (const std::exception& e) {
            Logger::e(QStringLiteral("ranking cache: %1").arg(QString::fromUtf8(e.what())), kHome);
        }
        // With no usable source the published ranking stays as it is and is not emptied.
        if (!cached) return;
        const QJsonDocument doc = QJsonDocument::fromJson(cached->toUtf8());
        if (!doc.isArray()) {
            Logger::e(QStringLiteral("ranking cache is no JSON list"), kHome);
            return;
        }
        source = doc.array().toVariantList();
    }
    const SplitRanking split = splitUnifiedRanking(source);
    const QList<QVariantMap> viewedTr = _scope.read(channelListProvider).value();
    // The reduction applies to the TR channels only; BS and CS are passed on unreduced.
    const QList<QVariantMap> trChannels =
        reduceBranches ? keepMinBranchByChannelId(viewedTr) : viewedTr;
    const QList<QVariantMap> bscsChannels =
        _scope.read(channelListProviderBS).value() + _scope.read(channelListProviderCS).value();
    QMap<QString, QList<RankingInfo>> map;
    map.insert(kRankingTrKey,
               rankingInfoListFromUnifiedRankingList(trChannels, tunerless, split.tr));
    map.insert(kRankingBsCsKey,
               rankingInfoListFromUnifiedRankingList(bscsChannels, tunerless, split.bscs));
    _scope.read(dovPresentProgramsUnifiedRankingProvider).set(map);
}

void HomeFeedEngine::handleUpdatePresentProgramRanking() {
    if (_disposed) return;
    const auto tr =
        _scope.read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::tr).value();
    const auto bscs =
        _scope.read(store::homeLiveChannelListProvider, HomeLiveChannelProviderArg::bscs).value();
    QList<VideoBroadcastTarget> targets;
    int n = 0;
    for (const auto& e : tr) {
        // Counts channels, not rows: a row without a channel is passed over and does not use up a
        // place. If 2 of the first 13 rows have no channel, all 13 are looked at to collect 11
        // targets.
        if (n >= 11) break;
        if (e.channel) {
            targets.push_back(targetOf(*e.channel));
            ++n;
        }
    }
    n = 0;
    for (const auto& e : bscs) {
        if (n >= 5) break;
        if (e.channel) {
            targets.push_back(targetOf(*e.channel));
            ++n;
        }
    }
    // The rankings also change with no tuner connected, and then there is no device to ask for
    // thumbnails.
    if (_scope.read(connectedDevicesProvider).value().isEmpty()) return;
    _scope.read(liveThumbnailServiceProvider).getLiveThumbnailStream(_reader, _tunerUrl, targets);
}

// ---------------------------------------------------------------------------------------
// Recording refreshers
// ---------------------------------------------------------------------------------------

void HomeFeedEngine::followContents() {
    // Nothing is followed in the background, where pause() has stopped the refreshers. With a
    // tuner connected, resume() loads the recordings again, and a change of that list leads back
    // here.
    if (_disposed || !_foreground) return;
    if (FirmwareInformation::supportsCdsNotifyContainerUpdate(
            _scope.read(tunerSoftwareVersionProvider).value())) {
        // The version is checked on each change of the list, so refreshers started while it read
        // differently are stopped here.
        _refreshers->stopAll();
        return;
    }
    _refreshers->follow(_scope.read(contentListProvider));
}

QList<qint64> HomeFeedEngine::refreshedContents() const { return _refreshers->followedKeys(); }

}  // namespace korvane::home
