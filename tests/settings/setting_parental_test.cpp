// The parental lock: the PIN kept as text in the credential store, the two PIN controls,
// the lock's four pages against a simulated tuner, and a store that refuses or is gone.

#include "core/credential_store.h"
#include "core/logger.h"
#include "playback/player_helpers.h"
#include "settings/pin_confirm.h"
#include "settings/pin_regist.h"
#include "settings/setting_application.h"
#include "settings/setting_parental_level.h"
#include "settings/setting_parental_lock.h"
#include "settings/setting_parental_lock_top.h"
#include "settings/setting_parental_pin.h"
#include "settings_fixture.h"
#include "ui/pin_input.h"
#include "ui/setting_buttons.h"

#include <QFile>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Each test gets a new preference file, an in-memory credential store and a log directory, while
// the preferences, the logger and the lock helper are process-wide and are reset around it. Tests
// drive either the helper directly or a page through real mouse and key events. They then look
// past both, into the store's values or the file on disk, to see what was really kept. Answers
// from the store arrive asynchronously, so a check follows await() or waitUntil().
class ParentalTest : public SettingsTest {
  protected:
    // The order matters: the preferences are bound to the new store and file before the lock
    // helper is reset, so the helper starts from this test's empty settings and not from a level
    // left by an earlier test.
    void SetUp() override {
        SettingsTest::SetUp();
        prefsPath = freshDir("parental-prefs") + "/preferences.ini";
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, prefsPath);
        Logger::resetForTests();
        logDir = freshDir("parental-log");
        Logger::initAt(logDir);
        ParentalLockHelper::instance().reset();
    }
    void TearDown() override {
        ParentalLockHelper::instance().reset();
        Logger::resetForTests();
        SettingsTest::TearDown();
    }
    // Turns an asynchronous answer into a plain value, so that a check fits on one line. A future
    // that is still open after ten seconds is recorded as a failure of the calling test.
    template <class T>
    T await(Future<T> f) {
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }, 10s));
        return f.value();
    }
    // Goes through the helper and not straight into the store, so the PIN passes the same digit
    // conversion and four-digit check as one entered in the app. The assertion ends this function,
    // not the test that called it.
    void keepPin(const QString& pin) {
        ASSERT_TRUE(await(ParentalLockHelper::instance().setParentalLockPIN(pin)));
    }
    // Types into a desktop entry as a person does: the field takes the focus, then the keys.
    void type(PinEntry* entry, const QString& text) {
        // An entry has a text field in the desktop edition; the TV tests go through button()
        // instead, so this helper is for desktop tests.
        ASSERT_NE(entry->field(), nullptr);
        entry->field()->setFocus(Qt::MouseFocusReason);
        // With the old text selected, the first key replaces it: typing "1235" over "1234" gives
        // "1235" and not eight digits.
        entry->field()->selectAll();
        if (text.isEmpty()) {
            // keyClicks sends nothing for an empty text, so clearing the field needs a real key
            // that deletes the selection.
            QTest::keyClick(entry->field(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(entry->field(), text);
        }
        settle();
    }
    [[nodiscard]] QString fileText(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }

    // The preferences receive the address of this store. Tests use it to make the store refuse
    // (setAvailable) or stay silent (setAnswering), and to read what was kept without asking the
    // code under test.
    host::MemoryCredentialStore secrets;
    QString prefsPath;
    QString logDir;
};

TEST_F(ParentalTest, ThePinIsKeptAndComparedAsText) {
    // The leading zeros are the point: as a number this PIN would be 12, and the store must still
    // hold all four characters.
    keepPin(QStringLiteral("0012"));
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0012");
    auto& lock = ParentalLockHelper::instance();
    struct Case {
        const char* entered;
        bool confirmed;
    };
    const Case cases[] = {
        {"0012", true},  {"12", false},  // an integer reading would take it for "0012"
        {"012", false},  {"00120", false},
        {"001a", false}, {"００１２", true},  // full-width digits are the same digits
        {"0013", false},
    };
    for (const Case& c : cases) {
        // The entries are UTF-8 bytes. The full-width "００１２" is twelve bytes but four characters,
        // so it has to be decoded before its digits can be compared.
        EXPECT_EQ(await(lock.confirmPIN(QString::fromUtf8(c.entered))), c.confirmed) << c.entered;
    }
    // An empty entry is false without a read.
    secrets.setAnswering(false);
    // The store is silent here, so a confirmation that tried to read would stay open until await()
    // times out. Finishing with false, and with no call held by the store, shows that the empty
    // entry was turned down beforehand.
    EXPECT_FALSE(await(lock.confirmPIN(QString())));
    EXPECT_EQ(secrets.heldCalls(), 0);
    // Must be switched back before the next keepPin, whose write needs an answer.
    secrets.setAnswering(true);

    // The conversion happens on writing too: full-width digits go in and plain ASCII "1234" is
    // stored, so both spellings later match one stored form.
    keepPin(QStringLiteral("１２３４"));
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "1234");
    EXPECT_TRUE(await(lock.confirmPIN(QStringLiteral("1234"))));
    // Four zeros are a real PIN. Code that took the value 0 for "none" would fail both checks
    // below.
    keepPin(QStringLiteral("0000"));
    EXPECT_TRUE(await(lock.hasPin()));
    EXPECT_TRUE(await(lock.confirmPIN(QStringLiteral("0000"))));
    // Anything but four digits is never kept.
    for (const char* bad : {"123", "12345", "12a4", ""}) {
        EXPECT_FALSE(await(lock.setParentalLockPIN(QString::fromUtf8(bad)))) << bad;
    }
    // The PIN kept before the four refused ones is still there, so a refusal neither overwrites
    // nor clears it.
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0000");
}

