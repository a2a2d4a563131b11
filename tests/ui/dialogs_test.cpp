/*
 * Opens dialogs in test windows, drives them with simulated clicks, keys and resizes, and checks
 * their texts, geometry, focus and results. A test first sets the edition through an EditionScope,
 * since widths, focus and web handling differ between desktop and TV. It then makes a window,
 * opens a dialog and fetches the overlay with topDialog to look inside it by object name. Results
 * arrive through futures that need the event loop, so the tests pump events before they check a
 * continuation. The URL launcher is shared state, as are the error entries, so tests that change
 * either put it back before they end.
 */
#include "ui/dialogs.h"
#include "core/err_message.h"
#include "ui/navigator_host.h"
#include "ui/qr_code_view.h"
#include "ui/size_ratio.h"
#include "ui/text_view.h"
#include "ui/url_opener.h"
#include "ui_test_util.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

// Finds the button by object name, so renaming that object breaks most of these tests. The result
// is null when the dialog has no such button.
CommonButton* okButton(DialogOverlay* d) {
    return d->findChild<CommonButton*>(QStringLiteral("dialogOkButton"));
}
// A null result is meaningful here: the single-button dialog is recognised by it.
CommonButton* cancelButton(DialogOverlay* d) {
    return d->findChild<CommonButton*>(QStringLiteral("dialogCancelButton"));
}
// A dialog without a message view gives a null QString, which compares equal to an empty one.
// Callers therefore can't tell a missing view from an empty view by this result.
QString messageText(DialogOverlay* d) {
    auto* t = d->findChild<TextView*>(QStringLiteral("dialogMessageText"));
    return t != nullptr ? t->text() : QString();
}
// Collects the non-empty texts in the order findChildren walks the widget tree. Button captions
// are included because they are TextViews too, so comparing with an exact list checks order as
// well as content.
QStringList texts(DialogOverlay* d) {
    QStringList out;
    for (TextView* t : d->findChildren<TextView*>())
        if (!t->text().isEmpty()) out << t->text();
    return out;
}
// Several passes are made because handling one event can post another, as layout and focus changes
// do. This doesn't wait for timers that are not yet due; waitUntil is used for those.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Takes the place of the real launcher so that no browser opens, and keeps the URLs it was asked
// for. It is installed by raw pointer from a local variable, so setUrlLauncher(nullptr) must run
// before that variable goes out of scope.
class RecordingLauncher final : public UrlLauncher {
  public:
    QList<QUrl> launched;
    // What launch reports back; set it to false to play a launcher that refuses.
    bool answer = true;
    bool launch(const QUrl& url) override {
        launched << url;
        return answer;
    }
};

class DialogTest : public ::testing::Test {
  protected:
    // Registers the fonts before any text is laid out, as the height checks depend on text size.
    void SetUp() override { registerThemeFonts(); }
};

TEST_F(DialogTest, PanelWidthFollowsTheWindowBelowFourHundredAndTwo) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        int window;
        int panel;
    };
    // Below 402 the panel shrinks in proportion: 380 x 350 / 402 = 330.85, shown as 331, and 380 x
    // 300 / 402 = 283.58, shown as 284. The 402 case pins the boundary, where the full 380 still
    // applies.
    for (const Case& c : {Case{1280, 380}, Case{402, 380}, Case{350, 331}, Case{300, 284}}) {
        auto win = test::makeWindow(c.window, 600);
        dialogMessage1Text(win.get(), "本文", "題名");
        DialogOverlay* d = topDialog(win.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->geometry(), win->rect());
        EXPECT_EQ(d->panel()->width(), c.panel) << c.window;
        // panelWidth keeps the fraction that the widget's integer width loses, so it is compared
        // with a tiny tolerance instead of a rounded number.
        EXPECT_NEAR(d->panel()->panelWidth(win->size()), 380.0 * std::min(1.0, c.window / 402.0),
                    1e-9);
        d->close();
    }
}

TEST_F(DialogTest, EmptyMessageShowsTitleAndCloseOnly) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    dialogMessage1Text(win.get(), QString(), "お知らせ");
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d), QStringList({"お知らせ", "閉じる"}));
    ASSERT_NE(okButton(d), nullptr);
    // This kind of dialog has a single button, so the lookup must come back null.
    EXPECT_EQ(cancelButton(d), nullptr);
    // 32 above, title (16 x 1.2), 24, empty body, 16, button 46, 28 below.
    EXPECT_EQ(d->panel()->height(), 32 + qRound(16 * 1.2 + 0.49) + 24 + 16 + 46 + 28);
    // The height above works out as 166: 16 x 1.2 is 19.2, and adding 0.49 before rounding takes
    // it up to 20, then 32 + 20 + 24 + 16 + 46 + 28.
    test::saveShot(win.get(), "dialog_message1_empty");
}

