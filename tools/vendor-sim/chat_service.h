#pragma once

#include "sim_http_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace korvane::vendorsim {

struct SimCall;

// One answer rule of the chat service: it takes a request whose system prompt holds
// `systemMarker` and whose user text holds `userContains` (an empty one holds anywhere).
// It answers `content` in the full completion shape, or, with `status`, that status with
// `body` (raw text) or `base64` (bytes that need not be UTF-8).
struct ChatRule {
    QString systemMarker;
    QString userContains;
    std::optional<QString> content;
    std::optional<int> status;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// The chat service's block of the scenario.
struct ChatScenario {
    QString apiKey;   // wanted in "api-key"
    int delayMs = 0;  // every answer comes this late (a slow service)
    QList<ChatRule> rules;
};

// The search assistant's prompts carry these markers (the classifier's command section, the
// alternative keywords' output label, the narrowing request's "絞り込").
inline const QString kClassifierMarker = QStringLiteral("[コマンド]");
inline const QString kAlternativesMarker = QStringLiteral("[出力キーワード]");
inline const QString kNarrowingMarker = QStringLiteral("絞り込");

// The default block: "人気" is the live ranking, "1時間以上" an hour or longer, any other
// text a keyword search; alternatives and narrowing words for any keyword.
[[nodiscard]] ChatScenario defaultChatScenario();
bool chatScenarioFromJson(const QJsonObject& json, ChatScenario* out, QString* error);
[[nodiscard]] QJsonObject chatScenarioToJson(const ChatScenario& s);

// "/chat/openai/deployments/gpt-4o-mini/chat/completions?api-version=2024-02-15-preview":
// POST of {"messages": [system, user], ...}; wants the key in "api-key" and the content type
// "application/json; charset=UTF-8". Control: GET|POST /chat (the block), GET
// /chat/requests (what arrived, the key masked).
class ChatService final {
  public:
    static inline const QString kPrefix = QStringLiteral("/chat");
    static inline const QString kName = QStringLiteral("chat");

    explicit ChatService(ChatScenario* scenario) : _scenario(scenario) {}
    SimResponse serve(const SimRequest& request, SimCall& call);
    [[nodiscard]] std::optional<SimResponse> control(const SimRequest& request);
    void addSettings(const QString& base, QJsonObject* settings) const;
    void reset();

    // The requests as received: method, path, query, headers (the key masked) and body.
    [[nodiscard]] QJsonArray requests() const { return _requests; }

  private:
    ChatScenario* _scenario;
    QJsonArray _requests;
    int _answered = 0;
};

}  // namespace korvane::vendorsim