TEST_F(ParentalTest, APinChangedInTheStoreTakesEffectAtOnce) {
    auto& lock = ParentalLockHelper::instance();
    keepPin(QStringLiteral("1111"));
    EXPECT_TRUE(await(lock.confirmPIN(QStringLiteral("1111"))));
    // Changed beside the helper (another page, the reset): no stale copy answers.
    bool removed = false;
    // Removes the secret through the preferences, so the helper is not told. The callback sets a
    // local variable, which is why the test waits for it before going on.
    AppPreferences::instance().removeSecret(
        prefkeys::parentalLockPin, [&](const host::CredentialResult& r) { removed = r.ok; });
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    // The same text was confirmed a moment ago, so false here means the helper asked the store
    // again.
    EXPECT_FALSE(await(lock.confirmPIN(QStringLiteral("1111"))));
    EXPECT_FALSE(await(lock.hasPin()));
}

TEST_F(ParentalTest, AStoreThatIsGoneRegistersNothingAndConfirmsNothing) {
    auto& lock = ParentalLockHelper::instance();
    keepPin(QStringLiteral("2468"));
    secrets.setAvailable(false);
    // The entry is the right PIN, but a read that fails counts as not confirmed: the lock stays
    // closed when the store cannot answer.
    EXPECT_FALSE(await(lock.confirmPIN(QStringLiteral("2468"))));
    EXPECT_FALSE(await(lock.hasPin()));
    // The level must not be saved when the PIN cannot be, or a limit would be in force with no PIN
    // to lift it. The checks below look for the level both in the helper and in the preferences.
    EXPECT_FALSE(await(lock.registerLevelAndPin(ParentalLevel::parentalLevel_12, "1357")));
    // After a reset the helper has to take the level from the preferences, so the next line tests
    // what was saved and not what was held in memory.
    lock.reset();
    EXPECT_EQ(lock.getParentalLockLevel(), ParentalLevel::unlimit);
    EXPECT_FALSE(AppPreferences::instance().contains(prefkeys::parentalLockLevel));
    // No credential store at all: the same.
    AppPreferences::instance().resetForTests();
    // Null is an accepted store: confirming and registering answer false, just as with a store
    // that refuses.
    AppPreferences::instance().init(nullptr, prefsPath);
    EXPECT_FALSE(await(lock.confirmPIN(QStringLiteral("2468"))));
    EXPECT_FALSE(await(lock.registerLevelAndPin(ParentalLevel::parentalLevel_12, "1357")));
}