TEST_F(DialogTest, EmptyTitleHasNoTitleBox) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    dialogMessageBase(std::nullopt, std::nullopt, win.get(), new QWidget, false, QString());
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texts(d), QStringList({"閉じる"}));
    // With no title, both its 20 pixels and the 24 below it disappear, which leaves 122 instead of
    // the 166 of the titled dialog with an empty body.
    EXPECT_EQ(d->panel()->height(), 32 + 16 + 46 + 28);
}

TEST_F(DialogTest, RowButtonsFocusCancelAndColumnButtonsFocusNothingOnTheDesktop) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    DialogMessage4Options row;
    row.isRowButtons = true;
    dialogMessage4(
        win.get(),
        new TextView("この予約を削除しますか？", textStyleInDialogMessage(defaultTheme())),
        QStringLiteral("削除する"), "予約の削除", [&] {
            // The lambda is called on the spot, so the state is set before the copy of the options
            // is handed to the dialog.
            row.buttonState = CommonButtonState::alert;
            return row;
        }());
    // Focus is only checked after pending events have run, since it may not have settled when the
    // call returns.
    settle();
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(cancelButton(d), nullptr);
    EXPECT_EQ(cancelButton(d)->text(), "キャンセル");
    EXPECT_EQ(QApplication::focusWidget(), cancelButton(d));
    // Side by side, each in its half.
    EXPECT_EQ(cancelButton(d)->y(), okButton(d)->y());
    EXPECT_LT(cancelButton(d)->x(), okButton(d)->x());
    test::saveShot(win.get(), "dialog_message4_row");
    d->close();

    // Default options stack the buttons, with cancel below. Passing nullopt as the caption makes
    // the OK button fall back to its closing text.
    dialogMessage4(win.get(), new QWidget, std::nullopt, "確認");
    settle();
    d = topDialog(win.get());
    EXPECT_EQ(okButton(d)->text(), "閉じる");
    EXPECT_EQ(cancelButton(d)->text(), "キャンセル");
    EXPECT_GT(cancelButton(d)->y(), okButton(d)->y());
    // Only the two buttons are ruled out; the test doesn't care which other widget, if any, has
    // the focus.
    EXPECT_NE(QApplication::focusWidget(), okButton(d));
    EXPECT_NE(QApplication::focusWidget(), cancelButton(d));
    test::saveShot(win.get(), "dialog_message4_column");
}

TEST_F(DialogTest, TvColumnButtonTakesFocusAndPanelIsRounded) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080, true);
    DialogMessage1TextOptions centred;
    centred.msgCentering = true;
    dialogMessage1Text(win.get(), "録画を停止しました。", "お知らせ", centred);
    settle();
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    // On TV the panel is 960 wide in a 1920 window, not the desktop's 380, and the single button
    // does take the focus.
    EXPECT_EQ(d->panel()->width(), 960);
    EXPECT_DOUBLE_EQ(d->panel()->cornerRadius(), 24.0);
    EXPECT_EQ(QApplication::focusWidget(), okButton(d));
    EXPECT_EQ(okButton(d)->designSize(), QSize(480, 72));
    test::saveShot(win.get(), "dialog_message1_tv");
}

// Sits between the page and the window as a navigator that says it is not the root one. Popping
// does nothing because the test never navigates.
class NestedNavigator final : public QWidget, public NavigatorHost {
  public:
    using QWidget::QWidget;
    bool canPop() const override { return false; }
    void pop() override {}
    bool isRootNavigator() const override { return false; }
};

TEST_F(DialogTest, TvDialogFromANestedNavigatorShiftsLeft) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1366, 768);
    auto* nav = new NestedNavigator(win.get());
    // The dialog is opened from this page, two levels below the window, yet the overlay is still
    // found on the window itself.
    auto* page = new QWidget(nav);
    nav->show();
    dialogMessage1Text(page, "本文", "題名");
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->panelShift(), sizeRatio(1366.0) * 148.0 / 2.0);
    const int centred = (1366 - d->panel()->width()) / 2;
    // The shift is 0.71 x 74 = 52.54, rounded to 53, so the panel's left edge lies 53 pixels left
    // of the centred position.
    EXPECT_EQ(d->panel()->x(), centred - qRound(0.71 * 74.0));
}

