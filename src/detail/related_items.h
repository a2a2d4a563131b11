#pragma once

// The related items under a detail page's description: the series key of the page's title,
// the upcoming broadcasts of the same series from the stored guide (without the page's own
// programme) and the recordings of the series (without the page's own recording). Plain
// functions over the store's queries and the content list, so the rows and their tests
// share them.

#include "reservations/item_detail_opener.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content_helper.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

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

}  // namespace korvane::detail
