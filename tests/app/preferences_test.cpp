#include "core/app_preferences.h"
#include "app/global_env.h"
#include "core/string_util.h"
#include "host/credential_store.h"
#include "support/test_env.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvane;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = test::freshDir("prefs") + "/preferences.ini";
        AppPreferences::instance().resetForTests();
    }
    void TearDown() override { AppPreferences::instance().resetForTests(); }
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
    for (const QString& text : {QString("abc"), QString(), QString("2026-12-21"),
                                QString(R"({"like":3,"reserve":1})"), QString::fromLatin1("\xe9t\xe9")}) {
        const QString encoded = StringX::valueEncode(text, key);
        EXPECT_EQ(encoded.size(), text.size() * 2);
        const auto decoded = StringX::valueDecode(encoded, key);
        ASSERT_TRUE(decoded.has_value()) << text.toStdString();
        EXPECT_EQ(*decoded, text);
    }
    // Byte 0 is the low byte of the key, byte 1 the high one.
    EXPECT_EQ(StringX::valueEncode("AA", 0x0102), QString("4340"));
    EXPECT_EQ(StringX::valueEncode("\x01", 0x0001), QString("00"));
    EXPECT_FALSE(StringX::valueDecode("abc", key).has_value());  // odd length
    EXPECT_FALSE(StringX::valueDecode("zz", key).has_value());   // not hex
    EXPECT_FALSE(StringX::valueDecode("0g", key).has_value());
    EXPECT_EQ(*StringX::valueDecode("", key), QString());
}

TEST_F(PreferencesTest, TypedValuesRoundTripThroughTheFile) {
    {
        auto& p = load();
        p.setBool(prefkeys::skipSetup, true);
        p.setInt(prefkeys::areaCode, 13);
        p.saveWindowSize(1280.5, 720);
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
    p.setString(prefkeys::deviceId, "");
    const QString id = p.getOrCreateId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toLower());
    EXPECT_EQ(id[14], QChar('4'));  // version 4
    EXPECT_EQ(p.getOrCreateId(), id);
    p.setBool(prefkeys::skipSetup, true);
    p.setInt(prefkeys::useCloudStorage, 1);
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
    EXPECT_TRUE(p.saveViewChannels({channel("1024", 32736), channel("1024", 32736), channel(101, 4)}));
    EXPECT_EQ(p.getStringList(prefkeys::viewChannels), (QStringList{"1024:32736", "101:4"}));
    p.setStringList(prefkeys::viewChannels, {"211:abc", "300:6"});
    const auto saved = p.loadSavedViewChannels();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0]["channel_id"].toString(), "211");
    EXPECT_EQ(saved[0]["network_id"].toInt(), 0);
    const auto selected = AppPreferences::selectViewChannels(
        {channel("300", 6), channel("211", 0), channel("999", 6)}, saved);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0]["channel_id"].toString(), "300");
    EXPECT_EQ(selected[1]["channel_id"].toString(), "211");
}

TEST_F(PreferencesTest, LegacySecretsMoveToTheCredentialStore) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    const int pin = 42 ^ codec_keys::kLegacyPinXor;  // the PIN 0042
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() +
              "\nparentalLockPIN=" + QByteArray::number(pin) + "\nareaCode=23\n");
    auto& p = load();
    ASSERT_TRUE(test::waitUntil([&] { return secrets.values().size() == 2; }));
    EXPECT_EQ(secrets.values().value(prefkeys::outsideUsername), "remote-user");
    EXPECT_EQ(secrets.values().value(prefkeys::parentalLockPin), "0042");
    ASSERT_TRUE(test::waitUntil([&] { return !p.contains(prefkeys::parentalLockPin); }));
    EXPECT_FALSE(p.contains(prefkeys::outsideUsername));
    EXPECT_EQ(p.getInt(prefkeys::areaCode), 23);
}

TEST_F(PreferencesTest, LegacySecretsStayWhenTheCredentialStoreRefuses) {
    const QString user = StringX::valueEncode("remote-user", codec_keys::kLegacyRemoteAccount);
    writeFile(QByteArray("[General]\noutside_username=") + user.toUtf8() + "\n");
    secrets.setAvailable(false);
    auto& p = load();
    test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(p.contains(prefkeys::outsideUsername));  // not lost
    bool answered = false;
    p.readSecret(prefkeys::outsideUsername, [&](const host::CredentialResult& r) {
        answered = true;
        EXPECT_FALSE(r.ok);
    });
    EXPECT_TRUE(test::waitUntil([&] { return answered; }));
}

TEST_F(PreferencesTest, UnwritableFileIsReportedNotFatal) {
    const QString dir = test::freshDir("ro");
    path = dir + "/sub/preferences.ini";
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    auto& p = load();
    p.setBool(prefkeys::skipSetup, true);
    if (::geteuid() != 0) {
        EXPECT_FALSE(p.writable());
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace
