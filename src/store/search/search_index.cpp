/*
 * Builds and scans the searchable text of the guide and the recordings. A segment packs the
 * lower-cased texts of its records into one buffer, and its entries keep the byte offsets, so a
 * query becomes a byte search over the buffer that maps a find back to its record. Query words go
 * through `foldWords` first, which puts them in the same form as the stored text and the longest
 * word in front. Changes produce new segments and snapshots from old ones, while the scans read a
 * snapshot without altering it. A scan that notices its cancel flag returns an empty list.
 */
#include "store/search/search_index.h"

#include "store/search/text_find.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_set>

namespace korvane::store::search_index {

namespace {

// The byte form a bound search word takes (QString::toStdString), up to its first NUL.
std::string wordBytes(const QString& word) {
    // A word of "ab", NUL, "cd" becomes "ab", and one that starts with NUL becomes empty, which
    // `foldWords` treats as a word that asks for present text. `appendFolded` cuts stored texts at
    // the same place, so both sides stay comparable.
    const QByteArray utf8 = word.toUtf8();
    const qsizetype nul = utf8.indexOf('\0');
    return std::string(utf8.constData(), static_cast<size_t>(nul < 0 ? utf8.size() : nul));
}

// A plain byte comparison: both sides must have been folded beforehand, or letters differing in
// case would not match.
bool holds(std::string_view text, const std::string& word) {
    return findBytes(text, word) != nullptr;
}

// Walks the records whose texts hold the first (longest) word, testing the others only in
// those; calls `hit` for each record that also passes `filter`. With no words every
// record is tested by `filter` alone. `part(e)` gives where the searched texts of a record
// end (they begin at its textBegin) and whether one of them is present.
template <class Entry, class Filter, class Hit, class Part>
bool scanTexts(const std::string& text, const std::vector<Entry>& entries, const FoldedWords& words,
               const Filter& filter, const Hit& hit, const Part& part,
               const std::atomic<bool>* cancelled) {
    // An empty word matches whatever text a record has but not a record without any, so
    // `anyPresentText` adds the test that a searched text is present.
    auto passes = [&](const Entry& e) {
        return filter(e) && (!words.anyPresentText || part(e).second);
    };
    if (words.words.empty()) {
        for (const Entry& e : entries)
            if (passes(e)) hit(e);
        return true;
    }
    // The search relies on the order `foldWords` leaves: the first word is the longest.
    const std::string& first = words.words.front();
    const char* base = text.data();
    size_t pos = 0;
    size_t index = 0;
    unsigned checks = 0;
    // The entries must lie in the order of their text, since `pos` and `index` move forward
    // together. With records at bytes 0 to 10 and 11 to 20, a find at 13 passes over the first
    // (its end, 10, is not after 13) and tests the second; the next search starts at 20.
    while (pos < text.size() && index < entries.size()) {
        const char* found = findBytes(std::string_view(base + pos, text.size() - pos), first);
        if (!found) break;
        const size_t at = static_cast<size_t>(found - base);
        while (index < entries.size() && entries[index].textEnd <= at) ++index;
        if (index == entries.size()) break;
        const Entry& e = entries[index];
        // The first hit in a record is its earliest, and no word spans a separator: a hit
        // past the searched part means the part does not hold the word.
        const size_t partEnd = part(e).first;
        if (at + first.size() <= partEnd && passes(e)) {
            const std::string_view own(base + e.textBegin, partEnd - e.textBegin);
            bool all = true;
            // Starts at 1 because the first word has just been found in this part. The view ends
            // at `partEnd`, so a word that stands in the description alone does not count for a
            // title search.
            for (size_t w = 1; w < words.words.size() && all; ++w) all = holds(own, words.words[w]);
            if (all) hit(e);
        }
        // Going on from the record's end keeps a record that holds the word twice from being
        // reported twice.
        pos = e.textEnd;
        ++index;
        // The flag is read once per 1024 tested records, which keeps its cost out of the loop.
        // After a false return the hits already handed over are incomplete and must be dropped.
        if (cancelled && (++checks & 0x3FF) == 0 && cancelled->load(std::memory_order_relaxed))
            return false;
    }
    return true;
}

// Appends the folded parts of a record; gives where its first part ends.
template <class Entry, class Texts>
std::uint32_t appendRecord(std::string& text, Entry& entry, const Texts& parts) {
    // Offsets are 32 bits wide, so the text of one segment has to stay below 4 GiB. Appending the
    // parts "News" and "x" to an empty buffer puts the first at 0 to 4, a separator at 4 and the
    // second at 5 to 6; `textEnd` is 6, the next record begins at 7, and the returned end of the
    // first part is 4.
    entry.textBegin = static_cast<std::uint32_t>(text.size());
    std::uint32_t firstEnd = entry.textBegin;
    bool firstPart = true;
    for (std::string_view part : parts) {
        // An empty part still gets its separator, so neighbouring parts never run together into a
        // false match.
        if (!firstPart) text.push_back(kSeparator);
        appendFolded(text, part);
        if (firstPart) firstEnd = static_cast<std::uint32_t>(text.size());
        firstPart = false;
    }
    entry.textEnd = static_cast<std::uint32_t>(text.size());
    // The closing separator lies outside the record's range; it keeps a match from running on into
    // the next record.
    text.push_back(kSeparator);
    return firstEnd;
}

}  // namespace

// Folds just the bytes added by this call, after cutting the input at its first NUL.
void appendFolded(std::string& out, std::string_view utf8) {
    const size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    const size_t from = out.size();
    out.append(utf8);
    for (size_t i = from; i < out.size(); ++i) {
        const char c = out[i];
        // Only the bytes A to Z change. Every byte of a multi-byte UTF-8 character is 0x80 or
        // above, so other characters stay intact and the length, and with it the offsets, stays
        // the same.
        if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + ('a' - 'A'));
    }
}

