/*
 * Answers keyword, series, special-programme and duration searches from in-memory snapshots of the
 * guide events and the recorded contents, so a search need not query the database. The index reads
 * both tables in small steps on the event loop and then follows the changes reported to it. A
 * change replaces a snapshot instead of altering it, so a scan on a pool thread keeps working on
 * the one it took. If reading fails, that part is marked failed and its searches go to SQL. The
 * searcher puts futures on top: it waits until a part is ready or failed, scans off the loop, and
 * lets a newer search reject the older one in its slot.
 */
#include "store/search/local_search.h"

#include "core/logger.h"
#include "store/channels/program_tool.h"
#include "store/db/sql_condition.h"
#include "store/db/worker_read_connection.h"
#include "store/guide/epg_collection.h"
#include "store/recordings/content_helper.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QThreadPool>
#include <QTimer>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace korvane::store {

using namespace search_index;

namespace {

const QString kCategory = QStringLiteral("LocalSearch");

// The columns the guide part reads, in this order.
const char* const kGuideColumns =
    "SELECT e.id, e.titleHalfWidth, b.dcDescriptionHalfWidth, b.aribLongDescriptionHalfWidth, "
    "e.krTsNameHalfWidth, b.scheduledStartTime, b.scheduledEndTime, e.genreMain, "
    "b.referServiceId, b.foundShared, e.waveType, e.stream_krNetworkId, e.stream_krServiceId, "
    "e.stream_krTsId, e.eventId, (e.title IS NOT NULL AND e.title <> '') ";

// The view points into memory owned by the statement, which is gone after the next executeStep, so
// it has to be used within its row. A null column and an empty text both give an empty view;
// callers that must tell them apart test isNull themselves.
std::string_view textOf(const SQLite::Column& c) {
    if (c.isNull()) return {};
    return std::string_view(static_cast<const char*>(c.getBlob()),
                            static_cast<size_t>(c.getBytes()));
}

// Appends the rows of a prepared query to the segment, reading columns by their position in
// kGuideColumns, so the list and these indexes have to change together. lastId follows each row
// and keeps its old value when the query finds none, which lets the caller use it as the cursor of
// the next slice.
void readGuideRows(SQLite::Statement& q, GuideSegment& segment, qint64* lastId) {
    while (q.executeStep()) {
        GuideEntry e;
        e.id = q.getColumn(0).getInt64();
        GuideTexts t;
        const SQLite::Column title = q.getColumn(1);
        const SQLite::Column dc = q.getColumn(2);
        const SQLite::Column longText = q.getColumn(3);
        const SQLite::Column tsName = q.getColumn(4);
        // Recorded apart from the texts because a null column and an empty one look the same once
        // they have passed through textOf.
        t.anyPresent = !title.isNull() || !dc.isNull() || !longText.isNull() || !tsName.isNull();
        t.titlePresent = !title.isNull();
        // Texts first: getBytes after getBlob gives the length of that same form.
        t.titleHalfWidth = textOf(title);
        t.dcDescription = textOf(dc);
        t.aribLongDescriptionHalfWidth = textOf(longText);
        t.krTsNameHalfWidth = textOf(tsName);
        // A missing start gets its own flag because the time alone could not show it: getInt64
        // gives 0 for a null, which is also a valid moment.
        e.hasStart = !q.getColumn(5).isNull();
        if (e.hasStart) e.start = q.getColumn(5).getInt64();
        e.hasEnd = !q.getColumn(6).isNull();
        if (e.hasEnd) e.end = q.getColumn(6).getInt64();
        e.genreMain = q.getColumn(7).getInt64();
        e.referServiceId = q.getColumn(8).getInt64();
        e.foundShared = q.getColumn(9).getInt64() != 0;
        e.broadcast = {q.getColumn(10).getInt64(), q.getColumn(11).getInt64(),
                       q.getColumn(12).getInt64(), q.getColumn(13).getInt64(),
                       q.getColumn(14).getInt64()};
        e.hasShownTitle = q.getColumn(15).getInt64() != 0;
        segment.add(e, t);
        if (lastId) *lastId = e.id;
    }
}

// A missing text becomes an empty string, so segmentOf passes the has-a-value flags beside the
// strings.
std::string utf8(const std::optional<QString>& text) {
    return text ? text->toStdString() : std::string();
}

// A text as its column holds it (see column_value::bindText).
std::string storedUtf8(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // requiredSpace is an upper bound, so the buffer usually starts too long. The resize below
    // cuts it to the bytes written: "ab" ends as 2 bytes, where the uncut buffer would carry zero
    // bytes at its end into the index.
    std::string out(static_cast<size_t>(encoder.requiredSpace(text.size())), '\0');
    char* end = encoder.appendToBuffer(out.data(), QStringView(text));
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

}  // namespace

// An event without a stream has no key. Callers choose what that means: segmentOf puts in a
// default key, while sqlSeriesHits compares the empty result itself.
std::optional<BroadcastKey> broadcastKeyOf(const VideoEPGInfoEntity& event) {
    if (!event.stream) return std::nullopt;
    return BroadcastKey{event.waveType, event.stream->krNetworkId, event.stream->krServiceId,
                        event.stream->krTsId, event.eventId};
}

// An in-memory or temporary database has no file a second connection could open, so _workerReads
// stays null for it and findSpecial reads its rows on the loop instead. Both snapshots start empty
// rather than null, so they can be dereferenced before anything has been read.
LocalSearchIndex::LocalSearchIndex(SQLite::Database& db, QObject* parent)
    : QObject(parent),
      _db(db),
      _workerReads(db.getFilename().empty() || db.getFilename() == ":memory:"
                       ? nullptr
                       : std::make_shared<WorkerReadConnection>(db.getFilename())),
      _guideSnapshot(std::make_shared<GuideSnapshot>()),
      _contentSnapshot(std::make_shared<ContentSnapshot>()) {}

LocalSearchIndex::~LocalSearchIndex() = default;

// Starts the parts that are still idle, so repeated calls do no harm: a part that is being read,
// ready or failed is left as it is.
void LocalSearchIndex::startBuilding() {
    if (_guide.state == State::idle) _scheduleGuideStep();
    if (_contents.state == State::idle) _scheduleContentStep();
}

// Reads both parts to their end on the calling thread. The queued guide changes are applied once
// the guide has been read, with -1 for no time limit. A timer step still waiting from before then
// finds the part settled and does nothing.
void LocalSearchIndex::buildNow() {
    while (_guideStep()) {
    }
    _takeQueuedChanges(-1);
    while (_contentStep()) {
    }
}

// Runs one step per turn of the event loop and queues the next while _guideStep reports more to
// do. The flag keeps a single timer outstanding and is cleared before the step, or the
// rescheduling after it would be refused. Without an application object there is no loop to fire
// the timer, so nothing is queued and the reading is left to the synchronous callers.
void LocalSearchIndex::_scheduleGuideStep() {
    if (_guideStepQueued || !QCoreApplication::instance()) return;
    _guideStepQueued = true;
    QTimer::singleShot(0, this, [this] {
        _guideStepQueued = false;
        if (_guideStep()) _scheduleGuideStep();
    });
}

void LocalSearchIndex::_scheduleContentStep() {
    if (_contentStepQueued || !QCoreApplication::instance()) return;
    _contentStepQueued = true;
    QTimer::singleShot(0, this, [this] {
        _contentStepQueued = false;
        if (_contentStep()) _scheduleContentStep();
    });
}

// Changes keep their order of arrival, because a later one for the same group builds on the
// segment the earlier one left. They are applied in later turns by _takeQueuedChanges, or at once
// by the next synchronous guide search.
void LocalSearchIndex::queueGuideChanges(std::vector<GroupChange> changes) {
    if (!followsGuideChanges()) return;
    for (GroupChange& c : changes) _queuedChanges.push_back(std::move(c));
    _scheduleChangeStep();
}

void LocalSearchIndex::_scheduleChangeStep() {
    if (_changeStepQueued || _queuedChanges.empty() || !QCoreApplication::instance()) return;
    _changeStepQueued = true;
    QTimer::singleShot(0, this, [this] {
        _changeStepQueued = false;
        // A few milliseconds a turn: the loop stays free for frames in between.
        if (_takeQueuedChanges(4)) _scheduleChangeStep();
    });
}

// Applies queued changes from the front and returns whether some remain. The time is checked after
// a change, so at least one is applied per call even if it alone exceeds the budget. With a budget
// of 4 ms and changes of 3 ms, the first ends at 3 and the loop goes on, the second ends at 6 and
// it stops. A negative budget empties the queue.
bool LocalSearchIndex::_takeQueuedChanges(qint64 budgetMs) {
    QElapsedTimer spent;
    spent.start();
    while (!_queuedChanges.empty()) {
        const GroupChange change = std::move(_queuedChanges.front());
        _queuedChanges.pop_front();
        guideGroupChanged(change.groupId, change.removed, change.added);
        if (budgetMs >= 0 && spent.elapsed() >= budgetMs) break;
    }
    return !_queuedChanges.empty();
}

// Drops the progress, the snapshot and the queued changes, and leaves the guide failed, a state
// from which neither _guideStep nor allCleared moves it. The ready signal is sent although nothing
// is ready: waiting searches listen to it, and they must wake up to take the SQL path.
void LocalSearchIndex::_guideFailed(const std::exception& e) {
    Logger::e(QStringLiteral("search index cannot be built, searching the database instead: ") +
                  QString::fromUtf8(e.what()),
              kCategory);
    _guide = GuidePart{};
    _guide.state = State::failed;
    _guideSnapshot = std::make_shared<GuideSnapshot>();
    _queuedChanges.clear();
    emit guideReadyChanged();
}

// The same for the recorded contents. The two parts fail independently, so guide searches may
// still run from memory while these go to the database.
void LocalSearchIndex::_contentFailed(const std::exception& e) {
    Logger::e(QStringLiteral("search index cannot be built, searching the database instead: ") +
                  QString::fromUtf8(e.what()),
              kCategory);
    _contents = ContentPart{};
    _contents.state = State::failed;
    _contentSnapshot = std::make_shared<ContentSnapshot>();
    emit contentsReadyChanged();
}

// Publishes a group's segment in a new snapshot. The copy duplicates the map and its pointers, not
// the segments of other groups, and scans holding the previous snapshot see no change. An empty
// segment removes the group's entry, so groups without events take up no place in the map.
void LocalSearchIndex::_putGuideSegment(qint64 groupId, GuideSegment segment) {
    auto next = std::make_shared<GuideSnapshot>(*_guideSnapshot);
    if (segment.entries.empty()) {
        next->segments.erase(groupId);
    } else {
        next->segments[groupId] = std::make_shared<const GuideSegment>(std::move(segment));
    }
    _guideSnapshot = std::move(next);
}

// Does one piece of the guide reading and returns true while more is left. The first call lists
// the groups, later ones read them slice by slice, then come the events without a group, and the
// last one marks the guide ready. The position between calls is held in _guide, so timer turns and
// synchronous loops can continue one another's work.
bool LocalSearchIndex::_guideStep() {
    if (_guide.state == State::ready || _guide.state == State::failed) return false;
    try {
        if (_guide.state == State::idle) {
            _guide.state = State::building;
            SQLite::Statement groups(_db, "SELECT id FROM video_epg_info_entity_group ORDER BY id");
            while (groups.executeStep()) {
                const qint64 id = groups.getColumn(0).getInt64();
                _guide.pendingGroups.push_back(id);
                _guide.pendingSet.insert(id);
            }
            // Events written from now on belong to groups.
            _guide.looseLast =
                _db.execAndGet("SELECT coalesce(max(id), 0) FROM video_epg_info_entity").getInt64();
            return true;
        }
        if (!_guide.pendingGroups.empty()) {
            // A group in slices of events: a long guide with its descriptions would hold the
            // loop for tens of milliseconds in one read.
            const qint64 groupId = _guide.pendingGroups.front();
            // A new group at the front starts its cursor at 0, while a group being continued keeps
            // the id it had reached. Having current set also tells guideGroupChanged that this
            // group is half read and needs different handling.
            if (_guide.current != groupId) {
                _guide.current = groupId;
                _guide.currentAfter = 0;
            }
            SQLite::Statement q(_db,
                                std::string(kGuideColumns) +
                                    "FROM video_epg_info_entity_group_items i "
                                    "JOIN video_epg_info_entity e ON e.id = i.entity_id "
                                    "JOIN video_epg_base_prop_entity b ON b.id = e.epg_base_id "
                                    "WHERE i.group_id = ? AND e.id > ? ORDER BY e.id LIMIT ?");
            q.bind(1, static_cast<int64_t>(groupId));
            q.bind(2, static_cast<int64_t>(_guide.currentAfter));
            q.bind(3, kGuideRowsPerStep);
            auto it = _guideSnapshot->segments.find(groupId);
            // Published segments are const and may be in use by a scan, so the slice is added to a
            // copy that then takes the place of the old one.
            GuideSegment segment =
                it == _guideSnapshot->segments.end() ? GuideSegment{} : *it->second;
            const size_t before = segment.entries.size();
            readGuideRows(q, segment, &_guide.currentAfter);
            const size_t read = segment.entries.size() - before;
            if (read > 0) _putGuideSegment(groupId, std::move(segment));
            // Fewer rows than the limit mean that the group has ended. A group that fills its last
            // slice exactly needs one further step that reads nothing: with a limit of 100, a
            // group of 200 events takes three steps. pendingGroups and pendingSet have to lose the
            // group together, since one gives the order and the other answers guideGroupChanged.
            if (read < static_cast<size_t>(kGuideRowsPerStep)) {
                _guide.pendingGroups.pop_front();
                _guide.pendingSet.erase(groupId);
                _guide.current.reset();
            }
            return true;
        }
        if (!_guide.looseDone) {
            // Events in no group: none are written by the app, but they are stored data and
            // the database query finds them. Looked for in ranges of ids, so that a turn
            // never walks the whole table for the few there may be.
            SQLite::Statement q(_db,
                                std::string(kGuideColumns) +
                                    "FROM video_epg_info_entity e "
                                    "JOIN video_epg_base_prop_entity b ON b.id = e.epg_base_id "
                                    "WHERE e.id > ? AND e.id <= ? AND NOT EXISTS (SELECT 1 FROM "
                                    "video_epg_info_entity_group_items i WHERE i.entity_id = e.id) "
                                    "ORDER BY e.id");
            // The range excludes its lower end and includes its upper one, so neighbouring ranges
            // neither overlap nor leave a gap. With 1000 ids per step they would be 1 to 1000,
            // then 1001 to 2000, however many ids in them are unused.
            const qint64 to = _guide.looseAfter + kLooseIdsPerStep;
            q.bind(1, static_cast<int64_t>(_guide.looseAfter));
            q.bind(2, static_cast<int64_t>(to));
            // Each range its own segment, under a key no group has.
            GuideSegment segment;
            readGuideRows(q, segment, nullptr);
            // The keys run -1, -2, -3 and so on. The counter advances only when a segment is
            // stored, so an empty range uses up no key.
            if (!segment.entries.empty())
                _putGuideSegment(-1 - _guide.looseSlices++, std::move(segment));
            _guide.looseAfter = to;
            // Stops at the first range that reaches the highest id noted at the beginning. With
            // 1000 ids per step and a highest id of 2500, ranges end at 1000, 2000 and 3000, and
            // the third is the last. An empty table has 0 as its highest id and is done after one
            // range. The code then falls through and marks the guide ready in the same step.
            if (to < _guide.looseLast) return true;
            _guide.looseDone = true;
        }
        // The state is set before the signal goes out, because the listeners ask guideReady()
        // again and would otherwise go on waiting.
        _guide.state = State::ready;
        emit guideReadyChanged();
        return false;
    } catch (const std::exception& e) {
        _guideFailed(e);
        return false;
    }
}

// Reads one slice of the recorded contents and returns true while more is left. Unlike the guide,
// the unfinished result stays in _contents.building and is published in one go at the end, so
// contentSnapshot does not show a half-read list.
bool LocalSearchIndex::_contentStep() {
    if (_contents.state == State::ready || _contents.state == State::failed) return false;
    try {
        // Covers the first step as well as the one after allCleared set restart. In both cases the
        // cursor goes back to 0 and a fresh snapshot is begun, which discards the records read
        // before the clearing.
        if (_contents.state == State::idle || _contents.restart || !_contents.building) {
            _contents.state = State::building;
            _contents.restart = false;
            _contents.after = 0;
            _contents.building = std::make_shared<ContentSnapshot>();
        }
        SQLite::Statement q(_db,
                            "SELECT id, titleHalfWidth, channel_nameHalfWidth, "
                            "dc_descriptionHalfWidth, start_time, network_id, genreMain, key, "
                            "ts_id, service_id, target_duration "
                            "FROM content WHERE id > ? ORDER BY id LIMIT ?");
        // Slices continue after the last id read and not at a row offset. Records deleted between
        // two turns would shift an offset and make the reading skip rows; an id cursor is not
        // affected.
        q.bind(1, static_cast<int64_t>(_contents.after));
        q.bind(2, kContentRowsPerStep);
        int read = 0;
        while (q.executeStep()) {
            ContentEntry e;
            e.id = q.getColumn(0).getInt64();
            const SQLite::Column title = q.getColumn(1);
            const SQLite::Column channel = q.getColumn(2);
            const SQLite::Column dc = q.getColumn(3);
            ContentTexts t;
            t.anyPresent = !title.isNull() || !channel.isNull() || !dc.isNull();
            t.titleHalfWidth = textOf(title);
            t.channelNameHalfWidth = textOf(channel);
            t.dcDescriptionHalfWidth = textOf(dc);
            e.hasStart = !q.getColumn(4).isNull();
            if (e.hasStart) e.start = q.getColumn(4).getInt64();
            e.networkId = q.getColumn(5).getInt64();
            e.genreMain = q.getColumn(6).getInt64();
            e.key = QString::fromUtf8(q.getColumn(7).getText());
            e.tsId = q.getColumn(8).getInt64();
            e.serviceId = q.getColumn(9).getInt64();
            e.targetDuration = q.getColumn(10).getInt64();
            _contents.building->add(e, t);
            _contents.after = e.id;
            ++read;
        }
        // A full slice may have more rows behind it, so another step follows, which may find none.
        // A shorter slice, an empty one included, ends the reading.
        if (read == kContentRowsPerStep) return true;
        _contentSnapshot = std::move(_contents.building);
        _contents.building.reset();
        _contents.state = State::ready;
        emit contentsReadyChanged();
        return false;
    } catch (const std::exception& e) {
        _contentFailed(e);
        return false;
    }
}

// Builds from events in memory the entries that readGuideRows would build from their stored rows.
// A field added to one of the two has to be added to the other, or an event would be found
// differently depending on how it reached the index. Events without base data are skipped, as the
// JOIN in the reading skips them.
GuideSegment LocalSearchIndex::segmentOf(const std::vector<VideoEPGInfoEntity>& events) {
    std::vector<const VideoEPGInfoEntity*> fresh;
    for (const VideoEPGInfoEntity& e : events)
        if (e.epgBase) fresh.push_back(&e);
    // Entries have to be in ascending id order: guideGroupChanged takes the last entry of a
    // segment as its highest id and appends behind it.
    std::sort(
        fresh.begin(), fresh.end(),
        [](const VideoEPGInfoEntity* a, const VideoEPGInfoEntity* b) { return a->id < b->id; });
    GuideSegment segment;
    for (const VideoEPGInfoEntity* e : fresh) {
        const VideoEPGBasePropEntity& d = *e->epgBase;
        GuideEntry entry;
        entry.id = e->id;
        entry.hasStart = d.scheduledStartTime.has_value();
        if (entry.hasStart) entry.start = toMicros(*d.scheduledStartTime);
        entry.hasEnd = d.scheduledEndTime.has_value();
        if (entry.hasEnd) entry.end = toMicros(*d.scheduledEndTime);
        entry.genreMain = e->genreMain;
        entry.referServiceId = d.referServiceId;
        entry.foundShared = d.foundShared;
        // A stored event always has its stream (its columns read back as 0 otherwise).
        entry.broadcast = broadcastKeyOf(*e).value_or(BroadcastKey{});
        entry.hasShownTitle = e->title && !e->title->isEmpty();
        const std::string title = utf8(e->titleHalfWidth);
        const std::string dc = utf8(d.dcDescriptionHalfWidth);
        const std::string longText = utf8(d.aribLongDescriptionHalfWidth);
        const std::string tsName = utf8(e->krTsNameHalfWidth);
        GuideTexts t{title,
                     dc,
                     longText,
                     tsName,
                     e->titleHalfWidth || d.dcDescriptionHalfWidth ||
                         d.aribLongDescriptionHalfWidth || e->krTsNameHalfWidth,
                     e->titleHalfWidth.has_value()};
        segment.add(entry, t);
    }
    return segment;
}

void LocalSearchIndex::guideGroupChanged(qint64 groupId, const std::vector<qint64>& removed,
                                         const std::vector<VideoEPGInfoEntity>& added) {
    // Tested here as well, so that the events are not turned into a segment when the change would
    // be dropped anyway.
    if (!followsGuideChanges()) return;
    guideGroupChanged(groupId, removed, segmentOf(added));
}

// Applies one committed change to a group, depending on how far the reading has come: a guide not
// begun or failed ignores it, a half-read group loses the removed events, a group still waiting is
// left alone, and a finished one gets a new segment.
void LocalSearchIndex::guideGroupChanged(qint64 groupId, const std::vector<qint64>& removed,
                                         const GuideSegment& added) {
    // Not read yet: the reading will find the committed rows.
    if (_guide.state == State::idle || _guide.state == State::failed) return;
    if (_guide.current == groupId) {
        // Half read: what went must go from the part read; what came has higher ids than
        // any event read so far and is read with the rest of the group.
        auto it = _guideSnapshot->segments.find(groupId);
        // The cursor stays where it is. It is a plain id and still marks the right place when the
        // event it came from has just been removed.
        if (it != _guideSnapshot->segments.end() && !removed.empty())
            _putGuideSegment(groupId, it->second->without(removed));
        return;
    }
    // The group's rows have not been read, and the change is already committed, so the later
    // reading brings it in. Adding the events now would make that reading add them a second time.
    if (_guide.pendingSet.count(groupId)) return;
    auto it = _guideSnapshot->segments.find(groupId);
    GuideSegment segment = it == _guideSnapshot->segments.end() ? GuideSegment{}
                           : removed.empty()                    ? *it->second
                                                                : it->second->without(removed);
    // The guide's writer commits on a thread of its own and the news comes a turn later: a
    // slice read in between has the new events already (new records get ids above every
    // stored one), so only those above the last one held are added, which keeps the id
    // order too.
    const qint64 held = segment.entries.empty() ? 0 : segment.entries.back().id;
    // With ids up to 40 held and events 39 to 42 reported, 41 and 42 are added. An empty segment
    // counts as holding up to 0, which lets in the positive ids SQLite assigns.
    segment.append(added, held);
    _putGuideSegment(groupId, std::move(segment));
}

// Once the tables are empty there is nothing left to read, so the guide becomes ready with an
// empty snapshot even if its reading was unfinished or had not begun. Queued changes are dropped
// because they describe events from before the clearing. The signal is sent when the guide was not
// ready before, to release searches waiting for it. A failed guide stays failed and keeps using
// SQL.
void LocalSearchIndex::allCleared() {
    if (_guide.state != State::failed) {
        const bool wasReady = _guide.state == State::ready;
        _guide = GuidePart{};
        _guide.state = State::ready;
        _guideSnapshot = std::make_shared<GuideSnapshot>();
        _queuedChanges.clear();
        if (!wasReady) emit guideReadyChanged();
    }
    switch (_contents.state) {
        case State::idle:
        case State::failed:
            return;
        case State::building:
            // The half-read records are thrown away by the next _contentStep, which starts over.
            // Until then contentsChanged ignores changes, because the new reading picks them up
            // from the table.
            _contents.restart = true;
            return;
        case State::ready:
            _contentSnapshot = std::make_shared<ContentSnapshot>();
            return;
    }
}

// Carries written and removed records over into the index. The change is applied within this call
// and not queued as guide changes are, which is why the synchronous content searches have no queue
// to empty first.
void LocalSearchIndex::contentsChanged(const std::vector<Content>& written,
                                       const std::vector<qint64>& removed) {
    // Not read yet, or being read again from the start: the reading finds the stored rows.
    if (_contents.state == State::idle || _contents.state == State::failed) return;
    if (_contents.state == State::building && (_contents.restart || !_contents.building)) return;
    ContentChange change;
    change.removed = removed;
    change.written.reserve(written.size());
    for (const Content& c : written) {
        ContentChange::Written w;
        w.entry.id = c.id;
        // As the columns hold them: texts always present, the start always set.
        w.entry.hasStart = true;
        w.entry.start = toMicros(c.start_time);
        w.entry.networkId = c.network_id;
        w.entry.tsId = c.ts_id;
        w.entry.serviceId = c.service_id;
        w.entry.genreMain = c.genreMain;
        w.entry.targetDuration = c.target_duration;
        w.entry.key = c.key;
        w.titleHalfWidth = storedUtf8(c.titleHalfWidth);
        w.channelNameHalfWidth = storedUtf8(c.channel_nameHalfWidth);
        w.dcDescriptionHalfWidth = storedUtf8(c.dc_descriptionHalfWidth);
        change.written.push_back(std::move(w));
    }
    if (change.empty()) return;
    // With the reading at id 300, a rewritten record 250 is corrected in the unfinished snapshot,
    // while record 350 is left to the slice that will reach it. Passing the cursor to with() keeps
    // such a record from being entered twice.
    if (_contents.state == State::building) {
        // What is read already takes the change; later records are read as they are now.
        _contents.building =
            std::make_shared<ContentSnapshot>(_contents.building->with(change, _contents.after));
        return;
    }
    // A scan already running finishes on the snapshot it took; searches started after this line
    // see the change.
    _contentSnapshot = std::make_shared<const ContentSnapshot>(_contentSnapshot->with(change));
}

GuideQuery LocalSearchIndex::guideQuery(const GuideSearch& query) {
    GuideQuery q;
    q.words = foldWords(searchWords(query.text));
    // A negative genre is treated like none at all and sets no filter. The content and special
    // queries pass their genre on unchecked.
    if (query.genre && *query.genre >= 0) q.genre = *query.genre;
    q.now = toMicros(query.now);
    return q;
}

// Matches on titles and carries one broadcast to leave out. sqlSeriesHits has to apply the same
// exclusion itself, since its database search takes just the text and the time.
GuideQuery LocalSearchIndex::seriesQuery(const SeriesSearch& query) {
    GuideQuery q;
    q.words = foldWords(searchWords(query.text));
    q.match = GuideMatch::title;
    q.now = toMicros(query.now);
    q.except = query.except;
    return q;
}

ContentQuery LocalSearchIndex::contentQuery(const ContentSearch& query) {
    ContentQuery q;
    q.words = foldWords(searchWords(query.text));
    if (query.filter.broadcast) {
        switch (*query.filter.broadcast) {
            case BroadcastKind::terrestrial:
                q.wave = Wave::terrestrial;
                break;
            case BroadcastKind::bs:
                q.wave = Wave::bs;
                break;
            case BroadcastKind::cs:
                q.wave = Wave::cs;
                break;
        }
    }
    q.genre = query.filter.genreMain;
    if (query.filter.startRange)
        q.startRange = {toMicros(query.filter.startRange->first),
                        toMicros(query.filter.startRange->second)};
    return q;
}

// The scan compares folded text and can therefore return titles that differ from the name in
// letter case. Its ids are candidates, and _pickSpecial makes the exact comparison on the stored
// rows. An empty name adds no word, so the genre, the time and the special match decide alone.
GuideQuery LocalSearchIndex::specialQuery(const SpecialSearch& query) {
    GuideQuery q;
    q.match = GuideMatch::special;
    // The name is one text, spaces and all, and its case is compared afterwards.
    if (!query.name.isEmpty()) {
        std::string bytes = folded(query.name.toStdString());
        if (!bytes.empty()) q.words.words.push_back(std::move(bytes));
    }
    q.genre = query.genre;
    q.now = toMicros(query.now);
    return q;
}

// Returns one answer per search, in the order of the searches, and an empty one where no candidate
// holds. The database is a parameter so that the same code runs on the worker's connection or on
// the index's own.
std::vector<std::optional<VideoEPGInfoEntity>> LocalSearchIndex::_pickSpecial(
    SQLite::Database& db, const std::vector<SpecialSearch>& searches,
    const std::vector<std::vector<qint64>>& ids) {
    // Candidates differ from the answer only in the case of ASCII letters: the first is
    // nearly always it. The first of every search are read in one query; a search whose
    // first was not it reads its next few in the next round.
    std::vector<std::optional<VideoEPGInfoEntity>> out(searches.size());
    // next holds the position reached in each candidate list. A search with 12 candidates looks at
    // position 0, then 1 to 8, then 9 to 11. Positions advance in every round until the list ends
    // or an answer is found, so wanted becomes empty at some point and ends the loop.
    std::vector<std::size_t> next(searches.size(), 0);
    std::size_t take = 1;
    for (;;) {
        std::vector<qint64> wanted;
        for (std::size_t i = 0; i < searches.size() && i < ids.size(); ++i) {
            if (out[i]) continue;
            const std::size_t to = std::min(ids[i].size(), next[i] + take);
            wanted.insert(wanted.end(), ids[i].begin() + static_cast<std::ptrdiff_t>(next[i]),
                          ids[i].begin() + static_cast<std::ptrdiff_t>(to));
        }
        if (wanted.empty()) break;
        // Several searches may want the same event, and an id may have no row any more, so rows
        // are looked up by id and not matched by position.
        std::unordered_map<qint64, VideoEPGInfoEntity> rows;
        for (VideoEPGInfoEntity& e : EpgCollection(db).byIds(wanted, LoadEpgBase::yes))
            rows.emplace(e.id, std::move(e));
        for (std::size_t i = 0; i < searches.size() && i < ids.size(); ++i) {
            if (out[i]) continue;
            const QString& name = searches[i].name;
            const std::size_t to = std::min(ids[i].size(), next[i] + take);
            for (std::size_t k = next[i]; k < to && !out[i]; ++k) {
                const auto row = rows.find(ids[i][k]);
                // The event was deleted after the snapshot was taken; the next candidate gets its
                // turn.
                if (row == rows.end()) continue;
                const VideoEPGInfoEntity& e = row->second;
                if (!e.epgBase || !e.title || e.title->isEmpty()) continue;
                if (!name.isEmpty() &&
                    !(e.titleHalfWidth && e.titleHalfWidth->contains(name, Qt::CaseSensitive)))
                    continue;
                // Copied and not moved out of the map, because another search in this round may
                // pick the same event.
                out[i] = e;
            }
            next[i] = to;
        }
        take = 8;
    }
    return out;
}

std::vector<std::optional<VideoEPGInfoEntity>> LocalSearchIndex::sqlSpecial(
    const std::vector<SpecialSearch>& searches) {
    std::vector<std::optional<VideoEPGInfoEntity>> out;
    for (const SpecialSearch& s : searches) {
        const QList<qint64> genres = s.genre ? QList<qint64>{*s.genre} : QList<qint64>{};
        out.push_back(ProgramTool::searchEpgInfoWithSpecial(_db, s.name, {}, genres, s.now));
    }
    return out;
}

// The blocking form: it completes the guide reading and the queued changes on the calling thread
// before it scans, so a call made early can take as long as the whole remaining build.
std::vector<std::optional<VideoEPGInfoEntity>> LocalSearchIndex::findSpecialNow(
    const std::vector<SpecialSearch>& searches) {
    while (_guideStep()) {
    }
    _takeQueuedChanges(-1);
    if (guideFailed()) return sqlSpecial(searches);
    std::vector<std::vector<qint64>> ids;
    for (const SpecialSearch& s : searches)
        ids.push_back(scanGuide(*_guideSnapshot, specialQuery(s)));
    return _pickSpecial(_db, searches, ids);
}

// The scan and, where a worker connection exists, the reading of the rows happen on a pool thread,
// and the promise is settled back on the loop. If the guide is neither ready nor failed, the work
// waits for guideReadyChanged.
Future<std::vector<std::optional<VideoEPGInfoEntity>>> LocalSearchIndex::findSpecial(
    std::vector<SpecialSearch> searches) {
    using Answers = std::vector<std::optional<VideoEPGInfoEntity>>;
    Promise<Answers> promise;
    auto future = promise.future();
    QPointer<LocalSearchIndex> self(this);
    auto scan = [self, promise, searches] {
        if (!self) return promise.rejectWith(std::runtime_error("the database is closed"));
        if (self->guideFailed()) {
            try {
                promise.resolve(self->sqlSpecial(searches));
            } catch (...) {
                promise.reject(std::current_exception());
            }
            return;
        }
        std::vector<GuideQuery> queries;
        for (const SpecialSearch& s : searches) queries.push_back(specialQuery(s));
        // The snapshot and the connection are captured as shared pointers, so both outlive the
        // index if it is destroyed while the task runs. The queries are built beforehand on the
        // loop.
        QThreadPool::globalInstance()->start([snapshot = self->guideSnapshot(), queries, self,
                                              promise, searches, reads = self->_workerReads] {
            std::vector<std::vector<qint64>> ids;
            for (const GuideQuery& q : queries) ids.push_back(scanGuide(*snapshot, q));
            // The candidates' rows are read here too, so the loop only takes the answers.
            std::optional<Answers> answers;
            std::exception_ptr error;
            try {
                // Without a worker connection, or if use() does not run the function, answers
                // stays empty. That is no error: the posted step then picks the rows through the
                // index's own database.
                if (reads)
                    reads->use(
                        [&](SQLite::Database& db) { answers = _pickSpecial(db, searches, ids); });
            } catch (...) {
                error = std::current_exception();
            }
            postToLoop([self, promise, searches, ids = std::move(ids), answers = std::move(answers),
                        error] {
                if (error) return promise.reject(error);
                // Finished answers are delivered even if the index has gone in the meantime. The
                // check of self comes after this because only the remaining path needs its
                // database.
                if (answers) return promise.resolve(*answers);
                if (!self) return promise.rejectWith(std::runtime_error("the database is closed"));
                try {
                    promise.resolve(_pickSpecial(self->_db, searches, ids));
                } catch (...) {
                    promise.reject(std::current_exception());
                }
            });
        });
    };
    if (guideReady() || guideFailed()) {
        scan();
    } else {
        // The slot has to disconnect itself, but its connection exists only once connect has
        // returned. The shared holder is created first and filled afterwards, so the lambda finds
        // the handle when it runs.
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = connect(this, &LocalSearchIndex::guideReadyChanged, this, [this, waiting, scan] {
            if (!guideReady() && !guideFailed()) return;
            // Disconnected before the scan, so a later change of the guide's state does not start
            // the same search again.
            disconnect(*waiting);
            scan();
        });
        startBuilding();
    }
    return future;
}

// Sets one bound and leaves the other open. The results keep the stored order, unlike those of
// contentQuery, which leaves the order at its default.
ContentQuery LocalSearchIndex::durationQuery(const DurationSearch& query) {
    ContentQuery q;
    if (query.atLeast) {
        q.minDuration = query.seconds;
    } else {
        q.maxDuration = query.seconds;
    }
    q.order = ContentOrder::stored;
    return q;
}

// Gives the SQL path the same kind of hit as a snapshot scan, so callers need not know which one
// answered. Without base data or a stream, the fields concerned keep their defaults.
GuideHit guideHitOf(const VideoEPGInfoEntity& e) {
    GuideHit h;
    h.id = e.id;
    if (e.epgBase) {
        h.hasStart = e.epgBase->scheduledStartTime.has_value();
        if (h.hasStart) h.start = toMicros(*e.epgBase->scheduledStartTime);
        h.hasEnd = e.epgBase->scheduledEndTime.has_value();
        if (h.hasEnd) h.end = toMicros(*e.epgBase->scheduledEndTime);
    }
    h.genreMain = e.genreMain;
    h.waveType = e.waveType;
    if (e.stream) {
        h.networkId = e.stream->krNetworkId;
        h.tsId = e.stream->krTsId;
        h.serviceId = e.stream->krServiceId;
    }
    return h;
}

ContentHit contentHitOf(const Content& c) {
    ContentHit h;
    h.id = c.id;
    h.key = c.key;
    h.hasStart = c.start_time.isValid();
    if (h.hasStart) h.start = toMicros(c.start_time);
    h.networkId = c.network_id;
    h.tsId = c.ts_id;
    h.serviceId = c.service_id;
    h.genreMain = c.genreMain;
    h.targetDuration = c.target_duration;
    return h;
}

std::vector<GuideHit> LocalSearchIndex::sqlGuideHits(const GuideSearch& query) {
    std::vector<GuideHit> hits;
    for (const VideoEPGInfoEntity& e :
         searchEpgForScreenInDatabase(_db, query.text, query.genre, query.now))
        hits.push_back(guideHitOf(e));
    return hits;
}

std::vector<GuideHit> LocalSearchIndex::sqlSeriesHits(const SeriesSearch& query) {
    std::vector<GuideHit> hits;
    // The test for an unset exception has to come first. An event without a stream has an empty
    // key, which equals an unset exception, and the comparison alone would drop it from an
    // unrestricted search.
    for (const VideoEPGInfoEntity& e : searchEpgInfoInDatabase(_db, query.text, query.now))
        if (!query.except || broadcastKeyOf(e) != query.except) hits.push_back(guideHitOf(e));
    return hits;
}

std::vector<ContentHit> LocalSearchIndex::sqlContentHits(const ContentSearch& query) {
    std::vector<ContentHit> hits;
    for (const Content& c : ContentCollection(_db).search(searchWords(query.text), query.filter))
        hits.push_back(contentHitOf(c));
    return hits;
}

std::vector<ContentHit> LocalSearchIndex::sqlDurationHits(const DurationSearch& query) {
    ContentCollection contents(_db);
    std::vector<ContentHit> hits;
    for (const Content& c : query.atLeast ? contents.withDurationAtLeast(query.seconds)
                                          : contents.withDurationAtMost(query.seconds))
        hits.push_back(contentHitOf(c));
    return hits;
}

std::vector<qint64> LocalSearchIndex::sqlGuideIds(const GuideSearch& query) {
    return idsOf(sqlGuideHits(query));
}

std::vector<qint64> LocalSearchIndex::sqlSeriesIds(const SeriesSearch& query) {
    return idsOf(sqlSeriesHits(query));
}

std::vector<qint64> LocalSearchIndex::sqlContentIds(const ContentSearch& query) {
    return idsOf(sqlContentHits(query));
}

// Brings the guide fully up to date on the calling thread and then chooses between snapshot and
// database. The failure test comes after the steps because the reading may fail during them.
std::vector<GuideHit> LocalSearchIndex::guideHits(const GuideSearch& query) {
    while (_guideStep()) {
    }
    _takeQueuedChanges(-1);
    if (guideFailed()) return sqlGuideHits(query);
    return scanGuideHits(*_guideSnapshot, guideQuery(query));
}

std::vector<ContentHit> LocalSearchIndex::contentHits(const ContentSearch& query) {
    while (_contentStep()) {
    }
    if (contentsFailed()) return sqlContentHits(query);
    return scanContentHits(*_contentSnapshot, contentQuery(query));
}

std::vector<ContentHit> LocalSearchIndex::durationHits(const DurationSearch& query) {
    while (_contentStep()) {
    }
    if (contentsFailed()) return sqlDurationHits(query);
    return scanContentHits(*_contentSnapshot, durationQuery(query));
}

std::vector<qint64> LocalSearchIndex::guideIds(const GuideSearch& query) {
    return idsOf(guideHits(query));
}

std::vector<qint64> LocalSearchIndex::seriesIds(const SeriesSearch& query) {
    while (_guideStep()) {
    }
    _takeQueuedChanges(-1);
    if (guideFailed()) return sqlSeriesIds(query);
    return scanGuide(*_guideSnapshot, seriesQuery(query));
}

std::vector<qint64> LocalSearchIndex::contentIds(const ContentSearch& query) {
    return idsOf(contentHits(query));
}

// Loads one page of a result list. An offset at or past the end gives an empty page, and the end
// is clamped to the list: with 45 ids, offset 40 and count 20, the last five are read.
std::vector<VideoEPGInfoEntity> LocalSearchIndex::guideRows(const std::vector<qint64>& ids,
                                                            std::size_t offset, std::size_t count) {
    if (offset >= ids.size()) return {};
    const auto from = ids.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto to = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), offset + count));
    return EpgCollection(_db).byIds(std::vector<qint64>(from, to), LoadEpgBase::yes);
}

