/*
 * Builds the likes-API identity of a programme from a ranking item, channel map, recording map or
 * reservation, and uses it to load, toggle and reward likes. Cards read the shared likes cache
 * behind programLikesProvider first; on a miss the keyed provider sends one request, and its reply
 * goes into that cache, where the next read finds it. Toggles send the like or unlike, write the
 * reply to the cache, and then may claim mission points. A claim takes a slot in
 * DailyOperationLimiter before it is sent and gives it back when it does not succeed.
 * Continuations check that the scope, and where needed the screen, still exist before they touch
 * either.
 */
#include "vendor/program_likes.h"

#include "core/logger.h"
#include "core/resource_converter.h"
#include "store/channels/channel_helper.h"
#include "store/recordings/content_wrapper.h"
#include "vendor/daily_operation_limiter.h"
#include "vendor/dazovare_helper.h"
#include "vendor/zeradeve_zudud.h"

#include <QDateTime>

namespace korvane::vendor {

namespace {

// Shown by toggleLike in place of a request while the user has not agreed to send usage data; it
// asks them to turn that setting on.
const QString kConsentText = QStringLiteral(
    "「いいね」やポイ活の機能を使うには、「利用データを送信する」をオンにしてください。");

// A value that is neither a date-time nor convertible to an integer gives an invalid QDateTime,
// which japanLikesStartText turns into an empty text.
QDateTime instantOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Channel maps carry instants; a number is seconds since the epoch.
    return ok ? QDateTime::fromSecsSinceEpoch(n, Qt::UTC) : QDateTime();
}

// A missing key, an invalid variant and a null one all count as no start; a numeric 0 counts as a
// start. The live and recording kinds use this as their canFetch.
bool hasNonNullStart(const QVariantMap& item) {
    const auto it = item.constFind(QStringLiteral("start_time"));
    return it != item.constEnd() && it->isValid() && !it->isNull();
}

// QPointer clears itself when the QObject is destroyed, so a late continuation can ask this about
// a closed screen. A context that was null from the beginning also counts as not mounted.
bool mounted(const QPointer<QObject>& context) { return !context.isNull(); }

DazovareUi& ui(ProviderScope& scope) { return scope.read(dazovareUiProvider); }

}  // namespace

// A wave outside the listed values is sent as "tr", so the result is never empty.
QString broadcastTypeOf(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return QStringLiteral("bs");
        case WaveSource::CS:
            return QStringLiteral("cs");
        case WaveSource::TR:
        default:
            return QStringLiteral("tr");
    }
}

QString LikesProgramme::stateKey() const {
    return ProgramLikesNotifier::buildId(wave, serviceId, eventId, startTime, name);
}

// This key separates requests, while the reply is stored under stateKey alone. Should two names
// share a stateKey, each still gets its own request, and both write the same cache entry.
QString programLikesRequestKey(const LikesProgramme& p) {
    // The name as given: two programmes differ by any character.
    return p.stateKey() + QLatin1Char('|') + p.name;
}

// The request starts in the constructor, so creating the keyed object is what sends it. The cache
// is written inside the continuation, before _result delivers the reply, so whoever waits on the
// result finds the cache already current.
ProgramLikesRequest::ProgramLikesRequest(ProviderScope& scope, const LikesProgramme& p) {
    // The reply may arrive after the scope is gone or disposed, so the continuation holds a weak
    // pointer and a copy of the programme, never `this` or the reference arguments.
    QPointer<ProviderScope> guard(&scope);
    _result = ExternalInformation::getProgramLikes(broadcastTypeOf(p.wave), p.serviceId, p.eventId,
                                                   p.startTime, p.name)
                  .then([guard, p](const QVariantMap& reply) {
                      if (guard && !guard->isDisposed()) {
                          auto& likes = guard->read(programLikesProvider);
                          // An empty reply is a failed request. Dropping the key leaves the
                          // programme unknown instead of storing an entry without counts.
                          if (reply.isEmpty()) {
                              likes.remove(p.stateKey());
                          } else {
                              likes.updateById(p.wave, p.serviceId, p.eventId, p.startTime, p.name,
                                               reply);
                          }
                      }
                      return reply;
                  });
}

// ---- kinds ------------------------------------------------------------------------------

