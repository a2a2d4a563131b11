/*
 * Carries out what the user asks of recordings on the tuner: stop, protect, delete, and record the
 * programme on air. Each action is a chain of futures that asks through env.ui, calls the tuner,
 * and changes the content list only after the tuner accepted. The screen or the scope can go
 * between two links, so later links test shown or scopeAlive again. Runs over several recordings
 * go one at a time by recursion and share an object that gathers their list changes. Starting a
 * recording first checks the storage, then runs its attempts through a retry plan inside the
 * dialog.
 */
#include "store/recordings/recording_actions.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "store/channels/channel_helper.h"
#include "store/db/map_value.h"
#include "store/recordings/content.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/own_content_deletes.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/retry.h"
#include "tuner/tuner_providers.h"

#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace korvane::store {

using namespace dovur::v1;

namespace {

const QString kTag = QStringLiteral("ContentHelper");
const QString kStopFailed = QStringLiteral("録画停止に失敗しました");

QString ownerUrl(const QVariantMap& map) {
    return map.value(QStringLiteral("owner_url")).toString();
}

ContentListNotifier& contentList(ProviderScope& scope) { return scope.read(contentListProvider); }

// Flips the protection of a listed map after the tuner accepted it; the list is left alone
// when the scope went meanwhile.
QVariantMap flipProtection(const ContentActionEnv& env, QVariantMap map) {
    // The flag is turned over, not set, so the map must still hold the state from before the
    // tuner's call. The isProtected entry is then copied from the origin, which keeps the two in
    // step.
    if (auto* o = mutableContentOrigin(map)) {
        o->set_krprotection(!o->krprotection());
        map.insert(QStringLiteral("isProtected"), o->krprotection());
    }
    if (scopeAlive(env)) contentList(*env.scope).mergeList({map});
    return map;
}

// Also false for an env without a ui, so code behind a true result may use env.ui.
bool shown(const ContentActionEnv& env) { return env.ui && env.ui->isShown(); }

}  // namespace

// Stops a recording by deleting its schedule on the tuner, and resolves true only for result code
// 0. The schedule is deleted through env.deleteReservation when one is installed, else by the
// direct call, whose code is widened to qint64 so that both ways give the same type of future.
Future<bool> _stopRecordingProgramForItem(const ContentActionEnv& env, const QString& address,
                                          const X_ScheduledRecordingItem& item) {
    if (item.id() < 1) {
        Logger::e(QStringLiteral("[ContentHelper] internal error (item.id <= 0)"));
        return makeReadyFuture(false);
    }
    const std::uint32_t id = item.id();
    // The installed deleteReservation takes the scope by reference, so without a living scope the
    // stop ends here. The direct call needs no scope and goes on.
    if (env.deleteReservation && !scopeAlive(env)) return makeReadyFuture(false);
    Future<qint64> deleted = env.deleteReservation
                                 ? env.deleteReservation(*env.scope, env.reader, address, id)
                                 : callXSRDeleteRecordSchedule(address, env.reader, id)
                                       .then([](const XSRDeleteRecordSchedule& r) {
                                           return static_cast<qint64>(r.resultcode());
                                       });
    return deleted.then([env, id](qint64 code) {
        const bool stopped = code == 0;
        if (shown(env) && !stopped) {
            Logger::e(
                QStringLiteral("[%1] failed delete contents : item.id = %2").arg(kTag).arg(id));
            env.ui->toast(kStopFailed);
        }
        return stopped;
    });
}

// Asks, sends the opposite of currentlyProtected, and turns the listed flag over once the tuner
// accepted. onDone then gets the updated map, even if the screen has gone by that time; after a
// cancel, a missing origin or a refusal it is not called.
Future<void> protectContents(const ContentActionEnv& env, QVariantMap map, bool currentlyProtected,
                             std::function<void(const QVariantMap&)> onDone) {
    const QString title = currentlyProtected ? QStringLiteral("保護を解除します、よろしいですか？")
                                             : QStringLiteral("番組を保護します、よろしいですか？");
    const QString label =
        currentlyProtected ? QStringLiteral("保護を解除") : QStringLiteral("保護する");
    const QString failed = currentlyProtected ? QStringLiteral("保護の解除に失敗しました")
                                              : QStringLiteral("番組の保護に失敗しました");
    return env.ui->confirm(title, label, false).then([=](bool confirmed) -> Future<void> {
        if (!confirmed) return makeReadyFuture();
        const auto* origin = contentOrigin(map);
        if (!origin) {
            if (shown(env)) env.ui->toast(failed);
            return makeReadyFuture();
        }
        return callUpdateVideoItemProtection(ownerUrl(map), env.reader, env.ui->context(),
                                             origin->contentid(), !currentlyProtected)
            .then([=](const CdsUpdateObjectVideoItem& r) {
                if (r.resultcode() != 0) {
                    if (shown(env)) env.ui->toast(failed);
                    return;
                }
                const QVariantMap updated = flipProtection(env, map);
                if (shown(env))
                    env.ui->toast(currentlyProtected ? QStringLiteral("保護を解除しました")
                                                     : QStringLiteral("番組を保護しました"));
                if (onDone) onDone(updated);
            });
    });
}