TEST_F(ParentalTest, TheLevelAndTheCheckOfARecording) {
    auto& lock = ParentalLockHelper::instance();
    // Builds the map that describes a recording to the player: the tuner's message sits under
    // "origin", and the rating inside its epgbase part.
    auto rated = [](int r) {
        dovur::v1::VideoItemProp p;
        p.mutable_epgbase()->set_rating(r);
        return QVariantMap{{"origin", QVariant::fromValue(p)}};
    };
    ASSERT_TRUE(await(lock.registerLevelAndPin(ParentalLevel::parentalLevel_12, "0042")));
    // A broadcast rating is the minimum age minus three, so age 12 gives 12 - 3 = 9. The ratings
    // in the cases below are measured against that 9.
    EXPECT_EQ(prtllvl(ParentalLevel::parentalLevel_12), 9);
    struct Case {
        int rating;
        ParentalLockCheck check;
    };
    // The limit itself is still allowed: rating 9 plays and 10, one step above, asks for the PIN.
    // Rating 0 means the programme has none, and it plays.
    for (const Case& c : {Case{9, ParentalLockCheck::canPlayContents},
                          Case{10, ParentalLockCheck::needToConfirmPIN},
                          Case{0, ParentalLockCheck::canPlayContents}}) {
        EXPECT_EQ(lock.canPlayThisContents(rated(c.rating)), c.check) << c.rating;
    }
    // Stored numbers that fit no level, one too high and one negative, are read as no limit and
    // not turned into an invalid enum value.
    for (int stored : {17, -1}) {
        AppPreferences::instance().setInt(prefkeys::parentalLockLevel, stored);
        // Without this the helper could answer with the level registered above and the stored
        // number would go untested.
        lock.reset();
        EXPECT_EQ(lock.getParentalLockLevel(), ParentalLevel::unlimit) << stored;
    }
}

// The registration control, as a person types into it.
TEST_F(ParentalTest, TheRegistrationReportsOnlyTwoEqualCompleteEntries) {
    useEdition(EditionScope::desktop());
    openWindow({800, 600});
    // A report without a value means that the two entries do not give a usable PIN at the moment;
    // a report with text carries the agreed PIN.
    std::vector<std::optional<QString>> reports;
    std::vector<int> focus;
    PINRegist::Options o;
    o.title = QStringLiteral("暗証番号の登録");
    o.onPinChanged = [&](const std::optional<QString>& pin) { reports.push_back(pin); };
    // The number tells which entry has the focus: 2 is the second one, and 0 means neither.
    o.onFocusChanged = [&](int f) { focus.push_back(f); };
    auto* regist = new PINRegist(std::move(o));
    auto* holder = push(new QWidget, QStringLiteral("/pin"));
    regist->setParent(holder);
    regist->setGeometry(16, 16, 500, 400);
    // In Qt, giving a widget a new parent hides it, so it has to be shown again before it can take
    // the focus or keys.
    regist->show();
    settle();

    type(regist->first(), QStringLiteral("1234"));
    // Complete with an empty second entry: the focus moves on to it.
    EXPECT_TRUE(regist->second()->entryHasFocus());
    // The focus moved without a click, and the owner was told about it through the callback.
    EXPECT_EQ(focus.back(), 2);
    struct Step {
        const char* second;
        bool error;
        std::optional<QString> reported;
    };
    // The steps build on each other in one control, so their order counts: the error of "1235"
    // must be there for "12" to show that it goes away again.
    const Step steps[] = {
        {"123", false, std::nullopt},      // three digits: no error, nothing
        {"1234", false, QString("1234")},  // equal: reported
        {"1235", true, std::nullopt},      // a changed last digit: error, nothing
        {"12", false, std::nullopt},       // incomplete again: the error goes
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.second);
        // Typing sends several reports, one after another as the digits arrive. Clearing first and
        // then comparing the last one ties the result to this step.
        reports.clear();
        type(regist->second(), QString::fromUtf8(s.second));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), s.reported);
        EXPECT_EQ(regist->errorShown(), s.error);
        // Checks the widget on screen as well as the flag, since a flag alone would not show that
        // the person sees the message.
        EXPECT_EQ(regist->findChild<QWidget*>("pinRegistError")->isVisible(), s.error);
        // Compares as std::string because == on two C strings would compare their addresses.
        if (std::string(s.second) == "1235")
            shot(QStringLiteral("settings_pin_regist_error_desktop"));
    }
    // Completing the first entry again while the second is complete only takes the focus.
    type(regist->second(), QStringLiteral("9999"));
    // The first entry still holds "1234" here. Once it becomes "9999" both entries are complete
    // and equal, so there is no entry left to move on to and the focus leaves both.
    type(regist->first(), QStringLiteral("9999"));
    EXPECT_FALSE(regist->first()->entryHasFocus());
    EXPECT_FALSE(regist->second()->entryHasFocus());
    EXPECT_EQ(reports.back(), QString("9999"));
    EXPECT_EQ(focus.back(), 0);
}

