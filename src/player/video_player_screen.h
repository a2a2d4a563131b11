#pragma once

// The player screen: the one full-window view of the stream being played, around the
// playback engine's session (playback/playback_session.h). It lays out the picture (with
// its caption layer) or the tuning indicator, the auto message, the gesture layer, the
// self-hiding controls overlay with the slot for the controls bar, the tap-action icon, the
// notice box and the indicators; it owns the caption pipeline of its stream, the window's
// full screen, the fit-screen rule and the volume.

#include "core/app_env.h"
#include "core/state/provider_scope.h"
#include "host/video_player.h"
#include "host/video_view.h"
#include "playback/auto_message.h"
#include "playback/live_info_poll.h"
#include "player/controls_bar.h"
#include "player/controls_engine.h"
#include "player/player_controls_state.h"
#include "player/player_help_overlay.h"
#include "player/player_indicators.h"
#include "player/player_like_button.h"
#include "player/player_overlay.h"
#include "player/player_timers.h"
#include "player/player_window.h"
#include "player/record_button.h"
#include "player/tuner_notice_box.h"
#include "ui/long_press_hold_detector.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class CaptionPlayerLink;
class CaptionSetup;
class ControllerCaptionFeed;
class PlaybackSession;
class SwipeZapper;

// How the screen's controllers play: with a picture (libmpv into an OpenGL view; needs a
// display with OpenGL) or without, with sound or without, and the registry their player ids
// go to (may be null).
struct VideoOutput {
    bool picture = true;
    bool sound = true;
    host::VideoPlayerRegistry* registry = nullptr;
};

// The auto message over the picture (live information).
struct AutoMessage {
    bool enabled = false;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignBottom;
};

struct VideoPlayerScreenParams {
    std::function<void()> onClose;
    std::function<void(bool)> onPinPChanged;
    // A controller handed back by the mini player: its presence makes this an attach start.
    host::VideoPlayerControllerPtr controller;
    std::optional<PlayerSession> session;
    bool changeContents = false;
    QString sessionId;
    // Transparent from the overlay host; black when none is given.
    std::optional<QColor> backgroundColor;
    // The edition (none: the process's flags, the desktop before they are set).
    std::optional<AppEnv> edition;
    // The screen's timers (null: the event loop's) and the window it may put in full screen
    // (null: its own top-level window).
    PlayerTimers* timers = nullptr;
    PlayerWindow* window = nullptr;
    // Zapping: a horizontal drag over the picture (offset change, then the end with its
    // velocity in px/s), and the neighbours' rebuild and refresh on window changes.
    std::function<void(double dx)> onSwipeDragUpdate;
    std::function<void(double velocityX)> onSwipeDragEnd;
    std::function<void()> updateNeighbour;
    std::function<void()> scheduleNeighbourRefresh;
    // The tuning indicator's picture: the channel's cached live thumbnail and its logo (null
    // images: none; the default logo then). Unset: the scope's live-thumbnail cache and the
    // item's own logo, as the neighbour cards show them.
    std::function<QImage(const QVariantMap& item)> liveThumbnail;
    std::function<QImage(const QVariantMap& item)> channelLogo;
    // "プランの変更" once the player has closed (the settings page opener in the app;
    // none: nothing opens).
    std::function<void(const QJsonObject& planInfo, const QString& dovUid)> openCloudStorageSetting;
    // Whether a one-touch recording runs (the live polls keep it; none: no recording).
    std::function<bool()> recordingRunning;
};

