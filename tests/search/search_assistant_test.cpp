// The search assistant against the simulated chat service: the request as it arrives, the
// classifier's answers, its failures (each a plain search), the alternative and narrowing
// keywords, the empty-result view and its tap limit, and a log that holds none of it.

#include "search_model_fixture.h"

#include "search/search_assistant_rules.h"
#include "search/suggestion_card.h"
#include "vendor/chat_completion_client.h"

#include <QTcpServer>

using namespace korvane;
using namespace korvane::test;

namespace {

using vendorsim::kAlternativesMarker;
using vendorsim::kClassifierMarker;
using vendorsim::kNarrowingMarker;

QString u(const char* text) { return QString::fromUtf8(text); }

class SearchAssistantTest : public SearchModelTest {
  protected:
    bool historyHas(const QString& keyword) {
        for (const auto& h : store::SearchHistoryCollection(db()).fetchSearchHistory())
            if (h.keyword == keyword) return true;
        return false;
    }
    void submitAndSettle(SearchScreenModel& m, const QString& text) {
        m.submit(text);
        settle(m);
    }
    // Recordings whose titles hold `word`, `count` of them.
    void recordings(const QString& word, int count, int firstKey) {
        std::vector<store::Content> list;
        for (int i = 0; i < count; ++i) {
            store::Content c;
            c.key = QString::number(firstKey + i);
            c.title = word + QString::number(i);
            c.titleHalfWidth = c.title;
            c.start_time = kNow.addSecs(-3600 * (i + 1));
            list.push_back(c);
        }
        store::ContentCollection(db()).putAll(list);
        index().buildNow();
    }
    QString chatKey() const { return sim->scenario().chat.apiKey; }
    // The service answers every request for alternatives with an error.
    void failAlternatives() {
        vendorsim::ChatRule failing;
        failing.systemMarker = kAlternativesMarker;
        failing.status = 503;
        chatRules({failing});
    }
};

TEST_F(SearchAssistantTest, TheRequestAsItArrives) {
    fill(3);
    auto& m = open();
    ASSERT_TRUE(m.assistantEnabled());
    EXPECT_TRUE(m.shouldCallLLM(u("ドラマが見たい")));
    EXPECT_TRUE(m.shouldCallLLM(u("  ドラマが見たい ")));  // the memo of the trimmed text
    EXPECT_FALSE(m.shouldCallLLM(u("ドラマ")));
    EXPECT_FALSE(m.shouldCallLLM(u("　")));
    submitAndSettle(m, u("ドラマが見たい"));
    // The classifier's request first (then the plain search, finding nothing, asked for
    // alternatives).
    EXPECT_EQ(chatRequests(kClassifierMarker), 1);
    const QJsonArray requests = sim->chat().requests();
    ASSERT_GE(requests.size(), 1);
    const QJsonObject r = requests.at(0).toObject();
    EXPECT_EQ(r.value("method").toString(), "POST");
    EXPECT_EQ(r.value("path").toString(), "/chat/openai/deployments/gpt-4o-mini/chat/completions");
    EXPECT_EQ(r.value("query").toString(), "api-version=2024-02-15-preview");
    const QJsonObject headers = r.value("headers").toObject();
    EXPECT_EQ(headers.value("content-type").toString(), "application/json; charset=UTF-8");
    EXPECT_EQ(headers.value("api-key").toString(), "*** (84 characters)");
    // The body's keys in their order; the system prompt, then the user's text.
    const QString body = r.value("bodyText").toString();
    EXPECT_EQ(body.toUtf8(), vendor::ChatCompletionClient::requestBody(searchClassifierPrompt(),
                                                                       u("ドラマが見たい")));
    const qsizetype messages = body.indexOf("\"messages\":");
    const qsizetype temperature = body.indexOf("\"temperature\":0,");
    const qsizetype topP = body.indexOf("\"top_p\":0.95,");
    const qsizetype maxTokens = body.indexOf("\"max_tokens\":800}");
    EXPECT_EQ(messages, 1);
    EXPECT_LT(messages, temperature);
    EXPECT_LT(temperature, topP);
    EXPECT_LT(topP, maxTokens);
    const QJsonArray sent = r.value("body").toObject().value("messages").toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).toObject().value("role").toString(), "system");
    EXPECT_EQ(sent.at(1).toObject().value("role").toString(), "user");
    const QJsonObject part = sent.at(1).toObject().value("content").toArray().at(0).toObject();
    EXPECT_EQ(part.value("type").toString(), "text");
    EXPECT_EQ(part.value("text").toString(), u("ドラマが見たい"));
    // The simulator answered KeywordSearch: the text was searched as it is.
    EXPECT_EQ(m.keyword(), u("ドラマが見たい"));
    EXPECT_TRUE(historyHas(u("ドラマが見たい")));
    EXPECT_FALSE(m.isSearching());
}

