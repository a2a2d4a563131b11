#pragma once

// The in-memory form of the local search: what the guide and recording searches match and
// filter on, folded once, so that a query scans memory instead of the database. Everything
// here is plain data and pure functions: a snapshot never changes once made, so a scan may
// run on a worker while the event loop makes the next snapshot.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::store::search_index {

// The text as SQLite's LIKE sees it, ignoring case: up to the first NUL, ASCII letters in
// lower case, every other byte of the UTF-8 form as it is.
void appendFolded(std::string& out, std::string_view utf8);
[[nodiscard]] std::string folded(std::string_view utf8);

// The words of a query (see `searchWords`) as the scans take them: folded, each once,
// longest first.
struct FoldedWords {
    std::vector<std::string> words;
    // A word of a NUL character alone: LIKE then matches every text that is present.
    bool anyPresentText = false;
};
[[nodiscard]] FoldedWords foldWords(const QStringList& words);

// Between two fields and after each record: a line feed, which no search word holds.
inline constexpr char kSeparator = '\n';

// Which broadcast an event is: its wave, network, service, transport stream and event ids.
struct BroadcastKey {
    qint64 waveType = 0;
    qint64 networkId = 0;
    qint64 serviceId = 0;
    qint64 tsId = 0;
    qint64 eventId = 0;
    bool operator==(const BroadcastKey&) const = default;
};

// One guide event with a detail record.
struct GuideEntry {
    qint64 id = 0;  // the event's record id
    qint64 start = 0;
    qint64 end = 0;  // microseconds since the epoch (the detail's times)
    qint64 genreMain = 0;
    qint64 referServiceId = 0;
    BroadcastKey broadcast;
    std::uint32_t textBegin = 0;  // the folded texts in the segment's buffer
    std::uint32_t textEnd = 0;
    std::uint32_t titleEnd = 0;  // the title comes first: [textBegin, titleEnd)
    bool hasStart = false;
    bool hasEnd = false;
    bool foundShared = false;
    bool anyText = false;        // one of the four texts is present
    bool hasTitle = false;       // the title is present
    bool hasShownTitle = false;  // the (full-width) title is present and not empty
};

// The four matched texts of a guide event, as stored (UTF-8), absent ones empty.
struct GuideTexts {
    std::string_view titleHalfWidth;
    std::string_view dcDescription;
    std::string_view aribLongDescriptionHalfWidth;
    std::string_view krTsNameHalfWidth;
    bool anyPresent = false;
    bool titlePresent = false;
};

// The events of one guide group (or of no group), in record-id order.
struct GuideSegment {
    std::string text;
    std::vector<GuideEntry> entries;

    // Appends an event; ids must grow.
    void add(GuideEntry entry, const GuideTexts& texts);
    // A copy without the events of `removed`.
    [[nodiscard]] GuideSegment without(const std::vector<qint64>& removed) const;
    // Appends the events of `more` whose ids are above `after` (in id order).
    void append(const GuideSegment& more, qint64 after);
};

// What a committed write changed in one guide group: the events that went, and those that
// came in the index's form.
struct GroupChange {
    qint64 groupId = 0;
    std::vector<qint64> removed;
    GuideSegment added;
};

// The whole guide: a segment per group id (keys below 0 for events outside any group). A
// change of one group makes a new snapshot sharing every other segment.
struct GuideSnapshot {
    std::map<qint64, std::shared_ptr<const GuideSegment>> segments;
    [[nodiscard]] std::size_t size() const;
};

// What a guide query looks through.
enum class GuideMatch {
    // The search screen: the four texts; shared and relaying events are left out.
    screen,
    // A programme's series: the title alone; shared and relaying events count too.
    title,
    // A special-list programme: the title alone (the words as one text), a title shown,
    // events without an end too; those without a start first.
    special,
};

struct GuideQuery {
    FoldedWords words;
    GuideMatch match = GuideMatch::screen;
    std::optional<qint64> genre;         // only when 0 or more
    qint64 now = 0;                      // microseconds since the epoch
    std::optional<BroadcastKey> except;  // events of this broadcast are left out
};

// What a guide scan answers for each event it finds: enough to group, count, filter and
// order the hits without reading their rows.
struct GuideHit {
    qint64 id = 0;     // the event's record id
    qint64 start = 0;  // microseconds since the epoch (the detail's times)
    qint64 end = 0;
    qint64 genreMain = 0;
    qint64 waveType = 0;
    qint64 networkId = 0;
    qint64 tsId = 0;
    qint64 serviceId = 0;
    bool hasStart = false;
    bool hasEnd = false;
    bool operator==(const GuideHit&) const = default;
};