namespace {

// The recordings a bulk protect changed, put into the list together when the run ends,
// however it ends: a run over a series is one change of a list of thousands.
struct ProtectedInRun {
    explicit ProtectedInRun(ProviderScope* scope) : scope(scope) {}
    // Not copyable, because each copy would publish the same maps again from its own destructor.
    ProtectedInRun(const ProtectedInRun&) = delete;
    ProtectedInRun& operator=(const ProtectedInRun&) = delete;
    ~ProtectedInRun() { publish(); }
    void publish() {
        // The QPointer turns null when the scope is deleted, and isDisposed covers one that still
        // exists but is closed. In both cases there is no list left to change.
        if (maps.isEmpty() || !scope || scope->isDisposed()) return;
        // The exchange empties maps before the merge, so the destructor that follows an explicit
        // publish finds nothing and the list changes once.
        contentList(*scope).mergeList(std::exchange(maps, {}));
    }
    QPointer<ProviderScope> scope;
    QList<QVariantMap> maps;
};

// One recording after the other: the next is sent once the tuner answered the last.
Future<int> protectEach(const ContentActionEnv& env, QList<QVariantMap> maps, qsizetype at,
                        bool protect, int failures, std::shared_ptr<ProtectedInRun> done) {
    // A refusal or a missing origin is counted and the run goes on, unlike the runs that unprotect
    // or delete. Of five recordings with the second refused, four end up protected and the result
    // is 1.
    if (at >= maps.size() || !shown(env)) {
        done->publish();
        return makeReadyFuture(failures);
    }
    const QVariantMap map = maps[at];
    const auto* origin = contentOrigin(map);
    if (!origin)
        return protectEach(env, std::move(maps), at + 1, protect, failures + 1, std::move(done));
    return callUpdateVideoItemProtection(ownerUrl(map), env.reader, env.ui->context(),
                                         origin->contentid(), protect)
        .then([=](const CdsUpdateObjectVideoItem& r) {
            int failed = failures;
            if (r.resultcode() == 0) {
                // Here the flag is set to the wanted value, not turned over as in flipProtection:
                // a selection may hold recordings that already are in that state, and they must
                // keep it.
                QVariantMap updated = map;
                if (auto* o = mutableContentOrigin(updated)) o->set_krprotection(protect);
                updated.insert(QStringLiteral("isProtected"), protect);
                done->maps.push_back(updated);
            } else {
                Logger::e(QStringLiteral("[%1] failed protect contents : item.id = %2")
                              .arg(kTag, map.value(QStringLiteral("key")).toString()));
                ++failed;
            }
            // Passing `done` along keeps the collected maps alive until the last step has ended.
            return protectEach(env, maps, at + 1, protect, failed, done);
        });
}

}  // namespace

Future<bool> protectMultipleContents(const ContentActionEnv& env, QList<QVariantMap> maps,
                                     bool protect) {
    // An empty selection asks nothing and counts as not done.
    if (maps.isEmpty()) return makeReadyFuture(false);
    const QString title = protect
                              ? QStringLiteral("すべての番組を保護します\nよろしいですか？")
                              : QStringLiteral("すべての番組の保護を解除します\nよろしいですか？");
    const QString label = protect ? QStringLiteral("保護する") : QStringLiteral("保護を解除");
    return env.ui->confirm(title, label, false).then([=](bool confirmed) -> Future<bool> {
        if (!confirmed) return makeReadyFuture(false);
        // Each step of the run holds this shared object. When the last one lets go, its destructor
        // publishes what was collected, which also covers a run that ended by an error.
        return protectEach(env, maps, 0, protect, 0, std::make_shared<ProtectedInRun>(env.scope))
            .then([=](int failures) {
                // A screen that went away meanwhile is told nothing.
                if (!shown(env)) return failures == 0;
                // One failure is enough for the failure toast. The number of recordings is named
                // only when no step failed, so it can be taken from the selection's size.
                if (failures > 0)
                    env.ui->toast(protect ? QStringLiteral("番組の保護に失敗しました")
                                          : QStringLiteral("保護の解除に失敗しました"));
                else
                    env.ui->toast(QString::number(maps.size()) +
                                  (protect ? QStringLiteral("件 保護しました")
                                           : QStringLiteral("件 保護を解除しました")));
                return failures == 0;
            });
    });
}

bool _removeContentsFromDB(SQLite::Database& db, const QVariantMap& map) {
    // By key: a second recording of the same service and start (another disk, a recording
    // split in two) is a different record and must stay.
    const QString key = map_value::textOrNumber(map, QStringLiteral("key"));
    // Without a key no record can be told apart, so nothing is removed.
    if (key.isEmpty()) return false;
    return ContentCollection(db).removeByKey(key);
}

