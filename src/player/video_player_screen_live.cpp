// The player screen's live information: the 3 s update poll of live playback, the
// recording state it keeps for the record button, and the tuner's automatic message.

#include "core/providers.h"
#include "playback/auto_message.h"
#include "playback/live_info_poll.h"
#include "playback/playback_session.h"
#include "playback/stream_address.h"
#include "player/player_like_button.h"
#include "player/record_button.h"
#include "player/swipe_zapping.h"
#include "player/video_player_screen.h"
#include "tuner/tuner_providers.h"
#include "vendor/zeradeve_zudud.h"

#include <QUrl>

namespace korvane {

void VideoPlayerScreen::_connectLiveInfo() {
    LiveInfoPoll::Hooks hooks;
    hooks.updateExplanation = [this] { updateExplanation(); };
    _livePoll = std::make_unique<LiveInfoPoll>(_scope, *_session, hooks);
    // A new screen does not know yet what the tuners record.
    _scope.read(oneTouchRecordingProvider).set({});

    RecordButtonController::Hooks record;
    record.refreshRecordingState = [this] { return _livePoll->updateRecordingState(); };
    // A recording of a liked programme earns the points mission once the points app runs.
    record.likedProgramme = [this] {
        if (_likedProgramme) return _likedProgramme();
        const auto& pair = _likes->likePair();
        return pair && pair->liked && vendor::ZeradeveZudud::didActivateTallymo();
    };
    _recordButton = std::make_unique<RecordButtonController>(_scope, *_session, this, record);
    if (_controlsBar) _controlsBar->setRecordWidget(_recordButton->button());

    _subscriptions.append(
        _scope.read(autoMessage).watch(this, [this](const std::optional<AutoMessageInfo>& info) {
            AutoMessage shown;
            if (info) {
                shown.enabled = info->enabled;
                shown.text = info->text;
                shown.alignment = info->alignment;
            }
            setAutoMessage(shown);
        }));
    // Every player that has started shows the message; a zap hides it until the next one.
    connect(_session.get(), &PlaybackSession::playerInitialized, this, [this] {
        enableAutoMessage(true);
        if (!_scope.read(videoInfoProvider).value().isLive) (void)_livePoll->updateRecordingState();
    });
    connect(_zapper.get(), &SwipeZapper::aboutToSwitch, this, [this] { enableAutoMessage(false); });
    connect(_session.get(), &PlaybackSession::tuningChanged, this, [this](bool tuning) {
        if (tuning && _scope.read(videoInfoProvider).value().isLive)
            (void)_livePoll->updateRecordingState();
    });
}

void VideoPlayerScreen::_startUpdatePolling() {
    if (!_mounted || !_scope.read(videoInfoProvider).value().isLive) return;
    _livePoll->startUpdatePolling();
    // A screen back from the mini player asks at once.
    (void)_livePoll->updateRecordingState();
}

void VideoPlayerScreen::enableAutoMessage(bool enable) {
    if (!enable) {
        if (_autoMessageService) _autoMessageService->stop();
        update();
        return;
    }
    if (_autoMessageService) {
        _autoMessageService->stop();
    } else {
        QUrl uri(getCurrentTunerUri(_scope.read(connectedDevicesProvider).value()));
        if (uri.isEmpty()) return;
        uri.setScheme(QStringLiteral("https"));
        _autoMessageService = &_scope.read(korvane::autoMessageService, uri.toString());
    }
    _autoMessageService->start();
    update();
}

void VideoPlayerScreen::_disposeLiveInfo() {
    if (_livePoll) _livePoll->stopUpdatePolling();
    // In the mini window the message goes on; the mini player's close stops it.
    if (_autoMessageService && !_handedOverToMini) _autoMessageService->stop();
    _autoMessageService = nullptr;
    _recordButton.reset();
    _livePoll.reset();
}

}  // namespace korvane