// An empty optional means that the rows could not be read this way, and the caller has to get them
// elsewhere. An empty vector inside it means that the reading worked and found no rows.
std::optional<std::vector<VideoEPGInfoEntity>> LocalSearchIndex::guideRowsThrough(
    WorkerReadConnection* reads, const std::vector<qint64>& ids) {
    if (reads == nullptr) return std::nullopt;
    std::optional<std::vector<VideoEPGInfoEntity>> rows;
    if (!reads->use(
            [&](SQLite::Database& db) { rows = EpgCollection(db).byIds(ids, LoadEpgBase::yes); }))
        return std::nullopt;
    return rows;
}

std::vector<Content> LocalSearchIndex::contentRows(const std::vector<qint64>& ids,
                                                   std::size_t offset, std::size_t count) {
    if (offset >= ids.size()) return {};
    const auto from = ids.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto to = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), offset + count));
    return ContentCollection(_db).byIds(std::vector<qint64>(from, to));
}

LocalSearcher::LocalSearcher(LocalSearchIndex& index, QObject* parent)
    : QObject(parent), _index(&index) {}

// Rejects what is still open, so nobody is left waiting on a future, and tells running scans to
// stop. Their tasks may end after this object has gone; the QPointer in _run covers that.
LocalSearcher::~LocalSearcher() {
    _supersede(_guide);
    _supersede(_series);
    _supersede(_contents);
    _supersede(_durations);
}