TEST_F(DialogTest, OnPressedKeepsTheDialogUntilTheActionClosesIt) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    int ran = 0;
    bool closed = false;
    DialogMessage4Options o;
    // Setting onPressed replaces the button's own closing. This handler only counts, so the dialog
    // must still be open after the click.
    o.onPressed = [&] { ++ran; };
    dialogMessage4(win.get(), new QWidget, QStringLiteral("初期化する"), "初期化", o)
        .then(win.get(), [&] { closed = true; });
    DialogOverlay* d = topDialog(win.get());
    QTest::mouseClick(okButton(d), Qt::LeftButton);
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(topDialog(win.get()), d);
    EXPECT_FALSE(closed);
    d->close();
    // The continuation runs from the event loop after close, not inside it, hence the wait.
    test::waitUntil([&] { return closed; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(topDialog(win.get()), nullptr);
}

TEST_F(DialogTest, WithCtxActionsGetTheDialog) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    DialogOverlay* seenOk = nullptr;
    DialogOverlay* seenCancel = nullptr;
    DialogMessage4Options o;
    // The OK handler leaves the overlay it is given open, while the cancel handler closes it.
    // Clicking OK first shows that receiving the overlay doesn't close it by itself.
    o.onPressedWithCtx = [&](DialogOverlay* d) { seenOk = d; };
    o.onCancelPressedWithCtx = [&](DialogOverlay* d) {
        seenCancel = d;
        d->close();
    };
    dialogMessage4(win.get(), new QWidget, std::nullopt, "t", o);
    DialogOverlay* d = topDialog(win.get());
    QTest::mouseClick(okButton(d), Qt::LeftButton);
    EXPECT_EQ(seenOk, d);
    EXPECT_EQ(topDialog(win.get()), d);
    QTest::mouseClick(cancelButton(d), Qt::LeftButton);
    // Only the address is compared; the overlay has been closed by now and should not be used any
    // further.
    EXPECT_EQ(seenCancel, d);
    EXPECT_EQ(topDialog(win.get()), nullptr);
}

TEST_F(DialogTest, BarrierDoesNotCloseEscapeDoes) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    bool closed = false;
    dialogMessage1Text(win.get(), "本文", "題名").then(win.get(), [&] { closed = true; });
    DialogOverlay* d = topDialog(win.get());
    // The point (5, 5) lies on the barrier: a 380 wide panel centred in 1280 starts at x = 450.
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(topDialog(win.get()), d);
    QTest::keyClick(d, Qt::Key_Escape);
    test::waitUntil([&] { return closed; });
    EXPECT_TRUE(closed);
}

TEST_F(DialogTest, ContinuationIsDroppedWhenTheCallerIsGone) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    auto* caller = new QWidget(win.get());
    bool ran = false;
    dialogMessage1Text(caller, "本文", "題名").then(caller, [&] { ran = true; });
    DialogOverlay* d = topDialog(win.get());
    // Deleting the caller removes the context given to then, but the dialog stays because it
    // doesn't live under the caller.
    delete caller;
    QTest::mouseClick(okButton(d), Qt::LeftButton);
    // There is no condition to wait for when nothing should happen, so the loop runs for a fixed
    // time in which a wrongly kept continuation could show up.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);
    EXPECT_EQ(topDialog(win.get()), nullptr);
}

TEST_F(DialogTest, ErrorDialogTexts) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    struct Case {
        ErrorMessageBase* entry;
        std::optional<int> subCode;
        QString message;
        QString shot;
    };
    // Without a detail, the sub-code is shown as upper-case hex, so 0x1A gives "1A"; with neither,
    // there is no message at all. A code that getErr doesn't know shows the detail of the unknown
    // error.
    const std::vector<Case> cases = {
        {&errPlayerInternalErr(), 0x1A, "エラーコード(1A)", "dialog_error_subcode"},
        {&errPlayerInternalErr(), std::nullopt, QString(), ""},
        {&havErrorCommon(), std::nullopt, QString(), ""},
        {&errAribE202(), std::nullopt, errAribE202().detail(), "dialog_error_detail"},
        {&errAribE202(), 0x33, errAribE202().detail(), ""},  // a detail wins over the sub-code
        {&errCloudUploadNotStart(), std::nullopt, errCloudUploadNotStart().detail(),
         "dialog_error_long"},
        {&getErr(0x12345678), std::nullopt, errUnknown().detail(), ""},
    };
    for (const Case& c : cases) {
        // The entries are shared objects reached by reference, so the old sub-code is kept and
        // restored at the end of the round. Otherwise it would carry over into later cases that
        // use the same entry.
        const std::optional<int> before = c.entry->subCode();
        c.entry->setSubCode(c.subCode);
        showErrorMessage(win.get(), *c.entry);
        DialogOverlay* d = topDialog(win.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(messageText(d), c.message) << c.entry->title().toStdString();
        QStringList expected = {c.entry->title()};
        if (!c.message.isEmpty()) expected << c.message;
        expected << "閉じる";
        EXPECT_EQ(texts(d), expected);
        EXPECT_EQ(okButton(d)->state(), CommonButtonState::prior);
        // Cases without a message may have no such view, so alignment is checked only when one
        // exists.
        if (auto* t = d->findChild<TextView*>(QStringLiteral("dialogMessageText"))) {
            EXPECT_TRUE(t->alignment() & Qt::AlignHCenter);
        }
        if (!c.shot.isEmpty()) test::saveShot(win.get(), c.shot);
        d->close();
        settle();
        c.entry->setSubCode(before);
    }
}

