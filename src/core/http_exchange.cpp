/*
 * Collects a streamed reply into one buffer and hands it over whole. `start` makes an exchange
 * that owns itself and its `HttpStream`; the stream's handlers check the head, gather the body and
 * end in `_finish`, as does a cancellation. `_finish` queues the last step, which drops the
 * stream, calls `done` and deletes the exchange.
 */
#include "core/http_exchange.h"

#include <QCoreApplication>

#include <utility>

namespace korvane {

void HttpExchange::start(Request request, Done done, const QObject* cancelWith) {
    // `HttpStream` takes 0 or less as no limit at all, so both are replaced before it sees them.
    if (request.timeoutMs <= 0) request.timeoutMs = kDefaultTimeoutMs;
    if (request.maxBytes <= 0) request.maxBytes = kDefaultMaxBytes;
    auto* exchange = new HttpExchange(std::move(done));
    exchange->setParent(QCoreApplication::instance());
    if (cancelWith) {
        connect(cancelWith, &QObject::destroyed, exchange, [exchange] {
            // A reply already queued by `_finish` stands; a second one would call `done` twice.
            if (exchange->_finished) return;
            exchange->_stream.reset();
            HttpReply reply;
            reply.cancelled = true;
            reply.error = QStringLiteral("network error: cancelled");
            exchange->_finish(std::move(reply));
        });
    }
    HttpStream::Handlers handlers;
    handlers.head = [](const HttpStream::Head& head) {
        const QByteArray coding = head.value("content-encoding").trimmed().toLower();
        // The text returned refuses the reply and becomes its error; an empty string accepts it.
        if (!coding.isEmpty() && coding != "identity") {
            return QStringLiteral("a reply in the coding %1, which was not asked for")
                .arg(QString::fromLatin1(coding));
        }
        return QString();
    };
    handlers.body = [exchange](QByteArrayView piece) {
        exchange->_body.append(piece);
        return true;
    };
    handlers.done = [exchange](HttpReply reply) {
        // A partial body is dropped: with a cap of 10, pieces of 6 and 6 bytes give `tooLarge` and
        // no body.
        if (reply.transportOk) reply.body = std::move(exchange->_body);
        exchange->_body.clear();
        exchange->_finish(std::move(reply));
    };
    exchange->_stream = std::make_unique<HttpStream>(std::move(request), std::move(handlers));
}

Future<HttpReply> HttpExchange::send(Request request, const QObject* cancelWith) {
    Promise<HttpReply> promise;
    start(
        std::move(request),
        [promise](HttpReply reply) mutable { promise.resolve(std::move(reply)); }, cancelWith);
    return promise.future();
}

void HttpExchange::closeIdleConnections() { HttpStream::closeIdleConnections(); }

HttpExchange::HttpExchange(Done done) : _done(std::move(done)) {}

void HttpExchange::_finish(HttpReply reply) {
    _finished = true;
    // Always on a later turn, as a network reply ends: a caller's continuation never runs
    // inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, reply = std::move(reply)]() mutable {
            _stream.reset();
            if (_done) _done(std::move(reply));
            deleteLater();
        },
        Qt::QueuedConnection);
}

}  // namespace korvane
