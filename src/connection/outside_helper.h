#pragma once

#include "connection/account_codec.h"
#include "core/future.h"
#include "tuner/state_reader.h"

#include <QString>

namespace korvane {

// The stored remote-viewing account, decoded.
struct OutsideParam {
    QString port;
    QString server;
    QString bareJid;  // the account's user name
    friend bool operator==(const OutsideParam&, const OutsideParam&) = default;
};

// Fetches the remote-viewing (XMPP) account from the tuner while the app reaches it on the
// LAN and keeps it: "outside_port", "outside_server" and "outside_id" in the preference
// store as the tuner sent them (enciphered), the user name and password
// ("outside_username", "outside_passwd") in the credential store only. Nothing of the
// account is ever logged.
class OutsideHelper final {
  public:
    OutsideHelper() = delete;

    // Rejects with std::runtime_error when a stored field does not decode, or a secret
    // cannot be read from the credential store (an absent one reads as empty).
    static Future<OutsideParam> getSavedParam(
        const AccountCodecKey& key = AccountCodecKey::fromConfig());
    // Done when the account is stored or refused. `throughTunnel`: the tuner is reached
    // through the tunnel, where the account is not fetched.
    static Future<void> loadAndSaveXmppAccount(
        const QString& tunerAddress, const StateReaderPtr& ref, bool throughTunnel,
        const AccountCodecKey& key = AccountCodecKey::fromConfig());
};

}  // namespace korvane
