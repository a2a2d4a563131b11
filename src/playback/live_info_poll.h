#pragma once

// The live player's 3 s update poll: the one-touch recording state of every connected
// tuner, the channel list and the programme list of the wave, a notice when the programme
// on air on the channel being watched changes, and the explanation texts. A cycle starts
// 3 s after the previous one started (at once when it took longer); cycles never overlap.

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/state/provider_scope.h"
#include "tuner/polling_service.h"
#include "tuner/state_reader.h"

#include "dovur/v1/dovur.pb.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class PlaybackSession;

// Whether a one-touch recording runs on a connected tuner, and whether it records the
// programme being watched. `running` is unknown until the tuners have been asked once.
struct OneTouchRecordingState {
    std::optional<bool> running;
    bool thisProgramme = false;
    friend bool operator==(const OneTouchRecordingState&, const OneTouchRecordingState&) = default;
};

// The live player's recording state (the record button and the like rewards read it).
inline const StateProvider<OneTouchRecordingState> oneTouchRecordingProvider{
    "oneTouchRecordingProvider", {}};

// The present event id of a channel map's broadcast origin; 0 without one.
[[nodiscard]] qint64 presentEventIdOf(const QVariantMap& item);

// The decision from what the tuners answered: the running one-touch item (if any), whether
// any tuner records, and the channel being watched.
[[nodiscard]] OneTouchRecordingState decideRecordingState(
    const std::optional<dovur::v1::X_ScheduledRecordingItem>& item, bool someTunerRecording,
    const QVariantMap& current);

class LiveInfoPoll final : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kInterval{3'000};

    struct Hooks {
        // The explanation texts of the screen (run without waiting).
        std::function<void()> updateExplanation;
    };

    LiveInfoPoll(ProviderScope& scope, PlaybackSession& session, Hooks hooks = {},
                 QObject* parent = nullptr);
    ~LiveInfoPoll() override;

    // "_startUpdatePolling": the first cycle runs at once; nothing while the poll runs.
    void startUpdatePolling(std::chrono::milliseconds interval = kInterval);
    void stopUpdatePolling();
    [[nodiscard]] bool isPolling() const { return _updatePoller.isPolling(); }
    [[nodiscard]] PollingService& poller() { return _updatePoller; }

    // One cycle, as the poll runs it; done once its channel-list step has ended.
    Future<void> runCycle();
    // Asks every connected tuner in list order and publishes the decision; done when it is
    // published (at once once the screen is gone).
    Future<void> updateRecordingState();

    [[nodiscard]] OneTouchRecordingState recordingState() const;

  signals:
    // The programme on air on the channel being watched changed during a cycle.
    void programChanged(const QVariantMap& item);
    // A cycle ended (also a failed one).
    void cycleFinished();

  private:
    struct RecordingWalk {
        QList<DiscoveredDevice> devices;
        qsizetype next = 0;
        bool recording = false;
        Promise<void> done;
    };
    Future<void> _cycle();
    void _askNextTuner(const std::shared_ptr<RecordingWalk>& walk);

    ProviderScope& _scope;
    PlaybackSession& _session;
    Hooks _hooks;
    StateReaderPtr _reader;
    PollingService _updatePoller{QStringLiteral("PollingService")};
};

}  // namespace korvane
