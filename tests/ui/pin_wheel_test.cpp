// The PIN wheel as a remote drives it: key sequences turn and confirm the digits, the text
// is the run of confirmed digits, a digit shows only while its wheel has the focus, "決定"
// hands over a complete entry only, and the dialog answers the text or none.

#include "ui/pin_wheel.h"
#include "app/focus/focus_node.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using namespace std::chrono_literals;
using test::EditionScope;

// googletest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// QString: these macros open Qt's own namespace when Qt is built with one and expand to nothing
// otherwise. With it a failed EXPECT_EQ prints the string in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Sends one key to the focused widget: a press and a release, or a press marked as the
// key's auto-repeat.
void key(int k, bool autoRepeat = false) {
    // Looked up anew on each call, because the previous key may have moved the focus. A failed
    // ASSERT leaves only this helper, and the caller's sequence goes on.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    if (autoRepeat) {
        // The last argument sets the auto-repeat flag. QTest::keyClick has no way to set it, hence
        // the hand-made event; sendEvent delivers it before returning, so it can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &press);
        return;
    }
    QTest::keyClick(target, static_cast<Qt::Key>(k));
}

// OK on a focused TV button, which shows its pressed look for a moment before it clicks.
void pressByOk(QAbstractButton* button) {
    // The key goes to whatever has the focus, so the button must hold it already; otherwise the
    // test would press something else. The spy is connected before the key so that no click is
    // missed, and the wait is needed because the click may come after key() has returned.
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    key(Qt::Key_Select);
    ASSERT_TRUE(test::waitUntil([&] { return clicked.count() > 0; }));
}

// Where the focus is: "digit <n>", "submit", "below" or "elsewhere".
QString focusName(const PinWheelWidget& w, const QWidget* below) {
    const QWidget* f = QApplication::focusWidget();
    // The index counts from zero: "digit 1" is the second wheel.
    for (int i = 0; i < w.input()->digitCount(); ++i)
        if (f == w.input()->digitWidget(i)) return QStringLiteral("digit %1").arg(i);
    if (f == w.submitButton()) return QStringLiteral("submit");
    if (f == below) return QStringLiteral("below");
    return QStringLiteral("elsewhere");
}

// What the four wheels show, side by side.
QString shown(const PinWheelInput& in) {
    // Example: "*1––" is a first digit hidden behind its star, a second one showing 1 under the
    // focus, and two wheels not yet turned.
    QString out;
    for (int i = 0; i < in.digitCount(); ++i) out += in.shownText(i);
    return out;
}

// Holds one window with the wheel and, under it, a button that serves as the place below.
// Submitted entries gather in a list, so a test can see both that an entry was handed over and how
// often.
class PinWheelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = test::makeWindow(1920, 1080);
        auto* layout = new QVBoxLayout(window.get());
        // The node is made before the wheel, whose options need it, and gets its button only after
        // the wheel is in the layout.
        belowNode = new FocusNode(QStringLiteral("below"), window.get());
        PinWheelWidget::Options o;
        o.onSubmit = [this](const QString& pin) { submitted << pin; };
        o.below = belowNode;
        wheel = new PinWheelWidget(std::move(o), window.get());
        layout->addWidget(wheel);
        below = new QPushButton(QStringLiteral("キャンセル"), window.get());
        layout->addWidget(below);
        belowNode->attach(below);
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null and every key() would fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::settle();
    }

    // Declared before the window, so it is in place when SetUp builds the widgets and is destroyed
    // after them.
    EditionScope tv{EditionScope::tv()};
    // The wheel and the button are children of this window, so their raw pointers hold only until
    // it is reset or replaced.
    std::unique_ptr<QWidget> window;
    FocusNode* belowNode = nullptr;
    PinWheelWidget* wheel = nullptr;
    QPushButton* below = nullptr;
    QStringList submitted;
};

