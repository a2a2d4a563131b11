#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace korvane::vendorsim {

struct SimRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QString path;       // decoded, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    QHostAddress peer;
    [[nodiscard]] QByteArray header(const QByteArray& name) const {
        return headers.value(name.toLower());
    }
};

struct SimResponse {
    // `stream`: a body of `streamBytes` filler bytes (-1: without end) written as the client
    // takes it, with a Content-Length unless `streamChunked`.
    enum class Kind { body, hang, drop, stream };
    Kind kind = Kind::body;
    qint64 streamBytes = 0;
    bool streamChunked = false;
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    int delayMs = 0;  // answer (or hang up, for drop) after this long

    static SimResponse json(int status, const QByteArray& body);
    static SimResponse text(int status, const QByteArray& type, const QByteArray& body);
};

// A small HTTP/1.1 server for the simulated web services: any method, request bodies by
// Content-Length (bounded), keep-alive, and the answers a fault needs (late, never, or a
// connection closed without one). The listener is given from outside, so that a TLS
// listener (QSslServer, which hands out connections only after the handshake) can take the
// plain one's place without touching the request handling.
class SimHttpServer final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<SimResponse(const SimRequest&)>;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

    // Without a listener, a plain QTcpServer.
    explicit SimHttpServer(Handler handler, std::unique_ptr<QTcpServer> listener = {},
                           QObject* parent = nullptr);
    ~SimHttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // Body bytes written by `stream` answers so far.
    [[nodiscard]] qint64 streamedBytes() const { return _streamed; }
    // `stream` answers whose client went away before their body's end.
    [[nodiscard]] int streamsCutByClient() const { return _streamsCut; }
    [[nodiscard]] quint16 port() const { return _server->serverPort(); }
    void close();

  private:
    struct Connection;
    void _onNewConnection();
    void _onReadyRead(Connection* c);
    void _respond(Connection* c, const SimResponse& response);
    void _drop(Connection* c);
    void _pump(Connection* c);
    qint64 _streamed = 0;
    int _streamsCut = 0;

    Handler _handler;
    std::unique_ptr<QTcpServer> _server;
    QHash<QObject*, std::shared_ptr<Connection>> _connections;
};

}  // namespace korvane::vendorsim
