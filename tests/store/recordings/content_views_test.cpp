// The typed views and the pure helpers over content and channel maps: series keys, fuzzy
// titles, comparable titles and title matching, formatting, sorting and grouping.

#include "store/channels/channel_helper.h"
#include "store/channels/program_tool.h"
#include "store/db/text_util.h"
#include "store/guide/fuzzy_search_filter.h"
#include "store/recordings/content_format.h"
#include "store/recordings/content_list_helper.h"
#include "store/recordings/content_wrapper.h"
#include "store/recordings/recording_actions.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::store;
using namespace dovur::v1;

namespace {

// Feeds hand-made titles, maps and times to the helpers and compares what comes back, often from a
// table with one row per rule. The recording map built here serves the wrapper and library tests;
// the protobuf message goes under "origin" only when one is given, so the same builder also covers
// entries without it. at() gives UTC times in May 2024, which lets a day number stand for the
// order of recordings. The tests need no fixture, tuner or database, and the channel tests build
// their own maps.
QVariantMap content(qint64 key, const QString& title, const QDateTime& start,
                    std::optional<VideoItemProp> origin = {}) {
    QVariantMap m{{"key", key},
                  {"title", title},
                  {"start_time", start},
                  {"thumbnail_valid", false},
                  {"target_duration", 1800}};
    if (origin) m.insert("origin", QVariant::fromValue(*origin));
    return m;
}
QDateTime at(int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(2024, 5, d), QTime(h, mi), QTimeZone::utc());
}

}  // namespace

TEST(SeriesKey, Table) {
    struct Case {
        QString title;
        int max;
        QString key;
    };
    // The key ends where a subtitle or number part begins: 「 and ◎ go with what follows them,
    // while ！ ends the key but stays in it. A full-width digit at the end does not cut by itself,
    // so ニュース７ is kept whole. max then bounds the length: the same fourteen letters give ten with
    // 10 and eleven with 11.
    const Case cases[] = {
        {"ドラマ名（１）", 10, "ドラマ名"},
        {"アニメ　第12話「タイトル」", 10, "アニメ"},
        {"歴史ドラマ「風の城」", 10, "歴史ドラマ"},
        {"すごい！ニュース特集", 10, "すごい！"},
        {"今日の料理◎春の献立", 10, "今日の料理"},
        {"先生の時間", 10, "先の時間"},
        {"ニュース７", 10, "ニュース７"},
        {"ABCDEFGHIJKLMN", 10, "ABCDEFGHIJ"},
        {"ABCDEFGHIJKLMN", 11, "ABCDEFGHIJK"},
        {"番組(再)(2)", 10, "番組(再)"},  // the bracket holding a digit goes, the other stays
        {"クイズ#5 特番", 10, "クイズ"},
        {"旅　三話", 10, "旅　"},  // a number before 話 cuts; a space in the first three stays
        {"AB 第3回", 10, "AB "},
        {"\U0001F600X Y", 10,
         "\U0001F600X"},  // "." counts UTF-16 units: the pair is two of the three
        {"", 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractGroupName(c.title, c.max), c.key) << c.title.toStdString();
}

TEST(FuzzyTitle, Table) {
    // At most five grapheme clusters are left, not five code units: two emoji and abc are five
    // clusters but seven units. Bracketed parts have to go before the cut; cutting [無料]映画劇場スペシャル
    // first would leave only 映 of the title. Dashes become ー, so ニュース―特集 gives ニュースー. A title made
    // only of removed characters comes out empty.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"【新】ドラマ「第一話」", "ドラマ"},
        {"ドラマ　第3回", "ドラマ　回"},
        {"アニメ#12", "アニメ"},
        {"アニメ＃１２", "アニメ"},
        {"ニュース―特集", "ニュースー"},
        {"ニュース－特集", "ニュースー"},
        {"ABCDE", "ABCDE"},
        {"[無料]映画劇場スペシャル", "映画劇場ス"},
        {"e\u0301abcdef", "e\u0301abcd"},  // a combining mark is part of its cluster
        {"\U0001F600\U0001F600abcdef", "\U0001F600\U0001F600abc"},
        {"\u00A9\uE080【終】", ""},
        {QString(QChar(0xD800)) + "x", QString(QChar(0xD800)) + "x"},  // a lone surrogate passes
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FuzzySearchFilter::toFuzzySearchTitle(in), out) << in.toStdString();
}

