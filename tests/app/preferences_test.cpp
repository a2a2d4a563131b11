/*
 * Tests the preference store from outside: values go in through AppPreferences and are checked
 * after a reset and a new init on the same file, which stands for a restart. That file is INI
 * text, while the remote account and the parental PIN belong in a credential store that answers
 * through callbacks; older encoded forms of them in the file are moved there at init.
 * AppPreferences is one process-wide object, so the fixture resets it around each test. Damaged
 * files, refusing or silent stores and file modes are covered too.
 */
#include "app/global_env.h"
#include "core/app_preferences.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "core/string_util.h"
#include "host/credential_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvane;

namespace {

// path is chosen anew for each test, and a test may change it before it calls load or writeFile,
// which use its value at the time of the call.
class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = test::freshDir("prefs") + "/preferences.ini";
        AppPreferences::instance().resetForTests();
    }
    // The shared object was given a pointer to secrets, so it is reset before the fixture destroys
    // that member.
    void TearDown() override { AppPreferences::instance().resetForTests(); }
    // Acts as a restart: the reset drops what is in memory, so the values checked afterwards come
    // from the file.
    AppPreferences& load() {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(&secrets, path);
        return AppPreferences::instance();
    }
    void writeFile(const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString path;
    host::MemoryCredentialStore secrets;
};

TEST(StringXTest, CodecRoundTripsAndRejectsMalformedTexts) {
    const std::uint16_t key = codec_keys::kDailyLimiter;
    for (const QString& text :
         {QString("abc"), QString(), QString("2026-12-21"), QString(R"({"like":3,"reserve":1})"),
          QString::fromLatin1("\xe9t\xe9")}) {
        const QString encoded = StringX::valueEncode(text, key);
        // Each character becomes one byte and so two hex digits, which is why the length doubles
        // even for the é taken from Latin-1.
        EXPECT_EQ(encoded.size(), text.size() * 2);
        const auto decoded = StringX::valueDecode(encoded, key);
        ASSERT_TRUE(decoded.has_value()) << text.toStdString();
        EXPECT_EQ(*decoded, text);
    }
    // Byte 0 is the low byte of the key, byte 1 the high one.
    EXPECT_EQ(StringX::valueEncode("AA", 0x0102), QString("4340"));
    // The check above XORs 0x41 with 0x02 and then with 0x01, giving 43 and 40. Here 0x01 with
    // 0x01 is 0, still written as two digits.
    EXPECT_EQ(StringX::valueEncode("\x01", 0x0001), QString("00"));
    EXPECT_FALSE(StringX::valueDecode("abc", key).has_value());  // odd length
    EXPECT_FALSE(StringX::valueDecode("zz", key).has_value());   // not hex
    EXPECT_FALSE(StringX::valueDecode("0g", key).has_value());
    // An empty text is a valid encoding of an empty value, so it decodes to an empty string and
    // not to no result.
    EXPECT_EQ(*StringX::valueDecode("", key), QString());
}

TEST_F(PreferencesTest, TypedValuesRoundTripThroughTheFile) {
    {
        auto& p = load();
        p.setBool(prefkeys::skipSetup, true);
        p.setInt(prefkeys::areaCode, 13);
        p.saveWindowSize(1280.5, 720);
        // The comma inside an entry must not split it in the file, and the empty list below must
        // come back as a list, not as absent.
        p.setStringList(prefkeys::readNotificationIds, {"a", "b, c"});
        p.setStringList(prefkeys::favoriteTags, {});
        p.setString(prefkeys::connectedIp, "192.168.1.20");
        p.setPlayerVolume(0.25);
    }
    auto& p = load();
    EXPECT_EQ(p.getBool(prefkeys::skipSetup), true);
    EXPECT_EQ(p.getInt(prefkeys::areaCode), 13);
    EXPECT_EQ(p.savedWindowWidth(), 1280.5);
    EXPECT_EQ(p.savedWindowHeight(), 720.0);
    EXPECT_EQ(p.readNotificationIds(), (QStringList{"a", "b, c"}));
    EXPECT_EQ(p.getStringList(prefkeys::favoriteTags), QStringList());
    EXPECT_EQ(p.getString(prefkeys::connectedIp), QString("192.168.1.20"));
    EXPECT_DOUBLE_EQ(p.playerVolume(), 0.25);
    EXPECT_FALSE(p.playerMuted());
    EXPECT_FALSE(p.getBool(prefkeys::activityLogAgreed).has_value());
}

