/*
 * Turns an HTTP status code into the text that follows it on the status line, so 404 gives "Not
 * Found".
 */
#pragma once

#include <QByteArray>

namespace korvane {

// The reason phrase of a status line, as the simulators write their answers.
[[nodiscard]] inline QByteArray httpReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        // A code without its own case, such as 302, still gets a non-empty phrase; add a case
        // above when a simulator starts sending another code.
        default:
            return "Status";
    }
}

}  // namespace korvane