TEST(ComparableTitle, HalfWidthAndTable) {
    ProgramTool::_init();
    // The size of the table is pinned, so adding or removing an entry means changing this number
    // too.
    EXPECT_EQ(ProgramTool::convertTable().size(), 6512);
    EXPECT_EQ(ProgramTool::convertComparableTitle("Ｎｅｗｓ７"), "News7");
    // Half-width katakana is not folded into full-width, so the two spellings of one word stay
    // different.
    EXPECT_NE(ProgramTool::convertComparableTitle("ｱﾆﾒ"),
              ProgramTool::convertComparableTitle("アニメ"));
    // An ellipsis is dropped at the end of a title but kept inside it, as the next line shows.
    EXPECT_EQ(ProgramTool::convertComparableTitle("題名……"), "題名");
    EXPECT_EQ(ProgramTool::convertComparableTitle("題…名"), "題…名");
    // Six different wave and dash characters each become one space, so titles that differ only in
    // the separator compare equal.
    EXPECT_EQ(ProgramTool::convertComparableTitle("A〜B～C~D—E－F-G"), "A B C D E F G");
    // The Roman numeral is spelled out in letters, while the middle dot, the star and the
    // private-use character vanish. A title made only of such signs is therefore empty after
    // conversion.
    EXPECT_EQ(ProgramTool::convertComparableTitle("Ⅲ・☆\uE000"), "III");
    EXPECT_EQ(toHalfWidth("ニュース\u3000７"), "ニュース 7");
}

TEST(CompareName, Table) {
    struct Case {
        QString a, b;
        bool same;
    };
    // The first pair is the same text twice and still no match, because nothing is left of it
    // after conversion. A title contained in the other matches, as News 7 does in Evening News 7
    // Special, and 〜 turning into a space lets ドラマ match ドラマ〜最終章. The digit row matches with ten
    // of its thirteen characters in common.
    const Case cases[] = {
        {"☆\uE000", "☆\uE000", false},
        {"Ｎｅｗｓ７", "News7", true},
        {"News 7", "Evening News 7 Special", true},
        {"Evening News 7 Special", "News 7", true},
        {"1234567890abc", "1234567890xyz", true},
        {"ア", "イ", false},
        {"ア", "ア", true},
        {"連続ドラマ小説", "全く別の番組名です", false},
        {"ドラマ〜最終章", "ドラマ", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramTool::compareName(c.a, c.b), c.same)
            << c.a.toStdString() << " / " << c.b.toStdString();
        // The answer must not depend on which title comes first, so each row is also asked the
        // other way round.
        EXPECT_EQ(ProgramTool::compareName(c.b, c.a), c.same);
    }
    EXPECT_DOUBLE_EQ(ProgramTool::similarity("a b", "ab"),
                     1.0);  // the space next to a word character goes
    EXPECT_LT(ProgramTool::similarity("あ い", "あい"),
              1.0);  // between Japanese characters it stays
}

TEST(ContentWrapper, WithoutOrigin) {
    const QVariantMap m = content(7, "題名", at(6, 12));
    const ContentWrapper w(m);
    EXPECT_EQ(w.title(), "題名");
    EXPECT_FALSE(w.isRecording() || w.isProtected() || w.isCloudRec() ||
                 w.isCloudUploadInProgress() || w.hasError());
    // The map holds no picture and thumbnail_valid is false, yet this is true while
    // needThumbnailDownload() below is true as well: hasThumbnail() does not mean that a picture
    // is already in the map.
    EXPECT_TRUE(w.hasThumbnail());
    // Without an origin the getters fall back to plain values: internal storage, the INVALID
    // viewing state, no start time and an empty channel number.
    EXPECT_EQ(w.storage(), Storage::internalHDD);
    EXPECT_EQ(w.viewingState(), VIDEO_ITEM_KR_VIEWING_STATE_INVALID);
    EXPECT_FALSE(w.scheduledStartTime());
    EXPECT_EQ(w._getChannelNumberWithBranch(), "");
    EXPECT_TRUE(w.needThumbnailDownload());
    EXPECT_TRUE(w == ContentWrapper(QVariantMap(m)));
}

