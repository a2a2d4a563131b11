#pragma once

// The programme detail page's model: what each kind of item shows (title, information
// lines, descriptions), the two converters other screens build the page's item with, the
// action buttons by kind and state with their widths, and the requests the page's actions
// send. Plain functions over maps and messages, so the page and its tests share them.

#include "core/discovered_device.h"
#include "core/providers.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"
#include "reservations/item_detail_opener.h"
#include "store/channels/channel.h"
#include "store/guide/epg_info.h"
#include "store/recordings/content_helper.h"
#include "vendor/external_information.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace korvane::detail {

using reservations::ItemDetailRequest;
using reservations::ItemType;
using store::SurroundingListContext;
using store::SurroundingListSource;

inline const QString kLogCategory = QStringLiteral("ProgramDetail");

[[nodiscard]] bool isRankingKind(ItemType type);

// The item's wave: "waveSource" (1 BS, 2 CS, other terrestrial) when present, else "source"
// (2 BS, 3 CS, other terrestrial).
[[nodiscard]] WaveSource itemWaveSource(const QVariantMap& item);
// "地上", "BS", "CS".
[[nodiscard]] QString waveName(WaveSource wave);
// Wave name + two blanks, channel number + two blanks, name + six blanks, genre; a missing
// part goes with its blanks.
[[nodiscard]] QString detailInfo2(const std::optional<QString>& wave,
                                  const std::optional<QString>& number,
                                  const std::optional<QString>& name,
                                  const std::optional<QString>& genre);

// What the page shows of its item.
struct DisplayModel {
    QString title;
    QStringList infoLines;  // the time range, then the detail line
    QStringList descriptions;
    QStringList longDescription;
};
// Fills the model from the item by its kind; `services` is the vendor's service list (the
// ranking kinds' service name). Missing or mistyped values fall back to the defaults (no
// genre, no name, no description) and never throw.
[[nodiscard]] DisplayModel updateItemInfo(ItemType type, const QVariantMap& item,
                                          const QList<vendor::ServiceInfo>& services);
// A ranking entry's long description in pairs: "【heading】  text"; an unpaired last item
// stands alone as a heading.
[[nodiscard]] QStringList pairedLongDescription(const QStringList& items);

// "http://<address>:<port>" of the first connected tuner, empty without one.
[[nodiscard]] QString getTunerUrl(const QList<DiscoveredDevice>& connected);

// The channel map of a stored guide entry. With a tuner connected (`tunerUrl` not empty)
// the channel comes from the live channel lists (the shared service when the detail names
// one that is listed), else from the stored channels (`storedChannel`).
[[nodiscard]] QVariantMap convertToLiveProgramInfo(const store::VideoEPGInfoEntity& entry,
                                                   const QString& tunerUrl,
                                                   const store::ChannelLists& lists,
                                                   const std::optional<store::Channel>& stored);
// The channel map of a reservation without a guide entry.
[[nodiscard]] QVariantMap itemDetailInfoFromReservationInfo(
    const dovur::v1::X_ScheduledRecordingItem& reservation, const store::ChannelLists& lists);

// "1回", "月-金", "月-土", "毎日", otherwise "毎週".
[[nodiscard]] QString repeatName(std::uint32_t repeat);

// The action buttons.
enum class DetailAction {
    resumePlay,
    playFromStart,
    playHighlight,
    livePlay,
    startRecording,
    stopRecording,
    reserve,
    editReservation,
    deleteReservation,
};
struct ActionButtonInfo {
    DetailAction action;
    QString icon;  // the asset path for the window's width
    bool filled = false;
};
// What decides the button set besides the kind.
struct ActionState {
    bool isLive = false;     // a channel programme on air
    bool recording = false;  // a recording of this channel is in the content list
    std::optional<dovur::v1::X_ScheduledRecordingItem> reservation;
};
// The buttons left to right; `windowWidth` below 390 takes the two-line icons.
[[nodiscard]] QList<ActionButtonInfo> actionButtonSet(ItemType type, const ActionState& state,
                                                      double windowWidth);
// The width of each of `count` buttons in a window of `windowWidth`.
[[nodiscard]] double actionButtonWidth(double windowWidth, int count);

// The recording of this channel in progress: the first content map whose origin is being
// recorded and whose service (network, transport stream, service) is the channel's, while
// the one-touch recording of that channel runs; none otherwise.
[[nodiscard]] std::optional<QVariantMap> findRecordingContent(
    const QVariantMap& item, const std::optional<dovur::v1::X_ScheduledRecordingItem>& oneTouch,
    const QList<QVariantMap>& contents);

// The recording thumbnail's progress: resume_position / target_duration, at most 1; 0
// without a positive length.
[[nodiscard]] double resumeProgress(const QVariantMap& content);

// The web search page of a selected title: `base` (an https origin) with "/search" and
// "ie=UTF-8&q=" and the text, strictly percent-encoded as UTF-8. Invalid without an https
// base.
[[nodiscard]] QUrl webSearchUrl(const QString& base, const QString& text);

// Whether "target_uri" may go to the player: http on the connected tuner's host, or on
// loopback (the tunnel's and the local proxy's mappings).
[[nodiscard]] bool isPlayableTargetUri(const QString& targetUri, const QString& tunerUrl);

// The live request of a channel map: the wave by "source", the live playlist address of its
// "target_uri", the channel list as the zapping list.
[[nodiscard]] OpenPlayerRequest livePlayRequest(const QVariantMap& item,
                                                const QList<QVariantMap>& channels);
// The recording request of a content map.
[[nodiscard]] OpenPlayerRequest contentPlayRequest(const QVariantMap& item,
                                                   const QList<QVariantMap>& surrounding,
                                                   bool highlight, bool resume);

// A new reservation of a channel programme (the reserve button); none without "origin".
[[nodiscard]] std::optional<dovur::v1::X_ScheduledRecordingItem> newReservationItem(
    const QVariantMap& item, dovur::v1::DMS_X_SRS_QUALITY quality, int useCloudStorage);

// The ranking entry behind a ranking map (its likes); none when the map has no programme.
[[nodiscard]] std::optional<vendor::RankingInfo> rankingInfoFromMap(const QVariantMap& map);

}  // namespace korvane::detail
