/*
 * Plays the part of a tuner by answering its remote calls out of one mutable scenario, reached
 * through the HandlerContext. Two tables map a call name to a type-erased handler: a unary handler
 * fills a single response, a stream handler puts its first items in a StreamPlan. Handlers share
 * state through the scenario, so a reservation made by one call shows up in the next, and changes
 * to recordings or reservations are also pushed to the notification streams. States that depend on
 * time do not advance by themselves: the scheduled-recording handlers first bring reservations up
 * to the clock, and scan progress and tuning lag are worked out when asked for.
 */
#include "sim_handlers.h"

#include "dovur/v1/dovur.pb.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace korvane::sim {

using namespace dovur::v1;
using google::protobuf::Message;

namespace {

// The failure code of the handlers that give no further detail. The scheduled-recording handlers
// do not use it: a refused create answers 1 with a rawresult, and a refused delete answers a code
// of its own.
constexpr std::uint32_t kGenericFailure = 0x80000001;
// A remote-viewing registration lasts this long; this many clients at most.
constexpr qint64 kRegistrationDays = 90;
// Applies while the scenario's remoteclientlimit is 0; a non-zero value there replaces it.
constexpr int kDefaultRemoteClientLimit = 6;
// Counts the entries of the reservation list alone, not those of the error list, and is checked
// for new entries but not for changes to existing ones.
constexpr std::uint32_t kReservationLimit = 100;
// The fields a video-item update writes (its `videoItemFlag`), one bit each.
constexpr std::uint32_t kUpdateProtection = 2;
// Writing this field or the viewing state also stamps the recording's last playing time.
constexpr std::uint32_t kUpdateResumeOffset = 8;
constexpr std::uint32_t kUpdateViewingState = 16;
// The field a receiver-message or EMM-mail update writes: the message's read mark.
constexpr std::uint32_t kMessageUpdateRead = 2;

// Wraps a typed lambda as a type-erased handler. The casts are unchecked, so Req and Resp must be
// the very message types the caller passes for this name; a wrong pair compiles and is undefined
// behaviour at run time. The wrapper holds its own copy of f.
template <class Req, class Resp, class F>
std::pair<std::string, UnaryHandler> unary(const char* name, F f) {
    return {name, [f](HandlerContext& c, const Message& q, Message& r) {
                f(c, static_cast<const Req&>(q), static_cast<Resp&>(r));
            }};
}

// The streaming counterpart of unary(). Only the request type is fixed here; the type of the items
// a handler puts in the plan is not checked against the call name.
template <class Req, class F>
std::pair<std::string, StreamHandler> stream(const char* name, F f) {
    return {name, [f](HandlerContext& c, const Message& q, StreamPlan& plan) {
                f(c, static_cast<const Req&>(q), plan);
            }};
}

// Seconds on the Japan wall clock, the scale of programme, reservation and registration-expiry
// times. Compare those with this value and not with nowUtc, or the result is off by the whole
// offset. Scan, tuning and restart times use real milliseconds instead.
qint64 jstNow(const HandlerContext& c) { return c.nowUtc + kJstOffsetSeconds; }

// The running pass's TUNER progress now: a straight climb to the peak over the pass time.
std::int32_t scanProgressNow(const SimScenario& sc) {
    // Zero stands for "not set" in both scenario values, which gives a pass of 2000 ms and a peak
    // of 100.
    const qint64 passMs = sc.scanpassms() == 0 ? 2000 : sc.scanpassms();
    const qint64 peak = sc.scanprogresspeak() == 0 ? 100 : sc.scanprogresspeak();
    // A start time ahead of the clock counts as no time elapsed, so progress does not go negative.
    const qint64 elapsed =
        std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - sc.scan().startedatms());
    // With a pass of 2000 ms and a peak of 100, 500 ms give 500 * 100 / 2000 = 25, and 3000 ms
    // would give 150 but are held at 100. Progress then stays at the peak until the scan is
    // stopped or cancelled.
    return static_cast<std::int32_t>(std::min(peak, elapsed * peak / std::max<qint64>(1, passMs)));
}

// Turns a scan's wave name into the number that services carry in source(), the same numbering as
// waveOfSource(). Any name other than "bs" and "cs", "tb" included, gives 1.
int waveOfScan(const std::string& wave) {
    if (wave == "bs") return 2;
    if (wave == "cs") return 3;
    return 1;
}

// A finished pass: the wave's channels become those of the area's line-up.
void applyScannedLineup(SimScenario& sc, const SimScanState& scan) {
    // The area code is taken over even when the scenario has no line-ups and the services stay as
    // they are.
    sc.mutable_tunerinfo()->set_krareacode(static_cast<std::uint32_t>(scan.areacode()));
    if (sc.scanlineups_size() == 0) return;
    // The first line-up serves an area code that none of them has. If several have the code, the
    // last one wins.
    const SimScanLineup* lineup = &sc.scanlineups(0);
    for (const SimScanLineup& l : sc.scanlineups()) {
        if (l.areacode() == scan.areacode()) lineup = &l;
    }
    const int wave = waveOfScan(scan.wave());
    // The new list is built aside, since the old one is still being read. Services of other waves
    // come first in their old order, then those of the scanned wave.
    google::protobuf::RepeatedPtrField<VideoBroadcastProp> kept;
    for (const VideoBroadcastProp& s : sc.services()) {
        if (s.source() != wave) *kept.Add() = s;
    }
    // A line-up without services for this wave leaves the wave empty; the old channels do not come
    // back.
    for (const VideoBroadcastProp& s : lineup->services()) {
        if (s.source() == wave) *kept.Add() = s;
    }
    // The swap hands the old list to the local variable, which frees it on return.
    sc.mutable_services()->Swap(&kept);
}

// Returns the first recording with this id, or null. The pointer leads into the scenario, so
// writes through it are lasting, and it must not be used after that recording is erased.
VideoItemProp* findRecording(SimScenario& sc, std::uint32_t id) {
    for (auto& r : *sc.mutable_recordings())
        if (r.contentid() == id) return &r;
    return nullptr;
}

// Reports one changed or removed recording. The name given to push must match the one registered
// in streamList(). Call it after the scenario has been changed, so that a client reacting to it
// reads the new state.
void notifyContainer(HandlerContext& c, std::uint32_t contentId) {
    CdsNotifyContainerUpdate item;
    item.set_containertype(CDS_CONTAINER_TYPE_REC);
    item.add_updatedidlist(contentId);
    c.push("FuncCdsNotifyContainerUpdate", item);
}

void notifyReservations(HandlerContext& c) {
    // The counter goes up before the item is filled, so the push carries the new number. The
    // create handler announces this same number in its answer beforehand, so the step must stay
    // exactly one.
    c.scenario.set_stateupdateid(c.scenario.stateupdateid() + 1);
    XSRNotifyStateChanged item;
    item.set_stateupdateid(c.scenario.stateupdateid());
    c.push("FuncXSRNotifyStateChanged", item);
}