std::string folded(std::string_view utf8) {
    std::string out;
    appendFolded(out, utf8);
    return out;
}

// Reduces the words to those that decide the answer: "new", "NEWS" and "news" leave the single
// word "news". If every word is empty the list is empty too, and `anyPresentText` alone restricts
// the scan.
FoldedWords foldWords(const QStringList& words) {
    FoldedWords out;
    std::set<std::string> seen;
    for (const QString& w : words) {
        std::string bytes = folded(wordBytes(w));
        if (bytes.empty()) {
            out.anyPresentText = true;
            continue;
        }
        if (seen.insert(bytes).second) out.words.push_back(std::move(bytes));
    }
    // A word inside a longer one adds nothing; the longest is the rarest to scan for.
    std::stable_sort(
        out.words.begin(), out.words.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // Because longer words come first, a word that could contain the current one is already in
    // `kept`.
    std::vector<std::string> kept;
    for (std::string& w : out.words) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
            return k.find(w) != std::string::npos;
        });
        if (!inside) kept.push_back(std::move(w));
    }
    out.words = std::move(kept);
    return out;
}

// The caller fills in the broadcast's own fields; the text offsets and the two presence flags are
// set here.
void GuideSegment::add(GuideEntry entry, const GuideTexts& t) {
    entry.anyText = t.anyPresent;
    entry.hasTitle = t.titlePresent;
    // The title has to come first: `titleEnd` is the end of the first part, and a title-only
    // search reads from `textBegin` to there.
    const std::string_view parts[] = {t.titleHalfWidth, t.dcDescription,
                                      t.aribLongDescriptionHalfWidth, t.krTsNameHalfWidth};
    entry.titleEnd = appendRecord(text, entry, parts);
    entries.push_back(entry);
}

// Builds a compacted copy and leaves this segment as it was, so snapshots that share it are not
// disturbed. Ids that are not in the segment have no effect.
GuideSegment GuideSegment::without(const std::vector<qint64>& removed) const {
    const std::unordered_set<qint64> gone(removed.begin(), removed.end());
    GuideSegment out;
    out.text.reserve(text.size());
    out.entries.reserve(entries.size());
    for (const GuideEntry& e : entries) {
        if (gone.count(e.id)) continue;
        GuideEntry copy = e;
        copy.textBegin = static_cast<std::uint32_t>(out.text.size());
        // The title's end moves with its record: one at 100 with its title ending at 120, copied
        // to 40, gets a title end of 60.
        copy.titleEnd = copy.textBegin + (e.titleEnd - e.textBegin);
        out.text.append(text, e.textBegin, e.textEnd - e.textBegin);
        copy.textEnd = static_cast<std::uint32_t>(out.text.size());
        out.text.push_back(kSeparator);
        out.entries.push_back(copy);
    }
    return out;
}

