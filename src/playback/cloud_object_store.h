#pragma once

// The player's object-store helpers for recordings kept in the cloud store: temporary-URL
// signatures for their navigation files (the OpenStack object-storage scheme), and the two
// cloud-account questions of the player's notice box.
//
// Settings ("cloud/..." in the configuration file):
//   cloud/recording_container_url  the object-store container of cloud recordings (empty)
//   cloud/signed_hosts             hosts whose addresses are signed, comma separated;
//                                  default: the host of the container above
//   cloud/temp_url_key             the container's temporary-URL key; empty: nothing is signed
// Only a host on the list is signed, so the key never goes to a host merely named like the
// store; the key is never logged.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "tuner/state_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace korvane {

struct ObjectStoreSigning {
    QStringList hosts;  // lower case
    QByteArray key;
    [[nodiscard]] static ObjectStoreSigning fromConfig();
    // The container's address and host (empty when not set).
    [[nodiscard]] static QString containerUrl();
    [[nodiscard]] static QString containerHost();
};

// `address` with "temp_url_sig" and "temp_url_expires" (now + one day) added to its query
// when its host is on the list and a key is set; otherwise unchanged.
[[nodiscard]] QString generateConoHaTempUri(const QString& address,
                                            const ObjectStoreSigning& signing, qint64 nowSecs);
// With the configured signing and the vendor clock.
[[nodiscard]] QString generateConoHaTempUri(const QString& address);
// The signature: lowercase hex HMAC-SHA1 of "GET\n<expires>\n<path>".
[[nodiscard]] QString tempUrlSignature(const QByteArray& key, qint64 expires,
                                       const QString& encodedPath);

// The plan of a cloud user (an empty id: an empty map); errors reach the caller.
[[nodiscard]] Future<QVariantMap> fetchCloudStoragePlanStatus(const QString& dovUid);
// {"userId": the tuner's cloud user id, "enable": result code 0 and a non-empty id}.
[[nodiscard]] Future<QVariantMap> getCloudRegisterInfo(ProviderScope& scope,
                                                       const StateReaderPtr& reader);

}  // namespace korvane