QString japanLikesStartText(const QDateTime& instant) {
    // Shifting the UTC value moves its clock fields to Japan time while Qt still labels it UTC;
    // the format prints no zone, so the label does not show. For 1749124800 seconds the UTC clock
    // reads 12:00 on 2025-06-05 and the text is "2025-06-05T21:00:00.000".
    return instant.toUTC()
        .addSecs(KorvaneConverter::kJstOffsetSeconds)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString utcLikesStartText(qint64 secondsSinceEpoch) {
    // The format writes no zone, so the "Z" is added afterwards. 1749124800 gives
    // "2025-06-05T12:00:00.000Z"; the input is whole seconds, so the milliseconds are 000.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QLatin1Char('Z');
}

LikesProgramme rankingLikesProgramme(const RankingInfo& item) {
    return LikesProgramme{
        item.waveSource, item.epgInfo.stream().krserviceid(),
        static_cast<qint64>(item.epgInfo.stream().krpresenteventid()),
        japanLikesStartText(QDateTime::fromSecsSinceEpoch(item.startEpoch, Qt::UTC)), item.title};
}

LikesProgramme liveChannelLikesProgramme(const QVariantMap& channel) {
    // Stays null when the helper throws for a map it cannot read; the title and event id below
    // then come from the map alone.
    const dovur::v1::VideoBroadcastProp* origin = nullptr;
    try {
        origin = store::ChannelHelper(channel).origin();
    } catch (const std::exception&) {
    }
    QString name = channel.value(QStringLiteral("title")).toString();
    // The origin's title wins over the map's, even when it is empty.
    if (origin) name = QString::fromStdString(origin->title());
    qint64 eventId = 0;
    // Here the order is reversed: the map's "event_id" wins whenever the key is present, so a null
    // value there gives 0 and the origin is not asked.
    if (channel.contains(QStringLiteral("event_id")))
        eventId = channel.value(QStringLiteral("event_id")).toLongLong();
    else if (origin)
        eventId = static_cast<qint64>(origin->stream().krpresenteventid());
    QString start;
    if (!hasNonNullStart(channel)) {
        Logger::e(QStringLiteral("[ExternalInformation] start_time is null, internal error"));
        start = japanLikesStartText(QDateTime::currentDateTimeUtc());
    } else {
        start = japanLikesStartText(instantOf(channel.value(QStringLiteral("start_time"))));
    }
    return LikesProgramme{store::toWaveSource(channel),
                          channel.value(QStringLiteral("service_id")).toLongLong(), eventId, start,
                          name};
}

LikesProgramme recordingLikesProgramme(const QVariantMap& content) {
    const auto* origin = store::contentOrigin(content);
    // Without an origin the start becomes "1970-01-01T00:00:00.000Z" and the name is empty, so the
    // function still returns a complete value.
    const qint64 seconds = origin ? origin->epgbase().scheduledstarttime().seconds() : 0;
    return LikesProgramme{
        store::toWaveSource(content), content.value(QStringLiteral("service_id")).toLongLong(),
        content.value(QStringLiteral("event_id")).toLongLong(), utcLikesStartText(seconds),
        origin ? QString::fromStdString(origin->title()) : QString()};
}

LikesProgramme reservationLikesProgramme(const dovur::v1::X_ScheduledRecordingItem& item,
                                         const QString& title) {
    // Sources other than BS and CS stay TR.
    WaveSource wave = WaveSource::TR;
    if (item.inputsource() == dovur::v1::DMS_X_SRS_SOURCE_BS) wave = WaveSource::BS;
    if (item.inputsource() == dovur::v1::DMS_X_SRS_SOURCE_CS) wave = WaveSource::CS;
    return LikesProgramme{wave, item.serviceid(), item.eventid(),
                          japanLikesStartText(KorvaneConverter::toJstDateTime(item.starttime())),
                          title};
}

// Looks in the cache only and starts no request, so a recording whose likes were never loaded
// gives nullopt, just as a disposed scope does. The entry is returned as a copy, so later cache
// changes do not reach the caller.
std::optional<QVariantMap> RecordingLikesReader::likesOf(const QVariantMap& content) const {
    if (_scope.isDisposed()) return std::nullopt;
    const auto& cache = _scope.read(programLikesProvider).value();
    const auto it = cache.constFind(recordingLikesProgramme(content).stateKey());
    if (it == cache.constEnd()) return std::nullopt;
    return *it;
}

void installRecordingLikesReader(ProviderScope& scope) {
    // The reader is built with the scope handed to the factory and keeps a reference to it, so it
    // must not outlive that scope.
    scope.overrideWith<store::ContentLikesReader>(
        store::contentLikesReaderProvider,
        [](ProviderScope& s) { return std::make_unique<RecordingLikesReader>(s); });
}

// This kind and the two below return a value each time; what stops a fetch for an incomplete item
// is canFetch, not an empty optional.
std::optional<LikesProgramme> ProgramLikesRankingInfo::programme() const {
    return rankingLikesProgramme(item);
}

QString ProgramLikesRankingInfo::itemStartTime() const {
    return rankingLikesProgramme(item).startTime;
}

qint64 ProgramLikesRankingInfo::itemEventId() const { return rankingLikesProgramme(item).eventId; }

bool ProgramLikesLiveChannel::canFetch() const { return hasNonNullStart(item); }

std::optional<LikesProgramme> ProgramLikesLiveChannel::programme() const {
    return liveChannelLikesProgramme(item);
}

// Goes through the same builder as the request, so the text shown or compared is the one sent. For
// a channel without a start, each call logs the error line and yields the current time.
QString ProgramLikesLiveChannel::itemStartTime() const {
    return liveChannelLikesProgramme(item).startTime;
}

qint64 ProgramLikesLiveChannel::itemEventId() const {
    return liveChannelLikesProgramme(item).eventId;
}

bool ProgramLikesRecContents::canFetch() const { return hasNonNullStart(item); }

std::optional<LikesProgramme> ProgramLikesRecContents::programme() const {
    return recordingLikesProgramme(item);
}

QString ProgramLikesRecContents::itemStartTime() const {
    return recordingLikesProgramme(item).startTime;
}

qint64 ProgramLikesRecContents::itemEventId() const {
    return recordingLikesProgramme(item).eventId;
}

// ---- ProgramLikes -----------------------------------------------------------------------

bool ProgramLikes::fetchProgramLikes(ProviderScope& scope) {
    // The outer try keeps a malformed item or a failing provider from breaking a card that is
    // being built: the error is logged and the state keeps its previous likes and liked.
    try {
        if (!canFetch()) return false;
        const auto p = programme();
        if (!p) return false;
        // Set before the lookup, so isSameProgram can compare this state even when the counts are
        // not known yet.
        stateKey = p->stateKey();
        std::optional<QVariantMap> entry;
        const auto& all = scope.read(programLikesProvider).value();
        if (const auto it = all.constFind(*stateKey); it != all.constEnd()) entry = *it;
        // Reading the keyed provider starts the request the first time and returns the same object
        // later, so repeated builds do not send it again. The future is normally still pending on
        // that first read; the call then returns false, and the card asks again once the reply has
        // changed the cache.
        if (!entry) {
            try {
                const auto& request = scope.read(getProgramLikesProvider, *p).result();
                if (request.hasValue()) entry = request.value();
            } catch (const std::exception& e) {
                Logger::e(QStringLiteral("[%1] getProgramLikes failed: %2")
                              .arg(logTag, QString::fromUtf8(e.what())));
            }
        }
        if (!entry) return false;
        const QVariant l = entry->value(QStringLiteral("likes"));
        const QVariant d = entry->value(QStringLiteral("liked"));
        // Both members are needed. An empty reply from a finished request, or an entry with only a
        // count, ends here with false and leaves likes, liked and fetched untouched.
        if (!l.isValid() || l.isNull() || !d.isValid() || d.isNull()) return false;
        likes = l.toLongLong();
        liked = d.toBool();
        fetched = true;
        return true;
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("[%1] exception occurred while fetchProgramLikes %2")
                      .arg(logTag, QString::fromUtf8(e.what())));
        return false;
    }
}

