#pragma once

#include <QString>

namespace korvane {

// The broadcast wave of a channel: terrestrial, BS or CS, in this order.
enum class WaveSource { TR, BS, CS };

// The wave of a network id: 4 is BS, 6 and 7 are CS, any other is terrestrial.
[[nodiscard]] constexpr WaveSource waveSourceOfNetworkId(unsigned networkId) {
    if (networkId == 4) return WaveSource::BS;
    if (networkId == 6 || networkId == 7) return WaveSource::CS;
    return WaveSource::TR;
}

// "WaveSource.TR", "WaveSource.BS", "WaveSource.CS".
[[nodiscard]] inline QString toString(WaveSource w) {
    switch (w) {
        case WaveSource::TR:
            return QStringLiteral("WaveSource.TR");
        case WaveSource::BS:
            return QStringLiteral("WaveSource.BS");
        case WaveSource::CS:
            return QStringLiteral("WaveSource.CS");
    }
    return QStringLiteral("WaveSource.TR");
}

}  // namespace korvane