// Every case runs on a fresh window and lists the whole visible state after its keys. An untouched
// wheel takes one Up to reach 0, so a digit n needs n + 1 of them: "UUE" enters 1 and "UUUUUE"
// enters 4.
TEST_F(PinWheelTest, KeySequencesGiveTheTextTheCompletenessAndTheFocus) {
    // Keys: U Up, D Down, L Left, R Right, E Enter, S Select, u an auto-repeated Up,
    // 0 a click on the first wheel, B "決定" pressed by OK, C "決定" clicked, V Down on "決定".
    struct Case {
        const char* name;
        const char* keys;
        QString text;
        bool complete;
        QString focus;
        // A star stands for a digit that is set but lacks the focus, confirmed or not: after
        // "UEUUL" the second wheel holds an unconfirmed 1 and shows a star, while the text is just
        // "0".
        QString shown;  // what the wheels show afterwards
        QStringList submitted;
    };
    const std::vector<Case> cases = {
        {"fresh: the first wheel has the focus", "", "", false, "digit 0", "––––", {}},
        {"fresh Up shows 0", "U", "", false, "digit 0", "0–––", {}},
        {"Up again 1", "UU", "", false, "digit 0", "1–––", {}},
        {"fresh Down shows 9", "D", "", false, "digit 0", "9–––", {}},
        {"9 and Up wraps to 0", "DU", "", false, "digit 0", "0–––", {}},
        {"Enter on an unset digit adds nothing", "E", "", false, "digit 1", "––––", {}},
        {"a confirmed digit hides behind *", "UE", "0", false, "digit 1", "*–––", {}},
        {"Select and Right confirm like Enter", "USUURU", "01", false, "digit 2", "**0–", {}},
        {"four digits and the focus on 決定",
         "UUEUUUEUUUUEUUUUUE",
         "1234",
         true,
         "submit",
         "****",
         {}},
        {"決定 hands over a complete entry",
         "UUEUUUEUUUUEUUUUUEB",
         "1234",
         true,
         "submit",
         "****",
         {"1234"}},
        {"決定 does nothing on an incomplete entry", "UERRRB", "0", false, "submit", "*–––", {}},
        {"changing the first digit clears every confirmation",
         "UUEUUUEUUUUEUUUUUE0U",
         "",
         false,
         "digit 0",
         "2***",
         {}},
        {"and 決定 then does nothing", "UUEUUUEUUUUEUUUUUE0UC", "", false, "submit", "****", {}},
        {"Left goes back a digit and shows it", "UEUUL", "0", false, "digit 0", "0*––", {}},
        {"Left on the first digit does nothing", "LLU", "", false, "digit 0", "0–––", {}},
        {"a repeated key is ignored", "Uuuu", "", false, "digit 0", "0–––", {}},
        {"Down on 決定 goes below", "RRRRV", "", false, "below", "––––", {}},
    };
    for (const Case& c : cases) {
        // All cases share one test, so this puts the case's name into each failure message.
        SCOPED_TRACE(c.name);
        // googletest has already called SetUp once before the body; this call replaces that
        // window, so the first case starts like the others.
        SetUp();
        const QString keys = QString::fromLatin1(c.keys);
        for (const QChar k : keys) {
            switch (k.toLatin1()) {
                case 'U':
                    key(Qt::Key_Up);
                    break;
                case 'D':
                    key(Qt::Key_Down);
                    break;
                case 'L':
                    key(Qt::Key_Left);
                    break;
                case 'R':
                    key(Qt::Key_Right);
                    break;
                case 'E':
                    key(Qt::Key_Enter);
                    break;
                case 'S':
                    key(Qt::Key_Select);
                    break;
                case 'u':
                    key(Qt::Key_Up, true);
                    break;
                case 'V':
                    // The same key as 'D'; the separate letter tells the reader that the focus is
                    // on the button, where Down moves it instead of turning a digit.
                    key(Qt::Key_Down);
                    break;
                case '0':
                    QTest::mouseClick(wheel->input()->digitWidget(0), Qt::LeftButton);
                    break;
                case 'B':
                    pressByOk(wheel->submitButton());
                    break;
                case 'C':
                    // A mouse click needs no focus beforehand, unlike 'B', which asserts it.
                    QTest::mouseClick(wheel->submitButton(), Qt::LeftButton);
                    break;
                default:
                    FAIL() << "unknown key";
            }
            // The next key goes to the focused widget, so the effects of this one must have
            // arrived first.
            test::settle();
        }
        EXPECT_EQ(wheel->text(), c.text);
        EXPECT_EQ(wheel->input()->currentText(), c.text);
        EXPECT_EQ(wheel->isComplete(), c.complete);
        EXPECT_EQ(focusName(*wheel, below), c.focus);
        EXPECT_EQ(shown(*wheel->input()), c.shown);
        EXPECT_EQ(submitted, c.submitted);
        // The window goes first, so its callback cannot add to the list once that is cleared.
        // Without the clearing, a "1234" handed over in one case would show up in the next.
        window.reset();
        submitted.clear();
    }
}

