// A recording's navigation files as the player reads them, and the object-store signatures
// of their addresses: no stream needed.

#include "playback/cloud_object_store.h"
#include "playback/navigation_cues.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// The raw file mixes CRLF and LF line ends, a NOTE block, a cue name, a cue setting and voice
// tags, and none of them may reach the reduced text. The five-second ends are thrown away: a
// chapter lasts until the next one starts, so the first runs from 0 to 00:10:00.000.
TEST(ChapterFile, TheThirtyMinuteExampleEndsEachChapterAtTheNextAndTheLastAtTheLength) {
    const QString raw = QStringLiteral(
        "WEBVTT\r\n\r\nNOTE made by the tuner\r\n\r\n"
        "00:00:00.000 --> 00:00:05.000\r\nオープニング\r\n\r\n"
        "chapter-2\n00:10:00.000 --> 00:10:05.000 align:start\n<v.chapter>本編</v.chapter>\n\n"
        "00:25:30.500 --> 00:25:35.000\n<v>エンディング</v>\n");
    // The last chapter has no follower, so it takes this second argument as its end: 30 * 60 *
    // 1000 ms becomes 00:30:00.000.
    const QString reduced = simplifyChapterVtt(raw, formatDurationAsVtt(30 * 60 * 1000));
    EXPECT_EQ(reduced, QStringLiteral("WEBVTT\n\n"
                                      "00:00:00.000 --> 00:10:00.000\nオープニング\n\n"
                                      "00:10:00.000 --> 00:25:30.500\n本編\n\n"
                                      "00:25:30.500 --> 00:30:00.000\nエンディング\n\n"));
    const QList<VttCue> cues = parseWebVtt(reduced);
    ASSERT_EQ(cues.size(), 3);
    // Parsed times are milliseconds from the start: 10 minutes are 600 000 and 25:30.500 are 1 530
    // 500.
    EXPECT_EQ(cues[1], (VttCue{600000, 1530500, QStringLiteral("本編")}));
    const QList<double> marks = chapterStartPositions(cues, 1800 * 1000);
    // Marks are fractions of the length, counted in whole seconds: 1 530 500 ms count as 1530 of
    // 1800. The chapter at 0 gets no mark, so three cues give two marks.
    EXPECT_EQ(marks, (QList<double>{600.0 / 1800, 1530.0 / 1800}));
    // An unknown length of 0 gives no marks instead of a division by zero.
    EXPECT_TRUE(chapterStartPositions(cues, 0).isEmpty());
}

// Only the cues at 3 and 4 minutes survive. A one-digit hour or a position setting costs the whole
// cue, although align:start passes in the test above.
TEST(ChapterFile, CuesThatBreakThePatternAreDroppedAndTextsFollowTheRules) {
    const QString raw = QStringLiteral(
        "WEBVTT\n\n"
        "0:01:00.000 --> 0:02:00.000\none-digit hours\n\n"
        "00:02:00.000 --> 00:03:00.000 position:10%\nplaced\n\n"
        "00:03:00.000 --> 00:04:00.000\n\n"  // no text
        "00:04:00.000 --> 00:05:00.000\nNOTE between\n<v Roger>named</v>\nsecond line\n");
    const QList<VttCue> cues = parseWebVtt(simplifyChapterVtt(raw, "01:00:00.000"));
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0].startMs, 180000);
    // A cue without text keeps its place with an empty title, so the chapter before it would still
    // end at the right time.
    EXPECT_EQ(cues[0].text, QString());
    // The NOTE line is skipped and the first line after it becomes the title; "second line" is
    // lost. The closing tag goes even where the opening one stays.
    EXPECT_EQ(cues[1].text, QStringLiteral("<v Roger>named"));  // a named voice tag stays
    EXPECT_EQ(cues[1].endMs, 3600000);
}

// Unlike chapters, highlights may leave gaps, so the end at 2:00 is not stretched to the next
// start at 5:00. The reduction also accepts an arrow without spaces around it.
TEST(HighlightFile, KeepsItsOwnTimesAndRanges) {
    const QString raw = QStringLiteral(
        "WEBVTT\n\n00:01:00.000 --> 00:02:00.000\n<v.highlight>見どころ1</v.highlight>\n\n"
        "00:05:00.000-->00:06:00.000\n見どころ2\n");
    const QList<VttCue> cues = parseWebVtt(simplifyHighlightVtt(raw));
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0], (VttCue{60000, 120000, QStringLiteral("見どころ1")}));
    EXPECT_EQ(cues[1], (VttCue{300000, 360000, QStringLiteral("見どころ2")}));
    const auto ranges = highlightRanges(cues, 600000);
    // Each range is start and end over the length: 60 000 / 600 000 is 0.1 and 120 000 / 600 000
    // is 0.2.
    EXPECT_EQ(ranges, (QList<std::pair<double, double>>{{0.1, 0.2}, {0.5, 0.6}}));
}

