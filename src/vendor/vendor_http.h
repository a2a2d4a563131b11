#pragma once

// The one way the vendor clients talk HTTP: one network manager for the process, every
// request bounded by the request time limit, and the reply reduced to what the clients
// read. A reply never fails the future; a transport failure is `transportOk` false.

#include "core/future.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace korvane::vendor {

struct HttpReply {
    bool transportOk = false;  // a status line arrived
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error;  // the network error's text, without the address
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

[[nodiscard]] Future<HttpReply> httpGet(const QUrl& url, const HttpHeaders& headers = {});
[[nodiscard]] Future<HttpReply> httpPost(const QUrl& url, const HttpHeaders& headers,
                                         const QByteArray& body);

// The body as strict UTF-8; none when it is not.
[[nodiscard]] std::optional<QString> decodeStrictUtf8(const QByteArray& body);
// The body decoded by the charset its content type names; without one, UTF-8 (the JSON
// encoding), strictly. None when the charset is unknown or the bytes do not decode.
[[nodiscard]] std::optional<QString> decodeByContentType(const QByteArray& body,
                                                         const QByteArray& contentType);

}  // namespace korvane::vendor