TEST_F(DialogTest, LoadingDialogReturnsTheResultAfterClosing) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    int starts = 0;
    // Stays unresolved until the test resolves it, which holds the loading dialog open for as long
    // as the checks need.
    Promise<int> work;
    std::optional<int> result;
    bool dialogGoneFirst = false;
    showLoadingDialog<int>(
        win.get(),
        [&] {
            ++starts;
            return work.future();
        },
        "チャンネルスキャン中", QStringLiteral("しばらくお待ちください。"))
        .then(win.get(), [&](int v) {
            // Looks for the dialog from inside the continuation, which proves the order: the
            // dialog is gone before the caller gets the value.
            dialogGoneFirst = topDialog(win.get()) == nullptr;
            result = v;
        });
    settle();
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(starts, 1);
    // Nothing but the task closes it; a resize does not start the task again.
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    // Goes to another size and back, so that a layout change is exercised and the screenshot still
    // has the usual size.
    win->resize(900, 600);
    settle();
    win->resize(1280, 720);
    settle();
    EXPECT_EQ(topDialog(win.get()), d);
    EXPECT_EQ(starts, 1);
    test::saveShot(win.get(), "dialog_loading");
    work.resolve(42);
    test::waitUntil([&] { return result.has_value(); });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(dialogGoneFirst);
}

TEST_F(DialogTest, LoadingDialogRethrowsTheTasksError) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    std::optional<std::string> error;
    showLoadingDialog<QString>(
        win.get(),
        [] {
            Promise<QString> p;
            // The lambda captures a copy of the promise, and rejecting that copy reaches the
            // future returned below, so copies share one state. It must be mutable because
            // captured copies are const otherwise.
            QTimer::singleShot(5, [p]() mutable {
                p.reject(std::make_exception_ptr(std::runtime_error("scan failed")));
            });
            return p.future();
        },
        "処理中")
        .whenDone(win.get(), [&](const Future<QString>& f) {
            // whenDone hands over the finished future even on failure, and result() rethrows the
            // task's exception here.
            try {
                (void)f.result();
            } catch (const std::runtime_error& err) {
                error = err.what();
            }
        });
    test::waitUntil([&] { return error.has_value(); });
    EXPECT_EQ(error, "scan failed");
    EXPECT_EQ(topDialog(win.get()), nullptr);

    // A task that throws at once ends the same way.
    error.reset();
    // The task's return type is spelled out because its body only throws; a deduced type would be
    // void instead of Future<void>.
    showLoadingDialog<void>(
        win.get(), []() -> Future<void> { throw std::runtime_error("at once"); }, "処理中")
        .whenDone(win.get(), [&](const Future<void>& f) {
            try {
                f.result();
            } catch (const std::runtime_error& err) {
                error = err.what();
            }
        });
    test::waitUntil([&] { return error.has_value(); });
    EXPECT_EQ(error, "at once");
}

TEST_F(DialogTest, BlockingDialogClosesOnlyThroughItsHandleOrButton) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    DialogHandle handle;
    // The close function is empty until dialogBlockingMessage fills it in, so it can't be called
    // before the dialog is opened.
    EXPECT_FALSE(handle.close);
    bool closed = false;
    auto* body = new TextView("バージョン 10.1.2", textStyleInDialogMessage(defaultTheme()));
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    dialogBlockingMessage(win.get(), handle, body).then(win.get(), [&] { closed = true; });
    ASSERT_TRUE(handle.close);
    DialogOverlay* d = topDialog(win.get());
    EXPECT_EQ(d->panel()->width(), 380);
    EXPECT_EQ(okButton(d)->text(), "更新する");
    // The button is 32 narrower than the 380 panel.
    EXPECT_EQ(okButton(d)->width(), 348);
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_EQ(topDialog(win.get()), d);
    test::saveShot(win.get(), "dialog_blocking");
    handle.close();
    test::waitUntil([&] { return closed; });
    EXPECT_TRUE(closed);
    handle.close();  // a second close is harmless

    DialogHandle second;
    closed = false;
    dialogBlockingMessage(win.get(), second, nullptr).then(win.get(), [&] { closed = true; });
    // With no press handler set, the button closes the dialog itself. The null body shows that a
    // body is optional.
    QTest::mouseClick(okButton(topDialog(win.get())), Qt::LeftButton);
    test::waitUntil([&] { return closed; });
    EXPECT_TRUE(closed);
}

