/*
 * Joins the live viewer ranking with the channel lists to make the rows of the home feed. A pure
 * builder matches each ranking entry to a channel by service id and wave, then fills a short
 * terrestrial list with channels that are not ranked. The notifier feeds it the current provider
 * values and runs it again on each change of a source it watches, so the rows are rebuilt whole
 * and not patched.
 */
#include "store/channels/home_live_channel_list.h"

#include "store/channels/channel_helper.h"
#include "store/db/map_value.h"
#include "store/store_providers.h"
#include "tuner/tuner_providers.h"

#include <QSet>

namespace korvane::store {

using namespace dovur::v1;

QString toString(HomeLiveChannelProviderArg arg) {
    return arg == HomeLiveChannelProviderArg::tr
               ? QStringLiteral("HomeLiveChannelProviderArg.tr")
               : QStringLiteral("HomeLiveChannelProviderArg.bscs");
}

QString rankingKeyOf(HomeLiveChannelProviderArg arg) {
    return arg == HomeLiveChannelProviderArg::tr ? kRankingTrKey : kRankingBsCsKey;
}

qint64 rankingServiceId(const RankingInfo& ranking) {
    const QVariant v = ranking.value(QStringLiteral("epgInfo"));
    // An entry without a VideoEPGInfo gives 0 instead of failing.
    if (!v.canConvert<VideoEPGInfo>()) return 0;
    return v.value<VideoEPGInfo>().stream().krserviceid();
}

WaveSource rankingWaveSource(const RankingInfo& ranking) {
    // The ranking counts waves from 0, a channel map's "source" from 1: BS is 1 here and 2 there.
    // Both are turned into a WaveSource before they are compared. A missing value reads as 0,
    // terrestrial.
    switch (ranking.value(QStringLiteral("waveSource")).toInt()) {
        case 1:
            return WaveSource::BS;
        case 2:
            return WaveSource::CS;
        default:
            return WaveSource::TR;
    }
}

namespace {

qint64 serviceIdOf(const QVariantMap& channel) {
    try {
        return map_value::integer(channel, QStringLiteral("service_id"), -1);
    } catch (const std::exception&) {
        // This differs from the 0 of an entry without programme data, so an unreadable channel and
        // an unreadable entry do not match each other.
        return -1;
    }
}

qint64 referServiceIdOf(const QVariantMap& channel) {
    try {
        return ChannelHelper(channel).referServiceId();
    } catch (const std::exception&) {
        // 0 means no shared event, so a channel whose value cannot be read may still be used as a
        // filler.
        return 0;
    }
}

QString keyOf(const QVariantMap& channel) {
    return map_value::textOrNumber(channel, QStringLiteral("key"));
}

}  // namespace

QList<HomeLiveChannel> buildHomeLiveChannelList(HomeLiveChannelProviderArg arg, bool tunerless,
                                                const std::optional<QList<RankingInfo>>& ranking,
                                                const QList<QVariantMap>& tr,
                                                const QList<QVariantMap>& bs,
                                                const QList<QVariantMap>& cs) {
    const bool isTr = arg == HomeLiveChannelProviderArg::tr;
    QList<RankingInfo> entries = ranking.value_or(QList<RankingInfo>{});
    // Tunerless mode makes a row of every entry, so the cut has to come first. With a tuner,
    // unmatched entries drop out later and the ranking is searched in full; more than 11 matches
    // then all stay.
    if (isTr && tunerless && entries.size() > kHomeLiveTrCount)
        entries = entries.first(kHomeLiveTrCount);

    // A sorted copy: the list derived here never writes back into the channel lists it reads.
    QList<QVariantMap> channels = isTr ? tr : bs + cs;
    // The order decides which channels are used as fillers first.
    if (isTr && !channels.isEmpty()) sortChannelsForTR(channels);

    QList<HomeLiveChannel> out;
    QSet<QString> taken;
    for (const RankingInfo& entry : entries) {
        const qint64 sid = rankingServiceId(entry);
        const WaveSource wave = rankingWaveSource(entry);
        // Points into `channels`, which must not be changed while the entries are matched.
        const QVariantMap* found = nullptr;
        for (const QVariantMap& c : channels) {
            if (serviceIdOf(c) == sid && toWaveSource(c) == wave) {
                found = &c;
                break;
            }
        }
        // With a tuner, a row needs a channel that can be shown. Tunerless, the ranking entry is
        // enough.
        if (!found && !tunerless) continue;
        out.push_back({found ? std::optional<QVariantMap>(*found) : std::nullopt, entry});
        if (found) taken.insert(keyOf(*found));
    }
    // BS and CS rows are not filled up. Terrestrial ones are, to 11: four ranked rows leave room
    // for seven more.
    if (!isTr || out.size() >= kHomeLiveTrCount) return out;
    for (const QVariantMap& c : channels) {
        if (out.size() >= kHomeLiveTrCount) break;
        // A channel that refers to another service's event is passed over, as it would repeat that
        // programme.
        if (referServiceIdOf(c) != 0) continue;
        const QString key = keyOf(c);
        if (taken.contains(key)) continue;
        out.push_back({c, std::nullopt});
        taken.insert(key);
    }
    return out;
}

HomeLiveChannelListNotifier::HomeLiveChannelListNotifier(ProviderScope& scope,
                                                         HomeLiveChannelProviderArg arg)
    : _scope(scope), _arg(arg) {
    // Passing `this` as the context object makes Qt drop the connection when the notifier is
    // destroyed, so the lambda cannot run on a dead object.
    auto watch = [this](NotifierBase& n) {
        QObject::connect(&n, &NotifierBase::changed, this, [this] { _recompute(); });
    };
    watch(scope.read(krConnectionStateProvider));
    watch(scope.read(dovPresentProgramsUnifiedRankingProvider));
    if (arg == HomeLiveChannelProviderArg::tr) {
        watch(scope.read(channelListProvider));
    } else {
        watch(scope.read(channelListProviderBS));
        watch(scope.read(channelListProviderCS));
    }
    // The signals report later changes, so the first value has to be computed here.
    _recompute();
}

void HomeLiveChannelListNotifier::_recompute() {
    const bool tunerless = isTunerlessMode(_scope.read(krConnectionStateProvider).value());
    const auto& rankings = _scope.read(dovPresentProgramsUnifiedRankingProvider).value();
    const QString key = rankingKeyOf(_arg);
    // A missing key becomes an empty optional, which the builder treats like an empty ranking:
    // terrestrial rows then consist of fillers alone.
    const auto ranking = rankings.contains(key) ? std::optional(rankings.value(key)) : std::nullopt;
    const bool isTr = _arg == HomeLiveChannelProviderArg::tr;
    set(buildHomeLiveChannelList(
        _arg, tunerless, ranking,
        isTr ? _scope.read(channelListProvider).value() : QList<QVariantMap>{},
        isTr ? QList<QVariantMap>{} : _scope.read(channelListProviderBS).value(),
        isTr ? QList<QVariantMap>{} : _scope.read(channelListProviderCS).value()));
}

}  // namespace korvane::store
