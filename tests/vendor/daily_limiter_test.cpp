// The daily mission counters on the preference store: the limit, the Japan-day roll-over,
// the give-back after a failed claim, the time to the reset, and stored values that do not
// read.

#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/string_util.h"
#include "support/test_env.h"
#include "vendor/daily_operation_limiter.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::vendor;

namespace {

// An instant given as a Japan wall-clock time.
QDateTime japan(int y, int mo, int d, int h, int mi) {
    // Japan is a fixed nine hours ahead of UTC. The result is in UTC, so the limiter has to find
    // the Japan day itself: 00:01 on 15 March comes back as 15:01 on 14 March.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(9 * 3600)).toUTC();
}

// Runs the limiter on a fresh preference file with credentials held in memory and a clock set by
// hand. Preferences and clock are process-wide and refer to members of this fixture, so TearDown
// detaches both before the members go.
class DailyLimiterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(
            &secrets, test::freshDir(QStringLiteral("prefs")) + QStringLiteral("/preferences.ini"));
        at(japan(2026, 3, 14, 12, 0));
    }
    void TearDown() override {
        DailyOperationLimiter::setClockForTests({});
        AppPreferences::instance().resetForTests();
    }
    // The installed clock reads the member at every call, so time stands still until the next
    // at().
    void at(const QDateTime& t) {
        now = t;
        DailyOperationLimiter::setClockForTests([this] { return now; });
    }
    host::MemoryCredentialStore secrets;
    QDateTime now;
};

const QString kEngaged = QStringLiteral("likeProgramEngaged");

}  // namespace

TEST_F(DailyLimiterTest, ThreeUsesADayThenARefusal) {
    // The first reading is taken before any use, so three reservations give four values.
    std::vector<int> remaining{DailyOperationLimiter::remainingCount(kEngaged)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(DailyOperationLimiter::reserve(kEngaged));
        remaining.push_back(DailyOperationLimiter::remainingCount(kEngaged));
    }
    EXPECT_EQ(remaining, (std::vector<int>{3, 2, 1, 0}));
    // The refused attempt is not counted: the count stays at 3.
    EXPECT_FALSE(DailyOperationLimiter::tryPerform(kEngaged));
    EXPECT_EQ(DailyOperationLimiter::currentCount(kEngaged), 3);
    // The other mission keeps its own count, and an unknown key can never be reserved.
    EXPECT_TRUE(DailyOperationLimiter::reserve(QStringLiteral("LikeProgram")));
    EXPECT_FALSE(DailyOperationLimiter::reserve(QStringLiteral("watchSomething")));
}

TEST_F(DailyLimiterTest, TheFirstReserveAfterJapanMidnightStartsANewDay) {
    at(japan(2026, 3, 14, 23, 59));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(DailyOperationLimiter::reserve(kEngaged));
    ASSERT_TRUE(DailyOperationLimiter::reserve(QStringLiteral("LikeProgram")));
    at(japan(2026, 3, 15, 0, 1));  // 15:01 UTC: still the 14th in UTC
    // Reading alone already gives 0 for a stored date that is not today; no reservation is needed
    // first.
    EXPECT_EQ(DailyOperationLimiter::currentCount(kEngaged), 0);
    EXPECT_TRUE(DailyOperationLimiter::reserve(kEngaged));
    // The stored date is now the 15th, so a 0 here means the reservation dropped the counts of the
    // other mission too, not just its own.
    EXPECT_EQ(DailyOperationLimiter::currentCount(QStringLiteral("LikeProgram")), 0);
    EXPECT_EQ(
        *StringX::valueDecode(*AppPreferences::instance().getString(prefkeys::dailyLimiterDate),
                              codec_keys::kDailyLimiter),
        QStringLiteral("2026-03-15"));
}

TEST_F(DailyLimiterTest, RollbackCases) {
    struct Case {
        const char* name;
        int reserved;
        bool nextDay;
        int expected;
    };
    for (const Case& c :
         {Case{"count 2 goes to 1", 2, false, 1}, Case{"count 1 removes the key", 1, false, 0},
          Case{"count 0 stays", 0, false, 0}, Case{"another day changes nothing", 2, true, 2}}) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the stored date and counts are removed or the uses of
        // the case before would add up.
        AppPreferences::instance().remove(prefkeys::dailyLimiterDate);
        AppPreferences::instance().remove(prefkeys::dailyLimiterCounts);
        at(japan(2026, 3, 14, 12, 0));
        // With no reservation at all there would be no stored counts to decode at the end of the
        // loop, so the other mission is reserved once.
        if (c.reserved == 0) {
            ASSERT_TRUE(DailyOperationLimiter::reserve(QStringLiteral("LikeProgram")));
        }
        for (int i = 0; i < c.reserved; ++i) ASSERT_TRUE(DailyOperationLimiter::reserve(kEngaged));
        // The rollback runs on the 15th against counts stored for the 14th and must leave them.
        // The clock then goes back to the 14th, since on the 15th the count would read 0 whatever
        // the rollback did.
        if (c.nextDay) at(japan(2026, 3, 15, 0, 30));
        DailyOperationLimiter::rollback(kEngaged);
        if (c.nextDay) at(japan(2026, 3, 14, 12, 0));
        EXPECT_EQ(DailyOperationLimiter::currentCount(kEngaged), c.expected);
        // The stored text is checked as well, because a count of 0 reads the same whether the key
        // was removed or kept with a zero.
        const QString counts = *StringX::valueDecode(
            *AppPreferences::instance().getString(prefkeys::dailyLimiterCounts),
            codec_keys::kDailyLimiter);
        EXPECT_EQ(counts.contains(kEngaged), c.expected > 0) << counts.toStdString();
    }
}

TEST_F(DailyLimiterTest, TimeUntilResetIsToJapanMidnight) {
    at(japan(2026, 3, 14, 23, 30));
    EXPECT_EQ(DailyOperationLimiter::timeUntilReset(), std::chrono::minutes(30));
    // At midnight itself the new day has begun, so the answer is a full day and not zero.
    at(japan(2026, 3, 15, 0, 0));
    EXPECT_EQ(DailyOperationLimiter::timeUntilReset(), std::chrono::hours(24));
}

TEST_F(DailyLimiterTest, UndecodableValuesCountAsAbsentAndMalformedCountsRefuse) {
    AppPreferences& prefs = AppPreferences::instance();
    prefs.setString(prefkeys::dailyLimiterDate, QStringLiteral("not hex!"));
    prefs.setString(prefkeys::dailyLimiterCounts, QStringLiteral("zz"));
    EXPECT_EQ(DailyOperationLimiter::remainingCount(kEngaged), 3);
    EXPECT_TRUE(DailyOperationLimiter::reserve(kEngaged));  // the date is rewritten
    EXPECT_EQ(DailyOperationLimiter::currentCount(kEngaged), 1);

    // Counts that decode but are not a JSON object of integers stop the reward.
    for (const char* bad :
         {"[1,2]", "{\"likeProgramEngaged\":\"two\"}", "{\"likeProgramEngaged\":1.5}"}) {
        // The reservation above stored today's date, so these counts belong to the current day and
        // are really parsed, not passed over as old.
        prefs.setString(prefkeys::dailyLimiterCounts,
                        StringX::valueEncode(QString::fromLatin1(bad), codec_keys::kDailyLimiter));
        EXPECT_THROW((void)DailyOperationLimiter::reserve(kEngaged), DailyLimiterFormatError)
            << bad;
        // Giving back a use reads the same counts and throws too, where an unreadable encoding
        // would have counted as absent.
        EXPECT_THROW(DailyOperationLimiter::rollback(kEngaged), DailyLimiterFormatError) << bad;
    }
}
