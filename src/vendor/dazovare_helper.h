#pragma once

// The points programme's missions, toast texts and the one reward sequence every mission
// caller follows: reserve a daily use, submit a signed claim, give the use back on any
// failure, and show a points toast.

#include "core/future.h"
#include "core/state/provider_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace korvane::vendor {

struct DazovareMission {
    QString actionId;
    QString title;
    QString description;
};

enum class DazovareMessage { missionClear };

inline const QString kMissionLikeProgram = QStringLiteral("LikeProgram");
inline const QString kMissionLikeProgramEngaged = QStringLiteral("likeProgramEngaged");
inline const QString kHeldPointsCapText =
    QStringLiteral("ポイントが上限に達しました。タリモで交換してから再開してください。");

[[nodiscard]] std::optional<DazovareMission> getDazovareMission(const QString& actionId);
// "<n>P GET!!    ミッションをクリアしました。"
[[nodiscard]] QString getDazovareMessage(DazovareMessage kind, int clearPoint = 5);

// What the points code shows; the widget layer installs the real one behind
// dazovareUiProvider. `context` is the screen that asked: a null or destroyed context shows
// nothing (the screen went away).
class DazovareUi {
  public:
    virtual ~DazovareUi() = default;
    // The user's consent to usage-data sending (the connection's activityLogProvider): no
    // like is sent without it.
    [[nodiscard]] virtual bool usageDataAgreed() const { return false; }
    // A top toast of the points style.
    virtual void showPointsToast(QObject* context, const QString& text) {
        (void)context;
        (void)text;
    }
    // A one-button message dialog, not awaited.
    virtual void showMessage(QObject* context, const QString& title, const QString& message) {
        (void)context;
        (void)title;
        (void)message;
    }
    // The registration-bonus dialog; completes when it closes.
    virtual Future<void> showTallymoBonusMessage(QObject* context) {
        (void)context;
        return makeReadyFuture();
    }
    // Opens the companion app; whether it opened.
    virtual Future<bool> launchTallymo(QObject* context) {
        (void)context;
        return makeReadyFuture(false);
    }
};

inline const Provider<DazovareUi> dazovareUiProvider{
    "dazovareUiProvider", [](ProviderScope&) { return std::make_unique<DazovareUi>(); }};

// The outcome of one reward: the claim's code (0, -1 to -4; -5 when the daily limiter
// refused or could not be read) and the toast text it calls for, if any.
struct RewardOutcome {
    int code = 0;
    std::optional<QString> message;
};
inline constexpr int kMissionLimitOver = -5;

// The reward sequence around one claim of `points` for mission `key`; log lines start with
// `logPrefix` ("[ContentHelper]", "[reserve_list]", "[_VideoPlayerScreenState]"). Does not
// check didActivateTallymo(): callers do, as the missions' conditions say. Never fails.
[[nodiscard]] Future<RewardOutcome> runDazovareReward(const QString& key, int points,
                                                      const QString& logPrefix);
// runDazovareReward, then the message as a points toast over `context` when it is still
// there; the message is dropped otherwise.
Future<RewardOutcome> rewardWithToast(ProviderScope& scope, const QString& key, int points,
                                      const QString& logPrefix, QPointer<QObject> context);

// The "likeProgramEngaged" reward of 10 points for a liked programme recorded by hand
// ("[ContentHelper]") or reserved ("[reserve_list]"): only while signed in.
Future<RewardOutcome> rewardEngagedMission(ProviderScope& scope, const QString& logPrefix,
                                           QPointer<QObject> context);

// The player's ten-minute mission: only for a liked programme while signed in; 10 points,
// 20 for a cloud recording. The toast goes over `context` while it lives, else it is kept as
// the watch timer's pending toast.
Future<void> runDazovareTenMinuteMission(ProviderScope& scope, bool liked, bool isLive,
                                         const QString& videoUrl, QPointer<QObject> context);

}  // namespace korvane::vendor
