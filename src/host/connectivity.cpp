/*
 * Answers whether the machine is online and on a mobile network, from Qt's network information
 * once its backend is loaded and with fixed defaults until then.
 */
#include "host/connectivity.h"

#include <QNetworkInformation>

namespace korvane::host {

QtConnectivity::QtConnectivity(bool loadNow, QObject* parent) : ConnectivitySource(parent) {
    if (loadNow) loadBackend();
}

void QtConnectivity::loadBackend() {
    if (_loaded) return;
    // Set before the attempt, so a failed load is not tried again.
    _loaded = true;
    _backend =
        QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance() != nullptr;
    if (!_backend) return;
    auto* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivitySource::changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivitySource::changed);
    // Until now the state read unknown (online, not mobile): only a different one is news.
    if (!isOnline() || isMobile()) emit changed();
}

bool QtConnectivity::isOnline() const {
    if (!_backend) return true;
    const auto r = QNetworkInformation::instance()->reachability();
    // Only a reported disconnection counts as offline; unknown, local and site reachability count
    // as online.
    return r != QNetworkInformation::Reachability::Disconnected;
}

bool QtConnectivity::isMobile() const {
    if (!_backend) return false;
    return QNetworkInformation::instance()->transportMedium() ==
           QNetworkInformation::TransportMedium::Cellular;
}

}  // namespace korvane::host
