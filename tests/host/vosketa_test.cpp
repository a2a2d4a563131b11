// The caption engine library through its C interface, with hand-made caption data.

#include "host/vosketa/vosketa.h"
#include "caption_data.h"
#include "host/vosketa/arib_caption.h"
#include "support/test_env.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace korvane::sim::captions;

namespace {

struct Engine {
    std::unique_ptr<SubEngineHandle, void (*)(SubEngineHandle*)> h{nullptr, sub_engine_destroy};
    explicit Engine(int scale = 2) {
        const QByteArray font = QByteArrayLiteral(KORVANE_TEST_CAPTION_FONT);
        SubEngineConfig c{font.constData(), 1920, 1080, scale, 0};
        h.reset(sub_engine_create(&c));
    }
    // Feeds a packet stamped `clock` and moves the engine's clock there, as the app does.
    void feed(const QByteArray& pes, uint64_t clock) {
        sub_engine_feed_pes(h.get(), reinterpret_cast<const uint8_t*>(pes.constData()),
                            static_cast<int32_t>(pes.size()), clock);
        sub_engine_advance_clock(h.get(), clock);
    }
    int pop(SubFrame* f) { return sub_engine_pop_frame(h.get(), f); }
};

QByteArray statement(const QString& text, int language = 0, bool textSuper = false) {
    return statementPes(textSuper, language,
                        StatementText().clearScreen().position(9, 8).text(text).bytes(), 90000);
}

QImage imageOf(const SubFrame& f) {
    return QImage(f.pixels, f.width, f.height, f.stride, QImage::Format_RGBA8888).copy();
}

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
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", QStringLiteral(KORVANE_VOSKETA_PATH)});
    ASSERT_TRUE(nm.waitForFinished(10000));
    QStringList names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() == 3 && parts[1] != "A") names << QString::fromLatin1(parts[2]);
    }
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
    SubEngineConfig badScale{KORVANE_TEST_CAPTION_FONT, 1920, 1080, 3, 0};
    EXPECT_EQ(sub_engine_create(&badScale), nullptr);
    EXPECT_EQ(sub_engine_create(nullptr), nullptr);
}

TEST(VosketaLibrary, AStatementGivesABitmapInsideThePlaneAndAClearGivesTwo) {
    Engine e;
    ASSERT_TRUE(e.h);
    e.feed(managementPes(false, {"jpn", "eng"}, 90000), 100);
    e.feed(statement(QStringLiteral("テスト")), 100);
    sub_engine_advance_clock(e.h.get(), 100);
    SubFrame f{};
    ASSERT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    EXPECT_EQ(f.planeWidth, 1920);
    EXPECT_EQ(f.planeHeight, 1080);
    EXPECT_GT(f.width, 0);
    EXPECT_GE(f.stride, f.width * 4);
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width, 1920);
    EXPECT_LE(f.y + f.height, 1080);
    EXPECT_EQ(f.pts, 100u);
    const QImage image = imageOf(f);
    EXPECT_TRUE(hasInk(image));
    image.save(korvane::test::outputDir() + QStringLiteral("/vosketa_statement.png"));
    const uint64_t firstGen = f.gen;
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);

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
    EXPECT_EQ(f.planeWidth, 960);
    EXPECT_EQ(f.planeHeight, 540);
    EXPECT_LE(f.x + f.width, 960);
}

TEST(VosketaLibrary, TheChosenLanguageDecidesWhichStatementIsShown) {
    for (int language : {0, 1}) {
        Engine e;
        sub_engine_set_subtitle_language(e.h.get(), language);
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
    sub_engine_set_subtitle_enabled(e.h.get(), false);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_CLEARED);
    e.feed(statement(QStringLiteral("字幕")), 20);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    e.feed(statement(QStringLiteral("文字スーパー"), 0, true), 30);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
}

TEST(VosketaLibrary, ASoundCodeRaisesItsEventWithThePlaneKind) {
    Engine e;
    e.feed(statementPes(true, 0,
                        StatementText().clearScreen().text(QStringLiteral("速報")).sound(3).bytes(),
                        0),
           500);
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
    sub_engine_advance_clock(e.h.get(), 3999);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    sub_engine_advance_clock(e.h.get(), 4000);
    ASSERT_EQ(e.pop(&f), SUB_FRAME_CLEARED);
    EXPECT_EQ(f.pts, 4000u);
}

TEST(VosketaLibrary, MalformedDataIsDropped) {
    const QByteArray good = statement(QStringLiteral("正しい"));
    QByteArray badCrc = good;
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
    sub_engine_feed_pes(e.h.get(), nullptr, 10, 10);
    sub_engine_feed_pes(e.h.get(), reinterpret_cast<const uint8_t*>(good.constData()), -1, 10);
    SubFrame f{};
    EXPECT_EQ(e.pop(&f), SUB_FRAME_NONE);
    e.feed(good, 20);
    EXPECT_EQ(e.pop(&f), SUB_FRAME_PRESENT);
    // A null handle is not followed.
    EXPECT_EQ(sub_engine_pop_frame(nullptr, &f), SUB_FRAME_NONE);
    sub_engine_reset(nullptr);
}

TEST(AribCaption, TheCharacterSetsDecodeToTheirText) {
    const QString text = QStringLiteral("テスト 字幕ABC123ひらがな、「カナ」ー");
    const QByteArray bytes = StatementText().text(text).bytes();
    const auto steps = vosketa::decodeStatementText(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
        vosketa::DataKind::Subtitle);
    ASSERT_EQ(steps.size(), 1u);
    const std::u32string got = vosketa::plainText(steps[0].glyphs);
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
    EXPECT_EQ(k.x, 5 * 40);
    EXPECT_EQ(k.y, 2 * 60);
    EXPECT_EQ(k.foreground, 0xFFFFFF00u);
    const vosketa::Glyph& a = steps[0].glyphs[1];
    EXPECT_EQ(a.x, 6 * 40);
    EXPECT_EQ(a.cellWidth, 20);
    EXPECT_EQ(a.fontWidth, 18);
}
