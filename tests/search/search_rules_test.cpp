// The search screen's plain rules: which texts go to the assistant, how its answers are
// read, the programme date text in Japan time, the request ids.

#include "search/search_assistant_rules.h"
#include "search/search_request_tracker.h"
#include "search/search_row_helpers.h"
#include "search/search_text.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane::search;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(SearchRules, WhichTextsGoToTheAssistant) {
    struct Case {
        const char* text;
        bool asks;
    };
    const Case cases[] = {
        // Empty texts never ask.
        {"", false},
        {"   ", false},
        {"\xe3\x80\x80\xe3\x80\x80", false},  // two ideographic spaces
        // Plain keywords of the character class without one of the endings.
        {"ドラマ", false},
        {"ニュース 天気", false},
        {"たいやき", false},
        {"MINATO 2024", false},
        {"あいうえおかきくけこさしすせそたちつてと", false},  // 20 units
        // The 13 patterns, anywhere, or at the end where anchored.
        {"ドラマを教えて", true},
        {"教え", true},
        {"結果が知りたい", true},
        {"ドラマが見たい", true},
        {"録画を再生", true},
        {"番組検索", true},
        {"探し物", true},
        {"番組ください", true},
        {"録画お願いします", true},
        {"録画してほしい", true},
        {"旅に行きたい", true},
        {"録画できますか", true},
        {"放送でしょうか", true},
        {"ドラマですか", true},
        {"あるか??", true},
        // Question words and marks.
        {"なにがある", true},
        {"いつ放送", true},
        {"どこで", true},
        {"誰が出る", true},
        {"どうなの", true},
        {"なぜ", true},
        {"なんで", true},
        {"ニュース？", true},
        {"ニュース?", true},
        // Connectives and punctuation.
        {"東京、大阪", true},
        {"終わり。", true},
        {"東京から", true},
        {"雨なので", true},
        {"そして", true},
        {"けど", true},
        {"しかし", true},
        // Four pieces, or more than 20 units.
        {"a b c d", true},
        {"ニュース　天気　明日　東京", true},
        {"a\xc2\xa0"
         "b\xc2\xa0"
         "c\xc2\xa0"
         "d",
         true},  // no-break spaces split too
        {"a b c", false},
        {"あいうえおかきくけこさしすせそたちつてとな", true},  // 21 units
        // Endings of a plain text.
        {"映画して", true},
        {"時計ほしい", true},
        {"番組ありますか", true},
        // Unicode white space belongs to the plain class: an em space keeps a text plain.
        {"ニュース\xe2\x80\x83天気", false},
        // Characters outside the class.
        {"ＡＢＣ", true},
        {"abc!", true},
        {"50%", true},
        {"\xf0\xa0\xae\xb7野家", true},  // an ideograph beyond the basic plane
    };
    for (const Case& c : cases) EXPECT_EQ(evaluateNeedLLM(u(c.text)), c.asks) << c.text;
}

TEST(SearchRules, ClassifierAnswersAreReadStrictly) {
    struct Case {
        const char* answer;
        SearchCommand command;
        qint64 seconds;
    };
    const Case cases[] = {
        {"KeywordSearch", SearchCommand::keywordSearch, 0},
        {"KeywordSearch\nMinimumDurationSearch 3600", SearchCommand::keywordSearch, 0},
        {"  KeywordSearch  ", SearchCommand::keywordSearch, 0},
        {"LiveRankingSearch", SearchCommand::liveRankingSearch, 0},
        {"LiveRankingSearch\r\n", SearchCommand::liveRankingSearch, 0},
        {"MinimumDurationSearch 3600", SearchCommand::minimumDurationSearch, 3600},
        {"MaximumDurationSearch 1800", SearchCommand::maximumDurationSearch, 1800},
        {"MinimumDurationSearch 0", SearchCommand::minimumDurationSearch, 0},
        {"MinimumDurationSearch 10000000", SearchCommand::minimumDurationSearch, 10000000},
        {"MinimumDurationSearch 00003600", SearchCommand::minimumDurationSearch, 3600},
        {"MinimumDurationSearch 3600 seconds", SearchCommand::minimumDurationSearch, 3600},
        // Unusable arguments: the plain search.
        {"MinimumDurationSearch", SearchCommand::other, 0},
        {"MinimumDurationSearch abc", SearchCommand::other, 0},
        {"MinimumDurationSearch -5", SearchCommand::other, 0},
        {"MinimumDurationSearch 3600.5", SearchCommand::other, 0},
        {"MinimumDurationSearch 10000001", SearchCommand::other, 0},
        {"MinimumDurationSearch 999999999999999999999", SearchCommand::other, 0},
        {"MinimumDurationSearch  3600", SearchCommand::other, 0},
        {"MinimumDurationSearch ３６００", SearchCommand::other, 0},
        // Not exactly a command.
        {"minimumDurationSearch 3600", SearchCommand::other, 0},
        {"KeywordSearchX", SearchCommand::other, 0},
        {"LiveRankingSearchToday", SearchCommand::other, 0},
        {"GenreSearch ドラマ", SearchCommand::other, 0},
        {"BroadcasTypeSearch BS", SearchCommand::other, 0},
        {"Unclassifiable", SearchCommand::other, 0},
        {"", SearchCommand::other, 0},
        {"Sure!\nKeywordSearch", SearchCommand::other, 0},
    };
    for (const Case& c : cases) {
        const ClassifierAnswer a = readClassifierAnswer(u(c.answer));
        EXPECT_EQ(a.command, c.command) << c.answer;
        EXPECT_EQ(a.seconds, c.seconds) << c.answer;
    }
}

