#pragma once

#include "store/channels/channel.h"
#include "store/db/map_value.h"
#include "store/db/sql_condition.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>

#include <optional>
#include <vector>

namespace korvane::store {

struct EpgBase2 {
    QStringList arib_long_description;
    QString dc_description;

    bool operator==(const EpgBase2&) const = default;
};

struct Thumbnail {
    QString asset;
    QString img;

    bool operator==(const Thumbnail&) const = default;
};

// One recording of the connected tuner, stored once per `key` (the content id in decimal).
struct Content {
    qint64 id = kNewRecordId;
    QString key;
    qint64 source = 0;
    qint64 broadcaster_id = 0;
    QString channel_id;
    QString channel_name;
    QString title;
    qint64 genreMain = 0;
    qint64 genreSub = 0;
    QDateTime start_time;  // UTC
    qint64 start_weekday = 4;
    qint64 start_year = 1970;
    qint64 start_month = 1;
    QDateTime end_time;  // UTC
    EpgBase2 epg_base;
    Thumbnail thumbnail;
    QString target_uri;
    qint64 target_duration = 0;
    qint64 resume_position = 0;
    qint64 network_id = 0;
    qint64 service_id = 0;
    qint64 ts_id = 0;
    qint64 event_id = 0;
    QString channel_nameHalfWidth;
    QString titleHalfWidth;
    QString dc_descriptionHalfWidth;
    bool thumbnailValid = false;

    // The record of a content map. "thumbnail_valid" must hold a truth value; the other
    // keys may be absent. Throws RecordTypeError for a wrongly typed value.
    [[nodiscard]] static Content fromMap(const QVariantMap& map);
    bool operator==(const Content&) const = default;
};

struct ContentTag;
using ContentCondition = Condition<ContentTag>;

// The broadcast kinds of the search screen's filter.
enum class BroadcastKind { terrestrial, bs, cs };

// The search screen's filters on recordings.
struct ContentSearchFilter {
    std::optional<BroadcastKind> broadcast;
    std::optional<qint64> genreMain;
    // [from, to): the first instant of a month and of the next; see `japanMonthRange`.
    std::optional<std::pair<QDateTime, QDateTime>> startRange;
};

// The first instant of the Japanese calendar month and of the next one.
[[nodiscard]] std::pair<QDateTime, QDateTime> japanMonthRange(int year, int month);

template <typename Record>
class ColumnTable;
// The stored columns of a content record (store/db/column_table.h), with the indexes of its
// table.
[[nodiscard]] const ColumnTable<Content>& contentTable();

// The `Content` collection.
class ContentCollection final {
  public:
    explicit ContentCollection(SQLite::Database& db) : _db(db) {}

    // Stores one page in one write transaction. A record whose key is stored replaces that
    // record in place; an unchanged record is not written. Returns the rows written.
    int putAll(const std::vector<Content>& contents);

    [[nodiscard]] std::vector<Content> all();
    [[nodiscard]] std::vector<Content> findAll(const ContentCondition& where);
    [[nodiscard]] std::optional<Content> findByKey(const QString& key);
    // The records of `ids` that are stored, in the order of `ids`.
    [[nodiscard]] std::vector<Content> byIds(const std::vector<qint64>& ids);
    [[nodiscard]] qint64 count();
    [[nodiscard]] std::optional<Content> earliest();
    [[nodiscard]] std::optional<Content> latest();

    // Every word found, ignoring case, in the half-width title, channel name or description.
    [[nodiscard]] std::vector<Content> keywordSearch(const QStringList& words);
    // The keyword search with the screen's filters, newest first.
    [[nodiscard]] std::vector<Content> search(const QStringList& words,
                                              const ContentSearchFilter& filter);
    [[nodiscard]] std::vector<Content> withDurationAtLeast(qint64 seconds);
    [[nodiscard]] std::vector<Content> withDurationAtMost(qint64 seconds);

    // Deletes the record of a recording deleted on the tuner, by its key. Returns whether a
    // record went.
    bool removeByKey(const QString& key);
    // Deletes the first record with these ids and start, by its id, in a write transaction.
    bool removeFirstMatching(qint64 networkId, qint64 tsId, qint64 serviceId,
                             const QDateTime& start);

  private:
    std::optional<Content> _first(const char* order);
    // Tells the search index what changed among the stored recordings.
    void _changed(const std::vector<Content>& written, const std::vector<qint64>& removed);
    SQLite::Database& _db;
};

namespace content_conditions {
[[nodiscard]] ContentCondition keyEqualTo(const QString& key);
[[nodiscard]] ContentCondition networkIdEqualTo(qint64 n);
[[nodiscard]] ContentCondition tsIdEqualTo(qint64 n);
[[nodiscard]] ContentCondition serviceIdEqualTo(qint64 n);
[[nodiscard]] ContentCondition genreMainEqualTo(qint64 n);
[[nodiscard]] ContentCondition startTimeEqualTo(const QDateTime& t);
[[nodiscard]] ContentCondition startTimeFrom(const QDateTime& from,
                                             const QDateTime& to);  // [from, to)
[[nodiscard]] ContentCondition targetDurationAtLeast(qint64 seconds);
[[nodiscard]] ContentCondition targetDurationAtMost(qint64 seconds);
[[nodiscard]] ContentCondition broadcastKind(BroadcastKind kind);
[[nodiscard]] ContentCondition titleHalfWidthContains(const QString& text);
[[nodiscard]] ContentCondition channelNameHalfWidthContains(const QString& text);
[[nodiscard]] ContentCondition dcDescriptionHalfWidthContains(const QString& text);
[[nodiscard]] ContentCondition allWords(const QStringList& words);
}  // namespace content_conditions

}  // namespace korvane::store
