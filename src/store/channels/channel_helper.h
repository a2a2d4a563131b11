#pragma once

#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace korvane::store {

// The wave of a channel or content map from its "source": 2 BS, 3 CS, anything else
// (absent, another number, not a number) terrestrial.
[[nodiscard]] WaveSource toWaveSource(const QVariantMap& map);

// The typed, read-only view of one channel map (a service with its present programme).
// Required values that are missing or of another type throw RecordTypeError.
class ChannelHelper final {
  public:
    explicit ChannelHelper(const QVariantMap& map) : _map(&map) {}

    [[nodiscard]] const QVariantMap& channelMap() const { return *_map; }
    [[nodiscard]] QString key() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString channelNumber() const;
    [[nodiscard]] qint64 branchNumber() const;
    [[nodiscard]] qint64 serviceID() const;
    [[nodiscard]] qint64 networkID() const;
    [[nodiscard]] qint64 tsID() const;
    [[nodiscard]] qint64 broadcasterID() const;
    [[nodiscard]] const dovur::v1::VideoBroadcastProp* origin() const;
    [[nodiscard]] QString channelName() const;
    [[nodiscard]] qint64 directSelectionNumber() const;
    [[nodiscard]] qint64 serviceType() const;
    [[nodiscard]] qint64 eventID() const;
    [[nodiscard]] qint64 referServiceId() const;
    [[nodiscard]] bool isSharedEvent() const { return referServiceId() != 0; }
    [[nodiscard]] WaveSource waveSource() const { return toWaveSource(*_map); }

    // "011", "011-02".
    [[nodiscard]] QString _getChannelNumberWithBranch() const;
    [[nodiscard]] bool sameKey(const ChannelHelper& other) const { return key() == other.key(); }
    [[nodiscard]] bool isSameBroadcaster(const ChannelHelper& other) const;
    // "<name>, <direct selection number>, WaveSource.TR".
    [[nodiscard]] QString toString() const;
    bool operator==(const ChannelHelper& other) const { return sameKey(other); }

  private:
    const QVariantMap* _map;
};

// Terrestrial order: branch, service type, (service_id >> 3) & 0xF, service id, as texts.
void sortChannelsForTR(QList<QVariantMap>& channels);
// "-", "－" or "−": the name of a stopped service.
[[nodiscard]] bool isStoppedChannelName(const QString& name);
// The view's channels, then the tuner's other services of the same broadcasters: stopped
// ones and those listed already (by wave, network and channel) are left out. A channel
// whose values cannot be read has no siblings.
[[nodiscard]] QList<QVariantMap> withBroadcasterSiblings(const QList<QVariantMap>& viewChannels,
                                                         const QList<QVariantMap>& tunerChannels);
// Terrestrial in its own order (`sortChannelsForTR`), BS and CS by channel number.
void sortChannelsForWave(QList<QVariantMap>& channels, WaveSource wave);
[[nodiscard]] QList<QVariantMap> buildSwipeChannelCandidates(
    const QList<QVariantMap>& all, const std::optional<QString>& playingKey,
    const QList<QVariantMap>& viewChannels, WaveSource wave);
[[nodiscard]] QList<QVariantMap> makeDefaultViewChannelList(const QList<QVariantMap>& channels);
[[nodiscard]] bool networkIdIsEqualWaveSource(WaveSource wave, qint64 networkId);

// A saved view channel: "<channel_id>:<network_id>".
struct ViewChannelEntry {
    QString channelId;
    qint64 networkId = 0;
    [[nodiscard]] static std::optional<ViewChannelEntry> parse(const QString& text);
};
// The view channels after a channel scan: per wave its saved channels that still exist, or
// the defaults when none of the wave was saved. Terrestrial, then BS, then CS.
[[nodiscard]] QList<QVariantMap> selectViewChannels(const QList<QVariantMap>& tr,
                                                    const QList<QVariantMap>& bs,
                                                    const QList<QVariantMap>& cs,
                                                    const QList<ViewChannelEntry>& saved);
// The texts to store: distinct "<channel_id>:<network_id>" in order of first appearance.
[[nodiscard]] QStringList viewChannelTexts(const QList<QVariantMap>& channels);
// The channels of `list` named by one of the saved texts, in list order; the whole list
// when nothing is saved.
[[nodiscard]] QList<QVariantMap> applyViewChannels(const QList<QVariantMap>& list,
                                                   const QStringList& saved);

}  // namespace korvane::store
