// The caption engine library through its C interface, with hand-made caption data.

#include "host/vosketa/vosketa.h"
#include "caption_data.h"
#include "host/vosketa/arib_caption.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace korvane::sim::captions;

namespace {

// Owns one engine handle and gives it back through sub_engine_destroy. The handle stays null when
// sub_engine_create refuses the configuration, which is why several tests check `h` before they go
// on.
struct Engine {
    std::unique_ptr<SubEngineHandle, void (*)(SubEngineHandle*)> h{nullptr, sub_engine_destroy};
    explicit Engine(int scale = 2) {
        const QByteArray font = QByteArrayLiteral(KORVANE_TEST_CAPTION_FONT);
        // The plane is always given as 1920x1080. The scale decides what is drawn on: 2 keeps the
        // full plane, 1 halves it to 960x540.
        SubEngineConfig c{font.constData(), 1920, 1080, scale, 0};
        h.reset(sub_engine_create(&c));
    }
    // Feeds a packet stamped `clock` and moves the engine's clock there, as the app does.
    void feed(const QByteArray& pes, uint64_t clock) {
        // The packet goes in before the clock moves, so a statement that starts at `clock` is
        // already due at the next pop.
        sub_engine_feed_pes(h.get(), reinterpret_cast<const uint8_t*>(pes.constData()),
                            static_cast<int32_t>(pes.size()), clock);
        sub_engine_advance_clock(h.get(), clock);
    }
    // Takes one frame a call. SUB_FRAME_NONE means that nothing is waiting, so a caller who wants
    // them all repeats until then.
    int pop(SubFrame* f) { return sub_engine_pop_frame(h.get(), f); }
};

// statementPes is given 90000 whatever clock the packet is fed at. A statement fed at 100 comes
// out with a pts of 100, so the feed clock is what times the frames.
QByteArray statement(const QString& text, int language = 0, bool textSuper = false) {
    return statementPes(textSuper, language,
                        StatementText().clearScreen().position(9, 8).text(text).bytes(), 90000);
}

// A QImage made over foreign memory merely borrows it. The copy is what lets the picture outlive
// the engine's next calls, and the stride is passed because a row may be longer than width * 4
// bytes.
QImage imageOf(const SubFrame& f) {
    return QImage(f.pixels, f.width, f.height, f.stride, QImage::Format_RGBA8888).copy();
}

// True at the first pixel that is not fully transparent; an empty image has no pixels and gives
// false.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

}  // namespace

TEST(VosketaLibrary, ExportsExactlyTheFourteenEntryPoints) {
    QProcess nm;
    // -D lists the dynamic symbols, the ones a program can look up, and --defined-only leaves out
    // those the library itself imports.
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", QStringLiteral(KORVANE_VOSKETA_PATH)});
    ASSERT_TRUE(nm.waitForFinished(10000));
    QStringList names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A line of a defined symbol has three parts: address, type letter and name. Type A marks
        // absolute symbols, such as the names of version nodes, which are not entry points.
        if (parts.size() == 3 && parts[1] != "A") names << QString::fromLatin1(parts[2]);
    }
    // The comparison is in alphabetical order, so a new entry point has to be added to the list
    // below at its sorted place.
    names.sort();
    const QStringList expected{"sub_engine_advance_clock",
                               "sub_engine_create",
                               "sub_engine_destroy",
                               "sub_engine_feed_message_data",
                               "sub_engine_feed_pes",
                               "sub_engine_pop_frame",
                               "sub_engine_pop_internal_sound",
                               "sub_engine_reset",
                               "sub_engine_set_decrypt_serial",
                               "sub_engine_set_display_mode",
                               "sub_engine_set_subtitle_enabled",
                               "sub_engine_set_subtitle_language",
                               "sub_engine_set_textsuper_enabled",
                               "sub_engine_set_textsuper_language"};
    EXPECT_EQ(names, expected);
}

TEST(VosketaLibrary, CreateRefusesAMissingFontAndABadPlane) {
    SubEngineConfig noFont{"/nonexistent/font.ttf", 1920, 1080, 2, 0};
    EXPECT_EQ(sub_engine_create(&noFont), nullptr);
    // A scale of 3 is refused, with the font and plane the same as in the engines that work.
    SubEngineConfig badScale{KORVANE_TEST_CAPTION_FONT, 1920, 1080, 3, 0};
    EXPECT_EQ(sub_engine_create(&badScale), nullptr);
    EXPECT_EQ(sub_engine_create(nullptr), nullptr);
}

