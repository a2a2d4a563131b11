#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>
#include <QUdpSocket>

#include <functional>

namespace korvane::ssdp {

// The socket options SSDP needs that Qt does not name: the outgoing multicast interface
// set to one local IPv4 address (Qt picks the interface's first address instead).
bool setMulticastInterface(QUdpSocket& socket, const QHostAddress& local, QString* error);
// Reads every pending datagram, dropping those larger than kMaxDatagramBytes unread.
void readDatagrams(QUdpSocket& socket, const std::function<void(const QNetworkDatagram&)>& handle);

}  // namespace korvane::ssdp
