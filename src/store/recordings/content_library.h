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

// The in-memory recordings list (contentListProvider): a channel-and-content list whose
// entries are identified by their "key" as a content id, with the merge rule above for
// freshly loaded pages. Each change installs a new list and notifies.
class ContentListNotifier final : public ProgramListNotifier {
  public:
    ContentListNotifier();

    [[nodiscard]] const QList<QVariantMap>& state() const { return value(); }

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
    // Merges a page in the time of the page: the places of the keys are kept from one page
    // to the next while the list stays the one they were taken of.
    void mergeList(const QList<QVariantMap>& items);
    // Takes over the whole listing of a tuner that answered; thumbnails carry over as in
    // `mergeList`, and recordings it no longer lists leave the list.
    void replaceWithAnswer(const ContentListAnswer& answer);

  private:
    // The list the places were taken of (held, so that its storage cannot come back as
    // another list's), and each key's place in it.
    QList<QVariantMap> _placed;
    QHash<QString, qsizetype> _places;
    // The position of the first map of that identity, or -1. A picture or a resume position
    // arriving for one of thousands of recordings finds its map here instead of reading the
    // key of every map: the positions are taken once per list and stay right through
    // `updateEntry`, which keeps every map's identity where it was.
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
    // the removal of every match).
    mutable bool _indexedUnique = true;
    // Every published list has a generation of its own: positions taken of another one are
    // not trusted, and within one a key the positions lack is not in the list.
    quint64 _generation = 1;
    mutable quint64 _indexedGeneration = 0;
};

}  // namespace korvane::store
