// The TV edition's text input helper over the host's "openTvInput": one input at a time, the
// phase it writes, its trace lines, the field's text; against the fake host and against the
// Linux host showing the UI kit's entry, typed on by keys.

#include "connection/tv_text_input_helper.h"
#include "core/app_env.h"
#include "host/device_methods.h"
#include "support/test_env.h"
#include "ui/tv_keyboard_driver.h"
#include "ui/tv_on_screen_keyboard.h"
#include "ui/tv_text_entry.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Phase = NativeInputPhase;

// The debug console's lines while a test runs.
QStringList& consoleLines() {
    // The message handler below is a plain function without an object to write to, so the lines
    // live in a static shared by the tests of this file; SetUp empties it.
    static QStringList lines;
    return lines;
}
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message) {
    consoleLines() << message;
}

// Puts the process-wide helper over a fake host and records the phases in the order they are set.
// TearDown gives back the message handler and resets the helper, which was handed the address of
// this fixture's device.
class TvTextInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        consoleLines().clear();
        _previous = qInstallMessageHandler(&captureConsole);
        helper().setDeviceMethods(&device);
        scope.read(nativeInputPhaseProvider).listen(&scope, [this](Phase p) { phases << p; });
    }
    void TearDown() override {
        qInstallMessageHandler(_previous);
        helper().resetForTests();
    }
    static TvTextInputHelper& helper() { return TvTextInputHelper::instance(); }
    Phase phase() { return scope.read(nativeInputPhaseProvider).value(); }
    // Runs the loop until `f` has finished.
    template <class T>
    T await(const Future<T>& f) {
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }));
        return f.value();
    }

    host::FakeDeviceMethods device;
    ProviderScope scope;
    QLineEdit field;
    QList<Phase> phases;
    QtMessageHandler _previous = nullptr;
};

TEST_F(TvTextInputTest, OkPutsTheTextIntoTheFieldAndThePhasePassesActiveReturningNone) {
    field.setText("ニュ");
    device.tvInputText = "ニュース";
    // The text already in the field goes to the host as initial, and the answer replaces it. The
    // helper is busy and the phase active as soon as launch() returns, before the loop has run.
    auto result = helper().launch(&field, &scope);
    EXPECT_TRUE(helper().isBusy());
    EXPECT_EQ(phase(), Phase::active);
    EXPECT_EQ(await(result), std::optional<QString>("ニュース"));
    EXPECT_EQ(field.text(), "ニュース");
    ASSERT_EQ(device.calls.size(), 1);
    EXPECT_EQ(device.calls[0].method, "openTvInput");
    EXPECT_EQ(device.calls[0].args, (QVariantMap{{"initial", "ニュ"}}));
    EXPECT_FALSE(helper().isBusy());
    // The future can finish before the phase is back at none, so the end of the phase is waited
    // for separately.
    EXPECT_TRUE(waitUntil([&] { return phase() == Phase::none; }));
    EXPECT_EQ(phases, (QList<Phase>{Phase::active, Phase::returning, Phase::none}));
    // The trace names the result's length, never what was typed.
    EXPECT_EQ(consoleLines(), (QStringList{"call launchNativeInput false",
                                           "call launchNativeInput ret=(4 characters)",
                                           "call launchNativeInput finally"}));
}

TEST_F(TvTextInputTest, BackLeavesTheTextAsItWas) {
    field.setText("ドラマ");
    device.tvInputText = std::nullopt;
    // Back arrives as a reply without text. It passes through the same three phases as OK, so
    // whoever watches the phase need not know how the input ended.
    EXPECT_EQ(await(helper().launch(&field, &scope)), std::nullopt);
    EXPECT_EQ(field.text(), "ドラマ");
    EXPECT_TRUE(waitUntil([&] { return phase() == Phase::none; }));
    EXPECT_EQ(phases, (QList<Phase>{Phase::active, Phase::returning, Phase::none}));
    EXPECT_TRUE(consoleLines().contains("call launchNativeInput ret=null"));
}

TEST_F(TvTextInputTest, ASecondLaunchWhileOneIsOpenIsRefusedAndLeavesThePhase) {
    // The fake keeps its reply back in pendingTvInput, which holds the first input open for as
    // long as the test needs.
    device.holdTvInput = true;
    field.setText("一");
    auto first = helper().launch(&field, &scope);
    EXPECT_EQ(phase(), Phase::active);
    QLineEdit other;
    other.setText("二");
    // The helper itself refuses: the host gets no second call, the phase list stays at one entry
    // and the other field is left alone. The true at the end of the second trace line says that an
    // input was open already.
    auto second = helper().launch(&other, &scope);
    EXPECT_EQ(await(second), std::nullopt);
    EXPECT_EQ(phase(), Phase::active);
    EXPECT_EQ(phases, (QList<Phase>{Phase::active}));
    EXPECT_EQ(device.calls.size(), 1);  // the host was not asked again
    EXPECT_EQ(other.text(), "二");
    EXPECT_EQ(consoleLines().mid(0, 2),
              (QStringList{"call launchNativeInput false", "call launchNativeInput true"}));
    ASSERT_TRUE(device.pendingTvInput);
    device.pendingTvInput({QString("一番"), {}});
    EXPECT_EQ(await(first), std::optional<QString>("一番"));
    EXPECT_EQ(field.text(), "一番");
    EXPECT_FALSE(helper().isBusy());
}

