#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace korvane::sim {

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QString path;       // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QHostAddress peer;
    quint16 localPort = 0;
    bool tls = false;  // came over TLS
    [[nodiscard]] QByteArray header(const QByteArray& name) const {
        return headers.value(name.toLower());
    }
};

struct HttpResponse {
    enum class Kind { body, file, hang, drop, endless };  // endless: chunks until the client goes
    Kind kind = Kind::body;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QString filePath;  // Kind::file: streamed from disk in chunks
    int delayMs = 0;   // answer after this long
    QHash<QByteArray, QByteArray> extraHeaders;

    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse text(int status, const QByteArray& type, const QByteArray& body);
    static HttpResponse file(const QString& path, const QByteArray& type);
};

// A small HTTP/1.1 server for the simulator: GET and HEAD, keep-alive, files streamed in
// chunks as the socket drains (a segment is never read whole into memory), and the fault
// kinds a test needs (a late answer, no answer at all, a dropped connection, a body without
// end). Given a TLS
// configuration, the same port also answers TLS: a connection whose first byte opens a TLS
// handshake (0x16) is served encrypted, any other in plain text.
class MiniHttpServer final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit MiniHttpServer(Handler handler, QObject* parent = nullptr);
    ~MiniHttpServer() override;

    // Before listen: the server's certificate chain and key for TLS connections.
    void useTls(const QSslConfiguration& config);
    bool listen(const QHostAddress& address, quint16 port);
    [[nodiscard]] quint16 port() const { return _server->serverPort(); }
    void close();

  private:
    struct Connection;
    void _onNewConnection();
    void _onReadyRead(Connection* c);
    void _respond(Connection* c, const HttpRequest& request, const HttpResponse& response);
    void _pump(Connection* c);
    void _drop(Connection* c);

    Handler _handler;
    std::unique_ptr<QTcpServer> _server;
    QHash<QObject*, std::shared_ptr<Connection>> _connections;
};

}  // namespace korvane::sim