TEST_F(PreferencesTest, GarbageValuesReadAsAbsentOrDefault) {
    // Values are broken in different ways. 12abc is refused as a whole and not read as 12; a
    // quality of 42 or -1 falls back to 2, a subtitle mode of 7 to 0, and a volume of nan to 1.0.
    // window_height and textsuperMode hold usable values, to show that a bad neighbour does not
    // spoil them.
    writeFile(
        "[General]\n"
        "skipSetup=maybe\n"
        "window_width=wide\n"
        "window_height=600\n"
        "areaCode=12abc\n"
        "view_channels=[not json\n"
        "defaultRecordQuality=42\n"
        "defaultOutsideLiveQuality=-1\n"
        "subtitleMode=7\n"
        "textsuperMode=2\n"
        "player_volume=nan\n");
    auto& p = load();
    EXPECT_FALSE(p.getBool(prefkeys::skipSetup).has_value());
    EXPECT_FALSE(p.savedWindowWidth().has_value());
    EXPECT_EQ(p.savedWindowHeight(), 600.0);
    EXPECT_FALSE(p.getInt(prefkeys::areaCode).has_value());
    EXPECT_TRUE(p.loadSavedViewChannels().isEmpty());
    EXPECT_EQ(p.defaultRecordQuality(), 2);
    EXPECT_EQ(p.defaultOutsideLiveQuality(), 2);
    EXPECT_EQ(p.subtitleMode(), 0);
    EXPECT_EQ(p.textsuperMode(), 2);
    EXPECT_DOUBLE_EQ(p.playerVolume(), 1.0);
    // The garbage stays as it was: nothing is rewritten by reading.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("skipSetup=maybe"));
}

TEST_F(PreferencesTest, DeviceIdIsCreatedOnceAndSurvivesTheResetWipe) {
    auto& p = load();
    // An empty stored id counts as none, so getOrCreateId has to make one.
    p.setString(prefkeys::deviceId, "");
    const QString id = p.getOrCreateId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    // In the text form of a UUID, 8 + 1 + 4 + 1 characters come before the version digit, hence
    // index 14.
    EXPECT_EQ(id[14], QChar('4'));  // version 4
    EXPECT_EQ(p.getOrCreateId(), id);
    p.setBool(prefkeys::skipSetup, true);
    p.setInt(prefkeys::useCloudStorage, 1);
    // The wipe spares the device id and drops the two other keys set here; the new load shows that
    // the file agrees.
    p.wipeForReset();
    auto& again = load();
    EXPECT_EQ(again.getString(prefkeys::deviceId), id);
    EXPECT_FALSE(again.contains(prefkeys::skipSetup));
    EXPECT_FALSE(again.contains(prefkeys::useCloudStorage));
    EXPECT_EQ(again.getBool(prefkeys::skipSetup).value_or(false), false);
}

TEST_F(PreferencesTest, ViewChannels) {
    auto& p = load();
    auto channel = [](QVariant id, QVariant network) {
        return QVariantMap{{"channel_id", id}, {"network_id", network}};
    };
    // Entries are saved as id:network. The repeated 1024:32736 is saved once, and an id is
    // accepted as text or as a number.
    EXPECT_TRUE(
        p.saveViewChannels({channel("1024", 32736), channel("1024", 32736), channel(101, 4)}));
    EXPECT_EQ(p.getStringList(prefkeys::viewChannels), (QStringList{"1024:32736", "101:4"}));
    // A network that is not a number reads as 0, and the entry is kept.
    p.setStringList(prefkeys::viewChannels, {"211:abc", "300:6"});
    const auto saved = p.loadSavedViewChannels();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0]["channel_id"].toString(), "211");
    EXPECT_EQ(saved[0]["network_id"].toInt(), 0);
    // The result follows the order of the first argument, not of the saved list: 300 comes before
    // 211 although 211 was saved first, and 999, which was not saved, is left out.
    const auto selected = AppPreferences::selectViewChannels(
        {channel("300", 6), channel("211", 0), channel("999", 6)}, saved);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0]["channel_id"].toString(), "300");
    EXPECT_EQ(selected[1]["channel_id"].toString(), "211");
}

