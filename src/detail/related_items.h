#pragma once

// The related items under a detail page's description: the series key of the page's title,
// the upcoming broadcasts of the same series from the stored guide (without the page's own
// programme) and the recordings of the series (without the page's own recording). Plain
// functions over the store's queries and the content list, so the rows and their tests
// share them.
//
// An empty or one-letter key can match every stored event not yet ended: the guide search
// runs on the local search index off the event loop and gives ids only; the programmes
// themselves are read a few at a time, for the cards the row makes.

#include "core/state/provider_scope.h"
#include "reservations/item_detail_opener.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content_helper.h"
#include "store/search/local_search.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::detail {

// The series key both searches start from: the title's group name, at most 11 UTF-16 units.
[[nodiscard]] QString relatedGroupName(const QString& title);

// Whether the page looks for upcoming broadcasts: always for a programme or a recording,
// for the ranking kinds only with a tuner.
[[nodiscard]] bool relatedGuideSearchRuns(reservations::ItemType type, bool tunerlessMode);

// The broadcast the programme row leaves out: on a channel-programme page its exact
// programme (wave "source", network, service, transport stream and event); none on other
// kinds. The page's event id is its "event_id", else the present event of its "origin",
// else 0; with a missing or mistyped id of the page nothing is left out.
[[nodiscard]] std::optional<store::search_index::BroadcastKey> relatedEpgExcluded(
    reservations::ItemType type, const QVariantMap& item);

// The recording row: the content maps whose "title" holds the key as typed (case-sensitive,
// in list order); on a recording page the page's own recording (same "key" and "title") is
// dropped, a second one of the same title stays.
[[nodiscard]] QList<QVariantMap> relatedContents(reservations::ItemType type,
                                                 const QVariantMap& item,
                                                 const QList<QVariantMap>& contents,
                                                 const QString& groupName);

// The two lists a detail page shows below its description, kept for the page's life: the
// guide search runs once (queued, after the page's set-up, then on a worker), the recording
// list follows the content list. Owned by the page; a search result that arrives after it has
// gone is dropped, and nothing is written once it is destroyed.
class RelatedItems final : public QObject {
    Q_OBJECT
  public:
    struct Page {
        reservations::ItemType itemType = reservations::ItemType::channelProgram;
        QVariantMap item;
        QString title;
        bool tunerlessMode = false;
    };
    // Programmes read from the store at a time, around the one a card asks for.
    static constexpr std::size_t kEpgRowsPerRead = 24;
    // Reads kept at hand: the row's view and its neighbours, both ways.
    static constexpr std::size_t kEpgReadsKept = 4;

    // `index` gives the store's search index (none: no guide search); `now` the clock.
    RelatedItems(ProviderScope& scope, Page page, std::function<store::LocalSearchIndex*()> index,
                 std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    ~RelatedItems() override;

    // The programme row: its programmes' record ids, in order.
    [[nodiscard]] const std::vector<qint64>& relatedEpgIds() const { return _epgIds; }
    [[nodiscard]] std::size_t relatedEpgCount() const { return _epgIds.size(); }
    // The programme at `index` of the row, with its detail; none past the end, or when its
    // record has gone since the search.
    [[nodiscard]] std::optional<store::VideoEPGInfoEntity> relatedEpgAt(std::size_t index);
    [[nodiscard]] const QList<QVariantMap>& relatedContents() const { return _contents; }
    // The guide search has answered (or could not run).
    [[nodiscard]] bool searched() const { return _searched; }

  signals:
    // A list changed (the programme row only when the search found something).
    void changed();

  private:
    struct EpgRead {
        std::size_t first = 0;
        std::vector<std::optional<store::VideoEPGInfoEntity>> rows;
    };
    void _updateRelatedData();
    void _updateRelatedContentList(const QList<QVariantMap>& contents);

    ProviderScope& _scope;
    Page _page;
    std::function<store::LocalSearchIndex*()> _indexOf;
    std::function<QDateTime()> _now;
    QPointer<store::LocalSearchIndex> _index;
    std::unique_ptr<store::LocalSearcher> _searcher;
    std::vector<qint64> _epgIds;
    std::deque<EpgRead> _epgReads;  // the most recently used first
    QList<QVariantMap> _contents;
    bool _searched = false;
};

}  // namespace korvane::detail
