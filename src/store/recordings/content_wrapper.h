#pragma once

#include "dovur/v1/dovur.pb.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace korvane::store {

// Where a recording lies.
enum class Storage { internalHDD, externalHDD, cloudStorage };
[[nodiscard]] QString toString(Storage s);  // "Storage.internalHDD"

// Flag values of `krRecordedStateEx`.
inline constexpr std::uint32_t kRecordedStateExNoThumbnail = 1;
inline constexpr std::uint32_t kRecordedStateExUploading = 2;
inline constexpr std::uint32_t kRecordedStateExUploadPending = 4;

// The quality a recording was made in, from its quality text.
[[nodiscard]] dovur::v1::DMS_X_SRS_QUALITY videoItemQuality(const dovur::v1::VideoItemProp* item);

// The item message of a content map ("origin"), or null when the map has none.
[[nodiscard]] const dovur::v1::VideoItemProp* contentOrigin(const QVariantMap& map);
// The same for writing; null when the map has none. The map's value is detached first, so
// a write is seen by every later read of this map (and only of this map).
[[nodiscard]] dovur::v1::VideoItemProp* mutableContentOrigin(QVariantMap& map);

// The typed, read-only view of one content map. It refers to the map, never copies it, so a
// change made to the map through another path is seen at the next read. Required values
// that are missing or of another type throw RecordTypeError.
class ContentWrapper final {
  public:
    explicit ContentWrapper(const QVariantMap& map) : _contentMap(&map) {}

    [[nodiscard]] const QVariantMap& contentMap() const { return *_contentMap; }

    [[nodiscard]] qint64 key() const;
    [[nodiscard]] QString comparableTitle() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] const dovur::v1::VideoItemProp* videoItemProp() const {
        return contentOrigin(*_contentMap);
    }
    [[nodiscard]] QDateTime startTime() const;
    [[nodiscard]] bool thumbnailValid() const;
    [[nodiscard]] QString thumbnail() const;
    [[nodiscard]] std::uint32_t recordStateEx() const;
    [[nodiscard]] bool hasThumbnail() const;
    [[nodiscard]] bool needThumbnailDownload() const;
    [[nodiscard]] bool isRecording() const;
    [[nodiscard]] bool isProtected() const;
    [[nodiscard]] int rating() const;
    [[nodiscard]] dovur::v1::DMS_X_SRS_QUALITY recordedQuality() const;
    [[nodiscard]] Storage storage() const;
    [[nodiscard]] bool isCloudRec() const { return storage() == Storage::cloudStorage; }
    [[nodiscard]] bool isCloudUploadInProgress() const;
    [[nodiscard]] qint64 _recordedState() const;
    [[nodiscard]] qint64 _failRecordState() const;
    [[nodiscard]] qint64 recordError() const;
    [[nodiscard]] bool hasError() const { return recordError() != 0; }
    [[nodiscard]] std::chrono::seconds targetDuration() const;
    [[nodiscard]] dovur::v1::VideoItemKRViewingState viewingState() const;
    [[nodiscard]] bool isNew() const;
    [[nodiscard]] std::optional<QDateTime> scheduledStartTime() const;
    [[nodiscard]] std::optional<QDateTime> scheduledEndTime() const;

    // "004", "021-01", "1234"; empty without an origin.
    [[nodiscard]] QString _getChannelNumberWithBranch() const;
    [[nodiscard]] bool sameKey(const ContentWrapper& other) const { return key() == other.key(); }
    // The key equals the content id text read as an integer.
    [[nodiscard]] bool isSameContent(const QString& contentId) const;
    [[nodiscard]] bool isPlayableContent() const;
    // Closed ranges: touching ends overlap. False without both scheduled times.
    [[nodiscard]] bool isOverlappingProgramRange(const QDateTime& start,
                                                 const QDateTime& end) const;

    bool operator==(const ContentWrapper& other) const { return sameKey(other); }
    [[nodiscard]] size_t hashCode() const;

  private:
    const QVariantMap* _contentMap;
};

[[nodiscard]] bool isPlayableContent(const QVariantMap& map);

}  // namespace korvane::store
