/*
 * Builds the guide columns of one wave by reading stored events block by block and joining them
 * with placeholders, publishing a new state as it goes. loadInitial sets the time window, makes
 * one empty column per channel and starts a chain of _blockStep calls, each of which loads one
 * block and leaves the next in `_next` for the `_pause` timer. resumeIfNeeded enters the same
 * chain at `loadedUntil`. Stopping is cooperative: the steps test `_stopRequested` and
 * `_disposed`, and a run that ends goes through _endRun, which settles its promise. On-air
 * programmes are patched into the finished columns separately, in a queued call.
 */
#include "guide/epg_group_provider.h"

#include "core/app_preferences.h"
#include "store/db/database_service.h"
#include "store/guide/epg_collection.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace korvane::guide {

using store::VideoEPGInfoEntity;

// A fixed offset of 32,400 s is enough because Japan keeps no daylight saving time, and it needs
// no time zone database on the machine.
QTimeZone japanZone() { return QTimeZone(9 * 3600); }

// For example, 10:42:17 UTC is 19:42:17 in Japan, is cut to 19:00 there and returns as 10:00 UTC.
QDateTime japanHourStart(const QDateTime& t) {
    const QDateTime local = t.toTimeZone(japanZone());
    return QDateTime(local.date(), QTime(local.time().hour(), 0), japanZone()).toUTC();
}

// The day is the Japanese one, which can differ from the UTC date: 2 May 16:30 UTC is 3 May 01:30
// in Japan, so the result is 2 May 15:00 UTC.
QDateTime japanDayStart(const QDateTime& t) {
    const QDateTime local = t.toTimeZone(japanZone());
    return QDateTime(local.date(), QTime(0, 0), japanZone()).toUTC();
}

QString channelTypeKey(const ChannelType& type) { return store::toString(type); }

EPGProgramItem EPGProgramItem::real(VideoEPGInfoEntity entity, const QDateTime& now) {
    EPGProgramItem item;
    item.begin = entity.scheduledStartTimeCache.value_or(now);
    item.end = entity.scheduledEndTimeCache.value_or(item.begin.addSecs(1800));
    // The entity is moved last because both times above are read from it.
    item.program = std::make_shared<const VideoEPGInfoEntity>(std::move(entity));
    return item;
}

EPGProgramItem EPGProgramItem::placeholder(const QDateTime& begin, const QDateTime& end) {
    EPGProgramItem item;
    item.begin = begin;
    item.end = end;
    return item;
}

namespace {

// Unlike EPGProgramItem::real, this invents no time: with neither a cache nor a base event the
// result is empty, so callers can tell an unknown start from a known one.
std::optional<QDateTime> startOf(const VideoEPGInfoEntity& e) {
    if (e.scheduledStartTimeCache) return e.scheduledStartTimeCache;
    if (e.epgBase) return e.epgBase->scheduledStartTime;
    return std::nullopt;
}

std::optional<QDateTime> endOf(const VideoEPGInfoEntity& e) {
    if (e.scheduledEndTimeCache) return e.scheduledEndTimeCache;
    if (e.epgBase) return e.epgBase->scheduledEndTime;
    return std::nullopt;
}

// An event without a stream reads as network 0 and service 0. networkOfWave counts 0 as tr, so
// such an event can only reach a column whose service id is 0.
qint64 networkOf(const VideoEPGInfoEntity& e) { return e.stream ? e.stream->krNetworkId : 0; }
qint64 serviceOf(const VideoEPGInfoEntity& e) { return e.stream ? e.stream->krServiceId : 0; }

// An event id is unique only within its service, so the service and network have to match as well.
bool samePresent(const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b) {
    return a.eventId == b.eventId && serviceOf(a) == serviceOf(b) && networkOf(a) == networkOf(b);
}

qint64 waveTypeOf(ChannelType type) {
    switch (type) {
        case ChannelType::tr:
            return 1;
        case ChannelType::bs:
            return 2;
        case ChannelType::cs:
            return 3;
    }
    return 1;
}

// An id that is not wholly a decimal number sorts as 999: "011" gives 11, while "abc" gives 999
// and lands behind the ordinary numbers.
int channelNumber(const QString& id) {
    bool ok = false;
    const int n = id.toInt(&ok, 10);
    return ok ? n : 999;
}

}  // namespace