// Ends the search in a slot: the flag stops a scan on its pool thread, the disconnect ends a wait
// for the index, and the rejection informs whoever holds the future. The slot is then reset, which
// also gives it the new promise that _search uses next.
template <class Hit>
void LocalSearcher::_supersede(Pending<Hit>& pending) {
    if (pending.cancelled) pending.cancelled->store(true);
    if (pending.waiting) disconnect(pending.waiting);
    pending.promise.rejectWith(SearchSuperseded());
    pending = Pending<Hit>{};
}

// Replaces the search in the given slot and starts the new one. The slot is passed as a member
// pointer, so a search supersedes its own kind and leaves the other three running. If the part is
// already settled the scan starts at once, otherwise when the index signals the change.
template <class Hit>
Future<LocalSearcher::Shared<Hit>> LocalSearcher::_search(Pending<Hit> LocalSearcher::*slot,
                                                          Part part, MakeScan<Hit> scan,
                                                          Sql<Hit> sql) {
    Pending<Hit>& pending = this->*slot;
    _supersede(pending);
    // Identifies this search. Callbacks compare it with the slot's current number, so one that
    // belongs to a replaced search can tell and do nothing.
    pending.sequence = ++_sequence;
    pending.cancelled = std::make_shared<std::atomic<bool>>(false);
    // Taken before _run, which may settle the promise on the spot when it has to use SQL.
    auto future = pending.promise.future();
    if (!_index) {
        pending.promise.rejectWith(std::runtime_error("the database is closed"));
        return future;
    }
    const auto settled = [part](LocalSearchIndex& index) {
        return part == Part::guide ? index.guideReady() || index.guideFailed()
                                   : index.contentsReady() || index.contentsFailed();
    };
    if (settled(*_index)) {
        _run(slot, pending.sequence, part, scan, sql);
    } else {
        const quint64 sequence = pending.sequence;
        const auto onChange = [this, slot, sequence, part, scan, sql, settled] {
            Pending<Hit>& p = this->*slot;
            // The slot may hold a newer search by now, and the signal does not itself prove that
            // the part is settled, so both are checked again.
            if (p.sequence != sequence || !settled(*_index)) return;
            disconnect(p.waiting);
            _run(slot, sequence, part, scan, sql);
        };
        pending.waiting =
            part == Part::guide
                ? connect(_index, &LocalSearchIndex::guideReadyChanged, this, onChange)
                : connect(_index, &LocalSearchIndex::contentsReadyChanged, this, onChange);
        // Called after the connection is in place, so the signal that ends the reading cannot be
        // missed. It does nothing if the reading is already under way.
        _index->startBuilding();
    }
    return future;
}