// PREPARING counts as recording, so a reservation in the minute before its start is already
// treated as one that records.
bool recording(const X_ScheduledRecordingItem& r) {
    return r.state() == DMS_X_SRS_STATE_PREPARING || r.state() == DMS_X_SRS_STATE_RUNNING ||
           r.state() == DMS_X_SRS_STATE_INDEFINITE_END;
}

// One-off reservations with a start follow the clock: IDLE, PREPARING in the minute before
// the start, RUNNING until the end, then DONE. A repeating one keeps its start and state.
void followClock(HandlerContext& c) {
    constexpr qint64 kPrepareSeconds = 60;
    // Reservation starts are Japan wall clock, hence the shifted time.
    const qint64 now = jstNow(c);
    for (auto& r : *c.scenario.mutable_reservations()) {
        if (r.repeat() != 0 || !r.has_starttime() || r.starttime().seconds() == 0) continue;
        // An open-ended recording has no end the clock could reach, so its state is left alone
        // here.
        if (r.state() == DMS_X_SRS_STATE_INDEFINITE_END) continue;
        const qint64 start = r.starttime().seconds();
        // A negative duration counts as zero. Such an entry has its end at its start and passes
        // from PREPARING straight to DONE.
        const qint64 end = start + std::max<std::int32_t>(0, r.duration());
        // With a start of 1000 and a duration of 600, the entry is IDLE up to 939, PREPARING from
        // 940, RUNNING from 1000 and DONE from 1600. The state is derived afresh on each call, so
        // a state written elsewhere onto such an entry lasts until the next call.
        r.set_state(now < start - kPrepareSeconds ? DMS_X_SRS_STATE_IDLE
                    : now < start                 ? DMS_X_SRS_STATE_PREPARING
                    : now < end                   ? DMS_X_SRS_STATE_RUNNING
                                                  : DMS_X_SRS_STATE_DONE);
    }
    // The running recording is a separate copy of a reservation, tied to it by id, so it has to be
    // refreshed after the list has been updated.
    if (!c.scenario.has_runningrecording()) return;
    const std::uint32_t id = c.scenario.runningrecording().id();
    for (const auto& r : c.scenario.reservations()) {
        if (r.id() != id) continue;
        // Once its reservation is DONE the copy goes; otherwise it takes over the reservation's
        // current fields. A running recording whose id is not in the list is left untouched.
        if (r.state() == DMS_X_SRS_STATE_DONE)
            c.scenario.clear_runningrecording();
        else
            *c.scenario.mutable_runningrecording() = r;
        return;
    }
}

// The programme on air now on the reservation's service.
const VideoEPGInfo* eventOnAir(const HandlerContext& c, const X_ScheduledRecordingItem& r) {
    // Returns the first matching programme, or null when the guide has none. The pointer leads
    // into the scenario's events and holds as long as that list is not changed.
    const qint64 jst = jstNow(c);
    for (const VideoEPGInfo& e : c.scenario.events()) {
        if (e.stream().krserviceid() != r.serviceid() || e.stream().krtsid() != r.tsid()) continue;
        // A reservation with network id 0 matches on any network.
        if (r.networkid() != 0 && e.stream().krnetworkid() != r.networkid()) continue;
        // The start belongs to the programme and the end does not, so at the moment one programme
        // follows another only the later one matches.
        if (e.epgbase().scheduledstarttime().seconds() <= jst &&
            jst < e.epgbase().scheduledendtime().seconds())
            return &e;
    }
    return nullptr;
}

// The recording of a deleted reservation stops: the running recording ends and the
// recordings of its service that were being made are made no more.
void stopRecordingOf(HandlerContext& c, const X_ScheduledRecordingItem& gone) {
    // The caller passes a copy of the reservation, because the entry itself has already been
    // erased from its list.
    if (c.scenario.has_runningrecording() && c.scenario.runningrecording().id() == gone.id())
        c.scenario.clear_runningrecording();
    // Ids are gathered first and reported after the loop, so the first notification goes out when
    // all the flags have been changed.
    std::vector<std::uint32_t> changed;
    for (auto& v : *c.scenario.mutable_recordings()) {
        if (!v.krrecordingstate()) continue;
        // Recordings carry no reservation id to compare here; the service id decides, so several
        // recordings being made on that service stop together.
        if (v.stream().krserviceid() != gone.serviceid()) continue;
        v.set_krrecordingstate(false);
        changed.push_back(v.contentid());
    }
    for (std::uint32_t id : changed) notifyContainer(c, id);
}

// Maps the request's source to the number services carry in source(). Any other source gives 0,
// which selects just the services whose own source() is 0.
int waveOfSource(VideoSource s) {
    switch (s) {
        case VIDEO_SRC_TR:
            return 1;
        case VIDEO_SRC_BS:
            return 2;
        case VIDEO_SRC_CS:
            return 3;
        default:
            return 0;
    }
}

LiveThumbnailInfo liveThumbnail(const SimScenario& sc, const VideoBroadcastTarget& target,
                                qint64 nowUtc) {
    LiveThumbnailInfo info;
    *info.mutable_target() = target;
    // The colour for a target that is not in the line-up; a known service gets a slightly
    // brighter, paler one. Multiplying the id spreads neighbouring services around the colour
    // circle, and the remainder keeps the hue within 0 to 359: service 1024 gives 37888 % 360 =
    // 88.
    QColor colour = QColor::fromHsv(static_cast<int>((target.serviceid() * 37) % 360), 160, 200);
    for (const auto& s : sc.services()) {
        // Transport stream and service id identify the service; the target's network id is not
        // compared.
        if (s.stream().krtsid() == target.tsid() &&
            s.stream().krserviceid() == target.serviceid()) {
            colour =
                QColor::fromHsv(static_cast<int>((s.stream().krserviceid() * 37) % 360), 140, 210);
            break;
        }
    }
    // The last argument grows by one each minute and differs from service to service: nowUtc 119
    // contributes 1 and 120 contributes 2. Calls within the same minute therefore pass the same
    // value for a service.
    info.set_thumbnail(smallPng(colour, 160, 90, static_cast<int>(nowUtc / 60 + target.serviceid()))
                           .toStdString());
    // A true instant (not Japan wall clock like programme times), as old as the scenario asks.
    info.mutable_updated()->set_seconds(nowUtc - sc.livethumbnailageseconds());
    info.set_updatetype(FILE_EVENT_TYPE_UPDATE);
    return info;
}