// Adds the events of `more` with an id above `after`, behind the present ones and in their own
// order. `more` must be a different segment, because growing `entries` while walking it would
// invalidate the loop.
void GuideSegment::append(const GuideSegment& more, qint64 after) {
    for (const GuideEntry& e : more.entries) {
        if (e.id <= after) continue;
        GuideEntry copy = e;
        copy.textBegin = static_cast<std::uint32_t>(text.size());
        copy.titleEnd = copy.textBegin + (e.titleEnd - e.textBegin);
        // The text is folded already and its inner separators come along, so the bytes are copied
        // as they are.
        text.append(more.text, e.textBegin, e.textEnd - e.textBegin);
        copy.textEnd = static_cast<std::uint32_t>(text.size());
        text.push_back(kSeparator);
        entries.push_back(copy);
    }
}

std::size_t GuideSnapshot::size() const {
    std::size_t n = 0;
    for (const auto& [id, segment] : segments) n += segment->entries.size();
    return n;
}

// Filters and orders the events under one of the match modes. The result does not depend on
// `threads`, which sets how many runs the groups are split into at most.
std::vector<GuideHit> scanGuideHits(const GuideSnapshot& snapshot, const GuideQuery& query,
                                    const std::atomic<bool>* cancelled, int threads) {
    const bool screen = query.match == GuideMatch::screen;
    const bool special = query.match == GuideMatch::special;
    const auto filter = [&](const GuideEntry& e) {
        if (screen && (e.foundShared || e.referServiceId != 0)) return false;
        if (special && !e.hasShownTitle) return false;
        // An event whose end equals `now` is over: with `now` at 1000, an end of 1000 is dropped
        // and 1001 stays. An event without an end passes in the special mode alone.
        const bool running = e.hasEnd ? e.end > query.now : special;
        return running && (!query.genre || e.genreMain == *query.genre) &&
               !(query.except && e.broadcast == *query.except);
    };
    const auto part = [&](const GuideEntry& e) {
        // The screen search covers all four texts; the other modes stop at the end of the title
        // and ask for the title's presence.
        return screen ? std::pair(e.textEnd, e.anyText) : std::pair(e.titleEnd, e.hasTitle);
    };
    using Segments = decltype(snapshot.segments);
    const auto scanRange = [&](Segments::const_iterator first, Segments::const_iterator last,
                               std::vector<GuideHit>& out) {
        const auto hit = [&](const GuideEntry& e) {
            out.push_back({e.id, e.start, e.end, e.genreMain, e.broadcast.waveType,
                           e.broadcast.networkId, e.broadcast.tsId, e.broadcast.serviceId,
                           e.hasStart, e.hasEnd});
        };
        for (auto it = first; it != last; ++it) {
            if (!scanTexts(it->second->text, it->second->entries, query.words, filter, hit, part,
                           cancelled))
                return false;
            if (cancelled && cancelled->load(std::memory_order_relaxed)) return false;
        }
        return true;
    };
    // The groups in runs of about equal size, one run per thread; the hits are put in order
    // after, so the split leaves the answer as it is.
    std::vector<Segments::const_iterator> bounds{snapshot.segments.begin()};
    if (threads > 1) {
        // A group is never split. Ten groups of 10 events on 3 threads give `each` = 34, so runs
        // close after 4 and 8 groups and the last takes the remaining 2.
        const std::size_t each = snapshot.size() / std::size_t(threads) + 1;
        std::size_t inRun = 0;
        for (auto it = snapshot.segments.begin(); it != snapshot.segments.end(); ++it) {
            inRun += it->second->entries.size();
            // Stops at `threads` bounds, so that the end added below makes at most `threads` runs.
            if (inRun >= each && int(bounds.size()) < threads) {
                bounds.push_back(std::next(it));
                inRun = 0;
            }
        }
    }
    // An empty snapshot has begin equal to end, adds nothing here and yields zero runs.
    if (bounds.back() != snapshot.segments.end()) bounds.push_back(snapshot.segments.end());
    const std::size_t runs = bounds.size() - 1;
    const auto before = [special](const GuideHit& a, const GuideHit& b) {
        // Events without a start come first in the special mode and last otherwise. The id settles
        // equal starts, which keeps the order the same however the groups were split.
        if (a.hasStart != b.hasStart) return special ? !a.hasStart : a.hasStart;
        if (a.hasStart && a.start != b.start) return a.start < b.start;
        return a.id < b.id;
    };
    // Each run sorts its own hits on its thread; the sorted runs are then merged, in linear
    // time, into the answer.
    std::vector<std::vector<GuideHit>> found(runs);
    // One char per run rather than `vector<bool>`, whose packed bits could not be written from
    // several threads at once. Each thread writes just its own element of `done` and `found`, so
    // no lock is needed.
    std::vector<char> done(runs, 0);
    const auto scanAndSort = [&](std::size_t i) {
        done[i] = scanRange(bounds[i], bounds[i + 1], found[i]);
        if (done[i]) std::sort(found[i].begin(), found[i].end(), before);
    };
    {
        // The calling thread takes run 0 itself, and leaving this block joins the helpers, so
        // `done` and `found` are complete when read below.
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < runs; ++i) helpers.emplace_back([&, i] { scanAndSort(i); });
        if (runs > 0) scanAndSort(0);
    }
    // One interrupted run voids the whole answer. The empty list looks the same as no hits, so a
    // caller that cancels has to consult its own flag.
    if (std::find(done.begin(), done.end(), 0) != done.end()) return {};
    std::vector<GuideHit> hits;
    if (runs > 0) hits = std::move(found[0]);
    for (std::size_t i = 1; i < runs; ++i) {
        const auto middle = static_cast<std::ptrdiff_t>(hits.size());
        hits.insert(hits.end(), found[i].begin(), found[i].end());
        std::inplace_merge(hits.begin(), hits.begin() + middle, hits.end(), before);
    }
    return hits;
}