TEST_F(ParentalTest, TheConfirmationAnswersWhetherTheEntryIsTheKeptPin) {
    useEdition(EditionScope::desktop());
    openWindow({800, 600});
    // The PIN has to be in the store before the control is used, because the control compares
    // entries with what is kept there.
    keepPin(QStringLiteral("0012"));
    std::vector<bool> reports;
    PINConfirm::Options o;
    o.onConfirmed = [&](bool ok) { reports.push_back(ok); };
    auto* confirm = new PINConfirm(std::move(o));
    auto* holder = push(new QWidget, QStringLiteral("/pin"));
    confirm->setParent(holder);
    confirm->setGeometry(16, 16, 500, 300);
    confirm->show();
    settle();
    struct Step {
        const char* entered;
        bool confirmed;
        bool error;
    };
    // "001" and "12" are unfinished and so raise no error, while "0013" has all four digits and
    // does. The last step also shows that a confirmation is withdrawn once the entry changes.
    const Step steps[] = {
        {"001", false, false},  // incomplete: false, no error
        {"0013", false, true},  // wrong: false and the error
        {"0012", true, false},  // right
        {"12", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.entered);
        // The answer comes after a read of the store, so the count is taken before typing and the
        // test waits for it to grow. Waiting for a fixed number would tie the steps to how many
        // answers came before.
        const int before = confirm->answered();
        type(confirm->entry(), QString::fromUtf8(s.entered));
        ASSERT_TRUE(waitUntil([&] { return confirm->answered() > before; }));
        EXPECT_EQ(reports.back(), s.confirmed);
        EXPECT_EQ(confirm->errorShown(), s.error);
        // A right entry gives up the focus, as there is nothing more to type.
        if (s.confirmed) {
            EXPECT_FALSE(confirm->entry()->entryHasFocus());
        }
        if (s.error) shot(QStringLiteral("settings_pin_confirm_error_desktop"));
    }
}