TEST_F(PinWheelTest, ThePointerTurnsAWheelWithoutClearingConfirmations) {
    key(Qt::Key_Up);
    key(Qt::Key_Enter);
    key(Qt::Key_Up);
    key(Qt::Key_Enter);
    test::settle();
    ASSERT_EQ(wheel->text(), "00");
    QWidget* first = wheel->input()->digitWidget(0);
    // An angle delta of 120 is one notch of a common mouse wheel; the negative one turns the first
    // digit from 0 to 1. It is sent straight to the first wheel, although the keys have moved on
    // to the third.
    QWheelEvent scroll(QPointF(10, 10), first->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(first, &scroll);
    test::settle();
    EXPECT_EQ(wheel->input()->digit(0), 1);
    EXPECT_EQ(wheel->input()->wheelItem(0), 1);
    // The turned digit stays confirmed, so the text changes from "00" to "10". Turning it with Up
    // would clear both confirmations and leave the text empty.
    EXPECT_EQ(wheel->text(), "10");
    EXPECT_EQ(wheel->input()->confirmedCount(), 2);
}

TEST_F(PinWheelTest, TheWidgetAndTheDialogDrawnOnTheTv) {
    key(Qt::Key_Up);
    key(Qt::Key_Enter);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    test::spin(200ms);
    test::saveShot(window.get(), QStringLiteral("pin_wheel_widget_tv"));
    EXPECT_EQ(shown(*wheel->input()), "*1––");
    // Each wheel is 60 wide and three rows of 148/3 high, with 8 at each side.
    EXPECT_EQ(wheel->input()->digitWidget(0)->size(), QSize(76, 148));

    // The call returns while the dialog is still open; the answer is polled through isFinished().
    auto answer = showPinWheelDialog(window.get());
    test::settle();
    DialogOverlay* dialog = topDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    auto* title = dialog->findChild<TextView*>(QStringLiteral("pinWheelDialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "暗証番号を入力");
    auto* input = dialog->findChild<PinWheelInput*>();
    ASSERT_NE(input, nullptr);
    // The dialog takes the focus from the wheel already in the window, so the following keys reach
    // its own first digit.
    EXPECT_EQ(QApplication::focusWidget(), input->digitWidget(0));
    key(Qt::Key_Down);
    test::spin(200ms);
    test::saveShot(window.get(), QStringLiteral("pin_wheel_dialog_tv"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
}

struct DialogCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* keys;  // U, E, R and B as above, X: Escape, T: a tap beside the dialog
    bool finished;
    // Compared only when `finished` is true; then nullopt means the dialog closed without an
    // answer.
    std::optional<QString> answer;
};

class PinWheelDialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(PinWheelDialogTest, AnswersTheTextOrNone) {
    const DialogCase& c = GetParam();
    EditionScope tv{EditionScope::tv()};
    auto window = test::makeWindow(1920, 1080, true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    host::MemoryNativeLog log;
    // Set before the dialog opens, so that its whole life is recorded.
    Logger::setNativeLog(&log);
    auto answer = showPinWheelDialog(window.get());
    test::settle();
    for (const char k : std::string(c.keys)) {
        switch (k) {
            case 'U':
                key(Qt::Key_Up);
                break;
            case 'E':
                key(Qt::Key_Enter);
                break;
            case 'R':
                key(Qt::Key_Right);
                break;
            case 'X':
                key(Qt::Key_Escape);
                break;
            case 'T':
                // The click goes to the overlay itself near its corner, away from the dialog's
                // controls.
                QTest::mouseClick(topDialog(window.get()), Qt::LeftButton, {}, QPoint(5, 5));
                break;
            case 'B':
                pressByOk(topDialog(window.get())->findChild<QAbstractButton*>("pinWheelSubmit"));
                break;
            default:
                FAIL() << "unknown key";
        }
        test::settle();
    }
    test::settle();
    // The log is a local of this test, so the logger lets go of it before its lines are read and
    // it is destroyed.
    Logger::setNativeLog(nullptr);
    // No digit of a PIN is ever logged.
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(QStringLiteral("1234")));
    EXPECT_EQ(answer.isFinished(), c.finished);
    // A finished dialog must also be gone from the window, and an unfinished one must still be on
    // it.
    if (c.finished) {
        EXPECT_EQ(answer.result(), c.answer);
        EXPECT_EQ(topDialog(window.get()), nullptr);
    } else {
        EXPECT_NE(topDialog(window.get()), nullptr);
    }
}

// The lambda replaces the default numbering, giving names such as
// Keys/PinWheelDialogTest.AnswersTheTextOrNone/back_answers_none. In that case "UUE" has confirmed
// a 1, yet Escape answers none rather than the partial entry.
INSTANTIATE_TEST_SUITE_P(
    Keys, PinWheelDialogTest,
    ::testing::Values(DialogCase{"complete_and_submit", "UUEUUUEUUUUEUUUUUEB", true,
                                 QStringLiteral("1234")},
                      DialogCase{"back_answers_none", "UUEX", true, std::nullopt},
                      DialogCase{"incomplete_submit_stays_open", "UERRRB", false, std::nullopt},
                      DialogCase{"a_tap_beside_does_not_close", "T", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
