#pragma once

#include "core/providers.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

// How the recordings library shows its list.
enum class ContentViewMode { series, title };
enum class ContentSortMode { newest, oldest, mostGood };
// The filter chips, in their shown order.
enum class ContentFilter {
    all,
    unwatched,
    cloud,
    protected_,
    anime,
    variety,
    drama,
    sports,
    movie,
    music,
    news,
    info,
    documentary,
    theater,
    hobby,
    welfare
};
enum class ContentGenre {
    all,
    unwatched,
    anime,
    variety,
    sports,
    drama,
    movie,
    music,
    news,
    info,
    documentary,
    theater,
    hobby,
    welfare,
    other
};

// "ContentViewMode.series", "ContentSortMode.newest", "ContentFilter.protected", ...
[[nodiscard]] QString toString(ContentViewMode v);
[[nodiscard]] QString toString(ContentSortMode v);
[[nodiscard]] QString toString(ContentFilter v);
[[nodiscard]] QString toString(ContentGenre v);
// "新しい順", "古い順", "Goodが多い順".
[[nodiscard]] QString label(ContentSortMode v);

// The genre of each of the twelve genre filters; none for all, unwatched, cloud, protected.
[[nodiscard]] std::optional<ContentGenre> genre(ContentFilter filter);
// The filter of each of the twelve genres; none for all, unwatched, other.
[[nodiscard]] std::optional<ContentFilter> fromContentGenre(ContentGenre genre);
// The library genre of a major genre code 0..15 (12 and above: other).
[[nodiscard]] ContentGenre genreCodeToCategory(int majorGenre);
// The Japanese name of a genre.
[[nodiscard]] QString genreCategoryToString(ContentGenre genre);
// The name of a major genre 0..15 ("未定義" for 12 to 15); none for other numbers (ranking
// data carries the major genre itself, not a genre code).
[[nodiscard]] std::optional<QString> majorGenreName(qint64 majorGenre);
// The name of a genre code's major genre (`majorGenre` of store/guide/genre_code.h): "未定義"
// for a code without a genre.
[[nodiscard]] QString genreNameOfCode(qint64 genreCode);
// The same in the tuner's own genre table, which calls a code without a genre "不明".
[[nodiscard]] QString tunerGenreNameOfCode(qint64 genreCode);

struct ContentFilterCondition {
    ContentViewMode viewMode = ContentViewMode::series;
    ContentSortMode sortMode = ContentSortMode::newest;
    ContentFilter filter = ContentFilter::all;
    bool showErrorOnly = false;

    [[nodiscard]] ContentFilterCondition copyWith(
        std::optional<ContentFilter> filter = std::nullopt,
        std::optional<bool> showErrorOnly = std::nullopt,
        std::optional<ContentSortMode> sortMode = std::nullopt,
        std::optional<ContentViewMode> viewMode = std::nullopt) const;
    bool operator==(const ContentFilterCondition&) const = default;
};

// The recordings as the tuner last listed them. It exists only as the result of a reply:
// the content list is emptied by a tuner that answered "no recordings", never by one that
// could not be reached (a failed listing has no answer to give).
class ContentListAnswer final {
  public:
    [[nodiscard]] static ContentListAnswer fromSuccessfulReply(QList<QVariantMap> items) {
        return ContentListAnswer(std::move(items));
    }
    [[nodiscard]] const QList<QVariantMap>& items() const { return _items; }

  private:
    explicit ContentListAnswer(QList<QVariantMap> items) : _items(std::move(items)) {}
    QList<QVariantMap> _items;
};

// The merge of freshly loaded content maps into a list: entries are identified by "key";
// an entry without "key" is dropped (of two with one key the later stays, in the place of
// the first); an incoming map with a null "key" is skipped; an incoming map takes over a
// valid thumbnail image ("thumbnail_valid" true and "thumbnail_base64" not empty) of the
// entry it replaces; existing keys keep their place and new keys go to the end.
[[nodiscard]] QList<QVariantMap> mergeContentList(const QList<QVariantMap>& current,
                                                  const QList<QVariantMap>& incoming);

// What one change of the recordings list did, so that whoever derives something from the
// list can patch it instead of reading thousands of maps again. A change is whole (anything
// may differ: read the list again), or it took maps out, or it replaced maps in place and
// appended new ones.
struct ContentListChange {
    bool whole = true;
    // Positions in the previous list of the maps taken out, ascending; every other map is
    // the same one, in the same order.
    QList<qsizetype> removed;
    // Positions whose map was replaced by one of the same key, ascending; the previous map
    // is at the same position of the previous list.
    QList<qsizetype> replaced;
    // The maps from this position on are new; every map before it is the previous list's
    // (but for `replaced`).
    qsizetype appendedFrom = 0;
};

