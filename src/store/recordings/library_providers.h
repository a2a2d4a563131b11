#pragma once

// The recordings library's shared state in the store: its filter and sort condition, which
// the library, its group page and the player's zapping lists all read; the lists derived
// from the recordings under that condition (filtered and sorted, grouped by series, one
// group); the reader of the recordings' likes that the "Goodが多い順" sort uses; and the
// selection the library and its group page share.

#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "store/recordings/content_library.h"
#include "store/recordings/content_list_helper.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::store {

// The library's condition: series view, newest first, every recording, errors not alone.
inline const StateProvider<ContentFilterCondition> contentFilterConditionProvider{
    "contentFilterConditionProvider", ContentFilterCondition{}};

// The likes entry of a recording ("likes", "liked") from the likes cache, or none. The likes
// belong to the vendor's services above the store: the composition root installs their
// reader (vendor/program_likes.h), which keys a recording as its cards key it. This default
// knows no likes, so every recording counts 0.
class ContentLikesReader {
  public:
    virtual ~ContentLikesReader() = default;
    [[nodiscard]] virtual std::optional<QVariantMap> likesOf(const QVariantMap& content) const;
};

inline const Provider<ContentLikesReader> contentLikesReaderProvider{
    "contentLikesReaderProvider",
    [](ProviderScope&) { return std::make_unique<ContentLikesReader>(); }};

// The sorts' lookup over the scope's reader; it reads the cache at each call, so a sort sees
// the likes as they are when it runs.
[[nodiscard]] LikesLookup contentLikesLookup(ProviderScope& scope);

// ---- derived lists ----------------------------------------------------------------------

// A value worked out from other providers. When one of them changes the value goes stale
// (and says so at once through `invalidated`, so that values derived from it go stale too);
// it is worked out again on its first read after that, and `changed` is announced on the
// next loop turn, once however many changes came in the turn. A screen that reads on
// `changed` thus works the value out at most once per loop turn, whatever the number of
// changes behind it.
class DerivedNotifierBase : public NotifierBase {
    Q_OBJECT
  public:
    using NotifierBase::NotifierBase;
    [[nodiscard]] bool isStale() const { return _stale; }
    // How often the value was worked out (tests and benchmarks read it).
    [[nodiscard]] int computations() const { return _computations; }

  signals:
    void invalidated();

  protected:
    void invalidate();
    mutable bool _stale = true;
    mutable int _computations = 0;

  private:
    bool _announcing = false;
};

template <class T>
class DerivedNotifier : public DerivedNotifierBase {
  public:
    using ValueType = T;
    [[nodiscard]] const T& value() const {
        if (_stale) {
            _value = compute();
            _stale = false;
            ++_computations;
        }
        return _value;
    }

  protected:
    [[nodiscard]] virtual T compute() const = 0;

  private:
    mutable T _value{};
};

// Where a map stands in the library's order: its start as milliseconds (none before every
// start) and, for equal starts, its place in the recordings list (a number that grows with
// the place; the maps of a list keep theirs through the list's changes).
struct ContentOrderKey {
    qint64 start = 0;
    quint64 rank = 0;
    friend bool operator==(const ContentOrderKey&, const ContentOrderKey&) = default;
};

// What one change of the filtered list did: maps that left it and maps that entered it, in
// the order they did, each with its order key; or a whole change.
struct FilteredListChange {
    struct Step {
        bool entered = false;
        QVariantMap map;
        ContentOrderKey key;
    };
    bool whole = true;
    std::vector<Step> steps;
};

// The library's list: the recordings after the error-only view or the filter, in the sort
// order (content_list_helper::filteredContentList). Likes are read when it is worked out,
// not watched: a like alone does not re-sort it. In the date sorts each change of the
// recordings list is put into it as it comes (the maps that changed taken out and put in at
// their places), so neither a thumbnail nor a moved start reads the thousands of others.
class FilteredContentListNotifier final : public DerivedNotifier<QList<QVariantMap>> {
  public:
    explicit FilteredContentListNotifier(ProviderScope& scope);