// Claims one mission's points. The daily slot is reserved before the request, so a second claim
// made while the first is pending already counts against the limit.
Future<LikeProgramResult> ProgramLikes::_sendTallymo(int points, const QString& actionId) {
    bool reserved = false;
    try {
        // If the counts cannot be read, nothing is sent and the result is the same as for a
        // used-up mission, since the limit could not be checked.
        reserved = DailyOperationLimiter::tryPerform(actionId);
    } catch (const std::exception& e) {
        Logger::e(QStringLiteral("[ProgramLikes] daily counts unreadable: ") +
                  QString::fromUtf8(e.what()));
        return makeReadyFuture(LikeProgramResult::missionLimitOver);
    }
    if (!reserved) return makeReadyFuture(LikeProgramResult::missionLimitOver);
    // onError stands before then so that an exception becomes an ordinary failed code and also
    // passes through the rollback below.
    return ZeradeveZudud::notifyPointRightsFromDovApp(QString::number(points), actionId)
        .onError([](std::exception_ptr) { return claimcode::failed; })
        .then([actionId](int code) {
            // Any code but ok returns the slot, so a failed claim does not use up the day's count.
            // A rollback that throws is swallowed, and the claim's own result is still reported.
            if (code != claimcode::ok) {
                try {
                    DailyOperationLimiter::rollback(actionId);
                } catch (const std::exception&) {
                }
            }
            switch (code) {
                case claimcode::ok:
                    return LikeProgramResult::successLikeProgramAndSendPoint;
                case claimcode::dailyCap:
                    return LikeProgramResult::dailyLimitOver;
                case claimcode::heldPointsCap:
                    return LikeProgramResult::maxHeldPointsOver;
                // Codes without a case of their own, including the failed one made from an
                // exception, end as failSendPoint.
                default:
                    return LikeProgramResult::failSendPoint;
            }
        });
}

