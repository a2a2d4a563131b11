/*
 * Reads typed facts about one recording out of its content map. Some values are plain map entries,
 * while the rest come from the VideoItemProp message under "origin", which contentOrigin hands out
 * as a pointer into the map's own storage. Required entries that are missing or mistyped throw,
 * whereas a missing origin falls back to a neutral result such as 0, false or nullopt. Nothing is
 * cached: each call looks the map up again, so the map must outlive the wrapper.
 */
#include "store/recordings/content_wrapper.h"

#include "core/resource_converter.h"
#include "store/db/map_value.h"

#include <QHash>

namespace korvane::store {

using namespace dovur::v1;

QString toString(Storage s) {
    switch (s) {
        case Storage::internalHDD:
            return QStringLiteral("Storage.internalHDD");
        case Storage::externalHDD:
            return QStringLiteral("Storage.externalHDD");
        case Storage::cloudStorage:
            return QStringLiteral("Storage.cloudStorage");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the result is
    // then a null string.
    return {};
}

DMS_X_SRS_QUALITY videoItemQuality(const VideoItemProp* item) {
    if (!item) return DMS_X_SRS_QUALITY_TC_MID_RES;
    const std::string& q = item->krrecordedquality();
    if (q == "AVC-HI-RES") return DMS_X_SRS_QUALITY_TC_HI_RES;
    if (q == "AVC-MID-RES") return DMS_X_SRS_QUALITY_TC_MID_RES;
    if (q == "AVC-LOW-RES") return DMS_X_SRS_QUALITY_TC_LOW_RES;
    if (q == "DR" || q == "AVC-LOW-2-RES" || q == "AVC-LOW-4-RES")
        return DMS_X_SRS_QUALITY_TC_LOW_4_RES;
    // An unknown quality text ends in the same middle quality as a missing item.
    return DMS_X_SRS_QUALITY_TC_MID_RES;
}

const VideoItemProp* contentOrigin(const QVariantMap& map) {
    auto it = map.constFind(QStringLiteral("origin"));
    // The exact type is checked first because constData() is untyped, and casting another type's
    // storage would be undefined. The pointer returned dies with the map entry.
    if (it == map.constEnd() || it->metaType() != QMetaType::fromType<VideoItemProp>())
        return nullptr;
    return static_cast<const VideoItemProp*>(it->constData());
}

VideoItemProp* mutableContentOrigin(QVariantMap& map) {
    auto it = map.find(QStringLiteral("origin"));
    if (it == map.end() || it->metaType() != QMetaType::fromType<VideoItemProp>()) return nullptr;
    // A later copy of the map shares this storage again, so a pointer kept across that copy would
    // write into both maps.
    return static_cast<VideoItemProp*>(it->data());
}

qint64 ContentWrapper::key() const {
    return map_value::requiredInteger(*_contentMap, QStringLiteral("key"));
}

QString ContentWrapper::comparableTitle() const {
    const QVariant v = _contentMap->value(QStringLiteral("title"));
    // The type is compared, not converted, so a number under "title" throws instead of turning
    // into text. A missing entry gives an invalid variant and throws the same way.
    if (v.metaType() != QMetaType::fromType<QString>())
        throw RecordTypeError("\"title\" does not hold a text");
    return v.toString();
}

QString ContentWrapper::title() const {
    // The origin's title wins, and the map's own "title" is then neither read nor checked, so
    // title() and comparableTitle() may differ.
    if (const auto* o = videoItemProp()) return QString::fromStdString(o->title());
    return comparableTitle();
}

QDateTime ContentWrapper::startTime() const {
    const QVariant v = _contentMap->value(QStringLiteral("start_time"));
    if (v.metaType() != QMetaType::fromType<QDateTime>())
        throw RecordTypeError("\"start_time\" does not hold a date-time");
    return v.toDateTime().toLocalTime();
}

bool ContentWrapper::thumbnailValid() const {
    return map_value::requiredBool(*_contentMap, QStringLiteral("thumbnail_valid"));
}

QString ContentWrapper::thumbnail() const {
    // The flag is a required value, so its absence throws, while absent image text merely gives an
    // empty string.
    if (!thumbnailValid()) return {};
    return _contentMap->value(QStringLiteral("thumbnail_base64")).toString();
}

std::uint32_t ContentWrapper::recordStateEx() const {
    const auto* o = videoItemProp();
    return o ? o->krrecordedstateex() : 0;
}

bool ContentWrapper::hasThumbnail() const {
    // Flags 5 (1 | 4) mean no thumbnail; without an origin the flags read 0 and one is expected.
    return (recordStateEx() & kRecordedStateExNoThumbnail) == 0;
}
bool ContentWrapper::needThumbnailDownload() const {
    return thumbnail().isEmpty() && hasThumbnail();
}

bool ContentWrapper::isRecording() const {
    const auto* o = videoItemProp();
    return o && o->krrecordingstate();
}
bool ContentWrapper::isProtected() const {
    const auto* o = videoItemProp();
    return o && o->krprotection();
}
int ContentWrapper::rating() const {
    const auto* o = videoItemProp();
    return o ? static_cast<int>(o->epgbase().rating()) : 0;
}
DMS_X_SRS_QUALITY ContentWrapper::recordedQuality() const {
    return videoItemQuality(videoItemProp());
}

Storage ContentWrapper::storage() const {
    const auto* o = videoItemProp();
    const std::uint32_t n = o ? o->krstoragenumber() : 1;
    if (n == 2) return Storage::externalHDD;
    if (n == 3) return Storage::cloudStorage;
    return Storage::internalHDD;
}

bool ContentWrapper::isCloudUploadInProgress() const {
    // The upload flags count only in cloud storage: flags 2 on storage number 3 give true, on
    // storage number 2 false.
    return isCloudRec() &&
           (recordStateEx() & (kRecordedStateExUploading | kRecordedStateExUploadPending)) != 0;
}

qint64 ContentWrapper::_recordedState() const {
    const auto* o = videoItemProp();
    return o ? o->krrecordedstate() : 0;
}
qint64 ContentWrapper::_failRecordState() const {
    return map_value::integer(*_contentMap, QStringLiteral("failRecordState"), 0);
}
qint64 ContentWrapper::recordError() const {
    const qint64 r = _recordedState();
    // The origin's state goes first: states 0 and 7 give 7, but 3 and 7 give 3.
    return r != 0 ? r : _failRecordState();
}

std::chrono::seconds ContentWrapper::targetDuration() const {
    return std::chrono::seconds(
        map_value::requiredInteger(*_contentMap, QStringLiteral("target_duration")));
}

VideoItemKRViewingState ContentWrapper::viewingState() const {
    const auto* o = videoItemProp();
    return o ? o->krviewingstate() : VIDEO_ITEM_KR_VIEWING_STATE_INVALID;
}
bool ContentWrapper::isNew() const {
    return viewingState() == VIDEO_ITEM_KR_VIEWING_STATE_UNPLAYED;
}

std::optional<QDateTime> ContentWrapper::scheduledStartTime() const {
    const auto* o = videoItemProp();
    if (!o) return std::nullopt;
    return KorvaneConverter::toJstDateTime(o->epgbase().scheduledstarttime()).toLocalTime();
}
std::optional<QDateTime> ContentWrapper::scheduledEndTime() const {
    const auto* o = videoItemProp();
    if (!o) return std::nullopt;
    return KorvaneConverter::toJstDateTime(o->epgbase().scheduledendtime()).toLocalTime();
}

QString ContentWrapper::_getChannelNumberWithBranch() const {
    const auto* o = videoItemProp();
    if (!o) return {};
    // The widths are minimums, so longer numbers are not cut; branch 0 adds no suffix.
    QString s = QStringLiteral("%1").arg(o->directselectionnumber(), 3, 10, QLatin1Char('0'));
    if (o->branchnumber() != 0)
        s += QStringLiteral("-%1").arg(o->branchnumber(), 2, 10, QLatin1Char('0'));
    return s;
}

bool ContentWrapper::isSameContent(const QString& contentId) const {
    bool ok = false;
    const qint64 id = contentId.toLongLong(&ok);
    // key() is read only after the text has parsed, so "12a" gives false even on a map without a
    // key.
    return ok && id == key();
}

bool ContentWrapper::isPlayableContent() const {
    // Tested first, so a running recording needs no "target_duration" entry, which would otherwise
    // throw when missing.
    if (isRecording()) return true;
    return targetDuration().count() != 0;
}

bool ContentWrapper::isOverlappingProgramRange(const QDateTime& start, const QDateTime& end) const {
    const auto s = scheduledStartTime();
    const auto e = scheduledEndTime();
    if (!s || !e) return false;
    return !(*s > end) && !(*e < start);
}

size_t ContentWrapper::hashCode() const { return qHashMulti(0, key(), title()); }

bool isPlayableContent(const QVariantMap& map) { return ContentWrapper(map).isPlayableContent(); }

}  // namespace korvane::store