TEST_F(ParentalTest, TheTopPageFollowsTheConnectionAndTheKeptPin) {
    useEdition(EditionScope::desktop());
    openWindow();
    struct Case {
        const char* name;
        KrConnectionState state;
        const char* pin;  // none kept when empty
        bool levelRow;
        bool pinRow;
    };
    // The first case keeps a PIN and still has both rows disabled, so the connection decides
    // first. The second and third differ in the PIN alone, and with it the PIN row changes; "0000"
    // counts as a PIN.
    const Case cases[] = {
        {"not connected", KrConnectionState::offline, "1234", false, false},
        {"connected, no PIN", KrConnectionState::connectLan, "", true, false},
        {"connected, 0000", KrConnectionState::connectLan, "0000", true, true},
        {"from outside", KrConnectionState::connectOutside, "1234", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.pin != 0) {
            keepPin(QString::fromUtf8(c.pin));
        } else {
            // An empty PIN cannot be kept through the helper, which refuses it, so "none" is made
            // by removing the entry. This also clears the "1234" of the case before.
            secrets.remove(prefkeys::parentalLockPin, [](const host::CredentialResult&) {});
        }
        // The connection is set before the page is created, so the page starts out with the state
        // under test.
        connect(c.state);
        auto* top = push(new SettingParentalLockTop(makeEnv()), QStringLiteral("/parental"));
        // Whether a PIN exists is known after a read of the store, so the rows are checked once
        // the page says it has loaded.
        ASSERT_TRUE(waitUntil([&] { return top->loaded(); }));
        settle();
        EXPECT_EQ(top->levelRow()->rowEnabled(), c.levelRow);
        EXPECT_EQ(top->pinRow()->rowEnabled(), c.pinRow);
        // No case registers a level, so the text is "no limit" throughout, whatever the connection
        // or the PIN.
        EXPECT_EQ(top->levelRow()->valueText(), "制限なし");
        if (std::string(c.name) == "connected, 0000")
            shot(QStringLiteral("settings_parental_top_desktop"));
        // Takes the page away so that the next case builds a new one and does not reuse loaded
        // values.
        nav->popToFirst();
        settle();
    }
}

TEST_F(ParentalTest, AFirstRegistrationKeepsThePinThenTheLevel) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* top = push(new SettingParentalLockTop(makeEnv()), QStringLiteral("/parental"));
    ASSERT_TRUE(waitUntil([&] { return top->loaded(); }));
    QTest::mouseClick(top->levelRow(), Qt::LeftButton);
    settle();
    auto* lock = qobject_cast<SettingParentalLock*>(nav->currentPage());
    ASSERT_NE(lock, nullptr);
    // No PIN is kept yet, so the page asks for a new one and not for the current one.
    EXPECT_EQ(lock->mode(), SettingParenralLockMode::initialSetting);
    EXPECT_EQ(lock->levelRow()->valueText(), "制限なし");

    // Back from the level list without a choice: no level, and the button is invalid.
    QTest::mouseClick(lock->levelRow(), Qt::LeftButton);
    settle();
    auto* levels = qobject_cast<SettingParentalLevel*>(nav->currentPage());
    ASSERT_NE(levels, nullptr);
    // The first row is "no limit", which is the current level and therefore checked. The two ages
    // picked in these tests sit at age minus three: 12 at index 9 and 15 at index 12.
    ASSERT_EQ(levels->rows().size(), 17);
    EXPECT_TRUE(levels->rows().front()->isChecked());
    shot(QStringLiteral("settings_parental_level_desktop"));
    QTest::mouseClick(levels->backButton(), Qt::LeftButton);
    settle();
    // "Not set" is different from the "no limit" shown before: leaving the list without a choice
    // takes away the level the page started with.
    EXPECT_EQ(lock->levelRow()->valueText(), "未設定");
    EXPECT_FALSE(lock->selectedLevel().has_value());
    type(lock->pinRegist()->first(), QStringLiteral("0042"));
    type(lock->pinRegist()->second(), QStringLiteral("0042"));
    // Two equal PIN entries are not enough; the form needs a level as well.
    EXPECT_FALSE(lock->isValid());
    EXPECT_FALSE(lock->registButton()->isEnabled());

    // The store refuses: the new message, and nothing changes.
    QTest::mouseClick(lock->levelRow(), Qt::LeftButton);
    settle();
    levels = qobject_cast<SettingParentalLevel*>(nav->currentPage());
    ASSERT_NE(levels, nullptr);
    QTest::mouseClick(levels->rows().at(9), Qt::LeftButton);  // １２歳
    settle();
    EXPECT_EQ(lock->levelRow()->valueText(), "１２歳");
    // The PIN entries typed before the visit to the level list are still in place, so choosing a
    // level completes the form.
    EXPECT_TRUE(lock->isValid());
    // The store is taken away after the form is valid, so the save is what fails and not an
    // earlier step.
    secrets.setAvailable(false);
    QTest::mouseClick(lock->registButton(), Qt::LeftButton);
    // The count goes up for a refused attempt too: it is 1 here and 2 after the one that succeeds.
    ASSERT_TRUE(waitUntil([&] { return lock->registrations() == 1; }));
    settle();
    EXPECT_TRUE(dialogTexts().contains("暗証番号を保存できませんでした"))
        << dialogTexts().join("|").toStdString();
    shot(QStringLiteral("settings_parental_lock_refused_desktop"));
    EXPECT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    // Makes the helper read the level afresh, so a level written before the PIN was refused would
    // show up here.
    ParentalLockHelper::instance().reset();
    EXPECT_EQ(ParentalLockHelper::instance().getParentalLockLevel(), ParentalLevel::unlimit);
    EXPECT_FALSE(AppPreferences::instance().contains(prefkeys::parentalLockLevel));

    // The store keeps it: registered.
    secrets.setAvailable(true);
    // The form was kept through the refusal, so a second press is enough and nothing is typed
    // again.
    QTest::mouseClick(lock->registButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return lock->registrations() == 2; }));
    settle();
    EXPECT_TRUE(dialogTexts().contains("年齢制限を登録しました"));
    EXPECT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0042");
    EXPECT_EQ(ParentalLockHelper::instance().getParentalLockLevel(),
              ParentalLevel::parentalLevel_12);

    // Back on the top page the values are read again.
    const int reads = top->reads();
    QTest::mouseClick(lock->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top->reads() > reads; }));
    settle();
    EXPECT_EQ(top->levelRow()->valueText(), "１２歳");
    EXPECT_TRUE(top->pinRow()->rowEnabled());

    // No PIN in the preference file or the log.
    Logger::flush();
    const QString prefs = fileText(prefsPath);
    // fileText gives an empty string for a file it cannot open, and an empty string contains no
    // PIN. This check makes the two below it mean something.
    EXPECT_FALSE(prefs.isEmpty());
    EXPECT_FALSE(prefs.contains("0042"));
    EXPECT_FALSE(prefs.contains("parentalLockPIN"));
    const QString log = fileText(Logger::logFilePath());
    EXPECT_FALSE(log.contains("0042"));
}

