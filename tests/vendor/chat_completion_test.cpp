// The chat-completion client and the simulated chat service: the address rules, the
// answer of each kind of reply, the service's scenario block and its control requests.

#include "vendor/chat_completion_client.h"
#include "vendor_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace korvane;
using namespace korvane::test;
using namespace korvane::vendor;

namespace {

// The control interface listens on a port of its own, apart from the address the client talks to.
// path has to begin with a slash, as it is put straight after the port.
QUrl control(const vendorsim::VendorSim& sim, const QString& path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(sim.controlPort()).arg(path));
}

class ChatCompletionTest : public VendorFixture {};

// https is accepted for a remote host, plain http for the three loopback spellings, and ftp is
// refused even on loopback. A path in the base is kept in front of the deployment path, and a
// slash at the end of the base is not doubled.
TEST_F(ChatCompletionTest, TheAddressMustBeHttpsOrLoopback) {
    struct Case {
        const char* base;
        const char* endpoint;  // empty: refused
    };
    const Case cases[] = {
        {"https://example.openai.azure.com",
         "https://example.openai.azure.com/openai/deployments/gpt-4o-mini/chat/completions"
         "?api-version=2024-02-15-preview"},
        {"https://example.openai.azure.com/",
         "https://example.openai.azure.com/openai/deployments/gpt-4o-mini/chat/completions"
         "?api-version=2024-02-15-preview"},
        {"http://127.0.0.1:9/chat",
         "http://127.0.0.1:9/chat/openai/deployments/gpt-4o-mini/chat/completions"
         "?api-version=2024-02-15-preview"},
        {"http://localhost:9",
         "http://localhost:9/openai/deployments/gpt-4o-mini/chat/completions"
         "?api-version=2024-02-15-preview"},
        {"http://[::1]:9",
         "http://[::1]:9/openai/deployments/gpt-4o-mini/chat/completions"
         "?api-version=2024-02-15-preview"},
        {"http://192.0.2.1/chat", ""},
        {"ftp://127.0.0.1/chat", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        configure({{"vendor/chat_base", c.base}});
        const auto url = ChatCompletionClient::endpoint();
        // A refused address comes back without a value; turning that into QString() lets accepted
        // and refused rows share one comparison.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromUtf8(c.endpoint)) << c.base;
    }
    configure({{"vendor/chat_api_key", ""}});
    EXPECT_FALSE(ChatCompletionClient().configured());
    configure();
    EXPECT_TRUE(ChatCompletionClient().configured());
    EXPECT_EQ(ChatCompletionClient::timeoutMs(), 15000);
    configure({{"vendor/chat_timeout_ms", "2500"}});
    EXPECT_EQ(ChatCompletionClient::timeoutMs(), 2500);
    // A negative limit falls back to the default of 15000 ms; it is neither used as it is nor cut
    // to zero.
    configure({{"vendor/chat_timeout_ms", "-3"}});
    EXPECT_EQ(ChatCompletionClient::timeoutMs(), 15000);
}

// answerOf() sorts a finished reply without any network. The rows fix which check wins: a 429
// whose body is valid JSON without choices is a status error, not badJson, and a 201 is refused
// although its body holds a proper answer.
TEST_F(ChatCompletionTest, EachKindOfReply) {
    struct Case {
        const char* name;
        HttpReply reply;
        ChatAnswer::Outcome outcome;
        const char* content;
    };
    // Builds a reply that did arrive, so its outcome depends on status and body alone.
    const auto reply = [](int status, const QByteArray& body) {
        HttpReply r;
        r.transportOk = true;
        r.status = status;
        r.body = body;
        return r;
    };
    // Left as constructed, which counts as a transport failure. The next two also lack
    // transportOk, but their own flag takes precedence and gives a more exact outcome.
    HttpReply refused;
    HttpReply late;
    late.timedOut = true;
    HttpReply gone;
    gone.cancelled = true;
    // The byte 0xFF cannot occur in UTF-8, so that row must end as badText before the JSON is
    // looked at. A content that is a number is not converted to text but refused as badJson.
    const Case cases[] = {
        {"an answer", reply(200, R"({"choices":[{"message":{"content":"KeywordSearch"}}]})"),
         ChatAnswer::Outcome::ok, "KeywordSearch"},
        {"an empty answer", reply(200, R"({"choices":[{"message":{"content":""}}]})"),
         ChatAnswer::Outcome::ok, ""},
        {"UTF-8", reply(200, "{\"choices\":[{\"message\":{\"content\":\"天気\"}}]}"),
         ChatAnswer::Outcome::ok, "天気"},
        {"no status line", refused, ChatAnswer::Outcome::transport, ""},
        {"out of time", late, ChatAnswer::Outcome::timedOut, ""},
        {"its owner went", gone, ChatAnswer::Outcome::cancelled, ""},
        {"201", reply(201, R"({"choices":[{"message":{"content":"x"}}]})"),
         ChatAnswer::Outcome::status, ""},
        {"429", reply(429, "{}"), ChatAnswer::Outcome::status, ""},
        {"invalid UTF-8", reply(200, "{\"choices\":[{\"message\":{\"content\":\"\xff\"}}]}"),
         ChatAnswer::Outcome::badText, ""},
        {"not JSON", reply(200, "KeywordSearch"), ChatAnswer::Outcome::badJson, ""},
        {"an array", reply(200, "[]"), ChatAnswer::Outcome::badJson, ""},
        {"no choices", reply(200, "{}"), ChatAnswer::Outcome::badJson, ""},
        {"no message", reply(200, R"({"choices":[{}]})"), ChatAnswer::Outcome::badJson, ""},
        {"a number", reply(200, R"({"choices":[{"message":{"content":3}}]})"),
         ChatAnswer::Outcome::badJson, ""},
    };
    for (const Case& c : cases) {
        const ChatAnswer a = ChatCompletionClient::answerOf(c.reply);
        EXPECT_EQ(a.outcome, c.outcome) << c.name;
        // Checked for failures too: they must leave the content empty, so that no part of a
        // refused body passes for an answer.
        EXPECT_EQ(a.content, QString::fromUtf8(c.content)) << c.name;
    }
}

// One conversation with the simulated service, whose later checks count and search the requests
// made earlier, so adding or moving an ask() changes the expected numbers below.
TEST_F(ChatCompletionTest, TheServiceAnswersByItsRules) {
    ChatCompletionClient client;
    // Waits for the reply before returning, so the requests reach the service in the order
    // written.
    const auto ask = [&](const char* system, const char* user) {
        return await(client.complete(QString::fromUtf8(system), QString::fromUtf8(user)));
    };
    EXPECT_EQ(ask("[コマンド] ...", "人気の番組が見たい").content, "LiveRankingSearch");
    // The service turns the hour of the question into seconds: 1 * 3600.
    EXPECT_EQ(ask("[コマンド] ...", "1時間以上の番組").content, "MinimumDurationSearch 3600");
    EXPECT_EQ(ask("[コマンド] ...", "ドラマ").content, "KeywordSearch");
    EXPECT_TRUE(ask("... [出力キーワード] ...", "x").content.startsWith("[出力キーワード]"));
    EXPECT_FALSE(ask("絞り込み", "x").content.isEmpty());
    // A system prompt that none of the rules covers is answered with 400, which the client reports
    // as a status error carrying that number.
    const ChatAnswer none = ask("another prompt", "x");
    EXPECT_EQ(none.outcome, ChatAnswer::Outcome::status);
    EXPECT_EQ(none.status, 400);

    // The control interface: the block, replaced; the requests with the key masked.
    const HttpReply block = await(httpGet(control(*sim, "/chat")));
    const QJsonObject json = QJsonDocument::fromJson(block.body).object();
    // The length returns in the masked header below, which gives the number of characters in place
    // of the key.
    EXPECT_EQ(json.value("apiKey").toString().size(), 84);
    EXPECT_EQ(json.value("rules").toArray().size(), 5);
    const QByteArray rules =
        R"({"delayMs":0,"rules":[{"systemMarker":"","content":"KeywordSearch"},)"
        R"({"systemMarker":"x","status":503,"body":"busy"}]})";
    // The posted rules replace the block at once, as the next question shows.
    EXPECT_EQ(await(httpPost(control(*sim, "/chat"), {}, rules)).status, 200);
    EXPECT_EQ(ask("any", "x").content, "KeywordSearch");
    // 9 is not a usable HTTP status, so the control interface refuses the block with 400.
    EXPECT_EQ(await(httpPost(control(*sim, "/chat"), {}, R"({"rules":[{"status":9}]})")).status,
              400);
    const QJsonArray requests =
        QJsonDocument::fromJson(await(httpGet(control(*sim, "/chat/requests"))).body).array();
    // Six questions before the rules were replaced and one after. The one answered with 400
    // counts, requests to the control port do not, and replacing the rules does not clear the
    // list.
    ASSERT_EQ(requests.size(), 7);
    const QJsonObject headers = requests.at(0).toObject().value("headers").toObject();
    EXPECT_EQ(headers.value("api-key").toString(), "*** (84 characters)");
    // The key to search for comes from the block read earlier, which shows it unmasked. The whole
    // list is searched, not just the header checked above.
    EXPECT_FALSE(
        QJsonDocument(requests).toJson().contains(json.value("apiKey").toString().toUtf8()));
    // The call log masks it too, and the ready line names both settings.
    EXPECT_FALSE(QJsonDocument(sim->callsJson())
                     .toJson()
                     .contains(json.value("apiKey").toString().toUtf8()));
    // The ready line is JSON whose settings object gives the values a client needs to reach this
    // service.
    const QJsonObject settings =
        QJsonDocument::fromJson(sim->readyLine()).object().value("settings").toObject();
    EXPECT_EQ(settings.value("vendor/chat_base").toString(), sim->baseUrl() + "/chat");
    // The posted block had no apiKey, and the key is still the one read before it.
    EXPECT_EQ(settings.value("vendor/chat_api_key").toString(), json.value("apiKey").toString());

    // The key and the content type are checked.
    configure({{"vendor/chat_api_key", "wrong"}});
    // The client was made before the setting changed and still sends the new key, so it reads the
    // key for each request rather than keeping the first one.
    EXPECT_EQ(ask("any", "x").status, 401);
}

// Reads a chat block, writes it out and reads it again, so a field lost by either direction shows
// up as a difference.
TEST_F(ChatCompletionTest, TheScenarioBlockReadsAndWrites) {
    vendorsim::VendorScenario s;
    QString error;
    // A body that is not valid UTF-8 cannot stand in a JSON string, so a rule may give it as
    // base64. The four characters here hold the single byte 0xFF.
    const QByteArray file = R"({"chat":{"apiKey":"k","delayMs":20,"rules":[
        {"systemMarker":"[コマンド]","userContains":"人気","content":"LiveRankingSearch"},
        {"systemMarker":"","status":200,"base64":"/w=="}]}})";
    ASSERT_TRUE(
        vendorsim::vendorScenarioFromJson(file, QDateTime::currentDateTimeUtc(), &s, &error))
        << error.toStdString();
    EXPECT_EQ(s.chat.apiKey, "k");
    EXPECT_EQ(s.chat.delayMs, 20);
    ASSERT_EQ(s.chat.rules.size(), 2);
    EXPECT_EQ(s.chat.rules[1].body, QByteArray("\xff"));
    vendorsim::VendorScenario again;
    // The writer has to choose base64 again for the second rule; written as plain text the byte
    // would come back changed.
    ASSERT_TRUE(vendorsim::vendorScenarioFromJson(vendorsim::vendorScenarioToJson(s),
                                                  QDateTime::currentDateTimeUtc(), &again, &error));
    EXPECT_EQ(again.chat.rules[1].body, QByteArray("\xff"));
    EXPECT_EQ(again.chat.rules[0].content, s.chat.rules[0].content);
    // A rule that says when it applies but not what to answer is refused, and the error names it
    // by its index in the list, counted from 0.
    EXPECT_FALSE(vendorsim::vendorScenarioFromJson(R"({"chat":{"rules":[{"systemMarker":"x"}]}})",
                                                   QDateTime::currentDateTimeUtc(), &s, &error));
    EXPECT_TRUE(error.contains("chat.rules[0]"));
}

}  // namespace