std::vector<qint64> scanGuide(const GuideSnapshot& snapshot, const GuideQuery& query,
                              const std::atomic<bool>* cancelled) {
    return idsOf(scanGuideHits(snapshot, query, cancelled));
}

std::vector<qint64> idsOf(const std::vector<GuideHit>& hits) {
    std::vector<qint64> ids;
    ids.reserve(hits.size());
    for (const GuideHit& h : hits) ids.push_back(h.id);
    return ids;
}

// Recordings are always searched over all three texts, so the end of the first part is not kept.
void ContentSegment::add(ContentEntry entry, const ContentTexts& t) {
    entry.anyText = t.anyPresent;
    const std::string_view parts[] = {t.titleHalfWidth, t.channelNameHalfWidth,
                                      t.dcDescriptionHalfWidth};
    appendRecord(text, entry, parts);
    entries.push_back(entry);
}

// Records must arrive in ascending id order, because `with` later merges each segment's entries on
// that order.
void ContentSnapshot::add(ContentEntry entry, const ContentTexts& texts) {
    std::shared_ptr<const ContentSegment>& slot = segments[entry.id / kIdsPerSegment];
    if (!slot) slot = std::make_shared<ContentSegment>();
    // A builder's own segment, made here and shared with no published snapshot.
    const_cast<ContentSegment&>(*slot).add(entry, texts);
}

// Returns the snapshot after a change, leaving this one as it is. Ids above `upTo` are ignored,
// and an id both written and removed ends up removed.
ContentSnapshot ContentSnapshot::with(const ContentChange& change, qint64 upTo) const {
    // The changes by segment, the written ones by id (of two for one id, the later).
    std::map<qint64, std::map<qint64, const ContentChange::Written*>> written;
    std::map<qint64, std::unordered_set<qint64>> removed;
    for (const ContentChange::Written& w : change.written)
        if (w.entry.id <= upTo) written[w.entry.id / kIdsPerSegment][w.entry.id] = &w;
    for (qint64 id : change.removed)
        if (id <= upTo) removed[id / kIdsPerSegment].insert(id);
    std::set<qint64> touched;
    for (const auto& [key, list] : written) touched.insert(key);
    for (const auto& [key, list] : removed) touched.insert(key);

    ContentSnapshot out;
    // Copies the pointers, not the segments: both snapshots share those the change does not touch,
    // so the cost follows the touched segments.
    out.segments = segments;
    for (qint64 key : touched) {
        const auto old = segments.find(key);
        // A key found in just one of the two maps gets an empty entry in the other here, so both
        // can be read without a check.
        const auto& fresh = written[key];
        const auto& gone = removed[key];
        auto next = std::make_shared<ContentSegment>();
        auto w = fresh.begin();
        auto addWritten = [&](const ContentChange::Written& x) {
            next->add(x.entry, {x.titleHalfWidth, x.channelNameHalfWidth, x.dcDescriptionHalfWidth,
                                x.anyPresent});
        };
        if (old != segments.end()) {
            const ContentSegment& from = *old->second;
            next->text.reserve(from.text.size());
            next->entries.reserve(from.entries.size() + fresh.size());
            // Merges two lists sorted by id. With 1, 3 and 5 stored, 2 and 3 written and 5
            // removed, 1 is copied, 2 is added before 3, the new 3 replaces the old, and 5 is left
            // out.
            for (const ContentEntry& e : from.entries) {
                for (; w != fresh.end() && w->first < e.id; ++w)
                    if (!gone.count(w->first)) addWritten(*w->second);
                if (w != fresh.end() && w->first == e.id) {
                    if (!gone.count(e.id)) addWritten(*w->second);
                    ++w;
                    continue;
                }
                if (gone.count(e.id)) continue;
                ContentEntry copy = e;
                copy.textBegin = static_cast<std::uint32_t>(next->text.size());
                next->text.append(from.text, e.textBegin, e.textEnd - e.textBegin);
                copy.textEnd = static_cast<std::uint32_t>(next->text.size());
                next->text.push_back(kSeparator);
                next->entries.push_back(copy);
            }
        }
        // What remains has ids above the last stored one, or belongs to a segment that did not
        // exist before.
        for (; w != fresh.end(); ++w)
            if (!gone.count(w->first)) addWritten(*w->second);
        // Emptied segments are dropped, so they do not pile up as records are removed.
        if (next->entries.empty())
            out.segments.erase(key);
        else
            out.segments[key] = std::move(next);
    }
    return out;
}