TEST(VosketaLibrary, AStatementGivesABitmapInsideThePlaneAndAClearGivesTwo) {
    Engine e;
    ASSERT_TRUE(e.h);
    e.feed(managementPes(false, {"jpn", "eng"}, 90000), 100);
    e.feed(statement(QStringLiteral("テスト")), 100);
    // The clock already stands at 100. Advancing to the same time again must not give the frame
    // twice, which the pop of SUB_FRAME_NONE further down confirms.
    sub_engine_advance_clock(e.h.get(), 100);
    SubFrame f{};
    ASSERT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    EXPECT_EQ(f.planeWidth, 1920);
    EXPECT_EQ(f.planeHeight, 1080);
    EXPECT_GT(f.width, 0);
    // Four bytes a pixel, so a row takes at least width * 4; anything beyond that is padding.
    EXPECT_GE(f.stride, f.width * 4);
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, 1920);
    EXPECT_LE(f.y + f.height, 1080);
    EXPECT_EQ(f.pts, 100u);
    const QImage image = imageOf(f);
    EXPECT_TRUE(hasInk(image));
    image.save(korvane::test::outputDir() + QStringLiteral("/vosketa_statement.png"));
    // Kept aside because the next pop writes into the same SubFrame.
    const uint64_t firstGen = f.gen;
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);

    // A statement that clears and writes nothing: what was on show ends, and that is reported as a
    // frame of its own with a later gen.
    e.feed(statementPes(false, 0, StatementText().clearScreen().bytes(), 180000), 2000);
    sub_engine_advance_clock(e.h.get(), 2000);
    ASSERT_EQ(e.pop(&f), SUB_FRAME_CLEARED);
    EXPECT_GT(f.gen, firstGen);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
}

TEST(VosketaLibrary, ScaleOneDrawsOnTheHalfPlane) {
    Engine e(1);
    e.feed(statement(QStringLiteral("あ")), 10);
    SubFrame f{};
    ASSERT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    // The configuration still says 1920x1080; at scale 1 the frame reports half of each, and its
    // position is counted on that smaller plane.
    EXPECT_EQ(f.planeWidth, 960);
    EXPECT_EQ(f.planeHeight, 540);
    EXPECT_LE(f.x + f.width, 960);
}

TEST(VosketaLibrary, TheChosenLanguageDecidesWhichStatementIsShown) {
    for (int language : {0, 1}) {
        Engine e;
        sub_engine_set_subtitle_language(e.h.get(), language);
        // 1 - language is the other of the two: with 0 chosen, the statement in 1 must give
        // nothing and the one in 0 must be drawn, then the same the other way round.
        e.feed(statement(QStringLiteral("にほんご"), 1 - language), 10);
        SubFrame f{};
        EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE) << language;
        e.feed(statement(QStringLiteral("English"), language), 20);
        EXPECT_EQ(e.pop(&f), SUB_FRAME_PRESENT) << language;
    }
}

TEST(VosketaLibrary, ADisabledPlaneShowsNothingAndClearsWhatItShowed) {
    Engine e;
    e.feed(statement(QStringLiteral("字幕")), 10);
    SubFrame f{};
    ASSERT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    // Switching the plane off is enough to bring the clear: the clock does not move between this
    // call and the next pop.
    sub_engine_set_subtitle_enabled(e.h.get(), false);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_CLEARED);
    e.feed(statement(QStringLiteral("字幕")), 20);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    // The switch covers the subtitle plane alone, so the text super fed afterwards is still drawn.
    e.feed(statement(QStringLiteral("文字スーパー"), 0, true), 30);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
}

TEST(VosketaLibrary, ASoundCodeRaisesItsEventWithThePlaneKind) {
    Engine e;
    e.feed(statementPes(true, 0,
                        StatementText().clearScreen().text(QStringLiteral("速報")).sound(3).bytes(),
                        0),
           500);
    // Sounds wait in a queue apart from the frames: they come out in feeding order, each with its
    // own clock, although no frame was popped. Kind 1 is the text super plane and 0 the subtitle
    // plane.
    e.feed(statementPes(false, 0, StatementText().sound(7).bytes(), 0), 600);
    SubInternalSoundEvent s{};
    ASSERT_TRUE(sub_engine_pop_internal_sound(e.h.get(), &s));
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.soundId, 3);
    EXPECT_EQ(s.pts, 500u);
    ASSERT_TRUE(sub_engine_pop_internal_sound(e.h.get(), &s));
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.soundId, 7);
    EXPECT_FALSE(sub_engine_pop_internal_sound(e.h.get(), &s));
}

