#pragma once

#include "store/channels/channel.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <SQLiteCpp/Database.h>

#include <array>
#include <optional>
#include <vector>

namespace korvane::store {

// The three channel-map lists of the connected tuner, by wave index (TR, BS, CS).
using ChannelLists = std::array<QList<QVariantMap>, 3>;

// What a programme detail page shows about recording it.
struct InRecording {
    bool canRecord = true;
    bool isRecording = false;
    bool operator==(const InRecording&) const = default;
};

// Searches of the local database (recordings, guide programmes, channels) and the lookups
// that connect them. Words are the half-width text split at white space; each word must
// occur, ignoring case.
class ContentHelper final {
  public:
    explicit ContentHelper(SQLite::Database& db) : _db(db) { reload(); }

    // Reads the stored channels again.
    void reload();
    [[nodiscard]] const std::vector<Channel>& channels() const { return _channels; }

    // Recordings whose half-width title holds every word; all with no words; stored order.
    [[nodiscard]] std::vector<Content> searchContents(const QString& text);
    // Guide programmes whose half-width title holds every word and that have not ended,
    // earliest start first (without a loaded detail: last).
    [[nodiscard]] std::vector<VideoEPGInfoEntity> searchEpgInfo(
        const QString& text, const QDateTime& now = QDateTime::currentDateTimeUtc());
    [[nodiscard]] std::vector<VideoEPGInfoEntity> searchEpgProgram(qint64 networkId, qint64 tsId,
                                                                   qint64 serviceId,
                                                                   qint64 eventId);
    // The search screen's guide query: not shared, every word in the half-width title,
    // description, long description or broadcaster name, of the genre when given, not
    // ended, no relay; earliest start first.
    [[nodiscard]] std::vector<VideoEPGInfoEntity> searchEpgForScreen(
        const QString& text, std::optional<qint64> genre,
        const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Maps whose "title" holds `word` (plain, case-sensitive).
    [[nodiscard]] static QList<QVariantMap> searchContentFromOriginalList(
        const QList<QVariantMap>& list, const QString& word);
    [[nodiscard]] std::optional<Channel> searchChannelFromEpgInfoEntity(
        const VideoEPGInfoEntity& entity);

  private:
    SQLite::Database& _db;
    std::vector<Channel> _channels;
};

// The title query of ContentHelper::searchEpgInfo run in the database.
[[nodiscard]] std::vector<VideoEPGInfoEntity> searchEpgInfoInDatabase(SQLite::Database& db,
                                                                      const QString& text,
                                                                      const QDateTime& now);

// The search screen's guide query run in the database (see ContentHelper::searchEpgForScreen).
[[nodiscard]] std::vector<VideoEPGInfoEntity> searchEpgForScreenInDatabase(
    SQLite::Database& db, const QString& text, std::optional<qint64> genre, const QDateTime& now);

// The service that carries a shared programme; the map itself when it shares nothing or the
// carrier is not listed.
[[nodiscard]] QVariantMap findSharedService(const ChannelLists& lists, const QVariantMap& channel,
                                            std::optional<qint64> referServiceId = std::nullopt);
[[nodiscard]] std::optional<QVariantMap> searchChannelFromEpgItem(const ChannelLists& lists,
                                                                  const VideoEPGInfoEntity& entity);
[[nodiscard]] std::optional<QVariantMap> searchChannelFromReserveItem(
    const ChannelLists& lists, const dovur::v1::X_ScheduledRecordingItem& item);
[[nodiscard]] InRecording isInRecording(
    const std::optional<dovur::v1::X_ScheduledRecordingItem>& running,
    const VideoEPGInfoEntity& entity);
// On air: start <= now <= end.
[[nodiscard]] bool isLveContents(const VideoEPGBasePropEntity& detail,
                                 const QDateTime& now = QDateTime::currentDateTimeUtc());
[[nodiscard]] bool isLiveContents(const QVariantMap& map,
                                  const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace korvane::store
