/*
 * Runs the live player's repeating update cycle and works out the one-touch recording state. Each
 * cycle starts a walk over the tuners without waiting for it, then fetches the channel list,
 * refreshes the stored selection and the session's programme list, and compares the present event
 * id with the one read before the fetch. The walk asks one tuner at a time and publishes a single
 * decision at its end. Callbacks hold a QPointer to the poll and test whether the session is
 * mounted, since answers may arrive after the screen has closed.
 */
#include "playback/live_info_poll.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "playback/playback_session.h"
#include "playback/stream_address.h"
#include "store/channels/channel_helper.h"
#include "store/channels/channel_list_loader.h"
#include "store/store_providers.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace korvane {

using namespace dovur::v1;

namespace {

const QString kTag = QStringLiteral("_VideoPlayerScreenState");

// Gives nothing when the entry is missing or holds another type, so callers need no check of their
// own before reading the stream fields.
std::optional<VideoBroadcastProp> originOf(const QVariantMap& item) {
    const QVariant v = item.value(QStringLiteral("origin"));
    if (!v.isValid() || !v.canConvert<VideoBroadcastProp>()) return std::nullopt;
    return v.value<VideoBroadcastProp>();
}

}  // namespace

qint64 presentEventIdOf(const QVariantMap& item) {
    const auto origin = originOf(item);
    return origin ? static_cast<qint64>(origin->stream().krpresenteventid()) : 0;
}

// The order of the tests matters: without a recording tuner the stored item is ignored, and
// without an item or an origin there is nothing to compare, so only "running" is set. Example: an
// item for event 101 gives {true, true} while 101 is on air on its service, {false, false} once
// 102 is on air there, and {true, false} when another service is watched.
OneTouchRecordingState decideRecordingState(const std::optional<X_ScheduledRecordingItem>& item,
                                            bool someTunerRecording, const QVariantMap& current) {
    if (!someTunerRecording) return {false, false};
    if (!item) return {true, false};
    const auto origin = originOf(current);
    if (current.isEmpty() || !origin) return {true, false};
    const VideoKRStreamProp& s = origin->stream();
    if (item->serviceid() == s.krserviceid() && item->networkid() == s.krnetworkid() &&
        item->tsid() == s.krtsid()) {
        // The same service: this programme, or an earlier one whose recording still runs.
        if (item->eventid() == s.krpresenteventid()) return {true, true};
        return {false, false};
    }
    return {true, false};
}

LiveInfoPoll::LiveInfoPoll(ProviderScope& scope, PlaybackSession& session, Hooks hooks,
                           QObject* parent)
    : QObject(parent), _scope(scope), _session(session), _hooks(std::move(hooks)) {
    // The reader is shared with pending calls and can outlive this object, so its mounted test
    // goes through a QPointer and answers false once the poll is gone.
    QPointer<LiveInfoPoll> self(this);
    _reader = std::make_shared<ProviderStateReader>(
        scope, [self] { return self && self->_session.isMounted(); });
}

// The poll callback captures a plain this, so polling has to stop before the members go away.
LiveInfoPoll::~LiveInfoPoll() { _updatePoller.stopPolling(); }

OneTouchRecordingState LiveInfoPoll::recordingState() const {
    return _scope.read(oneTouchRecordingProvider).value();
}

void LiveInfoPoll::startUpdatePolling(std::chrono::milliseconds interval) {
    _updatePoller.startPolling(
        interval,
        [this](PollDone done) {
            // done is called when the cycle's future settles, which is what keeps cycles from
            // overlapping. runCycle() has already logged a failure by then, so good and bad cycles
            // report the same way.
            runCycle().whenDone(this, [done](const Future<void>&) { done(std::nullopt); });
        },
        [] { Logger::trace(QStringLiteral("ポーリングが中断されました"), kTag); });
}

void LiveInfoPoll::stopUpdatePolling() { _updatePoller.stopPolling(); }

Future<void> LiveInfoPoll::runCycle() {
    Future<void> cycle = makeReadyFuture();
    // _cycle() can throw before it has a future to return, for instance without a connected tuner.
    // Turning that into a failed future sends it through the same logging and cycleFinished() as a
    // later failure.
    try {
        cycle = _cycle();
    } catch (...) {
        cycle = makeFailedFuture<void>(std::current_exception());
    }
    QPointer<LiveInfoPoll> self(this);
    return cycle
        .onError([](std::exception_ptr error) {
            // The cycle ends here; the poll goes on with the next one.
            Logger::e(errorText(error) + QStringLiteral(", ") + QStringLiteral("update poll cycle"),
                      kTag);
        })
        .finally([self] {
            if (self) emit self->cycleFinished();
        });
}