TEST(VosketaLibrary, AStatementEndsWithItsDisplayTime) {
    Engine e;
    e.feed(statementPes(false, 0,
                        StatementText()
                            .clearScreen()
                            .text(QStringLiteral("三秒"))
                            .waitTenths(30)
                            .clearScreen()
                            .bytes(),
                        0),
           1000);
    SubFrame f{};
    ASSERT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    // 30 tenths are 3000 ms, so a statement fed at 1000 ends at 4000. One millisecond earlier
    // nothing may happen yet.
    sub_engine_advance_clock(e.h.get(), 3999);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    sub_engine_advance_clock(e.h.get(), 4000);
    ASSERT_EQ(e.pop(&f), SUB_FRAME_CLEARED);
    EXPECT_EQ(f.pts, 4000u);
}

TEST(VosketaLibrary, MalformedDataIsDropped) {
    const QByteArray good = statement(QStringLiteral("正しい"));
    QByteArray badCrc = good;
    // An exclusive or with a value other than zero always changes the byte, whatever it held, so
    // the checksum at the packet's end cannot match by luck.
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc.at(badCrc.size() - 1) ^ 0x55);
    QByteArray badUnit = good;
    badUnit[good.indexOf('\x1F', 20)] = '\x00';
    const QList<QByteArray> cases{good.left(10),
                                  good.left(good.size() - 3),
                                  badCrc,
                                  QByteArray(300, '\xFF'),
                                  QByteArray("\x00\x00\x01\xE0", 4),
                                  pesPacket(QByteArray("\x82\xFF\xF0", 3), 0)};
    Engine e;
    for (const QByteArray& c : cases) e.feed(c, 10);
    // A null pointer with a length, and a real pointer with a negative length, are both turned
    // away before any data is read.
    sub_engine_feed_pes(e.h.get(), nullptr, 10, 10);
    sub_engine_feed_pes(e.h.get(), reinterpret_cast<const uint8_t*>(good.constData()), -1, 10);
    SubFrame f{};
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    // The same engine takes a good packet afterwards: the dropped ones leave nothing behind that
    // would spoil the next.
    e.feed(good, 20);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    // A null handle is not followed.
    EXPECT_EQ(sub_engine_pop_frame(nullptr, &f), SUB_FRAME_NONE);
    sub_engine_reset(nullptr);
}

TEST(AribCaption, TheCharacterSetsDecodeToTheirText) {
    // The text mixes katakana, kanji, Latin letters, digits, hiragana and punctuation, so the
    // decoder has to change character sets several times within one statement.
    const QString text = QStringLiteral("テスト 字幕ABC123ひらがな、「カナ」ー");
    const QByteArray bytes = StatementText().text(text).bytes();
    const auto steps = vosketa::decodeStatementText(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        vosketa::DataKind::Subtitle);
    // With no wait in the text there is a single step, which holds all the glyphs.
    ASSERT_EQ(steps.size(), 1u);
    const std::u32string got = vosketa::plainText(steps[0].glyphs);
    // A space leaves no glyph behind, so the expected text is compared without it.
    QString withoutSpace = text;
    withoutSpace.remove(QLatin1Char(' '));
    EXPECT_EQ(QString::fromStdU32String(got), withoutSpace);
}

TEST(AribCaption, PositionsColoursAndSizesReachTheGlyphs) {
    const QByteArray bytes = StatementText()
                                 .position(2, 5)
                                 .colour(3)
                                 .text(QStringLiteral("黄"))
                                 .middleSize()
                                 .text(QStringLiteral("a"))
                                 .bytes();
    const auto steps = vosketa::decodeStatementText(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        vosketa::DataKind::Subtitle);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(steps[0].glyphs.size(), 2u);
    const vosketa::Glyph& k = steps[0].glyphs[0];
    // A normal cell is 40 wide and 60 high, and position takes the row first: row 2, column 5
    // gives x = 200 and y = 120.
    EXPECT_EQ(k.x, 5 * 40);
    EXPECT_EQ(k.y, 2 * 60);
    EXPECT_EQ(k.foreground, 0xFFFFFF00u);
    const vosketa::Glyph& a = steps[0].glyphs[1];
    // The first glyph filled one normal cell, so the next starts at 6 * 40 = 240. Middle size
    // halves the cell's width from 40 to 20.
    EXPECT_EQ(a.x, 6 * 40);
    EXPECT_EQ(a.cellWidth, 20);
    EXPECT_EQ(a.fontWidth, 18);
}

