#pragma once

// The far ends of a hand-off for the page tests, on loopback: a TV's answers to the
// sender's search, as the test wants them (from an address of their own, with or without
// LOCATION and name), and a TV's hand-off server that answers a chosen status or nothing.

#include "connection/ssdp_message.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <map>
#include <memory>
#include <optional>

namespace korvane::test {

// A loopback address of its own (127.77.x.y), so that a test can listen on a fixed port
// without meeting anything else on the machine that uses that port.
inline QHostAddress ownLoopbackAddress() {
    static quint32 next = QRandomGenerator::global()->bounded(200u * 250u);
    const quint32 n = next++ % (200u * 250u);
    return QHostAddress((127u << 24) | (77u << 16) | ((n / 250u + 1u) << 8) | (n % 250u + 1u));
}

class FakeTvAnswers final : public QObject {
  public:
    struct Answer {
        QHostAddress from = QHostAddress::LocalHost;
        QByteArray location;      // empty: no LOCATION line
        QByteArray friendlyName;  // as sent (percent-encoded); empty: no line
        QByteArray usn = "uuid:tv-xxxxxx::urn:dovrel-jp:app:VelkamoTV:1";
    };

    // Listens for searches on `port` (0: a free one; others may share it) in the SSDP group.
    bool start(quint16 port, QList<Answer> answers) {
        _answers = std::move(answers);
        if (!_socket.bind(QHostAddress::AnyIPv4, port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            return false;
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
            if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
                _socket.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250")), i);
        }
        connect(&_socket, &QUdpSocket::readyRead, this, [this] {
            while (_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = _socket.receiveDatagram();
                if (!ssdp::isTvSearch(d.data())) continue;
                ++searches;
                for (int i = 0; i < _answers.size(); ++i)
                    _replySocket(i).writeDatagram(_text(_answers[i]), d.senderAddress(),
                                                  static_cast<quint16>(d.senderPort()));
            }
        });
        return true;
    }
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }
    int searches = 0;

  private:
    static QByteArray _text(const Answer& a) {
        QByteArray t =
            "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=2\r\nEXT:\r\n"
            "ST: urn:dovrel-jp:app:VelkamoTV:1\r\nUSN: " +
            a.usn + "\r\n";
        if (!a.location.isEmpty()) t += "LOCATION: " + a.location + "\r\n";
        if (!a.friendlyName.isEmpty()) t += "X-FRIENDLY-NAME: " + a.friendlyName + "\r\n";
        return t + "\r\n";
    }
    QUdpSocket& _replySocket(int i) {
        auto& s = _replies[i];
        if (!s) {
            s = std::make_unique<QUdpSocket>();
            s->bind(_answers[i].from, 0);
        }
        return *s;
    }

    QUdpSocket _socket;
    QList<Answer> _answers;
    std::map<int, std::unique_ptr<QUdpSocket>> _replies;
};

class FakeHandoffReceiver final : public QObject {
  public:
    struct Post {
        QByteArray requestLine;
        QByteArray contentType;
        QByteArray body;
    };

    // None: the connection is held open and never answered.
    std::optional<int> status = 200;
    QList<Post> posts;

    bool listen(const QHostAddress& address, quint16 port) {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { _read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return _server.listen(address, port);
    }
    [[nodiscard]] quint16 port() const { return _server.serverPort(); }
    void close() { _server.close(); }

  private:
    void _read(QTcpSocket* s) {
        QByteArray& buffer = _buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Post post;
        qsizetype length = 0;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        post.requestLine = lines.front().trimmed();
        for (const QByteArray& l : lines) {
            const QByteArray lower = l.toLower();
            if (lower.startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
            if (lower.startsWith("content-type:")) post.contentType = l.mid(13).trimmed();
        }
        if (buffer.size() < end + 4 + length) return;
        post.body = buffer.mid(end + 4, length);
        _buffers.remove(s);
        posts.append(post);
        if (!status) return;
        s->write("HTTP/1.1 " + QByteArray::number(*status) +
                 " Status\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                 "Connection: close\r\n\r\n{}");
        s->disconnectFromHost();
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace korvane::test
