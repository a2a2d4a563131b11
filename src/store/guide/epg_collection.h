#pragma once

#include "store/db/sql_condition.h"
#include "store/guide/epg_info.h"

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>

#include <optional>
#include <vector>

namespace korvane::store {

struct EpgTag;
struct EpgStreamTag;
struct EpgBaseTag;
// A filter on guide events, on the embedded stream of an event, and on the linked detail.
using EpgCondition = Condition<EpgTag>;
using EpgStreamCondition = Condition<EpgStreamTag>;
using EpgBaseCondition = Condition<EpgBaseTag>;

// Whether a query also reads each event's linked detail record.
enum class LoadEpgBase { no, yes };

// How many rows of the guide collections break their links; all zero in a sound database.
struct EpgLinkReport {
    qint64 detailsWithoutEvent = 0;  // detail records no event links to
    qint64 eventsWithoutGroup = 0;   // events in no group's items
    qint64 eventsWithoutDetail = 0;  // events whose epgBase link is empty
    qint64 danglingLinks = 0;        // link rows or epgBase ids naming a missing record
    [[nodiscard]] bool sound() const {
        return detailsWithoutEvent == 0 && eventsWithoutGroup == 0 && eventsWithoutDetail == 0 &&
               danglingLinks == 0;
    }
};

// Read access to the stored programme guide: the three collections
// `VideoEPGInfoEntityGroup`, `VideoEPGInfoEntity` and `VideoEPGBasePropEntity`. Queries
// return the events in record-id order; callers sort in memory.
class EpgCollection final {
  public:
    explicit EpgCollection(SQLite::Database& db) : _db(db) {}

    [[nodiscard]] std::optional<VideoEPGInfoEntityGroup> getByChIndex(const QString& chIndex);
    [[nodiscard]] std::vector<VideoEPGInfoEntityGroup> allGroups();
    // Stores a new group; throws SQLite::Exception when a group with its key exists.
    qint64 putGroup(const VideoEPGInfoEntityGroup& group);
    // The events linked from a group.
    [[nodiscard]] std::vector<VideoEPGInfoEntity> items(qint64 groupId,
                                                        LoadEpgBase details = LoadEpgBase::yes);

    [[nodiscard]] std::vector<VideoEPGInfoEntity> findAll(const EpgCondition& where,
                                                          LoadEpgBase details = LoadEpgBase::no);
    [[nodiscard]] std::optional<VideoEPGInfoEntity> findFirst(
        const EpgCondition& where, LoadEpgBase details = LoadEpgBase::no);
    // The events of `ids` that are stored, in the order of `ids`.
    [[nodiscard]] std::vector<VideoEPGInfoEntity> byIds(const std::vector<qint64>& ids,
                                                        LoadEpgBase details = LoadEpgBase::yes);
    // Reads the linked detail into `entity.epgBase`; false when the event has none.
    bool loadEpgBase(VideoEPGInfoEntity& entity);
    [[nodiscard]] std::optional<VideoEPGBasePropEntity> detail(qint64 id);

    [[nodiscard]] qint64 eventCount();
    [[nodiscard]] qint64 detailCount();
    [[nodiscard]] qint64 groupCount();
    [[nodiscard]] qint64 linkCount();
    [[nodiscard]] EpgLinkReport linkReport();

  private:
    std::vector<VideoEPGInfoEntity> _select(const std::string& from, const std::string& where,
                                            const std::vector<SqlValue>& args, LoadEpgBase details,
                                            const char* limit = "");
    SQLite::Database& _db;
};

// The query operations on guide events. `scheduledStartTimeCacheGreaterThan` admits the
// bound (start >= t) and `scheduledStartTimeLessThan` on the detail admits it too
// (start <= t), as the guide grid and the on-air lookup rely on; every other comparison
// excludes it. An absent time never passes a comparison.
namespace epg_conditions {
[[nodiscard]] EpgCondition idGreaterThan(qint64 n);
[[nodiscard]] EpgCondition waveTypeEqualTo(qint64 n);
[[nodiscard]] EpgCondition eventIdEqualTo(qint64 n);
[[nodiscard]] EpgCondition genreMainEqualTo(qint64 n);
[[nodiscard]] EpgCondition titleIsNotEmpty();
[[nodiscard]] EpgCondition titleHalfWidthContains(const QString& text, bool caseSensitive = true);
[[nodiscard]] EpgCondition krTsNameHalfWidthContains(const QString& text);
[[nodiscard]] EpgCondition scheduledStartTimeCacheGreaterThan(const QDateTime& t);
[[nodiscard]] EpgCondition scheduledStartTimeCacheLessThan(const QDateTime& t);
[[nodiscard]] EpgCondition scheduledEndTimeCacheGreaterThan(const QDateTime& t);
[[nodiscard]] EpgCondition stream(const EpgStreamCondition& condition);
[[nodiscard]] EpgCondition epgBase(const EpgBaseCondition& condition);
[[nodiscard]] EpgCondition epgBaseIsNull();

[[nodiscard]] EpgStreamCondition krNetworkIdEqualTo(qint64 n);
[[nodiscard]] EpgStreamCondition krTsIdEqualTo(qint64 n);
[[nodiscard]] EpgStreamCondition krServiceIdEqualTo(qint64 n);

[[nodiscard]] EpgBaseCondition referServiceIdEqualTo(qint64 n);
[[nodiscard]] EpgBaseCondition foundSharedEqualTo(bool value);
[[nodiscard]] EpgBaseCondition scheduledEndTimeGreaterThan(const QDateTime& t);
[[nodiscard]] EpgBaseCondition scheduledStartTimeLessThan(const QDateTime& t);
[[nodiscard]] EpgBaseCondition scheduledStartTimeIsNotNull();
[[nodiscard]] EpgBaseCondition scheduledEndTimeIsNotNull();
[[nodiscard]] EpgBaseCondition scheduledStartTimeBetween(const QDateTime& a, const QDateTime& b);
[[nodiscard]] EpgBaseCondition dcDescriptionContains(const QString& text);
[[nodiscard]] EpgBaseCondition dcDescriptionHalfWidthContains(const QString& text);
[[nodiscard]] EpgBaseCondition aribLongDescriptionHalfWidthContains(const QString& text);

// The on-air event of a service at `t`: its stream ids, and a detail whose start <= t < end.
[[nodiscard]] EpgCondition onAir(const ChannelKey& service, const QDateTime& t);
// The guide grid's window [from, to) of one wave, on the events' own start and end copies.
[[nodiscard]] EpgCondition gridWindow(qint64 waveType, const QDateTime& from, const QDateTime& to);
}  // namespace epg_conditions

}  // namespace korvane::store