namespace {

// Normal statements, drawn as they were before the decoding moved to libaribb24: the
// pictures in caption_golden/ were made by the engine before that change.
struct GoldenCase {
    // The name opens the case's lines in the manifest and its picture files, so changing it here
    // means changing it there as well.
    QString name;
    int scale;
    // In rising order of the clock, since the test plays them one after another and moves the
    // clock to each.
    QList<std::pair<QByteArray, uint64_t>> packets;  // PES and the clock it is fed at
};

// The frames of all cases are compared with the manifest as one list, so the order of the cases
// here has to be the manifest's order.
QList<GoldenCase> goldenCases() {
    QList<GoldenCase> out;
    // Most cases are a single packet fed at clock 100; the flag chooses the text super plane.
    auto one = [](bool super, const StatementText& t) {
        return QList<std::pair<QByteArray, uint64_t>>{{statementPes(super, 0, t.bytes(), 0), 100}};
    };
    out.append(
        {"plain",
         2,
         {{statementPes(
               false, 0,
               StatementText().clearScreen().position(9, 8).text(QStringLiteral("テスト")).bytes(),
               90000),
           100}}});
    out.append({"scene_jpn", 2,
                one(false, StatementText().clearScreen().position(8, 5).colour(7).text(
                               QStringLiteral("字幕テスト 第3場面")))});
    out.append({"scene_eng", 2,
                one(false, StatementText().clearScreen().position(8, 5).middleSize().text(
                               QStringLiteral("Caption test 3")))});
    out.append({"sets", 2,
                one(false, StatementText().clearScreen().position(1, 0).text(
                               QStringLiteral("テスト 字幕ABC123ひらがな、「カナ」ー")))});
    out.append({"colours_sizes", 2,
                one(false, StatementText()
                               .clearScreen()
                               .position(2, 5)
                               .colour(3)
                               .text(QStringLiteral("黄"))
                               .middleSize()
                               .text(QStringLiteral("a"))
                               .normalSize()
                               .colour(1)
                               .text(QStringLiteral("赤い字"))
                               .position(4, 1)
                               .colour(2)
                               .text(QStringLiteral("緑"))
                               .colour(6)
                               .text(QStringLiteral("シアン")))});
    out.append({"two_lines", 2,
                one(false, StatementText()
                               .clearScreen()
                               .position(7, 3)
                               .text(QStringLiteral("一行目の字幕です"))
                               .position(8, 3)
                               .text(QStringLiteral("二行目、「かぎ」つき。")))});
    out.append({"text_super", 2,
                one(true, StatementText()
                              .clearScreen()
                              .sound(1)
                              .position(0, 2)
                              .colour(3)
                              .text(QStringLiteral("お知らせ　文字スーパーの試験中"))
                              .waitTenths(15)
                              .clearScreen())});
    // The super is fed at 200 while the subtitle from 100 has not been cleared, so both planes
    // hold text at once.
    out.append(
        {"both_planes",
         2,
         {{statementPes(
               false, 0,
               StatementText().clearScreen().position(8, 5).text(QStringLiteral("字幕")).bytes(),
               0),
           100},
          {statementPes(true, 0,
                        StatementText()
                            .clearScreen()
                            .position(0, 2)
                            .colour(3)
                            .text(QStringLiteral("速報"))
                            .bytes(),
                        0),
           200}}});
    // Fed at 100, with 5 tenths a wait: the second text joins the first at 600, and at 1100 the
    // screen is cleared and the last text drawn.
    out.append({"timed", 2,
                one(false, StatementText()
                               .clearScreen()
                               .position(8, 2)
                               .text(QStringLiteral("まず"))
                               .waitTenths(5)
                               .text(QStringLiteral("つぎに"))
                               .waitTenths(5)
                               .clearScreen()
                               .position(8, 2)
                               .text(QStringLiteral("最後")))});
    out.append({"scale1", 1,
                one(false, StatementText().clearScreen().position(8, 5).text(
                               QStringLiteral("小さい面に字幕")))});
    // 30 characters of 40 need 1200, more than the 960 that 24 cells give, so the line cannot fit
    // in one row even from column 0.
    out.append({"long_wrap", 2,
                one(false, StatementText().clearScreen().position(6, 0).text(QStringLiteral(
                               "とても長い一行の字幕は画面の端で次の行へ折り返されて続きます")))});
    return out;
}

// The largest difference of one channel between two pictures of one size; -1 when their
// sizes differ.
int largestDifference(const QImage& a, const QImage& b) {
    // A difference is never negative, so -1 cannot be mistaken for one. A caller has to check for
    // it: on its own it would pass a test for "at most 2".
    if (a.size() != b.size()) return -1;
    // Both are brought to one format, so that byte i of a row is the same channel of the same
    // pixel in each.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        // Counts the pixels' bytes by the width, not by the stride, so padding at the end of a row
        // is not compared.
        for (int i = 0; i < x.width() * 4; ++i) most = std::max(most, std::abs(p[i] - q[i]));
    }
    return most;
}

}  // namespace

