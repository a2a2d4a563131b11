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

// The library's list: the recordings after the error-only view or the filter, in the sort
// order (content_list_helper::filteredContentList). Likes are read when it is worked out,
// not watched: a like alone does not re-sort it.
class FilteredContentListNotifier final : public DerivedNotifier<QList<QVariantMap>> {
  public:
    explicit FilteredContentListNotifier(ProviderScope& scope);

  protected:
    [[nodiscard]] QList<QVariantMap> compute() const override;

  private:
    // A change of a few recordings that leaves their keys, starts and filter results as they
    // were (a thumbnail, a resume position) puts them in place in the last list, without
    // filtering and sorting everything again; none when it cannot.
    [[nodiscard]] std::optional<QList<QVariantMap>> _patched(
        const QList<QVariantMap>& input, const ContentFilterCondition& condition) const;

    ProviderScope& _scope;
    LikesLookup _likes;
    mutable std::optional<ContentFilterCondition> _lastCondition;
    mutable QList<QVariantMap> _lastInput;
    mutable QList<QVariantMap> _lastOutput;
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

class GroupedContentListNotifier final : public DerivedNotifier<GroupedContents> {
  public:
    explicit GroupedContentListNotifier(ProviderScope& scope);

  protected:
    [[nodiscard]] GroupedContents compute() const override;

  private:
    [[nodiscard]] const QString& _seriesKey(const QString& title) const;
    // The groups of the last list with a few recordings replaced in place, when their titles
    // are as they were; none when it cannot.
    [[nodiscard]] std::optional<GroupedContents> _patched(const QList<QVariantMap>& filtered,
                                                          ContentViewMode mode) const;
    // The last groups without the maps `gone` (deleted recordings).
    [[nodiscard]] GroupedContents _withoutMaps(const QList<QVariantMap>& filtered,
                                               const QSet<const void*>& gone) const;

    ProviderScope& _scope;
    // Each title's series key, worked out once: titles come back at every change of the list.
    mutable QHash<QString, QString> _seriesKeys;
    mutable std::optional<ContentViewMode> _lastMode;
    mutable QList<QVariantMap> _lastFiltered;
    mutable GroupedContents _lastGroups;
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