// tr is defined by exclusion, so a network id belongs to exactly one wave: 4 to bs, 6 and 7 to cs,
// everything else to tr.
bool EPGGroupNotifier::networkOfWave(ChannelType type, qint64 networkId) {
    switch (type) {
        case ChannelType::tr:
            return networkId != 4 && networkId != 6 && networkId != 7;
        case ChannelType::bs:
            return networkId == 4;
        case ChannelType::cs:
            return networkId == 6 || networkId == 7;
    }
    return false;
}

EPGGroupNotifier::EPGGroupNotifier(ChannelType type, Options options)
    : _type(type), _options(std::move(options)) {
    _pause.setSingleShot(true);
    connect(&_pause, &QTimer::timeout, this, [this] {
        // The step is moved out before it is called because it stores the following step in
        // `_next` itself; calling it in place would overwrite the function while it runs.
        auto next = std::move(_next);
        _next = {};
        if (next) next();
    });
    // The window comes first, since the idle state takes its `loadedUntil` from the window's
    // start.
    _resetWindow();
    _value = EPGLoadState::idle(_startDateTime);
    _previous = _value;
}

EPGGroupNotifier::~EPGGroupNotifier() { dispose(); }

// This only asks. `_running` stays true until the run meets the flag at its next check and ends
// itself, which is why loadInitial has to wait before it starts again.
void EPGGroupNotifier::cancel() {
    _stopRequested = true;
    // A load in its pause between blocks ends now rather than after it.
    if (_pause.isActive()) _pause.start(0);
}

void EPGGroupNotifier::setBlockPauseForTests(int ms) {
    _options.blockPauseMs = ms;
    // Restarting the timer counts the new pause from now, not from when the block ended.
    if (_pause.isActive()) _pause.start(ms);
}

void EPGGroupNotifier::dispose() {
    if (_disposed) return;
    _pause.stop();
    _next = {};
    _stopRequested = true;
    _disposed = true;
    // The list is emptied before any promise is resolved, so whatever runs on completion meets a
    // disposed notifier and cannot alter the list being walked.
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& p : pending) p.resolve();
}

QDateTime EPGGroupNotifier::_now() const {
    return _options.clock ? _options.clock().toUTC() : QDateTime::currentDateTimeUtc();
}

SQLite::Database& EPGGroupNotifier::_db() const {
    return _options.database ? _options.database() : store::DatabaseService::instance().database();
}

void EPGGroupNotifier::_resetWindow() {
    // The window opens at the start of the current hour, not at the current minute: at 10:42 UTC
    // it runs from 10:00 to 10:00 eight days later.
    _startDateTime = _nowHour();
    _endDateTime = _startDateTime.addSecs(kWindowSeconds);
}

void EPGGroupNotifier::_publish(EPGLoadState next, bool groupsChanged) {
    if (_disposed) return;
    // Comparing states ignores the columns, so a caller that has touched `groups` must pass true;
    // otherwise old and new could compare equal. New columns also void the record of the last
    // on-air patch.
    if (groupsChanged) {
        next.revision = _value.revision + 1;
        _presentApplied = false;
    }
    set(std::move(next));
}

bool EPGGroupNotifier::isLoadedFor(const QDateTime& t) const {
    // The bound is inclusive: with `loadedUntil` at 13:00, 13:00 counts as loaded and 13:01 does
    // not. Once fully loaded, the answer is true for every time, even past the window.
    return _value.phase == EPGLoadPhase::fullyLoaded || !(_value.loadedUntil < t);
}

// ---- channels ---------------------------------------------------------------------------