TEST_F(ParentalTest, AChangeNeedsThePinAndAnotherLevel) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    ASSERT_TRUE(await(ParentalLockHelper::instance().registerLevelAndPin(
        ParentalLevel::parentalLevel_12, QStringLiteral("0042"))));
    // The page is given the current level and the fact that a PIN is kept, and so starts in the
    // mode that changes a level. The TV test passes "no limit" and false and gets the two
    // registration entries.
    auto* lock = push(new SettingParentalLock(makeEnv(), ParentalLevel::parentalLevel_12, true),
                      QStringLiteral("/parental_lock"));
    EXPECT_EQ(lock->mode(), SettingParenralLockMode::changeLevel);
    ASSERT_NE(lock->pinConfirm(), nullptr);
    type(lock->pinConfirm()->entry(), QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil([&] { return lock->pinConfirm()->answered() > 0; }));
    settle();
    EXPECT_TRUE(lock->pinConfirm()->errorShown());
    shot(QStringLiteral("settings_parental_lock_change_error_desktop"));
    // The wrong entry has already raised the count, so the wait for the right one starts from this
    // value and not from zero.
    const int answered = lock->pinConfirm()->answered();
    type(lock->pinConfirm()->entry(), QStringLiteral("0042"));
    ASSERT_TRUE(waitUntil([&] { return lock->pinConfirm()->answered() > answered; }));
    settle();
    // Confirmed, but the same level: invalid.
    EXPECT_FALSE(lock->isValid());
    QTest::mouseClick(lock->levelRow(), Qt::LeftButton);
    settle();
    auto* levels = qobject_cast<SettingParentalLevel*>(nav->currentPage());
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(levels->rows().at(9)->isChecked());
    // Picking the row that is already checked is a choice but no change. Validity depends on the
    // level being different from the saved one, not on a visit to the list.
    QTest::mouseClick(levels->rows().at(9), Qt::LeftButton);
    settle();
    EXPECT_FALSE(lock->isValid());
    QTest::mouseClick(lock->levelRow(), Qt::LeftButton);
    settle();
    levels = qobject_cast<SettingParentalLevel*>(nav->currentPage());
    ASSERT_NE(levels, nullptr);
    QTest::mouseClick(levels->rows().at(12), Qt::LeftButton);  // １５歳
    settle();
    // The PIN confirmed earlier still counts after two visits to the level list; only the level
    // was missing.
    EXPECT_TRUE(lock->isValid());
    QTest::mouseClick(lock->registButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return lock->registrations() == 1; }));
    settle();
    EXPECT_TRUE(dialogTexts().contains("年齢制限を変更しました"));
    EXPECT_EQ(ParentalLockHelper::instance().getParentalLockLevel(),
              ParentalLevel::parentalLevel_15);
    EXPECT_FALSE(lock->isValid());  // saved now
}