// The events that hold every word in the texts of `match`, pass its filters, are of the
// genre, have not ended and are not `except`: earliest start first, events without a start
// last, equal starts in id order. Empty when `cancelled` turns true. With `threads` over one
// the groups are scanned in that many runs at once (the same answer).
[[nodiscard]] std::vector<GuideHit> scanGuideHits(const GuideSnapshot& snapshot,
                                                  const GuideQuery& query,
                                                  const std::atomic<bool>* cancelled = nullptr,
                                                  int threads = 1);
// The ids of the same events, in the same order.
[[nodiscard]] std::vector<qint64> scanGuide(const GuideSnapshot& snapshot, const GuideQuery& query,
                                            const std::atomic<bool>* cancelled = nullptr);
[[nodiscard]] std::vector<qint64> idsOf(const std::vector<GuideHit>& hits);

// One recording.
struct ContentEntry {
    qint64 id = 0;
    qint64 start = 0;  // microseconds since the epoch
    qint64 networkId = 0;
    qint64 tsId = 0;
    qint64 serviceId = 0;
    qint64 genreMain = 0;
    qint64 targetDuration = 0;  // seconds
    QString key;                // the content id, as stored
    std::uint32_t textBegin = 0;
    std::uint32_t textEnd = 0;
    bool hasStart = false;
    bool anyText = false;
};

struct ContentTexts {
    std::string_view titleHalfWidth;
    std::string_view channelNameHalfWidth;
    std::string_view dcDescriptionHalfWidth;
    bool anyPresent = false;
};

// The recordings of one range of record ids, in id order.
struct ContentSegment {
    std::string text;
    std::vector<ContentEntry> entries;
    // Appends a recording; ids must grow.
    void add(ContentEntry entry, const ContentTexts& texts);
};

// What changed among the stored recordings: records written (new or replaced, with their
// ids) and ids removed.
struct ContentChange {
    struct Written {
        ContentEntry entry;
        std::string titleHalfWidth;
        std::string channelNameHalfWidth;
        std::string dcDescriptionHalfWidth;
        bool anyPresent = true;
    };
    std::vector<Written> written;
    std::vector<qint64> removed;
    [[nodiscard]] bool empty() const { return written.empty() && removed.empty(); }
};

// Every recording, a segment per range of ids: a change makes a new snapshot that shares
// every segment it does not touch, so that a page of recordings costs its own size, not
// the whole list's.
struct ContentSnapshot {
    static constexpr qint64 kIdsPerSegment = 1024;
    std::map<qint64, std::shared_ptr<const ContentSegment>> segments;

    // Appends a recording to a snapshot under construction (owned by one builder); ids must
    // grow.
    void add(ContentEntry entry, const ContentTexts& texts);
    // A copy with `change` applied; records with ids above `upTo` are left out (a snapshot
    // still being read finds them later).
    [[nodiscard]] ContentSnapshot with(const ContentChange& change,
                                       qint64 upTo = std::numeric_limits<qint64>::max()) const;
    [[nodiscard]] std::size_t size() const;
};

enum class Wave { terrestrial, bs, cs };

enum class ContentOrder {
    newestFirst,  // newest first, equal starts in id order, recordings without a start last
    stored,       // record-id order
};

struct ContentQuery {
    FoldedWords words;
    std::optional<Wave> wave;
    std::optional<qint64> genre;
    std::optional<std::pair<qint64, qint64>> startRange;  // [from, to)
    std::optional<qint64> minDuration;                    // target duration at least, seconds
    std::optional<qint64> maxDuration;                    // at most
    ContentOrder order = ContentOrder::newestFirst;
};

// What a recording scan answers for each recording it finds.
struct ContentHit {
    qint64 id = 0;
    QString key;
    qint64 start = 0;  // microseconds since the epoch
    qint64 networkId = 0;
    qint64 tsId = 0;
    qint64 serviceId = 0;
    qint64 genreMain = 0;
    qint64 targetDuration = 0;
    bool hasStart = false;
    bool operator==(const ContentHit&) const = default;
};

// The recordings holding every word in their title, channel name or description, within the
// filters, in the query's order.
[[nodiscard]] std::vector<ContentHit> scanContentHits(const ContentSnapshot& snapshot,
                                                      const ContentQuery& query,
                                                      const std::atomic<bool>* cancelled = nullptr);
[[nodiscard]] std::vector<qint64> scanContents(const ContentSnapshot& snapshot,
                                               const ContentQuery& query,
                                               const std::atomic<bool>* cancelled = nullptr);
[[nodiscard]] std::vector<qint64> idsOf(const std::vector<ContentHit>& hits);

}  // namespace korvane::store::search_index
