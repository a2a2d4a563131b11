/*
 * Watches the stream that the mini player keeps playing and closes it when it cannot go on.
 * start() subscribes to the cloud download flow, the content list, the tuner connection, the
 * controller and the video events. Trouble that must end playback goes to stopPinpForErr, which
 * posts an error for the dialog and then runs stopPinpPlay. A controller error takes a detour: it
 * is emitted as a video event and comes back through _onVideoEvent, which decides whether to stop.
 */
#include "player/mini_supervision.h"

#include "connection/connection_providers.h"
#include "core/logger.h"
#include "playback/player_helpers.h"
#include "playback/video_error.h"
#include "playback/video_info_state.h"
#include "player/player_overlay.h"
#include "store/db/database_service.h"
#include "store/recordings/content_action_env.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"

#include <QPointer>

namespace korvane {

namespace {

// Starts the write without waiting for it and drops a failure, so closing the player does not
// depend on the result. With the database closed nothing is saved.
void saveResume(ProviderScope& scope, qint64 contentId, qint64 positionMs) {
    auto& db = store::DatabaseService::instance();
    if (!db.isOpen()) return;
    store::ContentActionEnv env;
    env.scope = &scope;
    env.reader = std::make_shared<ProviderStateReader>(scope);
    env.db = &db.database();
    (void)store::saveResumeOffsetFromPos(env, QString::number(contentId),
                                         scope.read(oneRecordItemProvider).value(),
                                         std::chrono::milliseconds(positionMs), false)
        .onError([](std::exception_ptr) {});
}

// The result points into the list passed in, so it must not be kept longer than that list. The
// first match wins; nullptr means no entry has the key.
const QVariantMap* findByKey(const QList<QVariantMap>& list, qint64 key) {
    for (const auto& m : list) {
        // A map without a usable key is not the one playing.
        try {
            if (store::ContentWrapper(m).key() == key) return &m;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

}  // namespace

// Works on copies of the overlay state and the video info taken before anything changes, since the
// content id, the controller and onClosed are needed while both are being reset. The returned
// future completes once the overlay is closed and onClosed has run.
Future<void> stopPinpPlay(ProviderScope& scope) {
    auto& overlay = scope.read(playerOverlayProvider);
    const PlayerOverlayState state = overlay.value();
    auto& info = scope.read(videoInfoProvider);
    const VideoInfoState current = info.value();
    const bool hasContent = state.session && state.session->contentId.has_value();
    const qint64 contentId = hasContent ? state.session->contentId.value() : 0;
    scope.read(abortTuneProvider).set(true);
    scope.read(isVideoPlayingProvider).set(false);
    if (state.controller && !current.isLive && hasContent) {
        // The position has to be read before closeAndDispose below. At 90000 ms it is saved as the
        // resume point; at 0 nothing is written, so a recording closed before it got going does
        // not overwrite an earlier offset.
        const qint64 position = state.controller->value().positionMs;
        if (position > 0) saveResume(scope, contentId, position);
    }
    info.set(closedVideoInfo(current));
    std::function<void()> onClosed = state.onClosed;
    return overlay.closeAndDispose().then([onClosed] {
        if (onClosed) onClosed();
    });
}

// The error is posted before the closing starts, and the caller gets no future to wait on.
void stopPinpForErr(ProviderScope& scope, quint32 code) {
    scope.read(dialogEventProvider).set(GlobalDialogEvent{code});
    (void)stopPinpPlay(scope);
}

MiniPlayerSupervision::MiniPlayerSupervision(ProviderScope& scope, QObject* parent)
    : QObject(parent), _scope(scope) {}

MiniPlayerSupervision::~MiniPlayerSupervision() { stop(); }

void MiniPlayerSupervision::start() {
    // Dropping the earlier subscriptions first means a second start() does not make each handler
    // run twice.
    stop();
    _active = true;
    // The host's segment reports are the player screen's watch (a heartbeat reply the proxy
    // forwards counts there too); the mini player watches its controller instead.
    _scope.read(videoStreamStateNotifyProvider).stop();
    _connections.append(
        _scope.read(dovCloudDownloadFlowProvider).listen(this, [this](bool, bool flowing) {
            if (!flowing) stopPinpForErr(_scope, kErrCloudRecDownloadOver);
        }));
    _connections.append(_scope.read(contentListProvider)
                            .listen(this, [this](const QList<QVariantMap>& previous,
                                                 const QList<QVariantMap>& next) {
                                _onContentList(previous, next);
                            }));
    _connections.append(
        _scope.read(krConnectionStateProvider)
            .listen(this, [this](KrConnectionState previous, KrConnectionState next) {
                // Only the step into standby counts: connected to standby stops playback, standby
                // reported again does not.
                if (next != previous && next == KrConnectionState::standby)
                    stopPinpForErr(_scope, kErrTunerDisconnected);
            }));
    // The desktop has no system picture-in-picture whose events would be watched here.
    if (host::VideoPlayerControllerPtr c = _scope.read(playerOverlayProvider).value().controller) {
        // The listener is tied to the controller the overlay holds at this moment. If the overlay
        // gets another one later, start() has to run again for its errors to be heard.
        _vpc = std::make_unique<VideoPlayerControllerListner>(QStringLiteral("VPC"), c);
        _vpc->addListener([this] { _onControllerValue(); });
    }
    auto& events = _scope.read(videoEventProvider);
    _connections.append(connect(&events, &NotifierBase::changed, this, [this] {
        _onVideoEvent(_scope.read(videoEventProvider).value());
    }));
}

void MiniPlayerSupervision::stop() {
    _active = false;
    for (const auto& c : _connections) disconnect(c);
    _connections.clear();
    _vpc.reset();
}

void MiniPlayerSupervision::_onControllerValue() {
    const host::VideoPlayerControllerPtr c = _scope.read(playerOverlayProvider).value().controller;
    if (!c) {
        Logger::e(QStringLiteral("controller is null"), QStringLiteral("player"));
        return;
    }
    const auto& value = c->value();
    // Ordinary value changes, those without an error description, end here.
    if (!value.errorDescription) return;
    Logger::trace(QStringLiteral("set videoEventProvider"), QStringLiteral("recovery"));
    _scope.read(videoEventProvider)
        .emitEvent(VideoEvent::videoError(classifyVideoError(value.errorDescription),
                                          value.errorDescription));
}

void MiniPlayerSupervision::_onVideoEvent(const std::optional<VideoEvent>& next) {
    // A failed seek does not end playback, so it is left out along with events that are no errors.
    if (!next || !next->isError() || next->category() == VideoErrorCategory::seekError) return;
    Logger::trace(QStringLiteral("VideoErrorOccurred, try to restart"), QStringLiteral("recovery"));
    const auto& session = _scope.read(playerOverlayProvider).value().session;
    // A live channel plays on: its stream recovers by itself.
    if (!session || !session->isLive) stopPinpForErr(_scope, kErrPlayerVideoErrOccurred);
}

// Acts only when the rating of the recording being chased differs between the old and the new
// list. An entry missing from either list gives nothing to compare and stops nothing. After a
// change the parental lock decides, so a new rating that is still allowed lets playback go on.
void MiniPlayerSupervision::_onContentList(const QList<QVariantMap>& previous,
                                           const QList<QVariantMap>& next) {
    const auto& session = _scope.read(playerOverlayProvider).value().session;
    if (!session || !session->isChaseVod || !session->contentId) return;
    const QVariantMap* before = findByKey(previous, *session->contentId);
    const QVariantMap* after = findByKey(next, *session->contentId);
    if (!before || !after) return;
    if (store::ContentWrapper(*before).rating() == store::ContentWrapper(*after).rating()) return;
    if (ParentalLockHelper::instance().canPlayThisContents(*after) !=
        ParentalLockCheck::canPlayContents)
        stopPinpForErr(_scope, kErrParentalRestricted);
}

}  // namespace korvane
