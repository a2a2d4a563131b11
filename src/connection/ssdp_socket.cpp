/*
 * Works on a UDP socket the caller owns, in two independent steps: choosing the interface
 * multicast goes out on, through the native descriptor, and emptying the receive queue into a
 * callback.
 */
#include "connection/ssdp_socket.h"

#include "connection/ssdp_message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace korvane::ssdp {

bool setMulticastInterface(QUdpSocket& socket, const QHostAddress& local, QString* error) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) {
        if (error) *error = QStringLiteral("socket not open");
        return false;
    }
    bool ok = false;
    const quint32 v4 = local.toIPv4Address(&ok);
    if (!ok) {
        if (error) *error = QStringLiteral("not an IPv4 address: ") + local.toString();
        return false;
    }
    in_addr addr{};
    addr.s_addr = htonl(v4);
    if (::setsockopt(int(fd), IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void readDatagrams(QUdpSocket& socket, const std::function<void(const QNetworkDatagram&)>& handle) {
    // The handler may close the socket (a search that has its answer).
    while (socket.state() == QAbstractSocket::BoundState && socket.hasPendingDatagrams()) {
        const qint64 size = socket.pendingDatagramSize();
        if (size > kMaxDatagramBytes) {
            // The oversized datagram has to leave the queue, or the loop would meet the same one
            // again on the next pass.
            socket.receiveDatagram(0);  // drops it
            continue;
        }
        const QNetworkDatagram d = socket.receiveDatagram(kMaxDatagramBytes);
        // A failed read is skipped, so the handler gets valid datagrams only.
        if (!d.isValid()) continue;
        handle(d);
    }
}

}  // namespace korvane::ssdp