    // What the last invalidation changed, and how many there were.
    [[nodiscard]] const FilteredListChange& lastChange() const { return _change; }
    [[nodiscard]] quint64 changeCount() const { return _changeCount; }
    // The order of the list's maps, and the comparison of two keys in it.
    [[nodiscard]] bool ordered(const ContentOrderKey& a, const ContentOrderKey& b) const;
    // The order keys of the value's maps, read after `value()`; empty in the likes sort.
    [[nodiscard]] const std::vector<ContentOrderKey>& orderKeys() const { return _keys; }

  protected:
    [[nodiscard]] QList<QVariantMap> compute() const override;

  private:
    void _follow();
    void _patch(const ContentListNotifier& list);
    void _take(const QVariantMap& map, quint64 rank);
    void _put(const QVariantMap& map, quint64 rank);
    void _announce(bool whole);
    [[nodiscard]] ContentOrderKey _keyOf(const QVariantMap& map, quint64 rank) const;

    ProviderScope& _scope;
    LikesLookup _likes;
    mutable ContentListCursor _cursor;
    mutable quint64 _syncedAt = 0;  // the list's change count at the last whole read
    mutable bool _full = true;      // worked out afresh at the next read
    mutable ContentFilterCondition _condition;
    mutable std::vector<quint64> _ranks;  // by place in the recordings list
    mutable quint64 _nextRank = 0;
    mutable QList<QVariantMap> _out;
    mutable std::vector<ContentOrderKey> _keys;  // of `_out`; empty in the likes sort
    FilteredListChange _change;
    std::vector<FilteredListChange::Step> _pending;
    quint64 _changeCount = 0;
};

inline const Provider<FilteredContentListNotifier> filteredContentListProvider{
    "filteredContentListProvider",
    [](ProviderScope& scope) { return std::make_unique<FilteredContentListNotifier>(scope); }};

// The library's groups of the filtered list: one per series in the series view (in order of
// first appearance), the one group "ALL" in the title view (also when empty).
struct GroupedContents {
    SeriesGroups groups;
    QHash<QString, qsizetype> index;  // group key -> position in `groups`

    // The group of a key; null when there is none.
    [[nodiscard]] const QList<QVariantMap>* find(const QString& key) const;
};

// The series follow the filtered list's changes: a map that left leaves its series, one
// that entered goes to its place in its series, and the series keep the order of their
// first recordings.
class GroupedContentListNotifier final : public DerivedNotifier<GroupedContents> {
  public:
    explicit GroupedContentListNotifier(ProviderScope& scope);

  protected:
    [[nodiscard]] GroupedContents compute() const override;

  private:
    [[nodiscard]] const QString& _seriesKey(const QString& title) const;
    void _follow();
    // Puts the filtered list's last change into the groups; false when it cannot.
    bool _patch(const FilteredContentListNotifier& filtered);
    void _reindex() const;

    ProviderScope& _scope;
    // Each title's series key, worked out once: titles come back at every change of the list.
    mutable QHash<QString, QString> _seriesKeys;
    mutable bool _full = true;
    mutable quint64 _seen = 0;  // the filtered list's changes put in
    mutable GroupedContents _grouped;
    mutable std::vector<std::vector<ContentOrderKey>> _keys;  // by group, of its maps
};

inline const Provider<GroupedContentListNotifier> groupedContentListByTitleProvider{
    "groupedContentListByTitleProvider",
    [](ProviderScope& scope) { return std::make_unique<GroupedContentListNotifier>(scope); }};

// One group of the library's groups by its key; empty when no group has that key.
class GroupContentsNotifier final : public DerivedNotifier<QList<QVariantMap>> {
  public:
    GroupContentsNotifier(ProviderScope& scope, QString key);