class ContentListNotifier;

// Where a listener of the recordings list stands: it asks at each `changed` whether it can
// patch what it derived by the last change alone. A change announced again (a listener
// changed the list while it was announced) is not patched twice, and a missed one means
// reading the list again.
class ContentListCursor final {
  public:
    enum class Step { none, patch, whole };
    [[nodiscard]] Step step(const ContentListNotifier& list);
    // The listener has just read the whole list: the next change can be patched.
    void sync(const ContentListNotifier& list);
    // The next step is whole (the listener's own state was dropped).
    void reset() { _seen = 0; }

  private:
    quint64 _seen = 0;
};

// The in-memory recordings list (contentListProvider): a channel-and-content list whose
// entries are identified by their "key" as a content id, with the merge rule above for
// freshly loaded pages. Each change installs a new list and notifies; `lastChange` says
// what it did.
class ContentListNotifier final : public ProgramListNotifier {
  public:
    ContentListNotifier();

    [[nodiscard]] const QList<QVariantMap>& state() const { return value(); }
    // What the last change did to `previous()`, and how many changes there were.
    [[nodiscard]] const ContentListChange& lastChange() const { return _change; }
    [[nodiscard]] quint64 changeCount() const { return _generation - 1; }

    void addItem(const QVariantMap& item);
    // Removes every map whose "key" equals `key`.
    void removeItem(const QVariant& key);
    // Removes every map whose "key" is one of `keys`, as one change of the list (a run of
    // deletes publishes once, not once per recording).
    void removeItems(const QList<QVariant>& keys);
    // Replaces the first map with the same "key"; nothing happens when none has it.
    void updateEntry(const QVariantMap& item);
    // The first map whose "key" is `key` (a number or its decimal text); null when none has it.
    [[nodiscard]] const QVariantMap* entryWithKey(const QVariant& key) const;
    // Merges a page of freshly loaded maps (`mergeContentList`): a recording already listed
    // keeps its place, a new one goes to the end.
    void mergeList(const QList<QVariantMap>& items);
    // The list is about to hold about `total` recordings (the tuner's count while it pages
    // them in): the positions make room for them at once. Grown page by page, they would be
    // rebuilt at each doubling: about 10 ms at 16,000 recordings, in one turn of the loop.
    // The count is the tuner's: room is made for at most `kMostExpected`.
    void expectSize(qint64 total);
    static constexpr qsizetype kMostExpected = qsizetype(1) << 17;
    // Takes over the whole listing of a tuner that answered; thumbnails carry over as in
    // `mergeList`, and recordings it no longer lists leave the list.
    void replaceWithAnswer(const ContentListAnswer& answer);

  private:
    // Installs a list its change knows to differ, described by `change`, without comparing
    // the thousands of maps.
    void _publish(QList<QVariantMap> next, ContentListChange change);
    // The position of the first map of that identity, or -1. A picture or a resume position
    // arriving for one of thousands of recordings finds its map here instead of reading the
    // key of every map: the positions are taken once per list and follow the list's own
    // changes.
    [[nodiscard]] qsizetype _positionOf(const QString& identity) const;
    // Takes the positions of the current list unless they are already its own.
    void _index() const;
    [[nodiscard]] bool _indexIsCurrent() const;
    // After a change made knowing the positions: they describe the new list too, as long as
    // no listener changed the list again while it was announced.
    void _keepIndexAfter(quint64 generationBefore);
    mutable QHash<QString, qsizetype> _positions;
    mutable const QVariantMap* _indexedData = nullptr;  // the list the positions were taken of
    mutable qsizetype _indexedSize = -1;
    // Whether no identity appears twice in the indexed list (a removal by position is then
    // the removal of every match), and whether every map has a key (the list is then in the
    // merge's form as it is).
    mutable bool _indexedUnique = true;
    mutable bool _indexedAllKeyed = true;
    // Every published list has a generation of its own: positions taken of another one are
    // not trusted, and within one a key the positions lack is not in the list.
    quint64 _generation = 1;
    mutable quint64 _indexedGeneration = 0;
    ContentListChange _change;
    bool _describing = false;  // the change being announced is `_change`
};

}  // namespace korvane::store