namespace {

// The tuner's destroy of one recording and the removal of its stored record; the caller takes
// it out of the content list (one recording at once, or a whole run in one change).
Future<qint64> destroyContent(const ContentActionEnv& env, const QVariantMap& map) {
    const QString address = ownerUrl(map);
    const auto* origin = contentOrigin(map);
    // No request goes out in this case and no echo window opens. The -1 comes from here and not
    // from the tuner; callers test for 0 and so treat it as a failure.
    if (address.isEmpty() || !origin) return makeReadyFuture<qint64>(-1);
    // The id is copied out now because origin points into the caller's map, which the answer may
    // outlive.
    const std::uint32_t contentId = origin->contentid();
    QPointer<ProviderScope> scope(env.scope);
    if (scope) scope->read(ownContentDeletesProvider).begin(contentId);
    return callCdsDestroyObjectVideoItem(address, env.reader,
                                         env.ui ? env.ui->context() : UiContext(), contentId)
        .then([env, map, contentId, scope](const CdsDestroyObjectVideoItem& r) {
            const qint64 code = r.resultcode();
            // The answer can come late, so done starts the echo window anew: after a begin at 0
            // and an answer at 50000, it ends at 110000 and not at 60000. A refusal closes it, so
            // that the next notice of this recording is not taken for an echo.
            if (scope && !scope->isDisposed()) {
                auto& own = scope->read(ownContentDeletesProvider);
                if (code == 0)
                    own.done(contentId);
                else
                    own.failed(contentId);
            }
            if (code != 0) {
                Logger::e(QStringLiteral("[%1] grpc DestroyObjectVideoItem(%2) call fail %3")
                              .arg(kTag)
                              .arg(contentId)
                              .arg(code));
                return code;
            }
            // Reached only for code 0, so a refused recording keeps its stored record. Whether a
            // record was found does not change the result, as the tuner's copy is gone either way.
            if (env.db) _removeContentsFromDB(*env.db, map);
            return code;
        });
}

// Read in the same way as in _removeContentsFromDB, so the list and the database drop a recording
// under the same key.
QVariant contentKey(const QVariantMap& map) {
    return map_value::textOrNumber(map, QStringLiteral("key"));
}

}  // namespace

Future<qint64> _deleteContents(const ContentActionEnv& env, const QVariantMap& map) {
    return destroyContent(env, map).then([env, map](qint64 code) {
        // For a single recording the list changes at once. deleteInOrder goes past this method and
        // calls destroyContent itself, so that its keys can leave the list together.
        if (code == 0 && scopeAlive(env)) contentList(*env.scope).removeItem(contentKey(map));
        return code;
    });
}

namespace {

// One blocking check of a delete: shows its dialog when `needed`, runs `onConfirm` when
// confirmed; resolves false when the user cancelled or the screen went.
Future<bool> blockingStep(const ContentActionEnv& env, bool needed, const QString& title,
                          const QString& label, std::function<Future<void>()> onConfirm) {
    // The screen is tested before `needed`, so a closed screen ends the chain even at a step that
    // has nothing to ask.
    if (!shown(env)) return makeReadyFuture(false);
    if (!needed) return makeReadyFuture(true);
    return env.ui->confirm(title, label, false).then([onConfirm](bool ok) -> Future<bool> {
        if (!ok) return makeReadyFuture(false);
        // The step waits for the future of onConfirm and then reports true. That value stands for
        // the user's consent; whether the tuner did as asked is not part of it.
        return onConfirm().then([] { return true; });
    });
}

}  // namespace

// Leads one recording through up to four dialogs in a fixed order: stop the recording, lift the
// protection, stop playback, and the final question. The first three appear only when their
// condition held at the start, as the flags are read once before any dialog. Resolves true only
// when the tuner destroyed the recording.
Future<bool> deleteContents(const ContentActionEnv& env, QVariantMap map) {
    const auto* origin = contentOrigin(map);
    if (!origin) {
        Logger::e(QStringLiteral("[ContentHelper] inteernal error (origin is null)"));
        return makeReadyFuture(false);
    }
    const bool recording = origin->krrecordingstate();
    const bool isProtected = origin->krprotection();
    const auto playing = env.scope->read(playingContentsIdProvider).value();
    const bool isPlaying =
        playing && *playing == map_value::integer(map, QStringLiteral("key"), -1);

    auto stopRecording = [env, map]() -> Future<void> {
        // Only the recording of this content: an unrelated recording on another service
        // must not be stopped by deleting this one.
        if (!scopeAlive(env)) return makeReadyFuture();
        // No reservation list is passed, so the lookup falls back on the one the scope holds at
        // this moment.
        const auto item = _findScheduledRecordingItem(*env.scope, map);
        if (!item || item->id() < 1) {
            Logger::e(QStringLiteral(
                "[ContentHelper] internal error (oneRecordItem is null or item.id <= 0)"));
            return makeReadyFuture();
        }
        _stopRecordingProgramForItem(env, ownerUrl(map), *item);  // started, not awaited
        return makeReadyFuture();
    };
    auto unprotect = [env, map]() -> Future<void> {
        // The origin needs no check here: the map is a copy of the one whose origin was tested on
        // entry.
        const auto* o = contentOrigin(map);
        callUpdateVideoItemProtection(ownerUrl(map), env.reader, env.ui->context(), o->contentid(),
                                      false)
            .then([env, map](const CdsUpdateObjectVideoItem& r) {
                // Turning the flag over gives unprotected, because this step runs only for a map
                // whose origin was protected when the dialogs began.
                if (r.resultcode() == 0) flipProtection(env, map);
                if (!shown(env)) return;
                if (r.resultcode() != 0) {
                    Logger::e(QStringLiteral("[%1] failed protect contents : item.id = %2")
                                  .arg(kTag, map_value::textOrNumber(map, QStringLiteral("key"))));
                    env.ui->toast(QStringLiteral("保護解除に失敗しました"));
                } else {
                    env.ui->toast(QStringLiteral("保護を解除しました"));
                }
            });
        return makeReadyFuture();
    };

    // Each link hands a bool to the next, and after a false no further dialog or request follows.
    // A protected recording that is still running but is not being played gets three dialogs:
    // stop, unprotect, delete.
    return blockingStep(env, recording,
                        QStringLiteral("録画中のため、削除できません\n録画を停止しますか？"),
                        QStringLiteral("録画を停止"), stopRecording)
        .then([=](bool go) -> Future<bool> {
            if (!go) return makeReadyFuture(false);
            return blockingStep(
                env, isProtected,
                QStringLiteral("保護されているため、削除できません\n保護を解除しますか"),
                QStringLiteral("保護を解除"), unprotect);
        })
        .then([=](bool go) -> Future<bool> {
            if (!go) return makeReadyFuture(false);
            return blockingStep(
                env, isPlaying, QStringLiteral("視聴中のため、削除できません\n視聴を停止しますか"),
                QStringLiteral("視聴を停止"), [env] { return env.ui->stopPlaying(); });
        })
        .then([=](bool go) -> Future<bool> {
            // The step before tests the screen ahead of its own dialog, not after it, so the test
            // is repeated before the final question.
            if (!go || !shown(env)) return makeReadyFuture(false);
            return env.ui->confirm(QStringLiteral("番組を削除します、よろしいですか？"),
                                   QStringLiteral("削除する"), true);
        })
        .then([=](bool confirmed) -> Future<bool> {
            if (!confirmed || !shown(env)) return makeReadyFuture(false);
            // The destroy call, the stored record and the list entry are all handled by
            // _deleteContents; only the toast and the bool are made here.
            return _deleteContents(env, map).then([env](qint64 code) {
                if (shown(env))
                    env.ui->toast(
                        code != 0
                            ? QStringLiteral("番組の削除に失敗しました (resultCode:%1)").arg(code)
                            : QStringLiteral("番組を削除しました"));
                return code == 0;
            });
        });
}