TEST_F(SearchAssistantTest, TheClassifiersAnswers) {
    fill(3);
    auto& m = open();
    search(m, u("ニュース"));
    const std::vector<qint64> guide = ids(m.epgResults());
    const std::vector<qint64> channels = ids(m.channelResults());
    ASSERT_FALSE(guide.empty());

    // An hour or longer: the recordings of that length, in stored order; nothing else moves.
    submitAndSettle(m, u("1時間以上の番組を探して"));
    EXPECT_EQ(ids(m.contentResults()),
              store::search_index::idsOf(index().sqlDurationHits({3600, true})));
    EXPECT_EQ(m.contentResults().size(), 22u);
    EXPECT_EQ(ids(m.epgResults()), guide);
    EXPECT_EQ(m.keyword(), u("ニュース"));
    EXPECT_FALSE(historyHas(u("1時間以上の番組を探して")));
    EXPECT_FALSE(m.isSearching());

    struct Case {
        const char* answer;
        const char* text;
        bool plainSearch;
        std::size_t recordings;  // after a length answer
    };
    const Case cases[] = {
        {"MaximumDurationSearch 1800", "30分以内の番組を教えて", false, 8},
        {"MinimumDurationSearch 7200", "2時間以上を教えて", false, 7},
        {"GenreSearch ドラマ", "ドラマを教えて", true, 0},
        {"BroadcasTypeSearch BS", "BSを教えて", true, 0},
        {"Unclassifiable", "なんでもいいから教えて", true, 0},
        {"MinimumDurationSearch", "長いのを教えて", true, 0},
        {"MinimumDurationSearch たくさん", "長い番組を教えて", true, 0},
        {"MinimumDurationSearch 99999999", "とても長いのを教えて", true, 0},
        {"KeywordSearch", "天気を教えて", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        chatRules({answer(kClassifierMarker, u(c.answer))});
        search(m, u("ニュース"));
        submitAndSettle(m, u(c.text));
        EXPECT_EQ(m.keyword() == u(c.text), c.plainSearch);
        EXPECT_EQ(historyHas(u(c.text)), c.plainSearch);
        if (!c.plainSearch) {
            EXPECT_EQ(m.contentResults().size(), c.recordings);
            EXPECT_EQ(ids(m.epgResults()), guide);
            EXPECT_EQ(ids(m.channelResults()), channels);
        }
        EXPECT_FALSE(m.isSearching());
    }
}

TEST_F(SearchAssistantTest, TheLiveRankingGivesAtMostFiveChannels) {
    saveChannels(12);
    setLists(channelMaps(12));
    saveRecordings();
    index().buildNow();
    QList<RankingInfo> tr;
    QList<RankingInfo> bscs;
    for (int c = 0; c < 12; ++c) {
        const FixtureService s = serviceOf(c);
        dovur::v1::VideoEPGInfo epg;
        epg.mutable_stream()->set_krserviceid(static_cast<uint32_t>(s.serviceId));
        const RankingInfo row{{"epgInfo", QVariant::fromValue(epg)},
                              {"waveSource", s.waveType == 1 ? 0 : 1},
                              {"count", qint64(100 * ((c * 5) % 12 + 1))}};
        (s.waveType == 1 ? tr : bscs).push_back(row);
    }
    // A row of a service no list has is skipped.
    dovur::v1::VideoEPGInfo stray;
    stray.mutable_stream()->set_krserviceid(4242);
    bscs.push_back({{"epgInfo", QVariant::fromValue(stray)}, {"waveSource", 1}, {"count", 99999}});
    scope->read(dovPresentProgramsUnifiedRankingProvider)
        .set({{kRankingTrKey, tr}, {kRankingBsCsKey, bscs}});
    auto& m = open();
    search(m, u("ニュース"));
    submitAndSettle(m, u("人気の番組が見たい"));
    // The counts 100 * ((c * 5) % 12 + 1): the highest five are c = 7, 2, 9, 4, 11.
    std::vector<qint64> services;
    for (const auto& c : m.channelResults()) services.push_back(c.service_id);
    EXPECT_EQ(services, (std::vector<qint64>{1031, 1026, 1033, 1028, 1035}));
    EXPECT_EQ(m.liveRankings().size(), 5);
    EXPECT_TRUE(m.epgResults().empty());
    EXPECT_TRUE(m.contentResults().empty());
    EXPECT_EQ(m.keyword(), u("ニュース"));
    EXPECT_FALSE(m.isSearching());
    EXPECT_EQ(m.keysWithResults().size(), 5);
}

TEST_F(SearchAssistantTest, AFailingClassifierSearchesPlainly) {
    fill(3);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const auto status = [&](int code, const QByteArray& body) {
        vendorsim::ChatRule r;
        r.systemMarker = kClassifierMarker;
        r.status = code;
        r.body = body;
        chatRules({r});
    };
    const auto fault = [&](bool hang, bool drop, int delayMs) {
        vendorsim::SimFault f;
        f.path = u("/chat/openai/deployments/gpt-4o-mini/chat/completions");
        f.hang = hang;
        f.drop = drop;
        f.delayMs = delayMs;
        sim->addFault(f);
    };
    const Case cases[] = {
        {"refused",
         [&] {
             configure({{"vendor/chat_base",
                         QStringLiteral("http://127.0.0.1:%1/chat").arg(closedPort)}});
         }},
        {"slow past the limit", [&] { fault(false, false, 4000); }},
        {"hung", [&] { fault(true, false, 0); }},
        {"dropped", [&] { fault(false, true, 0); }},
        {"another status", [&] { status(500, R"({"error":{"code":"500"}})"); }},
        {"a status without a body", [&] { status(204, ""); }},
        {"a wrong key",
         [&] {
             configure({{"vendor/chat_api_key", "wrong"}});
         }},
        {"not JSON", [&] { status(200, "KeywordSearch"); }},
        {"no choices", [&] { status(200, R"({"id":"x","object":"chat.completion"})"); }},
        {"no content", [&] { status(200, R"({"choices":[{"message":{"role":"assistant"}}]})"); }},
        {"content not a text", [&] { status(200, R"({"choices":[{"message":{"content":5}}]})"); }},
        {"invalid UTF-8",
         [&] {
             status(200, QByteArray(R"({"choices":[{"message":{"content":"LiveRankingSearch)") +
                             "\xff\xfe" + "\"}}]}");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        sim->scenario().chat = vendorsim::defaultChatScenario();
        configure();
        c.arrange();
        auto& m = open();
        const QString text = u("番組を教えて") + QString::number(++n);
        submitAndSettle(m, text);
        EXPECT_EQ(m.keyword(), text);
        EXPECT_TRUE(historyHas(text));
        EXPECT_FALSE(m.isSearching());
        EXPECT_TRUE(m.alternateKeywords().isEmpty());
    }
}

// A service that keeps failing is asked for alternatives once and once more per keyword,
// however often the empty view is drawn.
TEST_F(SearchAssistantTest, AtMostTwoAlternativeRequestsPerKeyword) {
    fill(3);
    failAlternatives();
    auto& m = open();
    search(m, u("存在しない"), true);
    EXPECT_EQ(chatRequests(kAlternativesMarker), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(m.suggestView().visible);
        settle(m);
    }
    EXPECT_EQ(chatRequests(kAlternativesMarker), 2);
    EXPECT_FALSE(m.isSearching());
    // Another keyword has its own two.
    search(m, u("見当たらない"), true);
    for (int i = 0; i < 3; ++i) {
        (void)m.suggestView();
        settle(m);
    }
    EXPECT_EQ(chatRequests(kAlternativesMarker), 4);

    // Replies without a usable word give no buttons and count as tries.
    chatRules({answer(kAlternativesMarker, u(",,")), answer(kAlternativesMarker, u(""))});
    search(m, u("どこにもない"), true);
    (void)m.suggestView();
    settle(m);
    EXPECT_EQ(chatRequests(kAlternativesMarker), 6);
    EXPECT_TRUE(m.alternateKeywords().isEmpty());
    EXPECT_FALSE(m.suggestView().visible);
    settle(m);
    EXPECT_EQ(chatRequests(kAlternativesMarker), 6);
}

// A history entry asks for alternatives only while no filter is set.
TEST_F(SearchAssistantTest, AHistoryEntryAsksForAlternativesOnlyWithoutAFilter) {
    fill(3);
    failAlternatives();
    auto& m = open();
    m.setContentGenre(3);
    settle(m);
    ASSERT_FALSE(m.noFilterSet());
    (void)m.searchHistoryEntry(u("存在しない"));
    settle(m);
    EXPECT_EQ(chatRequests(kAlternativesMarker), 0);
    m.setContentGenre(-1);
    settle(m);
    ASSERT_TRUE(m.noFilterSet());
    (void)m.searchHistoryEntry(u("見当たらない"));
    settle(m);
    EXPECT_EQ(chatRequests(kAlternativesMarker), 1);
}

// The alternatives' buttons; from the fourth tap without a hit the card gives up; a search
// with a hit starts the count again.
TEST_F(SearchAssistantTest, TheFourthTapShowsTheLimitCard) {
    fill(3);
    chatRules({answer(kAlternativesMarker, u("説明です[出力キーワード]無い一,無い二, 無い 三"))});
    auto& m = open();
    search(m, u("存在しない"), true);
    SuggestionView view = m.suggestView();
    ASSERT_TRUE(view.visible);
    EXPECT_FALSE(view.limitOver);
    EXPECT_EQ(view.keywords, (QStringList{u("無い一"), u("無い二"), u(" 無い 三")}));
    for (int tap = 1; tap <= 4; ++tap) {
        m.alternativeKeywordTapped(view.keywords.at((tap - 1) % 3));
        settle(m);
        view = m.suggestView();
        EXPECT_EQ(m.aiSuggestionLimitCounter(), tap);
        EXPECT_TRUE(view.visible);
        EXPECT_EQ(view.limitOver, tap == 4) << tap;
        EXPECT_EQ(view.keywords.isEmpty(), tap == 4) << tap;
    }
    SuggestionCard card(view.limitOver, false);
    EXPECT_EQ(card.message(), u("番組が見つかりませんでした、別のキーワードを入力してください"));
    EXPECT_EQ(SuggestionCard(false, false).message(),
              u("番組が見つかりませんでした。\nほかの検索ワードを参考にしてみませんか？"));
    search(m, u("ニュース"));
    EXPECT_EQ(m.aiSuggestionLimitCounter(), 0);
    EXPECT_FALSE(m.suggestView().visible);  // there are results

    // A filter set: nothing shows and nothing is asked.
    const int asked = chatRequests(kAlternativesMarker);
    m.setContentGenre(7);
    settle(m);
    (void)m.updateTextKeyword(u("別の存在しない"), m.requestTracker().begin());
    settle(m);
    EXPECT_FALSE(m.suggestView().visible);
    settle(m);
    EXPECT_EQ(chatRequests(kAlternativesMarker), asked);
}

// Exactly 10 hits ask for no narrowing words; 11 do. The next run empties them.
TEST_F(SearchAssistantTest, NarrowingWordsFromElevenHits) {
    recordings(u("テン"), 10, 100);
    recordings(u("イレブン"), 11, 200);
    auto& m = open();
    search(m, u("テン"));
    EXPECT_EQ(m.recordedCount(), 10u);
    EXPECT_EQ(chatRequests(kNarrowingMarker), 0);
    search(m, u("イレブン"));
    EXPECT_EQ(m.recordedCount(), 11u);
    EXPECT_EQ(chatRequests(kNarrowingMarker), 1);
    EXPECT_EQ(m.additionalKeywords(), (QStringList{u("天気"), u("スポーツ"), u("経済")}));
    // An empty keyword never asks.
    search(m, u(""));
    EXPECT_TRUE(m.additionalKeywords().isEmpty());
    EXPECT_EQ(chatRequests(kNarrowingMarker), 1);
    // Ideographic spaces are a keyword: many hits ask.
    search(m, u("　　"));
    EXPECT_EQ(chatRequests(kNarrowingMarker), 2);
    // A failing service leaves the words as they were.
    vendorsim::ChatRule failing;
    failing.systemMarker = kNarrowingMarker;
    failing.status = 500;
    chatRules({failing});
    search(m, u("イレブン"));
    EXPECT_TRUE(m.additionalKeywords().isEmpty());
}

// A slow classifier's answer arrives after a newer submit: it changes nothing.
TEST_F(SearchAssistantTest, ASlowAnswerAfterANewerSubmitIsDropped) {
    fill(3);
    chatRules({answer(kClassifierMarker, u("KeywordSearch"), u("ドラマ")),
               answer(kClassifierMarker, u("MinimumDurationSearch 3600"), u("時間"))},
              400);
    auto& m = open();
    m.submit(u("ドラマが見たい"));
    m.submit(u("ニュース"));
    settle(m);
    EXPECT_EQ(m.keyword(), u("ニュース"));
    EXPECT_FALSE(historyHas(u("ドラマが見たい")));
    const auto contents = ids(m.contentResults());
    m.submit(u("1時間以上の番組を探して"));
    m.submit(u("ニュース"));
    settle(m);
    EXPECT_EQ(ids(m.contentResults()), contents);
    EXPECT_FALSE(m.isSearching());
}

// Without the key the assistant is off: every text is searched as it is, nothing is sent.
// A plain-http address that is not a loopback one is refused the same way.
TEST_F(SearchAssistantTest, WithoutAKeyNothingIsSent) {
    fill(3);
    for (const QJsonObject& settings :
         {QJsonObject{{"vendor/chat_api_key", ""}},
          QJsonObject{{"vendor/chat_base", "http://192.0.2.1/chat"}}}) {
        configure(settings);
        auto& m = open();
        EXPECT_FALSE(m.assistantEnabled());
        EXPECT_FALSE(m.shouldCallLLM(u("ドラマが見たい")));
        submitAndSettle(m, u("ドラマが見たい"));
        EXPECT_EQ(m.keyword(), u("ドラマが見たい"));
        search(m, u("存在しない"), true);
        EXPECT_FALSE(m.suggestView().visible);
        settle(m);
        search(m, u("ニュース"));
    }
    EXPECT_TRUE(sim->chat().requests().isEmpty());
    EXPECT_TRUE(appLog().contains("vendor/chat_base must be https"));
}

// A request still out when the screen closes is cancelled, and its answer shows nowhere.
TEST_F(SearchAssistantTest, ClosingCancelsWhatIsOut) {
    fill(3);
    chatRules({answer(kClassifierMarker, u("KeywordSearch"))}, 5000);
    auto& m = open();
    m.submit(u("ドラマが見たい"));
    ASSERT_TRUE(waitUntil([&] { return !sim->chat().requests().isEmpty(); }));
    models.clear();
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(historyHas(u("ドラマが見たい")));
    EXPECT_FALSE(appLog().contains("search assistant: no answer"));
}

// Nothing of the key, the texts, the prompts or the answers reaches the log.
TEST_F(SearchAssistantTest, TheLogHoldsNoneOfIt) {
    fill(3);
    auto& m = open();
    submitAndSettle(m, u("ドラマが見たい"));
    submitAndSettle(m, u("人気の番組が見たい"));
    submitAndSettle(m, u("1時間以上の番組を探して"));
    search(m, u("存在しない言葉"), true);
    (void)m.suggestView();
    settle(m);
    search(m, u("ニュース"));
    vendorsim::ChatRule failing;
    failing.systemMarker = kClassifierMarker;
    failing.status = 500;
    failing.body = "secret reply body";
    chatRules({failing});
    submitAndSettle(m, u("失敗を教えて"));
    const QString log = appLog();
    EXPECT_FALSE(log.isEmpty());
    for (const QString& secret :
         {chatKey(), u("ドラマが見たい"), u("人気の番組"), u("1時間以上"), u("存在しない言葉"),
          u("ニュース"), u("失敗を教えて"), u("LiveRankingSearch"), u("MinimumDurationSearch"),
          u("[出力キーワード]"), u("天気,スポーツ"), u("secret reply body"),
          searchClassifierPrompt().left(30)})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

}  // namespace