TEST(ContentWrapper, OriginTable) {
    struct Case {
        std::uint32_t storage, ex, recorded;
        qint64 fail;
        Storage where;
        bool uploading;
        qint64 error;
    };
    // Storage 2 is external and 3 is cloud; 0 and the otherwise unused 5 both give internal. The
    // two cloud rows with ex 6 and 2 count as uploading, the one with ex 1 does not. For the
    // error, a recorded state other than zero wins over failRecordState: 3 and 5 give 3, while 0
    // and 5 give 5.
    const Case cases[] = {
        {0, 0, 0, 0, Storage::internalHDD, false, 0}, {5, 4, 0, 0, Storage::internalHDD, false, 0},
        {2, 0, 0, 0, Storage::externalHDD, false, 0}, {3, 6, 0, 0, Storage::cloudStorage, true, 0},
        {3, 2, 0, 5, Storage::cloudStorage, true, 5}, {3, 1, 3, 5, Storage::cloudStorage, false, 3},
    };
    for (const auto& c : cases) {
        VideoItemProp o;
        o.set_krstoragenumber(c.storage);
        o.set_krrecordedstateex(c.ex);
        o.set_krrecordedstate(c.recorded);
        QVariantMap m = content(1, "t", at(6), o);
        // Rows with fail 0 leave the key out of the map, so they also check that a missing key
        // means no error.
        if (c.fail) m.insert("failRecordState", c.fail);
        const ContentWrapper w(m);
        EXPECT_EQ(w.storage(), c.where);
        EXPECT_EQ(w.isCloudUploadInProgress(), c.uploading);
        EXPECT_EQ(w.recordError(), c.error);
    }
    // The number is padded to three digits and the branch to two. Branch 0 is left out, and a
    // number of four digits is not shortened.
    const std::tuple<std::uint32_t, std::uint32_t, QString> numbers[] = {
        {4, 0, "004"}, {21, 1, "021-01"}, {1234, 0, "1234"}};
    for (const auto& [n, b, text] : numbers) {
        VideoItemProp o;
        o.set_directselectionnumber(n);
        o.set_branchnumber(b);
        const QVariantMap m = content(1, "t", at(6), o);
        EXPECT_EQ(ContentWrapper(m)._getChannelNumberWithBranch(), text);
    }
}

TEST(ContentWrapper, OverlapIsClosed) {
    VideoItemProp o;
    o.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(
        at(6, 19).toSecsSinceEpoch());  // 10:00 JST
    o.mutable_epgbase()->mutable_scheduledendtime()->set_seconds(at(6, 20).toSecsSinceEpoch());
    const QVariantMap m = content(1, "t", at(6), o);
    const ContentWrapper w(m);
    // The stored times count as nine hours earlier than written: 19:00 to 20:00 is compared as
    // 10:00 to 11:00. A range starting at 11:00 touches that end and overlaps; one starting a
    // second later does not.
    EXPECT_TRUE(w.isOverlappingProgramRange(at(6, 11), at(6, 12)));
    EXPECT_FALSE(w.isOverlappingProgramRange(at(6, 11).addSecs(1), at(6, 12)));
}

