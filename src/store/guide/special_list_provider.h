#pragma once

// The special lists of the home feed: the vendor's document (kept in the special-list JSON
// provider) parsed into lists, each programme resolved against the stored guide, list by
// list. The document itself comes from the vendor's web data through SpecialListSource.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "store/guide/epg_event_service.h"
#include "store/guide/special_list.h"

#include <functional>
#include <optional>

namespace korvane::store {

// Where the special-list document comes from (the vendor's object store).
class SpecialListSource {
  public:
    virtual ~SpecialListSource() = default;
    // The document, or none when it could not be read.
    virtual Future<std::optional<QVariantMap>> fetchSpecialListDocument() = 0;
};

// Reads the document from the source into the special-list JSON provider (which takes at
// most one update per 10 s); true when a document arrived.
Future<bool> refreshSpecialListDocument(ProviderScope& scope, SpecialListSource& source);

struct SpecialListState {
    bool loading = false;
    QList<SpecialList> lists;
};

class SpecialListController final : public StateNotifier<SpecialListState> {
  public:
    // The stored guide programme of a special-list programme, or none.
    using Lookup = std::function<std::optional<VideoEPGInfoEntity>(const SpecialProgram&)>;
    // The stored guide programmes of a list's programmes, one answer each.
    using ListLookup = std::function<Future<std::vector<std::optional<VideoEPGInfoEntity>>>(
        const QList<SpecialProgram>&)>;

    // Without a lookup, the local search's index of the stored guide is asked, on a worker
    // (see `lookUpSpecialPrograms`).
    explicit SpecialListController(ProviderScope& scope, Lookup lookup = {});
    // Resolves the last document again each time the guide has finished loading.
    void watchGuideLoad(LoadEpgStateNotifier& state);

    // Offers a document (the JSON provider's and the guide's completion call it).
    void _tryFetch(const std::optional<QVariantMap>& document);
    [[nodiscard]] bool _shouldFetch(const std::optional<QVariantMap>& document) const;
    [[nodiscard]] static std::optional<QDateTime> _getVer(const QVariantMap& document);
    // Rebuilds the lists from the document's "special_list" array.
    void fetch(const QVariantList& specialList);

    [[nodiscard]] const std::optional<QVariantMap>& lastJson() const { return _lastJson; }

  private:
    void _resolveFrom(quint64 generation, std::shared_ptr<QList<SpecialList>> result,
                      QVariantList lists, qsizetype index);

    ProviderScope& _scope;
    ListLookup _lookup;
    std::optional<QVariantMap> _lastJson;
    quint64 _generation = 0;
};

// The events of a list's programmes in the open database's guide (none for each without
// a database): by the short name when there is one, half-width, of the first genre code.
[[nodiscard]] Future<std::vector<std::optional<VideoEPGInfoEntity>>> lookUpSpecialPrograms(
    const QList<SpecialProgram>& programs);

inline const Provider<SpecialListController> specialListController{
    "specialListController",
    [](ProviderScope& scope) { return std::make_unique<SpecialListController>(scope); }};

}  // namespace korvane::store