TEST_F(ParentalTest, ThePinChangePageConfirmsThenRegisters) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    keepPin(QStringLiteral("0042"));
    auto* page = push(new SettingParentalPIN(makeEnv()), QStringLiteral("/parental_pin"));
    // The page works in two steps, and the register button does not exist until the current PIN
    // has been confirmed.
    EXPECT_EQ(page->mode(), PINSettingMode::pinConfirmation);
    EXPECT_EQ(page->registButton(), nullptr);
    type(page->pinConfirm()->entry(), QStringLiteral("0041"));
    ASSERT_TRUE(waitUntil([&] { return page->pinConfirm()->answered() > 0; }));
    settle();
    EXPECT_EQ(page->mode(), PINSettingMode::pinConfirmation);
    shot(QStringLiteral("settings_parental_pin_error_desktop"));
    type(page->pinConfirm()->entry(), QStringLiteral("0042"));
    // Waits for the mode and not for an answer, because the switch to the second step is what the
    // following lines depend on.
    ASSERT_TRUE(waitUntil([&] { return page->mode() == PINSettingMode::pinRegist; }));
    settle();
    ASSERT_NE(page->registButton(), nullptr);
    EXPECT_FALSE(page->registButton()->isEnabled());
    type(page->pinRegist()->first(), QStringLiteral("7777"));
    type(page->pinRegist()->second(), QStringLiteral("7778"));
    EXPECT_TRUE(page->pinRegist()->errorShown());
    shot(QStringLiteral("settings_parental_pin_regist_error_desktop"));
    // Correcting the second entry alone is enough, since the first still holds "7777".
    type(page->pinRegist()->second(), QStringLiteral("7777"));
    EXPECT_TRUE(page->registButton()->isEnabled());

    secrets.setAvailable(false);
    QTest::mouseClick(page->registButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->registrations() == 1; }));
    settle();
    EXPECT_TRUE(dialogTexts().contains("暗証番号を保存できませんでした"));
    EXPECT_TRUE(pressDialogButton(QStringLiteral("閉じる")));
    // A refused save leaves the page in the second step, so the person can press again without
    // confirming the old PIN once more.
    EXPECT_EQ(page->mode(), PINSettingMode::pinRegist);
    secrets.setAvailable(true);
    // The old PIN is still the valid one after the refusal; it is not removed ahead of the new one
    // being kept.
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0042");

    QTest::mouseClick(page->registButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->registrations() == 2; }));
    settle();
    EXPECT_TRUE(dialogTexts().contains("暗証番号を変更しました"));
    // After a successful change the page is back at its first step and asks for a PIN again.
    EXPECT_EQ(page->mode(), PINSettingMode::pinConfirmation);
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "7777");
}

