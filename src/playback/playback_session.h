#pragma once

// The playback engine of one player screen: it starts a session for an item (addresses
// through the local HLS proxy, the checks, the live tune or the recording's session),
// initialises the platform player with timed attempts, turns player, stream and tuner
// failures into events and notices, and restarts the session on a stream failure.
// The screen (src/player) owns one and drives it through its lifecycle; it never sees
// libmpv, it makes controllers through the factory it is given.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "host/video_player.h"
#include "playback/playback_providers.h"
#include "playback/player_navigation.h"
#include "playback/player_seek.h"
#include "playback/tuner_state_manager.h"
#include "playback/video_player_controller_listner.h"
#include "tuner/kr_connection_state.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PlaybackSession final : public QObject, public PlayerSeekHost {
    Q_OBJECT
  public:
    using ControllerFactory = std::function<host::VideoPlayerControllerPtr(const QString& url)>;
    using Query = QList<std::pair<QString, QString>>;
    // Saves a recording's position (ms) for its key; the default writes the content list
    // and the tuner through the recording actions.
    using ResumeSaver = std::function<Future<void>(const QString& key, qint64 positionMs)>;

    // The settings the engine reads ("player/..." in the configuration file).
    struct Limits {
        int liveStatusTimeoutMs = 30000;  // the live-status poll gives up after this
        int requestTimeoutMs = 15000;     // one session request to the tuner
        int recoveryLimit = 3;            // stream restarts within the window, then a notice
        int recoveryWindowMs = 60000;
        // The live cache each way: 600 s of an 8 Mbit/s stream.
        qint64 liveBufferBytes = 600LL * 1000 * 1000;
        // A position that has not moved for this long while playing is a failed stream.
        int stallTimeoutMs = 15000;
        [[nodiscard]] static Limits fromConfig();
    };

    PlaybackSession(ProviderScope& scope, ControllerFactory makeController,
                    QObject* parent = nullptr);
    ~PlaybackSession() override;

    // ---- the screen's side ------------------------------------------------------------

    // The new-playback start: the audio track back to the first, the event cleared, the
    // quality index from the preferences, and a session for the current VideoInfoState.
    // With `tuneInThisTurn`, a live tune's request is sent before this returns (when the host
    // maps its address at once), not in the next turn: a screen that starts while it is
    // being built has the request on its way during its construction.
    Future<void> startNewPlayback(bool tuneInThisTurn = false);
    // The attach start: takes over a controller the mini player kept playing (not owned),
    // or, with `changeContents`, disposes it and starts the current item.
    Future<void> attachController(host::VideoPlayerControllerPtr controller,
                                  const QString& sessionId, bool changeContents);
    // A changed VideoInfoState: a new session only when the address, content or live
    // playlist changed (the first call only remembers it).
    void checkAndUpdateVideoInfo();
    // The app went to the background ("paused") and came back.
    void onAppPaused();
    void onAppResumed();
    // The screen goes away: stops what it started (unless the controller went to the mini
    // player) and disposes the controller it owns.
    void dispose(bool handedOverToMini = false);
    [[nodiscard]] bool isMounted() const override { return _mounted; }

    // ---- session start (also zapping, quality changes, recovery) ------------------------

    Future<void> initializeVideoPlayer(const QString& videoUrl, std::optional<qint64> contentId,
                                       std::optional<QString> liveId, const QString& liveUrl,
                                       bool pinConfirmed = false);

    // ---- state --------------------------------------------------------------------------

    [[nodiscard]] host::VideoPlayerControllerPtr controller() const override { return _controller; }
    [[nodiscard]] bool isTuning() const { return _isTuning; }
    [[nodiscard]] QString sessionId() const { return _sessionId; }
    [[nodiscard]] QString liveUrl() const { return _liveUrl; }
    [[nodiscard]] QString contentUrl() const { return _contentUrl; }
    [[nodiscard]] int initGeneration() const { return _initGeneration; }
    [[nodiscard]] int qualityIndex() const { return _qualityIndex; }
    [[nodiscard]] bool firstFramePresented() const { return _firstFramePresented; }
    [[nodiscard]] bool suspended() const { return _suspended; }
    [[nodiscard]] TunerStateManager& tunerStateManager() { return _tunerStateManager; }
    [[nodiscard]] const QList<QVariantMap>& programList() const { return _programList; }
    void setProgramList(QList<QVariantMap> list) { _programList = std::move(list); }
    // The screen's volume and mute, applied to each new controller.
    void setVolume(double volume, bool muted);
    void setResumeSaver(ResumeSaver saver) { _saveResume = std::move(saver); }
    void setLimits(const Limits& limits) { _limits = limits; }
    // Asked to make the next player ahead (true) while the tuner readies a live stream, so
    // that its core (and picture) are up when the stream is: the next factory call takes it.
    // Asked to drop it (false) when the tune ends without having used it.
    using PlayerAhead = std::function<void(bool make)>;
    void setPlayerAhead(PlayerAhead hook) { _playerAhead = std::move(hook); }
    // The item the screen shows (empty map when it is not in the programme list).
    [[nodiscard]] QVariantMap currentItem() const;

    // Seeking and the seek bar's positions of this player.
    [[nodiscard]] PlayerSeek& seek() { return *_seek; }
    // The recording's chapters, highlights and thumbnails, and highlight playback.
    [[nodiscard]] PlayerNavigation& navigation() { return *_navigation; }
    // "reverseProxyUrl": the proxy address of `address`, or the address itself on failure.
    [[nodiscard]] Future<QString> reverseProxyUrl(const QString& address) {
        return _reverseProxyUrl(address);
    }
    // A recording still being recorded plays from its growing window.
    [[nodiscard]] bool isChaseVod() const override { return _isChaseVod(); }
    // The controls' play and pause: resume without restarting a live or chase stream (the
    // native "play"), and keep a recording's position for the next start.
    Future<void> playNoRestartIfLive(bool isLive) override { return _playNoRestartIfLive(isLive); }
    Future<void> updateResumeOffset() { return _updateResumeOffset(); }

    // The content list changed: a recording still being recorded whose rating changed is
    // checked against the parental lock again (and paused when it may not play on), and
    // the programme list takes the new entries of its keys.
    void handleContentListUpdate(const QList<QVariantMap>& previous,
                                 const QList<QVariantMap>& next);
    [[nodiscard]] bool pausedForParental() const { return _pausedForParental; }

    // The tuner's connection state changed (the screen's subscription).
    void handleTunerConnectionStateChanged(KrConnectionState previous, KrConnectionState next);

    // ---- zapping and the mini player's hand-over ----------------------------------------

    [[nodiscard]] QString liveId() const { return _liveId; }
    // -1 before a recording has been set.
    [[nodiscard]] qint64 contentId() const { return _contentId; }
    // Before another item of the programme list starts in this screen: the controller is
    // disposed and forgotten, readiness falls, the download thread stops and the pending
    // video event is cleared.
    Future<void> leaveCurrentItem();
    // The current VideoInfoState is the one this session plays: a later check does not start
    // it again.
    void markVideoInfoHandled() { _lastVideoInfo = _scope.read(videoInfoProvider).value(); }

  signals:
    // The screen should redraw.
    void changed();
    void controllerChanged();
    void tuningChanged(bool tuning);
    // "videoReady: firstframe": the position moved past where playback started.
    void firstFrame();
    // A player was initialised and started (a new stream, a zap, a recovery).
    void playerInitialized();
    // A run of initializeVideoPlayer has ended (done or failed) while the screen is mounted.
    void videoPlayerInitialized();

  private:
    struct ApiHandlers {
        std::function<Future<void>(const QJsonValue&)> onSuccess;
        std::function<void(int status, const QString& body)> onApiError;
        std::function<void(const QString& text)> onException;
    };

    // Addresses.
    Future<QString> _reverseProxyUrl(const QString& address);
    // The same at once when the host has it without waiting.
    std::optional<QString> _reverseProxyUrlNow(const QString& address);
    // Checks.
    bool _checkRemoteProhibit();
    bool _checkPairing(bool isCloud);
    bool _checkParentalLock(const QVariantMap& item);
    // Live tune.
    Future<void> _tuningProcess(const QString& tuneUrl, bool pinConfirmed);
    // The tune itself, once no other runs.
    Future<void> _tune(const QString& tuneUrl, bool pinConfirmed);
    // Resolves once no tune runs, looking every 100 ms.
    void _waitUntilIdle(std::shared_ptr<Promise<void>> done);
    Future<void> _pollingTuningState(const QString& tuneUrl, const QString& sessionId);
    void _pollOnce(const QString& statusUrl, const QString& sessionId,
                   std::shared_ptr<Promise<void>> done, QElapsedTimer since);
    void _tuneFailed(std::int64_t code, std::optional<int> subCode);
    Future<void> _makeApiRequest(const QString& url, const Query& query, ApiHandlers handlers);
    // Recording.
    Future<void> _recordingBranch(const QString& mappedContent, const QString& tunerUri);
    Future<void> _openContentProcess(const QString& tunerUri, bool isCloud);
    // Player.
    Future<void> _setVideoController(const QString& sessionId);
    Future<void> _tryInitializePlayer(const QString& url);
    void _attempt(const QString& url, int attempt, int generation,
                  std::optional<qint64> startSeconds, std::shared_ptr<Promise<void>> done);
    Future<void> _putInPlace(host::VideoPlayerControllerPtr c, int attempt,
                             std::optional<qint64> startSeconds);
    Future<void> _initializeWithTimeout(const host::VideoPlayerControllerPtr& c);
    [[nodiscard]] int _timeoutForInitPlayer() const;
    void _switchStreamPostProcess(const host::VideoPlayerControllerPtr& c);
    void _videoPlayerListenerHandler();
    void _handleVideoPlayerState(const host::VideoPlayerValue& value);
    // Errors and recovery.
    void _listenSession();
    void _closeSessionListeners();
    void _videoEventLienerHandler(const std::optional<VideoEvent>& next);
    void _tunerStateMessageListenerHandler(const TunerStateValue& previous,
                                           const TunerStateValue& next);
    void _restartCurrentItem(bool pinConfirmed);
    // The stall watch: from the moment a started player plays, its position must move.
    void _watchForStalls();
    void _checkStall();
    Future<void> _playNoRestartIfLive(bool isLive);
    Future<void> _updateResumeOffset();
    Future<void> _stopDownloadThread();
    void _startListenDovCloudDownloadFlow();
    void _stopListenDovCloudDownloadFlow();
    // Helpers.
    void _setTuning(bool tuning);
    void _notify(std::int64_t code, std::optional<int> subCode = std::nullopt);
    [[nodiscard]] bool _abort() const;
    void _setAbort(bool abort);
    [[nodiscard]] bool _isChaseVod() const;
    [[nodiscard]] bool _isLiveNow() const;
    void _dropController(bool disposeIt);

    ProviderScope& _scope;
    ControllerFactory _makeController;
    PlayerAhead _playerAhead;
    bool _aheadWanted = false;  // to be made while the first status look waits
    bool _aheadAsked = false;   // a player made ahead that no factory call has taken yet
    void _dropPlayerAhead();
    ResumeSaver _saveResume;
    Limits _limits;

    bool _mounted = true;
    bool _disposed = false;
    host::VideoPlayerControllerPtr _controller;
    bool _controllerIsOwn = false;  // made by this screen, so disposed by it
    bool _ownsController = true;    // false after taking over the mini player's controller
    std::unique_ptr<VideoPlayerControllerListner> _controllerListener;
    int _initGeneration = 0;
    bool _suspended = false;
    bool _isTuning = false;
    bool _tuneInThisTurn = false;  // only during startNewPlayback(true)
    std::optional<QString> _tuningUrl;
    QString _sessionId;
    QString _contentUrl;
    qint64 _contentId = -1;
    QString _liveUrl;
    QString _liveId;
    QList<QVariantMap> _programList;
    int _qualityIndex = 1;
    double _volume = 1.0;
    bool _muted = false;
    std::optional<VideoInfoState> _lastVideoInfo;

    TunerStateManager _tunerStateManager;
    QMetaObject::Connection _tunerStateConnection;
    QMetaObject::Connection _videoEventConnection;
    std::optional<bool> _lastIsPlaying;
    std::optional<qint64> _playStartPosition;
    bool _firstFramePresented = false;
    bool _bufferingReported = false;
    bool _pausedForParental = false;
    std::deque<qint64> _recoveries;  // when each recovery started (ms since the epoch)
    QTimer _stallTimer;
    const host::VideoPlayerController* _stallWatched = nullptr;  // the player being watched
    qint64 _stallPosition = -1;
    QElapsedTimer _stallSince;  // since the position last moved (or the watch could not look)
    std::unique_ptr<PlayerSeek> _seek;
    std::unique_ptr<PlayerNavigation> _navigation;
    QMetaObject::Connection _downloadFlowConnection;
};

}  // namespace korvane