// Runs in up to three steps: the like or unlike request, the engaged mission's claim, then the
// like mission's claim. The result is that of the step where the chain ended, so a like that went
// through can still return a points failure.
Future<LikeProgramResult> ProgramLikes::toggleLike(bool withPoints, int points,
                                                   QPointer<QObject> context, ProviderScope& scope,
                                                   bool engaged) {
    // Consent is checked before the programme is built, so without it no request leaves and the
    // state stays as it was.
    if (!ui(scope).usageDataAgreed()) {
        ui(scope).showMessage(context.data(), QString(), kConsentText);
        return makeReadyFuture(LikeProgramResult::activityLogNotAgreed);
    }
    const auto p = programme();
    if (!p) return makeReadyFuture(LikeProgramResult::failLikeProgram);
    const QString type = broadcastTypeOf(p->wave);
    // The direction is fixed from the state at the call. The same value later serves as the
    // fallback, when `liked` may have changed.
    const bool wasLiked = liked;
    Future<QVariantMap> call = wasLiked
                                   ? ExternalInformation::deleteProgramLikes(
                                         type, p->serviceId, p->eventId, p->startTime, p->name)
                                   : ExternalInformation::postProgramLikes(
                                         type, p->serviceId, p->eventId, p->startTime, p->name);
    QPointer<ProviderScope> guard(&scope);
    const QString tag = logTag;
    // The state object belongs to its screen; the continuation touches it only while that
    // screen (the context) is there.
    ProgramLikes* self = this;
    // The lambdas copy what they need, since the caller's scope reference and arguments may be
    // gone when the reply comes. `self` is a plain pointer: callers must keep this object alive at
    // least as long as `context`.
    return call
        .then([=](const QVariantMap& reply) -> Future<LikeProgramResult> {
            // An empty reply is a failed request: the like did not change, no points are asked.
            if (reply.isEmpty()) {
                Logger::e(QStringLiteral("[%1] fail send LikeProgram %2").arg(tag, p->name));
                return makeReadyFuture(LikeProgramResult::failLikeProgram);
            }
            // When the screen or scope has gone, the request itself still succeeded, so success is
            // returned; the cache is not updated and no points are claimed.
            if (!mounted(context) || !guard || guard->isDisposed())
                return makeReadyFuture(LikeProgramResult::successLikeProgram);
            guard->read(programLikesProvider).update(p->stateKey(), reply);
            self->stateKey = p->stateKey();
            const QVariant l = reply.value(QStringLiteral("liked"));
            // A reply without "liked" is taken to mean the toggle took effect, so the opposite of
            // the earlier state is used. A reply without "likes" keeps the old count.
            self->liked = l.isValid() && !l.isNull() ? l.toBool() : !wasLiked;
            const QVariant n = reply.value(QStringLiteral("likes"));
            if (n.isValid() && !n.isNull()) self->likes = n.toLongLong();
            // An unlike ends here, as does a like without points, so only a programme that is now
            // liked reaches the claims.
            if (!withPoints || !self->liked)
                return makeReadyFuture(LikeProgramResult::successLikeProgram);

            // `bonus` is what the engaged claim has already granted and affects only the toast,
            // not the amount claimed. With points 5 and a bonus of 10, the request claims 5 and
            // the toast names 15.
            auto second = [=](int bonus) {
                return _sendTallymo(points, kMissionLikeProgram).then([=](LikeProgramResult r) {
                    if (mounted(context) && guard && !guard->isDisposed()) {
                        if (r == LikeProgramResult::successLikeProgramAndSendPoint) {
                            ui(*guard).showPointsToast(
                                context.data(),
                                getDazovareMessage(DazovareMessage::missionClear, points + bonus));
                        } else if (r == LikeProgramResult::maxHeldPointsOver) {
                            ui(*guard).showPointsToast(context.data(), kHeldPointsCapText);
                        } else if (r == LikeProgramResult::failSendPoint) {
                            Logger::e(QStringLiteral("[%1] failSendPoint").arg(tag));
                        } else if (r == LikeProgramResult::missionLimitOver) {
                            Logger::e(QStringLiteral("[%1] missionLimitOver").arg(tag));
                        }
                    }
                    return r;
                });
            };
            if (!engaged) return second(0);
            // The engaged claim goes first so that its outcome is known when the toast's sum is
            // made.
            return _sendTallymo(10, kMissionLikeProgramEngaged)
                .then([=](LikeProgramResult r) -> Future<LikeProgramResult> {
                    if (r == LikeProgramResult::maxHeldPointsOver) {
                        if (mounted(context) && guard && !guard->isDisposed())
                            ui(*guard).showPointsToast(context.data(), kHeldPointsCapText);
                        return makeReadyFuture(r);
                    }
                    // Both caps stop the chain. An engaged mission already used up today, or a
                    // failed send, still goes on to the like mission with a bonus of 0.
                    if (r == LikeProgramResult::dailyLimitOver) return makeReadyFuture(r);
                    return second(r == LikeProgramResult::successLikeProgramAndSendPoint ? 10 : 0);
                });
        })
        .onError([tag](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                Logger::e(QStringLiteral("[%1] %2").arg(tag, QString::fromUtf8(x.what())));
            } catch (...) {
            }
            return LikeProgramResult::failLikeProgram;
        });
}

