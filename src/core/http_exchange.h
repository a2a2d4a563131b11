#pragma once
// One HTTP request and its whole reply, on libcurl (see `HttpStream`). The reply is held
// only up to its cap: a body that grows past it ends the exchange there, however fast the
// server sends, and a body whose stated length is past it is refused before it comes.

#include "core/future.h"
#include "core/http_stream.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace korvane {

class HttpExchange : public QObject {
  public:
    static constexpr int kDefaultTimeoutMs = HttpRequest::kDefaultTimeoutMs;
    static constexpr qint64 kDefaultMaxBytes = HttpRequest::kDefaultMaxBytes;
    // A time limit or cap not above 0 is the default.
    using Request = HttpRequest;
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
    explicit HttpExchange(Done done);
    void _finish(HttpReply reply);

    Done _done;
    std::unique_ptr<HttpStream> _stream;
    QByteArray _body;
    bool _finished = false;
};

}  // namespace korvane
