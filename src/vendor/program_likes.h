#pragma once

// Programme likes: the client of the vendor's likes API (ExternalInformation's
// getProgramLikes, postProgramLikes, deleteProgramLikes in external_information.h), the
// keyed provider through which cards load a programme's likes once, the per-card like state
// ProgramLikes with its three kinds, and the like/unlike entry points with their points
// rewards. Likes are usage data: nothing is sent without the user's consent.

#include "core/future.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "core/wave_source.h"
#include "store/recordings/library_providers.h"
#include "vendor/external_information.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvane::vendor {

enum class LikeProgramResult {
    activityLogNotAgreed,  // no consent; nothing sent
    failLikeProgram,       // the like request failed
    successLikeProgram,    // like or unlike done, no points asked
    successLikeProgramAndSendPoint,
    maxHeldPointsOver,  // the points balance is at its cap
    dailyLimitOver,     // the backend's daily cap
    missionLimitOver,   // the app's daily mission count is used up
    failSendPoint,
};

// "tr", "bs", "cs".
[[nodiscard]] QString broadcastTypeOf(WaveSource wave);

// The programme as the likes API names it.
struct LikesProgramme {
    WaveSource wave = WaveSource::TR;
    qint64 serviceId = 0;
    qint64 eventId = 0;
    QString startTime;
    QString name;
    [[nodiscard]] QString stateKey() const;  // ProgramLikesNotifier::buildId of the values
    friend bool operator==(const LikesProgramme&, const LikesProgramme&) = default;
};

// The programme of each kind, as its cards fetch, its sorts read and its toggles send it: one
// function per kind, so the likes cache holds a programme under the one key every reader
// asks. The start texts differ by kind and stay so, since the likes service counts likes
// under the texts it was sent:
// - a ranked programme: its `startEpoch` as Japan wall-clock time without a zone
//   ("2025-06-05T21:00:00.000"), the stream's present event, the ranking title;
// - a live channel's programme on air: its "start_time" the same way (now, with an error
//   line, when it has none), "event_id" or else the origin's present event, the origin's
//   title or else "title";
// - a recording: the guide's scheduled start of its origin as UTC ("...T12:00:00.000Z"),
//   "event_id", the origin's title;
// - a reservation: its start time (a tuner time) as Japan wall-clock time without a zone,
//   its event, the title the card shows (the guide's once known).
[[nodiscard]] LikesProgramme rankingLikesProgramme(const RankingInfo& item);
[[nodiscard]] LikesProgramme liveChannelLikesProgramme(const QVariantMap& channel);
[[nodiscard]] LikesProgramme recordingLikesProgramme(const QVariantMap& content);
[[nodiscard]] LikesProgramme reservationLikesProgramme(
    const dovur::v1::X_ScheduledRecordingItem& item, const QString& title);
// The start text of the ranked, live and reserved kinds: the instant as Japan wall-clock
// time with milliseconds and no zone.
[[nodiscard]] QString japanLikesStartText(const QDateTime& instant);
// The start text of the recorded kind: seconds since the epoch as UTC with a final "Z".
[[nodiscard]] QString utcLikesStartText(qint64 secondsSinceEpoch);

// The likes of recordings as the store's sorts read them (the library's "Goodが多い順" and
// the zapping lists): the likes cache's entry under the recording's key above.
class RecordingLikesReader final : public store::ContentLikesReader {
  public:
    explicit RecordingLikesReader(ProviderScope& scope) : _scope(scope) {}
    [[nodiscard]] std::optional<QVariantMap> likesOf(const QVariantMap& content) const override;

  private:
    ProviderScope& _scope;
};
// Puts the reader behind store::contentLikesReaderProvider in a new scope.
void installRecordingLikesReader(ProviderScope& scope);

// The keyed provider's object: one request per programme while the scope lives.
class ProgramLikesRequest final {
  public:
    ProgramLikesRequest(ProviderScope& scope, const LikesProgramme& programme);
    [[nodiscard]] const Future<QVariantMap>& result() const { return _result; }

  private:
    Future<QVariantMap> _result;
};

[[nodiscard]] QString programLikesRequestKey(const LikesProgramme& programme);
inline const ProviderFamily<ProgramLikesRequest, LikesProgramme> getProgramLikesProvider{
    "getProgramLikes",
    [](ProviderScope& scope, const LikesProgramme& p) {
        return std::make_unique<ProgramLikesRequest>(scope, p);
    },
    &programLikesRequestKey};