// ---- free functions ---------------------------------------------------------------------

Future<void> likeProgram(QPointer<QObject> context, ProviderScope& scope, const LikesProgramme& p,
                         bool engaged) {
    QPointer<ProviderScope> guard(&scope);
    const QString tag = QStringLiteral("[SearchScreen]");
    // The same chain as toggleLike without a card state: the reward is fixed at 5 points, outcomes
    // are logged or shown as toasts, and the future finishes without a result code.
    return ExternalInformation::postProgramLikes(broadcastTypeOf(p.wave), p.serviceId, p.eventId,
                                                 p.startTime, p.name)
        .then([=](const QVariantMap& reply) -> Future<void> {
            if (reply.isEmpty()) {
                Logger::e(tag + QStringLiteral(" fail send LikeProgram ") + p.name);
                return makeReadyFuture();
            }
            // Guards just the cache write. The claims below continue after the screen has closed,
            // and each toast makes its own check.
            const bool alive = mounted(context) && guard && !guard->isDisposed();
            if (alive)
                guard->read(programLikesProvider)
                    .updateById(p.wave, p.serviceId, p.eventId, p.startTime, p.name, reply);
            // A reply without "liked" reads as false here, so it earns nothing; toggleLike treats
            // the same reply as a toggle that took effect.
            if (!reply.value(QStringLiteral("liked")).toBool() ||
                !ZeradeveZudud::didActivateTallymo())
                return makeReadyFuture();
            // Copied by value into the engaged continuation below, so it stays usable after this
            // function has returned. `bonus` only raises the sum in the toast: 10 shows 15, 0
            // shows 5.
            auto likeReward = [=](int bonus) -> Future<void> {
                bool reserved = false;
                try {
                    reserved = DailyOperationLimiter::tryPerform(kMissionLikeProgram);
                } catch (const std::exception&) {
                }
                // A throw from the limiter leaves `reserved` false, so unreadable counts and a
                // used-up mission both end without a request.
                if (!reserved) {
                    Logger::e(tag + QStringLiteral(" missionLimitOver"));
                    return makeReadyFuture();
                }
                return ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"),
                                                                  kMissionLikeProgram)
                    .then([=](int code) {
                        const bool here = mounted(context) && guard && !guard->isDisposed();
                        if (code == claimcode::ok) {
                            if (here)
                                ui(*guard).showPointsToast(
                                    context.data(),
                                    getDazovareMessage(DazovareMessage::missionClear, bonus + 5));
                            return;
                        }
                        // The slot taken above is returned for every code but ok; the like itself
                        // stays.
                        try {
                            DailyOperationLimiter::rollback(kMissionLikeProgram);
                        } catch (const std::exception&) {
                        }
                        Logger::e(tag + QStringLiteral(" failSendPoint"));
                        if (code == claimcode::heldPointsCap && here)
                            ui(*guard).showPointsToast(context.data(), kHeldPointsCapText);
                    });
            };
            if (!engaged) return likeReward(0);
            bool reserved = false;
            try {
                reserved = DailyOperationLimiter::tryPerform(kMissionLikeProgramEngaged);
            } catch (const std::exception&) {
            }
            // A used-up engaged mission does not block the like mission, which has its own action
            // id and count.
            if (!reserved) {
                Logger::e(tag + QStringLiteral(" missionLimitOver"));
                return likeReward(0);
            }
            return ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("10"),
                                                              kMissionLikeProgramEngaged)
                .then([=](int code) -> Future<void> {
                    // Ok passes the 10 points on to the toast's sum. Otherwise the engaged slot is
                    // returned first; either cap then ends the chain, and any other code still
                    // tries the like reward without a bonus.
                    if (code == claimcode::ok) return likeReward(10);
                    try {
                        DailyOperationLimiter::rollback(kMissionLikeProgramEngaged);
                    } catch (const std::exception&) {
                    }
                    Logger::e(tag + QStringLiteral(" failSendPoint"));
                    if (code == claimcode::heldPointsCap) {
                        if (mounted(context) && guard && !guard->isDisposed())
                            ui(*guard).showPointsToast(context.data(), kHeldPointsCapText);
                        return makeReadyFuture();
                    }
                    if (code == claimcode::dailyCap) return makeReadyFuture();
                    return likeReward(0);
                });
        })
        .onError([](std::exception_ptr) {});
}

