/*
 * Keeps the chosen audio index in selectedAudioProvider and passes changes to the host's stream
 * control; the stored index moves only after the host answers 0, except in initSetting, which
 * resets it without calling the host.
 */
#include "playback/stream_setting_controller.h"

#include "playback/playback_providers.h"

#include <QPointer>

namespace korvane {

void StreamControllerService::initSetting() { _scope.read(selectedAudioProvider).set(0); }

Future<int> StreamControllerService::setAudioTrack(int playerId, int trackIndex) {
    Promise<int> p;
    host::StreamControlMethods* channel = _scope.read(playbackHostProvider).value().streamControl;
    if (!channel) {
        p.resolve(-1);
        return p.future();
    }
    // The answer may come after the scope is gone, so the callback holds a guarded pointer and not
    // `this`; the promise resolves either way.
    QPointer<ProviderScope> scope(&_scope);
    channel->setAudioTrack(playerId, trackIndex, [p, scope, trackIndex](int code) {
        if (code == 0 && scope) scope->read(selectedAudioProvider).set(trackIndex);
        p.resolve(code);
    });
    return p.future();
}

void StreamControllerService::commitCurrentSetting(int playerId) {
    (void)setAudioTrack(playerId, getCurrentAudioTrackIndex());
}

QString StreamControllerService::getCurrentAudioName() const {
    // Any index other than 1 gets the first track's name.
    return getCurrentAudioTrackIndex() == 1 ? QStringLiteral("第２音声")
                                            : QStringLiteral("第１音声");
}

int StreamControllerService::getCurrentAudioTrackIndex() const {
    return _scope.read(selectedAudioProvider).value();
}

}  // namespace korvane
