#pragma once

// The search assistant's chat-completion service (an Azure OpenAI deployment): one request
// of a system prompt and the user's text, answered by the text of the first choice.
//
// Settings: "vendor/chat_base" (the resource's origin: https, or http to a loopback
// address), "vendor/chat_api_key" (sent as "api-key"; no built-in value: without it the
// assistant is off and nothing is sent) and "vendor/chat_timeout_ms" (15000). The key, the
// prompts, the user's text and the answers are never logged.

#include "core/future.h"
#include "core/state/provider_scope.h"
#include "vendor/vendor_http.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace korvane::vendor {

namespace settingkeys {
inline const QString chatBase = QStringLiteral("vendor/chat_base");
inline const QString chatApiKey = QStringLiteral("vendor/chat_api_key");
inline const QString chatTimeoutMs = QStringLiteral("vendor/chat_timeout_ms");
}  // namespace settingkeys

// The outcome of one completion request. Only `ok` carries an answer.
struct ChatAnswer {
    enum class Outcome {
        ok,
        notConfigured,  // no address or key: nothing was sent
        transport,      // refused, dropped, no status line
        timedOut,       // the time limit ended it
        cancelled,      // its owner went first
        status,         // a status other than 200
        badText,        // the body is not UTF-8
        badJson,        // not a JSON object, or no text at choices[0].message.content
    };
    Outcome outcome = Outcome::notConfigured;
    int status = 0;
    QString content;
    [[nodiscard]] bool ok() const { return outcome == Outcome::ok; }
};

class ChatCompletionClient {
  public:
    static inline const QString kPath =
        QStringLiteral("/openai/deployments/gpt-4o-mini/chat/completions");
    static inline const QString kApiVersion = QStringLiteral("2024-02-15-preview");
    static constexpr int kDefaultTimeoutMs = 15000;

    virtual ~ChatCompletionClient() = default;

    // Whether a request would be sent: the address and the key are set.
    [[nodiscard]] virtual bool configured() const;
    // Sends the prompt and the text; the future never fails. A request given `cancelWith` is
    // aborted when that object is destroyed.
    [[nodiscard]] virtual Future<ChatAnswer> complete(const QString& systemPrompt,
                                                      const QString& userText,
                                                      const QObject* cancelWith = nullptr);

    // The endpoint of the configured origin; none when it is not set, not an address, or
    // plain http to a host other than a loopback address.
    [[nodiscard]] static std::optional<QUrl> endpoint();
    [[nodiscard]] static int timeoutMs();
    // The request body: "messages" (the system, then the user message, each with one text
    // part), "temperature" 0, "top_p" 0.95, "max_tokens" 800, in this order.
    [[nodiscard]] static QByteArray requestBody(const QString& systemPrompt,
                                                const QString& userText);
    // The answer of a reply: status 200, strict UTF-8, a JSON object with a text at
    // choices[0].message.content.
    [[nodiscard]] static ChatAnswer answerOf(const HttpReply& reply);
};

inline const Provider<ChatCompletionClient> chatCompletionClientProvider{
    "chatCompletionClientProvider",
    [](ProviderScope&) { return std::make_unique<ChatCompletionClient>(); }};

}  // namespace korvane::vendor