TEST_F(DialogTest, WebDialogOnTheDesktopOpensOnlyWebAddresses) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(800, 600);
    RecordingLauncher launcher;
    setUrlLauncher(&launcher);
    struct Case {
        QString address;
        bool opened;
    };
    const std::vector<Case> cases = {
        {"https://example.com/terms?x=1", true},
        {"http://example.com/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"tallymo://open", false},
        {"not a url at all", false},
        {"", false},
        {"https:///nohost", false},
    };
    for (const Case& c : cases) {
        launcher.launched.clear();
        std::optional<bool> answer;
        showWebDialog(win.get(), c.address).then(win.get(), [&](bool ok) { answer = ok; });
        // Refused addresses are waited for as well, since every call must complete its future with
        // an answer rather than leave it pending.
        test::waitUntil([&] { return answer.has_value(); });
        EXPECT_EQ(answer, c.opened) << c.address.toStdString();
        EXPECT_EQ(launcher.launched.size(), c.opened ? 1 : 0) << c.address.toStdString();
        EXPECT_EQ(topDialog(win.get()), nullptr);
    }
    // The launcher's own refusal is a false too.
    launcher.answer = false;
    // A fresh optional is needed so that the wait doesn't end on an earlier answer.
    std::optional<bool> answer;
    showWebDialog(win.get(), "https://example.com/").then(win.get(), [&](bool ok) { answer = ok; });
    test::waitUntil([&] { return answer.has_value(); });
    EXPECT_EQ(answer, false);
    // The points app's scheme passes only where that app is opened.
    launcher.answer = true;
    EXPECT_TRUE(openExternalUrl(QUrl("tallymo://mission"), UrlPolicy::webOrPointsApp));
    EXPECT_FALSE(openExternalUrl(QUrl("tallymo://mission"), UrlPolicy::web));
    // Uninstalls the launcher while it still exists; it is a local that ends with this function.
    setUrlLauncher(nullptr);
}

TEST_F(DialogTest, WebDialogOnTvShowsAQrCodeAndLaunchesNothing) {
    EditionScope e(EditionScope::tv());
    auto win = test::makeWindow(1920, 1080, true);
    RecordingLauncher launcher;
    setUrlLauncher(&launcher);
    std::optional<bool> answer;
    showWebDialog(win.get(), "https://example.com/support", LaunchMode::externalApplication,
                  "サポートページ")
        .then(win.get(), [&](bool ok) { answer = ok; });
    settle();
    DialogOverlay* d = topDialog(win.get());
    ASSERT_NE(d, nullptr);
    auto* qr = d->findChild<QrCodeView*>(QStringLiteral("webDialogQrCode"));
    ASSERT_NE(qr, nullptr);
    EXPECT_TRUE(qr->isValidCode());
    EXPECT_EQ(qr->size(), QSize(200, 200));
    EXPECT_EQ(qr->text(), "https://example.com/support");
    EXPECT_TRUE(texts(d).contains("スマホのカメラで読み取ってください"));
    test::saveShot(win.get(), "dialog_web_qr_tv");
    // The future stays open while the code is on show. Closing the dialog then completes it with
    // true, although nothing was launched, so true on TV doesn't mean that a page was opened.
    EXPECT_FALSE(answer.has_value());
    QTest::mouseClick(okButton(d), Qt::LeftButton);
    test::waitUntil([&] { return answer.has_value(); });
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(launcher.launched.isEmpty());
    setUrlLauncher(nullptr);
}

TEST_F(DialogTest, TabStaysInsideTheDialog) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(1280, 720, true);
    // A focusable button in the same window but outside the dialog, which gives Tab somewhere to
    // escape to.
    auto* outside = commonButton(win.get(), "外", [] {});
    outside->setGeometry(0, 0, 100, 46);
    outside->show();
    DialogMessage4Options row;
    row.isRowButtons = true;
    dialogMessage4(win.get(), new QWidget, QStringLiteral("OK"), "t", row);
    settle();
    DialogOverlay* d = topDialog(win.get());
    // Five presses are more than the two buttons, so the focus has to wrap round inside the dialog
    // at least once.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));
    }
}

}  // namespace