std::size_t ContentSnapshot::size() const {
    std::size_t n = 0;
    for (const auto& [key, segment] : segments) n += segment->entries.size();
    return n;
}

std::vector<ContentHit> scanContentHits(const ContentSnapshot& snapshot, const ContentQuery& query,
                                        const std::atomic<bool>* cancelled) {
    // Holds pointers into the snapshot, which stay valid as the scan does not change it; sorting
    // moves pointers instead of whole entries.
    std::vector<const ContentEntry*> hits;
    const auto filter = [&](const ContentEntry& e) {
        if (query.wave) {
            const bool bs = e.networkId == 4;
            const bool cs = e.networkId == 6 || e.networkId == 7;
            if (*query.wave == Wave::bs && !bs) return false;
            if (*query.wave == Wave::cs && !cs) return false;
            // Terrestrial means whatever is neither BS nor CS, so an unknown network id counts as
            // terrestrial.
            if (*query.wave == Wave::terrestrial && (bs || cs)) return false;
        }
        if (query.genre && e.genreMain != *query.genre) return false;
        // The range includes its first moment and excludes its second, so adjoining ranges do not
        // share a recording. One without a start matches no range.
        if (query.startRange && (!e.hasStart || e.start < query.startRange->first ||
                                 e.start >= query.startRange->second))
            return false;
        // Both limits are inclusive: a minimum and a maximum of 1800 find exactly the recordings
        // of 1800.
        if (query.minDuration && e.targetDuration < *query.minDuration) return false;
        if (query.maxDuration && e.targetDuration > *query.maxDuration) return false;
        return true;
    };
    const auto hit = [&](const ContentEntry& e) { hits.push_back(&e); };
    const auto part = [](const ContentEntry& e) { return std::pair(e.textEnd, e.anyText); };
    for (const auto& [key, segment] : snapshot.segments) {
        if (!scanTexts(segment->text, segment->entries, query.words, filter, hit, part, cancelled))
            return {};
    }
    // Recordings without a start go last and equal starts are ordered by the lower id. For another
    // order the hits stay as the segments and their entries are walked.
    if (query.order == ContentOrder::newestFirst) {
        std::sort(hits.begin(), hits.end(), [](const ContentEntry* a, const ContentEntry* b) {
            if (a->hasStart != b->hasStart) return a->hasStart;
            if (a->hasStart && a->start != b->start) return a->start > b->start;
            return a->id < b->id;
        });
    }
    std::vector<ContentHit> out;
    out.reserve(hits.size());
    for (const ContentEntry* h : hits)
        out.push_back({h->id, h->key, h->start, h->networkId, h->tsId, h->serviceId, h->genreMain,
                       h->targetDuration, h->hasStart});
    return out;
}

std::vector<qint64> scanContents(const ContentSnapshot& snapshot, const ContentQuery& query,
                                 const std::atomic<bool>* cancelled) {
    return idsOf(scanContentHits(snapshot, query, cancelled));
}

std::vector<qint64> idsOf(const std::vector<ContentHit>& hits) {
    std::vector<qint64> ids;
    ids.reserve(hits.size());
    for (const ContentHit& h : hits) ids.push_back(h.id);
    return ids;
}

}  // namespace korvane::store::search_index