TEST(SearchRules, KeywordAnswersDropBlankPieces) {
    struct Case {
        const char* answer;
        QStringList alternatives;
        QStringList narrowing;
    };
    const Case cases[] = {
        {"[出力キーワード]天気,スポーツ",
         {"天気", "スポーツ"},
         {"[出力キーワード]天気", "スポーツ"}},
        {"天気,スポーツ", {"天気", "スポーツ"}, {"天気", "スポーツ"}},
        {"ここです[出力キーワード] 天気,,スポーツ ",
         {"天気", "スポーツ"},
         {"ここです[出力キーワード] 天気", "スポーツ "}},
        // A space after a comma stays in the word; inner spaces stay.
        {"天気, スポーツ中継", {"天気", " スポーツ中継"}, {"天気", " スポーツ中継"}},
        {"朝の ニュース", {"朝の ニュース"}, {"朝の ニュース"}},
        // Nothing usable: no buttons.
        {"", {}, {}},
        {",,", {}, {}},
        {" , 　,", {}, {}},
        {"[出力キーワード]", {}, {"[出力キーワード]"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAlternativeKeywords(u(c.answer)), c.alternatives) << c.answer;
        EXPECT_EQ(readAdditionalKeywords(u(c.answer)), c.narrowing) << c.answer;
    }
}

TEST(SearchRules, PromptsCarryTheirSections) {
    const QString& classifier = searchClassifierPrompt();
    for (const char* part : {"[コマンド]", "KeywordSearch", "BroadcasTypeSearch", "GenreSearch",
                             "MinimumDurationSearch", "MaximumDurationSearch", "LiveRankingSearch",
                             "Unclassifiable", "[検索内容]", "[放送波リスト]", "NO_BROADCST_TYPE",
                             "[ジャンルリスト]", "NO_GENRE", "[番組長]", "[出力形式]", "[手順]"})
        EXPECT_TRUE(classifier.contains(u(part))) << part;
    EXPECT_TRUE(alternativeKeywordsPrompt().contains(u("[出力キーワード]")));
    EXPECT_TRUE(alternativeKeywordsPrompt().contains(u("^[^ ,]+(,[^ ,]+)*$")));
    EXPECT_FALSE(narrowingKeywordsPrompt().contains(u("[出力キーワード]")));
    EXPECT_TRUE(narrowingKeywordsPrompt().contains(u("絞り込")));
    // Each prompt is told apart by its own marker.
    EXPECT_FALSE(alternativeKeywordsPrompt().contains(u("[コマンド]")));
    EXPECT_FALSE(narrowingKeywordsPrompt().contains(u("[コマンド]")));
    EXPECT_FALSE(classifier.contains(u("[出力キーワード]")));
    EXPECT_FALSE(alternativeKeywordsPrompt().contains(u("絞り込")));
}

TEST(SearchRules, TextsTrimAndSplitOnUnicodeWhiteSpace) {
    EXPECT_EQ(trimmedText(u("\xe3\x80\x80 ドラマ\t\xc2\xa0")), u("ドラマ"));
    EXPECT_TRUE(isBlank(u("\xe3\x80\x80\xe3\x80\x80")));
    EXPECT_FALSE(isBlank(u("　a　")));
    EXPECT_EQ(splitOnWhiteSpace(u(" a\xe3\x80\x80\xe3\x80\x80"
                                  "b\xe2\x80\x83"
                                  "c ")),
              (QStringList{"a", "b", "c"}));
}

// Japan time whatever the machine's zone (the suite runs under TZ=UTC and TZ=Asia/Tokyo).
TEST(SearchRules, ProgrammeDatesAreInJapanTime) {
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        QDateTime start, end;
        const char* text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2025, 1, 5), QTime(0, 5), utc),
         QDateTime(QDate(2025, 1, 5), QTime(1, 30), utc), "1/5(日) 9:05〜10:30"},
        // The Japan date is a day after the UTC one.
        {QDateTime(QDate(2025, 1, 4), QTime(15, 30), utc),
         QDateTime(QDate(2025, 1, 4), QTime(16, 0), utc), "1/5(日) 0:30〜1:00"},
        {QDateTime(QDate(2024, 12, 31), QTime(14, 59), utc),
         QDateTime(QDate(2024, 12, 31), QTime(15, 9), utc), "12/31(火) 23:59〜0:09"},
        {QDateTime(QDate(2025, 10, 12), QTime(3, 0), utc),
         QDateTime(QDate(2025, 10, 12), QTime(4, 0), utc), "10/12(日) 12:00〜13:00"},
        // A time given in another zone is the same instant.
        {QDateTime(QDate(2025, 1, 5), QTime(9, 5), QTimeZone(9 * 3600)),
         QDateTime(QDate(2025, 1, 5), QTime(10, 30), QTimeZone(9 * 3600)), "1/5(日) 9:05〜10:30"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatStartAndEndDateTime(c.start, c.end), u(c.text));
    for (int d = 0; d < 7; ++d) {
        const QDateTime monday(QDate(2025, 1, 6).addDays(d), QTime(3, 0), utc);
        const char* names[] = {"月", "火", "水", "木", "金", "土", "日"};
        EXPECT_TRUE(formatStartAndEndDateTime(monday, monday).contains(u(names[d])));
    }
}

TEST(SearchRules, RequestIdsMakeEarlierOnesStale) {
    SearchRequestTracker tracker;
    EXPECT_EQ(tracker.latestId(), 0);
    const int a = tracker.begin();
    EXPECT_TRUE(tracker.isCurrent(a));
    const int b = tracker.begin();
    EXPECT_FALSE(tracker.isCurrent(a));
    EXPECT_TRUE(tracker.isCurrent(b));
    EXPECT_EQ(b, a + 1);
}

}  // namespace