TEST_F(PreferencesTest, LegacySecretsMoveToTheCredentialStore) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    // The older PIN form is a number XORed with a key, so the same XOR undoes it. A number has no
    // leading zeros, and the move has to put them back: 42 becomes 0042.
    const int pin = 42 ^ codec_keys::kLegacyPinXor;  // the PIN 0042
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() +
              "\nparentalLockPIN=" + QByteArray::number(pin) + "\nareaCode=23\n");
    auto& p = load();
    ASSERT_TRUE(test::waitUntil([&] { return secrets.values().size() == 2; }));
    EXPECT_EQ(secrets.values().value(prefkeys::outsideUsername), "remote-user");
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0042");
    // The keys leave the file only after the store has taken the values, so this is a second wait;
    // checking at once could come too early.
    ASSERT_TRUE(test::waitUntil([&] { return !p.contains(prefkeys::parentalLockPin); }));
    EXPECT_FALSE(p.contains(prefkeys::outsideUsername));
    EXPECT_EQ(p.getInt(prefkeys::areaCode), 23);
}

TEST_F(PreferencesTest, LegacySecretsStayWhenTheCredentialStoreRefuses) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() + "\n");
    secrets.setAvailable(false);
    auto& p = load();
    // Gives the refused move time to be answered; a removal that did not wait for success would
    // show by now.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(p.contains(prefkeys::outsideUsername));  // not lost
    // A refusing store must still lead to an answer; without a callback the caller would wait for
    // ever.
    bool answered = false;
    p.readSecret(prefkeys::outsideUsername, [&](const host::CredentialResult& r) {
        answered = true;
        EXPECT_FALSE(r.ok);
    });
    EXPECT_TRUE(test::waitUntil([&] { return answered; }));
}

// A file where the preference folder should be: no one can make the folder, root neither
// (a folder without write permission would not stop root).
TEST_F(PreferencesTest, UnwritableFileIsReportedNotFatal) {
    const QString dir = test::freshDir("ro");
    {
        QFile blocker(dir + "/sub");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    path = dir + "/sub/preferences.ini";
    auto& p = load();
    EXPECT_FALSE(p.writable());
    p.setBool(prefkeys::skipSetup, true);
    EXPECT_FALSE(p.writable());
    // The value lives on for this session, and nothing was written anywhere.
    EXPECT_EQ(p.getBool(prefkeys::skipSetup), std::optional<bool>(true));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFileInfo(dir + "/sub").isFile());
}

// Follows symbolic links, and gives 0 for a missing path, which no check here expects, so a
// missing file fails.
unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Without a credential store the older forms of the account and the PIN stay in the file,
// so neither the file nor its folder may be open to other users: not when made, and not
// when an older version left them open.
TEST_F(PreferencesTest, FileAndFolderAreOwnerOnly) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    struct Case {
        const char* name;
        bool existing;
    };
    for (const Case& c : {Case{"first run", false}, Case{"left open by an older version", true}}) {
        SCOPED_TRACE(c.name);
        const QString dir = test::freshDir("prefs-modes") + "/korvane";
        path = dir + "/preferences.ini";
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(dir));
            writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() + "\n");
            ::chmod(QFile::encodeName(dir).constData(), 0755);
            ::chmod(QFile::encodeName(path).constData(), 0644);
        }
        secrets.setAvailable(false);
        auto& p = load();
        // Checked straight after load, before any value is set: the file must exist by then with
        // the right mode, also on a first run.
        EXPECT_EQ(modeOf(dir), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        p.setBool(prefkeys::skipSetup, true);
        p.setString(prefkeys::connectedUuid, "ab-12");
        // Checked again because a save may put a new file under the same name, whose mode would be
        // set anew.
        EXPECT_EQ(modeOf(path), 0600u);
        test::spin(std::chrono::milliseconds(30));
        if (c.existing) {
            EXPECT_TRUE(p.contains(prefkeys::outsideUsername));  // kept, not lost
        }
    }
}

