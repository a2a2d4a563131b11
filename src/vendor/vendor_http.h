#pragma once

// The one way the vendor clients talk HTTP/1.1: connections kept alive per server for the
// process, every request bounded by a time limit and its reply by a size cap, read no faster
// than it is taken, and the reply reduced to what the clients read. A reply
// never fails the future; a transport failure is `transportOk` false. HTTPS trusts the
// system's authorities plus the certificates of the file named by "vendor/extra_ca_file"
// (a private authority, such as the simulated services' own); peers are always verified.

#include "core/future.h"
#include "core/http_exchange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace korvane::vendor {

using korvane::HttpHeaders;
using korvane::HttpReply;

// `timeoutMs` 0: the vendor request time limit of the settings. `maxBytes` 0: the reply
// size cap of the settings ("vendor/max_reply_bytes"). A reply whose Content-Length is past
// the cap is aborted before its body is read, one that grows past it while it is read is
// aborted there; either fails like a transport error (`tooLarge`, no body, a log line).
// A request given a `cancelWith` object is aborted when that object is destroyed; its reply
// is `cancelled`.
[[nodiscard]] Future<HttpReply> httpGet(const QUrl& url, const HttpHeaders& headers = {},
                                        int timeoutMs = 0, qint64 maxBytes = 0);
[[nodiscard]] Future<HttpReply> httpPost(const QUrl& url, const HttpHeaders& headers,
                                         const QByteArray& body, int timeoutMs = 0,
                                         qint64 maxBytes = 0, const QObject* cancelWith = nullptr);

// Any method, with a body when `body` is not empty (the likes API reads a GET's body too).
[[nodiscard]] Future<HttpReply> httpSend(const QByteArray& verb, const QUrl& url,
                                         const HttpHeaders& headers, const QByteArray& body,
                                         int timeoutMs = 0, qint64 maxBytes = 0);

// Drops kept-alive connections and the extra certificates read, so that a test's next
// request makes a new connection under the current settings.
void resetHttpForTests();

// The body as strict UTF-8; none when it is not.
[[nodiscard]] std::optional<QString> decodeStrictUtf8(const QByteArray& body);
// The body decoded by the charset its content type names; without one, UTF-8 (the JSON
// encoding), strictly. None when the charset is unknown or the bytes do not decode.
[[nodiscard]] std::optional<QString> decodeByContentType(const QByteArray& body,
                                                         const QByteArray& contentType);

}  // namespace korvane::vendor