namespace {

// Lifts the protection of one recording after the other and stops at the first failure. Those
// already done stay unprotected on the tuner and in the list, and the false result makes
// deleteMultipleContents end before it deletes anything.
Future<bool> unprotectItems(const ContentActionEnv& env, QList<QVariantMap> maps, qsizetype index) {
    if (index >= maps.size()) return makeReadyFuture(true);
    const QVariantMap map = maps[index];
    const auto* o = contentOrigin(map);
    const QString failed = QStringLiteral("保護の解除に失敗しました");
    if (!o) {
        if (shown(env)) env.ui->toast(failed);
        return makeReadyFuture(false);
    }
    return callUpdateVideoItemProtection(ownerUrl(map), env.reader, env.ui->context(),
                                         o->contentid(), false)
        .then([=](const CdsUpdateObjectVideoItem& r) -> Future<bool> {
            if (r.resultcode() != 0) {
                if (shown(env)) env.ui->toast(failed);
                return makeReadyFuture(false);
            }
            // Each success goes into the list by itself, so a later failure leaves the list in
            // line with what the tuner accepted.
            flipProtection(env, map);
            return unprotectItems(env, maps, index + 1);
        });
}

// The recordings the tuner has destroyed so far in one run; they leave the content list
// together when the run ends, however it ends, so that 500 deletes are one change of a list of
// thousands rather than 500.
struct DeletedInRun {
    explicit DeletedInRun(ProviderScope* scope) : scope(scope) {}
    DeletedInRun(const DeletedInRun&) = delete;
    DeletedInRun& operator=(const DeletedInRun&) = delete;
    // A run that ended by an error nobody caught still takes out what the tuner destroyed.
    ~DeletedInRun() { publish(); }
    void publish() {
        // The scope may close while the tuner still works through the run; the keys then have no
        // list to leave.
        if (keys.isEmpty() || !scope || scope->isDisposed()) return;
        contentList(*scope).removeItems(std::exchange(keys, {}));
    }
    QPointer<ProviderScope> scope;
    QList<QVariant> keys;
};

Future<bool> deleteInOrder(const ContentActionEnv& env, QList<QVariantMap> maps, qsizetype index,
                           std::shared_ptr<DeletedInRun> deleted) {
    // The end is tested before the screen: once the last recording is destroyed the run resolves
    // true even if the screen has closed, and only the toast is dropped.
    if (index >= maps.size()) {
        deleted->publish();
        if (shown(env)) env.ui->toast(QStringLiteral("%1件 削除しました").arg(maps.size()));
        return makeReadyFuture(true);
    }
    // A closed screen ends the run between two recordings. Those already destroyed still leave the
    // list, and the rest are not sent to the tuner.
    if (!shown(env)) {
        deleted->publish();
        return makeReadyFuture(false);
    }
    return destroyContent(env, maps[index]).then([=](qint64 code) -> Future<bool> {
        // The run stops at the first refusal, so index is also the number of recordings deleted.
        // With ten selected and a refusal at index 3, the toast names 3 deleted and 7 not deleted,
        // the refused one among the 7.
        if (code != 0) {
            deleted->publish();
            // Nothing more goes to a tuner that refused one; the user learns what is gone.
            if (shown(env))
                env.ui->toast(QStringLiteral("%1件 削除しました（%2件は削除できませんでした）")
                                  .arg(index)
                                  .arg(maps.size() - index));
            return makeReadyFuture(false);
        }
        // The key is noted only after code 0, so publish cannot take out a recording that the
        // tuner still has.
        deleted->keys.push_back(contentKey(maps[index]));
        return deleteInOrder(env, maps, index + 1, deleted);
    });
}

// Stops each running recording in turn, each through its own running reservation; false
// (after the stop-failure toast) at the first that cannot be stopped.
Future<bool> stopEach(const ContentActionEnv& env, QList<QVariantMap> maps, qsizetype index) {
    if (index >= maps.size()) return makeReadyFuture(true);
    if (!shown(env)) return makeReadyFuture(false);
    // Shows the toast if it still can and gives the false that ends the run, so both failure paths
    // below end alike.
    auto failed = [env] {
        if (shown(env)) env.ui->toast(kStopFailed);
        return false;
    };
    if (!scopeAlive(env)) return makeReadyFuture(false);
    // Looked up anew for each recording, so a change that an earlier stop made to the scope's
    // items is seen.
    const auto item = _findScheduledRecordingItem(*env.scope, maps[index]);
    // Without a running item of the same service there is nothing to stop the recording through.
    // That counts as a failure and ends the whole delete, since the recording would still be
    // running.
    if (!item) return makeReadyFuture(failed());
    return _stopRecordingProgramForItem(env, ownerUrl(maps[index]), *item)
        .then([=](bool stopped) -> Future<bool> {
            // The next stop is sent only after this one succeeded; recordings stopped earlier in
            // the run stay stopped.
            if (!stopped) return makeReadyFuture(failed());
            return stopEach(env, maps, index + 1);
        });
}

}  // namespace