// The recording walk is started first and not awaited, so it runs even when the device list is
// empty and the cycle then throws; in that case it publishes {false, false}.
Future<void> LiveInfoPoll::_cycle() {
    (void)updateRecordingState();
    const VideoInfoState info = _scope.read(videoInfoProvider).value();
    const QList<DiscoveredDevice> devices = _scope.read(connectedDevicesProvider).value();
    if (devices.isEmpty()) throw std::runtime_error("no connected tuner");
    const QString address = convertToConnectedKrUrl(devices, info.videoUrl);
    // Read before the fetch, because setProgramList() below may replace the current item; the
    // comparison at the end needs the old id.
    const qint64 before = presentEventIdOf(_session.currentItem());
    // Kept for the whole cycle, so the list is stored under the wave it was fetched for even if
    // videoInfoProvider changes meanwhile.
    const WaveSource wave = info.waveSource;
    auto failed = std::make_shared<bool>(false);
    QPointer<LiveInfoPoll> self(this);
    // A failed fetch becomes an empty list: the stored channels and the programme list stay as
    // they are, while the event comparison and the explanation hook still run.
    return store::fetchChannelList(address, _reader, wave, {}, true, true)
        .onError([failed](std::exception_ptr error) {
            Logger::e(QStringLiteral("channel list: %1").arg(errorText(error)), kTag);
            *failed = true;
            return QList<QVariantMap>{};
        })
        .then(this, [self, failed, before, wave](const QList<QVariantMap>& list) {
            if (!self) return;
            LiveInfoPoll& me = *self;
            if (!list.isEmpty()) {
                const QList<QVariantMap> saved = AppPreferences::instance().loadSavedViewChannels();
                // Without saved view channels the whole list counts as the selection.
                const QList<QVariantMap> selection =
                    saved.isEmpty() ? list : AppPreferences::selectViewChannels(list, saved);
                if (me._session.isMounted())
                    me._scope.read(getChannelListProvider(wave)).set(selection);
                if (!*failed) {
                    const QString key =
                        me._session.currentItem().value(QStringLiteral("key")).toString();
                    const QList<QVariantMap> rebuilt = store::buildSwipeChannelCandidates(
                        list, key.isEmpty() ? std::nullopt : std::optional<QString>(key), selection,
                        wave);
                    // An empty result would leave the player without programmes to move between,
                    // so the old list is kept.
                    if (!rebuilt.isEmpty()) me._session.setProgramList(rebuilt);
                }
            }
            const QVariantMap current = me._session.currentItem();
            // An item without an origin counts as id 0, so 0 before and 0 after gives no signal,
            // while 0 before and 102 after does.
            if (presentEventIdOf(current) != before && me._session.isMounted())
                emit me.programChanged(current);
            if (me._hooks.updateExplanation && me._session.isMounted())
                me._hooks.updateExplanation();
        });
}

Future<void> LiveInfoPoll::updateRecordingState() {
    if (!_session.isMounted()) return makeReadyFuture();
    // The callbacks share ownership of the walk, which keeps the device list, the position and the
    // promise alive between answers. The devices are a snapshot, so a change of the connected
    // tuners takes effect in the next walk.
    auto walk = std::make_shared<RecordingWalk>();
    walk->devices = _scope.read(connectedDevicesProvider).value();
    _askNextTuner(walk);
    return walk->done.future();
}

void LiveInfoPoll::_askNextTuner(const std::shared_ptr<RecordingWalk>& walk) {
    // Checked before each tuner: once the screen is gone the walk ends without publishing, but
    // still resolves its promise.
    if (!_session.isMounted()) {
        walk->done.resolve();
        return;
    }
    // Every tuner has been asked. walk->recording is true if at least one of them records; when
    // several returned an item, the last in list order is the one stored.
    if (walk->next >= walk->devices.size()) {
        const auto item = _scope.read(oneRecordItemProvider).value();
        _scope.read(oneTouchRecordingProvider)
            .set(decideRecordingState(item, walk->recording, _session.currentItem()));
        walk->done.resolve();
        return;
    }
    // The position moves on before the call is made, so a tuner that fails is not asked again in
    // this walk.
    const QString address = walk->devices[walk->next++].toHttpUrl();
    QPointer<LiveInfoPoll> self(this);
    // A failed call answers a non-zero result code and leaves this tuner out.
    callXSRGetRecordState(address, _reader)
        .then(this,
              [self, walk, address](const XSRGetRecordState& r) {
                  if (r.resultcode() == 0 && r.recordstate() == 1) walk->recording = true;
                  return callXSRBGetOtrInfo(address, self->_reader);
              })
        .then(this,
              [self](const XSRBGetOtrInfo& r) {
                  if (r.resultcode() == 0 && r.has_item())
                      self->_scope.read(oneRecordItemProvider).set(r.item());
              })
        .whenDone(nullptr, [self, walk](const Future<void>&) {
            if (self) {
                self->_askNextTuner(walk);
            } else {
                // The poll was destroyed during the call; resolving here keeps whoever waits on
                // the walk's future from waiting forever.
                walk->done.resolve();
            }
        });
}

}  // namespace korvane
