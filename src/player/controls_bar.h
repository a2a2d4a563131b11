#pragma once

// The player's controls layer over the video: window buttons at the top, the centre play
// button, and the bottom panel with the programme label, the position row, the live
// seek-bar header, the seek slider, the bar of menu buttons and the open menu. It reads
// the engine through ControlsPlayback and SeekPositions and reaches the screen through
// ControlsHooks; the like and record buttons and the volume control are the screen's
// widgets placed in its slots.

#include "app/focus/focus_node.h"
#include "core/state/provider_scope.h"
#include "playback/captions/subtitle_setting.h"
#include "player/controls_engine.h"
#include "player/controls_model.h"
#include "player/player_menus.h"
#include "player/seek_slider.h"
#include "player/settings_menu.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QPropertyAnimation;
class QVBoxLayout;

namespace korvane {

class CaptionSetup;
class ViewerCountGroup;

struct ControlsHooks {
    std::function<void()> close;         // closes the player
    std::function<void()> toMiniPlayer;  // default: a step of buttonToPipRequestProvider
    std::function<bool()> canPressMiniPip;
    std::function<void()> toggleFullscreen;
    std::function<void()> openHelp;
    std::function<void()> noteActivity;      // the controls' auto-hide starts again
    std::function<void()> scheduleAutoHide;  // after a menu change
    std::function<void()> toggleControls;
    std::function<CaptionSetup*()> captions;   // the screen's caption set-up, may be null
    std::function<qint64()> nowMs;             // wall clock (ms since the epoch)
    ThumbnailCache::AddressMapper mapAddress;  // through the local HLS proxy
    std::function<QUrl(const QUrl&)> signThumbnail;
};

// The viewer-count group: the record or live icon, the count ("-" without one), "viewer".
class ViewerCountGroup final : public QWidget {
    Q_OBJECT
  public:
    explicit ViewerCountGroup(QWidget* parent = nullptr);
    void set(std::optional<qint64> count, bool isRec);
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool isRec() const { return _isRec; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    std::optional<qint64> _count;
    bool _isRec = false;
};

class PlayerControlsBar final : public QWidget {
    Q_OBJECT
  public:
    PlayerControlsBar(ProviderScope& scope, ControlsPlayback* playback, SeekPositions* seek,
                      ControlsHooks hooks, QWidget* parent = nullptr);
    ~PlayerControlsBar() override;

    // ---- what the screen tells the bar ----
    void setMiniPlayer(bool mini);
    void setWindowFullScreen(bool fullScreen);
    void setProgrammeTexts(const ProgrammeTexts& texts);
    // The recording of the programme being watched runs (the viewer-count icon).
    void setRecordingThisProgramme(bool recording);
    // Slots for the screen's widgets (taken over; null empties the slot).
    void setLikeWidget(QWidget* w);
    void setRecordWidget(QWidget* w);
    void setVolumeWidget(QWidget* w);

    // ---- state ----
    [[nodiscard]] MenuState menuState() const { return _menuState; }
    void setMenuState(MenuState state);
    [[nodiscard]] StreamKind streamKind() const;
    [[nodiscard]] bool isDragging() const { return _dragging; }
    [[nodiscard]] int bottomPanelHeight() const;
    [[nodiscard]] int qualityIndex() const { return _qualityIndex; }
    [[nodiscard]] double playbackSpeed() const { return _playbackSpeed; }
    [[nodiscard]] bool highlightPlayback() const { return _highlight; }
    [[nodiscard]] SubtitleMode subtitleMode() const { return _subtitleMode; }
    [[nodiscard]] SubtitleMode textsuperMode() const { return _textsuperMode; }
    // A new session starts: the speed back to 1.
    void resetForNewSession();

    // ---- actions ----
    void togglePlay(bool desktopPath = true);
    void changePlaybackSpeed(double speed);
    void jumpBack(int seconds);
    void jumpToLive();
    void showVideoQualityActionSheet();
    void showAudioEsActionSheet();
    void showSubtitleActionSheet();
    void showTextSuperActionSheet();
    void showPlaybackSpeedActionSheet();
    void showHighlighPlaybackActionSheet();
    // Redraws everything from the current state.
    void rebuild();