// Runs on the loop once the part is settled. After a failed build it queries the database right
// here, and an exception from the query rejects the promise. Otherwise the scan goes to the thread
// pool and its result is posted back.
template <class Hit>
void LocalSearcher::_run(Pending<Hit> LocalSearcher::*slot, quint64 sequence, Part part,
                         const MakeScan<Hit>& makeScan, const Sql<Hit>& sql) {
    Pending<Hit>& pending = this->*slot;
    const bool failed = part == Part::guide ? _index->guideFailed() : _index->contentsFailed();
    if (failed) {
        try {
            pending.promise.resolve(std::make_shared<const std::vector<Hit>>(sql(*_index)));
        } catch (...) {
            pending.promise.reject(std::current_exception());
        }
        return;
    }
    // Called on the loop because it reads the index to take the current snapshot. The scan it
    // returns works on that snapshot alone and can therefore leave for another thread.
    Scan<Hit> scan = makeScan(*_index);
    // The task keeps its own share of the flag, since the slot is reset as soon as another search
    // replaces this one.
    auto cancelled = pending.cancelled;
    QPointer<LocalSearcher> self(this);
    QThreadPool::globalInstance()->start([scan = std::move(scan), cancelled, self, slot, sequence] {
        auto hits = std::make_shared<const std::vector<Hit>>(scan(cancelled.get()));
        // Nothing is left to deliver: _supersede, which sets the flag, has already rejected the
        // promise.
        if (cancelled->load()) return;
        postToLoop([self, slot, sequence, hits = std::move(hits)]() mutable {
            // Checked again on the loop, because the search may have been replaced between the end
            // of the scan and this turn.
            if (!self || (self->*slot).sequence != sequence) return;
            // Resolved through a copy, so the delivery does not depend on the slot, which the next
            // search overwrites.
            const auto promise = (self->*slot).promise;
            promise.resolve(std::move(hits));
        });
    });
}