// QSettings never saves over a file it could not parse: without moving it aside every
// later change (the saved tuner, the first-run flag) would be lost.
TEST_F(PreferencesTest, UnparsableFileIsMovedAsideAndAFreshOneStarted) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    // A scope guard rather than an owner: its deleter ignores the pointer and detaches the logger.
    // Being declared after native, it runs before native is destroyed, also when an ASSERT leaves
    // the test early.
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &native, [](void*) { Logger::setNativeLog(nullptr); });
    // The section header lacks its closing bracket, which QSettings reports as a format error.
    const QByteArray damaged = "[General\nskipSetup=true\nareaCode=13\n";
    {
        // The case this is about, checked on a copy: QSettings caches what it parsed per path.
        const QString probePath = test::freshDir("probe") + "/preferences.ini";
        QFile probeFile(probePath);
        ASSERT_TRUE(probeFile.open(QIODevice::WriteOnly));
        probeFile.write(damaged);
        probeFile.close();
        QSettings probe(probePath, QSettings::IniFormat);
        // Stops the test if QSettings should ever accept this text, as the rest would then check
        // nothing.
        ASSERT_EQ(probe.status(), QSettings::FormatError);
    }
    writeFile(damaged);
    auto& p = load();
    QFile aside(path + ".corrupted");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_EQ(modeOf(aside.fileName()), 0600u);
    EXPECT_EQ(native.lines().filter("preferences.ini.corrupted").size(), 1);
    EXPECT_TRUE(p.writable());

    native.clear();
    p.setString(prefkeys::connectedUuid, "ab-12");
    p.setBool(prefkeys::skipSetup, true);
    EXPECT_TRUE(native.lines().filter("could not be written").isEmpty());
    {
        QSettings fresh(path, QSettings::IniFormat);
        EXPECT_EQ(fresh.status(), QSettings::NoError);
    }
    auto& again = load();
    EXPECT_EQ(again.getString(prefkeys::connectedUuid), QString("ab-12"));
    EXPECT_EQ(again.getBool(prefkeys::skipSetup), true);
    // The doubled suffix would mean that the file moved aside was treated as a damaged store in
    // its turn.
    EXPECT_FALSE(QFile::exists(path + ".corrupted.corrupted"));
}