// Every frame of the normal statements is where it was and looks as it did: the same
// positions, times and sizes, and the same pixels (a level or two of anti-aliasing aside,
// which another processor's drawing code may give).
TEST(VosketaLibrary, NormalStatementsDrawAsBefore) {
    const QByteArray font = QByteArrayLiteral(KORVANE_TEST_CAPTION_FONT);
    QFile fontFile(QString::fromUtf8(font));
    ASSERT_TRUE(fontFile.open(QIODevice::ReadOnly));
    const QByteArray fontHash =
        QCryptographicHash::hash(fontFile.readAll(), QCryptographicHash::Sha256).toHex();
    // Another font gives other outlines, so the pictures would differ without any change in the
    // engine. The test is skipped then, not failed.
    if (fontHash != "cccbbd1a228566007b2e1771bb7ebeda829cc106d4327a924b1c50a47245ea33")
        GTEST_SKIP() << "the pictures were drawn with another caption font";
    const QString dir = QStringLiteral(KORVANE_CAPTION_GOLDEN_DIR);
    QFile manifestFile(dir + "/manifest.txt");
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const QByteArray& line : manifestFile.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) expected << QString::fromUtf8(line);
    }
    QStringList got;
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name.toStdString());
        Engine e(c.scale);
        ASSERT_TRUE(e.h);
        // Numbers every frame of the case, clears included, so the picture numbers can have gaps:
        // a clear uses up a number but saves no file.
        int n = 0;
        // Moves the clock and then pops until nothing is left, since one tick may bring more than
        // one frame.
        auto drain = [&](uint64_t clock) {
            sub_engine_advance_clock(e.h.get(), clock);
            SubFrame f{};
            for (int r; (r = e.pop(&f)) != SUB_FRAME_NONE;) {
                // One manifest line: case, frame number, result of the pop, x, y, pts and width.
                // Clears are written too, so a missing or extra clear shows up in the comparison
                // at the end.
                got << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                           .arg(c.name)
                           .arg(n)
                           .arg(r)
                           .arg(f.x)
                           .arg(f.y)
                           .arg(f.pts)
                           .arg(f.width);
                if (r == SUB_FRAME_PRESENT) {
                    const QImage now = imageOf(f);
                    const QString name = QStringLiteral("%1_%2.png").arg(c.name).arg(n);
                    // Saved before the comparison, so the new picture is there to look at when a
                    // check fails.
                    now.save(korvane::test::outputDir() + "/caption_now_" + name);
                    // A file that cannot be read gives a null image. Its size differs, the
                    // difference is then -1, and that passes the limit of 2; hence the checks for
                    // null and for at least 0.
                    const QImage before(dir + "/" + name);
                    EXPECT_FALSE(before.isNull()) << name.toStdString();
                    EXPECT_LE(largestDifference(now, before), 2) << name.toStdString();
                    EXPECT_GE(largestDifference(now, before), 0) << name.toStdString();
                }
                ++n;
            }
        };
        for (const auto& [pes, clock] : c.packets) {
            sub_engine_feed_pes(e.h.get(), reinterpret_cast<const uint8_t*>(pes.constData()),
                                static_cast<int32_t>(pes.size()), clock);
            drain(clock);
        }
        // Every 100 ms up to 3000 reaches the timed changes on their exact clock: 600 and 1100 in
        // "timed", and the end of "text_super" at 100 + 1500 = 1600.
        for (uint64_t t = 200; t <= 3000; t += 100) drain(t);
    }
    EXPECT_EQ(got, expected);
}