namespace {

// A guide scan is the longest step between a submitted keyword and its first page: it walks
// the groups in a few runs at once, leaving the other cores to the rest of the machine.
int guideScanThreads() {
    // Half the cores, held between 1 and 4: 16 cores give 4 runs, 6 give 3. A single core, or the
    // 0 reported when the number is unknown, gives 0 and is raised to 1.
    static const int n = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
    return n;
}

// The scan of a guide or recordings query over the snapshot of the moment the part is read.
std::function<std::function<std::vector<GuideHit>(const std::atomic<bool>*)>(LocalSearchIndex&)>
guideScan(GuideQuery q) {
    // Works in two stages. The outer function runs on the loop and takes the snapshot from the
    // index; the inner one holds that snapshot and the query, and does not touch the index on the
    // pool thread.
    return [q](LocalSearchIndex& index) {
        return [q, snapshot = index.guideSnapshot()](const std::atomic<bool>* cancelled) {
            // Without words the scan only filters, but every event then passes and its
            // sorting is the longer part: the runs share it too.
            return scanGuideHits(*snapshot, q, cancelled, guideScanThreads());
        };
    };
}

std::function<std::function<std::vector<ContentHit>(const std::atomic<bool>*)>(LocalSearchIndex&)>
contentScan(ContentQuery q) {
    // The same two stages as guideScan, but without a number of threads for the scan.
    return [q](LocalSearchIndex& index) {
        return [q, snapshot = index.contentSnapshot()](const std::atomic<bool>* cancelled) {
            return scanContentHits(*snapshot, q, cancelled);
        };
    };
}

}  // namespace