  protected:
    [[nodiscard]] QList<QVariantMap> compute() const override;

  private:
    ProviderScope& _scope;
    QString _key;
};

inline const ProviderFamily<GroupContentsNotifier, QString> groupContentsByKeyProvider{
    "groupContentsByKeyProvider", [](ProviderScope& scope, const QString& key) {
        return std::make_unique<GroupContentsNotifier>(scope, key);
    }};

// What the library's chips and error count read of the whole recordings list: how many
// recordings give each chip (unwatched, cloud, protected, the genre chips; by
// `ContentFilter`) and how many have a record error. Kept up with each change of the list
// from the maps that changed, so a library opened over thousands of recordings reads none.
struct ContentListCounts {
    QList<int> causes = QList<int>(qsizetype(ContentFilter::welfare) + 1, 0);
    int errors = 0;
    qsizetype size = 0;
    friend bool operator==(const ContentListCounts&, const ContentListCounts&) = default;
};

class ContentListCountsNotifier final : public DerivedNotifier<ContentListCounts> {
  public:
    explicit ContentListCountsNotifier(ProviderScope& scope);

  protected:
    [[nodiscard]] ContentListCounts compute() const override;

  private:
    void _follow();
    ProviderScope& _scope;
    mutable ContentListCursor _cursor;
    mutable quint64 _syncedAt = 0;
    mutable bool _full = true;
    mutable ContentListCounts _counts;
};

inline const Provider<ContentListCountsNotifier> contentListCountsProvider{
    "contentListCountsProvider",
    [](ProviderScope& scope) { return std::make_unique<ContentListCountsNotifier>(scope); }};

// ---- selection --------------------------------------------------------------------------

// Whether the library and its group page are picking recordings.
inline const StateProvider<bool> selectionModeProvider{"selectionModeProvider", false};

// What a selection holds: a whole series by its series key (the library's series view), or
// one recording by its content key (the title view and the group page). The two never stand
// for each other, so a recording picked in the title view never selects its series.
struct SelectionId {
    enum class Kind { content, series };
    Kind kind = Kind::content;
    qint64 contentKey = 0;
    QString seriesKey;

    [[nodiscard]] static SelectionId ofContent(qint64 key) { return {Kind::content, key, {}}; }
    [[nodiscard]] static SelectionId ofSeries(const QString& key) { return {Kind::series, 0, key}; }
    friend bool operator==(const SelectionId&, const SelectionId&) = default;
};
[[nodiscard]] size_t qHash(const SelectionId& id, size_t seed = 0);

// A set of selection ids in the order they were added.
class SelectedContentIds final {
  public:
    [[nodiscard]] bool contains(const SelectionId& id) const { return _set.contains(id); }
    [[nodiscard]] qsizetype size() const { return _order.size(); }
    [[nodiscard]] bool isEmpty() const { return _order.isEmpty(); }
    [[nodiscard]] const QList<SelectionId>& ids() const { return _order; }
    // A copy with `id` removed when present, else added at the end.
    [[nodiscard]] SelectedContentIds toggled(const SelectionId& id) const;
    friend bool operator==(const SelectedContentIds& a, const SelectedContentIds& b) {
        return a._order == b._order;
    }

  private:
    QList<SelectionId> _order;
    QSet<SelectionId> _set;
};

class SelectedContentNotifier final : public StateNotifier<SelectedContentIds> {
  public:
    using StateNotifier::StateNotifier;
    // Removes the id when selected, else adds it; publishes a new set.
    void toggle(const SelectionId& id) { set(value().toggled(id)); }
    void clear() { set(SelectedContentIds{}); }
};

inline const Provider<SelectedContentNotifier> selectedContentIdsProvider{
    "selectedContentIdsProvider",
    [](ProviderScope&) { return std::make_unique<SelectedContentNotifier>(); }};

}  // namespace korvane::store
