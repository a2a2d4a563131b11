// The in-app notices against the simulated notices app over loopback: the anonymous
// sign-in, the filters, the read marks and the refresh that a failed fetch leaves alone.

#include "cloud_fixture.h"

#include "vendor/notification_service.h"

#include <QJsonArray>
#include <QTimeZone>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::CloudFixture;

namespace {

class NoticesTest : public CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        NotificationService::setBuildNumberText(QStringLiteral("100"));
    }
    QStringList fetchedIds() {
        const auto list = await(NotificationService::fetchAll());
        EXPECT_TRUE(list.has_value());
        QStringList ids;
        for (const AppNotification& n : list.value_or(QList<AppNotification>{})) ids << n.id;
        return ids;
    }
    void serveNotices(const QStringList& ids) {
        QJsonArray a;
        for (const QString& id : ids) a.append(QJsonObject{{"id", id}, {"title", id}});
        sim->scenario().cloudApps.notices = a;
    }
};

}  // namespace

TEST_F(NoticesTest, TheFiltersKeepWhatThisAppShows) {
    // The scenario holds one notice per filter: expired, a later expiry, build 100 at most,
    // phones only, macOS and iOS, an empty platform list, a cloud-store timestamp, no id.
    EXPECT_EQ(fetchedIds(),
              (QStringList{"n-plain", "n-later", "n-build-100", "n-macos", "n-any", "n-stamp"}));
    EXPECT_TRUE(
        CloudAuthApp::instance(CloudAuthApp::kNotificationsName).currentUser()->isAnonymous);
    NotificationService::setBuildNumberText(QStringLiteral("101"));
    EXPECT_FALSE(fetchedIds().contains("n-build-100"));
    configure({{"notices/platform_id", QStringLiteral("ios")}});
    EXPECT_TRUE(fetchedIds().contains("n-phones"));
}

TEST_F(NoticesTest, TimestampsAndMembers) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char* name;
        QVariant value;
        QDateTime expected;
    };
    for (const Case& c :
         {Case{"half a second", QVariantMap{{"_seconds", 1700000000}, {"_nanoseconds", 500000000}},
               QDateTime::fromMSecsSinceEpoch(1700000000500LL, Qt::UTC)},
          Case{"whole second", QVariantMap{{"_seconds", 1700000000}},
               QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC)},
          Case{"zone", QString("2025-06-05T12:00:00Z"),
               QDateTime(QDate(2025, 6, 5), QTime(12, 0), Qt::UTC)},
          Case{"no zone is Japan time", QString("2025-06-05T21:00:00"),
               QDateTime(QDate(2025, 6, 5), QTime(12, 0), Qt::UTC)},
          Case{"unreadable", QString("soon"), now}, Case{"a number", 5, now}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseNoticeTimestamp(c.value, now), c.expected);
    }
    EXPECT_THROW((void)appNotificationFromMap(QVariantMap{{"id", 5}}, now), NoticeFormatError);
    const AppNotification n = appNotificationFromMap(
        QVariantMap{{"id", "x"}, {"maxBuildNumber", 100.7}, {"platforms", QVariantList{}}}, now);
    EXPECT_EQ(n.maxBuildNumber, 100);
    EXPECT_FALSE(n.platforms.has_value());
}

TEST_F(NoticesTest, ReadMarksOfNoticesThatAreGoneAreForgotten) {
    AppPreferences::instance().setReadNotificationIds({"a", "b"});
    serveNotices({"b", "c"});
    BackendNotificationsNotifier notices;
    notices.refresh();
    EXPECT_TRUE(notices.value().isLoading);
    notices.refresh();  // a second refresh while one runs does nothing
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    EXPECT_EQ(notices.value().items.size(), 2);
    EXPECT_EQ(notices.value().readIds, (QSet<QString>{"b"}));
    EXPECT_EQ(notices.value().unreadCount(), 1);
    EXPECT_EQ(AppPreferences::instance().readNotificationIds(), QStringList{"b"});
    EXPECT_EQ(functionCalls(QStringLiteral("notificationEntireFetch")), 1);

    notices.markAsRead("c");
    EXPECT_EQ(notices.value().unreadCount(), 0);
    EXPECT_EQ(AppPreferences::instance().readNotificationIds(), (QStringList{"b", "c"}));
}

TEST_F(NoticesTest, AFailedFetchKeepsTheItemsAndTheMarks) {
    AppPreferences::instance().setReadNotificationIds({"b"});
    serveNotices({"b", "c"});
    BackendNotificationsNotifier notices;
    notices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    ASSERT_EQ(notices.value().items.size(), 2);

    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    for (const Case& c :
         {Case{"callable error", [&] { fault("*", 500, R"({"error":{"status":"INTERNAL"}})"); }},
          Case{"success false", [&] { sim->scenario().cloudApps.noticesSuccess = false; }},
          Case{"a notice of the wrong kind", [&] {
                   sim->scenario().cloudApps.notices = QJsonArray{QJsonObject{{"id", 7}}};
               }}}) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        notices.refresh();
        ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
        EXPECT_EQ(notices.value().items.size(), 2);
        EXPECT_EQ(notices.value().readIds, (QSet<QString>{"b"}));
        EXPECT_EQ(AppPreferences::instance().readNotificationIds(), QStringList{"b"});
        sim->clearFaults();
        sim->scenario().cloudApps.noticesSuccess = true;
        serveNotices({"b", "c"});
    }
    // An empty answer is a real one: the marks of notices that are gone go.
    serveNotices({});
    notices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    EXPECT_TRUE(notices.value().items.isEmpty());
    EXPECT_TRUE(AppPreferences::instance().readNotificationIds().isEmpty());
}

TEST_F(NoticesTest, OnlyAFailureBeforeAnyAnswerIsMarkedFailed) {
    sim->scenario().cloudApps.noticesSuccess = false;
    BackendNotificationsNotifier notices;
    notices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    EXPECT_TRUE(notices.value().failed);
    EXPECT_TRUE(notices.value().items.isEmpty());

    // An empty answer is an answer; a failure after it keeps that answer unflagged.
    sim->scenario().cloudApps.noticesSuccess = true;
    serveNotices({});
    notices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    EXPECT_FALSE(notices.value().failed);
    sim->scenario().cloudApps.noticesSuccess = false;
    notices.refresh();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().isLoading; }));
    EXPECT_FALSE(notices.value().failed);
}

TEST_F(NoticesTest, OneAnonymousSignInServesConcurrentFetches) {
    auto a = NotificationService::fetchAll();
    auto b = NotificationService::fetchAll();
    (void)await(a);
    (void)await(b);
    int signUps = 0;
    for (const auto& c : sim->calls()) signUps += c.path.endsWith(QStringLiteral(":signUp"));
    EXPECT_EQ(signUps, 1);
}
