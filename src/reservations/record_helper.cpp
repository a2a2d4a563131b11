/*
 * Creates, deletes and reloads the tuner's reservations and keeps two shared values in step with
 * them: the published list and the one-touch item, which is a recording in progress. Both ways to
 * create end in createScheduleRecordingItemCore(), and the list is published by
 * reloadRecordScheduleList(). Tuner calls answer later, so the continuations check that the scope
 * is still there before they write to it. A result code of 0 means success; a lost answer is told
 * apart from a refusal, because the tuner may have acted on it.
 */
#include "reservations/record_helper.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "reservations/reserve_list_helper.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"
#include "vendor/azure_event_hub.h"

#include <QSet>

#include <algorithm>

namespace korvane::reservations {

using namespace dovur::v1;

namespace {

// The raw result of the entry "予約の登録に失敗しました", for a creation whose answer was lost.
constexpr qint64 kCanNotSetRawResult = 0x80020008;

// With these two codes it is open whether the tuner acted; another non-zero code is the tuner's
// own refusal.
bool transportFailure(qint64 code) {
    return code == kFailureResultCode || code == kDeadlineResultCode;
}

DMS_X_SRS_QUALITY qualityOf(const QString& key) {
    auto& prefs = AppPreferences::instance();
    // A missing value, or preferences that are not initialised yet, count as 2. A stored value
    // outside 0 to 8, such as 9, or one the enum does not know, falls back to TC_MID_RES.
    const int value = prefs.isInitialised() ? prefs.getInt(key).value_or(2) : 2;
    if (value < 0 || value > 8 || !DMS_X_SRS_QUALITY_IsValid(value))
        return DMS_X_SRS_QUALITY_TC_MID_RES;
    return static_cast<DMS_X_SRS_QUALITY>(value);
}

void storeQuality(const QString& key, DMS_X_SRS_QUALITY quality) {
    auto& prefs = AppPreferences::instance();
    // Before the preferences are initialised the choice is dropped without an error.
    if (prefs.isInitialised()) prefs.setInt(key, static_cast<int>(quality));
}

// The address of the tuner the scope is connected to now ("" when none).
QString connectedAddress(const ScheduleRef& ref) {
    ProviderScope* scope = ref.live();
    if (!scope) return {};
    const auto& devices = scope->read(connectedDevicesProvider).value();
    // Only the first connected device counts. The address is compared before and after a reload to
    // notice a change of tuner.
    return devices.isEmpty() ? QString() : krWebUrlWithPort(devices.first());
}

// The reservation ids are left out on purpose: the item that was sent still has id 0, while the
// stored one carries the tuner's id.
bool sameProgramme(const X_ScheduledRecordingItem& a, const X_ScheduledRecordingItem& b) {
    return a.networkid() == b.networkid() && a.tsid() == b.tsid() &&
           a.serviceid() == b.serviceid() && a.eventid() == b.eventid() &&
           a.starttime().seconds() == b.starttime().seconds();
}

// Reservations first, then those in error; an id already listed is not listed again.
ReservationList mergeLists(const XSRGetScheduledRecordingItemList& list,
                           const XSRBErrList& errors) {
    // Reservations 5 and 7 with errors 7 and 9 give 5, 7, 9, and the entry for 7 is the one from
    // the reservations.
    ReservationList out;
    QSet<std::uint32_t> ids;
    for (const auto* source : {&list.recordingitems(), &errors.errlist()}) {
        for (const auto& r : *source) {
            if (ids.contains(r.id())) continue;
            ids.insert(r.id());
            out.push_back(r);
        }
    }
    return out;
}

std::optional<X_ScheduledRecordingItem> firstRecordingNow(const ReservationList& list) {
    // When several recordings run at once, the first in list order is taken.
    for (const auto& r : list)
        if (isRecordingNow(r)) return r;
    return std::nullopt;
}

// A deleted reservation leaves the published list and the one-touch item, while the scope
// is there to hold them.
void dropFromLists(const ScheduleRef& ref, std::uint32_t id) {
    ProviderScope* scope = ref.live();
    if (!scope) return;
    scope->read(scheduledRecordItemsProvider).update([id](const ReservationList& l) {
        ReservationList out;
        for (const auto& r : l)
            if (r.id() != id) out.push_back(r);
        return out;
    });
    auto& one = scope->read(oneRecordItemProvider);
    // Cleared only when it is the deleted reservation. Another running recording is not looked for
    // here; the next reload does that.
    if (one.value() && one.value()->id() == id) one.set(std::nullopt);
}

}  // namespace

DMS_X_SRS_QUALITY getRecordQualityToSP() { return qualityOf(prefkeys::defaultRecordQuality); }
void setRecordQualityToSP(DMS_X_SRS_QUALITY quality) {
    storeQuality(prefkeys::defaultRecordQuality, quality);
}
DMS_X_SRS_QUALITY getOutsideLiveQualityToSP() {
    return qualityOf(prefkeys::defaultOutsideLiveQuality);
}
void setOutsideLiveQualityToSP(DMS_X_SRS_QUALITY quality) {
    storeQuality(prefkeys::defaultOutsideLiveQuality, quality);
}

Future<CreateScheduleResult> createScheduleRecordingFromItem(const QString& tunerUrl,
                                                             const ReservationItemPtr& item,
                                                             const VideoKRStreamProp& stream,
                                                             const ScheduleRef& ref) {
    return createScheduleRecordingItemCore(tunerUrl, item, stream, ref);
}

Future<CreateScheduleResult> createScheduleRecordingItemCore(const QString& tunerUrl,
                                                             const ReservationItemPtr& item,
                                                             const VideoKRStreamProp& stream,
                                                             const ScheduleRef& ref) {
    // Id 0 marks a new reservation. This has to be read before the call, because succeed() writes
    // the tuner's id into the same item.
    const bool isUpdate = item->id() != 0;
    if (tunerUrl.isEmpty()) {
        CreateScheduleResult failed;
        failed.result = kFailureResultCode;
        failed.rawResult = kCanNotSetRawResult;
        return makeReadyFuture(failed);
    }
    // Every reservation the app makes follows the guide's changes to its programme, whichever
    // screen prepared it; an edit keeps what the tuner stored.
    if (!isUpdate) item->set_tracksepg(1);
    // Shared by the normal answer and by the reservation found again after a lost one, so both
    // update the same state and send the same kind of event. It captures by value because it runs
    // after this function has returned.
    auto succeed = [item, stream, ref, isUpdate](const X_ScheduledRecordingItem& stored,
                                                 qint64 rawResult) {
        // The one-touch item names a recording in progress; a reservation for later is not one.
        ProviderScope* scope = ref.live();
        if (scope && isRecordingNow(stored)) scope->read(oneRecordItemProvider).set(stored);
        // The item is shared with the caller, who sees the new id too; handing the same item in
        // again then makes an update. The id has to be set before the event below is built from
        // the item.
        item->set_id(stored.id());
        vendor::sendDataToEventHubs(vendor::createReservationEventData(
            isUpdate ? QStringLiteral("reservation_updated") : QStringLiteral("reservation_added"),
            *item, stream));
        return CreateScheduleResult{stored, rawResult, 0};
    };
    return callXSRCreateRecordSchedule(tunerUrl, ref.reader, *item)
        .then([=](const XSRCreateRecordSchedule& r) -> Future<CreateScheduleResult> {
            // Three ways on from here: success, a refusal that is passed on with the tuner's own
            // codes, and a lost answer, which is looked into further down.
            if (r.resultcode() == 0) return makeReadyFuture(succeed(r.item(), r.rawresult()));
            CreateScheduleResult failed{r.item(), static_cast<qint64>(r.rawresult()),
                                        static_cast<qint64>(r.resultcode())};
            if (!transportFailure(failed.result)) return makeReadyFuture(failed);
            // The answer was lost; the tuner may have stored the reservation all the same.
            failed.rawResult = kCanNotSetRawResult;
            failed.item = X_ScheduledRecordingItem();
            // The list cannot settle a lost update: the programme is in it whether or not the edit
            // was taken.
            if (isUpdate) return makeReadyFuture(failed);
            // A copy, so that later changes to the shared item do not alter what the list is
            // compared with.
            const X_ScheduledRecordingItem sent = *item;
            return callXSRGetScheduledRecordingItemList(tunerUrl, ref.reader)
                .then([=](const XSRGetScheduledRecordingItemList& list) {
                    // A match turns the lost answer into a success with raw result 0. If this call
                    // fails too, or nothing matches, the caller gets the failure prepared above.
                    if (list.resultcode() == 0) {
                        for (const auto& stored : list.recordingitems()) {
                            if (!sameProgramme(stored, sent)) continue;
                            Logger::trace(QStringLiteral("reservation made despite a lost answer, "
                                                         "id: %1")
                                              .arg(stored.id()),
                                          QStringLiteral("reservation"));
                            return succeed(stored, 0);
                        }
                    }
                    return failed;
                });
        });
}

Future<CreateScheduleResult> createScheduleRecordingItem(
    const QString& tunerUrl, const VideoBroadcastProp& broadcast, DMS_X_SRS_CLASS srsClass,
    const ScheduleRef& ref, DMS_X_SRS_QUALITY quality, std::uint32_t useCloudStorage) {
    auto item = std::make_shared<X_ScheduledRecordingItem>();
    item->set_id(0);
    item->set_srsclass(srsClass);
    item->set_title(broadcast.title());
    // Sources 0 to 3 each have an input source; any other value is refused before a call is made,
    // with the same codes as a missing tuner address.
    switch (broadcast.source()) {
        case 0:
            item->set_inputsource(DMS_X_SRS_SOURCE_UNKNOWN);
            break;
        case 1:
            item->set_inputsource(DMS_X_SRS_SOURCE_DTV);
            break;
        case 2:
            item->set_inputsource(DMS_X_SRS_SOURCE_BS);
            break;
        case 3:
            item->set_inputsource(DMS_X_SRS_SOURCE_CS);
            break;
        default: {
            // No input source exists for it: nothing is sent.
            Logger::e(
                QStringLiteral("no input source for broadcast source %1").arg(broadcast.source()),
                QStringLiteral("reservation"));
            CreateScheduleResult refused;
            refused.result = kFailureResultCode;
            refused.rawResult = kCanNotSetRawResult;
            return makeReadyFuture(refused);
        }
    }
    item->set_networkid(broadcast.stream().krnetworkid());
    item->set_tsid(broadcast.stream().krtsid());
    item->set_serviceid(broadcast.stream().krserviceid());
    item->set_eventid(broadcast.stream().krpresenteventid());
    item->set_repeat(0);
    item->set_quality(quality);
    item->set_tracksepg(1);
    item->set_rectunerno(0);
    item->set_usecloudstorage(useCloudStorage);
    return createScheduleRecordingItemCore(tunerUrl, item, broadcast.stream(), ref);
}

Future<RecordDirectResult> recordDirect(const QString& tunerUrl,
                                        const VideoBroadcastProp& broadcast, const ScheduleRef& ref,
                                        DMS_X_SRS_CLASS srsClass) {
    auto& prefs = AppPreferences::instance();
    // Only a stored 1 turns cloud storage on; an unset value, or another one such as 2, sends 0.
    const int cloud =
        prefs.isInitialised() ? prefs.getInt(prefkeys::useCloudStorage).value_or(0) : 0;
    ProviderScope* scope = ref.live();
    // The scope tells whether the connection is from outside, which decides the quality, so
    // without it no request is sent.
    if (!scope) return makeReadyFuture(RecordDirectResult{kCanNotSetRawResult, kFailureResultCode});
    const bool outside = scope->read(outsideConnectProvider).value();
    const DMS_X_SRS_QUALITY quality =
        outside ? getOutsideLiveQualityToSP() : getRecordQualityToSP();
    return createScheduleRecordingItem(tunerUrl, broadcast, srsClass, ref, quality,
                                       cloud == 1 ? 1u : 0u)
        .then([tunerUrl, ref](const CreateScheduleResult& r) {
            // The refresh is started but not waited for: the caller can have its result before the
            // new list is published.
            if (r.result == 0) updateRecordScheduleList(tunerUrl, ref);
            return RecordDirectResult{r.rawResult, r.result};
        });
}

Future<qint64> deleteRecordSchedule(const QString& tunerUrl, std::uint32_t id,
                                    const ScheduleRef& ref) {
    if (tunerUrl.isEmpty()) return makeReadyFuture(static_cast<qint64>(kFailureResultCode));
    return callXSRDeleteRecordSchedule(tunerUrl, ref.reader, id)
        .then([id, ref](const XSRDeleteRecordSchedule& r) {
            const qint64 code = r.resultcode();
            // Code 501 also takes the entry out of the lists, but it is still returned as a
            // non-zero code and sends no event.
            if (code == 0 || code == 501) dropFromLists(ref, id);
            if (code == 0)
                vendor::sendDataToEventHubs(vendor::createReservationDeleteEventData(id));
            return code;
        });
}

Future<qint64> deleteRecord(const QString& tunerUrl, std::uint32_t id, const ScheduleRef& ref) {
    return deleteRecordSchedule(tunerUrl, id, ref).then([=](qint64 code) -> Future<qint64> {
        // A failed delete ends here, without a reload. That includes 501, for which the entry has
        // already left the lists.
        if (code != 0) return makeReadyFuture(code);
        return updateRecordScheduleList(tunerUrl, ref).then([=] {
            // Dropped a second time because the reload may have published a list in which the
            // tuner still names this id. The code returned is that of the delete, whether or not
            // the reload worked.
            dropFromLists(ref, id);
            return code;
        });
    });
}

// Reloads of one scope run side by side (a notification, a poll, an action's refresh), and
// their two calls can answer out of order: each reload takes a number when it starts, and one
// whose answers come after a later-started reload has published is stale and is dropped.
constexpr const char* kReloadStartedProperty = "korvaneScheduleReloadStarted";
constexpr const char* kReloadPublishedProperty = "korvaneScheduleReloadPublished";

Future<bool> reloadRecordScheduleList(const QString& tunerUrl, const ScheduleRef& ref) {
    // A reload asked for by a late answer (an action's refresh) finds no scope to publish to.
    if (tunerUrl.isEmpty() || !ref.live()) return makeReadyFuture(false);
    const QString askedOf = connectedAddress(ref);
    QPointer<ProviderScope> scope(ref.scope);
    // A property that was never set reads as 0, so the first reload of a scope is number 1. The
    // counters live on the scope, so each scope counts for itself.
    const qulonglong started = scope->property(kReloadStartedProperty).toULongLong() + 1;
    scope->setProperty(kReloadStartedProperty, started);
    return callXSRGetScheduledRecordingItemList(tunerUrl, ref.reader)
        .then([=](const XSRGetScheduledRecordingItemList& list) -> Future<bool> {
            // Without the first list the second is not asked for, and the published values stay as
            // they were.
            if (list.resultcode() != 0) return makeReadyFuture(false);
            return callXSRBErrList(tunerUrl, ref.reader).then([=](const XSRBErrList& errors) {
                // Half a result is not published either. The scope can be destroyed, which makes
                // the pointer null, or disposed while the object still exists, so both are tested.
                if (errors.resultcode() != 0 || !scope || scope->isDisposed()) return false;
                // An answer about the tuner the app has since left is not this tuner's list.
                if (connectedAddress(ref) != askedOf) return false;
                // Say reloads 1 and 2 are running and 2 answers first: published becomes 2, and 1
                // then finds 2 > 1 and is dropped. If 1 answers first, both publish in turn.
                if (scope->property(kReloadPublishedProperty).toULongLong() > started) return false;
                scope->setProperty(kReloadPublishedProperty, started);
                const ReservationList merged = mergeLists(list, errors);
                // Both values come from the same merged list, so the one-touch item is emptied
                // when nothing in the list is recording.
                scope->read(scheduledRecordItemsProvider).set(merged);
                scope->read(oneRecordItemProvider).set(firstRecordingNow(merged));
                return true;
            });
        });
}

Future<void> updateRecordScheduleList(const QString& tunerUrl, const ScheduleRef& ref) {
    // The outcome is dropped: a caller learns that the reload has ended, not whether it published.
    return reloadRecordScheduleList(tunerUrl, ref).then([](bool) {});
}

Future<void> updateOneRecordItem(const QString& tunerUrl, const ScheduleRef& ref) {
    ProviderScope* live = ref.live();
    if (!live) return makeReadyFuture();
    auto& one = live->read(oneRecordItemProvider);
    // The cheapest source comes first: an item already held is kept, then the published list is
    // searched, and only then is the tuner asked.
    if (one.value()) return makeReadyFuture();
    if (auto now = firstRecordingNow(live->read(scheduledRecordItemsProvider).value())) {
        one.set(*now);
        return makeReadyFuture();
    }
    if (tunerUrl.isEmpty()) return makeReadyFuture();
    QPointer<ProviderScope> scope(ref.scope);
    return callXSRBGetOtrInfo(tunerUrl, ref.reader).then([scope](const XSRBGetOtrInfo& r) {
        if (!scope || scope->isDisposed()) return;
        if (r.resultcode() != 0 || !r.has_item()) return;
        auto& holder = scope->read(oneRecordItemProvider);
        // Tested again because a reload or a new recording may have filled the item during the
        // call; that one is kept.
        if (!holder.value()) holder.set(r.item());
    });
}

// Folds each failure into false, so false can also mean that the tuner did not answer. Use
// readRecordingState() where that difference matters.
Future<bool> inRecordingState(const ScheduleRef& ref, const QString& tunerUrl) {
    if (tunerUrl.isEmpty()) return makeReadyFuture(false);
    return callXSRGetRecordState(tunerUrl, ref.reader, true)
        .then(
            [](const XSRGetRecordState& r) { return r.resultcode() == 0 && r.recordstate() != 0; })
        .onError([](std::exception_ptr) { return false; });
}

Future<std::optional<bool>> readRecordingState(const ScheduleRef& ref, const QString& tunerUrl) {
    if (tunerUrl.isEmpty()) return makeReadyFuture(std::optional<bool>());
    return callXSRGetRecordState(tunerUrl, ref.reader, true)
        .then([](const XSRGetRecordState& r) -> std::optional<bool> {
            // An empty result means unknown: a failed call gives nullopt here, where
            // inRecordingState() gives false.
            if (r.resultcode() != 0) return std::nullopt;
            return r.recordstate() != 0;
        })
        .onError([](std::exception_ptr) { return std::optional<bool>(); });
}

Future<std::optional<ReservationList>> reloadForStore(ProviderScope& scope,
                                                      const StateReaderPtr& reader,
                                                      const QString& tunerUrl) {
    QPointer<ProviderScope> guard(&scope);
    return reloadRecordScheduleList(tunerUrl, ScheduleRef{&scope, reader})
        .then([guard](bool published) -> std::optional<ReservationList> {
            // Nothing is returned when the reload failed, and also when it was dropped as stale,
            // even though a newer list has been published by then.
            if (!published || !guard) return std::nullopt;
            return guard->read(scheduledRecordItemsProvider).value();
        });
}

Future<qint64> deleteForStore(ProviderScope& scope, const StateReaderPtr& reader,
                              const QString& tunerUrl, std::uint32_t id) {
    return deleteRecord(tunerUrl, id, ScheduleRef{&scope, reader});
}

X_ScheduledRecordingItem newEpgReservationItem(const EpgReservationTarget& target,
                                               DMS_X_SRS_QUALITY quality, int useCloudStorage) {
    X_ScheduledRecordingItem item;
    item.set_id(0);
    item.set_srsclass(DMS_X_SRS_CLASS_EPG);
    item.set_title(target.title.toStdString());
    // 2 and 3 have their own source, and everything else, 0 included, becomes DTV.
    // createScheduleRecordingItem() differs: it maps 0 to UNKNOWN and refuses values it does not
    // know.
    item.set_inputsource(target.waveType == 2   ? DMS_X_SRS_SOURCE_BS
                         : target.waveType == 3 ? DMS_X_SRS_SOURCE_CS
                                                : DMS_X_SRS_SOURCE_DTV);
    item.set_networkid(static_cast<std::uint32_t>(target.networkId));
    item.set_tsid(static_cast<std::uint32_t>(target.tsId));
    item.set_serviceid(static_cast<std::uint32_t>(target.serviceId));
    item.set_eventid(static_cast<std::uint32_t>(target.eventId));
    // An invalid start leaves the field unset instead of converting a time that does not exist.
    if (target.start.isValid())
        *item.mutable_starttime() = KorvaneConverter::fromJstDateTime(target.start);
    // Raised to 0 before the cast, because the field is unsigned: -60 would otherwise turn into
    // 4294967236.
    item.set_duration(static_cast<std::uint32_t>(std::max<qint64>(0, target.durationSeconds)));
    item.set_repeat(0);
    item.set_quality(quality);
    item.set_rectunerno(0);
    item.set_usecloudstorage(static_cast<std::uint32_t>(useCloudStorage));
    item.set_tracksepg(1);
    return item;
}

EpgReservationTarget epgReservationTargetOf(const store::VideoEPGInfoEntity& p,
                                            const QDateTime& start, qint64 durationSeconds) {
    EpgReservationTarget t;
    t.title = p.title.value_or(QString());
    t.waveType = p.waveType;
    // Without a stream the three ids keep the defaults of the target type.
    if (p.stream) {
        t.networkId = p.stream->krNetworkId;
        t.tsId = p.stream->krTsId;
        t.serviceId = p.stream->krServiceId;
    }
    t.eventId = p.eventId;
    // The start and length are the caller's and are not checked against the entry;
    // newGuideReservation() passes only lengths above 0.
    t.start = start;
    t.durationSeconds = durationSeconds;
    return t;
}

}  // namespace korvane::reservations
