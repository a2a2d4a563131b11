#pragma once

// The screen and the app state that every action on a recording works through.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "tuner/state_reader.h"

#include "dovur/v1/dovur.pb.h"

#include <QPointer>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::store {

// What the recording actions need of the calling screen: its dialogs, toasts and whether it
// is still shown. Screens implement it over the shared UI kit; every step after a wait asks
// `isShown` first.
class ContentActionUi {
  public:
    virtual ~ContentActionUi() = default;
    [[nodiscard]] virtual bool isShown() const = 0;
    // The shared two-button dialog ("キャンセル" and `confirmLabel`); true when confirmed.
    virtual Future<bool> confirm(const QString& title, const QString& confirmLabel,
                                 bool alertStyle) = 0;
    virtual void toast(const QString& text) = 0;
    // The waiting dialog, shown for `ms`.
    virtual Future<void> wait(const QString& title, qint64 ms) = 0;
    // Stops whatever the player shows, saving its resume position.
    virtual Future<void> stopPlaying() = 0;
    // The screen's context for the request wrappers' failure toasts.
    [[nodiscard]] virtual UiContext context() const = 0;
    // The two-button dialog with a body; `onConfirm` runs while the dialog stays open, and
    // the future completes once the dialog has closed: true when confirmed. `alertStyle`
    // gives the confirm button the error colour of a destructive action.
    virtual Future<bool> confirmAction(const QString& title, const QString& body,
                                       const QString& confirmLabel,
                                       std::function<Future<void>()> onConfirm,
                                       bool alertStyle) = 0;
    // The error-table entry of a code (getErr), until closed.
    virtual Future<void> showError(std::int64_t code) = 0;
    // A one-button dialog, until closed.
    virtual Future<void> inform(const QString& title, const QString& button) = 0;
};

using CloudPlanCheck = std::function<Future<bool>(const QString& userId)>;

// The plan check every new env starts with. The vendor's client sits above the store, so the
// composition root installs it here once at start-up.
inline CloudPlanCheck& defaultCloudPlanActive() {
    static CloudPlanCheck check;
    return check;
}

// What a started recording of a liked programme earns when the env names nothing of its own
// (the points reward): the vendor's client sits above the store, so the composition root
// installs it once at start-up. `context` is the screen that started the recording.
using LikedRecordingReward = std::function<void(ProviderScope& scope, UiContext context)>;
inline LikedRecordingReward& defaultLikedProgrammeRecorded() {
    static LikedRecordingReward reward;
    return reward;
}

// The reservation list reload of the schedule operations, which sit above the store: it
// publishes the list and the recording in progress, and answers the list (none when it was
// not read). The composition root installs it once at start-up.
using ReservationReload =
    std::function<Future<std::optional<QList<dovur::v1::X_ScheduledRecordingItem>>>(
        ProviderScope& scope, const StateReaderPtr& reader, const QString& address)>;
inline ReservationReload& defaultReservationReload() {
    static ReservationReload reload;
    return reload;
}

// The stop of a running recording through the schedule operations, which sit above the
// store: the reservation is deleted on the tuner, the list reloaded and what still names it
// cleared; the answer is the tuner's result code. The composition root installs it once at
// start-up.
using ReservationDelete = std::function<Future<qint64>(
    ProviderScope& scope, const StateReaderPtr& reader, const QString& address, std::uint32_t id)>;
inline ReservationDelete& defaultReservationDelete() {
    static ReservationDelete remove;
    return remove;
}

// Where the actions read and write app state: the provider scope, the tuner reader and the
// database.
struct ContentActionEnv {
    ContentActionUi* ui = nullptr;
    // Set by `keepUi`: holds `ui` for as long as any step of an action holds this environment.
    std::shared_ptr<ContentActionUi> uiKeeper;
    // Shows the action's dialogs through `owned`, kept alive by every copy of this
    // environment: a tuner's answer can come after the dialog that asked for it, and the
    // screen it was on, are gone.
    void keepUi(std::shared_ptr<ContentActionUi> owned) {
        ui = owned.get();
        uiKeeper = std::move(owned);
    }
    // Read again by the steps that run after a tuner's answer: by then the scope may be gone
    // (the app reset), and such a step does nothing to it.
    QPointer<ProviderScope> scope;
    StateReaderPtr reader;
    SQLite::Database* db = nullptr;
    // The cloud account's plan check (the vendor's web service): true while the user's plan
    // (free or paid) allows cloud recording. Without one, cloud recording counts as ended.
    CloudPlanCheck cloudPlanActive = defaultCloudPlanActive();
    // Publishes the reservations after a recording started; without one the list is only
    // read, for the check before a retry.
    ReservationReload reloadReservations = defaultReservationReload();
    // Stops a running recording; without one only the tuner's reservation is deleted, and the
    // reservation list learns of it at its next reload.
    ReservationDelete deleteReservation = defaultReservationDelete();
    // Runs after a recording of a liked programme started (the points award).
    std::function<void()> onLikedProgrammeRecorded;
};

// Whether the action's scope is still there to be changed.
[[nodiscard]] inline bool scopeAlive(const ContentActionEnv& env) {
    return env.scope && !env.scope->isDisposed();
}

}  // namespace korvane::store