std::vector<VideoBroadcastTarget> targetsOf(
    const SimScenario& sc, const google::protobuf::RepeatedPtrField<VideoBroadcastTarget>& list) {
    std::vector<VideoBroadcastTarget> out(list.begin(), list.end());
    // An empty list asks for the whole line-up, narrowed to services of type 1. A list with
    // entries is used as it stands, in its order, with duplicates and unknown services kept.
    if (out.empty()) {
        for (const auto& s : sc.services()) {
            if (s.stream().krservicetype() != 1) continue;
            VideoBroadcastTarget t;
            t.set_networkid(s.stream().krnetworkid());
            t.set_tsid(s.stream().krtsid());
            t.set_serviceid(s.stream().krserviceid());
            out.push_back(t);
        }
    }
    return out;
}

// Names must be unique within this list, because unaryHandlers() keeps the first entry of a name
// and drops later ones. Each handler sets a result code on every path it returns by.
std::vector<std::pair<std::string, UnaryHandler>> unaryList() {
    return {
        // --- content directory -----------------------------------------------------------
        unary<CdsDestroyObjectVideoItemRequest, CdsDestroyObjectVideoItem>(
            "FuncCdsDestroyObjectVideoItem",
            [](HandlerContext& c, const auto& q, auto& r) {
                auto* list = c.scenario.mutable_recordings();
                auto it = std::find_if(list->begin(), list->end(), [&](const VideoItemProp& v) {
                    return v.contentid() == q.contentid();
                });
                // An unknown id, a protected recording and an id the scenario refuses all get the
                // same failure code, and none of them causes a notification.
                if (it == list->end()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                const auto& refused = c.scenario.refusedeleteids();
                if (it->krprotection() ||
                    std::find(refused.begin(), refused.end(), q.contentid()) != refused.end()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                // Erasing invalidates the iterator, so the notification below takes the id from
                // the request.
                list->erase(it);
                r.set_resultcode(0);
                notifyContainer(c, q.contentid());
            }),
        unary<CdsGetAutomessagePropertyRequest, CdsGetAutomessageProperty>(
            "FuncCdsGetAutomessageProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_property() = c.scenario.automessage();
            }),
        unary<CdsGetCardInfoPropertyRequest, CdsGetCardInfoProperty>(
            "FuncCdsGetCardInfoProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_property() = c.scenario.card();
            }),
        unary<CdsGetEmmMailPropertyRequest, CdsGetEmmMailProperty>(
            "FuncCdsGetEmmMailProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_props() = c.scenario.emmmails();
            }),
        unary<CdsGetNetworkInfoPropertyRequest, CdsGetNetworkInfoProperty>(
            "FuncCdsGetNetworkInfoProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_props() = c.scenario.network();
            }),
        unary<CdsGetProgressInfoPropertyRequest, CdsGetProgressInfoProperty>(
            "FuncCdsGetProgressInfoProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                const SimScanState& scan = c.scenario.scan();
                for (const ProgressInfoProp& p : c.scenario.progress()) {
                    // Entries of other kinds are passed on as stored; only the TUNER entry is
                    // subject to the scan.
                    if (p.progress() != CDS_PROPERTY_PROGRESS_TYPE_TUNER) {
                        *r.add_props() = p;
                        continue;
                    }
                    // Lets a scenario imitate a tuner that leaves its scan progress out of the
                    // answer altogether.
                    if (c.scenario.scanprogressmissing()) continue;
                    ProgressInfoProp* out = r.add_props();
                    *out = p;
                    // The live value goes into the answer alone. The stored one stays at what the
                    // start or stop of the scan wrote, so reading progress changes nothing.
                    if (scan.running()) out->set_krprogresscurrent(scanProgressNow(c.scenario));
                }
            }),
        unary<CdsGetReceiverMessagePropertyRequest, CdsGetReceiverMessageProperty>(
            "FuncCdsGetReceiverMessageProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_props() = c.scenario.receivermessages();
            }),
        unary<CdsGetTunerInfoPropertyRequest, CdsGetTunerInfoProperty>(
            "FuncCdsGetTunerInfoProperty",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                *r.mutable_property() = c.scenario.tunerinfo();
            }),
        unary<CdsGetVideoItemPropertyExRequest, CdsGetVideoItemPropertyEx>(
            "FuncCdsGetVideoItemPropertyEx",
            [](HandlerContext& c, const auto& q, auto& r) {
                // Pointers are sorted instead of the recordings themselves, which keeps the
                // scenario's own order and avoids copying items that are not returned.
                std::vector<const VideoItemProp*> sorted;
                for (const auto& v : c.scenario.recordings()) sorted.push_back(&v);
                std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
                    return a->contentid() < b->contentid();
                });
                // A request without a positive maximum gets one item, not all of them.
                const int max = q.maxnum() > 0 ? q.maxnum() : 1;
                for (const VideoItemProp* v : sorted) {
                    // The first id is inclusive, so a client pages on with the last id it received
                    // plus one. With ids 3, 5 and 9, a begin of 4 and a maximum of 2 return 5 and
                    // 9.
                    if (v->contentid() < q.contentidbegin()) continue;
                    if (r.itemprops_size() >= max) break;
                    VideoItemProp* out = r.add_itemprops();
                    *out = *v;
                    // The thumbnail is removed from the copy in the answer; the stored recording
                    // keeps it.
                    if (q.nothumbnail()) out->clear_representthumbnail();
                }
                r.set_resultcode(0);
                // This is the number of all recordings, not of the items in this page or of those
                // from the first id on.
                r.set_totalnum(c.scenario.recordings_size());
            }),
        unary<CdsUpdateObjectEmmMailRequest, CdsUpdateObjectEmmMail>(
            "FuncCdsUpdateObjectEmmMail",
            [](HandlerContext& c, const auto& q, auto& r) {
                // Failure is the starting answer and a match turns it into success. The loop does
                // not stop at the first match, so every mail with this id is updated.
                r.set_resultcode(kGenericFailure);
                for (auto& m : *c.scenario.mutable_emmmails()) {
                    if (m.mailid() != q.property().mailid()) continue;
                    // Without the read bit the mail is left as it is, yet the answer is still
                    // success because the mail exists.
                    if (q.emmmailflag() & kMessageUpdateRead)
                        m.set_krreading(q.property().krreading());
                    r.set_resultcode(0);
                }
            }),
        unary<CdsUpdateObjectReceiverMessageRequest, CdsUpdateObjectReceiverMessage>(
            "FuncCdsUpdateObjectReceiverMessage",
            [](HandlerContext& c, const auto& q, auto& r) {
                // Works as for EMM mail, but on a separate list: the same mailid there names a
                // different message.
                r.set_resultcode(kGenericFailure);
                for (auto& m : *c.scenario.mutable_receivermessages()) {
                    if (m.mailid() != q.property().mailid()) continue;
                    if (q.receivermessageflag() & kMessageUpdateRead)
                        m.set_krreading(q.property().krreading());
                    r.set_resultcode(0);
                }
            }),
        unary<CdsUpdateObjectVideoItemRequest, CdsUpdateObjectVideoItem>(
            "FuncCdsUpdateObjectVideoItem",
            [](HandlerContext& c, const auto& q, auto& r) {
                VideoItemProp* v = findRecording(c.scenario, q.property().contentid());
                if (!v) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                // Bits combine: 10 (8 + 2) writes the resume offset and the protection and leaves
                // the viewing state alone. A property whose bit is not set is ignored, even if the
                // request carries a value for it.
                const auto flag = q.videoitemflag();
                if (flag & kUpdateProtection) v->set_krprotection(q.property().krprotection());
                if (flag & kUpdateResumeOffset)
                    v->set_krresumeoffset(q.property().krresumeoffset());
                if (flag & kUpdateViewingState)
                    v->set_krviewingstate(q.property().krviewingstate());
                // Both fields change through playing, so either one marks the recording as just
                // played, while a change of protection does not. The stamp is true UTC, not Japan
                // wall clock.
                if (flag & (kUpdateResumeOffset | kUpdateViewingState))
                    v->set_krlastplayingtime(static_cast<std::uint32_t>(c.nowUtc));
                r.set_resultcode(0);
                // Sent for any recording that is found, even when the request set none of the
                // known bits.
                notifyContainer(c, v->contentid());
            }),
        // --- device control --------------------------------------------------------------
        unary<XKrcGetDeviceInfoRequest, XKrcGetDeviceInfo>(
            "FuncXKrcGetDeviceInfo",
            [](HandlerContext& c, const auto&, auto& r) {
                // The assignment replaces the whole response, including its result code, so the
                // code has to be set afterwards. The same holds wherever a stored message is
                // copied into r as a whole.
                r = c.scenario.device();
                r.set_resultcode(0);
            }),
        unary<XKrcX_CancelChannelScanRequest, XKrcX_CancelChannelScan>(
            "FuncXKrcX_CancelChannelScan",
            [](HandlerContext& c, const auto& q, auto& r) {
                // The channels found so far are dropped; the old line-up stays.
                SimScanState* scan = c.scenario.mutable_scan();
                // The id must be that of the current scan: a late cancel for an earlier scan does
                // not end a newer one. The answer is success either way.
                if (scan->running() && q.scanid() == scan->scanid()) scan->set_running(false);
                r.set_resultcode(0);
            }),
        unary<XKrcX_FormatDriveRequest, XKrcX_FormatDrive>(
            "FuncXKrcX_FormatDrive",
            [](HandlerContext& c, const auto& q, auto& r) {
                // "1" the internal drive, "2" the external drive.
                std::uint32_t (*storageOf)(const std::string&) =
                    [](const std::string& n) -> std::uint32_t {
                    // 99 marks an unknown drive. It lies outside the two numbers used below and
                    // keeps a bad request from deleting anything.
                    return n == "1" ? 0u : n == "2" ? 2u : 99u;
                };
                const std::uint32_t storage = storageOf(q.storagenumber());
                if (storage == 99) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                auto* list = c.scenario.mutable_recordings();
                std::vector<std::uint32_t> removed;
                // Going from the back keeps the remaining indices right, since a deletion shifts
                // only the entries behind it.
                for (int i = list->size() - 1; i >= 0; --i) {
                    const std::uint32_t s = list->Get(i).krstoragenumber();
                    // Number 2 is the external drive. The internal one takes every number except 2
                    // and 3, so recordings with number 3 survive formatting either drive.
                    // Protection is not consulted here.
                    const bool onDrive = storage == 2 ? s == 2 : (s != 2 && s != 3);
                    if (!onDrive) continue;
                    removed.push_back(list->Get(i).contentid());
                    list->DeleteSubrange(i, 1);
                }
                r.set_resultcode(0);
                // A formatted drive is ready: "1" is the first storage slot, "2" the second.
                auto* states = c.scenario.mutable_tunerinfo()->mutable_krstoragestate();
                // The slot is an index and not a storage number: storage 2 sits at index 1.
                const int slot = storage == 2 ? 1 : 0;
                // A scenario may list fewer slots; then no state is written and the format still
                // succeeds.
                if (slot < states->size())
                    states->Set(slot, CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY);
                // Reported once the list and the drive state are both final.
                for (std::uint32_t id : removed) notifyContainer(c, id);
            }),
        unary<XKrcX_GetCloudStorageAccountUserIDRequest, XKrcX_GetCloudStorageAccountUserID>(
            "FuncXKrcX_GetCloudStorageAccountUserID",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                r.set_userid(c.scenario.cloud().userid());
            }),
        unary<XKrcX_GetCloudStorageDownloadQuotaRequest, XKrcX_GetCloudStorageDownloadQuota>(
            "FuncXKrcX_GetCloudStorageDownloadQuota",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                r.set_used(c.scenario.cloud().downloadused());
                r.set_total(c.scenario.cloud().downloadtotal());
            }),
        unary<XKrcX_GetCloudStorageStorageQuotaRequest, XKrcX_GetCloudStorageStorageQuota>(
            "FuncXKrcX_GetCloudStorageStorageQuota",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                r.set_used(c.scenario.cloud().storageused());
                r.set_total(c.scenario.cloud().storagetotal());
            }),
        unary<XKrcX_GetOfdmTunerInfoRequest, XKrcX_GetOfdmTunerInfo>(
            "FuncXKrcX_GetOfdmTunerInfo",
            [](HandlerContext& c, const auto&, auto& r) {
                // The copy comes first because the result code, frequency and signal strength are
                // then written over it.
                r = c.scenario.ofdm();
                r.set_resultcode(0);
                const SimTuning& t = c.scenario.tuning();
                // Until a first successful SetTuning the scenario's own tuner values are answered
                // unchanged.
                if (t.frequency().empty()) return;
                // For the lag time after tuning the old frequency is still reported. Tuned at
                // 10000 ms with a lag of 1500, the new frequency shows from 11500 on. A lag of 0
                // makes the change immediate.
                const bool settling =
                    c.scenario.tuninglagms() > 0 &&
                    QDateTime::currentMSecsSinceEpoch() < t.tunedatms() + c.scenario.tuninglagms();
                // After the very first tuning the previous frequency is empty, so an empty
                // frequency with strength "0" is reported while settling.
                const std::string& reported = settling ? t.previousfrequency() : t.frequency();
                r.set_frequency(reported);
                // The value for a frequency without an entry in the scenario's signal levels.
                r.set_signalstrength("0");
                for (const SimSignalLevel& level : c.scenario.signallevels()) {
                    // The comparison is between decimal texts, so a leading zero matters: "0557"
                    // does not match a level for 557.
                    if (std::to_string(level.frequencymhz()) == reported) {
                        r.set_signalstrength(level.signalstrength());
                        break;
                    }
                }
            }),
        unary<XKrcX_GetXmppAccountRequest, XKrcX_GetXmppAccount>(
            "FuncXKrcX_GetXmppAccount",
            [](HandlerContext& c, const auto&, auto& r) {
                r = c.scenario.xmppaccount();
                r.set_resultcode(0);
            }),
        unary<XKrcX_ResetAllRequest, XKrcX_ResetAll>(
            "FuncXKrcX_ResetAll",
            [](HandlerContext& c, const auto&, auto& r) {
                // Everything but the recordings goes, and the settings go back to their
                // factory values.
                SimScenario& sc = c.scenario;
                sc.clear_services();
                sc.clear_events();
                sc.clear_reservations();
                sc.clear_errorreservations();
                sc.clear_remoteclients();
                // Within the cloud data only the user id is cleared; the quota figures stay.
                sc.mutable_cloud()->clear_userid();
                sc.clear_emmmails();
                sc.clear_receivermessages();
                // These two settings alone are reset within the tuner info; the area code and
                // storage states keep their values.
                sc.mutable_tunerinfo()->set_krattenuator(false);
                sc.mutable_tunerinfo()->set_krpowersupply(true);
                sc.set_remotefunctionoff(false);
                // The answer leaves first; the restart begins with the next call.
                if (sc.resetrebootms() > 0)
                    sc.set_rebootuntilms(QDateTime::currentMSecsSinceEpoch() + sc.resetrebootms());
                r.set_resultcode(0);
            }),
        unary<XKrcX_SetCloudStorageAccountUserIDRequest, XKrcX_SetCloudStorageAccountUserID>(
            "FuncXKrcX_SetCloudStorageAccountUserID",
            [](HandlerContext& c, const auto& q, auto& r) {
                c.scenario.mutable_cloud()->set_userid(q.userid());
                r.set_resultcode(0);
            }),
        unary<XKrcX_SetTunerSettingRequest, XKrcX_SetTunerSetting>(
            "FuncXKrcX_SetTunerSetting",
            [](HandlerContext& c, const auto& q, auto& r) {
                // Both settings are replaced on each call, so a client that changes one must send
                // the current value of the other as well.
                c.scenario.mutable_tunerinfo()->set_krattenuator(q.onattenuator());
                c.scenario.mutable_tunerinfo()->set_krpowersupply(q.onpowersupply());
                r.set_resultcode(0);
            }),
        unary<XKrcX_SetTuningRequest, XKrcX_SetTuning>(
            "FuncXKrcX_SetTuning",
            [](HandlerContext& c, const auto& q, auto& r) {
                const std::string& wave = q.broadcastwave();
                const std::string& mhz = q.frequency();
                const bool waveOk = wave == "tb" || wave == "bs" || wave == "cs";
                // Accepts one to five digits and nothing else: "557" passes, while "557.1", an
                // empty text and a six-digit number do not. A refused request leaves the current
                // tuning untouched.
                const bool mhzOk = !mhz.empty() && mhz.size() <= 5 &&
                                   std::all_of(mhz.begin(), mhz.end(),
                                               [](char ch) { return ch >= '0' && ch <= '9'; });
                if (!waveOk || !mhzOk) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                SimTuning* t = c.scenario.mutable_tuning();
                // The old frequency must be saved before it is overwritten, because it is what the
                // tuner info reports during the lag.
                t->set_previousfrequency(t->frequency());
                t->set_frequency(mhz);
                t->set_wave(wave);
                t->set_tunedatms(QDateTime::currentMSecsSinceEpoch());
                r.set_resultcode(0);
            }),
        unary<XKrcX_StartChannelScanRequest, XKrcX_StartChannelScan>(
            "FuncXKrcX_StartChannelScan",
            [](HandlerContext& c, const auto& q, auto& r) {
                SimScanState* scan = c.scenario.mutable_scan();
                // Ids start at 1, even if the scenario leaves the counter at 0.
                const std::int32_t id = std::max(1, scan->nextscanid());
                // The counter moves on before the request is checked, so a refused start uses up
                // an id too and returns it along with the failure.
                scan->set_nextscanid(id + 1);
                r.set_scanid(id);
                const auto& refused = c.scenario.scanrefusedwaves();
                if (q.broadcastwave().empty() ||
                    std::find(refused.begin(), refused.end(), q.broadcastwave()) != refused.end()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                // Starting while a scan is running replaces it. From then on a stop or cancel with
                // the earlier id no longer matches and has no effect.
                scan->set_scanid(id);
                scan->set_wave(q.broadcastwave());
                scan->set_areacode(q.areacode());
                scan->set_startedatms(QDateTime::currentMSecsSinceEpoch());
                scan->set_running(true);
                // Resets the stored TUNER entry. While the scan runs, the rising value is computed
                // on request from the start time set above.
                for (auto& p : *c.scenario.mutable_progress()) {
                    if (p.progress() != CDS_PROPERTY_PROGRESS_TYPE_TUNER) continue;
                    p.set_krprogressstate(CDS_PROPERTY_PROGRESS_STATE_IN_PROGRESS);
                    p.set_krprogresscurrent(0);
                    p.set_krprogresstotal(100);
                }
                r.set_resultcode(0);
                r.set_reportcontainerid(20);
            }),
        unary<XKrcX_StopChannelScanRequest, XKrcX_StopChannelScan>(
            "FuncXKrcX_StopChannelScan",
            [](HandlerContext& c, const auto& q, auto& r) {
                SimScanState* scan = c.scenario.mutable_scan();
                // A running scan is completed by this call and not by time running out: however
                // early it comes, the line-up is applied in full. A wrong id or a scan that has
                // already ended changes nothing but is still answered with success.
                if (scan->running() && q.scanid() == scan->scanid()) {
                    scan->set_running(false);
                    // The scan state is passed by reference from the same scenario. That works
                    // because the call changes the tuner info and the services, but not the scan.
                    applyScannedLineup(c.scenario, *scan);
                    for (auto& p : *c.scenario.mutable_progress()) {
                        if (p.progress() != CDS_PROPERTY_PROGRESS_TYPE_TUNER) continue;
                        p.set_krprogressstate(CDS_PROPERTY_PROGRESS_STATE_COMPLETED);
                        // Completion is stored as 100, even where the scenario let the running
                        // value climb only to a lower peak.
                        p.set_krprogresscurrent(100);
                    }
                }
                r.set_resultcode(0);
            }),
        unary<XKrcX_TestRequest, XKrcX_Test>(
            "FuncXKrcX_Test",
            [](HandlerContext&, const auto& q, auto& r) {
                r.set_resultcode(0);
                // An unknown test also has result code 0; the response text is what tells the two
                // apart.
                r.set_response(q.testtype() == "health_check" ? "ok" : "unknown test");
            }),
        unary<XKrcX_UpdateFirmwareRequest, XKrcX_UpdateFirmware>(
            "FuncXKrcX_UpdateFirmware",
            [](HandlerContext& c, const auto& q, auto& r) {
                if (q.firmwareurl().empty() || c.scenario.updaterefused()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                // The answer leaves first; the restart begins with the next call.
                if (!c.scenario.neverback() && c.scenario.rebootms() == 0) {
                    // Without a restart time the new version shows at once. An empty updated
                    // version leaves the old one in place, imitating an update that succeeds
                    // without any visible change.
                    if (!c.scenario.updatedversion().empty())
                        c.scenario.mutable_device()->set_version(c.scenario.updatedversion());
                } else {
                    // The largest possible time is a moment that does not arrive, which keeps a
                    // device marked as never back in its restart.
                    c.scenario.set_rebootuntilms(c.scenario.neverback()
                                                     ? std::numeric_limits<qint64>::max()
                                                     : QDateTime::currentMSecsSinceEpoch() +
                                                           c.scenario.rebootms());
                    // On this path the device version is not changed yet; the new one is kept
                    // aside as pending.
                    c.scenario.set_pendingversion(c.scenario.updatedversion());
                }
                r.set_resultcode(0);
            }),
        // --- scheduled recording ---------------------------------------------------------
        unary<XSRBErrListRequest, XSRBErrList>("FuncXSRBErrList",
                                               [](HandlerContext& c, const auto&, auto& r) {
                                                   // Nothing else moves reservations through their
                                                   // states, so the handlers of this group begin with
                                                   // this call, before they read or change the lists.
                                                   followClock(c);
                                                   r.set_resultcode(0);
                                                   *r.mutable_errlist() =
                                                       c.scenario.errorreservations();
                                               }),
        unary<XSRBGetOtrInfoRequest, XSRBGetOtrInfo>("FuncXSRBGetOtrInfo",
                                                     [](HandlerContext& c, const auto&, auto& r) {
                                                         followClock(c);
                                                         r.set_resultcode(0);
                                                         // With no recording running, the answer is a success
                                                         // without an item.
                                                         if (c.scenario.has_runningrecording())
                                                             *r.mutable_item() =
                                                                 c.scenario.runningrecording();
                                                     }),
        unary<XSRCreateRecordScheduleRequest, XSRCreateRecordSchedule>(
            "FuncXSRCreateRecordSchedule",
            [](HandlerContext& c, const auto& q, auto& r) {
                followClock(c);
                // A working copy, because the start and duration may be filled in from the guide
                // below.
                X_ScheduledRecordingItem in = q.item();
                // The refusal set by the scenario comes before any check of the request, so it
                // applies to valid and invalid ones alike.
                if (c.scenario.refusecreaterawresult() != 0) {
                    r.set_resultcode(1);
                    r.set_rawresult(c.scenario.refusecreaterawresult());
                    return;
                }
                // Counted in bytes, not characters: four kana in UTF-8 take 12 bytes, so a length
                // of 4 would be refused.
                if (in.titlelength() != in.title().size()) {
                    r.set_resultcode(1);
                    r.set_rawresult(0x80020008);  // the title's length does not match its bytes
                    return;
                }
                // Without a start the tuner records the programme on air now.
                const bool onAir = !in.has_starttime() || in.starttime().seconds() == 0;
                if (onAir) {
                    const VideoEPGInfo* e = eventOnAir(c, in);
                    if (!e) {
                        r.set_resultcode(1);
                        r.set_rawresult(0x8002000C);  // no guide for it
                        return;
                    }
                    *in.mutable_starttime() = e->epgbase().scheduledstarttime();
                    // The duration comes from the guide and replaces the one requested. Together
                    // with the programme's own start it covers the whole programme, including the
                    // part that has already been broadcast.
                    in.set_duration(
                        static_cast<std::int32_t>(e->epgbase().scheduledendtime().seconds() -
                                                  e->epgbase().scheduledstarttime().seconds()));
                } else {
                    const qint64 end = in.starttime().seconds() + in.duration();
                    // A one-off reservation whose end is now or earlier is refused. Repeating ones
                    // pass since their stored start may lie in the past, and so do those of the
                    // DIRECT class.
                    if (in.repeat() == 0 && in.srsclass() != DMS_X_SRS_CLASS_DIRECT &&
                        end <= jstNow(c)) {
                        r.set_resultcode(1);
                        r.set_rawresult(0x8002000B);  // past its end
                        return;
                    }
                }
                auto* list = c.scenario.mutable_reservations();
                X_ScheduledRecordingItem* target = nullptr;
                // A non-zero id asks to change an existing reservation, while 0 asks for a new
                // one. A change is thus possible even when the list is full.
                if (in.id() != 0) {
                    for (auto& existing : *list)
                        if (existing.id() == in.id()) target = &existing;
                    if (!target) {
                        r.set_resultcode(1);
                        r.set_rawresult(0x80020008);
                        return;
                    }
                } else {
                    if (static_cast<std::uint32_t>(list->size()) >= kReservationLimit) {
                        r.set_resultcode(1);
                        r.set_rawresult(0x80020001);
                        return;
                    }
                    // The new id is above those in both lists, because a delete searches both by
                    // id. With reservations 1 and 4 and an error entry 6, the next id is 7.
                    std::uint32_t next = 1;
                    for (const auto& e : *list) next = std::max(next, e.id() + 1);
                    for (const auto& e : c.scenario.errorreservations())
                        next = std::max(next, e.id() + 1);
                    target = list->Add();
                    *target = in;
                    target->set_id(next);
                }
                // Shared by new and changed entries: the assignment overwrites the id, with 0 for
                // a new one, so it is saved and put back.
                const std::uint32_t id = target->id();
                *target = in;
                target->set_id(id);
                // The client's state is discarded. This matters most for an indefinite end, which
                // followClock() would skip and thus leave standing.
                target->set_state(DMS_X_SRS_STATE_IDLE);
                // Gives the entry the state that fits its times. The call edits entries in place
                // and adds or removes none, so target stays valid.
                followClock(c);
                // A programme already on air, and a DIRECT recording the clock still finds IDLE,
                // are reported as running at once.
                if (onAir || (target->state() == DMS_X_SRS_STATE_IDLE &&
                              in.srsclass() == DMS_X_SRS_CLASS_DIRECT))
                    target->set_state(DMS_X_SRS_STATE_RUNNING);
                if (onAir) *c.scenario.mutable_runningrecording() = *target;
                r.set_resultcode(0);
                *r.mutable_item() = *target;
                // Announces the number that notifyReservations() is about to set: with the counter
                // at 7, both the answer and the push say 8. It has to be computed before that
                // call, or it would be one too high.
                r.set_stateupdateid(c.scenario.stateupdateid() + 1);
                notifyReservations(c);
            }),
        unary<XSRDeleteRecordScheduleRequest, XSRDeleteRecordSchedule>(
            "FuncXSRDeleteRecordSchedule",
            [](HandlerContext& c, const auto& q, auto& r) {
                followClock(c);
                // A non-zero code in the scenario makes every delete fail with that code and
                // leaves both lists alone.
                if (c.scenario.deleteresultcode() != 0) {
                    r.set_resultcode(c.scenario.deleteresultcode());
                    return;
                }
                // Reservations are searched first, then the error entries; the first hit ends the
                // handler.
                for (auto* list :
                     {c.scenario.mutable_reservations(), c.scenario.mutable_errorreservations()}) {
                    auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) {
                        // The request carries the reservation's id in the field named
                        // stateupdateid. It is not compared with the scenario's update counter.
                        return e.id() == q.stateupdateid();
                    });
                    if (it == list->end()) continue;
                    // A real copy and not a reference, since the entry is destroyed by the erase
                    // while its id, state and service are still needed.
                    const X_ScheduledRecordingItem gone = *it;
                    list->erase(it);
                    r.set_resultcode(0);
                    // Deleting a reservation that records stops its recording.
                    if (recording(gone) || (c.scenario.has_runningrecording() &&
                                            c.scenario.runningrecording().id() == gone.id()))
                        stopRecordingOf(c, gone);
                    // Sent after any recording has been stopped, so container updates precede the
                    // reservation change.
                    notifyReservations(c);
                    return;
                }
                r.set_resultcode(501);  // no such reservation (any more)
            }),
        unary<XSRGetRecordStateRequest, XSRGetRecordState>(
            "FuncXSRGetRecordState",
            [](HandlerContext& c, const auto&, auto& r) {
                followClock(c);
                r.set_resultcode(0);
                // The explicit running recording takes precedence; failing that, the first
                // reservation in a recording state is used, which includes one that is still
                // preparing.
                const X_ScheduledRecordingItem* running =
                    c.scenario.has_runningrecording() ? &c.scenario.runningrecording() : nullptr;
                for (const auto& e : c.scenario.reservations())
                    if (!running && recording(e)) running = &e;
                // When nothing records, the state, wave and service keep their default values.
                if (running) {
                    r.set_recordstate(1);
                    r.set_broadcastwave(running->inputsource());
                    r.set_serviceid(running->serviceid());
                }
            }),
        unary<XSRGetScheduledRecordingItemListRequest, XSRGetScheduledRecordingItemList>(
            "FuncXSRGetScheduledRecordingItemList",
            [](HandlerContext& c, const auto&, auto& r) {
                followClock(c);
                r.set_resultcode(0);
                *r.mutable_recordingitems() = c.scenario.reservations();
            }),
        // --- remote play -----------------------------------------------------------------
        unary<GetRegisteredRemotePlayClientListRequest, GetRegisteredRemotePlayClientListResponse>(
            "FuncGetRegisteredRemotePlayClientList",
            [](HandlerContext& c, const auto& q, auto& r) {
                r.set_resultcode(0);
                for (const auto& client : c.scenario.remoteclients()) {
                    RemotePlayClient* out = r.add_clientlist();
                    *out = client;
                    // Depends on who asks, so it is worked out per request over whatever the
                    // stored entry holds.
                    out->set_oneself(client.uuid() == q.client().uuid());
                }
            }),
        unary<GetRemoteFunctionOffRequest, GetRemoteFunctionOffResponse>(
            "FuncGetRemoteFunctionOff",
            [](HandlerContext& c, const auto&, auto& r) {
                r.set_resultcode(0);
                r.set_off(c.scenario.remotefunctionoff());
            }),
        unary<RegisterRemotePlayClientRequest, RegisterRemotePlayClientResponse>(
            "FuncRegisterRemotePlayClient",
            [](HandlerContext& c, const auto& q, auto& r) {
                // The uuid is the key of a registration, so an empty one cannot be accepted.
                if (q.client().uuid().empty()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                // A known uuid is renewed in place with its new name and expiry. This works even
                // when the limit has been reached, as only a new client needs a free place.
                RemotePlayClient* entry = nullptr;
                for (auto& client : *c.scenario.mutable_remoteclients())
                    if (client.uuid() == q.client().uuid()) entry = &client;
                if (!entry) {
                    const int limit = c.scenario.remoteclientlimit() == 0
                                          ? kDefaultRemoteClientLimit
                                          : static_cast<int>(c.scenario.remoteclientlimit());
                    if (c.scenario.remoteclients_size() >= limit) {
                        r.set_resultcode(kGenericFailure);
                        return;
                    }
                    entry = c.scenario.add_remoteclients();
                }
                entry->set_uuid(q.client().uuid());
                entry->set_devicename(q.client().devicename());
                // Expiry is Japan wall clock, 90 * 86400 = 7776000 seconds from now, and starts
                // afresh with each registration.
                entry->mutable_expiredtime()->set_seconds(jstNow(c) + kRegistrationDays * 86400);
                r.set_resultcode(0);
            }),
        unary<SetRemoteFunctionOffRequest, SetRemoteFunctionOffResponse>(
            "FuncSetRemoteFunctionOff",
            [](HandlerContext& c, const auto& q, auto& r) {
                c.scenario.set_remotefunctionoff(q.off());
                r.set_resultcode(0);
            }),
        unary<UnregisterRemotePlayClientRequest, UnregisterRemotePlayClientResponse>(
            "FuncUnregisterRemotePlayClient",
            [](HandlerContext& c, const auto& q, auto& r) {
                auto* list = c.scenario.mutable_remoteclients();
                auto it = std::find_if(list->begin(), list->end(), [&](const auto& e) {
                    return e.uuid() == q.client().uuid();
                });
                // Unregistering the same client twice therefore fails the second time.
                if (it == list->end()) {
                    r.set_resultcode(kGenericFailure);
                    return;
                }
                list->erase(it);
                r.set_resultcode(0);
            }),
        // --- live and guide --------------------------------------------------------------
        unary<GetLiveThumbnailRequest, GetLiveThumbnailResponse>(
            "FuncGetLiveThumbnail",
            [](HandlerContext& c, const auto& q, auto& r) {
                r.set_resultcode(0);
                // One thumbnail per target in the order asked, also for services that are not in
                // the line-up.
                for (const auto& t : targetsOf(c.scenario, q.list()))
                    *r.add_thumbnails() = liveThumbnail(c.scenario, t, c.nowUtc);
            }),
        unary<VideoCondition, VideoBroadcastProps>(
            "GetVideoBroadcastProps",
            [](HandlerContext& c, const auto& q, auto& r) {
                const int wave = waveOfSource(q.source());
                // One pass over the guide for the programmes on air now, by service.
                std::map<std::pair<unsigned, unsigned>, const VideoEPGInfo*> now;
                const qint64 jst = jstNow(c);
                // Should programmes of one service overlap, the first in the guide stays, since
                // emplace does not replace an entry. The map holds pointers into the scenario's
                // events, which are not changed while it is in use.
                for (const VideoEPGInfo& e : c.scenario.events()) {
                    if (e.epgbase().scheduledstarttime().seconds() <= jst &&
                        jst < e.epgbase().scheduledendtime().seconds())
                        now.emplace(std::make_pair(e.stream().krtsid(), e.stream().krserviceid()),
                                    &e);
                }
                for (const auto& s : c.scenario.services()) {
                    if (s.source() != wave) continue;
                    VideoBroadcastProp* out = r.add_broadcastprops();
                    *out = s;
                    // A service with nothing on air is returned as stored, without programme data.
                    const auto found = now.find({s.stream().krtsid(), s.stream().krserviceid()});
                    if (const VideoEPGInfo* e = found == now.end() ? nullptr : found->second) {
                        out->set_title(e->title());
                        *out->mutable_epgbase() = e->epgbase();
                        // Just the genre and the event ids are taken from the programme's stream
                        // data; the rest remains that of the service.
                        out->mutable_stream()->set_krgenrecode(e->stream().krgenrecode());
                        out->mutable_stream()->set_krpresenteventid(e->eventid());
                        out->mutable_stream()->set_krfollowingeventid(
                            e->stream().krfollowingeventid());
                    }
                }
            }),
    };
}