std::vector<store::Channel> EPGGroupNotifier::loadChannels() {
    store::ChannelCollection channels(_db());
    std::vector<store::Channel> all = channels.all();
    const QList<QVariantMap> saved = _options.viewChannels
                                         ? _options.viewChannels()
                                         : AppPreferences::instance().loadSavedViewChannels();
    QSet<QString> keys;
    for (const QVariantMap& m : saved) keys.insert(AppPreferences::viewChannelEntry(m));
    std::vector<store::Channel> out;
    for (store::Channel& c : all) {
        // For tr, only service ids divisible by 8 get a column: 1024 is kept, 1025 to 1031 are
        // not. The other waves have no such test.
        const bool ofWave = _type == ChannelType::tr
                                ? networkOfWave(_type, c.network_id) && c.service_id % 8 == 0
                                : networkOfWave(_type, c.network_id);
        if (!ofWave) continue;
        // An empty saved list means no filter, so all channels of the wave appear. Otherwise the
        // text built here must have the same form as viewChannelEntry gives, such as "011:4" for
        // channel 011 on network 4.
        if (!keys.isEmpty() &&
            !keys.contains(c.channel_id + QLatin1Char(':') + QString::number(c.network_id)))
            continue;
        out.push_back(std::move(c));
    }
    // Equal numbers (every id that is no number among them) keep the store's order.
    std::stable_sort(out.begin(), out.end(), [](const store::Channel& a, const store::Channel& b) {
        return channelNumber(a.channel_id) < channelNumber(b.channel_id);
    });
    return out;
}

// ---- placeholders -----------------------------------------------------------------------

QList<EPGProgramItem> EPGGroupNotifier::hourlyPlaceholders(const QDateTime& from,
                                                           const QDateTime& to) {
    QList<EPGProgramItem> out;
    QDateTime cur = from;
    while (cur < to) {
        // From 10:20 to 12:10 this yields 10:20–11:00, 11:00–12:00 and 12:00–12:10. The cut is
        // always later than `cur`, so the loop ends, and `from` at or after `to` gives an empty
        // list.
        QDateTime cut = japanHourStart(cur).addSecs(3600);
        if (!(cut < to)) cut = to;
        out.append(EPGProgramItem::placeholder(cur, cut));
        cur = cut;
    }
    return out;
}

// ---- the initial load and the block loop ------------------------------------------------

Future<void> EPGGroupNotifier::loadInitial() {
    Promise<void> done;
    if (_disposed) {
        done.resolve();
        return done.future();
    }
    // Registering the promise before anything else lets dispose settle it, even while the load is
    // still waiting for an older one to stop.
    _pending.push_back(done);
    if (_running) {
        cancel();
        _waitThenStart(done);
    } else {
        _startInitial(done);
    }
    return done.future();
}

void EPGGroupNotifier::_waitThenStart(Promise<void> done) {
    QPointer<EPGGroupNotifier> self(this);
    QTimer::singleShot(_options.stopPollMs, this, [self, done] {
        // Nothing is resolved here on disposal, because dispose has already settled the promise
        // through `_pending`.
        if (!self || self->_disposed) return;
        // Tested anew on each poll, since another waiting load may have started in the meantime.
        if (self->_running) {
            self->_waitThenStart(done);
            return;
        }
        self->_startInitial(done);
    });
}

void EPGGroupNotifier::_startInitial(Promise<void> done) {
    // Cleared first, or the request that stopped the previous run would end this one too.
    _stopRequested = false;
    _running = true;
    try {
        _resetWindow();
        EPGLoadState fresh;
        fresh.phase = EPGLoadPhase::initialLoading;
        fresh.loadedUntil = _startDateTime;
        // `fresh` carries revision 0, but _publish counts on from the current value, so revisions
        // keep rising across reloads.
        _publish(std::move(fresh), true);
        std::vector<store::Channel> channels = loadChannels();
        if (_disposed || _stopRequested) {
            _endRun(done);
            return;
        }
        if (channels.empty()) {
            EPGLoadState next = _value;
            next.phase = EPGLoadPhase::empty;
            next.errorMessage = kNoGuideData;
            _publish(std::move(next), false);
            _endRun(done);
            return;
        }
        EPGLoadState next = _value;
        next.groups.clear();
        // The set and order of columns are fixed here; the blocks only append to `items`.
        for (store::Channel& c : channels) next.groups.append(EPGChannelGroup{std::move(c), {}});
        _publish(std::move(next), true);
    } catch (...) {
        _fail(done);
        return;
    }
    // The blocks start on the next turn of the loop, so a stop can still come between.
    QPointer<EPGGroupNotifier> self(this);
    QTimer::singleShot(0, this, [self, done] {
        if (self) self->_blockStep(self->_startDateTime, true, true, done);
    });
}

