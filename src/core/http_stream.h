#pragma once
// One HTTP request whose reply is handed on as it arrives, on libcurl's multi interface
// driven from the Qt event loop: a socket notifier per socket libcurl watches and one timer.
// The body goes to its taker only as fast as the taker takes it: a piece the taker cannot
// take yet pauses the transfer, and what the server sends meanwhile waits in the kernel.
// Framing, keep-alive, redirects, TLS and HTTP/2 are the library's.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace korvane {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultMaxBytes = 4 * 1024 * 1024;
    QByteArray verb;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // The whole exchange's time limit and the body's size cap. For a stream, one not above 0
    // is none (its taker keeps its own limits); `HttpExchange` gives such a request its
    // defaults.
    int timeoutMs = kDefaultTimeoutMs;
    qint64 maxBytes = kDefaultMaxBytes;
    int connectTimeoutMs = 0;        // the connection's own limit; not above 0: the library's
    QList<QSslCertificate> extraCa;  // trusted besides the system's authorities
    QString caKey;                   // names `extraCa`: its authorities are read once per key
    // Never through the system's proxy: for a peer that can only be on the local network.
    // A loopback address never goes through one either way.
    bool direct = false;
    // Redirects are followed a few hops, never from HTTPS down to HTTP, a 303 (or a 301 or
    // 302 after a POST) as a GET without the body. Without it a redirect is the reply.
    bool followRedirects = true;
};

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

class HttpStream final : public QObject {
  public:
    // A final reply's status line and fields (names in lower case).
    struct Head {
        int status = 0;
        qint64 length = -1;  // the body's length where the reply gives it and it holds
        HttpHeaders headers;
        [[nodiscard]] QList<QByteArray> all(const QByteArray& name) const;
        [[nodiscard]] QByteArray value(const QByteArray& name) const { return all(name).value(0); }
    };
    struct Handlers {
        // Once, before any of the body. An empty text takes the reply; any other ends the
        // transfer with it as the error.
        std::function<QString(const Head&)> head;
        // A piece of the body. False leaves it untaken: the transfer pauses until `resume`,
        // and the same piece comes again then.
        std::function<bool(QByteArrayView)> body;
        // Once, at the end, never inside another call of this stream (the stream may be
        // deleted in it). Its body is empty: the body went to `body`.
        std::function<void(HttpReply)> done;
    };

    // Starts at once. Deleting the stream ends its transfer; `done` is not called then.
    HttpStream(HttpRequest request, Handlers handlers, QObject* parent = nullptr);
    ~HttpStream() override;

    // The taker has room again: a paused transfer goes on.
    void resume();
    // Closes the connections kept alive for later requests. Transfers under way finish on
    // theirs; later requests open new ones.
    static void closeIdleConnections();

    struct Transfer;

  private:
    std::shared_ptr<Transfer> _transfer;
};

// Field syntax of what the app sends and what its servers read: nothing that a header
// carries (a token from a service, say) can end its line and add fields of its own.
namespace httpfields {
// Visible ASCII without separators.
[[nodiscard]] bool isToken(QByteArrayView name);
// No control character but tab (so no CR or LF that could end the field).
[[nodiscard]] bool isFieldValue(QByteArrayView value);
// A CR that is not followed by LF, or an LF that does not follow a CR. A CR at the very end
// may still get its LF with the next read.
[[nodiscard]] bool hasBareLineBreak(QByteArrayView text);
}  // namespace httpfields

}  // namespace korvane
