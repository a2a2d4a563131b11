#pragma once

// The data store's providers: the recordings and channel lists, the reservations the store
// reads, the loading flags and the guide update service.

#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "dovur/v1/dovur.pb.h"
#include "store/guide/epg_event_service.h"
#include "store/recordings/content_library.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace korvane {

namespace store {
// The guide update service of a scope: the process's database, the tuner's guide stream on
// the scope's guide port, remote while the scope's tunnel is open.
[[nodiscard]] std::unique_ptr<EpgEventService> makeEpgEventService(ProviderScope& scope);
}  // namespace store

// Lists and loading.
// The recordings of the connected tuner.
inline const Provider<store::ContentListNotifier> contentListProvider{
    "contentListProvider",
    [](ProviderScope&) { return std::make_unique<store::ContentListNotifier>(); }};

inline const Provider<ProgramListNotifier> channelListProvider{
    "channelListProvider", [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

inline const Provider<ProgramListNotifier> channelListProviderBS{
    "channelListProviderBS",
    [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

inline const Provider<ProgramListNotifier> channelListProviderCS{
    "channelListProviderCS",
    [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

inline const Provider<ProgramListNotifier> krChannelListProviderTR{
    "krChannelListProviderTR",
    [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

inline const Provider<ProgramListNotifier> krChannelListProviderBS{
    "krChannelListProviderBS",
    [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

inline const Provider<ProgramListNotifier> krChannelListProviderCS{
    "krChannelListProviderCS",
    [](ProviderScope&) { return std::make_unique<ProgramListNotifier>(); }};

// A change signal: the channel settings flip it between 0 and 1.
inline const StateProvider<int> customChannelsProvider{"customChannelsProvider", 0};

inline const StateProvider<QList<dovur::v1::X_ScheduledRecordingItem>> scheduledRecordItemsProvider{
    "scheduledRecordItemsProvider", {}};

inline const StateProvider<std::optional<dovur::v1::X_ScheduledRecordingItem>>
    oneRecordItemProvider{"oneRecordItemProvider", std::nullopt};

inline const StateProvider<bool> loadDataCancel{"loadDataCancel", false};

inline const StateProvider<std::optional<QDateTime>> lastCleanEpgProvider{"lastCleanEpgProvider",
                                                                          std::nullopt};

// The guide update service: the real one over the tuner's guide stream, writing into the
// process's database. Disposing the scope disposes it, which drops every job it still has.
inline const Provider<store::EpgEventService> epgEventServiceProvider{
    "epgEventServiceProvider",
    [](ProviderScope& scope) { return store::makeEpgEventService(scope); }};

inline const StateProvider<std::optional<qint64>> playingContentsIdProvider{
    "playingContentsIdProvider", std::nullopt};

[[nodiscard]] const Provider<ProgramListNotifier>& getChannelListProvider(WaveSource wave);

[[nodiscard]] const Provider<ProgramListNotifier>& getKRChannelListProvider(WaveSource wave);

}  // namespace korvane
