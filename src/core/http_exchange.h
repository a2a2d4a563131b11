#pragma once
// One HTTP/1.1 request and its reply, on a connection of its own or one kept alive from an
// earlier exchange with the same server. The reply is read only as fast as it is taken: at
// most a socket buffer waits in memory besides the body held so far, and a body that grows
// past its cap ends the exchange there, however fast the server sends.

#include "core/future.h"
#include "core/http_wire.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <utility>

class QAbstractSocket;

namespace korvane {

struct HttpReply {
    bool transportOk = false;  // the whole reply arrived (any status)
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error;           // the network error's text, without the address
    bool timedOut = false;   // the request's time limit ended it
    bool tooLarge = false;   // cut off past its size cap: failed like a transport error
    bool cancelled = false;  // its `cancelWith` object went first
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

class HttpExchange : public QObject {
  public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultMaxBytes = 4 * 1024 * 1024;
    struct Request {
        QByteArray verb;
        QUrl url;
        HttpHeaders headers;
        QByteArray body;
        // The whole exchange's time limit and the body's size cap; one not above 0 is the
        // default.
        int timeoutMs = kDefaultTimeoutMs;
        qint64 maxBytes = kDefaultMaxBytes;
        QList<QSslCertificate> extraCa;  // trusted besides the system's authorities
        QString caKey;                   // names `extraCa`: connections are kept per key
    };
    using Done = std::function<void(HttpReply)>;

    // Starts at once; `done` is called once, on a later turn of the loop. The exchange
    // deletes itself after it. A request given a `cancelWith` object ends when that object
    // is destroyed; its reply is `cancelled`.
    static void start(Request request, Done done, const QObject* cancelWith = nullptr);
    // The same, as a future that never fails: a transport failure is `transportOk` false.
    [[nodiscard]] static Future<HttpReply> send(Request request,
                                                const QObject* cancelWith = nullptr);

    // Closes the kept-alive connections.
    static void closeIdleConnections();

  private:
    HttpExchange(Request request, Done done);
    void _begin(bool allowReuse);
    void _send();
    void _onReadable();
    void _onClosed();
    void _onError();
    bool _readHead();
    bool _redirect(int status, const QByteArray& location);
    void _takeBody(const QByteArray& raw);
    void _refuse();
    void _complete();
    void _fail(const QString& error);
    void _finish(HttpReply reply, bool keepConnection);

    enum class Phase { connecting, head, body, done };

    Request _request;
    Done _done;
    QPointer<QAbstractSocket> _socket;
    bool _reused = false;
    bool _retried = false;
    int _redirects = 0;
    bool _cancelled = false;
    bool _timedOut = false;
    bool _tooLarge = false;
    Phase _phase = Phase::connecting;
    QByteArray _head;
    qint64 _received = 0;  // bytes of the reply, head included
    httpwire::Framing _framing = httpwire::Framing::close;
    qint64 _remaining = 0;  // of a body with a length
    httpwire::Dechunker _dechunker;
    QString _tlsErrors;
    HttpReply _reply;
    bool _keepAlive = false;
    QTimer _limit;
};

}  // namespace korvane