// A handler here supplies the opening items. Those with a bounded result set finish; the others
// leave it unset. The container and tuner-state streams have empty handlers, which still make
// their names known.
std::vector<std::pair<std::string, StreamHandler>> streamList() {
    return {
        stream<CdsGetVideoItemThumbnailRequest>(
            "FuncCdsGetVideoItemThumbnailStream",
            [](HandlerContext& c, const auto& q, StreamPlan& plan) {
                std::vector<const VideoItemProp*> sorted;
                for (const auto& v : c.scenario.recordings()) sorted.push_back(&v);
                std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
                    return a->contentid() < b->contentid();
                });
                const int max = q.maxnum() > 0 ? q.maxnum() : 1;
                for (const VideoItemProp* v : sorted) {
                    // Pages by id just as the property call does, so both return the same
                    // recordings for the same begin and maximum. A recording without a thumbnail
                    // still yields an item and takes up a place.
                    if (v->contentid() < q.contentidbegin()) continue;
                    if (static_cast<int>(plan.items.size()) >= max) break;
                    auto item = std::make_unique<CdsGetVideoItemThumbnailResponse>();
                    item->set_contentid(v->contentid());
                    item->set_thumbnail(v->representthumbnail());
                    plan.items.push_back(std::move(item));
                }
                plan.finish = true;
            }),
        stream<CdsNotifyContainerUpdateRequest>("FuncCdsNotifyContainerUpdate",
                                                [](HandlerContext&, const auto&, StreamPlan&) {}),
        stream<CdsNotifyTunerStateRequest>("FuncCdsNotifyTunerState",
                                           [](HandlerContext&, const auto&, StreamPlan&) {}),
        stream<XSRNotifyStateChangedRequest>(
            "FuncXSRNotifyStateChanged",
            [](HandlerContext& c, const auto&, StreamPlan& plan) {
                // The current counter goes out as the first item, without being raised, so a new
                // subscriber knows which number later changes start from.
                auto item = std::make_unique<XSRNotifyStateChanged>();
                item->set_stateupdateid(c.scenario.stateupdateid());
                plan.items.push_back(std::move(item));
            }),
        stream<GetLiveThumbnailStreamRequest>(
            "FuncGetLiveThumbnailStream",
            [](HandlerContext& c, const auto& q, StreamPlan& plan) {
                // All targets share one item, unlike the recording thumbnails, which are sent one
                // by one.
                auto item = std::make_unique<GetLiveThumbnailStreamResponse>();
                for (const auto& t : targetsOf(c.scenario, q.list()))
                    *item->add_thumbnails() = liveThumbnail(c.scenario, t, c.nowUtc);
                plan.items.push_back(std::move(item));
            }),
        stream<GetVideoEPGInfoRequest>(
            "FuncGetVideoEPGInfoProp",
            [](HandlerContext& c, const auto& q, StreamPlan& plan) {
                // The window is a true instant; programme times are Japan wall clock.
                const qint64 begin = q.begin().seconds() + kJstOffsetSeconds;
                const qint64 end = q.end().seconds() + kJstOffsetSeconds;
                std::unique_ptr<GetVideoEPGInfoResponse> batch;
                for (const VideoEPGInfo& e : c.scenario.events()) {
                    if (e.stream().krtsid() != q.krtsid()) continue;
                    // A wave type of 0 asks for any wave.
                    if (q.wavetype() != 0 && e.wavetype() != q.wavetype()) continue;
                    const qint64 s = e.epgbase().scheduledstarttime().seconds();
                    const qint64 t = e.epgbase().scheduledendtime().seconds();
                    // Any overlap with the window counts, while touching it does not. For a window
                    // of 100 to 200, a programme from 90 to 110 is sent, but those from 50 to 100
                    // and from 200 to 250 are not.
                    if (t <= begin || s >= end) continue;
                    if (!batch) batch = std::make_unique<GetVideoEPGInfoResponse>();
                    *batch->add_epginfo() = e;
                    // Moving the batch leaves the pointer null, so the next programme opens a new
                    // one. 120 programmes go out as 50, 50 and 20; exactly 100 go out as two
                    // batches with no empty one behind them.
                    if (batch->epginfo_size() == 50) plan.items.push_back(std::move(batch));
                }
                if (batch) plan.items.push_back(std::move(batch));
                // Set even when no programme matched, so the client gets an ended, empty stream.
                plan.finish = true;
            }),
        stream<PingDeviceRequest>("FuncPingDevice",
                                  [](HandlerContext&, const auto&, StreamPlan& plan) {
                                      auto item = std::make_unique<PingDeviceResponse>();
                                      item->set_resultcode(0);
                                      plan.items.push_back(std::move(item));
                                  }),
    };
}

}  // namespace

// The table is built on the first call and kept for the rest of the program, so the returned
// reference stays valid. The language guarantees that this initialisation runs once, even if
// several threads call at the same time.
const std::unordered_map<std::string, UnaryHandler>& unaryHandlers() {
    static const auto table = [] {
        std::unordered_map<std::string, UnaryHandler> m;
        // The handlers are moved out of a temporary list that lives until the loop ends. For a
        // repeated name emplace keeps the first handler without any error.
        for (auto& [name, h] : unaryList()) m.emplace(name, std::move(h));
        return m;
    }();
    return table;
}

// Kept apart from the unary table because the handler signatures differ; a new call has to be
// entered in the list of its own kind to be found.
const std::unordered_map<std::string, StreamHandler>& streamHandlers() {
    static const auto table = [] {
        std::unordered_map<std::string, StreamHandler> m;
        for (auto& [name, h] : streamList()) m.emplace(name, std::move(h));
        return m;
    }();
    return table;
}

}  // namespace korvane::sim
