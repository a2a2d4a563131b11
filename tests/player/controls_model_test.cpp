// The controls' texts and rules that need no widget: time texts, settings labels, columns,
// sheet heights, the geometric focus choice, the live header and the viewer count.

#include "player/controls_model.h"

#include "dovur/v1/dovur.pb.h"

#include <gtest/gtest.h>

using namespace korvane;

// Input is in seconds. Minutes are not padded below an hour, and the sign stands before the whole
// text: 3723 = 3600 + 2 x 60 + 3 gives "1:02:03", and its negative only gains the minus.
TEST(ControlsModel, FormatHms) {
    const std::pair<qint64, const char*> cases[] = {{15, "0:15"},        {725, "12:05"},
                                                    {3723, "1:02:03"},   {-15, "-0:15"},
                                                    {-3723, "-1:02:03"}, {0, "0:00"}};
    // The streamed input tells which row of the table failed.
    for (const auto& [in, out] : cases) EXPECT_EQ(formatHms(in), QString::fromUtf8(out)) << in;
}

// Input is in milliseconds, and the padding differs from formatHms: 330 000 is 5 min 30 s and
// reads "05:30", while times under a minute keep a single 0 for the minutes. Hours are not padded.
TEST(ControlsModel, FormatDurationOfPositionsAndChapterStarts) {
    const std::pair<qint64, const char*> cases[] = {
        {7'000, "0:07"},        {45'000, "0:45"},         {330'000, "05:30"},
        {3'723'000, "1:02:03"}, {36'123'000, "10:02:03"}, {5'409'000, "1:30:09"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(formatDuration(in), QString::fromUtf8(out)) << in;
}

// The blanks, full-width ones included, are part of the labels, so these comparisons fail if they
// are trimmed or changed. Whole speeds lose their decimals: 2.0 reads "2".
TEST(ControlsModel, SettingsLabels) {
    EXPECT_EQ(speedEntryLabel(1.5), QStringLiteral("再生速度　　　：1.5x"));
    EXPECT_EQ(speedEntryLabel(1.0), QStringLiteral("再生速度　　　：1x"));
    EXPECT_EQ(playbackSpeedString(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(playbackSpeedString(2.0), QStringLiteral("2"));
    EXPECT_EQ(qualityEntryLabel(false), QStringLiteral("画質       "));
    EXPECT_EQ(qualityEntryLabel(true) + ": " + qualityName(3),
              QStringLiteral("画質（宅外）: エコ"));
    EXPECT_EQ(qualityName(7), QStringLiteral("スタンダード"));
    EXPECT_EQ(audioTrackName(1), QStringLiteral("第２音声"));
    // An index of 5 still yields a name, that of the first track, and not an empty text.
    EXPECT_EQ(audioTrackName(5), QStringLiteral("第１音声"));
    EXPECT_EQ(highlightEntryLabel(true), QStringLiteral("ハイライト再生：オン"));
}

// The widths 599 and 600 lie on either side of the step from two columns to three. Two columns
// need only 2 x 200 + 24 = 424, so 599 fits without scrolling, whereas three do not fit until 648.
TEST(ControlsModel, ColumnsByWidth) {
    EXPECT_EQ(settingsColumnsFor(599, false, 1).columns, 2);
    EXPECT_FALSE(settingsColumnsFor(599, false, 1).scrolls);
    EXPECT_EQ(settingsColumnsFor(600, false, 1).columns, 3);
    EXPECT_TRUE(settingsColumnsFor(600, false, 1).scrolls);  // 3 x 200 + 2 x 24 = 648
    EXPECT_FALSE(settingsColumnsFor(648, false, 1).scrolls);
    // Three columns with 24 gaps could take about 650 each here; the expected 540 shows that spare
    // width is not all handed to the columns.
    EXPECT_DOUBLE_EQ(settingsColumnsFor(2000, true, 1.5).columnWidth, 540);
}

// One more quality row adds 57: 212.4 + 57 = 269.4. When the space is short the sheet is cut and
// scrolls: of 200 it gets 160, which is 0.8 of it.
TEST(ControlsModel, SheetHeights) {
    EXPECT_DOUBLE_EQ(qualitySheetHeight(1000, 3).height, 212.4);
    EXPECT_DOUBLE_EQ(qualitySheetHeight(1000, 4).height, 269.4);
    EXPECT_DOUBLE_EQ(qualitySheetHeight(200, 3).height, 160);
    EXPECT_TRUE(qualitySheetHeight(200, 3).scrolls);
    EXPECT_FALSE(qualitySheetHeight(1000, 3).scrolls);
    EXPECT_DOUBLE_EQ(audioSheetHeight(1000).height, 155.4);
    EXPECT_DOUBLE_EQ(speedSheetHeight(1000).height, 268);
    // The full 268 would fit into 300, so scrolling here means that the sheet may not use the
    // whole height.
    EXPECT_TRUE(speedSheetHeight(300).scrolls);
    EXPECT_DOUBLE_EQ(highlightSheetHeight(1000).height, 156);
}

// A node's index is its place in the list, and an empty rectangle holds the place of a node that
// is not built. The same index can be another setting in another list: text super is 2 in live but
// 3 in rec.
TEST(ControlsModel, NearestSettingNode) {
    // Three columns: quality | subtitles over text super | audio.
    const QList<QRectF> live{{0, 0, 200, 36},
                             {224, 0, 200, 36},
                             {224, 36, 200, 36},
                             {448, 0, 200, 36},
                             {},
                             {},
                             {},
                             {},
                             {}};
    EXPECT_EQ(nearestSettingNode(live, 0, ArrowKey::up), std::nullopt);
    // Node 1 is level with node 0, so Down has to cross into the next column to find something
    // lower.
    EXPECT_EQ(nearestSettingNode(live, 0, ArrowKey::down), 2);
    EXPECT_EQ(nearestSettingNode(live, 0, ArrowKey::right), 1);
    EXPECT_EQ(nearestSettingNode(live, 3, ArrowKey::down), 2);
    EXPECT_EQ(nearestSettingNode(live, 2, ArrowKey::down), std::nullopt);  // no wrap
    // Recordings: Right from highlight (column 1, row 2) is text super, not subtitles.
    const QList<QRectF> rec{{0, 0, 200, 36},
                            {0, 36, 200, 36},
                            {224, 0, 200, 36},
                            {224, 36, 200, 36},
                            {448, 0, 200, 36},
                            {},
                            {},
                            {},
                            {}};
    // Nodes 2 and 3 are equally far to the right, but 3 is on the same row while 2 is 36 higher.
    EXPECT_EQ(nearestSettingNode(rec, 1, ArrowKey::right), 3);
    // Equal scores: the lower index.
    const QList<QRectF> tie{{100, 100, 10, 10}, {200, 50, 10, 10}, {200, 150, 10, 10}};
    // Seen from the centre (105, 105), both candidates are 100 to the right and 50 off, one above
    // and one below.
    EXPECT_EQ(nearestSettingNode(tie, 0, ArrowKey::right), 1);
    // A starting node that is not built has no target.
    EXPECT_EQ(nearestSettingNode(live, 5, ArrowKey::left), std::nullopt);
}

// Rows form a single column, so Right has no target, and Down on the last row does not wrap to the
// first.
TEST(ControlsModel, SheetRows) {
    const QList<double> rows{28, 85, 142};
    EXPECT_EQ(nearestSheetRow(rows, 0, ArrowKey::down), 1);
    EXPECT_EQ(nearestSheetRow(rows, 2, ArrowKey::down), std::nullopt);
    EXPECT_EQ(nearestSheetRow(rows, 2, ArrowKey::up), 1);
    EXPECT_EQ(nearestSheetRow(rows, 1, ArrowKey::right), std::nullopt);
}

TEST(ControlsModel, LiveHeader) {
    const qint64 end = 1'000'000;
    // Under 10 s behind: no text; at 10 s: "-0:10" and back to live.
    EXPECT_FALSE(liveHeaderModel(end - 600'000, end, end - 9'000, false, false).behindText);
    const auto at10 = liveHeaderModel(end - 600'000, end, end - 10'000, false, false);
    EXPECT_EQ(at10.behindText, QStringLiteral("-0:10"));
    EXPECT_TRUE(at10.backToLive);
    // The 600 s window is long enough for a jump of 300 s, so the 0 comes from being behind: the
    // jump back is offered at the edge, and back to live takes its place.
    EXPECT_EQ(at10.jumpBackSeconds, 0);
    // Jump back: 300 s windows on the LAN, 120 s from outside, none on the TV.
    EXPECT_EQ(liveHeaderModel(end - 299'000, end, end, false, false).jumpBackSeconds, 0);
    // The limit is inclusive: a window of exactly 300 s is enough, 299 s is not.
    EXPECT_EQ(liveHeaderModel(end - 300'000, end, end, false, false).jumpBackSeconds, 300);
    EXPECT_EQ(liveHeaderModel(end - 119'000, end, end, true, false).jumpBackSeconds, 0);
    EXPECT_EQ(liveHeaderModel(end - 120'000, end, end, true, false).jumpBackSeconds, 120);
    EXPECT_EQ(liveHeaderModel(end - 300'000, end, end, false, true).jumpBackSeconds, 0);
    // A jump past the window's start lands on it.
    EXPECT_EQ(jumpBackTarget(end - 200'000, end, 300), end - 200'000);
    // The jump counts from the window's end: 1 000 000 - 300 000 = 700 000, inside a window
    // starting at 400 000. In the case above the window starts at 800 000, so that start wins.
    EXPECT_EQ(jumpBackTarget(end - 600'000, end, 300), end - 300'000);
}

// Units differ by slider: live steps are milliseconds, recording steps seconds. The second flag
// enlarges the step (5000 to 15000, 15 to 30) and the third makes it negative.
TEST(ControlsModel, KeySteps) {
    EXPECT_EQ(sliderKeyStep(true, false, false), 5000);
    EXPECT_EQ(sliderKeyStep(true, true, true), -15000);
    EXPECT_EQ(sliderKeyStep(false, false, false), 15);
    EXPECT_EQ(sliderKeyStep(false, true, false), 30);
}

TEST(ControlsModel, ViewerCount) {
    dovur::v1::VideoEPGInfo epg;
    epg.mutable_stream()->set_krserviceid(1024);
    const QVariantMap row{{"epgInfo", QVariant::fromValue(epg)}, {"waveSource", 0}, {"count", 42}};
    const QMap<QString, QList<QVariantMap>> ranking{{"PresentProgramsUnifiedRankingTrKey", {row}}};
    // Source 1 matches a row whose waveSource is 0, so the two numberings must not be compared
    // directly.
    EXPECT_EQ(viewerCountOf(ranking, {{"service_id", 1024}, {"source", 1}}), 42);
    EXPECT_EQ(viewerCountOf(ranking, {{"service_id", 1024}}), 42);  // no source: terrestrial
    // The service id alone is not enough: another source finds no row, and the answer is then
    // empty, not a count of 0.
    EXPECT_EQ(viewerCountOf(ranking, {{"service_id", 1024}, {"source", 2}}), std::nullopt);
    EXPECT_EQ(viewerCountOf(ranking, {{"service_id", 7}}), std::nullopt);
}

TEST(ControlsModel, ProgramInfoEnabled) {
    const qint64 start = 1'000'000'000;
    // Watching 60 s behind the edge, 30 s after the start: the previous programme's tail.
    EXPECT_FALSE(programInfoEnabled(true, true, start, start + 30'000, 60'000));
    // The position watched is now minus the delay: 90 s - 60 s = 30 s after the start, so the
    // information belongs to the programme on screen. In the case above it is 30 s before the
    // start.
    EXPECT_TRUE(programInfoEnabled(true, true, start, start + 90'000, 60'000));
    // This position is 60 s before the start, yet the result is true: the comparison applies only
    // with both flags set and a start known, as the next two cases confirm.
    EXPECT_TRUE(programInfoEnabled(true, false, start, start, 60'000));
    EXPECT_TRUE(programInfoEnabled(true, true, std::nullopt, start, 60'000));
    EXPECT_TRUE(programInfoEnabled(false, true, start, start, 60'000));
}
