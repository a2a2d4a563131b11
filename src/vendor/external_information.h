#pragma once

// The vendor's public data: the TV information API (service list, the live ranking of the
// programmes on air) and the object store (special list, live words, playback and
// reservation rankings), with the day cache of the playback ranking. Every read ends in an
// empty or absent result on failure; none shows anything to the user.

#include "core/future.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvane {
class ProviderScope;
}

namespace korvane::vendor {

// One ranked programme of the vendor's ranking data.
struct RankingInfo {
    dovur::v1::VideoEPGInfo epgInfo;
    QString title;
    WaveSource waveSource = WaveSource::TR;
    qint64 startEpoch = 0;
    qint64 endEpoch = 0;
    int rank = 0;
    qint64 count = 0;

    // The programme's data as the detail page and the cards pass it on.
    [[nodiscard]] QVariantMap toMap() const;
    // The same stream (service, network, transport stream) and the same event.
    [[nodiscard]] bool sameProgram(const RankingInfo& other) const;
};

// One broadcast service of the TV API.
struct ServiceInfo {
    WaveSource waveSource = WaveSource::TR;
    qint64 serviceId = 0;
    qint64 transportStreamId = 0;
    QString name;
    friend bool operator==(const ServiceInfo&, const ServiceInfo&) = default;
};

// A ranking row, a day cache file or a period member that breaks the data's rules.
class RankingFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The playback rankings by ranking key ("daily_null", "weekly_3", ...), in the order the
// keys were read.
struct RankingLists {
    QList<std::pair<QString, QList<RankingInfo>>> entries;
    [[nodiscard]] bool isEmpty() const { return entries.isEmpty(); }
    [[nodiscard]] const QList<RankingInfo>* find(const QString& key) const;
    [[nodiscard]] QStringList keys() const;
};

struct DayCache {
    QJsonObject data;
    bool isToday = false;
    QByteArray text;  // the file as written, which keeps the order of the genre members
};

class ExternalInformation final {
  public:
    ExternalInformation() = default;
    // The trends refresh publishes to the providers of `ref`.
    explicit ExternalInformation(ProviderScope& ref) : _ref(&ref) {}

    // The hot words: the 24-hour and the weekly trends, scraped together, then the time of
    // the refresh (also when both fail, and alone in the TV edition).
    [[nodiscard]] Future<void> updateAll();
    // 0 when the scrape and its conversion succeeded (the rows at or above `threshold` go to
    // `onResult` when there is at least one), -1 when they failed.
    [[nodiscard]] static Future<int> updateGoogleRanking(
        int hours, int threshold, std::function<void(const QList<QVariantMap>&)> onResult);

    [[nodiscard]] static Future<QList<ServiceInfo>> fetchDovrelAllServiceInfo();
    [[nodiscard]] static Future<std::optional<QVariantList>>
    fetchDovrelPresentProgramsUnifiedRanking();
    // The last list the TV API gave, or none.
    [[nodiscard]] static std::optional<QVariantList> lastUnifiedRanking();
    [[nodiscard]] static Future<QVariantMap> fetchDovrelSpecialList();
    [[nodiscard]] static Future<std::optional<QStringList>> fetchLiveWordListTxt();
    [[nodiscard]] static Future<std::optional<QJsonObject>> fetchLiveWordJson(
        const QString& address);
    [[nodiscard]] static Future<std::optional<QList<QJsonObject>>> fetchLiveWordsJsonList();
    // Fails (an error of the future) only for a day cache that cannot be read, data that
    // breaks the ranking rules, or a cache that cannot be written.
    [[nodiscard]] static Future<RankingLists> fetchDovrelPlayedRankingFull();
    [[nodiscard]] static Future<std::optional<DayCache>> loadTodayOrLatestCache();
    [[nodiscard]] static Future<void> saveTodayCache(const QJsonObject& data);
    // Throws RankingFormatError. With the JSON text the object came from, the genre lists
    // keep the text's order (a decoded object sorts its keys).
    [[nodiscard]] static RankingLists convertJsonToRankingInfos(const QJsonObject& data,
                                                                const QByteArray& text = {});
    [[nodiscard]] static Future<QList<RankingInfo>> fetchDovrelReservedRanking();

    // The likes API ("<vendor/likes_api_base>/api/v1/ProgramsLikes/"): the reply object, or
    // an empty one on any failure (nothing is shown). GETs of one programme share one request
    // and a reply stays an hour; every likes request of the app goes one at a time.
    [[nodiscard]] static Future<QVariantMap> getProgramLikes(const QString& broadcastType,
                                                             qint64 serviceId, qint64 eventId,
                                                             const QString& startTime,
                                                             const QString& name);
    [[nodiscard]] static Future<QVariantMap> postProgramLikes(const QString& broadcastType,
                                                              qint64 serviceId, qint64 eventId,
                                                              const QString& startTime,
                                                              const QString& name);
    [[nodiscard]] static Future<QVariantMap> deleteProgramLikes(const QString& broadcastType,
                                                                qint64 serviceId, qint64 eventId,
                                                                const QString& startTime,
                                                                const QString& name);
    // The likes user id: the preference "device_id", read once per process.
    [[nodiscard]] static QString _userId();
    // Forgets the likes cache and the user id (tests).
    static void resetLikesForTests();

    // The broadcast region carried in a terrestrial service id.
    [[nodiscard]] static int regionFromServiceId(qint64 serviceId) {
        return static_cast<int>((serviceId >> 10) & 0x3F);
    }

    // The day cache's file name for a date ("api_cache_2025-06-05.json").
    [[nodiscard]] static QString _buildFileName(const QDate& date);
    // The app's data directory, looked up once.
    [[nodiscard]] static QString getCachedDocumentsDir();
    // Reads one ranking row (throws RankingFormatError); none for a row that is skipped.
    [[nodiscard]] static std::optional<RankingInfo> readRankingRow(const QJsonValue& row);
    // Parses "H:M:S" into seconds (throws RankingFormatError).
    [[nodiscard]] static qint64 parseDuration(const QString& text);

    static void resetForTests();

  private:
    ProviderScope* _ref = nullptr;

    // The three files in one object, and the text of the cache made of them.
    static Future<std::optional<std::pair<QJsonObject, QByteArray>>>
    _fetchDovrelPlayedRankingFromConohaAll();
    // A file's object and its decoded text.
    static Future<std::optional<std::pair<QJsonObject, QByteArray>>>
    _fetchDovrelPlayedRankingFromConohaOneFile(const QString& fileName);
};

// The member names of the JSON object `json` (or of its member `member`), in the order the
// text writes them; empty when the text is no such object.
[[nodiscard]] QStringList jsonKeyOrder(const QByteArray& json, const QString& member = {});

// The asset shown for a programme of a major genre (0 to 15) without its own picture.
[[nodiscard]] QString genreThumbnailPath(int genre);

}  // namespace korvane::vendor
