// Caption settings, the set-up's calls into the engine, the staged assets, the built-in
// sound player and the caption layer over a video view.

#include "playback/captions/caption_setup.h"
#include "caption_data.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "playback/captions/caption_assets.h"
#include "playback/captions/caption_painter.h"
#include "playback/captions/internal_sound_player.h"
#include "playback/captions/subtitle_setting.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvane;

namespace {

// The static local makes one handle serve the whole test process, so the call log that fakeCalls()
// reads and clearFakeCalls() empties belongs to the same library that deps() hands to a
// CaptionSetup by default.
std::shared_ptr<host::VosketaLibrary> fakeLibrary() {
    static auto lib =
        std::make_shared<host::VosketaLibrary>(QStringLiteral(KORVANE_FAKE_VOSKETA_PATH));
    return lib;
}
std::shared_ptr<host::VosketaLibrary> realLibrary() {
    static auto lib = std::make_shared<host::VosketaLibrary>(QStringLiteral(KORVANE_VOSKETA_PATH));
    return lib;
}

// The log is one string of name=value; entries in call order. Tests therefore check order with
// startsWith and endsWith, and a call that was not made with contains. fromUtf8 copies the text,
// so a result stays valid after a later clear.
QString fakeCalls() {
    auto fn = fakeLibrary()->fn<const char*()>("fake_vosketa_calls");
    return QString::fromUtf8(fn());
}
void clearFakeCalls() { fakeLibrary()->fn<void()>("fake_vosketa_clear_calls")(); }

// Takes the place of the sound channel and keeps what it is given, so a test can compare the
// registered table, the ids played and the number of clears.
class RecordingSounds final : public host::InternalSoundChannel {
  public:
    QHash<QString, QString> registered;
    QList<int> played;
    int clears = 0;
    bool failRegister = false;
    void registerSounds(const QHash<QString, QString>& map) override {
        // Throwing before the assignment leaves the table empty, as with a player that took
        // nothing.
        if (failRegister) throw host::InternalSoundError("no player");
        registered = map;
    }
    void play(int id) override { played << id; }
    void clear() override { ++clears; }
};

class CaptionSetupTest : public ::testing::Test {
  protected:
    // The preferences and the fake library's log are shared by the whole process, so each test
    // starts with a new file and an empty log; otherwise modes and calls of an earlier test would
    // show up here.
    void SetUp() override {
        AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
        clearFakeCalls();
    }
    // The set-up gets plain pointers to the fixture's channel and sounds. Tests keep each
    // CaptionSetup as a local of the test body, so it is gone before those members are.
    CaptionSetup::Dependencies deps(std::shared_ptr<host::VosketaLibrary> lib = fakeLibrary()) {
        CaptionSetup::Dependencies d;
        d.metadata = &channel;
        d.sounds = &sounds;
        d.library = std::move(lib);
        return d;
    }
    host::SubtitleMetadataChannel channel;
    RecordingSounds sounds;
};

}  // namespace

TEST_F(CaptionSetupTest, StoredModesOutsideTheRangeReadAsOff) {
    struct Case {
        int stored;
        SubtitleMode mode;
    };
    // Stored values map 0 to off, 1 to lang1 and 2 to lang2; 5 and -1 lie on either side of that
    // range and must fall back to off instead of becoming an invalid enum value.
    for (const Case& c :
         {Case{5, SubtitleMode::off}, Case{-1, SubtitleMode::off}, Case{0, SubtitleMode::off},
          Case{1, SubtitleMode::lang1}, Case{2, SubtitleMode::lang2}}) {
        AppPreferences::instance().setInt(prefkeys::subtitleMode, c.stored);
        EXPECT_EQ(getSubtitleModeFromSP(), c.mode) << c.stored;
    }
    // A key that was never stored must read as off too, not only one with a bad value.
    AppPreferences::instance().remove(prefkeys::textsuperMode);
    EXPECT_EQ(getTextsuperModeFromSP(), SubtitleMode::off);
    setTextsuperModeToSP(SubtitleMode::lang2);
    EXPECT_EQ(AppPreferences::instance().getInt(prefkeys::textsuperMode), 2);
    EXPECT_EQ(subtitleModeLabel(SubtitleMode::lang1), QStringLiteral("第1言語"));
}

