/*
 * Pins exact results of small conversion and look-up helpers: tuner times, stream qualities,
 * layout widths, connection states, theme colours and base64 pictures. Many of them depend on
 * their arguments alone, but the layout width, one button colour and the network label follow the
 * process-wide AppEnv. That value can be set only once, so a test that needs it resets it, sets
 * it, checks, and resets it again for the tests that follow.
 */
#include "app/global_env.h"
#include "app/style.h"
#include "core/resource_converter.h"
#include "core/tuner_setting.h"
#include "tuner/kr_connection_state.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace dovur::v1;

// Tuner timestamps carry the Japanese wall clock as if it were UTC, so toJstDateTime takes off
// nine hours: 1,700,032,400 - 32,400 = 1,700,000,000 seconds. QDateTime holds milliseconds, so
// 999,999,999 nanos are cut to 999 ms, not rounded up, and the way back gives 999,000,000.
TEST(KorvaneConverterTest, TunerTimesAreJapanWallClockCountedAsUtc) {
    google::protobuf::Timestamp ts;
    ts.set_seconds(1'700'032'400);
    ts.set_nanos(999'999'999);
    const QDateTime instant = KorvaneConverter::toJstDateTime(ts);
    EXPECT_EQ(instant.toMSecsSinceEpoch(), 1'700'000'000'999);
    EXPECT_EQ(instant.offsetFromUtc(), 0);
    const auto back = KorvaneConverter::fromJstDateTime(instant);
    EXPECT_EQ(back.seconds(), 1'700'032'400);
    EXPECT_EQ(back.nanos(), 999'000'000);

    // A date-time in another zone means the same instant.
    const QDateTime ny = instant.toTimeZone(QTimeZone("America/New_York"));
    EXPECT_EQ(KorvaneConverter::fromJstDateTime(ny).seconds(), 1'700'032'400);

    // A missing time reads as second 0 of the tuner's time line, 9 hours before the epoch.
    EXPECT_EQ(KorvaneConverter::toJstDateTime(google::protobuf::Timestamp()).toSecsSinceEpoch(),
              -32400);
    // Before the epoch the milliseconds still split into whole seconds and positive nanos.
    const auto early = KorvaneConverter::fromJstDateTime(
        QDateTime::fromMSecsSinceEpoch(-32400500, QTimeZone::utc()));
    // -32,400,500 ms plus nine hours is -500 ms, which splits into -1 s and 500,000,000 ns;
    // cutting towards zero would give 0 s and negative nanos, which a protobuf Timestamp does not
    // allow.
    EXPECT_EQ(early.seconds(), -1);
    EXPECT_EQ(early.nanos(), 500'000'000);
}

TEST(KorvaneConverterTest, WallClockIsUtcPlusNineWhateverTheMachineZone) {
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    const QDateTime jst = KorvaneConverter::toJapanWallClock(instant);
    EXPECT_EQ(jst.time().hour(), (instant.time().hour() + 9) % 24);
    EXPECT_EQ(jst.offsetFromUtc(), 32400);
}

// Display name and protocol text do not run in step: DR is shown as エコ but asks for TC-MID-RES,
// while TC_LOW_3_RES keeps its own protocol text under the standard name. The keep-setting and
// unknown values fall back to the standard quality in both columns.
TEST(QualityConverterTest, NamesAndProtocolTexts) {
    const struct {
        DMS_X_SRS_QUALITY quality;
        const char* name;
        const char* text;
    } cases[] = {
        {DMS_X_SRS_QUALITY_DR, "エコ", "TC-MID-RES"},
        {DMS_X_SRS_QUALITY_TC_HI_RES, "プレミアム", "TC-HI-RES"},
        {DMS_X_SRS_QUALITY_TC_MID_RES, "スタンダード", "TC-MID-RES"},
        {DMS_X_SRS_QUALITY_TC_LOW_RES, "ライト", "TC-LOW-RES"},
        {DMS_X_SRS_QUALITY_KEEP_SETTING, "スタンダード", "TC-MID-RES"},
        {DMS_X_SRS_QUALITY_UNKNOWN, "スタンダード", "TC-MID-RES"},
        {DMS_X_SRS_QUALITY_TC_LOW_2_RES, "省ギガ2画質", "TC-LOW-2-RES"},
        {DMS_X_SRS_QUALITY_TC_LOW_3_RES, "スタンダード", "TC-LOW-3-RES"},
        {DMS_X_SRS_QUALITY_TC_LOW_4_RES, "エコ", "TC-LOW-4-RES"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualityConverter::toDisplayName(c.quality), QString::fromUtf8(c.name))
            << c.quality;
        EXPECT_EQ(QualityConverter::toProtocolString(c.quality), QString::fromUtf8(c.text))
            << c.quality;
    }
    EXPECT_EQ(QualityConverter::qualityIndexMap().size(), 3);
    EXPECT_EQ(QualityConverter::qualityIndexMapWithVeryLow().value(3), QString("エコ"));
    EXPECT_EQ(QualityConverter::qualityForIndex(3), DMS_X_SRS_QUALITY_TC_LOW_4_RES);
    EXPECT_EQ(QualityConverter::indexForQuality(DMS_X_SRS_QUALITY_DR), 1);
    EXPECT_EQ(QualityConverter::fromStored(42), DMS_X_SRS_QUALITY_TC_MID_RES);
    EXPECT_EQ(QualityConverter::fromStored(8), DMS_X_SRS_QUALITY_TC_LOW_4_RES);
}

// The limit is inclusive and depends on the AppEnv: 1008 with isDesktop, the second flag, set and
// 976 with only the first. setAppEnv throws on a second call, so each change needs a reset before
// it.
TEST(StyleTest, WideLayoutThresholdPerEdition) {
    resetAppEnvForTests();
    setAppEnv(AppEnv{false, true});
    EXPECT_TRUE(Style::isWideLayout(1008));
    EXPECT_FALSE(Style::isWideLayout(1007));
    resetAppEnvForTests();
    setAppEnv(AppEnv{true, false});
    EXPECT_TRUE(Style::isWideLayout(976));
    EXPECT_FALSE(Style::isWideLayout(975));
    resetAppEnvForTests();
}

// Reading before setAppEnv throws instead of giving a default, and strEnvNet throws with it. The
// refused second set leaves the first value in force, as isDesktop still being true shows.
TEST(AppEnvTest, SetOnceAndReadOnlyAfterwards) {
    resetAppEnvForTests();
    EXPECT_THROW((void)appEnv(), std::logic_error);
    EXPECT_THROW((void)strEnvNet(), std::logic_error);
    setAppEnv(AppEnv{false, true});
    EXPECT_THROW(setAppEnv(AppEnv{true, false}), std::logic_error);
    EXPECT_TRUE(appEnv().isDesktop);
    EXPECT_EQ(strEnvNet(), QString("ネットワーク"));
    resetAppEnvForTests();
}

TEST(KrConnectionStateTest, OrderAndConnectedValues) {
    EXPECT_EQ(static_cast<int>(KrConnectionState::standby), 2);
    EXPECT_EQ(static_cast<int>(KrConnectionState::connectErrorOutside), 9);
    int connected = 0;
    for (int i = 0; i <= 9; ++i)
        connected += isConnected(static_cast<KrConnectionState>(i)) ? 1 : 0;
    EXPECT_EQ(connected, 3);
    EXPECT_TRUE(isConnected(KrConnectionState::connectOutsideOnLan));
    EXPECT_EQ(toString(KrConnectionState::tryOutSide), QString("KrConnectionState.tryOutSide"));
}

#include "app/themes.h"

// Compares addresses, so themeAt has to return the shared theme objects and not copies. The
// indexes tried wrap by three: 3 gives the entry of 0, 4 that of 1, and -1 that of 2, where the
// plain C++ remainder -1 % 3 would be -1.
TEST(ThemesTest, SelectionIndexAndVariants) {
    EXPECT_EQ(&themeAt(0), &defaultTheme());
    EXPECT_EQ(&themeAt(3), &defaultTheme());
    EXPECT_EQ(&themeAt(1), &yellowTheme());
    EXPECT_EQ(&themeAt(4), &yellowTheme());
    EXPECT_EQ(&themeAt(2), &blueTheme());
    EXPECT_EQ(&themeAt(-1), &blueTheme());
    for (const ThemeData* t : themes()) {
        EXPECT_EQ(MyAppTheme::mainBackColor(*t).rgba(), 0xFF292929u);
        EXPECT_EQ(MyAppTheme::colorTextGrey(*t).rgba(), 0xFFA2A4AAu);
        EXPECT_EQ(MyAppTheme::colorBTDarkgrey(*t).rgba(), 0x4D8A8A8Au);
        EXPECT_EQ(MyAppTheme::colorBTWhite(*t).rgba(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(MyAppTheme::mainDarkColor(defaultTheme()).rgba(), 0xFF443A6Au);
    EXPECT_EQ(MyAppTheme::mainDarkColor(yellowTheme()).rgba(), 0xFF4B4E00u);
    EXPECT_EQ(MyAppTheme::mainDarkColor(blueTheme()).rgba(), 0xFF1A5659u);
    EXPECT_EQ(blueTheme().colorScheme.primary.rgba(), 0xFF7DF9FFu);
    resetAppEnvForTests();
    setAppEnv(AppEnv{false, true});
    EXPECT_EQ(MyAppTheme::cmnColorAtvButtonAFocusedFill().rgba(), 0xFF414146u);
    resetAppEnvForTests();
    setAppEnv(AppEnv{true, false});
    EXPECT_EQ(MyAppTheme::cmnColorAtvButtonAFocusedFill().rgba(), 0xFFECEDEEu);
    resetAppEnvForTests();
}

#include "app/base64_image.h"

#include <QBuffer>

TEST(Base64ImageTest, DecodesOrFallsBack) {
    Base64Image img;
    img.resize(160, 90);
    img.setImage({}, Base64Image::Fit::cover, false);
    EXPECT_TRUE(img.showsFallback());
    EXPECT_FALSE(img.pixmap().isNull()) << Base64Image::fallbackPath(false).toStdString();
    EXPECT_TRUE(Base64Image::fallbackPath(false).endsWith("images/logo_default.png"));
    EXPECT_TRUE(Base64Image::fallbackPath(true).endsWith("images/thumbnail_default.png"));

    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "PNG");
    img.setImage(QString::fromLatin1(png.toBase64()), Base64Image::Fit::none, true);
    EXPECT_FALSE(img.showsFallback());
    EXPECT_EQ(img.pixmap().size(), QSize(8, 4));
    EXPECT_EQ(img.identity(), "for_fit_none");
    // A bad text after a good one must bring the fallback back, not leave the old picture showing.
    // The identity still follows the fit that was asked for.
    img.setImage("!!not base64!!", Base64Image::Fit::contain, true);
    EXPECT_TRUE(img.showsFallback());
    EXPECT_EQ(img.identity(), "for_fit_other");
}
