#pragma once

// The caption pipeline of one player screen: the staged font, the engine, the tuner's
// serial, the display mode and the user's choices, the built-in sound player and the
// metadata bridge, set up when the screen starts and torn down in reverse when it goes.
// Any failure leaves the screen playing without captions, with a log line.

#include "host/captions/internal_sound_channel.h"
#include "host/captions/subtitle_engine.h"
#include "host/captions/subtitle_metadata_channel.h"
#include "playback/captions/internal_sound_player.h"
#include "playback/captions/subtitle_metadata_bridge.h"
#include "playback/captions/subtitle_setting.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace korvane {

class CaptionSetup final : public QObject {
    Q_OBJECT
  public:
    struct Dependencies {
        host::SubtitleMetadataChannel* metadata = nullptr;  // not owned
        host::InternalSoundChannel* sounds = nullptr;       // not owned
        std::shared_ptr<host::VosketaLibrary> library;      // null: the configured one
        bool tvEdition = false;
        bool live = true;
        double playbackSpeed = 1.0;
        // The screen still wants captions (checked after the font is staged).
        std::function<bool()> mounted = [] { return true; };
    };

    explicit CaptionSetup(Dependencies deps, QObject* parent = nullptr);
    ~CaptionSetup() override;

    // "_initSubtitle". Returns whether captions are live.
    bool init();
    // "_disposeSubtitle".
    void dispose();
    // "_applySubtitleSettingsToEngine".
    void applySettingsToEngine();
    void setModes(SubtitleMode subtitle, SubtitleMode textsuper);
    // A session start: the engine's display mode ("_subtitleDisplayMode").
    void setLive(bool live);

    // "_wrapWithSubtitleOverlay".
    [[nodiscard]] QWidget* wrapWithSubtitleOverlay(QWidget* video, QWidget* parent = nullptr);

    [[nodiscard]] host::SubtitleEngine* engine() const { return _engine.get(); }
    [[nodiscard]] SubtitleMetadataBridge* bridge() const { return _bridge.get(); }
    [[nodiscard]] InternalSoundPlayer* soundPlayer() const { return _soundPlayer.get(); }
    [[nodiscard]] SubtitleMode subtitleMode() const { return _subtitleMode; }
    [[nodiscard]] SubtitleMode textsuperMode() const { return _textsuperMode; }
    [[nodiscard]] QString stagedFont() const { return _stagedFont; }

  signals:
    // The engine exists now: views wrap themselves again so the caption layer shows.
    void captionsReady();

  private:
    Dependencies _deps;
    std::unique_ptr<host::SubtitleEngine> _engine;
    std::unique_ptr<SubtitleMetadataBridge> _bridge;
    std::unique_ptr<InternalSoundPlayer> _soundPlayer;
    QMetaObject::Connection _soundSub;
    SubtitleMode _subtitleMode = SubtitleMode::off;
    SubtitleMode _textsuperMode = SubtitleMode::off;
    QString _stagedFont;
};

}  // namespace korvane