TEST_F(CaptionSetupTest, SecondLanguageSubtitlesWithTextSuperOff) {
    setSubtitleModeToSP(SubtitleMode::lang2);
    setTextsuperModeToSP(SubtitleMode::off);
    CaptionSetup setup(deps());
    ASSERT_TRUE(setup.init());
    const QString calls = fakeCalls();
    // The engine counts languages from zero, so the stored lang2 (2) arrives as
    // subtitle_language=1. Matching the end of the log also fixes the order: language first, then
    // the subtitle flag, then the text super flag.
    EXPECT_TRUE(calls.endsWith(
        QStringLiteral("subtitle_language=1;subtitle_enabled=1;textsuper_enabled=0;")))
        << calls.toStdString();
    // A plane that is off gets only its enabled flag; no language is sent for it.
    EXPECT_FALSE(calls.contains(QStringLiteral("textsuper_language")));
    EXPECT_TRUE(calls.contains(QStringLiteral("display_mode=0;")));
    EXPECT_EQ(setup.engine()->scale(), 2);
    EXPECT_TRUE(setup.bridge()->isStarted());
    setup.dispose();
    EXPECT_EQ(setup.engine(), nullptr);
}

TEST_F(CaptionSetupTest, TheEngineGetsTheSerialAfterTheLastUnderscore) {
    struct Case {
        QString saved;
        QString given;  // empty: no serial call
    };
    // "KV_AB_12345" is cut after its second underscore, "98765" has none and is taken whole, and
    // "KV_" leaves nothing, which must mean no serial call rather than a call with an empty one.
    for (const Case& c :
         {Case{"KV_AB_12345", "12345"}, Case{"98765", "98765"}, Case{"KV_", ""}, Case{"", ""}}) {
        EXPECT_EQ(decryptSerialFrom(c.saved), c.given);
        AppPreferences::instance().setString(prefkeys::connectedSerial, c.saved);
        // SetUp clears the log once per test, but this loop builds four set-ups. Without this line
        // the "KV_" case would still find the serials of the two cases before it.
        clearFakeCalls();
        CaptionSetup setup(deps());
        ASSERT_TRUE(setup.init());
        const QString calls = fakeCalls();
        if (c.given.isEmpty()) {
            EXPECT_FALSE(calls.contains(QStringLiteral("serial="))) << c.saved.toStdString();
        } else {
            // Matching the start of the log shows that the serial goes in ahead of the other
            // logged calls.
            EXPECT_TRUE(calls.startsWith(QStringLiteral("serial=") + c.given + ";"))
                << calls.toStdString();
        }
    }
}

TEST_F(CaptionSetupTest, TheTvEditionAndARecordingChooseScaleAndMode) {
    auto d = deps();
    d.tvEdition = true;
    d.live = false;
    CaptionSetup setup(d);
    ASSERT_TRUE(setup.init());
    // With the defaults of deps() the same two values are scale 2 and display_mode=0, as the
    // second-language test checks.
    EXPECT_EQ(setup.engine()->scale(), 1);
    EXPECT_TRUE(fakeCalls().contains(QStringLiteral("display_mode=1;")));
}

TEST_F(CaptionSetupTest, AScreenGoneWhileTheFontIsStagedGetsNoEngine) {
    auto d = deps();
    d.mounted = [] { return false; };
    CaptionSetup setup(d);
    EXPECT_FALSE(setup.init());
    EXPECT_EQ(setup.engine(), nullptr);
    // The font path is set although init() failed, which shows that staging ran first and that the
    // screen was asked about afterwards, before an engine was made.
    EXPECT_FALSE(setup.stagedFont().isEmpty());
}