class VideoPlayerScreen final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kJumpMs = 15000;

    VideoPlayerScreen(ProviderScope& scope, VideoPlayerScreenParams params, VideoOutput output,
                      QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    [[nodiscard]] PlaybackSession& session() { return *_session; }
    // Zapping to the neighbours of the programme list (the gesture layer drives it).
    [[nodiscard]] SwipeZapper& zapper() { return *_zapper; }
    // The picture, or null without one.
    [[nodiscard]] host::MpvVideoView* videoView() const { return _view; }
    // Closes the player (the controls bar's close, the back handling, a fatal notice, the
    // plan change): closeMiniPlayer, once.
    void close();

    // ---- the mini player's hand-over (video_player_screen_pinp.cpp) ----------------------

    // Hands the running controller, the tuner session and a snapshot of this screen to the
    // overlay's mini player; run on every change of swipeToPipRequestProvider.
    void togglePinP();
    // Ends playback as a whole: the tune aborted, the controller paused, a recording's
    // position saved, then `onClose`, then the heartbeat, the download thread, the cloud flow
    // and the notices stopped and the screen's listeners closed.
    Future<void> closeMiniPlayer();
    // Whether the PiP button may be pressed, and why not; a change is logged.
    struct PipButtonState {
        bool enabled = false;
        QString reason;
        friend bool operator==(const PipButtonState&, const PipButtonState&) = default;
    };
    [[nodiscard]] PipButtonState canPressMiniPipButton();
    [[nodiscard]] bool handedOverToMini() const { return _handedOverToMini; }

    // ---- the controls bar's side --------------------------------------------------------
    [[nodiscard]] PlayerControlsState& controls() { return *_controls; }
    // The controls bar: placed in the controls overlay, shown and hidden with it (the
    // screen makes its own; another widget may take its place).
    void setControlsBar(QWidget* bar);
    [[nodiscard]] QWidget* controlsBar() const { return _bar; }
    [[nodiscard]] PlayerControlsBar* playerControlsBar() const { return _controlsBar; }
    // The bottom panel's measured height; a change of more than 0.5 lays out again.
    bool noteBottomPanelHeight(double height);
    [[nodiscard]] double bottomPanelHeight() const { return _bottomPanelHeight; }
    void toggleFullscreen();
    [[nodiscard]] PlayerFullScreen& fullScreen() { return *_fullScreen; }
    [[nodiscard]] PlayerVolume& volume() { return *_volume; }
    // A seek begins (captions held for the old position are dropped).
    void notifySeekStarted();
    [[nodiscard]] const ProgramExplanation& explanation() const { return _explanation; }
    void updateExplanation();
    // The like state of the programme now playing and its button on the bar; a new
    // programme on air fetches again through likeState().fetchProgramLikes().
    [[nodiscard]] PlayerLikeState& likeState() { return *_likes; }
    [[nodiscard]] PlayerLikeButton* likeButton() const { return _likeButton; }

    // ---- the overlay host's side --------------------------------------------------------
    void setPinP(bool pinP);
    [[nodiscard]] bool isPinP() const { return _isPinP; }
    [[nodiscard]] QPointF miniOffset() const { return _miniOffset; }
    void moveMiniBy(QPointF delta);
    void setSwipeOffset(double offset);
    [[nodiscard]] double swipeOffset() const { return _swipeOffset; }
    void setNeighbourCards(QWidget* previous, QWidget* next);
    void setAutoMessage(const AutoMessage& message);
    void setInSystemPip(bool pip);

    // ---- live information (video_player_screen_live.cpp) --------------------------------
    // The 3 s update poll of live playback and the recording state it publishes.
    [[nodiscard]] LiveInfoPoll& livePoll() { return *_livePoll; }
    [[nodiscard]] RecordButtonController& recordButton() { return *_recordButton; }
    // Shows the tuner's automatic message (true) or hides it and stops its poll (false).
    void enableAutoMessage(bool enable);
    [[nodiscard]] AutoMessageService* autoMessageService() const { return _autoMessageService; }
    // Whether the programme being watched is liked (for the reward of recording it).
    void setLikedProgrammeCheck(std::function<bool()> liked) { _likedProgramme = std::move(liked); }

    // ---- what the screen shows (tests, the other layers) -------------------------------
    [[nodiscard]] bool isPortrait() const;
    [[nodiscard]] bool streamReady() const;
    [[nodiscard]] bool canChangeFitScreen() const;
    [[nodiscard]] bool showFitScreen() const;
    [[nodiscard]] QRect videoRect() const;
    [[nodiscard]] QWidget* videoLayer() const { return _videoLayer; }
    [[nodiscard]] QWidget* autoMessageLabel() const;
    [[nodiscard]] QWidget* gestureLayer() const { return _gesture; }
    [[nodiscard]] QWidget* controlsOverlay() const { return _overlay; }
    [[nodiscard]] FitScreenSwitch* fitScreenSwitch() const { return _fitSwitch; }
    [[nodiscard]] TuningIndicator* tuningIndicator() const { return _tuning; }
    [[nodiscard]] TapActionIcon* tapActionIcon() const { return _tapIcon; }
    [[nodiscard]] TunerNoticeBox* noticeBox() const { return _notice; }
    [[nodiscard]] PlayerHelpOverlay* helpOverlay() const { return _help; }
    [[nodiscard]] QWidget* miniView() const { return _mini; }
    [[nodiscard]] CaptionSetup* captions() const { return _captions.get(); }
    [[nodiscard]] int layoutPasses() const { return _layoutPasses; }
    [[nodiscard]] const AppEnv& edition() const { return _env; }

  signals:
    void bottomPanelHeightChanged(double height);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _buildLayers();
    void _buildControlsBar();
    void _layout();
    void _refresh();
    void _refreshNotice();
    void _syncControls();
    void _syncCursor();
    void _onTenMinutesReached();
    void _onApplicationState(Qt::ApplicationState state);
    void _onControllerChanged();
    void _initializeFitScreen();
    void _onTap();
    void _onDoubleTap(QPointF at);
    void _onHoldStart();
    void _onHoldEnd();
    void _onSelectPressed();
    bool _onBackPressed();
    bool _handleDesktopKeyEvent(QKeyEvent* event);
    void _closeNotice(const TunerStateValue& notice);
    void _gotoCloudStorageSettingPage();
    [[nodiscard]] double _aspect() const;
    host::VideoPlayerControllerPtr _makeController(const QString& url);
    std::shared_ptr<host::MpvPlayerController> _newController(const QString& url);

    ProviderScope& _scope;
    VideoPlayerScreenParams _params;
    VideoOutput _output;
    AppEnv _env;
    PlayerTimers& _timers;
    std::unique_ptr<PlaybackSession> _session;
    std::unique_ptr<PlayerControlsState> _controls;
    std::unique_ptr<ControlsPlayback> _controlsPlayback;
    std::unique_ptr<SeekPositions> _seekPositions;
    std::unique_ptr<QtPlayerWindow> _ownWindow;
    std::unique_ptr<PlayerFullScreen> _fullScreen;
    std::unique_ptr<PlayerVolume> _volume;
    std::unique_ptr<BufferingDelay> _bufferingDelay;
    std::unique_ptr<CaptionSetup> _captions;
    std::unique_ptr<CaptionPlayerLink> _captionLink;
    std::unique_ptr<ControllerCaptionFeed> _captionFeed;
    host::VideoPlayerController* _fedController = nullptr;
    std::shared_ptr<host::MpvPlayerController> _playerAhead;  // made while the tuner gets ready
    int _controllerValueListener = 0;
    QPointer<host::VideoPlayerController> _watchedController;
    std::pair<QSize, bool> _laidOutShape;
    std::unique_ptr<SwipeZapper> _zapper;
    QPointer<host::MpvVideoView> _view;
    QPointer<QWidget> _videoLayer;  // the view with its caption layer
    QPointer<QWidget> _stage;       // the player's area
    QPointer<TuningIndicator> _tuning;
    QPointer<QWidget> _autoLabel;
    QPointer<ui::LongPressHoldDetector> _hold;
    QPointer<QWidget> _gesture;
    QPointer<QWidget> _overlay;
    QPointer<QWidget> _bar;
    QPointer<PlayerControlsBar> _controlsBar;
    PlayerLikeState* _likes = nullptr;  // a child of the screen
    QPointer<PlayerLikeButton> _likeButton;
    QPointer<FitScreenSwitch> _fitSwitch;
    QPointer<TapActionIcon> _tapIcon;
    QPointer<TunerNoticeBox> _notice;
    QPointer<StreamRecoveringIndicator> _recovering;
    QPointer<BufferingIndicator> _buffering;
    QPointer<PlayerHelpOverlay> _help;
    QPointer<QWidget> _mini;
    QPointer<QWidget> _previousCard;
    QPointer<QWidget> _nextCard;
    QList<QMetaObject::Connection> _subscriptions;

    bool _mounted = true;
    bool _handedOverToMini = false;
    bool _isPinP = false;
    bool _holdSpeedActive = false;
    double _speedBeforeHold = 1.0;
    double _swipeOffset = 0;
    double _bottomPanelHeight = 0;
    double _screenWidth = 16;
    QPointF _miniOffset{10, 10};
    QPointF _lastDoubleTap;
    AutoMessage _autoMessage;
    ProgramExplanation _explanation;
    QString _explainedKey;
    QString _openedKey;
    int _layoutPasses = 0;
    // Live information (video_player_screen_live.cpp).
    void _connectLiveInfo();
    void _startUpdatePolling();
    void _disposeLiveInfo();
    std::unique_ptr<LiveInfoPoll> _livePoll;
    std::unique_ptr<RecordButtonController> _recordButton;
    QPointer<AutoMessageService> _autoMessageService;
    std::function<bool()> _likedProgramme;
    // The hand-over's side (video_player_screen_pinp.cpp).
    void _restoreFromSession();
    void _connectZapping();
    bool _isTogglingPinP = false;
    bool _closing = false;
    std::optional<PipButtonState> _lastPipButton;
};

}  // namespace korvane
