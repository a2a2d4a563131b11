#pragma once

#include <QString>

namespace korvane {

// The app's connection to the tuner. The order is the values' index and is relied on.
enum class KrConnectionState {
    offline,              // a tuner is saved but the computer has no network
    tunerless,            // no tuner saved yet
    standby,              // not connected and not trying (the initial state)
    searching,            // looking for the saved tuner on the LAN
    connectLan,           // connected on the LAN
    tryOutSide,           // opening the remote tunnel
    connectOutside,       // connected through the remote tunnel
    connectOutsideOnLan,  // connected through the tunnel, which runs over the LAN
    connectErrorLan,      // the LAN attempt failed
    connectErrorOutside,  // the tunnel attempt failed
};

[[nodiscard]] constexpr bool isConnected(KrConnectionState s) {
    return s == KrConnectionState::connectLan || s == KrConnectionState::connectOutside ||
           s == KrConnectionState::connectOutsideOnLan;
}

// "KrConnectionState.<name>".
[[nodiscard]] QString toString(KrConnectionState s);

}  // namespace korvane
