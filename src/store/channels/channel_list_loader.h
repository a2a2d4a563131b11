#pragma once

// The channel-list loader: reads the services of one wave from the tuner, keeps those the
// app shows as channels, stores each as a `Channel` record and returns their channel maps.
//
// Channel map keys: "key", "source", "broadcaster_id", "channel_id" (text), "branch_number",
// "channel_name", "title", "genre", "start_time", "end_time" (UTC date-times), "epg_base"
// ("dc_description", "arib_long_description", "referServiceId", "referEventId"), "res"
// (maps of "duration", "protocolInfo", "uri", "target"), "target_uri", "network_id",
// "service_id", "origin" (the VideoBroadcastProp), "ts_id", "logo_image_base64",
// "remocon_number", "remote_prohibit". Integers are qint64.

#include "core/future.h"
#include "core/wave_source.h"
#include "tuner/state_reader.h"

#include "dovur/v1/dovur.pb.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>

namespace korvane::store {

inline constexpr std::chrono::milliseconds kChannelListDeadline{10'000};

[[nodiscard]] dovur::v1::VideoSource convertToVideoSource(WaveSource wave);

// Whether the service is listed as a channel: a TV service (type 1 or 0xA5), on BS and CS
// always, on terrestrial only the main service of a broadcaster (direct selection number
// ending in 1) unless sub-channels are wanted.
[[nodiscard]] bool isListedChannel(const dovur::v1::VideoBroadcastProp& service,
                                   bool withSubchannel);

// The resource entries of a service read from the tuner at `address`: MPEG-DASH entries are
// left out; through the tunnel's local end (host 127.0.0.1) every address is moved to the
// tunnel's host and port.
[[nodiscard]] QList<QVariantMap> channelResourceEntries(
    const dovur::v1::VideoBroadcastProp& service, const QString& address);
// The channel map of a service.
[[nodiscard]] QVariantMap channelMapFromBroadcast(const dovur::v1::VideoBroadcastProp& service,
                                                  const QString& address);

// Loads the channels of `wave`: GetVideoBroadcastProps on the channel port, at most two tries
// of 10 s with health checks between them. Each listed service is stored as a `Channel` record
// in a write transaction of its own. A failed load gives an empty list (and a toast through
// `context`, when given); a failure while building or saving a map ends the list there, or
// fails the future when `throwException` is set.
Future<QList<QVariantMap>> fetchChannelList(const QString& address, const StateReaderPtr& ref,
                                            WaveSource wave, const UiContext& context = {},
                                            bool withSubchannel = false,
                                            bool throwException = false);

}  // namespace korvane::store