// Asks about each obstacle once for the whole selection, then waits if needed, asks the final
// question and deletes in order. Unlike in deleteContents, stopping and unprotecting are awaited
// here, and a failure of either ends the chain before the first delete.
Future<bool> deleteMultipleContents(const ContentActionEnv& env, QList<QVariantMap> maps) {
    if (maps.isEmpty()) return makeReadyFuture(false);
    const auto playingId = env.scope->read(playingContentsIdProvider).value();
    bool playing = false;
    QList<QVariantMap> recordingMaps;
    QList<QVariantMap> protectedList;
    for (const QVariantMap& m : maps) {
        if (playingId && map_value::integer(m, QStringLiteral("key"), -1) == *playingId)
            playing = true;
        const auto* o = contentOrigin(m);
        if (!o) {
            Logger::trace(QStringLiteral("skip delete (origin == null) key=%1")
                              .arg(m.value(QStringLiteral("key")).toString()));
            continue;
        }
        // The two tests are independent: a recording that is both running and protected lands in
        // both lists and goes through both steps.
        if (o->krrecordingstate()) recordingMaps.push_back(m);
        if (o->krprotection()) protectedList.push_back(m);
    }
    // Shared by the links below: the time of the last successful stop or unprotect, empty when
    // neither took place. Unprotecting comes second and overwrites the time of the stop, so the
    // wait counts from the later change.
    auto settle = std::make_shared<std::optional<qint64>>();

    // Starts out as a ready true, so the links below are the same whether or not a recording is
    // running.
    Future<bool> step = makeReadyFuture(true);
    if (!recordingMaps.isEmpty()) {
        step = env.ui
                   ->confirm(QStringLiteral("録画中のため、削除できません\n録画を停止しますか？"),
                             QStringLiteral("録画を停止"), false)
                   .then([=](bool ok) -> Future<bool> {
                       if (!ok || !shown(env)) return makeReadyFuture(false);
                       // Every selected recording in progress, not only the first.
                       return stopEach(env, recordingMaps, 0).then([settle](bool stopped) {
                           // The time is taken after the last recording was stopped, not at the
                           // user's consent, since the stops themselves may take a while.
                           if (stopped) *settle = QDateTime::currentMSecsSinceEpoch();
                           return stopped;
                       });
                   });
    }
    return step
        .then([=](bool go) -> Future<bool> {
            if (!go || !shown(env)) return makeReadyFuture(false);
            if (protectedList.isEmpty()) return makeReadyFuture(true);
            return env.ui
                ->confirm(
                    QStringLiteral("保護されているため、削除できません\n保護を解除しますか？"),
                    QStringLiteral("保護を解除"), false)
                .then([=](bool ok) -> Future<bool> {
                    if (!ok) return makeReadyFuture(false);
                    return unprotectItems(env, protectedList, 0).then([settle](bool done) {
                        if (done) *settle = QDateTime::currentMSecsSinceEpoch();
                        return done;
                    });
                });
        })
        .then([=](bool go) -> Future<bool> {
            if (!go || !shown(env)) return makeReadyFuture(false);
            // The playback dialog comes after the tuner's changes, so the time the user spends on
            // it counts towards the wait below.
            if (!playing) return makeReadyFuture(true);
            return env.ui
                ->confirm(QStringLiteral("視聴中のため、削除できません\n視聴を停止しますか"),
                          QStringLiteral("視聴を停止"), false)
                .then([env](bool ok) -> Future<bool> {
                    if (!ok) return makeReadyFuture(false);
                    return env.ui->stopPlaying().then([] { return true; });
                });
        })
        .then([=](bool go) -> Future<bool> {
            if (!go || !shown(env)) return makeReadyFuture(false);
            if (*settle) {
                // The delete must keep 5 s away from the last change on the tuner, and time
                // already spent in dialogs counts. With settle at 10000 and the clock at 12000,
                // 3000 ms remain; from 15000 on there is no wait.
                const qint64 remaining = **settle + 5000 - QDateTime::currentMSecsSinceEpoch();
                if (remaining > 0)
                    return env.ui->wait(QStringLiteral("しばらくお待ちください"), remaining)
                        .then([] { return true; });
            }
            return makeReadyFuture(true);
        })
        .then([=](bool go) -> Future<bool> {
            if (!go || !shown(env)) return makeReadyFuture(false);
            return env.ui->confirm(QStringLiteral("すべての番組を削除します\nよろしいですか？"),
                                   QStringLiteral("削除する"), true);
        })
        .then([=](bool confirmed) -> Future<bool> {
            if (!confirmed || !shown(env)) return makeReadyFuture(false);
            // The whole selection goes in, in the order given, with a fresh collector for this
            // run.
            return deleteInOrder(env, maps, 0, std::make_shared<DeletedInRun>(env.scope));
        });
}

}  // namespace korvane::store

