/*
 * Supplies the mission texts and pays points for missions within their daily limit.
 * runDazovareReward is the core: it reserves a use, sends the claim and gives the use back when
 * the claim fails. The functions after it add the activation check, the number of points and the
 * display of the message. Their continuations hold guarded pointers, because the scope or the view
 * can disappear while a claim is under way.
 */
#include "vendor/dazovare_helper.h"

#include "core/logger.h"
#include "vendor/daily_operation_limiter.h"
#include "vendor/vendor_providers.h"
#include "vendor/zeradeve_zudud.h"

namespace korvane::vendor {

// An id that matches neither mission gives an empty optional, which callers must check before
// using the texts.
std::optional<DazovareMission> getDazovareMission(const QString& actionId) {
    if (actionId == kMissionLikeProgram) {
        return DazovareMission{
            kMissionLikeProgram, QStringLiteral("番組に Good !! しよう"),
            QStringLiteral("面白そうな番組や、観てよかった番組に Good !! してみよう。 "
                           "「Good !!」は、サブメニューや視聴画面から簡単にできます。") +
                QStringLiteral("\n\n") +
                QStringLiteral(
                    "お気に入りの番組をどんどん Good !! して、テレビ時間をもっと楽しもう！")};
    }
    if (actionId == kMissionLikeProgramEngaged) {
        // The text promises 10 extra points for cloud playback; runDazovareTenMinuteMission has to
        // keep paying that difference.
        return DazovareMission{
            kMissionLikeProgramEngaged, QStringLiteral("Good !! した番組を見たり、録画しよう"),
            QStringLiteral("番組に Good !! したら、いろんな方法で楽しもう。") +
                QStringLiteral("\n\n") + QStringLiteral("・ライブ番組を10分以上視聴") +
                QStringLiteral("\n・手動で録画") + QStringLiteral("\n・予約録画を登録") +
                QStringLiteral("\n・録画番組を10分以上再生") +
                QStringLiteral("\n・クラウドに保存した番組を再生すると +10POINT") +
                QStringLiteral("\n\n") +
                QStringLiteral("たくさん視聴・録画してポイントを貯めよう！")};
    }
    return std::nullopt;
}

QString getDazovareMessage(DazovareMessage kind, int clearPoint) {
    switch (kind) {
        case DazovareMessage::missionClear:
            return QString::number(clearPoint) +
                   QStringLiteral("P GET!!    ミッションをクリアしました。");
    }
    // Reached for a value outside the switch and gives a null string.
    return {};
}

Future<RewardOutcome> runDazovareReward(const QString& key, int points, const QString& logPrefix) {
    bool reserved = false;
    try {
        // The use is taken before the claim is sent, since the claim finishes later: with one use
        // left, two rewards started together would otherwise both claim.
        reserved = DailyOperationLimiter::tryPerform(key);
    } catch (const std::exception& e) {
        // Unreadable counts are answered like a reached limit, so nothing is paid; the log line
        // tells the two apart. No rollback is needed, because the exception comes before a use is
        // saved.
        Logger::e(logPrefix + QStringLiteral(" daily counts unreadable: ") +
                  QString::fromUtf8(e.what()));
        return makeReadyFuture(RewardOutcome{kMissionLimitOver, std::nullopt});
    }
    if (!reserved) {
        Logger::e(logPrefix + QStringLiteral(" missionLimitOver"));
        return makeReadyFuture(RewardOutcome{kMissionLimitOver, std::nullopt});
    }
    // The error handler stands before the continuation, so a failed request arrives there as an
    // ordinary code and takes the same rollback path as a refused claim.
    return ZeradeveZudud::notifyPointRightsFromDovApp(QString::number(points), key)
        .onError([](std::exception_ptr) { return claimcode::failed; })
        .then([key, points, logPrefix](int code) {
            if (code == claimcode::ok)
                return RewardOutcome{code,
                                     getDazovareMessage(DazovareMessage::missionClear, points)};
            // A failed claim never costs a daily use.
            try {
                // Caught here because an exception leaving the continuation would fail the future
                // and hide the claim's code from the caller.
                DailyOperationLimiter::rollback(key);
            } catch (const std::exception& e) {
                Logger::e(logPrefix + QStringLiteral(" daily counts unreadable: ") +
                          QString::fromUtf8(e.what()));
            }
            Logger::e(logPrefix + QStringLiteral(" failSendPoint"));
            // The one failure with a text for the user; the others return just their code.
            if (code == claimcode::heldPointsCap) return RewardOutcome{code, kHeldPointsCapText};
            return RewardOutcome{code, std::nullopt};
        });
}

Future<RewardOutcome> rewardWithToast(ProviderScope& scope, const QString& key, int points,
                                      const QString& logPrefix, QPointer<QObject> context) {
    QPointer<ProviderScope> guard(&scope);
    return runDazovareReward(key, points, logPrefix).then([guard, context](const RewardOutcome& r) {
        // The view, the scope and its disposed state are checked when the reply arrives, not when
        // the claim starts. If one of them is gone the toast is dropped, but the outcome still
        // reaches the caller.
        if (r.message && context && guard && !guard->isDisposed())
            guard->read(dazovareUiProvider).showPointsToast(context.data(), *r.message);
        return r;
    });
}

Future<RewardOutcome> rewardEngagedMission(ProviderScope& scope, const QString& logPrefix,
                                           QPointer<QObject> context) {
    // Tested before the reservation, so a user without activation loses no daily use.
    if (!ZeradeveZudud::didActivateTallymo())
        return makeReadyFuture(RewardOutcome{claimcode::notSignedIn, std::nullopt});
    return rewardWithToast(scope, kMissionLikeProgramEngaged, 10, logPrefix, std::move(context));
}

Future<void> runDazovareTenMinuteMission(ProviderScope& scope, bool liked, bool isLive,
                                         const QString& videoUrl, QPointer<QObject> context) {
    // Also ahead of the reservation: a programme that was not liked ends here with nothing counted
    // or logged.
    if (!liked || !ZeradeveZudud::didActivateTallymo()) return makeReadyFuture();
    const bool cloud = videoUrl.contains(QLatin1String("cloudrec"));
    // Live is decided first, so a live address containing "cloudrec" still earns 10. A cloud
    // recording earns 20, the usual 10 plus the 10 announced in the mission text.
    const int points = isLive ? 10 : (cloud ? 20 : 10);
    QPointer<ProviderScope> guard(&scope);
    return runDazovareReward(kMissionLikeProgramEngaged, points,
                             QStringLiteral("[_VideoPlayerScreenState]"))
        .then([guard, context](const RewardOutcome& r) {
            // Without a message there is nothing to show: a reached limit and most failed claims
            // end here.
            if (!r.message || !guard || guard->isDisposed()) return;
            if (context) {
                guard->read(dazovareUiProvider).showPointsToast(context.data(), *r.message);
            } else {
                // The view may have closed during the claim; the message is then handed over as a
                // pending toast, where rewardWithToast would drop it.
                guard->read(dazovareWatchTimerProvider).setPendingToast(*r.message);
            }
        });
}

}  // namespace korvane::vendor