void unlikeProgram(QPointer<QObject> context, ProviderScope& scope, const LikesProgramme& p) {
    // An unlike claims no points and takes none back. The reply is stored like that of a like, so
    // cards see the new count; an empty reply leaves the cache as it was.
    QPointer<ProviderScope> guard(&scope);
    (void)ExternalInformation::deleteProgramLikes(broadcastTypeOf(p.wave), p.serviceId, p.eventId,
                                                  p.startTime, p.name)
        .then([=](const QVariantMap& reply) {
            if (reply.isEmpty()) {
                Logger::e(QStringLiteral("[SearchScreen] fail delete LikeProgram ") + p.name);
                return;
            }
            if (mounted(context) && guard && !guard->isDisposed())
                guard->read(programLikesProvider)
                    .updateById(p.wave, p.serviceId, p.eventId, p.startTime, p.name, reply);
        });
}

void ExternalInformationLikesClient::getProgramLikes(
    const QString& broadcastType, qint64 serviceId, qint64 eventId, const QString& start,
    const QString& title, std::function<void(std::optional<QVariantMap>)> done) {
    (void)ExternalInformation::getProgramLikes(broadcastType, serviceId, eventId, start, title)
        .then([done](const QVariantMap& reply) {
            // Callers of the interface see a failed request as nullopt and never receive an empty
            // map.
            done(reply.isEmpty() ? std::nullopt : std::optional<QVariantMap>(reply));
        });
}

}  // namespace korvane::vendor