TEST(Formatting, Table) {
    const QDateTime s(QDate(2024, 5, 6), QTime(21, 0), QTimeZone::utc());
    // 6840 seconds are 1 hour 54 minutes. The first flag drops the duration in brackets, the
    // second drops the year.
    EXPECT_EQ(formatProgramRange(s, s.addSecs(6840)), "2024/05/06(月) 21:00 - 22:54 (1H54M)");
    EXPECT_EQ(formatProgramRange(s, s.addSecs(6840), false, true),
              "05/06(月) 21:00 - 22:54 (1H54M)");
    EXPECT_EQ(formatProgramRange(s, s.addSecs(6840), true), "2024/05/06(月) 21:00 - 22:54");
    // Below one hour the hour part is left out. Hours are not carried into days, so 90000 seconds
    // give 25H00M, and an end before the start shows the length without a sign.
    EXPECT_EQ(formatProgramRange(s, s.addSecs(300)).right(5), "(05M)");
    EXPECT_EQ(formatProgramRange(s, s.addSecs(90000)).right(8), "(25H00M)");
    EXPECT_EQ(formatProgramRange(s, s.addSecs(-1800)).right(5), "(30M)");
    EXPECT_EQ(shortFormatProgramRange(QDateTime(QDate(2024, 5, 5), QTime(9, 0), QTimeZone::utc())),
              "2024/05/05(日) 09:00 〜");
    EXPECT_EQ(formatDate(QDateTime(QDate(2024, 1, 7), QTime(5, 3), QTimeZone::utc())),
              "2024/01/07(日) 05:03");
    // 23:30 plus 3600 seconds passes midnight; the end shows the time only, with no second date.
    EXPECT_TRUE(formaStartDateWithDuration(
                    QDateTime(QDate(2024, 1, 7), QTime(23, 30), QTimeZone::utc()), 3600)
                    .endsWith("- 00:30"));
    EXPECT_FALSE(formatTimeRange(std::nullopt, std::nullopt));
    // Japan's clock whatever the machine's zone (this test also runs under other zones): 12:00
    // UTC is 21:00 in Japan, and the date-time's own zone does not matter.
    const QDateTime noon(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    const QDateTime later = noon.addSecs(6840).toTimeZone(QTimeZone("America/New_York"));
    EXPECT_EQ(formatTimeRange(noon, later), "21:00 - 22:54");
    EXPECT_EQ(formatTimeRange(noon.toLocalTime(), std::nullopt), "21:00〜");
    // 12:00 UTC plus nine hours is 21:00 UTC, which is 06:00 the next day in Japan; the open start
    // leaves only the end.
    EXPECT_EQ(formatTimeRange(std::nullopt, noon.addSecs(9 * 3600)), "〜06:00");
    // The result is 3,150,000,000 bytes, or 875,000 bytes a second over 3600 seconds, divided by
    // 1,048,576. Divided by 1024 once more it is 2.93, the text expected on the next line.
    EXPECT_DOUBLE_EQ(estimateSizeMiBExact(DMS_X_SRS_QUALITY_TC_HI_RES, 3600), 3004.0740966796875);
    EXPECT_EQ(estimateAndFormatSize(DMS_X_SRS_QUALITY_TC_HI_RES, 3600), "2.93GB");
    EXPECT_EQ(estimateAndFormatSize(DMS_X_SRS_QUALITY_TC_MID_RES, 60), "36MB");
    // Exactly 1024 is still written in MB.
    EXPECT_EQ(formatBinarySizeFromMiB(1024), "1024MB");
    // The three values fit a tenth of the length, rounded, with 60 as the ceiling: 5 gives 0.5 and
    // so 1, 4 gives 0.4 and so 0, and 601 gives 60.
    EXPECT_EQ(resumeMarginSeconds(5), 1);
    EXPECT_EQ(resumeMarginSeconds(4), 0);
    EXPECT_EQ(resumeMarginSeconds(601), 60);
}

TEST(Library, SortOrders) {
    const QList<QVariantMap> list = {content(1, "a", at(1)), content(2, "b", at(3)),
                                     content(3, "c", at(2))};
    auto keys = [](const QList<QVariantMap>& l) {
        QList<qint64> k;
        for (const auto& m : l) k << m.value("key").toLongLong();
        return k;
    };
    EXPECT_EQ(keys(content_list_helper::sortByMode(list, ContentSortMode::newest)),
              (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(keys(content_list_helper::sortByMode(list, ContentSortMode::oldest)),
              (QList<qint64>{1, 3, 2}));
    const LikesLookup likes = [&](const QVariantMap& m) -> std::optional<QVariantMap> {
        if (m.value("key").toLongLong() == 1) return QVariantMap{{"likes", 5}};
        return std::nullopt;
    };
    // 1 leads with its five likes although it is the oldest; 2 and 3, for which the lookup has no
    // answer, follow it.
    EXPECT_EQ(keys(content_list_helper::sortByMode(list, ContentSortMode::mostGood, likes)),
              (QList<qint64>{1, 2, 3}));
}

TEST(Library, GroupingAndFilters) {
    const QList<QVariantMap> list = {content(1, "ドラマA 第1話", at(1)),
                                     content(2, "ニュース", at(2)),
                                     content(3, "ドラマA 第2話", at(3))};
    // Both ドラマA episodes share one key once the episode number is cut off. They form one group
    // although another title stands between them, and episode 1 stays ahead of episode 2 as in the
    // list.
    const auto groups = content_list_helper::createSeriesList(list);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "ドラマA");
    EXPECT_EQ(groups[0].second.size(), 2);
    EXPECT_EQ(groups[0].second[0].value("key"), 1);
    EXPECT_EQ(groups[1].first, "ニュース");
    // The title view makes one group even from an empty list, so a caller finds "ALL" there with
    // nothing in it.
    const auto all = content_list_helper::groupedContentList({}, ContentViewMode::title);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "ALL");
    // An unknown key gives an empty list.
    EXPECT_TRUE(content_list_helper::groupContentsByKey(groups, "none").isEmpty());

    QList<QVariantMap> g = {content(1, "1234567890123456789012345", at(2)),
                            content(2, "short", at(1))};
    // 25 characters are cut to the first 19 plus three dots; the title of exactly 19 below stays
    // whole.
    EXPECT_EQ(content_list_helper::getGroupTitle(g), "1234567890123456789...");
    QList<QVariantMap> g19 = {content(1, "1234567890123456789", at(2))};
    EXPECT_EQ(content_list_helper::getGroupTitle(g19), "1234567890123456789");

    VideoItemProp err;
    err.set_krrecordedstate(3);
    VideoItemProp prot;
    prot.set_krprotection(true);
    const QList<QVariantMap> mixed = {content(1, "a", at(1), err), content(2, "b", at(2), prot),
                                      content(3, "c", at(3))};
    ContentFilterCondition c;
    c.filter = ContentFilter::protected_;
    EXPECT_EQ(content_list_helper::filteredContentList(mixed, c).size(), 1);
    // The condition still asks for protected recordings, but 1, which is not protected, is now the
    // one returned.
    c.showErrorOnly = true;  // ignores the filter
    const auto errors = content_list_helper::filteredContentList(mixed, c);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].value("key"), 1);
}