// Files that are not a preference store of ours: each is said in one line, none stops the
// start, what of ours could be read is kept, and later saves are neither lost nor reported
// as failing when they succeed.
TEST_F(PreferencesTest, DamagedFilesAreSaidOnceAndKeepWhatIsOurs) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &native, [](void*) { Logger::setNativeLog(nullptr); });
    // Random bytes, and random bytes that the INI reader takes without a format error (an "="
    // in every line, no section): a few odd keys of no one's.
    QByteArray random(20 * 1024, '\0');
    QByteArray randomKeys;
    // A fixed seed makes the bytes the same on every run, so a failure can be repeated. The top
    // byte is taken because the low bits of such a generator repeat after a few steps.
    quint32 seed = 57;
    auto nextByte = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<quint8>(seed >> 24);
    };
    for (char& c : random) c = static_cast<char>(nextByte());
    while (randomKeys.size() < 20 * 1024) {
        // half is 10 to 39, and a line has half bytes, the = sign and half - 1 more. With half =
        // 10 that is 20 characters with = at index 10.
        const int half = 10 + nextByte() % 30;
        for (int i = 0; i < 2 * half; ++i) {
            char c = static_cast<char>(nextByte());
            // These characters mean something in an INI file or would end the line, so they are
            // replaced; otherwise a line could turn into a section, a comment or a second key.
            if (c == '\n' || c == '\r' || c == '[' || c == ']' || c == '=' || c == ';' ||
                c == '#' || c == '\\' || c == '"' || c == '\0')
                c = 'x';
            randomKeys += i == half ? '=' : c;
        }
        randomKeys += '\n';
    }
    {
        const QString probe = test::freshDir("probe-random") + "/preferences.ini";
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(randomKeys);
        f.close();
        QSettings read(probe, QSettings::IniFormat);
        ASSERT_FALSE(read.allKeys().isEmpty());
        ASSERT_EQ(read.status(), QSettings::NoError);  // the case this is about
    }
    QByteArray million = "[General]\nconnected_uuid=kept-uuid\nskipSetup=true\n";
    million.reserve(20 * 1024 * 1024);
    // A line is at most 16 bytes, key999999=value and its line feed, so the roughly 16 MB fit in
    // the space reserved.
    for (int i = 0; i < 1000000; ++i) million += "key" + QByteArray::number(i) + "=value\n";
    struct Case {
        const char* name;
        std::function<void()> make;  // puts the damaged file (or folder) in place
        bool movedAside;
        QString saidPart;                 // in the one line that says it
        std::optional<QString> keptUuid;  // "connected_uuid" read after the load
        bool writable;
    };
    // make runs later, in the loop, and reads path through its reference capture, so path must be
    // set for the case before make is called. An empty saidPart means that no line is expected: a
    // file with only a readable key of another version is neither moved nor reported.
    const Case cases[] = {
        {"random bytes", [&] { writeFile(random); }, true, "could not be parsed", std::nullopt,
         true},
        {"random bytes the INI reader takes", [&] { writeFile(randomKeys); }, true,
         "holds no preference of this app", std::nullopt, true},
        {"a folder in its place", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, false,
         "taken by a folder", std::nullopt, false},
        {"a million keys", [&] { writeFile(million); }, true, "more than a preference file holds",
         QString("kept-uuid"), true},
        {"odd lines beside a key of ours",
         [&] { writeFile("[General]\nconnected_uuid=ours\nthis line is no INI\n\x01\x02\n"); },
         true, "could not be parsed", QString("ours"), true},
        {"only keys of another version",
         [&] { writeFile("[General]\nnewer_key=1\n"); },
         false,
         {},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path = test::freshDir("prefs-damaged") + "/preferences.ini";
        c.make();
        native.clear();
        auto& p = load();
        const QStringList said = native.lines().filter("preference file");
        if (c.saidPart.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
            EXPECT_TRUE(said[0].contains(c.saidPart)) << said[0].toStdString();
        }
        EXPECT_EQ(QFile::exists(path + ".corrupted"), c.movedAside);
        // Compared as optionals: nullopt demands that the key is absent, not just empty.
        EXPECT_EQ(p.getString(prefkeys::connectedUuid), c.keptUuid);
        EXPECT_EQ(p.writable(), c.writable);

        // The next saves: kept (in memory at least), and no false failure said about them.
        native.clear();
        p.setString(prefkeys::connectedSerial, "KRV-100_12345");
        p.setBool(prefkeys::skipSetup, true);
        EXPECT_TRUE(native.lines().filter("could not be written").isEmpty())
            << native.lines().join('\n').toStdString();
        EXPECT_EQ(p.getString(prefkeys::connectedSerial), QString("KRV-100_12345"));
        if (c.writable) {
            auto& again = load();
            EXPECT_EQ(again.getString(prefkeys::connectedSerial), QString("KRV-100_12345"));
            EXPECT_EQ(again.getString(prefkeys::connectedUuid), c.keptUuid);
            EXPECT_FALSE(QFile::exists(path + ".corrupted.corrupted"));
        }
        if (c.movedAside) {
            QFile aside(path + ".corrupted");
            EXPECT_EQ(modeOf(aside.fileName()), 0600u);
        }
    }
}

// A keyring that shows an unlock prompt nobody answers must not hold a feature for ever:
// past the limit each call fails like a missing Secret Service, once, and the older forms
// stay in the file.
TEST_F(PreferencesTest, SecretCallsThatGetNoAnswerFailAtTheTimeLimit) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() + "\n");
    secrets.setAnswering(false);
    AppPreferences& p = AppPreferences::instance();
    p.resetForTests();
    // Set before init, because init already starts a call, the move of the older account, and that
    // has to run under the short limit too.
    p.setSecretTimeLimit(std::chrono::milliseconds(150));
    p.init(&secrets, path);
    EXPECT_EQ(secrets.heldCalls(), 1);  // the move of the older form

    struct Call {
        const char* name;
        std::function<void(AppPreferences::SecretCallback)> start;
    };
    const std::vector<Call> calls = {
        {"read", [&](auto done) { p.readSecret(prefkeys::parentalLockPin, done); }},
        {"write", [&](auto done) { p.writeSecret(prefkeys::parentalLockPin, "0420", done); }},
        {"remove", [&](auto done) { p.removeSecret(prefkeys::parentalLockPin, done); }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        int answers = 0;
        host::CredentialResult last;
        QElapsedTimer clock;
        clock.start();
        c.start([&](const host::CredentialResult& r) {
            ++answers;
            last = r;
        });
        ASSERT_TRUE(test::waitUntil([&] { return answers > 0; }, std::chrono::seconds(3)));
        // Ten milliseconds less than the limit, as timers and the clock may round differently; the
        // point is that the failure comes from the limit and not at once.
        EXPECT_GE(clock.elapsed(), 140);
        EXPECT_FALSE(last.ok);
        EXPECT_FALSE(last.error.isEmpty());
        // The store wakes up later: its answer is dropped, not given a second time.
        secrets.answerHeldCalls();
        test::spin(std::chrono::milliseconds(30));
        EXPECT_EQ(answers, 1);
    }
    // The move ran out of time as well, and the store's late answer to it must not delete the
    // older form either.
    EXPECT_TRUE(p.contains(prefkeys::outsideUsername));  // never lost
}

}  // namespace