// The like state of one programme as one card or page shows it.
class ProgramLikes {
  public:
    virtual ~ProgramLikes() = default;

    bool liked = false;
    qint64 likes = 0;
    bool fetched = false;
    QString logTag = QStringLiteral("ProgramLikes");
    std::optional<QString> stateKey;

    // The programme's values; none when the item lacks what the kind needs.
    [[nodiscard]] virtual std::optional<LikesProgramme> programme() const = 0;
    [[nodiscard]] virtual QString itemStartTime() const = 0;
    [[nodiscard]] virtual qint64 itemEventId() const = 0;
    // Whether the fetch may ask at all (the live and recording kinds need a "start_time").
    [[nodiscard]] virtual bool canFetch() const { return true; }

    // Reads the programme's entry of the likes notifier, starting the keyed provider's
    // request when there is none; true (with liked/likes set) when the entry is known. A card
    // calls it while it builds and again when programLikesProvider changes.
    bool fetchProgramLikes(ProviderScope& scope);

    // Likes or unlikes; with points (signed in) a new like claims the missions' rewards.
    // `context` is the card or page: toasts and dialogs go over it while it lives. A failed
    // like request changes nothing and claims nothing.
    [[nodiscard]] Future<LikeProgramResult> toggleLike(bool withPoints, int points,
                                                       QPointer<QObject> context,
                                                       ProviderScope& scope, bool engaged);

    // Same stateKey (two states whose key was never built compare equal).
    [[nodiscard]] bool isSameProgram(const ProgramLikes& other) const {
        return stateKey == other.stateKey;
    }

    [[nodiscard]] static Future<LikeProgramResult> _sendTallymo(int points,
                                                                const QString& actionId);
};

// A ranked programme (the vendor's ranking data).
class ProgramLikesRankingInfo final : public ProgramLikes {
  public:
    explicit ProgramLikesRankingInfo(RankingInfo item) : item(std::move(item)) {}
    RankingInfo item;
    [[nodiscard]] std::optional<LikesProgramme> programme() const override;
    // startEpoch as a Japan date-time "yyyy-MM-ddTHH:mm:ss.zzz", no zone.
    [[nodiscard]] QString itemStartTime() const override;
    [[nodiscard]] qint64 itemEventId() const override;
};

// A live channel's programme on air (a channel map).
class ProgramLikesLiveChannel final : public ProgramLikes {
  public:
    explicit ProgramLikesLiveChannel(QVariantMap item) : item(std::move(item)) {}
    QVariantMap item;
    [[nodiscard]] std::optional<LikesProgramme> programme() const override;
    [[nodiscard]] QString itemStartTime() const override;
    [[nodiscard]] qint64 itemEventId() const override;
    [[nodiscard]] bool canFetch() const override;
};

// A recording (a content map).
class ProgramLikesRecContents final : public ProgramLikes {
  public:
    explicit ProgramLikesRecContents(QVariantMap item) : item(std::move(item)) {}
    QVariantMap item;
    [[nodiscard]] std::optional<LikesProgramme> programme() const override;
    // The guide's scheduled start as UTC, "yyyy-MM-ddTHH:mm:ss.zzzZ".
    [[nodiscard]] QString itemStartTime() const override;
    [[nodiscard]] qint64 itemEventId() const override;
    [[nodiscard]] bool canFetch() const override;
};

// The search screen's, reservation cards' and guide rows' like and unlike.
Future<void> likeProgram(QPointer<QObject> context, ProviderScope& scope,
                         const LikesProgramme& programme, bool engaged);
void unlikeProgram(QPointer<QObject> context, ProviderScope& scope,
                   const LikesProgramme& programme);

// The likes client behind the foundation's ProgramLikesClient interface.
class ExternalInformationLikesClient final : public ProgramLikesClient {
  public:
    void getProgramLikes(const QString& broadcastType, qint64 serviceId, qint64 eventId,
                         const QString& start, const QString& title,
                         std::function<void(std::optional<QVariantMap>)> done) override;
};

// The client that ProgramLikesNotifier::fetchIfAbsent takes, one per scope.
inline const Provider<ProgramLikesClient> programLikesClientProvider{
    "programLikesClientProvider",
    [](ProviderScope&) { return std::make_unique<ExternalInformationLikesClient>(); }};

}  // namespace korvane::vendor