Future<void> EPGGroupNotifier::resumeIfNeeded() {
    Promise<void> done;
    // There is nothing to continue without columns, as after a failure before the channels were
    // read. The window is not moved, so a resume still ends at the old `_endDateTime`.
    if (_disposed || _running || _value.phase == EPGLoadPhase::fullyLoaded ||
        _value.groups.isEmpty()) {
        done.resolve();
        return done.future();
    }
    _pending.push_back(done);
    _stopRequested = false;
    _running = true;
    EPGLoadState next = _value;
    next.phase = EPGLoadPhase::backgroundLoading;
    _publish(std::move(next), false);
    // The first block is loaded before this method returns; only the later ones wait for the
    // timer.
    _blockStep(_value.loadedUntil, false, false, done);
    return done.future();
}

// Each call handles one block and returns, leaving the event loop free in between. A full window
// is 691,200 / 10,800 = 64 blocks, and the 65th call finds `blockStart` at the end and closes the
// load. `blockStart` is taken by value because resumeIfNeeded passes it from `_value`, which the
// block replaces.
void EPGGroupNotifier::_blockStep(QDateTime blockStart, bool initial, bool first,
                                  Promise<void> done) {
    if (_disposed || _stopRequested) {
        _endRun(done);
        return;
    }
    try {
        if (blockStart < _endDateTime) {
            const QDateTime blockEnd = std::min(blockStart.addSecs(kBlockSeconds), _endDateTime);
            _loadBlock(blockStart, blockEnd);
            if (_disposed || _stopRequested) {
                _endRun(done);
                return;
            }
            if (initial && first) {
                EPGLoadState next = _value;
                next.phase = EPGLoadPhase::backgroundLoading;
                _publish(std::move(next), false);
            }
            // Capturing `this` unguarded is sound here: the notifier owns both `_next` and the
            // timer that runs it, and dispose clears them.
            _next = [this, blockEnd, initial, done] { _blockStep(blockEnd, initial, false, done); };
            _pause.start(_options.blockPauseMs);
            return;
        }
        // The loop has ended with the notifier alive and no stop requested.
        EPGLoadState next = _value;
        // A resumed load finishes as fullyLoaded without a search; only an initial load that found
        // no programme in any column ends as empty.
        bool anyReal = !initial;
        for (const EPGChannelGroup& g : next.groups) {
            for (const EPGProgramItem& item : g.items) {
                if (!item.isPlaceholder()) {
                    anyReal = true;
                    break;
                }
            }
            if (anyReal) break;
        }
        if (anyReal) {
            next.phase = EPGLoadPhase::fullyLoaded;
        } else {
            next.phase = EPGLoadPhase::empty;
            next.errorMessage = kNoGuideData;
        }
        _publish(std::move(next), false);
    } catch (...) {
        _fail(done);
        return;
    }
    _endRun(done);
}

void EPGGroupNotifier::_endRun(Promise<void> done) {
    // Lowered before the promise resolves, so that code waiting on it can start a new load at
    // once.
    _running = false;
    done.resolve();
    std::erase_if(_pending, [](const Promise<void>& p) { return p.isSettled(); });
}

void EPGGroupNotifier::_fail(Promise<void> done) {
    if (!_disposed) {
        // The columns and `loadedUntil` survive a failure, so a later resumeIfNeeded repeats the
        // block that failed and keeps the ones before it.
        EPGLoadState next = _value;
        next.phase = EPGLoadPhase::error;
        next.errorMessage = kGuideLoadFailed;
        _publish(std::move(next), false);
    }
    _endRun(done);
}

// ---- one block --------------------------------------------------------------------------

