#pragma once

// The live player's one-touch record button: a press records the programme being watched
// on the tuner at once (a direct recording), stops that recording when it already runs, or,
// while another channel is recorded, offers to stop that recording and then records the
// programme being watched. The dialogs, the tuner requests and the rewards are the
// recording actions' (store/recordings); this keeps the screen's recording flags in step.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "player/player_menus.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvane {

class PlaybackSession;

class RecordButtonController final : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // Reads the tuners' recording state again (before a press acts).
        std::function<Future<void>()> refreshRecordingState;
        // The programme being watched is liked and the points app has been activated.
        std::function<bool()> likedProgramme;
    };

    // `context` is the widget the dialogs open over (the player screen).
    RecordButtonController(ProviderScope& scope, PlaybackSession& session, QWidget* context,
                           Hooks hooks, QObject* parent = nullptr);
    ~RecordButtonController() override;

    // The button for the controls bar's record place (made on first use; the bar owns it
    // once placed).
    [[nodiscard]] MenuIconButton* button();

    // "pushRecordButton".
    Future<void> pushRecordButton();

    // The record-request-busy flag: set from a press until its action has ended.
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool buttonEnabled() const;

  signals:
    void busyChanged(bool busy);

  private:
    void _setBusy(bool busy);
    void _syncButton();
    Future<void> _act();
    void _setFlags(bool running, bool thisProgramme);

    ProviderScope& _scope;
    PlaybackSession& _session;
    QPointer<QWidget> _context;
    Hooks _hooks;
    QPointer<MenuIconButton> _button;
    bool _busy = false;
};

}  // namespace korvane
