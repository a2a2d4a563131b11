/*
 * Turns a system prompt and the user's text into one HTTP POST and its reply into a ChatAnswer.
 * complete() reads the address, the key and the time limit anew for each request, writes the body
 * as text and hands the reply to answerOf(), which sorts it into one outcome. Nothing is kept
 * between requests except the flag that limits the refused-address log line to one.
 */
#include "vendor/chat_completion_client.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "vendor/vendor_settings.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace korvane::vendor {

namespace {

// A JSON string as it appears inside a document.
QByteArray jsonString(const QString& text) {
    // QJsonDocument holds only an array or an object, so the text is wrapped in an array and the
    // two brackets are cut off again: ["a\"b"] becomes "a\"b", quotes and escapes included.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Joining the text by hand keeps the member order, which QJsonObject would sort. The role goes in
// unescaped, so it must be a plain literal.
QByteArray message(const char* role, const QString& text) {
    return QByteArray("{\"role\":\"") + role +
           "\",\"content\":[{\"type\":\"text\",\"text\":" + jsonString(text) + "}]}";
}

bool loopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// endpoint() runs for each configured() and complete(), so without the flag a refused address
// would fill the log.
void logRefusedOnce() {
    static bool logged = false;
    if (logged) return;
    logged = true;
    Logger::e(QStringLiteral("vendor: setting %1 must be https (http only to a loopback address); "
                             "the search assistant is off")
                  .arg(settingkeys::chatBase));
}

}  // namespace

std::optional<QUrl> ChatCompletionClient::endpoint() {
    auto base = requiredAddress(settingkeys::chatBase);
    if (!base) return std::nullopt;
    if (base->scheme() == QLatin1String("http") && !loopbackHost(base->host())) {
        logRefusedOnce();
        return std::nullopt;
    }
    QUrl url = *base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + kPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api-version"), kApiVersion);
    url.setQuery(query);
    return url;
}

int ChatCompletionClient::timeoutMs() {
    const int ms = AppConfig::instance().integer(settingkeys::chatTimeoutMs, kDefaultTimeoutMs);
    return ms > 0 ? ms : kDefaultTimeoutMs;
}

bool ChatCompletionClient::configured() const {
    return endpoint().has_value() && requiredSetting(settingkeys::chatApiKey).has_value();
}

QByteArray ChatCompletionClient::requestBody(const QString& systemPrompt, const QString& userText) {
    return "{\"messages\":[" + message("system", systemPrompt) + "," + message("user", userText) +
           "],\"temperature\":0,\"top_p\":0.95,\"max_tokens\":800}";
}

// The flags are tested before the status and the body, so a cancelled reply counts as cancelled
// whatever else it holds.
ChatAnswer ChatCompletionClient::answerOf(const HttpReply& reply) {
    ChatAnswer answer;
    answer.status = reply.status;
    if (reply.cancelled) {
        answer.outcome = ChatAnswer::Outcome::cancelled;
        return answer;
    }
    if (reply.timedOut) {
        answer.outcome = ChatAnswer::Outcome::timedOut;
        return answer;
    }
    if (!reply.transportOk) {
        answer.outcome = ChatAnswer::Outcome::transport;
        return answer;
    }
    if (reply.status != 200) {
        answer.outcome = ChatAnswer::Outcome::status;
        return answer;
    }
    const std::optional<QString> text = decodeStrictUtf8(reply.body);
    if (!text) {
        answer.outcome = ChatAnswer::Outcome::badText;
        return answer;
    }
    // A missing link in the chain gives an undefined value or an empty container, never an error,
    // so the one test of `content` below covers them all: {"choices":[]} ends as badJson. An empty
    // string still counts as an answer.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    const QJsonValue content = doc.object()
                                   .value(QStringLiteral("choices"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("message"))
                                   .toObject()
                                   .value(QStringLiteral("content"));
    if (!doc.isObject() || !content.isString()) {
        answer.outcome = ChatAnswer::Outcome::badJson;
        return answer;
    }
    answer.outcome = ChatAnswer::Outcome::ok;
    answer.content = content.toString();
    return answer;
}

Future<ChatAnswer> ChatCompletionClient::complete(const QString& systemPrompt,
                                                  const QString& userText,
                                                  const QObject* cancelWith) {
    const std::optional<QUrl> url = endpoint();
    const std::optional<QString> key = requiredSetting(settingkeys::chatApiKey);
    // A default ChatAnswer already says notConfigured.
    if (!url || !key) return makeReadyFuture(ChatAnswer{});
    const HttpHeaders headers{{"Content-Type", "application/json; charset=UTF-8"},
                              {"api-key", key->toUtf8()}};
    return httpPost(*url, headers, requestBody(systemPrompt, userText), timeoutMs(), 0, cancelWith)
        .then([](const HttpReply& reply) {
            const ChatAnswer answer = answerOf(reply);
            // The outcome alone: the text asked and answered stays out of the log.
            if (!answer.ok() && answer.outcome != ChatAnswer::Outcome::cancelled)
                Logger::e(QStringLiteral("search assistant: no answer (outcome %1, status %2)")
                              .arg(static_cast<int>(answer.outcome))
                              .arg(answer.status));
            return answer;
        });
}

}  // namespace korvane::vendor
