#pragma once

// The player's addresses: rewritten for the connected tuner, carried through the local
// HLS proxy, and the address a proxy address stands for.

#include "core/discovered_device.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace korvane {

// The query parameter in which a proxy address carries the address it stands for.
inline const QString kHlsOriginParam = QStringLiteral("__hls_origin_url");

// `address` pointed at the connected tuner (the first of `devices`) when its host is a
// numeric address on another host or port; host names are never rewritten. A rewritten
// address without a query ends with "?", which a second conversion drops again.
[[nodiscard]] QString convertToConnectedKrUrl(const QList<DiscoveredDevice>& devices,
                                              const std::optional<QString>& address);
// The host as a numeric address, only when written out again it is the host's text.
[[nodiscard]] std::optional<QHostAddress> uriToInternetAddress(const QUrl& url);
// The "__hls_origin_url" of a proxy address; none without one or for an unreadable address.
[[nodiscard]] std::optional<QString> extractOriginUrl(const QString& address);
// The origin of a proxy address, or the address itself.
[[nodiscard]] QString originOrSelf(const QString& address);
// The tuner's base address: "http://<host>:<port>" of the connected tuner (empty without one).
[[nodiscard]] QString getCurrentTunerUri(const QList<DiscoveredDevice>& devices);
// Scheme, host and port of `address` with `path` and the query items (in their order).
[[nodiscard]] QString withPathAndQuery(const QString& address, const QString& path,
                                       const QList<std::pair<QString, QString>>& query);

}  // namespace korvane