// The parser reports no error; a wrong header, an end before its start, a short arrow or a minute
// above 59 simply yields an empty list.
TEST(WebVtt, MissingEmptyOrGarbledFilesGiveNoCues) {
    for (const QString& text :
         {QString(), QStringLiteral("garbage"),
          QStringLiteral("WEBVTTX\n\n00:00:01.000 --> "
                         "00:00:02.000\na\n"),
          QStringLiteral("WEBVTT\n\n00:00:05.000 --> 00:00:01.000\nbackwards\n"),
          QStringLiteral("WEBVTT\n\n00:00:01.000 -> 00:00:02.000\narrow\n"),
          QStringLiteral("WEBVTT\n\n00:61:00.000 --> 00:62:00.000\nminutes\n")}) {
        EXPECT_TRUE(parseWebVtt(text).isEmpty()) << text.toStdString();
    }
    // The reductions of nothing are the bare header, which parses to an empty list.
    EXPECT_EQ(simplifyChapterVtt(QString(), "00:00:00.000"), "WEBVTT\n\n");
    EXPECT_TRUE(parseWebVtt(simplifyHighlightVtt("<html>")).isEmpty());
    // Short timestamps (no hours) are standard WebVTT.
    EXPECT_EQ(parseWebVtt("WEBVTT\n\n01:02.500 --> 01:03.000\nx\n").value(0).startMs, 62500);
}

// Hours are padded to two digits but not cut to them, so 100 hours stay "100". In the third case 3
// 903 250 ms split into 1 h, 5 min, 3 s and 250 ms.
TEST(WebVtt, DurationsAsVttTimes) {
    const QList<std::pair<qint64, QString>> cases = {
        {(2 * 3600 + 15 * 60) * 1000LL, "02:15:00.000"},
        {100 * 3600 * 1000LL, "100:00:00.000"},
        {(3600 + 5 * 60) * 1000LL + 3250, "01:05:03.250"},
        {0, "00:00:00.000"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(formatDurationAsVtt(ms), text);
}

// The list runs parallel to the chapters. Chapter b has no thumbnail starting within it and holds
// an empty name, which keeps the index of c right.
TEST(Thumbnails, TheFirstOfEachChapterAndOnlyPlainNames) {
    const QList<VttCue> chapters = {{0, 600000, "a"}, {600000, 900000, "b"}, {900000, 999000, "c"}};
    const QList<VttCue> thumbs = {
        {0, 10000, "t0.jpg"}, {10000, 20000, "t1.jpg"}, {900000, 910000, "t90.jpg"}};
    // The thumbnail at 900 000 starts at the second chapter's end: it is the third's.
    EXPECT_EQ(pickFirstThumbnailPerChapterAsList(chapters, thumbs),
              (QStringList{"t0.jpg", "", "t90.jpg"}));

    // The navigation addresses replace index.m3u8 and keep the query, because the session id has
    // to travel with them.
    const QString stream = "http://127.0.0.1:8000/rec/5/index.m3u8?session_id=1";
    EXPECT_EQ(buildChapterUrl(stream),
              "http://127.0.0.1:8000/rec/5/navigation/auto_chapter.vtt?session_id=1");
    EXPECT_EQ(buildHighlightUrl(stream),
              "http://127.0.0.1:8000/rec/5/navigation/highlight.vtt?session_id=1");
    EXPECT_EQ(buildThumbnailsUrl(stream),
              "http://127.0.0.1:8000/rec/5/thumbnails/thumbnails.vtt?session_id=1");
    EXPECT_EQ(buildThumbnailUrl(stream, "t_001.jpg"),
              "http://127.0.0.1:8000/rec/5/thumbnails/t_001.jpg?session_id=1");
    // A thumbnail's name comes out of a downloaded file, so whatever could leave the thumbnails
    // folder or alter the query gives an empty address: separators, dots, a scheme, a question
    // mark, percent escapes.
    for (const char* bad :
         {"../x", "..", "a/b.jpg", "a\\b.jpg", "http://e/x.jpg", "x.jpg?q", "", "%2e%2e"}) {
        EXPECT_TRUE(buildThumbnailUrl(stream, QString::fromUtf8(bad)).isEmpty()) << bad;
    }
}

TEST(TempUrl, OnlyHostsOnTheListAreSignedForADay) {
    const ObjectStoreSigning signing{{"objects.example.test"}, "tunakmor"};
    // A fixed clock makes the signature reproducible; the expiry is one day later, 1 700 000 000 +
    // 86 400 = 1 700 086 400.
    const qint64 now = 1700000000;
    const QString path = "/v1/AUTH_sim/recordings/cloudrec/7001/navigation/auto_chapter.vtt";
    // The host matches whatever its case and port, and comes back in lower case with the port
    // kept. The existing query stays in front, so the signature is joined with an ampersand.
    const QString signedAddress =
        generateConoHaTempUri("http://OBJECTS.example.test:8080" + path + "?a=1", signing, now);
    EXPECT_EQ(signedAddress, "http://objects.example.test:8080" + path +
                                 "?a=1&temp_url_sig=bfb286c84356adbc3bcdcbad1646a885092d14d5"
                                 "&temp_url_expires=1700086400");
    // The expiry is signed too: a second later the signature differs.
    EXPECT_NE(generateConoHaTempUri("http://objects.example.test" + path, signing, now + 1),
              generateConoHaTempUri("http://objects.example.test" + path, signing, now));
    // A host merely named like the store, a host off the list, or no key: unchanged.
    for (const QString& address :
         {QString("http://conoha.evil.test" + path), QString("http://a.conoha.io" + path)}) {
        EXPECT_EQ(generateConoHaTempUri(address, signing, now), address);
    }
    const ObjectStoreSigning noKey{{"objects.example.test"}, {}};
    EXPECT_EQ(generateConoHaTempUri("http://objects.example.test" + path, noKey, now),
              "http://objects.example.test" + path);
}

}  // namespace