// The app holds the platform's store closed until its first frame: nothing reaches it
// before, the held calls are made in call order at the release, later ones at once.
TEST_F(PreferencesTest, SecretCallsWaitForTheHeldStoreInCallOrder) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() + "\n");
    // Wraps the in-memory store: calls are queued until release, so secrets shows whether anything
    // got through.
    host::HeldCredentialStore held(secrets);
    AppPreferences& p = AppPreferences::instance();
    p.resetForTests();
    p.init(&held, path);
    std::optional<host::CredentialResult> read;
    p.readSecret(prefkeys::outsideUsername, [&](const host::CredentialResult& r) { read = r; });
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(held.heldCalls(), 2);  // the move of the older form, then the read
    EXPECT_TRUE(secrets.values().isEmpty());
    EXPECT_FALSE(read.has_value());
    EXPECT_TRUE(p.contains(prefkeys::outsideUsername));

    held.release();
    // A repeated release is allowed and finds the queue already empty.
    held.release();
    EXPECT_EQ(held.heldCalls(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return read.has_value(); }, std::chrono::seconds(3)));
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(read->value, QString("remote-user"));  // the write went first
    // Removal from the file follows the store's answer to the write, so it is waited for apart
    // from the read.
    EXPECT_TRUE(test::waitUntil([&] { return !p.contains(prefkeys::outsideUsername); },
                                std::chrono::seconds(3)));

    std::optional<host::CredentialResult> removed;
    p.removeSecret(prefkeys::outsideUsername,
                   [&](const host::CredentialResult& r) { removed = r; });
    EXPECT_EQ(held.heldCalls(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(removed->ok);
    EXPECT_FALSE(secrets.values().contains(prefkeys::outsideUsername));
}

TEST_F(PreferencesTest, ReadsBeforeTheStoreIsLoadedGiveDefaultsAndWritesAreDropped) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    const std::unique_ptr<void, void (*)(void*)> unhook(
        &native, [](void*) { Logger::setNativeLog(nullptr); });
    AppPreferences& prefs = AppPreferences::instance();
    // SetUp has reset the object and no init follows, so everything below up to load runs without
    // a file or a credential store.
    ASSERT_FALSE(prefs.isInitialised());
    EXPECT_FALSE(prefs.contains(prefkeys::useCloudStorage));
    EXPECT_FALSE(prefs.getBool(prefkeys::useCloudStorage).has_value());
    EXPECT_FALSE(prefs.getString(prefkeys::deviceId).has_value());
    EXPECT_FALSE(prefs.getStringList(prefkeys::favoriteTags).has_value());
    EXPECT_EQ(prefs.defaultRecordQuality(), 2);
    EXPECT_DOUBLE_EQ(prefs.playerVolume(), 1.0);
    EXPECT_TRUE(prefs.loadSavedViewChannels().isEmpty());
    prefs.setInt(prefkeys::subtitleMode, 2);
    prefs.saveWindowSize(800, 600);
    prefs.remove(prefkeys::skipSetup);
    // The 2 set above was dropped, not kept in memory, so the default shows.
    EXPECT_EQ(prefs.subtitleMode(), 0);
    EXPECT_FALSE(prefs.getOrCreateId().isEmpty());
    prefs.wipeForReset();
    // Said once per key, reads and writes apart.
    EXPECT_FALSE(prefs.getBool(prefkeys::useCloudStorage).has_value());
    EXPECT_EQ(native.lines().filter("\"useCloudStorage\" read before the store was loaded").size(),
              1)
        << native.lines().join('\n').toStdString();
    EXPECT_EQ(native.lines().filter("\"subtitleMode\" written before the store was loaded").size(),
              1);
    // Once loaded, nothing written before shows up.
    AppPreferences& loaded = load();
    EXPECT_FALSE(loaded.getInt(prefkeys::subtitleMode).has_value());
    EXPECT_FALSE(loaded.savedWindowWidth().has_value());
}