QHash<qint64, QList<VideoEPGInfoEntity>> EPGGroupNotifier::_queryBlock(const QDateTime& s,
                                                                       const QDateTime& e) {
    store::EpgCollection collection(_db());
    std::vector<VideoEPGInfoEntity> events = collection.findAll(
        store::epg_conditions::gridWindow(waveTypeOf(_type), s, e), store::LoadEpgBase::yes);
    QHash<qint64, QList<VideoEPGInfoEntity>> byService;
    for (VideoEPGInfoEntity& ev : events) {
        // An event that only points at another service's event is shown there.
        if (ev.epgBase && ev.epgBase->referEventId != 0) continue;
        if (!networkOfWave(_type, networkOf(ev))) continue;
        byService[serviceOf(ev)].append(std::move(ev));
    }
    return byService;
}

// Works on a copy and publishes once at the end. A stop or an exception therefore leaves the last
// state whole, and the block is read again on resume.
void EPGGroupNotifier::_loadBlock(const QDateTime& s, const QDateTime& e) {
    QHash<qint64, QList<VideoEPGInfoEntity>> result = _queryBlock(s, e);
    if (_disposed || _stopRequested) return;
    const QDateTime now = _now();
    EPGLoadState next = _value;
    bool replaced = false;
    for (EPGChannelGroup& group : next.groups) {
        auto found = result.find(group.channel.service_id);
        QList<EPGProgramItem> candidates;
        if (found != result.end()) {
            // An event may already be in the column, for instance put there by the on-air patch,
            // and must not be added twice.
            QSet<qint64> have;
            for (const EPGProgramItem& item : group.items) {
                if (!item.isPlaceholder()) have.insert(item.program->eventId);
            }
            for (VideoEPGInfoEntity& ev : *found) {
                if (have.contains(ev.eventId)) continue;
                const std::optional<QDateTime> end = endOf(ev);
                // Drops what ended before the window opened. An event ending exactly at the start
                // stays, as does one with no known end.
                if (end && *end < _startDateTime) continue;
                candidates.append(EPGProgramItem::real(std::move(ev), now));
            }
            // The filling below moves only forward in time, so it needs the events ordered by
            // start; equal starts keep the store's order.
            std::stable_sort(
                candidates.begin(), candidates.end(),
                [](const EPGProgramItem& a, const EPGProgramItem& b) { return a.begin < b.begin; });
        }
        // Filling starts where the column really ends. If its last programme runs to 13:30 and the
        // block is 13:00–16:00, with one new event at 13:40–14:30, the column gains 13:30–13:40,
        // the event, 14:30–15:00 and 15:00–16:00.
        QDateTime cursor = s;
        if (!group.items.isEmpty() && cursor < group.items.last().end)
            cursor = group.items.last().end;
        QList<EPGProgramItem> appended;
        for (const EPGProgramItem& c : candidates) {
            if (cursor < c.begin) appended.append(hourlyPlaceholders(cursor, c.begin));
            appended.append(c);
            // The cursor never moves back, so an event lying inside a longer one causes no
            // placeholder over time already covered.
            if (cursor < c.end) cursor = c.end;
        }
        if (cursor < e) appended.append(hourlyPlaceholders(cursor, e));
        // Nothing is added when an earlier programme already covers the whole block; the list then
        // stays as it is.
        if (!appended.isEmpty()) {
            group.items.append(appended);
            replaced = true;
        }
    }
    // Advances even when no column changed, as this is where a resume picks up.
    next.loadedUntil = e;
    _publish(std::move(next), replaced);
}

// ---- the present programmes -------------------------------------------------------------

void EPGGroupNotifier::applyPresentInfos(QList<VideoEPGInfoEntity> infos) {
    if (_disposed || _value.groups.isEmpty()) return;
    // The patch is applied to the columns as they are when the queued call runs, not as they were
    // when it was requested.
    QPointer<EPGGroupNotifier> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, infos = std::move(infos)] {
            if (self) self->_doApplyPresentInfos(infos);
        },
        Qt::QueuedConnection);
}