// --- record now ----------------------------------------------------------------------------

namespace korvane::store {

namespace {

// Gives 0 both when the preferences are not yet loaded and when the key has no value, so an
// unknown setting reads like one that is off.
int preferenceInt(const QString& key) {
    auto& prefs = AppPreferences::instance();
    if (!prefs.isInitialised()) return 0;
    return prefs.getInt(key).value_or(0);
}

// Only 2 and 3 have a source of their own; any other number, 0 or 1 for instance, becomes DTV.
DMS_X_SRS_SOURCE srsSource(std::int32_t source) {
    switch (source) {
        case 2:
            return DMS_X_SRS_SOURCE_BS;
        case 3:
            return DMS_X_SRS_SOURCE_CS;
        default:
            return DMS_X_SRS_SOURCE_DTV;
    }
}

// Reads the reservation list: through the schedule operations' reload, which publishes it
// and the running recording, or only reads it when none is installed. None when unread.
Future<std::optional<QList<X_ScheduledRecordingItem>>> readReservations(const ContentActionEnv& env,
                                                                        const QString& address) {
    // The reload takes the scope by reference and cannot run without it, so a gone scope gives the
    // same answer as a list that could not be read.
    if (env.reloadReservations) {
        if (!scopeAlive(env))
            return makeReadyFuture(std::optional<QList<X_ScheduledRecordingItem>>{});
        return env.reloadReservations(*env.scope, env.reader, address);
    }
    return callXSRGetScheduledRecordingItemList(address, env.reader)
        .then([](const XSRGetScheduledRecordingItemList& r)
                  -> std::optional<QList<X_ScheduledRecordingItem>> {
            // No value and an empty list mean different things: the first says the tuner's list is
            // unknown, the second that it holds no reservation. startRecording tries again only in
            // the second case.
            if (r.resultcode() != 0) return std::nullopt;
            return QList<X_ScheduledRecordingItem>(r.recordingitems().begin(),
                                                   r.recordingitems().end());
        });
}

// The one raw result with which result code 501 does not end the attempts; the test is in
// plan.isFinal.
constexpr qint64 kRetryRawResult = 0x800200C7;
// The first request is included, so at most two retries follow it.
constexpr int kRecordNowAttempts = 3;
constexpr std::chrono::milliseconds kRecordNowRetryPause{1'000};

}  // namespace

QString toString(StartRecordAvailability a) {
    // Indexed by the number of the enum value, so the names must stand in the enum's order, and a
    // new value needs a name here or the index runs past the array.
    static const char* names[] = {"canStartRecord", "needInitializeHDD", "noStorageToRecording",
                                  "canNotStartCloudExpired", "canNotStartRecord"};
    return QStringLiteral("StartRecordAvailability.") + QLatin1String(names[static_cast<int>(a)]);
}

// Gives 0 only for canStartRecord. startRecording relies on this: it takes any other value as a
// reason not to start and passes it to the error dialog.
std::int64_t startRecordErrorCode(StartRecordAvailability a) {
    switch (a) {
        case StartRecordAvailability::canStartRecord:
            return 0;
        case StartRecordAvailability::needInitializeHDD:
            return 0x20002;
        case StartRecordAvailability::noStorageToRecording:
            return 0x20001;
        case StartRecordAvailability::canNotStartCloudExpired:
            return 0x20003;
        case StartRecordAvailability::canNotStartRecord:
            return 0x2FFFF;
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new enumerator is not handled.
    return 0x2FFFF;
}

Future<StartRecordAvailability> canStartRecord(const ContentActionEnv& env,
                                               const QString& address) {
    using A = StartRecordAvailability;
    // With this setting on, the answer depends on the user id and the plan alone, and the tuner is
    // not asked about its storage.
    if (preferenceInt(prefkeys::useCloudStorage) == 1) {
        const auto userId = env.scope->read(dovCloudUserIdProvider).value();
        if (!userId || userId->isEmpty()) return makeReadyFuture(A::noStorageToRecording);
        // A plan that cannot be checked counts as expired, whether there is no checker, as here,
        // or the checker fails, as in onError below.
        if (!env.cloudPlanActive) return makeReadyFuture(A::canNotStartCloudExpired);
        return env.cloudPlanActive(*userId)
            .then(
                [](bool active) { return active ? A::canStartRecord : A::canNotStartCloudExpired; })
            .onError([](std::exception_ptr) { return A::canNotStartCloudExpired; });
    }
    return callCdsGetTunerInfoProperty(address, env.reader, UiContext())
        .then([](const CdsGetTunerInfoProperty& r) {
            const auto& states = r.property().krstoragestate();
            // Two entries are read below, so a shorter list must end here, before it is indexed.
            if (r.resultcode() != 0 || states.size() < 2) {
                Logger::e(QStringLiteral("fail to get tuner info property, %1, %2")
                              .arg(r.resultcode())
                              .arg(states.size()));
                return A::canNotStartRecord;
            }
            // A ready entry in either place is enough, and the first is tested first. Only the
            // second can ask for initialisation: if the first is uninitialised and the second is
            // neither ready nor uninitialised, the answer is noStorageToRecording.
            if (states[0] == CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) return A::canStartRecord;
            if (states[1] == CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY) return A::canStartRecord;
            if (states[1] == CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED)
                return A::needInitializeHDD;
            return A::noStorageToRecording;
        });
}

std::optional<X_ScheduledRecordingItem> findDirectRecording(
    const QList<X_ScheduledRecordingItem>& reservations, const VideoBroadcastProp& origin) {
    const auto& st = origin.stream();
    for (const auto& r : reservations) {
        // recordDirect creates its item with repeat 0, so a repeating reservation is not the one
        // searched for, and one that is done no longer records.
        if (r.repeat() != 0 || r.state() == DMS_X_SRS_STATE_DONE) continue;
        if (r.networkid() != st.krnetworkid() || r.tsid() != st.krtsid() ||
            r.serviceid() != st.krserviceid())
            continue;
        // The service alone is not enough: the event id tells the programme on air from another
        // one reserved on the same service.
        if (r.eventid() != st.krpresenteventid()) continue;
        return r;
    }
    return std::nullopt;
}

// Asks the tuner to record the present event of the given broadcast, which it names by the service
// ids and the event id. findDirectRecording compares these same fields, so a change to what is
// sent here must be matched there.
Future<RecordDirectAnswer> recordDirect(const ContentActionEnv& env, const QString& address,
                                        const VideoBroadcastProp& origin,
                                        DMS_X_SRS_CLASS srsClass) {
    X_ScheduledRecordingItem item;
    item.set_srsclass(srsClass);
    item.set_title(origin.title());
    item.set_inputsource(srsSource(origin.source()));
    item.set_networkid(origin.stream().krnetworkid());
    item.set_tsid(origin.stream().krtsid());
    item.set_serviceid(origin.stream().krserviceid());
    item.set_eventid(origin.stream().krpresenteventid());
    // No start or duration: the tuner records the programme on air.
    item.set_repeat(0);
    auto& prefs = AppPreferences::instance();
    const bool outside = env.scope->read(outsideConnectProvider).value();
    // Before the preferences are loaded a fixed 2 is used. After that, a connection from outside
    // takes the outside live quality, and any other the recording quality.
    const int quality = !prefs.isInitialised() ? 2
                        : outside              ? prefs.defaultOutsideLiveQuality()
                                               : prefs.defaultRecordQuality();
    item.set_quality(static_cast<DMS_X_SRS_QUALITY>(quality));
    item.set_tracksepg(1);
    item.set_rectunerno(0);
    item.set_usecloudstorage(static_cast<std::uint32_t>(preferenceInt(prefkeys::useCloudStorage)));
    return callXSRCreateRecordSchedule(address, env.reader, item)
        .then([env, address](const XSRCreateRecordSchedule& r) -> Future<RecordDirectAnswer> {
            // The raw result comes first and the result second. The second decides about success,
            // and the first is what the error dialog gets.
            const RecordDirectAnswer answer{static_cast<qint64>(r.rawresult()),
                                            static_cast<qint64>(r.resultcode())};
            // A refused request returns at once, as it created nothing to read. After a success
            // the reservations are read before the answer is passed on, but the outcome of that
            // read is ignored: the recording has started even if the list stayed unread.
            if (answer.result != 0) return makeReadyFuture(answer);
            return readReservations(env, address).then([answer](const auto&) { return answer; });
        });
}

// Checks the storage, shows the dialog, runs the attempts from its confirm button and then reports
// the outcome. Resolves true when an attempt started the recording or found it already there, even
// if the screen closed meanwhile.
Future<bool> startRecording(const ContentActionEnv& env, QVariantMap channel,
                            const QString& address, bool likedProgrammeReward,
                            std::optional<QString> buttonLabel, DMS_X_SRS_CLASS srsClass) {
    return canStartRecord(env, address)
        .then([=](StartRecordAvailability availability) -> Future<bool> {
            const std::int64_t code = startRecordErrorCode(availability);
            if (code != 0) {
                // With the screen gone the reason cannot be shown, and the caller gets only false.
                if (!shown(env)) return makeReadyFuture(false);
                return env.ui->showError(code).then([] { return false; });
            }
            if (!shown(env)) return makeReadyFuture(false);

            const ChannelHelper ch(channel);
            const QString channelText = ch._getChannelNumberWithBranch() + QLatin1Char(' ') +
                                        channel.value(QStringLiteral("channel_name")).toString();
            // A missing or null entry gives no time at all, not an invalid QDateTime. The capture
            // by reference is fine because the lambda is used only within this call.
            auto timeOf = [&](const char* key) -> std::optional<QDateTime> {
                const QVariant v = channel.value(QLatin1String(key));
                if (!v.isValid() || v.isNull()) return std::nullopt;
                return v.toDateTime();
            };
            const auto range = formatTimeRange(timeOf("start_time"), timeOf("end_time"));
            // Without a time range the second line holds the channel alone; with one, the range
            // comes first.
            const QString body =
                channel.value(QStringLiteral("title")).toString() + QLatin1Char('\n') +
                (range ? *range + QStringLiteral("    ") + channelText : channelText) +
                QStringLiteral("\n番組が終了すると録画は自動で停止します。");
            const VideoBroadcastProp origin =
                channel.value(QStringLiteral("origin")).value<VideoBroadcastProp>();

            // Carries the result from the attempts to the step after the dialog, which cannot get
            // it from the dialog's own bool. Once `started` is set it stays set, and `last` holds
            // the newest answer for the error dialog.
            struct Outcome {
                bool handlerRan = false;
                bool started = false;
                bool listUnread = false;
                RecordDirectAnswer last;
            };
            auto outcome = std::make_shared<Outcome>();
            // Up to three attempts, 1 s apart; before a retry the reservations are read again:
            // an attempt whose answer was lost may still have started the recording on the tuner.
            // The attempts stop once the dialog that asked for them has gone (`dialogOpen`).
            auto dialogOpen = std::make_shared<bool>(true);
            RetryPlan<RecordDirectAnswer> plan;
            plan.maxAttempts = kRecordNowAttempts;
            plan.delay = kRecordNowRetryPause;
            // The first attempt sends the request straight away, since nothing can have been
            // started before it. The later ones read the reservations and send again only when the
            // recording is not among them.
            plan.attempt = [env, address, origin, srsClass,
                            outcome](int n) -> Future<RecordDirectAnswer> {
                Future<RecordDirectAnswer> answer =
                    n == 1
                        ? recordDirect(env, address, origin, srsClass)
                        : readReservations(env, address)
                              .then([=](const std::optional<QList<X_ScheduledRecordingItem>>& list)
                                        -> Future<RecordDirectAnswer> {
                                  if (!list) {
                                      // The flag makes plan.isFinal stop after this answer, which
                                      // the failure code alone would not do.
                                      outcome->listUnread = true;
                                      return makeReadyFuture(
                                          RecordDirectAnswer{0, kFailureResultCode});
                                  }
                                  if (const auto found = findDirectRecording(*list, origin)) {
                                      Logger::trace(
                                          QStringLiteral("[startRecord] already recording, id: %1")
                                              .arg(found->id()));
                                      // Reported as a success, so the attempts end and the user is
                                      // told that the recording has started.
                                      return makeReadyFuture(RecordDirectAnswer{0, 0});
                                  }
                                  return recordDirect(env, address, origin, srsClass);
                              });
                return answer.then([outcome](const RecordDirectAnswer& a) {
                    // Both kinds of answer pass through here, the tuner's and the two made above,
                    // so `last` and `started` also cover an attempt that sent no request.
                    outcome->last = a;
                    Logger::trace(QStringLiteral("[startRecord] record Direct, ret: (%1, %2)")
                                      .arg(a.rawResult)
                                      .arg(a.result));
                    if (a.result == 0) outcome->started = true;
                    return a;
                });
            };
            // A failed call ends the attempts with its error. A reservation list that cannot be
            // read leaves it unknown whether the tuner records already; a blind retry could
            // record twice.
            plan.isFinal = [outcome](const Future<RecordDirectAnswer>& f, int) {
                // Tested first, because value() may be read only from a future that holds one.
                if (f.hasError()) return true;
                const RecordDirectAnswer& a = f.value();
                // Code 501 ends the attempts unless it comes with kRetryRawResult; other failure
                // codes are tried again. So 501 with a raw result of 5 stops after one attempt,
                // while 500 with the same raw result goes on to the next.
                return a.result == 0 || outcome->listUnread ||
                       (a.result == 501 && a.rawResult != kRetryRawResult);
            };
            // The pointer is weak so that the plan does not keep the flag alive itself. The strong
            // ones are held by the dialog's handler and by the step after the dialog; once both
            // are gone, expired() turns true and no further attempt starts.
            plan.beforeNext = [open = std::weak_ptr(dialogOpen)](const Future<RecordDirectAnswer>&,
                                                                 int) {
                return makeReadyFuture(!open.expired());
            };
            // The final answer is dropped, as the dialog's handler returns a future without a
            // value; what the closing step needs is already in `outcome`.
            auto attempts = [plan = std::move(plan)]() {
                return retry(plan).then([](const RecordDirectAnswer&) {});
            };
            return env.ui
                ->confirmAction(
                    QStringLiteral("録画を開始します"), body,
                    buttonLabel.value_or(QStringLiteral("録画する")),
                    [outcome, attempts, dialogOpen]() {
                        // Tells a confirmed dialog from a cancelled one. Without it, a cancel
                        // would look like a failed recording and end in the error dialog.
                        outcome->handlerRan = true;
                        return attempts();
                    },
                    false)
                .then([=](bool) -> Future<bool> {
                    (void)dialogOpen;  // kept until the dialog closed
                    // Comes before the test of the screen, so the reward is given even if the user
                    // has left by then. The env's own callback takes precedence, and the default
                    // one runs only when there is a scope to pass to it.
                    if (outcome->started && likedProgrammeReward) {
                        if (env.onLikedProgrammeRecorded) {
                            env.onLikedProgrammeRecorded();
                        } else if (defaultLikedProgrammeRecorded() && env.scope) {
                            defaultLikedProgrammeRecorded()(
                                *env.scope, env.ui ? env.ui->context() : UiContext());
                        }
                    }
                    // After a cancel or with the screen gone nothing more is shown, but the result
                    // still says whether the recording started.
                    if (!outcome->handlerRan || !shown(env))
                        return makeReadyFuture(outcome->started);
                    if (outcome->started)
                        return env.ui
                            ->inform(QStringLiteral("録画を開始しました"), QStringLiteral("OK"))
                            .then([] { return true; });
                    return env.ui->showError(outcome->last.rawResult).then([] { return false; });
                });
        });
}

}  // namespace korvane::store