TEST(Library, CurrentlyWatching) {
    struct Case {
        std::optional<qint64> duration;
        qint64 position;
        bool kept;
    };
    // Position 0 counts as not started. The rows fit the margin from resumeMarginSeconds(): for
    // 3600 it is 60, so 3300 is kept and 3540, exactly at the limit, is not; for 100 it is 10, so
    // 95 is past the limit of 90. With no duration there is no end to be near, and 10 is kept.
    const Case cases[] = {{3600, 0, false},
                          {std::nullopt, 10, true},
                          {3600, 3300, true},
                          {3600, 3540, false},
                          {100, 95, false}};
    for (const auto& c : cases) {
        QVariantMap m = content(1, "t", at(1));
        // content() puts in a duration of 1800, which has to go first, or the row without a
        // duration would test that value.
        m.remove("target_duration");
        if (c.duration) m.insert("target_duration", *c.duration);
        m.insert("resume_position", c.position);
        EXPECT_EQ(content_list_helper::currentlyWatchingList({m}).size(), c.kept ? 1 : 0)
            << c.position;
    }
}

TEST(ChannelHelper, WavesAndBroadcasters) {
    auto ch = [](qint64 sid, qint64 source, qint64 ts = 1, qint64 bc = 1) {
        return QVariantMap{{"key", QString::number(sid)},
                           {"service_id", sid},
                           {"source", source},
                           {"ts_id", ts},
                           {"broadcaster_id", bc},
                           {"channel_name", "x"},
                           {"channel_id", "1"},
                           {"branch_number", 0}};
    };
    // An empty map and the unknown source 9 both fall back to TR.
    EXPECT_EQ(toWaveSource({}), WaveSource::TR);
    EXPECT_EQ(toWaveSource(ch(1, 2)), WaveSource::BS);
    EXPECT_EQ(toWaveSource(ch(1, 9)), WaveSource::TR);
    // 0x0408 and 0x040A differ only in their lowest three bits and count as one broadcaster;
    // 0x0410 differs above them. The same service id under source 2 is another broadcaster.
    const auto a = ch(0x0408, 1), b = ch(0x040A, 1), c = ch(0x0410, 1), bs = ch(0x0408, 2);
    EXPECT_TRUE(ChannelHelper(a).isSameBroadcaster(ChannelHelper(b)));
    EXPECT_FALSE(ChannelHelper(a).isSameBroadcaster(ChannelHelper(c)));
    EXPECT_FALSE(ChannelHelper(a).isSameBroadcaster(ChannelHelper(bs)));
    // For source 2 the broadcaster id decides: a shared ts_id of 5 is not enough when the ids are
    // 1 and 2.
    EXPECT_FALSE(ChannelHelper(ch(1, 2, 5, 1)).isSameBroadcaster(ChannelHelper(ch(2, 2, 5, 2))));
    EXPECT_TRUE(isStoppedChannelName("－"));

    QList<QVariantMap> bsList = {ch(211, 2), ch(101, 2), ch(141, 2)};
    // ch() gives every channel the id "1", so distinct ids are set here, out of order, to show
    // that the candidates come back sorted.
    bsList[0]["channel_id"] = "211";
    bsList[1]["channel_id"] = "101";
    bsList[2]["channel_id"] = "141";
    const auto swiped = buildSwipeChannelCandidates(bsList, std::nullopt, bsList, WaveSource::BS);
    ASSERT_EQ(swiped.size(), 3);
    EXPECT_EQ(swiped[0].value("channel_id"), "101");
    EXPECT_EQ(swiped[2].value("channel_id"), "211");

    // The lower service id gets branch 1, so an order by service id alone would put it first and
    // fail the check below.
    QList<QVariantMap> tr = {ch(0x0500, 1), ch(0x0400, 1)};
    tr[0]["branch_number"] = 0;
    tr[1]["branch_number"] = 1;
    sortChannelsForTR(tr);
    EXPECT_EQ(tr[1].value("branch_number"), 1);  // branch 1 after every branch 0
}
