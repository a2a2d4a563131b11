#pragma once

#include "core/wave_source.h"

#include "store/db/map_value.h"
#include "store/db/sql_condition.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::store {

// Id of a record that has not been stored yet; the database assigns one on the first put.
inline constexpr qint64 kNewRecordId = 0;

// The wave of the programme guide and of per-wave channel maps.
enum class ChannelType { tr, bs, cs };
// The wave carried by channel maps, rankings and the player (one type for the whole app). The
// index is stored in cached ranking data, so the order is part of that format.
using korvane::WaveSource;

[[nodiscard]] QString toString(ChannelType type);  // "ChannelType.tr"
using korvane::toString;                           // "WaveSource.TR"
// Network 4 is BS, 6 or 7 is CS, everything else terrestrial.
[[nodiscard]] WaveSource waveSourceFromNetworkId(qint64 networkId);

// Description and sharing ids of a present programme.
struct EpgBase {
    QString dc_description;
    qint64 referEventId = 0;
    qint64 referServiceId = 0;

    bool operator==(const EpgBase&) const = default;
};

// Title and guide ids taken from the tuner's broadcast message.
struct VideoBroadcastPropEntry {
    EpgBase epgBase;
    QString title;

    [[nodiscard]] static VideoBroadcastPropEntry fromVideoBroadcast(
        const dovur::v1::VideoBroadcastProp& prop);
    bool operator==(const VideoBroadcastPropEntry&) const = default;
};

// One receivable service with the programme that was on air at the last channel fetch.
// Stored once per `key`; a channel without a live resource (empty `key`) is stored once per
// network, transport stream and service instead, so such channels never replace each other.
struct Channel {
    qint64 id = kNewRecordId;
    qint64 krRemoteProhibit = 0;
    qint64 branch_number = 0;
    qint64 broadcaster_id = 0;
    QString channel_id;
    QString channel_name;
    QString channel_nameHalfWidth;
    QString dc_descriptionHalfWidth;
    QDateTime end_time;  // UTC
    EpgBase epg_base;
    qint64 genreMain = 0;
    qint64 genreSub = 0;
    QString key;
    qint64 network_id = 0;
    VideoBroadcastPropEntry origin;
    qint64 referServiceId = 0;
    qint64 service_id = 0;
    qint64 source = 1;
    qint64 start_month = 1;
    QDateTime start_time;  // UTC
    qint64 start_weekday = 4;
    qint64 start_year = 1970;
    QString target_uri;
    QString title;
    QString titleHalfWidth;
    qint64 ts_id = 0;

    // The record of a channel map. "branch_number" and "remote_prohibit" must hold
    // integers and "origin" a VideoBroadcastProp; every other key may be absent. Throws
    // RecordTypeError for a wrongly typed value.
    [[nodiscard]] static Channel fromMap(const QVariantMap& map);

    // "001", "101-02", "1234-12".
    [[nodiscard]] QString channelNumberWithBranch() const;
    [[nodiscard]] bool isSameTs(const Channel& other) const;
    // Compares every stored field but the id.
    [[nodiscard]] bool sameContent(const Channel& other) const;
};

struct VideoKRStreamPropEntity;

// The identity of a service.
struct ChannelKey {
    qint64 networkId = 0;
    qint64 tsId = 0;
    qint64 serviceId = 0;

    [[nodiscard]] static ChannelKey fromChannel(const Channel& channel);
    [[nodiscard]] static ChannelKey fromStream(const VideoKRStreamPropEntity& stream);
    // "4-16625-101".
    [[nodiscard]] QString toString() const;
    bool operator==(const ChannelKey&) const = default;
};
[[nodiscard]] size_t qHash(const ChannelKey& key, size_t seed = 0) noexcept;

struct ChannelTag;
using ChannelCondition = Condition<ChannelTag>;

template <typename Record>
class ColumnTable;
// The stored columns of a channel (store/db/column_table.h), with the indexes of its table.
[[nodiscard]] const ColumnTable<Channel>& channelTable();

// The `Channel` collection. It keeps prepared statements, so it must not outlive the open
// database handle.
class ChannelCollection final {
  public:
    explicit ChannelCollection(SQLite::Database& db);
    ~ChannelCollection();
    ChannelCollection(ChannelCollection&&) noexcept;
    ChannelCollection(const ChannelCollection&) = delete;
    ChannelCollection& operator=(const ChannelCollection&) = delete;

    // Stores the record in a write transaction of its own. A record with the same identity
    // (the key, or for an empty key the three ids) is replaced in place, keeping its id; an
    // unchanged record is not written at all. Storing a keyed record also drops an
    // empty-key record of the same service, left from a time it had no live resource.
    // Returns the record's id.
    qint64 put(const Channel& channel);
    // As `put` for many records in one transaction; returns the number of rows written.
    int putAll(const std::vector<Channel>& channels);

    [[nodiscard]] std::vector<Channel> all();
    [[nodiscard]] std::optional<Channel> findByIds(qint64 networkId, qint64 tsId, qint64 serviceId);
    [[nodiscard]] std::vector<Channel> findAll(const ChannelCondition& where);
    [[nodiscard]] qint64 count();

    // The channel search: every word (see `searchWords`) found, ignoring case, in the
    // half-width title, channel name or description; not a shared service; of the major
    // genre when `genre` is 0 or more; the present programme ending after `now`.
    [[nodiscard]] std::vector<Channel> search(const QStringList& words, std::optional<qint64> genre,
                                              const QDateTime& now);

  private:
    qint64 _putInTransaction(const Channel& channel, int& written);
    SQLite::Statement& _statement(std::unique_ptr<SQLite::Statement>& slot, const std::string& sql);
    SQLite::Database& _db;
    // Prepared once per collection object: a loader that keeps one for a whole channel list
    // does not parse the statements again for every channel.
    std::unique_ptr<SQLite::Statement> _find, _insert, _update, _drop;
};

namespace channel_conditions {
[[nodiscard]] ChannelCondition networkIdEqualTo(qint64 n);
[[nodiscard]] ChannelCondition tsIdEqualTo(qint64 n);
[[nodiscard]] ChannelCondition serviceIdEqualTo(qint64 n);
[[nodiscard]] ChannelCondition referServiceIdEqualTo(qint64 n);
[[nodiscard]] ChannelCondition genreMainEqualTo(qint64 n);
[[nodiscard]] ChannelCondition endTimeGreaterThan(const QDateTime& t);
[[nodiscard]] ChannelCondition titleHalfWidthContains(const QString& text);
[[nodiscard]] ChannelCondition channelNameHalfWidthContains(const QString& text);
[[nodiscard]] ChannelCondition dcDescriptionHalfWidthContains(const QString& text);
}  // namespace channel_conditions

}  // namespace korvane::store
