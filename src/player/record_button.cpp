/*
 * Runs the one-touch record button. A press has the recording state refreshed, then starts
 * recording the programme on screen, stops the recording already made of it, or offers to stop
 * another channel's and start afterwards. pushRecordButton holds the busy flag around _act, whose
 * steps are chained futures, and successful steps write their outcome to
 * oneTouchRecordingProvider.
 */
#include "player/record_button.h"

#include "core/logger.h"
#include "core/providers.h"
#include "playback/live_info_poll.h"
#include "playback/on_air_event.h"
#include "playback/playback_session.h"
#include "playback/stream_address.h"
#include "player/dialog_action_ui.h"
#include "store/db/database_service.h"
#include "store/recordings/content_action_env.h"
#include "store/recordings/content_resume.h"
#include "store/recordings/recording_actions.h"
#include "store/store_providers.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "ui/icons.h"

namespace korvane {

using namespace dovur::v1;

namespace {

const QString kTag = QStringLiteral("_VideoPlayerScreenState");

// Chooses the channel list in which a recording's channel is looked up; an id other than 4, 6 or 7
// ends in TR.
WaveSource waveOfNetwork(qint64 networkId) {
    if (networkId == 4) return WaveSource::BS;
    if (networkId == 6 || networkId == 7) return WaveSource::CS;
    return WaveSource::TR;
}

}  // namespace

RecordButtonController::RecordButtonController(ProviderScope& scope, PlaybackSession& session,
                                               QWidget* context, Hooks hooks, QObject* parent)
    : QObject(parent),
      _scope(scope),
      _session(session),
      _context(context),
      _hooks(std::move(hooks)) {
    // The signal's value is ignored, because _syncButton weighs tuning and busy together from
    // their sources.
    connect(&_session, &PlaybackSession::tuningChanged, this, [this](bool) { _syncButton(); });
}

RecordButtonController::~RecordButtonController() = default;

// Built on the first request. Until then _syncButton has nothing to update, so the new button is
// brought in line with the current state here.
MenuIconButton* RecordButtonController::button() {
    if (!_button) {
        _button = new MenuIconButton(ui::assetFile(QStringLiteral("assets/icons/Rec.svg")),
                                     MenuState::rec, [this] { (void)pushRecordButton(); });
        _button->setObjectName(QStringLiteral("record-button"));
        _button->setToolTip(QStringLiteral("録画"));
        _syncButton();
    }
    return _button;
}

bool RecordButtonController::buttonEnabled() const { return !_busy && !_session.isTuning(); }

void RecordButtonController::_syncButton() {
    if (!_button) return;
    const bool enabled = buttonEnabled();
    _button->setEnabled(enabled);
    _button->setMenuEnabled(enabled);
    _button->setIconPath(ui::assetFile(enabled ? QStringLiteral("assets/icons/Rec.svg")
                                               : QStringLiteral("assets/icons/Rec_disable.svg")));
}

// A repeated value is dropped, and the button is already up to date when busyChanged listeners
// run.
void RecordButtonController::_setBusy(bool busy) {
    if (_busy == busy) return;
    _busy = busy;
    _syncButton();
    emit busyChanged(busy);
}

void RecordButtonController::_setFlags(bool running, bool thisProgramme) {
    _scope.read(oneTouchRecordingProvider).set(OneTouchRecordingState{running, thisProgramme});
}

Future<void> RecordButtonController::pushRecordButton() {
    // Recording needs live playback, and a press during a running one is ignored. Both cases
    // return a finished future, so a caller cannot tell them from a completed action.
    if (!_scope.read(videoInfoProvider).value().isLive || _busy) return makeReadyFuture();
    _setBusy(true);
    // The action may finish after the controller is gone, so the final step tests a guarded
    // pointer.
    QPointer<RecordButtonController> self(this);
    // The busy flag falls whatever happened, so the button is usable again.
    return _act().finally([self] {
        if (self) self->_setBusy(false);
    });
}

Future<void> RecordButtonController::_act() {
    // The flags may still be unknown (no check has answered yet) or old: the tuners are asked
    // again first, so a press always acts on what the tuner does now.
    Future<void> fresh =
        _hooks.refreshRecordingState ? _hooks.refreshRecordingState() : makeReadyFuture();
    QPointer<RecordButtonController> self(this);
    // A failed refresh is swallowed, and the press goes on with the flags as they stand.
    return fresh.onError([](std::exception_ptr) {}).then(this, [self]() -> Future<void> {
        RecordButtonController& me = *self;
        // Nothing else plays while the player records what it shows.
        auto ui = std::make_shared<DialogContentActionUi>(me._context);
        store::ContentActionEnv env;
        env.keepUi(ui);
        env.scope = &me._scope;
        QPointer<QWidget> context = me._context;
        // The check turns false once the widget is hidden or deleted; the guarded pointer makes
        // the second case testable.
        env.reader = std::make_shared<ProviderStateReader>(
            me._scope, [context] { return context && context->isVisible(); });
        // With the database closed, env.db keeps its default and the action goes on without it
        // being set.
        if (store::DatabaseService::instance().isOpen())
            env.db = &store::DatabaseService::instance().database();
        const VideoInfoState info = me._scope.read(videoInfoProvider).value();
        const QString liveUrl =
            convertToConnectedKrUrl(me._scope.read(connectedDevicesProvider).value(), info.liveUrl);
        // Item, address and like are read once and copied into the later steps, so a channel
        // change while a question is open does not alter what gets recorded.
        const QVariantMap current = me._session.currentItem();
        const bool liked = me._hooks.likedProgramme && me._hooks.likedProgramme();
        const OneTouchRecordingState state = me._scope.read(oneTouchRecordingProvider).value();

        // An unknown flag counts as not recording: with no value in running, the press starts a
        // recording.
        if (!state.running.value_or(false)) {
            return store::startRecording(env, current, liveUrl, liked, std::nullopt,
                                         DMS_X_SRS_CLASS_DIRECT)
                .then(&me, [self, ui](bool started) {
                    // The flags move only on success, so a start that returns false leaves them as
                    // they were. Holding ui in the capture keeps the dialogs' object alive until
                    // this point.
                    if (started) self->_setFlags(true, true);
                });
        }
        const auto item = me._scope.read(oneRecordItemProvider).value();
        // Something is said to be recording, so there must be an item to stop; one with an id
        // below 1 does not count, and the press ends with a log entry.
        if (!item || item->id() < 1) {
            Logger::e(QStringLiteral("[") + kTag +
                      QStringLiteral("] item is null or item.id <= 0, internal error"));
            return makeReadyFuture();
        }
        if (state.thisProgramme) {
            return store::stopRecording(env, *item, liveUrl).then(&me, [self, ui](bool stopped) {
                if (stopped) self->_setFlags(false, false);
            });
        }
        // Another channel records: offer to stop it, then record the programme being watched.
        const auto programme = me._scope.read(onAirEventProvider)
                                   .read({item->networkid(), item->serviceid(), item->tsid()});
        // These times and the channel below belong to the recording that would be stopped, not to
        // the programme on screen. They stay empty when no event or channel is found.
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        if (programme && programme->epgBase) {
            start = programme->epgBase->scheduledStartTime;
            end = programme->epgBase->scheduledEndTime;
        }
        std::optional<QVariantMap> channel;
        for (const QVariantMap& m :
             me._scope.read(getKRChannelListProvider(waveOfNetwork(item->networkid()))).value()) {
            // Both ids have to match; a service id alone is not taken as enough to name the
            // channel.
            if (m.value(QStringLiteral("service_id")).toLongLong() == item->serviceid() &&
                m.value(QStringLiteral("ts_id")).toLongLong() == item->tsid()) {
                channel = m;
                break;
            }
        }
        if (!me._context) return makeReadyFuture();
        return store::stopOtherChannelRecording(env, *item, start, end, channel, liveUrl)
            .then(&me, [self, ui, env, current, liveUrl, liked](bool stopped) -> Future<void> {
                // Tested again because the answer may come late: the user may have declined, or
                // the widget may have gone in the meantime.
                if (!stopped || !self->_context) return makeReadyFuture();
                // Cleared between the two steps, so that if the start below does not succeed the
                // flags already say that nothing is recording.
                self->_setFlags(false, false);
                return store::startRecording(env, current, liveUrl, liked,
                                             QStringLiteral("見ている番組を録画する"),
                                             DMS_X_SRS_CLASS_DIRECT)
                    .then(self.data(), [self, ui](bool started) {
                        if (started) self->_setFlags(true, true);
                    });
            });
    });
}

}  // namespace korvane