namespace {

// The process's peak resident memory from the last reset on, in bytes.
void resetPeakMemory() {
    // Writing 5 to this file makes Linux set the peak back to the present resident size. Where it
    // cannot be opened, the older peak stays, so the growth measured later can come out too large
    // but not too small.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
qint64 peakMemory() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The kernel gives the figure in kB, hence the 1024. Six characters are the length of the
        // label. When the file or the line is missing the answer is 0.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
qint64 residentMemory() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The second field is the number of resident pages, counted here at 4096 bytes each.
    return f.readAll().split(' ').value(1).toLongLong() * 4096;
}

// `piece` repeated until the text is `bytes` long.
QByteArray repeated(const QByteArray& piece, int bytes) {
    // Whole pieces only, so the result may fall short of `bytes`: pieces of 6 bytes in 3068 give
    // 511 of them, 3066 bytes. The piece must not be empty, or the loop would never end.
    QByteArray out;
    out.reserve(bytes + piece.size());
    while (out.size() + piece.size() <= bytes) out += piece;
    return out;
}

}  // namespace

// A statement crafted to cost without bound (a character repeated 63 times between waits of
// a tenth of a second, between sounds, or plain text far past the plane) costs a bounded
// amount: through the library's interface, fed and played to its end as the app does (a
// clock tick every 33 ms, every frame taken), it stays within a few dozen megabytes, keeps
// within the statement bounds, and draws what fits the plane.
TEST(VosketaLibrary, CraftedStatementsStayBounded) {
    const QByteArray rpcTime = QByteArray("\x98\x7F", 2) + "\xA2" + QByteArray("\x9D\x20\x41", 3);
    const QByteArray rpcSound =
        QByteArray("\x98\x7F", 2) + "\xA2" + QByteArray("\x9B\x31\x20\x68", 4);
    const QByteArray kanji = StatementText().text(QStringLiteral("長い字幕の本文")).bytes().mid(3);
    struct Case {
        const char* name;
        QByteArray piece;
        int bytes;
    };
    QList<Case> cases;
    // Four sizes and three kinds of text make twelve cases, each played on an engine of its own.
    for (int kb : {3, 12, 24, 64}) {
        const int bytes = kb == 64 ? 64000 : kb * 1024;  // a data group holds at most 64 kB
        cases.append({"RPC x63 with TIME", rpcTime, bytes});
        cases.append({"RPC x63 with PRA", rpcSound, bytes});
        cases.append({"plain long text", kanji, bytes});
    }
    for (const Case& c : cases) {
        // The four bytes in front count towards the case's size, so the repeated part gets four
        // fewer.
        const QByteArray text = QByteArray("\x0C\x1C\x40\x40", 4) + repeated(c.piece, c.bytes - 4);
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(text.size()) + " bytes");
        const QByteArray pes = statementPes(false, 0, text, 0);
        ASSERT_LT(pes.size(), 66000);

        // The decoded statement keeps its bounds.
        const uint8_t* payload = nullptr;
        size_t payloadLength = 0;
        ASSERT_TRUE(vosketa::pesPayload(reinterpret_cast<const uint8_t*>(pes.constData()),
                                        static_cast<size_t>(pes.size()), &payload, &payloadLength));
        const auto group = vosketa::readDataPacket(payload, payloadLength);
        ASSERT_TRUE(group.has_value());
        EXPECT_LE(group->steps.size(), static_cast<size_t>(vosketa::kMaxSteps));
        for (const vosketa::Step& s : group->steps)
            EXPECT_LE(s.glyphs.size(), static_cast<size_t>(vosketa::kMaxScreenGlyphs));
        // Plain text of 3 or 12 KiB is not required to lose anything. The repeated pieces at any
        // size, and plain text of 24 KiB or more, must go past the bounds, and the decoder has to
        // say that it dropped something.
        if (c.piece != kanji || c.bytes > 16 * 1024) {
            EXPECT_GT(group->dropped, 0);
        }

        // Through the interface, played to its end.
        const qint64 before = residentMemory();
        // The resident size is read first, then the peak is set back, and only then is the engine
        // made. The growth therefore includes building the engine as well as feeding and playing
        // the statement.
        resetPeakMemory();
        QElapsedTimer took;
        took.start();
        Engine e;
        ASSERT_TRUE(e.h);
        sub_engine_feed_pes(e.h.get(), reinterpret_cast<const uint8_t*>(pes.constData()),
                            static_cast<int32_t>(pes.size()), 1000);
        SubFrame f{};
        SubInternalSoundEvent sound{};
        int present = 0;
        QImage last;
        // Thirty seconds of play from the feed clock on: 1000 to 31000 in steps of 33 is 910
        // ticks.
        for (uint64_t clock = 1000; clock <= 1000 + 30000; clock += 33) {
            sub_engine_advance_clock(e.h.get(), clock);
            for (int r; (r = e.pop(&f)) != SUB_FRAME_NONE;) {
                // A clear is taken out of the queue but has no pixels, so `last` keeps the latest
                // real picture for the checks after the loop.
                if (r != SUB_FRAME_PRESENT) continue;
                ++present;
                EXPECT_GE(f.x, 0);
                EXPECT_GE(f.y, 0);
                EXPECT_LE(f.x + f.width, f.planeWidth);
                EXPECT_LE(f.y + f.height, f.planeHeight);
                last = imageOf(f);
            }
            // The condition does the work: the sounds are taken out at every tick, as the frames
            // are, so that they do not pile up and count as memory.
            while (sub_engine_pop_internal_sound(e.h.get(), &sound)) {
            }
        }
        const qint64 ms = took.elapsed();
        // The peak reads as 0 when /proc cannot be read; the growth is then taken as 0, not as a
        // negative number.
        const qint64 grew = std::max<qint64>(0, peakMemory() - before);
        // The time is printed for information and has no limit, as it depends on the machine; the
        // memory below does have one.
        std::printf("%s, %lld bytes: %lld ms, peak %lld KiB over the start, %d pictures\n", c.name,
                    static_cast<long long>(text.size()), static_cast<long long>(ms),
                    static_cast<long long>(grew / 1024), present);
        EXPECT_LT(grew, 64LL * 1024 * 1024);
        EXPECT_GT(present, 0);
        // `last` is still a null image when no picture came, and that has no ink either.
        EXPECT_TRUE(hasInk(last));
        if (c.bytes == 64000 && c.piece == kanji)
            last.save(korvane::test::outputDir() + "/vosketa_crafted_long_text.png");
        if (c.bytes == 64000 && c.piece == rpcTime)
            last.save(korvane::test::outputDir() + "/vosketa_crafted_rpc_time.png");
    }
}

