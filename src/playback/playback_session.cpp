/*
 * Runs a viewing session: it turns the chosen channel or recording into a tuner session, opens a
 * player on that session's address and restarts it when it fails. Starts and restarts go through
 * initializeVideoPlayer, which clears the last run, maps the addresses, makes the checks and then
 * tunes and polls (live) or opens the content (recording); both ways meet in _setVideoController,
 * _attempt and _putInPlace. The steps are chained futures, so later ones look again at _mounted,
 * the abort flag, the session id or the generation. Notices and player errors come back through
 * two providers whose listeners decide on a restart.
 */
#include "playback/playback_session.h"

#include "connection/connection_providers.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/http_exchange.h"
#include "core/logger.h"
#include "core/tuner_setting.h"
#include "host/hls_proxy_server.h"
#include "playback/player_helpers.h"
#include "playback/stream_address.h"
#include "playback/stream_setting_controller.h"
#include "playback/video_error.h"
#include "playback/video_info_state.h"
#include "store/db/database_service.h"
#include "store/recordings/content_action_env.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "vendor/cloud_rec_helper.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrlQuery>

#include <stdexcept>

namespace korvane {

namespace {

const QString kTag = QStringLiteral("_VideoPlayerScreenState");
// The session endpoints answer a few kilobytes of JSON; past this the tuner is not answering.
constexpr qint64 kMaxApiReplyBytes = 4 * 1024 * 1024;
// These codes are raised by the session itself; codes for an HTTP error reply come from
// parseApiHTTPErr instead. Both end in the same tuner notice.
constexpr std::int64_t kInternalError = 0x9000FFFF;
constexpr int kInternalSub = 0xFFFF;
constexpr std::int64_t kParentalRestricted = 0x8002F023;
constexpr std::int64_t kCloudOver = 0x90000000;
constexpr std::int64_t kRemoteProhibit = 0x90000001;
constexpr std::int64_t kUnregistered = 0x90000002;
constexpr std::int64_t kExpired = 0x90000003;
constexpr std::int64_t kCloudUnregistered = 0x9000000B;
constexpr std::int64_t kCloudNotUploaded = 0x9000000C;
constexpr std::int64_t kDisconnected = 0x9000000D;
constexpr std::int64_t kInitFailed = 0x9000000E;
// Attempts per initialisation, each with a new controller; the sixth call of _attempt only reports
// the failure.
constexpr int kAttempts = 5;

// Keys are compared as text here, so a content id of 42 is looked up as "42"; a map without a key
// gives "".
QString keyOf(const QVariantMap& m) { return m.value(QStringLiteral("key")).toString(); }

// A query as "{key: value, ...}" for the log; the client id never goes into it.
QString queryForLog(const PlaybackSession::Query& query) {
    QStringList parts;
    for (const auto& [k, v] : query) {
        parts << (k == QLatin1String("client_id") ? k + QStringLiteral(": <hidden>")
                                                  : k + QStringLiteral(": ") + v);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// An address without its client id, for the log.
QString addressForLog(const QString& address) {
    QUrl url(address);
    QUrlQuery q(url);
    if (q.hasQueryItem(QStringLiteral("client_id"))) {
        q.removeAllQueryItems(QStringLiteral("client_id"));
        url.setQuery(q);
    }
    return url.toString();
}

}  // namespace

// Every limit has a floor, so a configured 0 or a negative number cannot switch a guard off: a
// request timeout of 200 ms becomes 1000 ms, and a recovery limit of 0 becomes 1.
PlaybackSession::Limits PlaybackSession::Limits::fromConfig() {
    Limits l;
    const AppConfig& c = AppConfig::instance();
    l.liveStatusTimeoutMs =
        std::max(1000, c.integer(QStringLiteral("player/live_status_timeout_ms"), 30000));
    l.requestTimeoutMs =
        std::max(1000, c.integer(QStringLiteral("player/request_timeout_ms"), 15000));
    l.recoveryLimit = std::max(1, c.integer(QStringLiteral("player/recovery_limit"), 3));
    l.recoveryWindowMs =
        std::max(1000, c.integer(QStringLiteral("player/recovery_window_ms"), 60000));
    l.stallTimeoutMs =
        std::max(1000, c.integer(QStringLiteral("player/stall_timeout_ms"), l.stallTimeoutMs));
    // The size is carried as text and parsed as a 64-bit number. Text that is no number parses to
    // 0 and so ends at the floor of 16 MiB.
    l.liveBufferBytes = std::max<qint64>(
        16 * 1024 * 1024,
        c.string(QStringLiteral("player/live_buffer_bytes"), QString::number(l.liveBufferBytes))
            .toLongLong());
    return l;
}

PlaybackSession::PlaybackSession(ProviderScope& scope, ControllerFactory makeController,
                                 QObject* parent)
    : QObject(parent),
      _scope(scope),
      _makeController(std::move(makeController)),
      _limits(Limits::fromConfig()) {
    // The default writer of the resume position. With the database closed it reports success
    // without writing, so a restart that waits for it still goes on.
    _saveResume = [this](const QString& key, qint64 positionMs) -> Future<void> {
        auto& db = store::DatabaseService::instance();
        if (!db.isOpen()) return makeReadyFuture();
        store::ContentActionEnv env;
        env.scope = &_scope;
        env.reader = std::make_shared<ProviderStateReader>(_scope);
        env.db = &db.database();
        return store::saveResumeOffsetFromPos(env, key, _scope.read(oneRecordItemProvider).value(),
                                              std::chrono::milliseconds(positionMs), false);
    };
    _seek = std::make_unique<PlayerSeek>(scope, *this);
    _navigation = std::make_unique<PlayerNavigation>(scope, *this);
    _navigation->setHighlightPlayback(scope.read(videoInfoProvider).value().isHighlightPlayback);
    // Position changes reach the navigation from here. Both helpers are made before this
    // connection because the slot uses one while the other sends the signal.
    QObject::connect(&_seek->positionNotifier(), &NotifierBase::changed, this, [this] {
        if (_mounted) _navigation->onPositionChanged();
    });
    _scope.read(contentListProvider)
        .listen(this, [this](const QList<QVariantMap>& previous, const QList<QVariantMap>& next) {
            handleContentListUpdate(previous, next);
        });
    _stallTimer.setInterval(500);
    connect(&_stallTimer, &QTimer::timeout, this, [this] { _checkStall(); });
}

// Follows changes of the content list while a recording is on screen. For a recording still being
// made, a changed rating can lock the item in mid-play. This check reads the current item from
// _programList, so it has to run before the loop below replaces the entries there.
void PlaybackSession::handleContentListUpdate(const QList<QVariantMap>&,
                                              const QList<QVariantMap>& next) {
    if (!_mounted || _isLiveNow()) return;
    const QString key = QString::number(_contentId);
    if (_isChaseVod()) {
        const QVariantMap current = currentItem();
        for (const QVariantMap& entry : next) {
            if (entry.value(QStringLiteral("key")).toString() != key) continue;
            if (store::ContentWrapper(entry).rating() != store::ContentWrapper(current).rating() &&
                !_checkParentalLock(entry)) {
                // _checkParentalLock has already raised the notice. The flag tells
                // _tunerStateMessageListenerHandler to let this same player go on once the notice
                // ends, where it would otherwise restart the item.
                _pausedForParental = true;
                if (_controller) (void)_controller->pause();
            }
            break;
        }
    }
    // The session's list keeps its order and length: entries are only replaced by their newer
    // version, and one that is no longer in the new list keeps its old data. If a key occurs twice
    // in the new list, the later entry wins.
    QHash<QString, QVariantMap> byKey;
    for (const QVariantMap& entry : next)
        byKey.insert(entry.value(QStringLiteral("key")).toString(), entry);
    for (QVariantMap& item : _programList) {
        const auto found = byKey.constFind(item.value(QStringLiteral("key")).toString());
        if (found != byKey.constEnd()) item = *found;
    }
}

PlaybackSession::~PlaybackSession() { dispose(); }

// ---- helpers ------------------------------------------------------------------------------

bool PlaybackSession::_abort() const { return _scope.read(abortTuneProvider).value(); }
void PlaybackSession::_setAbort(bool abort) { _scope.read(abortTuneProvider).set(abort); }

void PlaybackSession::_setTuning(bool tuning) {
    // This comes before the comparison so that a player made ahead is given up even when the flag
    // was already false.
    if (!tuning) _dropPlayerAhead();
    if (_isTuning == tuning) return;
    _isTuning = tuning;
    emit tuningChanged(tuning);
}

// _aheadWanted is a wish not yet sent, _aheadAsked a request sent and not yet used by a
// controller. The exchange clears the request before the callback runs, so each request is taken
// back at most once.
void PlaybackSession::_dropPlayerAhead() {
    _aheadWanted = false;
    if (!std::exchange(_aheadAsked, false) || !_playerAhead) return;
    _playerAhead(false);
}

void PlaybackSession::_notify(std::int64_t code, std::optional<int> subCode) {
    _scope.read(tunerStateProvider).notify(code, true, subCode);
}

bool PlaybackSession::_isLiveNow() const { return _scope.read(videoInfoProvider).value().isLive; }

// Looks the item up by the live id or by the content id in decimal, depending on the mode of
// videoInfoProvider at this moment. An empty map means "not found", so callers have to test for it
// before they trust a field.
QVariantMap PlaybackSession::currentItem() const {
    const QString key = _isLiveNow() ? _liveId : QString::number(_contentId);
    for (const auto& m : _programList) {
        if (keyOf(m) == key) return m;
    }
    // Until the tune has chosen its item (the address mapping comes first), the screen's parts
    // asking for it find none: that is the order of things, not a failure.
    if (key.isEmpty() || (!_isLiveNow() && _contentId < 0))
        Logger::trace(QStringLiteral("item is empty: search key is %1").arg(key), kTag);
    else
        Logger::e(QStringLiteral("item is empty: search key is %1").arg(key), kTag);
    return {};
}

// True for a recording that is still being recorded, whose end therefore moves. Such an item
// shares the seekable-range polling with live streams. A missing item counts as a finished
// recording.
bool PlaybackSession::_isChaseVod() const {
    if (_isLiveNow()) return false;
    const QVariantMap item = currentItem();
    return !item.isEmpty() && store::ContentWrapper(item).isRecording();
}

void PlaybackSession::setVolume(double volume, bool muted) {
    // The values are kept even without a player: _switchStreamPostProcess gives them to the next
    // one on a desktop host.
    _volume = volume;
    _muted = muted;
    if (_controller) (void)_controller->setVolume(muted ? 0.0 : volume);
}

// Lets go of the current player. The listener and the stall watch end first, and _controller is
// already null when the player is disposed and when controllerChanged is sent, so whoever reacts
// finds no half-closed player. With disposeIt false the player lives on at its owner.
void PlaybackSession::_dropController(bool disposeIt) {
    if (_controllerListener) _controllerListener.reset();
    _stallWatched = nullptr;
    _stallTimer.stop();
    host::VideoPlayerControllerPtr c = std::exchange(_controller, nullptr);
    if (c && disposeIt) (void)c->dispose();
    if (c) emit controllerChanged();
}

// Three answers: no value means the host cannot map without waiting and the caller has to use
// _reverseProxyUrl; an empty mapping, or no device at all, means the address is used as it is;
// anything else is the mapped address.
std::optional<QString> PlaybackSession::_reverseProxyUrlNow(const QString& address) {
    host::DeviceMethods* device = _scope.read(playbackHostProvider).value().device;
    if (!device) return address;
    const std::optional<QString> mapped = device->reverseProxyUrlNow(address);
    if (!mapped) return std::nullopt;
    return mapped->isEmpty() ? address : *mapped;
}

// The waiting form of the mapping. A failed or empty reply resolves with the original address, so
// the chains built on it need no error branch.
Future<QString> PlaybackSession::_reverseProxyUrl(const QString& address) {
    Promise<QString> p;
    host::DeviceMethods* device = _scope.read(playbackHostProvider).value().device;
    if (!device) {
        p.resolve(address);
        return p.future();
    }
    device->reverseProxyUrl(address, [p, address](const host::HostReply& r) {
        p.resolve(r.ok() && !r.text.isEmpty() ? r.text : address);
    });
    return p.future();
}

// ---- lifecycle ----------------------------------------------------------------------------

Future<void> PlaybackSession::startNewPlayback(bool tuneInThisTurn) {
    _scope.read(streamControllServiceProvider).initSetting();
    Logger::trace(QStringLiteral("clear videoEventProvider"), QStringLiteral("recovery"));
    // An error left from the last item would otherwise make _tryInitializePlayer take this start
    // for a recovery and open at the stored resume position.
    _scope.read(videoEventProvider).clear();
    const bool outside = _scope.read(outsideConnectProvider).value();
    _qualityIndex = QualityConverter::indexForQuality(outside ? getOutsideLiveQualityToSP()
                                                              : getRecordQualityToSP());
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    _lastVideoInfo = info;
    _programList = info.programList;
    _tuneInThisTurn = tuneInThisTurn;
    Future<void> started = initializeVideoPlayer(
        info.videoUrl, info.contentId,
        info.isLive ? std::optional<QString>(info.liveId) : std::nullopt, info.liveUrl);
    // The flag holds only for a tune reached within the call above. If the addresses had to be
    // mapped asynchronously, the tune comes later, finds the flag down and starts in the ordinary
    // way.
    _tuneInThisTurn = false;
    return started;
}

Future<void> PlaybackSession::attachController(host::VideoPlayerControllerPtr controller,
                                               const QString& sessionId, bool changeContents) {
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    _lastVideoInfo = info;
    _programList = info.programList;
    // With other contents, or no player, there is nothing to take over: a player handed in is
    // disposed and the item starts from the beginning like any other.
    if (changeContents || !controller) {
        if (controller) (void)controller->dispose();
        _scope.read(videoEventProvider).clear();
        return initializeVideoPlayer(
            info.videoUrl, info.contentId,
            info.isLive ? std::optional<QString>(info.liveId) : std::nullopt, info.liveUrl);
    }
    // From here on a running player is adopted without a new tune. The session id comes with it,
    // so only the heartbeat, the listeners and the polling have to be set up again.
    _seek->stopSeekablePolling();
    _controller = std::move(controller);
    // Marks the player as belonging to somebody else: _tune, _putInPlace and dispose() then let go
    // of it without disposing it.
    _controllerIsOwn = false;
    _ownsController = false;
    // The address that stays is the one the kept controller plays.
    if (info.isLive) {
        _liveUrl = _controller->url();
    } else {
        _contentUrl = _controller->url();
    }
    _scope.read(videoControllerReadyProvider).set(true);
    _sessionId = sessionId;
    const QString base = getCurrentTunerUri(_scope.read(connectedDevicesProvider).value());
    _scope.read(heartbeatManagerProvider).startSession(sessionId, base);
    _liveId = info.liveId;
    _contentId = info.contentId;
    _listenSession();
    _scope.read(tunerStateProvider).start();
    _switchStreamPostProcess(_controller);
    _controllerListener = std::make_unique<VideoPlayerControllerListner>("VPC", _controller);
    _controllerListener->addListener([this] { _videoPlayerListenerHandler(); });
    // Buffering may have ended while nobody listened to the player. The end is sent here, or the
    // flag would stay up until the next buffering.
    if (_scope.read(bufferingStateProvider).value() && !_controller->value().isBuffering)
        _scope.read(videoEventProvider).emitEvent(VideoEvent::bufferingEnded());
    if (_isLiveNow() || _isChaseVod()) {
        _seek->startSeekablePolling();
        (void)_seek->updateSeekableRanges();
    }
    _seek->resetSeekUiStateOnRestore();
    emit controllerChanged();
    emit changed();
    return makeReadyFuture();
}

// Starts again only if the address, the content id or the live address differs from the last known
// information. The first information seen, and one with an empty address, is just remembered;
// other changed fields do not touch playback.
void PlaybackSession::checkAndUpdateVideoInfo() {
    const VideoInfoState next = _scope.read(videoInfoProvider).value();
    if (_lastVideoInfo && _lastVideoInfo->videoUrl == next.videoUrl &&
        _lastVideoInfo->contentId == next.contentId && _lastVideoInfo->liveUrl == next.liveUrl) {
        _lastVideoInfo = next;
        return;
    }
    const bool known = _lastVideoInfo.has_value();
    _lastVideoInfo = next;
    if (!known || next.videoUrl.isEmpty()) return;
    _programList = next.programList;
    (void)initializeVideoPlayer(next.videoUrl, next.contentId,
                                next.isLive ? std::optional<QString>(next.liveId) : std::nullopt,
                                next.liveUrl);
}

void PlaybackSession::onAppPaused() {
    if (appEnvIsSet() && appEnv().isTv && _controller && _controller->value().isPlaying)
        (void)_controller->pause();
    // _attempt creates no player while this is set. The abort is raised only during a tune, since
    // an idle session has no step that would take it down again.
    _suspended = true;
    if (_isTuning) _setAbort(true);
}

void PlaybackSession::onAppResumed() {
    // Back in the foreground the screen may start players again.
    _suspended = false;
}

// Runs once, so the destructor does nothing more after an earlier call. The listeners go first, so
// nothing that follows can start the item again. On a hand-over the player, the heartbeat, the
// watch timer and the host's download all keep running for the new owner.
void PlaybackSession::dispose(bool handedOverToMini) {
    if (_disposed) return;
    _disposed = true;
    _mounted = false;
    _closeSessionListeners();
    if (_controllerListener) _controllerListener.reset();
    _seek->stopSeekablePolling();
    _stopListenDovCloudDownloadFlow();
    _dropPlayerAhead();
    if (!handedOverToMini) {
        // A controller handed in by the mini player stays its owner's; one this screen
        // made (also after such a hand-in) is this screen's.
        if (_controller && _controllerIsOwn) (void)_controller->dispose();
        _scope.read(playbackWatchTimerProvider).stop();
        _scope.read(heartbeatManagerProvider).stopSession();
        (void)_stopDownloadThread();
    }
    // Gives up only this object's pointer; it does not dispose the player.
    _controller.reset();
}

void PlaybackSession::handleTunerConnectionStateChanged(KrConnectionState previous,
                                                        KrConnectionState next) {
    // Only the change into standby counts; a repeated standby raises no second notice.
    if (next == previous || next != KrConnectionState::standby) return;
    if (_controller) (void)_controller->pause();
    _notify(kDisconnected);
}

// ---- session start ------------------------------------------------------------------------

void PlaybackSession::_closeSessionListeners() {
    QObject::disconnect(_tunerStateConnection);
    QObject::disconnect(_videoEventConnection);
}

// Earlier connections are closed first, so a second call does not make each notice arrive twice.
// The changed signal carries no values, so the handlers read them from the notifier.
void PlaybackSession::_listenSession() {
    _closeSessionListeners();
    auto& tuner = _scope.read(tunerStateProvider);
    _tunerStateConnection = QObject::connect(&tuner, &NotifierBase::changed, this, [this] {
        auto& t = _scope.read(tunerStateProvider);
        _tunerStateMessageListenerHandler(t.previous(), t.value());
    });
    auto& events = _scope.read(videoEventProvider);
    _videoEventConnection = QObject::connect(&events, &NotifierBase::changed, this, [this] {
        _videoEventLienerHandler(_scope.read(videoEventProvider).value());
    });
}

// Each start and restart passes here. The old session's state is cleared at once, then the
// addresses are mapped, and the start step below makes the checks in the order parental lock,
// pairing, remote permission. A check that fails has already raised its notice and ends the start
// with a resolved future. pinConfirmed skips the parental check for a recording and leaves the
// parental level out of a live tune.
Future<void> PlaybackSession::initializeVideoPlayer(const QString& videoUrl,
                                                    std::optional<qint64> contentId,
                                                    std::optional<QString> liveId,
                                                    const QString& liveUrl, bool pinConfirmed) {
    if (!_mounted) return makeReadyFuture();
    _seek->resetPosition();
    auto& tuner = _scope.read(tunerStateProvider);
    tuner.stop();
    // The listener must be gone before reset(): a state without a notice looks like a notice that
    // has ended, and the handler would answer it by restarting the item.
    _closeSessionListeners();
    _scope.read(videoStreamStateNotifyProvider).stop();
    tuner.reset();
    _bufferingReported = false;
    // During a recovery this event is dropped because the error still stands. That is needed:
    // _tryInitializePlayer later recognises the recovery by that error.
    _scope.read(videoEventProvider).emitEvent(VideoEvent::bufferingEnded());
    _scope.read(bufferingStateProvider).set(false);

    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    const QString content = convertToConnectedKrUrl(devices, videoUrl);
    const QString live = convertToConnectedKrUrl(devices, liveUrl);
    // The session itself, once the addresses are mapped.
    auto start = [this, contentId, liveId, pinConfirmed](
                     const QString& mappedContent, const QString& mappedLiveUrl) -> Future<void> {
        if (!_mounted) return makeReadyFuture();
        const bool isLive = _isLiveNow();
        const QString tunerUri = getCurrentTunerUri(_scope.read(connectedDevicesProvider).value());
        if (isLive) {
            _liveUrl = mappedLiveUrl;
            _liveId = liveId.value_or(QString());
        } else {
            _contentUrl = mappedContent;
            _contentId = contentId.value_or(-1);
        }
        // The notices of the last run are cleared before the listener is connected, so this reset
        // is not heard as the end of a notice either.
        _tunerStateManager.clear();
        auto& tuner = _scope.read(tunerStateProvider);
        tuner.reset();
        _listenSession();
        tuner.start();

        // A recording is checked here against its entry in the content list, which may be newer
        // than the session's own list. A live programme is not: its parental level goes to the
        // tuner with the tune request.
        if (!isLive && !pinConfirmed) {
            std::optional<QVariantMap> entry;
            for (const auto& m : _scope.read(contentListProvider).value()) {
                if (keyOf(m) == QString::number(_contentId)) {
                    entry = m;
                    break;
                }
            }
            if (!entry) {
                Logger::e(QStringLiteral("item is null"), kTag);
                _notify(kInternalError, kInternalSub);
                return makeReadyFuture();
            }
            if (!_checkParentalLock(*entry)) return makeReadyFuture();
        }
        if (_controller) (void)_controller->setPlaybackSpeed(1.0);
        // A cloud recording is told by "cloudrec" in its mapped address, and it needs a paired
        // client even at home.
        if (!_checkPairing(mappedContent.contains(QLatin1String("cloudrec"))))
            return makeReadyFuture();

        Future<void> branch = makeReadyFuture();
        if (isLive) {
            // The old player only pauses here; _tune lets go of it when the tune really begins.
            if (_controller) (void)_controller->pause();
            if (!_checkRemoteProhibit()) return makeReadyFuture();
            (void)_tuningProcess(mappedContent, pinConfirmed);
            // No recording plays now. Stopping the cloud flow also publishes true again, so a
            // used-up volume does not stay behind as the state of the live channel.
            _scope.read(playingContentsIdProvider).set(std::nullopt);
            _scope.read(dovCloudDownloadFlowProvider).stop();
        } else {
            branch = _recordingBranch(mappedContent, tunerUri);
        }
        // Reached only when the checks above have passed; a start refused by one of them leaves
        // the watch timer as it was.
        return branch.then(this, [this](void) {
            if (!_mounted) return;
            auto& timer = _scope.read(playbackWatchTimerProvider);
            timer.resetAccumulated();
            timer.start();
        });
    };
    // A live tune's addresses map at once on a host that has them without waiting: its
    // request then leaves in this turn, not after the screen's first frames.
    const std::optional<QString> contentNow =
        _isLiveNow() ? _reverseProxyUrlNow(content) : std::nullopt;
    // No live address counts as mapped already. For a recording contentNow is empty, so it takes
    // the waiting path below in any case.
    const std::optional<QString> liveNow =
        live.isEmpty() ? std::optional<QString>(QString()) : _reverseProxyUrlNow(live);
    Future<void> done;
    if (contentNow && liveNow) {
        done = start(*contentNow, *liveNow);
    } else {
        // The live mapping is asked for before the content mapping is awaited, so the two run side
        // by side and the start waits only for the slower one.
        Future<QString> mappedLive =
            live.isEmpty() ? makeReadyFuture(QString()) : _reverseProxyUrl(live);
        done = _reverseProxyUrl(content).then(
            this, [this, mappedLive, start](const QString& mappedContent) {
                return mappedLive.then(this, [mappedContent, start](const QString& mappedLiveUrl) {
                    return start(mappedContent, mappedLiveUrl);
                });
            });
    }
    // This also follows a refused or failed start: it says that the start has run its course, not
    // that a player exists.
    done.whenDone(this, [this](const Future<void>&) {
        if (_mounted) emit videoPlayerInitialized();
    });
    return done;
}

// ---- checks -------------------------------------------------------------------------------

bool PlaybackSession::_checkRemoteProhibit() {
    // Only a client outside the home is bound by the programme's mark. A missing item is refused
    // with an internal error, as the mark cannot be read then.
    if (!_scope.read(outsideConnectProvider).value()) return true;
    const QVariantMap item = currentItem();
    if (item.isEmpty()) {
        Logger::e(QStringLiteral("currentItem is empty!!!"), kTag);
        _notify(kInternalError, kInternalSub);
        return false;
    }
    if (item.value(QStringLiteral("remote_prohibit")).toLongLong() == 1) {
        _notify(kRemoteProhibit);
        return false;
    }
    return true;
}

bool PlaybackSession::_checkPairing(bool isCloud) {
    // At home, a tuner's own content needs no pairing.
    if (!isCloud && !_scope.read(outsideConnectProvider).value()) return true;
    const QString id = AppPreferences::instance().getOrCreateId();
    const PairngDevice* found = nullptr;
    const auto& list = _scope.read(pairingListProvider).value();
    for (const auto& d : list) {
        if (d.uuid == id) {
            found = &d;
            break;
        }
    }
    if (!found) {
        _notify(kUnregistered);
        return false;
    }
    // A paired client's expiry is a tuner time: Japan wall clock carried as if UTC.
    const QDateTime nowTunerTime = QDateTime::currentDateTimeUtc().addSecs(9 * 3600);
    QDateTime expiry = found->expiredTime;
    // setTimeZone keeps the clock digits and only changes the zone they are read in, so both sides
    // are on the same scale. At 03:00 UTC the tuner time is 12:00: an expiry of 11:59 has passed,
    // one of 12:00 has not. An invalid expiry is taken as no limit.
    expiry.setTimeZone(QTimeZone::utc());
    if (expiry.isValid() && expiry < nowTunerTime) {
        _notify(kExpired);
        return false;
    }
    return true;
}

// Raises the notice itself when a PIN is needed, so a caller only has to stop on false.
bool PlaybackSession::_checkParentalLock(const QVariantMap& item) {
    if (ParentalLockHelper::instance().canPlayThisContents(item) ==
        ParentalLockCheck::needToConfirmPIN) {
        _notify(kParentalRestricted);
        return false;
    }
    return true;
}

// ---- the tuner's session endpoints --------------------------------------------------------

Future<void> PlaybackSession::_makeApiRequest(const QString& url, const Query& query,
                                              ApiHandlers handlers) {
    // Sends a GET and passes the outcome to the handlers. The returned future resolves after
    // success and failure alike, so it only says that the request is over; a caller that needs the
    // result keeps its own mark, as _pollOnce does with `ready`. An exception thrown in onSuccess,
    // or an error in the future it returns, goes to onException, which is how a reply without a
    // session id becomes an internal error.
    auto done = std::make_shared<Promise<void>>();
    auto send = [this, handlers, done](const QString& target) {
        HttpExchange::Request request;
        request.verb = "GET";
        request.url = QUrl(target);
        request.timeoutMs = _limits.requestTimeoutMs;
        request.maxBytes = kMaxApiReplyBytes;
        // The reply may come after the session is gone. Then no handler runs, since they all work
        // on this object.
        QPointer<PlaybackSession> self(this);
        HttpExchange::start(
            std::move(request),
            [self, handlers, done](HttpReply reply) {
                if (!self) return;
                const QString body = QString::fromUtf8(reply.body);
                auto fail = [handlers, done](const QString& text) {
                    if (handlers.onException) handlers.onException(text);
                    done->resolve();
                };
                if (!reply.transportOk) return fail(reply.error);
                const int status = reply.status;
                // The local proxy's own answer when the tuner is not there: no response.
                if (status == 502 && reply.body == host::HlsProxyServer::unreachableBody())
                    return fail(QStringLiteral("no response from the tuner"));
                // An HTTP error is the tuner's own answer and goes to onApiError with its status
                // and body, which parseApiHTTPErr turns into a code. Transport and JSON errors
                // have no such code and go to onException.
                if (status != 200) {
                    Logger::e(
                        QStringLiteral("ApiError: statusCode:%1, body:%2").arg(status).arg(body),
                        kTag);
                    if (handlers.onApiError) handlers.onApiError(status, body);
                    done->resolve();
                    return;
                }
                QJsonParseError err{};
                const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &err);
                if (err.error != QJsonParseError::NoError)
                    return fail(QStringLiteral("FormatException: ") + err.errorString());
                const QJsonValue value = doc.isObject()  ? QJsonValue(doc.object())
                                         : doc.isArray() ? QJsonValue(doc.array())
                                                         : QJsonValue();
                Future<void> handled = makeReadyFuture();
                try {
                    if (handlers.onSuccess) handled = handlers.onSuccess(value);
                } catch (const std::exception& e) {
                    return fail(QString::fromUtf8(e.what()));
                }
                // The request counts as done only when the handler's own asynchronous work has
                // ended, so a status poll does not look again while its handler is still busy.
                handled.whenDone(self, [fail, done](const Future<void>& f) {
                    if (f.hasError()) return fail(errorText(f.error()));
                    done->resolve();
                });
            },
            this);
    };
    // Without a query the address is sent exactly as given; the path below adds the query and has
    // the host map the result.
    if (query.isEmpty()) {
        send(url);
        return done->future();
    }
    const QString origin = originOrSelf(url);
    const QString address = withPathAndQuery(origin, QUrl(origin).path(), query);
    // Sent in this turn when the host maps the address at once.
    if (const std::optional<QString> now = _reverseProxyUrlNow(address)) {
        send(*now);
    } else {
        _reverseProxyUrl(address).then(this, send);
    }
    return done->future();
}

void PlaybackSession::_tuneFailed(std::int64_t code, std::optional<int> subCode) {
    // The abort goes up before the tuning flag falls. The fall wakes a tune waiting in
    // _waitUntilIdle, and that tune takes the abort down for itself; in the other order it could
    // be stopped by a failure that is not its own.
    _notify(code, subCode);
    _setAbort(true);
    _setTuning(false);
}

Future<void> PlaybackSession::_tuningProcess(const QString& tuneUrl, bool pinConfirmed) {
    // A second request for the channel being tuned is dropped. It goes through when that tune is
    // already told to stop, or when a PIN was just given, since the new request then differs from
    // the running one.
    if (!pinConfirmed && _isTuning && _tuningUrl == tuneUrl && !_abort()) return makeReadyFuture();
    // The newest wish is noted before any waiting; _tune compares against it.
    _tuningUrl = tuneUrl;

    // A start that asked for it: nothing of the caller's runs after it in this turn that
    // the tune could disturb (there is no player yet), so the request leaves at once.
    if (!_isTuning && !_controller && std::exchange(_tuneInThisTurn, false))
        return _tune(tuneUrl, pinConfirmed);
    if (!_isTuning) {
        // The next turn: whoever asked (a restart after a player's event, the screen's
        // start) finishes its own turn first.
        return makeReadyFuture().then(
            this, [this, tuneUrl, pinConfirmed] { return _tune(tuneUrl, pinConfirmed); });
    }
    // The running tune is told to stop; this one starts as soon as it has.
    _setAbort(true);
    // Several requests may wait here together. If B and then C are asked for while A runs, both
    // wake when A ends, but _tuningUrl is C by then, so B's _tune returns at once.
    auto idle = std::make_shared<Promise<void>>();
    _waitUntilIdle(idle);
    return idle->future().then(
        this, [this, tuneUrl, pinConfirmed] { return _tune(tuneUrl, pinConfirmed); });
}

Future<void> PlaybackSession::_tune(const QString& tuneUrl, bool pinConfirmed) {
    if (_tuningUrl != tuneUrl) return makeReadyFuture();  // a newer tune took over
    // Takes down the abort that ended the previous tune; left up, it would stop this one at its
    // first reply.
    _setAbort(false);
    emit changed();
    _setTuning(true);
    _seek->clearSeekPause();
    // Worked out before the drop: a player this session made is disposed, an adopted one is only
    // let go.
    const bool dispose = _controller && _controllerIsOwn;
    _dropController(dispose);
    Logger::trace(QStringLiteral("videoReady: false (tuning start)"), QStringLiteral("pip_debug"));
    _scope.read(videoControllerReadyProvider).set(false);

    const QString clientId = AppPreferences::instance().getOrCreateId();
    const auto recordQuality = getRecordQualityToSP();
    const auto outsideQuality = getOutsideLiveQualityToSP();
    const bool outside = _scope.read(outsideConnectProvider).value();
    const ParentalLevel level = ParentalLockHelper::instance().getParentalLockLevel();
    Query query{{QStringLiteral("quality"),
                 QualityConverter::toProtocolString(outside ? outsideQuality : recordQuality)}};
    // With the PIN given the level is left out, so the request no longer carries the limit that
    // led to the question.
    if (!pinConfirmed) query.append({QStringLiteral("prtllvl"), QString::number(prtllvl(level))});
    query.append({QStringLiteral("client_id"), clientId});
    Logger::trace(QStringLiteral("[kr] tuning process-> tuneUrl [%1], %2 <normal:%3 / out:%4>")
                      .arg(addressForLog(tuneUrl), queryForLog(query),
                           QualityConverter::toProtocolString(recordQuality),
                           QualityConverter::toProtocolString(outsideQuality)),
                  kTag);
    ApiHandlers h;
    h.onSuccess = [this, tuneUrl](const QJsonValue& reply) -> Future<void> {
        // The abort was raised while the request was on its way. Lowering the tuning flag here
        // lets the tune that waits for it begin; this reply's session is not taken up.
        if (_abort()) {
            _setTuning(false);
            return makeReadyFuture();
        }
        const QJsonValue id = reply.toObject().value(QStringLiteral("session_id"));
        // The throw lands in onException below and fails the tune with an internal error.
        if (!id.isString() || id.toString().isEmpty())
            throw std::runtime_error("the tune reply carries no session id");
        _sessionId = id.toString();
        const QString base = getCurrentTunerUri(_scope.read(connectedDevicesProvider).value());
        _scope.read(heartbeatManagerProvider).startSession(_sessionId, base);
        // Only noted here; _pollOnce sends the request after its first wait has been set up.
        _aheadWanted = _playerAhead && _makeController;
        (void)_pollingTuningState(tuneUrl, _sessionId);
        // The polling is not awaited, so the tune's future resolves once the session exists.
        // _isTuning stays true until the player has started or the tune has failed.
        return makeReadyFuture();
    };
    h.onApiError = [this](int status, const QString& body) {
        const auto [code, sub] = parseApiHTTPErr(status, body);
        _tuneFailed(code, sub);
    };
    h.onException = [this](const QString& text) {
        Logger::e(QStringLiteral("onException: %1").arg(text), kTag);
        _tuneFailed(kInternalError, kInternalSub);
    };
    return _makeApiRequest(tuneUrl, query, h).then(this, [this] {
        emit changed();
        _setAbort(false);
    });
}

// Resolves when no tune runs. The connection is held through a shared pointer because the slot has
// to disconnect itself, and the handle exists only after connect has returned.
void PlaybackSession::_waitUntilIdle(std::shared_ptr<Promise<void>> done) {
    if (!_isTuning) return done->resolve();
    // At the running tune's own end, not at the next look of a poll.
    auto ended = std::make_shared<QMetaObject::Connection>();
    *ended = connect(this, &PlaybackSession::tuningChanged, this, [this, done, ended](bool tuning) {
        // Another receiver of the same signal may already have begun a tune, so the member is
        // looked at as well as the argument.
        if (tuning || _isTuning) return;
        disconnect(*ended);
        done->resolve();
    });
}

Future<void> PlaybackSession::_pollingTuningState(const QString& tuneUrl,
                                                  const QString& sessionId) {
    if (_abort()) {
        _setTuning(false);
        emit changed();
        return makeReadyFuture();
    }
    const QString origin = originOrSelf(tuneUrl);
    auto done = std::make_shared<Promise<void>>();
    // The status address is mapped once and used for all looks. The clock starts after the
    // mapping, so a slow host does not use up the tuner's time.
    _reverseProxyUrl(withPathAndQuery(origin, QStringLiteral("/live_check_status"), {}))
        .then(this, [this, sessionId, done](const QString& statusUrl) {
            QElapsedTimer since;
            since.start();
            _pollOnce(statusUrl, sessionId, done, since);
        });
    return done->future().then(this, [this] { emit changed(); });
}

// One look at the tune: wait 200 ms, ask, and call itself again if the stream is not complete, so
// two looks never overlap. `since` is copied along but keeps its starting point, so the time limit
// covers all looks together. The abort is tested before and after the wait, as it may be raised
// during it.
void PlaybackSession::_pollOnce(const QString& statusUrl, const QString& sessionId,
                                std::shared_ptr<Promise<void>> done, QElapsedTimer since) {
    if (!_mounted) return done->resolve();
    if (_abort()) {
        _setTuning(false);
        return done->resolve();
    }
    QTimer::singleShot(200, this, [this, statusUrl, sessionId, done, since] {
        if (!_mounted) return done->resolve();
        if (_abort()) {
            _setTuning(false);
            return done->resolve();
        }
        // A tuner whose stream never gets ready must not keep the tune waiting for ever.
        if (since.elapsed() >= _limits.liveStatusTimeoutMs) {
            Logger::e(QStringLiteral("live status not complete after %1 ms")
                          .arg(_limits.liveStatusTimeoutMs),
                      kTag);
            _tuneFailed(kInternalError, kInternalSub);
            return done->resolve();
        }
        Logger::trace(QStringLiteral("[kr] qq tuning process-> process check; reverseproxy %1")
                          .arg(statusUrl),
                      kTag);
        // Shared by the success handler and the step after the request, because the request's
        // future does not tell success from failure.
        auto ready = std::make_shared<bool>(false);
        ApiHandlers h;
        h.onSuccess = [this, sessionId, ready](const QJsonValue& reply) -> Future<void> {
            if (_sessionId != sessionId) return makeReadyFuture();  // an older session's answer
            // Any other status, a missing one included, leaves `ready` false and so leads to the
            // next look.
            if (reply.toObject().value(QStringLiteral("status")).toString() !=
                QLatin1String("complete"))
                return makeReadyFuture();
            // This resolves once the play address is known and the player's start attempts have
            // begun, not when a player runs; failures from there on are reported by _attempt.
            return _setVideoController(sessionId).then(this, [this, ready] {
                *ready = true;
                emit changed();
            });
        };
        // A failure does not end the polling directly: _tuneFailed raises the abort, and the next
        // _pollOnce sees it and resolves.
        h.onApiError = [this](int status, const QString& body) {
            const auto [code, sub] = parseApiHTTPErr(status, body);
            _tuneFailed(code, sub);
        };
        h.onException = [this](const QString& text) {
            Logger::e(QStringLiteral("onException: %1").arg(text), kTag);
            _tuneFailed(kInternalError, kInternalSub);
        };
        _makeApiRequest(statusUrl, {{QStringLiteral("session_id"), sessionId}}, h)
            .whenDone(this, [this, statusUrl, sessionId, done, since, ready](const Future<void>&) {
                if (*ready) return done->resolve();
                // Also taken after a failed request, where the abort check at the top ends it.
                _pollOnce(statusUrl, sessionId, done, since);
            });
    });
    // The polls wait before each look: the player is made meanwhile, once the look is timed.
    if (std::exchange(_aheadWanted, false) && _playerAhead) {
        _aheadAsked = true;
        _playerAhead(true);
    }
}

// ---- recorded content ---------------------------------------------------------------------

Future<void> PlaybackSession::_recordingBranch(const QString& mappedContent,
                                               const QString& tunerUri) {
    // Opens a recording. One from the cloud first needs an uploaded state, an account id and
    // download volume left, and each refusal raises its own notice and yields false. A recording
    // on the tuner goes straight on. The navigation files load beside the player and are not
    // awaited.
    const bool isCloud = mappedContent.contains(QLatin1String("cloudrec"));
    Future<bool> checked = makeReadyFuture(true);
    if (isCloud) {
        std::optional<QVariantMap> entry;
        for (const auto& m : _scope.read(contentListProvider).value()) {
            if (keyOf(m) == QString::number(_contentId)) entry = m;
        }
        if (!entry) {
            Logger::e(QStringLiteral("content is null"), kTag);
            _notify(kInternalError, kInternalSub);
            return makeReadyFuture();
        }
        if (store::ContentWrapper(*entry).recordStateEx() & 0x4) {
            _notify(kCloudNotUploaded);
            return makeReadyFuture();
        }
        // The id known to the provider is used when there is one; otherwise the account is asked.
        // A result code other than 0 and a failed request both become "no id", which ends in the
        // notice for an unregistered cloud client.
        Future<std::optional<QString>> uid =
            makeReadyFuture(_scope.read(dovCloudUserIdProvider).value());
        if (!_scope.read(dovCloudUserIdProvider).value()) {
            uid = vendor::getDovUid(_scope, std::make_shared<ProviderStateReader>(_scope))
                      .then([](const vendor::GetDovUidResult& r) -> std::optional<QString> {
                          if (r.resultCode != 0) {
                              Logger::e(QStringLiteral("getDovUid error: %1").arg(r.resultCode),
                                        QStringLiteral("CloudRecPlay"));
                              return std::nullopt;
                          }
                          return r.userId;
                      })
                      .onError([](std::exception_ptr) -> std::optional<QString> {
                          return std::nullopt;
                      });
        }
        checked = uid.then(this, [this](const std::optional<QString>& id) -> Future<bool> {
            if (!id || id->isEmpty()) {
                Logger::trace(QStringLiteral("can not play cloud contents: dovUid is %1")
                                  .arg(id.value_or(QStringLiteral("null"))),
                              QStringLiteral("CloudRecPlay"));
                _notify(kCloudUnregistered);
                return makeReadyFuture(false);
            }
            return vendor::checkDownloadFlow(id)
                .onError([](std::exception_ptr) { return false; })
                .then(this, [this, id](bool ok) {
                    if (!ok) {
                        _notify(kCloudOver);
                        return false;
                    }
                    // start() publishes nothing, so the listener added after it hears only later
                    // changes of the volume.
                    _scope.read(dovCloudDownloadFlowProvider).start(*id);
                    _startListenDovCloudDownloadFlow();
                    return true;
                });
        });
    }
    return checked.then(this, [this, tunerUri, isCloud](bool ok) {
        // The notice is out already; the chain just ends.
        if (!ok) return;
        (void)_openContentProcess(tunerUri, isCloud);
        // Chapters and thumbnails are asked for only after the highlights have loaded. The branch
        // itself does not wait for either.
        _navigation->loadHighlights().then(
            this, [this] { return _navigation->loadChaptersAndThumbnails(); });
        if (_mounted) _scope.read(playingContentsIdProvider).set(_contentId);
    });
}

Future<void> PlaybackSession::_openContentProcess(const QString& tunerUri, bool isCloud) {
    // Asks the tuner for a session on the recording and hands its id to the player. There is no
    // tune here, so a failure raises only the notice and leaves the tuning and abort flags alone,
    // unlike _tuneFailed.
    emit changed();
    const QString path =
        isCloud ? QStringLiteral("/content/cloud_rec.000") : QStringLiteral("/content/rec.000");
    return _reverseProxyUrl(withPathAndQuery(tunerUri, path, {}))
        .then(this,
              [this](const QString& sessionUrl) {
                  const Query query{
                      {QStringLiteral("hls"), QString()},
                      {QStringLiteral("client_id"), AppPreferences::instance().getOrCreateId()}};
                  Logger::trace(QStringLiteral("[kr] open content process-> contentUrl %1, %2")
                                    .arg(sessionUrl, queryForLog(query)),
                                kTag);
                  ApiHandlers h;
                  h.onSuccess = [this](const QJsonValue& reply) -> Future<void> {
                      if (!_mounted) return makeReadyFuture();
                      emit changed();
                      const QJsonValue id = reply.toObject().value(QStringLiteral("session_id"));
                      if (!id.isString() || id.toString().isEmpty())
                          throw std::runtime_error("the session reply carries no session id");
                      _sessionId = id.toString();
                      const QString base =
                          getCurrentTunerUri(_scope.read(connectedDevicesProvider).value());
                      _scope.read(heartbeatManagerProvider).startSession(_sessionId, base);
                      // Returned so that the request counts as done only after the play address
                      // has been handed over.
                      return _setVideoController(_sessionId);
                  };
                  h.onApiError = [this](int status, const QString& body) {
                      if (!_mounted) return;
                      const auto [code, sub] = parseApiHTTPErr(status, body);
                      _notify(code, sub);
                  };
                  h.onException = [this](const QString& text) {
                      Logger::e(QStringLiteral("onException: %1").arg(text), kTag);
                      if (_mounted) _notify(kInternalError, kInternalSub);
                  };
                  return _makeApiRequest(sessionUrl, query, h);
              })
        .then(this, [this] { emit changed(); });
}

// ---- player initialisation ----------------------------------------------------------------

Future<void> PlaybackSession::_setVideoController(const QString& sessionId) {
    // For a recording the session id is appended with its own "?", so _contentUrl has to come
    // without a query.
    Future<QString> address =
        makeReadyFuture(_contentUrl + QStringLiteral("?session_id=") + sessionId);
    if (_isLiveNow()) {
        const QString origin = originOrSelf(_liveUrl);
        QUrl url(origin);
        QUrlQuery q(url);
        // Old values are removed first; an address that carries them already would otherwise hold
        // each name twice. The new nocache value is the current time in milliseconds, so each
        // start asks for a different address.
        q.removeAllQueryItems(QStringLiteral("nocache"));
        q.removeAllQueryItems(QStringLiteral("session_id"));
        q.addQueryItem(QStringLiteral("nocache"),
                       QString::number(QDateTime::currentMSecsSinceEpoch()));
        // Encoded before it goes into the query, which does not encode a plus sign itself: an id
        // "a+b" leaves as "a%2Bb".
        q.addQueryItem(QStringLiteral("session_id"),
                       QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
        url.setQuery(q);
        address = _reverseProxyUrl(url.toString(QUrl::FullyEncoded));
    }
    // The start attempts are not awaited here; _pollOnce and _openContentProcess go on as soon as
    // they have begun.
    return address.then(this,
                        [this](const QString& playUrl) { (void)_tryInitializePlayer(playUrl); });
}

// The time in seconds that one attempt may take. The first match counts: outside the home it is 30
// even on a TV, a recording still being made also gets 30, a TV otherwise 20, all others 5. With
// five attempts a start at home may take about 25 s before it is given up.
int PlaybackSession::_timeoutForInitPlayer() const {
    if (_scope.read(outsideConnectProvider).value()) return 30;
    if (!_isLiveNow()) {
        const QVariantMap item = currentItem();
        if (!item.isEmpty() && store::ContentWrapper(item).isRecording()) return 30;
    }
    if (appEnvIsSet() && appEnv().isTv) return 20;
    return 5;
}

// Puts a limit on initialize(): whichever comes first, its result or the timer, settles the
// promise. The timer is not cancelled, so after a quick success its reject still arrives and meets
// a promise that is already settled.
Future<void> PlaybackSession::_initializeWithTimeout(const host::VideoPlayerControllerPtr& c) {
    auto p = std::make_shared<Promise<void>>();
    c->initialize().whenDone(this, [p](const Future<void>& f) {
        if (f.hasError())
            p->reject(f.error());
        else
            p->resolve();
    });
    QTimer::singleShot(_timeoutForInitPlayer() * 1000, this,
                       [p] { p->rejectWith(std::runtime_error("initialize() タイムアウト")); });
    return p->future();
}

Future<void> PlaybackSession::_tryInitializePlayer(const QString& url) {
    if (!_mounted) return makeReadyFuture();
    // Numbers the initialisations. Only the holder of the newest number may put its player in
    // place or report a failure; an older one still on its way sees the difference and disposes
    // its player.
    const int generation = ++_initGeneration;
    std::optional<qint64> start;
    if (!_isLiveNow()) {
        const auto& event = _scope.read(videoEventProvider).value();
        const bool recovering = event && event->isError();
        // Chooses the start position in seconds. An ordinary start gives none, except that a
        // recording still being made starts at 0. A resume or a recovery takes "resume_position"
        // from the session's list, which _updateResumeOffset has just renewed in a recovery;
        // without that entry the position stays unset.
        if (!_scope.read(videoInfoProvider).value().isResumePlay && !recovering) {
            if (_isChaseVod()) start = 0;
        } else {
            for (const auto& m : _programList) {
                if (keyOf(m) == QString::number(_contentId) &&
                    m.contains(QStringLiteral("resume_position"))) {
                    start = m.value(QStringLiteral("resume_position")).toLongLong();
                }
            }
        }
    }
    auto done = std::make_shared<Promise<void>>();
    _attempt(url, 1, generation, start, done);
    return done->future();
}

// Makes and opens one player, and calls itself with the next number when that fails, each time
// with a fresh controller. `done` resolves at every end, good or bad; the failure itself reaches
// the screen as a notice.
void PlaybackSession::_attempt(const QString& url, int attempt, int generation,
                               std::optional<qint64> startSeconds,
                               std::shared_ptr<Promise<void>> done) {
    if (!_mounted) return done->resolve();
    if (attempt > kAttempts) {
        Logger::e(QStringLiteral("すべての試行失敗"), kTag);
        // Only the newest initialisation speaks for the screen: an older one that fails
        // while a newer one runs says nothing.
        if (_mounted && generation == _initGeneration) _notify(kInitFailed);
        if (_mounted && !_suspended) {
            _setTuning(false);
            emit changed();
        }
        return done->resolve();
    }
    if (_suspended) {
        // A skipped attempt leaves no tune running behind it.
        _setTuning(false);
        // The remaining attempts are run through at once without making a player: suspended at
        // attempt 3, it passes 4 and 5 and ends at 6.
        return _attempt(url, attempt + 1, generation, startSeconds, done);
    }
    host::VideoPlayerControllerPtr c = _makeController ? _makeController(url) : nullptr;
    _aheadAsked = false;  // the factory took the player made ahead, if any
    if (!c) return _attempt(url, attempt + 1, generation, startSeconds, done);
    // Set before initialize() so that the player opens with this window and buffer size. The
    // window goes over in whole seconds: 3600500 ms becomes 3600.
    if (_isLiveNow())
        c->setLiveWindow(static_cast<int>(_seek->liveWindowMs() / 1000), _limits.liveBufferBytes);
    _initializeWithTimeout(c).whenDone(this, [this, c, url, attempt, generation, startSeconds,
                                              done](const Future<void>& f) {
        if (f.hasError()) {
            Logger::e(QStringLiteral("失敗: %1").arg(errorText(f.error())), kTag);
            (void)c->dispose();
            // The failed player is disposed before the next is made, so the attempts do not pile
            // up players.
            return _attempt(url, attempt + 1, generation, startSeconds, done);
        }
        // A newer start has begun while this player was opening. It is dropped without a notice,
        // since the newer one reports for itself.
        if (generation != _initGeneration) {
            Logger::trace(QStringLiteral("tryInitializePlayer superseded by generation %1 (mine: "
                                         "%2), abandoning")
                              .arg(_initGeneration)
                              .arg(generation),
                          kTag);
            (void)c->dispose();
            return done->resolve();
        }
        _putInPlace(c, attempt, startSeconds).whenDone(this, [done](const Future<void>&) {
            done->resolve();
        });
    });
}

// Exchanges the old player for the opened one and starts it. The order matters: polling stops,
// pending seeks finish, the old player goes, the new one becomes current, the seek state is
// carried over, and only then does it play. Each asynchronous step compares `c` with _controller
// again, because another player may have been put in place meanwhile.
Future<void> PlaybackSession::_putInPlace(host::VideoPlayerControllerPtr c, int attempt,
                                          std::optional<qint64> startSeconds) {
    Logger::trace(QStringLiteral("成功: %1 回目").arg(attempt), kTag);
    _seek->stopSeekablePolling();
    // Seeks still on their way belong to the old player: the new one waits for them.
    return _seek->taskWaiter().waitAll().then(this, [this, c, startSeconds]() -> Future<void> {
        if (!_mounted) {
            (void)c->dispose();
            return makeReadyFuture();
        }
        // The old player is dropped only now, when its successor is ready. _controllerIsOwn still
        // describes the old one here and must not be set before this call.
        _dropController(_controllerIsOwn);
        Logger::trace(QStringLiteral("videoReady: false (controller reinit)"),
                      QStringLiteral("pip_debug"));
        _scope.read(videoControllerReadyProvider).set(false);
        emit changed();
        _controller = c;
        _controllerIsOwn = true;
        // These belong to the old player; kept, the new one's first frame could be judged by the
        // old one's start position.
        _lastIsPlaying.reset();
        _playStartPosition.reset();
        _firstFramePresented = false;
        // The screen lays itself out for the new player at once.
        emit controllerChanged();
        return _seek->syncSeekStateToController().then(this, [this, c, startSeconds] {
            if (c != _controller) return makeReadyFuture();
            _switchStreamPostProcess(c);
            // A player that starts during a seek gesture stays paused until the gesture ends.
            const bool held = _seek->seekPaused();
            Future<void> started = makeReadyFuture();
            // In highlight playback the navigation chooses the position from its current cue, so
            // the start position is not used.
            if (_navigation->state().value().isHighlightPlayback && !_isLiveNow()) {
                _navigation->playCurrentCue();
            } else if (startSeconds) {
                // The opening seek is counted like a user's, so that a further exchange of players
                // waits for it. The finish is counted in finally, for a failed seek too, or that
                // wait would not end. Example: a position of 95 s is sought as 95000 ms.
                _seek->taskWaiter().onTaskStart();
                started = c->seekTo(*startSeconds * 1000).finally([this, guard = QPointer(this)] {
                    if (guard) _seek->taskWaiter().onTaskFinish();
                });
                if (!held) started = started.then(this, [c] { return c->play(); });
            } else if (!held) {
                started = c->play();
            }
            return started.then(this, [this, c] {
                if (c != _controller) return;
                if (c->playerId() >= 0)
                    _scope.read(streamControllServiceProvider).commitCurrentSetting(c->playerId());
                // The tune ends here and not when the tuner was ready, so the time a player takes
                // to open still counts as tuning and is not seen as a stall.
                _setTuning(false);
                if (_isLiveNow()) (void)c->setLooping(true);
                _controllerListener = std::make_unique<VideoPlayerControllerListner>("VPC", c);
                _controllerListener->addListener([this] { _videoPlayerListenerHandler(); });
                if (_isLiveNow() || _isChaseVod()) _seek->startSeekablePolling();
                if (_isLiveNow()) _seek->resetSeekUiStateOnRestore();
                // The month's volume ran out while this player was opening.
                auto& flow = _scope.read(dovCloudDownloadFlowProvider);
                if (!_isLiveNow() && flow.listening() && !flow.value()) (void)c->pause();
                Logger::trace(QStringLiteral("clear videoEventProvider"),
                              QStringLiteral("recovery"));
                // This closes a recovery: while the old error stands, the notifier would swallow
                // an error of the new player. It comes before the handler call below, which may
                // report one at once.
                _scope.read(videoEventProvider).clear();
                _watchForStalls();
                // The listener was added after the player started, so the current value is handled
                // once by hand; a change to playing that came earlier would be missed otherwise.
                _videoPlayerListenerHandler();
                emit changed();
                emit playerInitialized();
            });
        });
    });
}

void PlaybackSession::_switchStreamPostProcess(const host::VideoPlayerControllerPtr& c) {
    if (!_mounted || !c) return;
    // Without a set app environment the host counts as no TV here, and as a desktop in the next
    // line.
    if (!(appEnvIsSet() && appEnv().isTv)) c->setPauseInBackground(false);
    if (!appEnvIsSet() || appEnv().isDesktop) (void)c->setVolume(_muted ? 0.0 : _volume);
    _scope.read(isVideoPlayingProvider).set(true);
    emit changed();
}

void PlaybackSession::_videoPlayerListenerHandler() {
    if (!_mounted || !_controller) return;
    // The session's flags and events are brought up to date before the seek part sees the same
    // value.
    _handleVideoPlayerState(_controller->value());
    (void)_seek->onControllerValue();
    emit changed();
}

// Turns each player value into flags and events, reporting changes only. The segment callbacks
// start with the first initialised value, since initializeVideoPlayer stopped them for the old
// player.
void PlaybackSession::_handleVideoPlayerState(const host::VideoPlayerValue& value) {
    auto& streamState = _scope.read(videoStreamStateNotifyProvider);
    if (value.isInitialized && !streamState.started()) streamState.start();
    if (!_lastIsPlaying || *_lastIsPlaying != value.isPlaying) {
        _lastIsPlaying = value.isPlaying;
        Logger::trace(QStringLiteral("isPlaying: %1 buffering=%2 videoReady=%3")
                          .arg(value.isPlaying)
                          .arg(value.isBuffering)
                          .arg(_scope.read(videoControllerReadyProvider).value()),
                      QStringLiteral("pip_debug"));
    }
    auto& ready = _scope.read(videoControllerReadyProvider);
    // Ready goes up once per player, at the first value that plays, and stays up through later
    // pauses. The position at that moment is the mark for the first frame.
    if (value.isPlaying && !ready.value()) {
        Logger::trace(QStringLiteral("videoReady: true (playback started)"),
                      QStringLiteral("pip_debug"));
        ready.set(true);
        _firstFramePresented = false;
        _playStartPosition = value.positionMs;
    }
    // A picture is taken as shown when the position has moved beyond the mark. Started at 95000
    // ms, the value that sets the mark does not count, one at 95200 ms does, and the signal goes
    // out once.
    if (!_firstFramePresented && _playStartPosition && value.isInitialized && value.isPlaying &&
        value.positionMs > *_playStartPosition) {
        _firstFramePresented = true;
        Logger::trace(QStringLiteral("videoReady: firstframe (frame presented)"),
                      QStringLiteral("pip_debug"));
        emit firstFrame();
    }
    auto& events = _scope.read(videoEventProvider);
    // The flag pairs each start with one end. Both tests need a playing player, so a pause in the
    // middle of buffering leaves the report open until play goes on.
    if (value.isPlaying && value.isBuffering && !_bufferingReported) {
        _bufferingReported = true;
        events.emitEvent(VideoEvent::bufferingStarted());
    }
    if (value.isPlaying && !value.isBuffering && _bufferingReported) {
        _bufferingReported = false;
        events.emitEvent(VideoEvent::bufferingEnded());
    }
    if (value.errorDescription) {
        Logger::trace(QStringLiteral("set videoEventProvider"), QStringLiteral("recovery"));
        // The player may repeat its error in each value; emitEvent keeps the first one and drops
        // the rest, so one failure leads to one restart.
        events.emitEvent(VideoEvent::videoError(classifyVideoError(value.errorDescription),
                                                value.errorDescription));
    }
}

// ---- errors and recovery ------------------------------------------------------------------

void PlaybackSession::_videoEventLienerHandler(const std::optional<VideoEvent>& next) {
    // Reacts to errors only. The clear() below sends a change as well, which comes back here
    // without an event and ends on this line.
    if (!next || !next->isError() || !_mounted) return;
    // A failed seek leaves the stream itself usable, so the player just goes on and the attempt is
    // not counted as a recovery.
    if (next->category() == VideoErrorCategory::seekError) {
        _scope.read(videoEventProvider).clear();
        if (_controller) (void)_controller->play();
        return;
    }
    // A stream that keeps failing is not restarted for ever: past the limit the viewer is
    // told that playback could not start.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A sliding window. With a limit of 3 in 60000 ms and restarts at 0, 10 and 20 s, a failure at
    // 30 s gives up; had it come at 60 s, the first restart would have left the window and another
    // would be allowed.
    while (!_recoveries.empty() && now - _recoveries.front() >= _limits.recoveryWindowMs)
        _recoveries.pop_front();
    if (static_cast<int>(_recoveries.size()) >= _limits.recoveryLimit) {
        Logger::e(QStringLiteral("VideoErrorOccurred, %1 restarts within %2 ms: giving up")
                      .arg(_recoveries.size())
                      .arg(_limits.recoveryWindowMs),
                  QStringLiteral("recovery"));
        if (_controller) (void)_controller->pause();
        _notify(kInitFailed);
        return;
    }
    _recoveries.push_back(now);
    Logger::trace(QStringLiteral("VideoErrorOccurred, try to restart"), QStringLiteral("recovery"));
    Future<void> paused = _controller ? _controller->pause() : makeReadyFuture();
    // The steps run in this order so that the new player starts where the old one stopped: the
    // position has to be in the session's list before the restart, because _tryInitializePlayer
    // reads it there. The error is not cleared here, as it marks the start as a recovery.
    paused.then(this, [this] { return _stopDownloadThread(); })
        .then(this, [this] { return _updateResumeOffset(); })
        .then(this, [this] { _restartCurrentItem(false); });
}

void PlaybackSession::_watchForStalls() {
    _stallWatched = _controller.get();
    // No real position is -1, so the first look notes the position and starts the clock anew.
    _stallPosition = -1;
    _stallSince.start();
    _stallTimer.start();
}

// A stream can break without the player saying so: a live playlist that starts failing, or
// segments that decode to nothing, leave the last picture standing while the player waits.
// A position that stays put for the stall limit while the player is asked to play is a
// failed stream and takes the restart path of any other. The engine's own waits never count:
// the tune and its status polls, the player's start attempts, a seek, a pause, a notice on
// screen, the app in the background.
void PlaybackSession::_checkStall() {
    const host::VideoPlayerController* c = _controller.get();
    // The player was exchanged or dropped, and its watch ends with it; _putInPlace starts a new
    // one for its successor.
    if (!c || c != _stallWatched || !_mounted) {
        _stallTimer.stop();
        return;
    }
    const host::VideoPlayerValue v = c->value();
    // A live stream that reached an end (its playlist gone) has stopped too.
    const bool running = v.isPlaying || (v.isCompleted && (_isLiveNow() || _isChaseVod()));
    const auto& event = _scope.read(videoEventProvider).value();
    const bool failing = event && event->isError();  // its restart is on its way
    const bool seeking = _seek->isSeeking() || _seek->seekPaused() ||
                         _seek->vodPendingSec().has_value() ||
                         _seek->livePendingSliderMs().has_value();
    const bool ownWait = _isTuning || _suspended || _pausedForParental || seeking ||
                         _tunerStateManager.getCurrent().error->code() != 0 || failing;
    // Each of these starts the measuring afresh, so the limit counts an unbroken stretch: a player
    // that waits 9 s, moves on by one frame and waits again starts from zero.
    if (!v.isInitialized || !running || ownWait || v.positionMs != _stallPosition) {
        _stallPosition = v.positionMs;
        _stallSince.start();
        return;
    }
    // Looks come every 500 ms, so a stall is reported up to about half a second after the limit.
    if (_stallSince.elapsed() < _limits.stallTimeoutMs) return;
    // The watch ends before the event goes out, so the same stall is not reported again while the
    // restart is under way.
    _stallWatched = nullptr;  // the restart watches its own player
    _stallTimer.stop();
    Logger::e(QStringLiteral("the position stayed at %1 ms for %2 ms while playing: the stream "
                             "has failed")
                  .arg(v.positionMs)
                  .arg(_limits.stallTimeoutMs),
              QStringLiteral("recovery"));
    _scope.read(videoEventProvider)
        .emitEvent(
            VideoEvent::videoError(VideoErrorCategory::stream, QStringLiteral("stream stalled")));
}

// Starts the current item again from its entry in the session's list. The entry holds the unmapped
// "target_uri", so the address is converted and mapped once more for the tuner connected now. If
// the item is not in the list, nothing happens.
void PlaybackSession::_restartCurrentItem(bool pinConfirmed) {
    const bool live = _isLiveNow();
    // Before the first start has set _contentId it is negative; the id in videoInfoProvider stands
    // in for it then.
    const qint64 contentId =
        _contentId >= 0 ? _contentId : _scope.read(videoInfoProvider).value().contentId;
    const QString key = live ? _liveId : QString::number(contentId);
    QVariantMap item;
    for (const auto& m : _programList) {
        if (keyOf(m) == key) item = m;
    }
    if (item.isEmpty()) return;
    const QString target = item.value(QStringLiteral("target_uri")).toString();
    if (live) {
        (void)initializeVideoPlayer(target, std::nullopt, keyOf(item),
                                    _scope.read(videoInfoProvider).value().liveUrl, pinConfirmed);
    } else {
        (void)initializeVideoPlayer(target, keyOf(item).toLongLong(), std::nullopt, QString(),
                                    pinConfirmed);
    }
}

void PlaybackSession::_tunerStateMessageListenerHandler(const TunerStateValue& previous,
                                                        const TunerStateValue& next) {
    if (previous == next) return;
    // The manager keeps the notices that are up, and the one to show is read back from it, which
    // need not be the one that just changed.
    if (_tunerStateManager.notify(next) && _mounted) emit changed();
    const TunerStateValue current = _tunerStateManager.getCurrent();
    const bool ended = next.error->level() == ErrorLevel::normal && !next.occurred;
    const bool restartNow = next.error->level() == ErrorLevel::restartImeediately;
    // Goes on only when a notice has ended, or asks for an immediate restart, and no other is
    // left. With two notices up, the end of the first changes nothing; the end of the second
    // starts playback again.
    if (!(ended || restartNow) || current.error->code() != 0) return;
    // The player was only paused because of a changed rating, so it continues where it stands
    // without a new session.
    if (_pausedForParental) {
        (void)_playNoRestartIfLive(_isLiveNow());
        _pausedForParental = false;
        return;
    }
    // When the parental notice itself has ended, the restart is marked as confirmed; the check
    // would otherwise raise the same notice again and the item would never start.
    _restartCurrentItem(next.error->code() == kParentalRestricted);
}

// Continues the existing player. A live stream or a recording still being made goes through the
// host's seekable-ranges channel when there is one, any other item through the controller.
Future<void> PlaybackSession::_playNoRestartIfLive(bool isLive) {
    if (!_controller) return makeReadyFuture();
    if (isLive || _isChaseVod()) {
        host::SeekableRangesMethods* channel =
            _scope.read(playbackHostProvider).value().seekableRanges;
        if (!channel) return _controller->play();
        Promise<void> p;
        channel->play(_controller->playerId(), [p] { p.resolve(); });
        return p.future();
    }
    return _controller->play();
}

Future<void> PlaybackSession::_updateResumeOffset() {
    // A live stream has no position to come back to.
    if (_isLiveNow() || !_controller) return makeReadyFuture();
    return _controller->position().then(this, [this](const std::optional<qint64>& at) {
        // With no position known, the earlier resume value stays as it is.
        if (!at) return makeReadyFuture();
        // The restart reads the position back from the screen's list.
        for (auto& m : _programList) {
            if (keyOf(m) == QString::number(_contentId))
                m.insert(QStringLiteral("resume_position"), *at / 1000);
        }
        if (!_saveResume) return makeReadyFuture();
        // A failed save is swallowed: the restart that waits for this future needs only the value
        // in the list.
        return _saveResume(QString::number(_contentId), *at).onError([](std::exception_ptr) {});
    });
}

Future<void> PlaybackSession::leaveCurrentItem() {
    // The player goes before the host's download is told to stop. The error is cleared last, so
    // the next item does not begin as a recovery of this one.
    _dropController(true);
    Logger::trace(QStringLiteral("videoReady: false (content change)"),
                  QStringLiteral("pip_debug"));
    _scope.read(videoControllerReadyProvider).set(false);
    return _stopDownloadThread().then(this, [this] {
        Logger::trace(QStringLiteral("clear videoEventProvider"), QStringLiteral("recovery"));
        _scope.read(videoEventProvider).clear();
    });
}

Future<void> PlaybackSession::_stopDownloadThread() {
    host::DeviceMethods* device = _scope.read(playbackHostProvider).value().device;
    if (!device) return makeReadyFuture();
    Promise<void> p;
    // The reply is not looked at: a failed stop resolves as well, so the recovery chain goes on.
    device->stopDownloadThread([p](const host::HostReply&) { p.resolve(); });
    return p.future();
}

void PlaybackSession::_startListenDovCloudDownloadFlow() {
    // An earlier connection is removed first, or a second start would raise the notice twice.
    _stopListenDovCloudDownloadFlow();
    auto& flow = _scope.read(dovCloudDownloadFlowProvider);
    _downloadFlowConnection = QObject::connect(&flow, &NotifierBase::changed, this, [this] {
        // True is published when the flow stops, for example at the change to a live channel, and
        // asks for nothing.
        if (!_mounted || _scope.read(dovCloudDownloadFlowProvider).value()) return;
        // The month's download volume is used up.
        if (_controller) (void)_controller->pause();
        _notify(kCloudOver);
    });
}

void PlaybackSession::_stopListenDovCloudDownloadFlow() {
    QObject::disconnect(_downloadFlowConnection);
}

}  // namespace korvane