void EPGGroupNotifier::_doApplyPresentInfos(const QList<VideoEPGInfoEntity>& infos) {
    if (_disposed) return;
    // The times are part of the key, so a programme whose end has been moved is applied again
    // although its ids are the same.
    std::vector<PresentKey> keys;
    keys.reserve(size_t(infos.size()));
    for (const VideoEPGInfoEntity& info : infos)
        keys.push_back(
            {serviceOf(info), networkOf(info), info.eventId, startOf(info), endOf(info)});
    // Applying the same programmes twice to the same columns changes nothing.
    if (_presentApplied && keys == _appliedPresent) return;
    const QDateTime now = _now();
    EPGLoadState next = _value;
    bool anyChanged = false;
    for (EPGChannelGroup& group : next.groups) {
        const VideoEPGInfoEntity* present = nullptr;
        for (const VideoEPGInfoEntity& info : infos) {
            if (serviceOf(info) == group.channel.service_id &&
                networkOf(info) == group.channel.network_id) {
                present = &info;
                break;
            }
        }
        if (present == nullptr) continue;
        const std::optional<QDateTime> p0 = startOf(*present);
        const std::optional<QDateTime> p1 = endOf(*present);
        // Both times are needed to find what the programme overlaps; without them the column is
        // left alone.
        if (!p0 || !p1) continue;
        bool changed = false;
        QList<EPGProgramItem> list;
        list.reserve(group.items.size() + 2);
        for (const EPGProgramItem& item : group.items) {
            if (item.isPlaceholder()) {
                // Touching ends are no overlap. A placeholder at 10:00–11:00 around a programme at
                // 10:20–10:50 is cut into 10:00–10:20 and 10:50–11:00; one lying wholly inside the
                // programme disappears.
                if (item.begin < *p1 && *p0 < item.end) {
                    if (item.begin < *p0) list.append(EPGProgramItem::placeholder(item.begin, *p0));
                    if (*p1 < item.end) list.append(EPGProgramItem::placeholder(*p1, item.end));
                    changed = true;
                } else {
                    list.append(item);
                }
                continue;
            }
            // This test has to precede the overlap test, where the stored copy of the same event
            // would be dropped for overlapping itself.
            if (samePresent(*item.program, *present)) {
                list.append(EPGProgramItem::real(*present, now));
                continue;
            }
            const std::optional<QDateTime> b = startOf(*item.program);
            const std::optional<QDateTime> en = endOf(*item.program);
            // Another programme that overlaps the on-air one gives way to it; one without both
            // times cannot be judged and stays.
            if (b && en && *b < *p1 && *p0 < *en) {
                changed = true;
                continue;
            }
            list.append(item);
        }
        const bool hasPresent = std::any_of(list.begin(), list.end(), [&](const EPGProgramItem& i) {
            return !i.isPlaceholder() && samePresent(*i.program, *present);
        });
        if (!hasPresent) {
            // The programme goes before the first item that starts later, or at the end if there
            // is none. In the 10:20–10:50 example that item is the 10:50 placeholder, so the index
            // is 1, between the two pieces.
            qsizetype at = list.size();
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QDateTime start = list[i].isPlaceholder()
                                            ? list[i].begin
                                            : startOf(*list[i].program).value_or(list[i].begin);
                if (*p0 < start) {
                    at = i;
                    break;
                }
            }
            list.insert(at, EPGProgramItem::real(*present, now));
            changed = true;
        }
        if (list.size() != group.items.size()) {
            changed = true;
        } else {
            auto firstReal = [](const QList<EPGProgramItem>& l) -> std::optional<qint64> {
                for (const EPGProgramItem& i : l)
                    if (!i.isPlaceholder()) return i.program->eventId;
                return std::nullopt;
            };
            if (firstReal(list) != firstReal(group.items)) changed = true;
        }
        // An unchanged column keeps its list, so what was laid out for it still holds.
        if (changed) {
            group.items = std::move(list);
            anyChanged = true;
        }
    }
    if (anyChanged) _publish(std::move(next), true);
    // Must follow _publish, which clears `_presentApplied` when columns change; set earlier, the
    // record would be lost and the next identical refresh would walk every list again.
    _appliedPresent = std::move(keys);
    _presentApplied = true;
}

}  // namespace korvane::guide