// libaribb24 decodes the sets: the additional symbols of the kanji set come out as their
// own characters, and a code no set has shows as the mark for a missing character.
TEST(AribCaption, AdditionalSymbolsAndUnknownCodes) {
    const QByteArray bytes = QByteArray("\x7A\x50", 2) + QByteArray("\x29\x21", 2) + "\xA2";
    const auto steps = vosketa::decodeStatementText(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        vosketa::DataKind::Subtitle);
    // An unknown code takes a place of its own in the text. The character after it is still
    // decoded, so the bad code does not throw the reader out of step.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(vosketa::plainText(steps[0].glyphs), std::u32string(U"🅊〓あ"));
}

// The screens of one statement share their characters: a later step is a longer view of
// the same list, not a copy, so a statement of many steps costs its characters once.
TEST(AribCaption, StepsShareTheirScreen) {
    const QByteArray bytes = StatementText()
                                 .clearScreen()
                                 .text(QStringLiteral("あ"))
                                 .waitTenths(1)
                                 .text(QStringLiteral("い"))
                                 .waitTenths(1)
                                 .text(QStringLiteral("う"))
                                 .bytes();
    const auto steps = vosketa::decodeStatementText(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        vosketa::DataKind::Subtitle);
    // Two waits cut the statement into three steps. No clear comes between them, so each step
    // shows the earlier characters and one more.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(vosketa::plainText(steps[0].glyphs), std::u32string(U"あ"));
    EXPECT_EQ(vosketa::plainText(steps[2].glyphs), std::u32string(U"あいう"));
    // Equal beginnings mean the same storage: the first step sees one character of it and the last
    // sees three.
    EXPECT_EQ(steps[0].glyphs.begin(), steps[2].glyphs.begin());
    // One tenth of a second is 100 ms after the start, when the second character joins.
    EXPECT_EQ(steps[1].offsetMs, 100);
}
