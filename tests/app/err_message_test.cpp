/*
 * Checks the table of error entries, the look-up by code and the parser that turns a failed API
 * reply into such a code. errList holds pointers to entries that exist once per process; getErr
 * returns a reference to the same objects, or the generic errUnknown for a code it does not know.
 * Because the entries are shared and their sub-code can be changed, a test that sets one has to
 * clear it again.
 */
#include "core/err_message.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace korvane;

TEST(ErrorTableTest, HoldsFiftyEightUniqueCodesInOrder) {
    const auto& list = errList();
    ASSERT_EQ(list.size(), 58u);
    EXPECT_EQ(list.front(), &errNone());
    EXPECT_EQ(list.back(), &errCasErrNotEnable());
    QSet<std::int64_t> codes;
    for (auto* e : list) codes.insert(e->code());
    EXPECT_EQ(codes.size(), 58);
    // Codes are 64-bit, so 0xFFFFFFFF is 4294967295 and not -1; errUnknown carries it but is kept
    // out of the list.
    EXPECT_FALSE(codes.contains(0xFFFFFFFF));
}

TEST(ErrorTableTest, LookupAndGenericEntry) {
    EXPECT_EQ(&getErr(0), &errNone());
    EXPECT_EQ(errNone().priority(), -1);
    EXPECT_EQ(&getErr(0xFFFFFFFF), &errUnknown());
    EXPECT_EQ(&getErr(0x12345678), &errUnknown());
    EXPECT_EQ(errUnknown().title(), QString("不明なエラー"));
    EXPECT_TRUE(errUnknown().detail().isEmpty());
    EXPECT_EQ(errUnknown().toString(), QString("不明なエラー(0xFFFFFFFF)"));
    EXPECT_EQ(&getErr(0x8002F021), &errRestartPlay());
    EXPECT_EQ(errRestartPlay().level(), ErrorLevel::restartImeediately);
    EXPECT_TRUE(errRestartPlay().title().isEmpty());
    EXPECT_EQ(getErr(0x9000000E).detail(), QString("視聴を再開してください(0xe)"));
    EXPECT_EQ(getErr(0x90000010).detail(),
              QString("ホーム画面に戻って、視聴を再開してください。(0x10)"));
    EXPECT_EQ(
        getErr(0x8002E220).detail(),
        QString("天候が悪いか、アンテナ線の接続状態に問題がある可能性があります。\nコード : E202"));
    // Same texts, different entries.
    EXPECT_EQ(errCasErrNotEnable().title(), errAribCasNotInsert().title());
    EXPECT_EQ(errCasErrNotEnable().detail(), errAribCasNotInsert().detail());
    EXPECT_NE(errCasErrNotEnable().kind(), errAribCasNotInsert().kind());
    EXPECT_NE(errCasErrNotEnable().level(), errAribCasNotInsert().level());
    EXPECT_FALSE(errCasErrNotEnable() == errAribCasNotInsert());
}

TEST(ErrorTableTest, SubCodeText) {
    ErrorMessageBase& e = getErr(0x9000FFFF);
    e.setSubCode(std::nullopt);
    EXPECT_TRUE(e.subCodeString().isEmpty());
    // The sub-code is shown in upper-case hexadecimal without padding: 65535 becomes FFFF and 5
    // stays 5.
    e.setSubCode(65535);
    EXPECT_EQ(e.subCodeString(), QString("エラーコード(FFFF)"));
    e.setSubCode(5);
    EXPECT_EQ(e.subCodeString(), QString("エラーコード(5)"));
    EXPECT_EQ(getErr(0x9000FFFF).subCode(), 5);  // the entry is shared
    e.setSubCode(std::nullopt);
}

// Status and text have to match together: "Conflict channel list" gives 0x9000FFFF with sub-code 5
// under 409 but the unknown code under 403. A JSON object whose error is absent, not a string or
// not recognised gives 0xFFFFFFFF, while a body that is no JSON object, be it an array, plain text
// or empty, gives 0x9000FFFF without a sub-code. Leading white space is accepted.
TEST(ErrorTableTest, ParseApiHttpErrors) {
    const struct {
        int status;
        const char* body;
        std::int64_t code;
        std::optional<int> sub;
    } cases[] = {
        {409, R"({"error":"Conflict channel list"})", 0x9000FFFF, 5},
        {403, R"({"error":"Conflict channel list"})", 0xFFFFFFFF, std::nullopt},
        {403, R"({"error":"Forbidden simulataneous connections"})", 0x90000004, std::nullopt},
        {403, R"({"error":"Forbidden unauthorized client access"})", 0x90000002, std::nullopt},
        {403, "  \n\t{\"error\":\"Forbidden prohibited channel access\"}", 0x90000001,
         std::nullopt},
        {500, R"({"error":"Forbidden prohibited channel access"})", 0xFFFFFFFF, std::nullopt},
        {403, R"({"error":"something else"})", 0xFFFFFFFF, std::nullopt},
        {403, R"({"error":403})", 0xFFFFFFFF, std::nullopt},
        {403, R"({"message":"x"})", 0xFFFFFFFF, std::nullopt},
        {403, R"(["error"])", 0x9000FFFF, std::nullopt},
        {403, "Forbidden", 0x9000FFFF, std::nullopt},
        {403, "{not json", 0x9000FFFF, std::nullopt},
        {403, "", 0x9000FFFF, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto [code, sub] = parseApiHTTPErr(c.status, QString::fromUtf8(c.body));
        EXPECT_EQ(code, c.code) << c.status << " " << c.body;
        EXPECT_EQ(sub, c.sub) << c.status << " " << c.body;
    }
}
