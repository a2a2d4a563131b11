/*
 * Wires the guide update service to its scope and picks the channel list provider for a wave.
 */
#include "store/store_providers.h"

#include "store/db/database_service.h"
#include "store/guide/epg_loader.h"
#include "tuner/tuner_providers.h"

namespace korvane {

namespace store {

std::unique_ptr<EpgEventService> makeEpgEventService(ProviderScope& scope) {
    EpgEventService::Environment env;
    // The scope owns the service, so it outlives these readers.
    env.guidePort = [&scope] { return scope.read(gprcPortEpgProvider).value(); };
    // Like the port, this is read from the scope at each call, not copied here, so a later change
    // is seen without rebuilding the service.
    env.isRemote = [&scope] { return scope.read(outsideConnectProvider).value(); };
    return std::make_unique<EpgEventService>(DatabaseService::instance().database(),
                                             std::make_unique<EpgLoader>(), std::move(env));
}

}  // namespace store

const Provider<ProgramListNotifier>& getChannelListProvider(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return channelListProviderBS;
        case WaveSource::CS:
            return channelListProviderCS;
        // TR leaves the switch for the return below, as would a value outside the enumerators.
        case WaveSource::TR:
            break;
    }
    return channelListProvider;
}

// These providers are distinct from the ones above, so filling one family leaves the other as it
// was.
const Provider<ProgramListNotifier>& getKRChannelListProvider(WaveSource wave) {
    switch (wave) {
        case WaveSource::BS:
            return krChannelListProviderBS;
        case WaveSource::CS:
            return krChannelListProviderCS;
        case WaveSource::TR:
            break;
    }
    return krChannelListProviderTR;
}
}  // namespace korvane
