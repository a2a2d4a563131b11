#pragma once

// The related items under a detail page's description: the series key of the page's title,
// the upcoming broadcasts of the same series from the stored guide (without the page's own
// programme) and the recordings of the series (without the page's own recording). Plain
// functions over the store's queries and the content list, so the rows and their tests
// share them.

#include "core/state/provider_scope.h"
#include "reservations/item_detail_opener.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content_helper.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::detail {

// The series key both searches start from: the title's group name, at most 11 UTF-16 units.
[[nodiscard]] QString relatedGroupName(const QString& title);

// Whether the page looks for upcoming broadcasts: always for a programme or a recording,
// for the ranking kinds only with a tuner.
[[nodiscard]] bool relatedGuideSearchRuns(reservations::ItemType type, bool tunerlessMode);

// The stored events of the series that have not ended, earliest first (the store's bound,
// escaped query; an empty key lists every event not yet ended).
[[nodiscard]] std::vector<store::VideoEPGInfoEntity> searchRelatedEpg(
    store::ContentHelper& helper, const QString& groupName,
    const QDateTime& now = QDateTime::currentDateTimeUtc());

// The programme row: on a channel-programme page the exact programme of the page (wave,
// network, service, transport stream and event) is dropped; other kinds keep every event.
// The page's event id is its "event_id", else the present event of its "origin", else 0; a
// missing or mistyped id of the page matches no event.
[[nodiscard]] std::vector<store::VideoEPGInfoEntity> relatedEpgItems(
    reservations::ItemType type, const QVariantMap& item,
    std::vector<store::VideoEPGInfoEntity> found);

// The recording row: the content maps whose "title" holds the key as typed (case-sensitive,
// in list order); on a recording page the page's own recording (same "key" and "title") is
// dropped, a second one of the same title stays.
[[nodiscard]] QList<QVariantMap> relatedContents(reservations::ItemType type,
                                                 const QVariantMap& item,
                                                 const QList<QVariantMap>& contents,
                                                 const QString& groupName);

// The two lists a detail page shows below its description, kept for the page's life: the
// guide search runs once (queued, after the page's set-up), the recording list follows the
// content list. Owned by the page; a search result that arrives after it has gone is dropped,
// and nothing is written once it is destroyed.
class RelatedItems final : public QObject {
    Q_OBJECT
  public:
    struct Page {
        reservations::ItemType itemType = reservations::ItemType::channelProgram;
        QVariantMap item;
        QString title;
        bool tunerlessMode = false;
    };
    // `helper` gives the app's content helper (none: no guide search); `now` the clock.
    RelatedItems(ProviderScope& scope, Page page,
                 std::function<std::shared_ptr<store::ContentHelper>()> helper,
                 std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<store::VideoEPGInfoEntity>& relatedEpgItems() const {
        return _epg;
    }
    [[nodiscard]] const QList<QVariantMap>& relatedContents() const { return _contents; }
    [[nodiscard]] bool searched() const { return _searched; }

  signals:
    // A list changed (the programme row only when the search found something).
    void changed();

  private:
    void _updateRelatedData();
    void _updateRelatedContentList(const QList<QVariantMap>& contents);

    ProviderScope& _scope;
    Page _page;
    std::function<std::shared_ptr<store::ContentHelper>()> _helper;
    std::function<QDateTime()> _now;
    std::vector<store::VideoEPGInfoEntity> _epg;
    QList<QVariantMap> _contents;
    bool _searched = false;
};

}  // namespace korvane::detail