TEST_F(ParentalTest, AfterAResetTheLockIsOffAtOnce) {
    auto& lock = ParentalLockHelper::instance();
    ASSERT_TRUE(await(lock.registerLevelAndPin(ParentalLevel::parentalLevel_12, "0042")));
    EXPECT_EQ(lock.getParentalLockLevel(), ParentalLevel::parentalLevel_12);
    AppPreferences::instance().wipeForReset();
    lock.reset();
    // Checked before the wait below: the level is gone as soon as the wipe returns and the helper
    // is reset, while the PIN leaves the store a little later.
    EXPECT_EQ(lock.getParentalLockLevel(), ParentalLevel::unlimit);
    ASSERT_TRUE(waitUntil([&] { return !secrets.values().contains(prefkeys::parentalLockPin); }));
    EXPECT_FALSE(await(lock.hasPin()));
}

// The TV edition: the entries are buttons that open the PIN wheel.
TEST_F(ParentalTest, OnTvTheEntriesOpenTheWheelAndAClosedWheelChangesNothing) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    auto* lock = push(new SettingParentalLock(makeEnv(), ParentalLevel::unlimit, false),
                      QStringLiteral("/parental_lock"));
    PinEntry* first = lock->pinRegist()->first();
    ASSERT_NE(first->button(), nullptr);
    // Four dashes stand for an entry with no PIN.
    EXPECT_EQ(first->buttonLabel(), "----");
    shot(QStringLiteral("settings_parental_lock_tv"));
    QTest::mouseClick(first->button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(openDialogs(), 1);
    shot(QStringLiteral("settings_parental_lock_wheel_tv"));
    // Closes the wheel without an answer, which must leave the entry as it was and not count as an
    // empty PIN.
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return openDialogs() == 0; }));
    settle();
    EXPECT_EQ(first->buttonLabel(), "----");
    EXPECT_EQ(first->text(), "");
    EXPECT_FALSE(lock->isValid());
}

TEST_F(ParentalTest, OnTvAnEnteredPinShowsStarsAndTheErrorShows) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    // The wheel's answers, in the order the entries ask.
    QStringList answers{QStringLiteral("1234"), QStringLiteral("1235")};
    PINRegist::Options o;
    o.title = QStringLiteral("暗証番号の登録");
    std::vector<std::optional<QString>> reports;
    o.onPinChanged = [&](const std::optional<QString>& pin) { reports.push_back(pin); };
    // Takes the place of the wheel and answers at once. Each call removes one answer from the
    // list, so the first entry gets "1234" and the second "1235", and there is none for a third
    // call.
    o.ask = [&](QWidget*) { return makeReadyFuture(std::optional<QString>(answers.takeFirst())); };
    auto* page =
        push(new ui::SettingPageBase(QStringLiteral("暗証番号の変更")), QStringLiteral("/pin"));
    auto* regist = new PINRegist(std::move(o));
    page->setBody(regist);
    settle();
    QTest::mouseClick(regist->first()->button(), Qt::LeftButton);
    settle();
    // The label shows that a PIN is present without showing its digits.
    EXPECT_EQ(regist->first()->buttonLabel(), "****");
    QTest::mouseClick(regist->second()->button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(regist->errorShown());
    ASSERT_FALSE(reports.empty());
    // Two complete but different entries give an empty report, as on the desktop.
    EXPECT_EQ(reports.back(), std::nullopt);
    shot(QStringLiteral("settings_pin_regist_error_tv"));
}

TEST_F(ParentalTest, TheAppSettingsRowOpensTheLock) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    auto* app = push(new SettingApplication(makeEnv(), false), QStringLiteral("/setting_app"));
    // The row is disabled until the page knows the connection, and a click before that would open
    // nothing.
    ASSERT_TRUE(
        waitUntil([&] { return app->row(SettingApplication::Row::parentalLock)->rowEnabled(); }));
    QTest::mouseClick(app->row(SettingApplication::Row::parentalLock), Qt::LeftButton);
    settle();
    EXPECT_NE(qobject_cast<SettingParentalLockTop*>(nav->currentPage()), nullptr);
}

}  // namespace
