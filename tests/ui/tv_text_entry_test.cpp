// The TV edition's text entry as a remote uses it: the arrows and OK over the on-screen
// keyboard, Back, a real keyboard and an input method, one entry at a time; screenshots at
// the TV edition's scale.

#include "ui/tv_text_entry.h"
#include "tv_keyboard_driver.h"
#include "ui/dialog_overlay.h"
#include "ui/tv_on_screen_keyboard.h"
#include "ui_test_util.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;
using test::goToKey;
using test::pressKeys;

namespace {

// Opens a text entry in a TV window and records what its callback delivers. The counter is needed
// beside the answer, because an entry closed without text answers nullopt, which is also the value
// before any answer.
class TvTextEntryTest : public ::testing::Test {
  protected:
    // May be called again within a test: assigning win destroys the former window, and an entry
    // still open there would answer into the same counter. The assertions return from open()
    // alone, not from the test that called it.
    void open(const QString& initial, int w = 1920, int h = 1080) {
        win = test::makeWindow(w, h, true);
        ASSERT_TRUE(openTvTextEntry(win.get(), initial, [this](std::optional<QString> r) {
            ++answers;
            answer = std::move(r);
        }));
        entry = openTvTextEntryOf(win.get());
        ASSERT_NE(entry, nullptr);
        kb = entry->keyboard();
        test::settle();
    }
    // The window goes while the other members still exist. Left to the destructor, answer would be
    // destroyed before win, and an entry still open would then call back into a dead member.
    void TearDown() override {
        win.reset();
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Declared before win, so the TV flags are set before a window is made and put back after the
    // members below have been destroyed.
    EditionScope edition{EditionScope::tv()};
    std::unique_ptr<QWidget> win;
    TvTextEntry* entry = nullptr;
    TvOnScreenKeyboard* kb = nullptr;
    int answers = 0;
    std::optional<QString> answer;
};

// The mark key changes the character before it, so ト and ゛ make ド. goToKey() searches the page
// that is showing, so カナ and 数字 have to be pressed before the keys of those pages.
TEST_F(TvTextEntryTest, TheRemoteTypesDoramaTwoAndOkReturnsIt) {
    open(QString());
    EXPECT_TRUE(kb->hasFocus());
    EXPECT_EQ(kb->page(), KeyboardPage::hiragana);
    pressKeys(kb, {"カナ", "ト", "゛", "ラ", "マ", "空白", "数字", "2"});
    EXPECT_EQ(entry->field()->text(), "ドラマ 2");
    EXPECT_EQ(kb->page(), KeyboardPage::digits);
    test::saveShot(win.get(), "tv_text_entry_typed_tv");
    // Typing and changing pages must not answer; that is left to 決定.
    EXPECT_EQ(answers, 0);
    pressKeys(kb, {"決定"});
    test::settle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, QString("ドラマ 2"));
    EXPECT_EQ(openTvTextEntryOf(win.get()), nullptr);
}

TEST_F(TvTextEntryTest, BackReturnsNoneWhateverWasTyped) {
    for (const Qt::Key back : {Qt::Key_Escape, Qt::Key_Back}) {
        // The counter runs on through both rounds unless it is cleared here.
        answers = 0;
        open("ニュース");
        EXPECT_EQ(entry->field()->text(), "ニュース");
        pressKeys(kb, {"か"});
        EXPECT_EQ(entry->field()->text(), "ニュースか");
        QTest::keyClick(kb, back);
        test::settle();
        EXPECT_EQ(answers, 1) << back;
        EXPECT_EQ(answer, std::nullopt) << back;
        EXPECT_EQ(openTvTextEntryOf(win.get()), nullptr);
    }
}

// A second request on the same window is refused with false and its callback is not called,
// neither then nor when the first entry closes.
TEST_F(TvTextEntryTest, OneAtATime) {
    open("最初");
    int second = 0;
    EXPECT_FALSE(openTvTextEntry(win.get(), "二つ目", [&](std::optional<QString>) { ++second; }));
    EXPECT_EQ(openDialogs(win.get()).size(), 1);
    QTest::keyClick(kb, Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(second, 0);
    // Once it has gone, the next one opens.
    EXPECT_TRUE(openTvTextEntry(win.get(), "二つ目", [&](std::optional<QString>) { ++second; }));
    // entry and kb still point at the closed entry, so the new one is looked up from the window.
    openTvTextEntryOf(win.get())->keyboard()->setFocus();
    QTest::keyClick(openTvTextEntryOf(win.get())->keyboard(), Qt::Key_Back);
    test::settle();
    EXPECT_EQ(second, 1);
}

TEST_F(TvTextEntryTest, TheFieldTakesAKeyboardAndAnInputMethod) {
    open("abc");
    // Typing on a real keyboard while the on-screen one has the focus lands in the field.
    QTest::keyClicks(kb, "de");
    EXPECT_EQ(entry->field()->text(), "abcde");
    QTest::keyClick(kb, Qt::Key_Backspace);
    EXPECT_EQ(entry->field()->text(), "abcd");
    // Text the input method commits goes there too.
    QInputMethodEvent commit;
    // A commit without preceding preedit text, as when the input method delivers a finished word.
    commit.setCommitString(QStringLiteral("番組"));
    QApplication::sendEvent(kb, &commit);
    EXPECT_EQ(entry->field()->text(), "abcd番組");
    // sendEvent() reaches the widget whatever its attributes are. A real input method needs this
    // one on the focused widget, so it is checked separately.
    EXPECT_TRUE(kb->testAttribute(Qt::WA_InputMethodEnabled));
    // Up from the top row goes to the field, Down comes back; OK on the field ends it.
    goToKey(kb, "あ");
    QTest::keyClick(kb, Qt::Key_Up);
    EXPECT_TRUE(entry->field()->hasFocus());
    QTest::keyClick(entry->field(), Qt::Key_Down);
    EXPECT_TRUE(kb->hasFocus());
    // Down has just moved the focus to the keyboard, where Return would press the highlighted key
    // instead of ending the entry.
    entry->field()->setFocus();
    QTest::keyClick(entry->field(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(answer, QString("abcd番組"));
}

// Follows the marks through their edge cases: 小 leaves さ alone and turns つ into っ; は becomes ぱ,
// then は again, then ば. A/a holds until it is pressed again, since T is found under its capital
// label and v only after the second press. The two 削除 remove 0 and @.
TEST_F(TvTextEntryTest, EveryPageTypesItsCharacters) {
    open(QString());
    pressKeys(kb, {"さ", "小", "つ", "小", "は", "゜", "゜", "゛"});
    EXPECT_EQ(entry->field()->text(), "さっば");
    pressKeys(kb, {"英字", "k", "A/a", "T", "A/a", "v"});
    EXPECT_EQ(entry->field()->text(), "さっばkTv");
    pressKeys(kb, {"数字", "0", "@", "削除", "削除", "かな", "ん"});
    EXPECT_EQ(entry->field()->text(), "さっばkTvん");
    test::saveShot(win.get(), "tv_text_entry_kana_tv");
}

// A toggle works both ways and returns a character without such a form unchanged. The two voicing
// marks replace each other directly: ぱ becomes ば and ベ becomes ペ without passing through the plain
// kana.
TEST(TvOnScreenKeyboard, VoicingAndSizeMarks) {
    struct Case {
        QChar (*toggle)(QChar);
        QString from;
        QString to;
    };
    const std::vector<Case> cases = {
        {&TvOnScreenKeyboard::toggledVoiced, "か", "が"},
        {&TvOnScreenKeyboard::toggledVoiced, "が", "か"},
        {&TvOnScreenKeyboard::toggledVoiced, "ト", "ド"},
        {&TvOnScreenKeyboard::toggledVoiced, "ウ", "ヴ"},
        {&TvOnScreenKeyboard::toggledVoiced, "ぱ", "ば"},
        {&TvOnScreenKeyboard::toggledVoiced, "あ", "あ"},
        {&TvOnScreenKeyboard::toggledVoiced, "A", "A"},
        {&TvOnScreenKeyboard::toggledSemiVoiced, "は", "ぱ"},
        {&TvOnScreenKeyboard::toggledSemiVoiced, "ぽ", "ほ"},
        {&TvOnScreenKeyboard::toggledSemiVoiced, "ベ", "ペ"},
        {&TvOnScreenKeyboard::toggledSemiVoiced, "か", "か"},
        {&TvOnScreenKeyboard::toggledSmall, "つ", "っ"},
        {&TvOnScreenKeyboard::toggledSmall, "ッ", "ツ"},
        {&TvOnScreenKeyboard::toggledSmall, "ヨ", "ョ"},
        {&TvOnScreenKeyboard::toggledSmall, "ん", "ん"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString(c.toggle(c.from.at(0))), c.to) << c.from.toStdString();
}

// The page and editing keys must stay in place when the page changes, and the spans of a row must
// fill the grid.
TEST(TvOnScreenKeyboard, EveryPageHasTheSameBottomRowAndElevenColumns) {
    for (const KeyboardPage page : {KeyboardPage::hiragana, KeyboardPage::katakana,
                                    KeyboardPage::letters, KeyboardPage::digits}) {
        const QList<KeyboardKey> keys = TvOnScreenKeyboard::keysOf(page);
        // Relies on keysOf() returning a list that is not empty and ends with the bottom row.
        const int bottom = keys.last().row;
        QStringList labels;
        QMap<int, int> widths;
        for (const KeyboardKey& k : keys) {
            // A wide key counts with its span, not as one key; the map starts a row it has not
            // seen at 0.
            widths[k.row] += k.span;
            if (k.row == bottom) labels << k.label;
        }
        EXPECT_EQ(labels,
                  (QStringList{"かな", "カナ", "英字", "数字", "A/a", "空白", "削除", "決定"}));
        for (auto it = widths.begin(); it != widths.end(); ++it)
            EXPECT_EQ(it.value(), TvOnScreenKeyboard::kColumns) << "row " << it.key();
    }
}

TEST_F(TvTextEntryTest, AClosedWindowAnswersNone) {
    open("途中");
    // Destroys the entry along with its window, so entry and kb dangle from here on. The caller
    // still gets one answer, so it is not left waiting.
    win.reset();
    test::settle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(TvTextEntryTest, ScalesWithTheTvEditionsSizeRatio) {
    open("ドラマ", 1920, 1080);
    // Kept as a number because the next open() replaces the entry. The factors 0.67 and 0.6667 are
    // 2 px apart at a width of 600, so for a much wider panel the check below accepts the ratio
    // rounded to two places and not the exact one.
    const int fullWidth = entry->width();
    test::saveShot(win.get(), "tv_text_entry_1920_tv");
    QTest::keyClick(kb, Qt::Key_Escape);
    test::settle();
    open("ドラマ", 1280, 720);
    // 1280 / 1920 = 0.67 of the panel, centred.
    EXPECT_NEAR(entry->width(), fullWidth * 0.67, 2);
    // Half of 1280; dividing by 2.0 keeps the half pixel of an odd width.
    EXPECT_NEAR(entry->x() + entry->width() / 2.0, 640, 1);
    EXPECT_LE(entry->height(), 720);
    test::saveShot(win.get(), "tv_text_entry_1280_tv");
}

}  // namespace