TEST_F(CaptionSetupTest, AMissingLibraryLeavesPlaybackWithoutCaptions) {
    CaptionSetup setup(
        deps(std::make_shared<host::VosketaLibrary>(QStringLiteral("libno-such-engine.so"))));
    EXPECT_FALSE(setup.init());
    EXPECT_EQ(setup.engine(), nullptr);
    auto* video = new QWidget;
    QWidget* wrapped = setup.wrapWithSubtitleOverlay(video);
    // Without an engine the wrap hands back the very widget it was given, with no layer and no new
    // parent, so the test still owns it and deletes it itself.
    EXPECT_EQ(wrapped, video);
    delete video;
}

TEST_F(CaptionSetupTest, StagingUsesAPrivateFolderAndMendsATruncatedFile) {
    const QString folder = captions::stagingFolder(QStringLiteral("subtitle_fonts"));
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QStringLiteral("/subtitle_fonts")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. 0700 leaves access to the owner
    // alone, and the staging root below has to meet the same rule.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(captions::stagingRoot()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString asset = captions::assetFile(captions::kFontAssets[0]);
    ASSERT_FALSE(asset.isEmpty());
    QString error;
    const QString staged = captions::stageFile(asset, folder, &error);
    ASSERT_FALSE(staged.isEmpty()) << error.toStdString();
    const qint64 size = QFileInfo(asset).size();
    {
        // The inner block closes the file before staging runs again, so the shortened length is
        // really on disk by then.
        QFile f(staged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(size / 3);  // a copy cut short
    }
    // The same path comes back although a file of that name was there already, so its mere
    // presence is not enough for staging to keep it; the next check shows the full length
    // restored.
    EXPECT_EQ(captions::stageFile(asset, folder, &error), staged);
    EXPECT_EQ(QFileInfo(staged).size(), size);
    QFile a(asset), b(staged);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal length alone would also accept a file with wrong contents. EXPECT_TRUE on the
    // comparison keeps a failure from printing two whole fonts.
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(CaptionSetupTest, TheSoundPlayerRegistersOncePlaysTheTableAndWarnsOnce) {
    InternalSoundPlayer player(&sounds);
    host::InternalSoundEvent e;
    e.soundId = 3;
    // Id 3 is in the table, yet the event is dropped and not kept for later: the count of 14 below
    // leaves no room for a delayed fifteenth play.
    player.onEvent(e);  // not registered yet: ignored
    EXPECT_TRUE(sounds.played.isEmpty());
    ASSERT_TRUE(player.stageAssets());
    EXPECT_EQ(sounds.registered.size(), 14);
    EXPECT_TRUE(
        sounds.registered.value("13").endsWith(QStringLiteral("/subtitle_sounds/rom13.m4a")));
    EXPECT_TRUE(QFileInfo(sounds.registered.value("0")).size() > 0);
    for (int id = 0; id < 14; ++id) {
        e.soundId = id;
        player.onEvent(e);
    }
    // Id 14 is one past the table, which runs from 0 to 13. It is sent twice, plays nothing, and
    // ends up in the set of warned ids.
    e.soundId = 14;
    player.onEvent(e);
    player.onEvent(e);
    EXPECT_EQ(sounds.played.size(), 14);
    EXPECT_EQ(player.warnedIds(), QSet<int>{14});
    player.dispose();
    EXPECT_EQ(sounds.clears, 1);
    EXPECT_FALSE(player.isRegistered());
}

TEST_F(CaptionSetupTest, SoundsThatCannotBeRegisteredStayOff) {
    sounds.failRegister = true;
    InternalSoundPlayer player(&sounds);
    // The channel's exception must not leave stageAssets(); it becomes false, and the player then
    // ignores even id 1, which it would otherwise play.
    EXPECT_FALSE(player.stageAssets());
    host::InternalSoundEvent e;
    e.soundId = 1;
    player.onEvent(e);
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST(CaptionPainter, TheFrameCoversItsShareOfTheBox) {
    host::CaptionFrameNotifier notifier;
    QImage red(192, 108, QImage::Format_RGBA8888);
    red.fill(Qt::red);
    // The frame sits at 960,540 on a 1920x1080 plane and the canvas is half that size, so the
    // 192x108 image must land at 480,270 with 96x54 pixels: columns 480 to 575, rows 270 to 323.
    // The first two points below lie inside that area, the last two a few pixels outside.
    notifier.set(host::CaptionFrame{red, 960, 540, 1920, 1080, 1});
    QImage canvas(960, 540, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The block ends the painter before the canvas is read.
        QPainter p(&canvas);
        CaptionPainter(&notifier).paint(p, canvas.size());
    }
    EXPECT_EQ(canvas.pixelColor(481, 271), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(575, 323), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(478, 268).alpha(), 0);
    EXPECT_EQ(canvas.pixelColor(578, 326).alpha(), 0);
    // Painters are compared by their notifier: two on the same one need no repaint, while a
    // different one does.
    EXPECT_FALSE(CaptionPainter(&notifier).shouldRepaint(CaptionPainter(&notifier)));
    host::CaptionFrameNotifier other;
    EXPECT_TRUE(CaptionPainter(&notifier).shouldRepaint(CaptionPainter(&other)));
}

TEST_F(CaptionSetupTest, TheCaptionLayerShowsARealCaptionOverTheVideoAndLetsClicksThrough) {
    CaptionSetup setup(deps(realLibrary()));
    setSubtitleModeToSP(SubtitleMode::lang1);
    ASSERT_TRUE(setup.init());
    auto* video = new QLabel(QStringLiteral("video"));
    video->setAutoFillBackground(true);
    video->setStyleSheet(QStringLiteral("background: #203040; color: #607080;"));
    int clicks = 0;
    struct ClickFilter : QObject {
        int* n;
        explicit ClickFilter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // The filter only counts; returning false lets the press go on to the label.
            if (e->type() == QEvent::MouseButtonPress) ++*n;
            return false;
        }
    } filter(&clicks);
    video->installEventFilter(&filter);
    // Declared after setup and filter, so it is destroyed before them and the layer does not
    // outlive the engine it draws from.
    std::unique_ptr<QWidget> stack(setup.wrapWithSubtitleOverlay(video));
    stack->resize(960, 540);
    stack->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stack.get()));

    using namespace korvane::sim::captions;
    QVariantMap e{{"kind", "pes"},
                  {"ptsMs", 1000},
                  {"plane", "subtitle"},
                  {"data", statementPes(false, 0,
                                        StatementText()
                                            .clearScreen()
                                            .position(8, 6)
                                            .colour(3)
                                            .text(QStringLiteral("字幕のテスト"))
                                            .bytes(),
                                        0)}};
    emit channel.event(e);
    ASSERT_TRUE(
        test::waitUntil([&] { return setup.engine()->frameNotifier().value().has_value(); }));
    // The notifier holding a frame does not mean that the layer has painted it; this gives the
    // event loop time to do so before the grab.
    QTest::qWait(50);
    const QImage shot = stack->grab().toImage();
    shot.save(test::outputDir() + QStringLiteral("/caption_layer.png"));
    const host::CaptionFrame frame = *setup.engine()->frameNotifier().value();
    const QRectF r = frame.destRect(QSizeF(stack->size()));
    int yellow = 0;
    // The label's own colours cannot be counted: its background has red 32 and its text red 96
    // with blue 128, while a hit needs red above 200 and blue below 80.
    for (int y = int(r.top()); y < int(r.bottom()); ++y)
        for (int x = int(r.left()); x < int(r.right()); ++x)
            if (QColor(shot.pixel(x, y)).red() > 200 && QColor(shot.pixel(x, y)).blue() < 80)
                ++yellow;
    EXPECT_GT(yellow, 50);
    QTest::mouseClick(stack->childAt(int(r.center().x()), int(r.center().y())), Qt::LeftButton, {},
                      QPoint(5, 5));
    QTest::mouseClick(video, Qt::LeftButton, {}, r.center().toPoint());
    EXPECT_GE(clicks, 1);
    // childAt() passes over widgets that are transparent to the mouse, so finding the video at the
    // caption's centre is what shows that the layer does not catch clicks.
    EXPECT_EQ(stack->childAt(r.center().toPoint()), video);
}