    // ---- parts, for the screen's focus and for tests ----
    [[nodiscard]] PlayerSeekSlider* slider() const { return _slider; }
    [[nodiscard]] QWidget* bottomPanel() const { return _bottom; }
    [[nodiscard]] QWidget* centerButton() const { return _center; }
    [[nodiscard]] QWidget* topLeftGroup() const { return _topLeft; }
    [[nodiscard]] QWidget* topRightGroup() const { return _topRight; }
    [[nodiscard]] QWidget* miniPlayerButton() const { return _miniButton; }
    [[nodiscard]] QWidget* volumeSlot() const { return _volumeSlot; }
    [[nodiscard]] QWidget* programLabel() const { return _programLabel; }
    [[nodiscard]] QWidget* positionRow() const { return _positionRow; }
    [[nodiscard]] QLabel* positionText() const { return _positionText; }
    [[nodiscard]] QWidget* highlightChip() const { return _chip; }
    [[nodiscard]] QWidget* liveHeader() const { return _liveHeader; }
    [[nodiscard]] QLabel* behindText() const { return _behind; }
    [[nodiscard]] QWidget* backToLiveButton() const { return _backToLive; }
    [[nodiscard]] QWidget* jumpBackButton() const { return _jumpBackBtn; }
    [[nodiscard]] int jumpBackSeconds() const { return _jumpBackSeconds; }
    [[nodiscard]] ViewerCountGroup* liveViewerCount() const { return _liveCount; }
    [[nodiscard]] ViewerCountGroup* recViewerCount() const { return _recCount; }
    [[nodiscard]] QLabel* dragLabel() const { return _dragLabel; }
    [[nodiscard]] QWidget* settingsBar() const { return _settingsBar; }
    [[nodiscard]] QWidget* likeSlot() const { return _likeSlot; }
    [[nodiscard]] QWidget* fitScreenSwitch() const { return _fitSwitch; }
    [[nodiscard]] QWidget* recordSlot() const { return _recSlot; }
    [[nodiscard]] MenuTextButton* menuButton(BottomSetting which) const;
    [[nodiscard]] FocusNode* bottomSettingNode(BottomSetting which) const;
    [[nodiscard]] SettingsMenu* settingsMenu() const { return _settingsMenu; }
    [[nodiscard]] ProgramMenu* programMenu() const { return _programMenu; }
    [[nodiscard]] ChapterMenu* chapterMenu() const { return _chapterMenu; }
    // The sheet on screen, null when none is open.
    [[nodiscard]] ActionSheet* openSheet() const {
        return _sheet && !_sheet->isClosed() ? _sheet.data() : nullptr;
    }
    [[nodiscard]] ThumbnailCache& thumbnailCache() { return *_thumbs; }

  signals:
    // The bottom panel's height changed (the screen places things by it).
    void bottomPanelHeightChanged(int height);
    void menuStateChanged(MenuState state);
    // A drag of the seek slider began (true) or ended.
    void draggingChanged(bool dragging);

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _build();
    void _applyScale();
    void _rebuildMenu();
    void _updatePositionTexts();
    void _updateSlider();
    void _updateLiveHeader();
    void _layoutChildren();
    void _note();
    [[nodiscard]] bool _isLive() const;
    [[nodiscard]] bool _outside() const;
    [[nodiscard]] qint64 _now() const;
    [[nodiscard]] qint64 _behindEdgeMs() const;
    void _nativeSeek(int playerId, qint64 targetMs);
    void _openSheet(ActionSheet::Options options, std::function<void(int)> choose);
    void _chooseSubtitle(bool textsuper, SubtitleMode mode);
    void _pressSetting(int node);

    ProviderScope& _scope;
    QPointer<ControlsPlayback> _playback;
    QPointer<SeekPositions> _seek;
    ControlsHooks _hooks;
    std::unique_ptr<ThumbnailCache> _thumbs;

    MenuState _menuState = MenuState::none;
    bool _dragging = false;
    bool _mini = false;
    bool _windowFullScreen = false;
    bool _showLongDesc = false;
    bool _recordingThisProgramme = false;
    ProgrammeTexts _texts;
    int _qualityIndex = 1;
    double _playbackSpeed = 1.0;
    bool _highlight = false;
    SubtitleMode _subtitleMode = SubtitleMode::off;
    SubtitleMode _textsuperMode = SubtitleMode::off;
    int _jumpBackSeconds = 0;
    int _lastPanelHeight = -1;
    double _scale = -1;  // the size ratio the sizes were last worked out for
    bool _centerPlaced = false;
    QPointer<QPropertyAnimation> _centerMove;

    QWidget* _topLeft = nullptr;
    QWidget* _closeButton = nullptr;
    QWidget* _miniButton = nullptr;
    QWidget* _volumeSlot = nullptr;
    QWidget* _topRight = nullptr;
    QWidget* _leaveFullScreen = nullptr;
    QWidget* _center = nullptr;
    QWidget* _bottom = nullptr;
    QVBoxLayout* _bottomLayout = nullptr;
    QWidget* _programLabel = nullptr;
    QLabel* _titleLabel = nullptr;
    QLabel* _rangeLabel = nullptr;
    QWidget* _positionRow = nullptr;
    QLabel* _positionText = nullptr;
    QWidget* _chip = nullptr;
    ViewerCountGroup* _recCount = nullptr;
    QWidget* _liveGap = nullptr;
    QLabel* _dragLabel = nullptr;
    QWidget* _liveHeader = nullptr;
    QLabel* _behind = nullptr;
    QWidget* _backToLive = nullptr;
    QWidget* _jumpBackBtn = nullptr;
    ViewerCountGroup* _liveCount = nullptr;
    PlayerSeekSlider* _slider = nullptr;
    QWidget* _settingsBar = nullptr;
    QWidget* _likeSlot = nullptr;
    QWidget* _recSlot = nullptr;
    QMap<BottomSetting, MenuTextButton*> _menuButtons;
    QMap<BottomSetting, FocusNode*> _nodes;
    QWidget* _fitSwitch = nullptr;
    QWidget* _menuArea = nullptr;
    QVBoxLayout* _menuLayout = nullptr;
    QPointer<SettingsMenu> _settingsMenu;
    QPointer<ProgramMenu> _programMenu;
    QPointer<ChapterMenu> _chapterMenu;
    QPointer<ActionSheet> _sheet;
    QList<QMetaObject::Connection> _subs;
};

}  // namespace korvane
