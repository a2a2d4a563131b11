#pragma once

#include "store/channels/channel.h"
#include "store/db/text_util.h"

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::store {

// The service identity of a guide event, copied field by field from its VideoKRStreamProp.
struct VideoKRStreamPropEntity {
    std::optional<QString> krEpg;
    qint64 krFollowingEventId = 0;
    qint64 krGenreCode = 0;
    qint64 krNetworkId = 0;
    qint64 krPresentEventId = 0;
    qint64 krServiceId = 0;
    qint64 krServiceType = 0;
    qint64 krTsId = 0;
    std::optional<QString> krTsName;

    bool operator==(const VideoKRStreamPropEntity&) const = default;
};

struct VideoEPGAudioComponentEntity {
    qint64 qualityIndicator = 0;
    qint64 type = 0;

    bool operator==(const VideoEPGAudioComponentEntity&) const = default;
};

// The details of one guide event; linked from exactly one event.
struct VideoEPGBasePropEntity {
    qint64 id = kNewRecordId;
    QList<VideoEPGAudioComponentEntity> aribAudioComponent;
    bool aribCaProgramInfo = false;
    bool aribCaProgramInfoAvailable = false;
    qint64 aribCaProgramInfoPrice = 0;
    bool aribCaptionInfo = false;
    std::optional<QString> aribCopyControlInfo;
    bool aribDataProgramInfo = false;
    bool aribDataProgramInfoSync = false;
    std::optional<QString> aribLongDescriptionHalfWidth;
    std::optional<QString> aribLongDescriptions;
    bool aribMultiEsInfo = false;
    QList<qint64> aribVideoComponentType;
    std::optional<QString> dcDescription;
    std::optional<QString> dcDescriptionHalfWidth;
    bool endtimeUnknown = false;
    bool foundShared = false;
    bool isValidData = false;
    std::optional<QStringList> originalLongDescription;
    qint64 rating = 0;
    qint64 referEventId = 0;
    qint64 referServiceId = 0;
    std::optional<QDateTime> scheduledEndTime;    // UTC
    std::optional<QDateTime> scheduledStartTime;  // UTC
    qint64 start_month = 0;
    qint64 start_weekday = 0;
    qint64 start_year = 0;
};

// One guide event. `epgBase` is the value of the to-one link: set by the conversion before
// the first save, and filled by the store only where a reader asked for it (`epgBaseId`
// says whether the stored event has a detail record at all).
struct VideoEPGInfoEntity {
    qint64 id = kNewRecordId;
    std::optional<QString> krTsNameHalfWidth;
    qint64 eventId = 0;
    qint64 genreMain = 0;
    qint64 genreSub = 0;
    std::optional<QDateTime> scheduledEndTimeCache;    // UTC
    std::optional<QDateTime> scheduledStartTimeCache;  // UTC
    std::optional<VideoKRStreamPropEntity> stream;
    std::optional<QString> title;
    std::optional<QString> titleHalfWidth;
    qint64 waveType = 0;

    std::optional<qint64> epgBaseId;
    std::optional<VideoEPGBasePropEntity> epgBase;

    // Same wave, service and event id.
    [[nodiscard]] bool isSameProgram(const VideoEPGInfoEntity& other) const;
    // "[title, tsName, waveType, start, genreCode]", for log lines.
    [[nodiscard]] QString displayString() const;
};

// One service's stored guide, keyed by "<tsId>_<serviceId>".
struct VideoEPGInfoEntityGroup {
    qint64 id = kNewRecordId;
    QString chIndex;
};

// The guide grid's item for a stored event.
struct EPGRealProgram {
    VideoEPGInfoEntity entity;
    // The start; now when the event has none.
    [[nodiscard]] QDateTime begin(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The end; `begin` plus 1800 s when the event has none.
    [[nodiscard]] QDateTime end(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
};

// "<tsId>_<serviceId>" in decimal.
[[nodiscard]] QString channelIndex(qint64 tsId, qint64 serviceId);

// A new, unsaved event with its detail record from a streamed guide event. Never fails:
// unset fields read as 0, "", false or empty. Tuner times pass through KorvaneConverter;
// the two descriptions through the guide-text scrambler with `key`, and their half-width
// copies are made from the scrambled texts; `originalLongDescription` keeps the lines as
// sent. The start's month, weekday and year are its UTC calendar fields.
[[nodiscard]] VideoEPGInfoEntity convertToVideoEPGInfoEntity(const dovur::v1::VideoEPGInfo& info,
                                                             const EpgScramblerKey& key);
// As above with the configured scrambler key.
[[nodiscard]] VideoEPGInfoEntity convertToVideoEPGInfoEntity(const dovur::v1::VideoEPGInfo& info);
[[nodiscard]] QList<VideoEPGAudioComponentEntity> convertVideoEPGAudioComponent(
    const google::protobuf::RepeatedPtrField<dovur::v1::VideoEPGAudioComponent>& components);

// Field-by-field identity used to skip unchanged refetches. The half-width copies, genres,
// cached times, record ids and the start's calendar fields are not compared.
[[nodiscard]] bool epgInfoIdentical(const VideoEPGInfoEntity& a, const VideoEPGInfoEntity& b);
[[nodiscard]] bool epgBaseIdentical(const VideoEPGBasePropEntity& a,
                                    const VideoEPGBasePropEntity& b);
[[nodiscard]] bool epgStreamIdentical(const VideoKRStreamPropEntity& a,
                                      const VideoKRStreamPropEntity& b);

}  // namespace korvane::store