// The query is converted for the scan right away, while the lambda keeps its unconverted form for
// the SQL path, which builds its own conditions from it.
Future<GuideHits> LocalSearcher::searchGuideHits(const GuideSearch& query) {
    return _search<GuideHit>(
        &LocalSearcher::_guide, Part::guide, guideScan(LocalSearchIndex::guideQuery(query)),
        [query](LocalSearchIndex& index) { return index.sqlGuideHits(query); });
}

// Waits for the same guide part as searchGuideHits but has a slot of its own, so the two kinds can
// run side by side.
Future<GuideHits> LocalSearcher::searchSeriesHits(const SeriesSearch& query) {
    return _search<GuideHit>(
        &LocalSearcher::_series, Part::guide, guideScan(LocalSearchIndex::seriesQuery(query)),
        [query](LocalSearchIndex& index) { return index.sqlSeriesHits(query); });
}

Future<ContentHits> LocalSearcher::searchContentHits(const ContentSearch& query) {
    return _search<ContentHit>(
        &LocalSearcher::_contents, Part::contents,
        contentScan(LocalSearchIndex::contentQuery(query)),
        [query](LocalSearchIndex& index) { return index.sqlContentHits(query); });
}

// Uses the recorded contents as searchContentHits does, again with a separate slot.
Future<ContentHits> LocalSearcher::searchDurationHits(const DurationSearch& query) {
    return _search<ContentHit>(
        &LocalSearcher::_durations, Part::contents,
        contentScan(LocalSearchIndex::durationQuery(query)),
        [query](LocalSearchIndex& index) { return index.sqlDurationHits(query); });
}

// Shares the slot of searchGuideHits, so the two forms supersede each other. A rejection there
// also means that this future gets no ids. The series and contents forms below work the same way.
Future<std::vector<qint64>> LocalSearcher::searchGuide(const GuideSearch& query) {
    return searchGuideHits(query).then([](const GuideHits& hits) { return idsOf(*hits); });
}

Future<std::vector<qint64>> LocalSearcher::searchSeries(const SeriesSearch& query) {
    return searchSeriesHits(query).then([](const GuideHits& hits) { return idsOf(*hits); });
}

Future<std::vector<qint64>> LocalSearcher::searchContents(const ContentSearch& query) {
    return searchContentHits(query).then([](const ContentHits& hits) { return idsOf(*hits); });
}

}  // namespace korvane::store