TEST_F(TvTextInputTest, APlatformErrorIsTracedAndLeavesTheField) {
    struct Case {
        const char* name;
        bool withHost;
        QString message;
    };
    // Both cases end alike for the caller: no text, the field untouched, the three phases and the
    // finally line. In the second the helper has no host to ask, so the message is its own, even
    // though openTvInput is still listed as failing.
    const std::vector<Case> cases = {
        {"failing host", true, "Failed to open native input: platform error"},
        {"no host", false,
         "Failed to open native input: the host's device methods are not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        consoleLines().clear();
        phases.clear();
        device.failing = {"openTvInput"};
        helper().setDeviceMethods(c.withHost ? &device : nullptr);
        field.setText("元");
        EXPECT_EQ(await(helper().launch(&field, &scope)), std::nullopt);
        EXPECT_EQ(field.text(), "元");
        EXPECT_TRUE(consoleLines().contains(c.message));
        EXPECT_TRUE(consoleLines().contains("call launchNativeInput finally"));
        EXPECT_TRUE(waitUntil([&] { return phase() == Phase::none; }));
        EXPECT_EQ(phases, (QList<Phase>{Phase::active, Phase::returning, Phase::none}));
        EXPECT_FALSE(helper().isBusy());
    }
}

TEST_F(TvTextInputTest, WithoutAScopeOrFieldItStillAnswers) {
    // With no field the initial text is empty and there is nowhere to write the answer, and with
    // no scope there is no phase to set; the future still carries the text. openNativeInput() is
    // the bare request, given its initial text directly.
    device.tvInputText = "abc";
    EXPECT_EQ(await(helper().launch(nullptr)), std::optional<QString>("abc"));
    EXPECT_EQ(device.calls.value(0).args, (QVariantMap{{"initial", ""}}));
    EXPECT_TRUE(phases.isEmpty());
    EXPECT_EQ(await(helper().openNativeInput("x")), std::optional<QString>("abc"));
}

TEST_F(TvTextInputTest, TheLinuxHostShowsTheKitsEntryOverTheWindow) {
    // Switches the edition for this test and back in the destructor, so an ASSERT that returns
    // early restores it too. It is declared first and so destroyed last, after the window that was
    // built under it.
    struct TvEdition {
        TvEdition() {
            resetAppEnvForTests();
            setAppEnv(AppEnv{true, false});
        }
        ~TvEdition() {
            resetAppEnvForTests();
            setAppEnv(AppEnv{false, true});
        }
    } tv;
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    host::LinuxDeviceMethods linuxHost;
    linuxHost.setTvInputView([&window](const QString& initial, auto done) {
        return ui::openTvTextEntry(&window, initial, std::move(done));
    });
    helper().setDeviceMethods(&linuxHost);
    field.setText("");
    auto result = helper().launch(&field, &scope);
    ASSERT_TRUE(waitUntil([&] { return ui::openTvTextEntryOf(&window) != nullptr; }));
    ui::TvTextEntry* entry = ui::openTvTextEntryOf(&window);
    ui::TvOnScreenKeyboard* kb = entry->keyboard();
    // The ゛ key turns the ト before it into ド, 空白 types the blank and 数字 changes to the digits,
    // which gives ドラマ 2.
    pressKeys(kb, {"カナ", "ト", "゛", "ラ", "マ", "空白", "数字", "2"});
    EXPECT_EQ(entry->field()->text(), "ドラマ 2");
    window.grab().save(outputDir() + "/tv_text_input_linux_host_tv.png");
    // While it is open a second launch is refused, and so is a second entry of the host.
    EXPECT_EQ(await(helper().launch(&field, &scope)), std::nullopt);
    std::optional<host::TvInputReply> direct;
    // This call goes round the helper and its busy check, so the refusal is the host's own and
    // comes as a platform error in the reply.
    linuxHost.openTvInput("x", [&](const host::TvInputReply& r) { direct = r; });
    ASSERT_TRUE(waitUntil([&] { return direct.has_value(); }));
    EXPECT_EQ(direct->platformError, QString("a text input is open already"));
    EXPECT_EQ(phase(), Phase::active);
    pressKeys(kb, {"決定"});
    EXPECT_EQ(await(result), std::optional<QString>("ドラマ 2"));
    EXPECT_EQ(field.text(), "ドラマ 2");
    EXPECT_TRUE(waitUntil([&] { return phase() == Phase::none; }));
}

}  // namespace
}  // namespace korvane::test
