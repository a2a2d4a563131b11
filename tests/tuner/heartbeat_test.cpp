#include "support/test_env.h"
#include "tuner/heartbeat_manager.h"
#include "tuner_http_sim.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;
using sim::TunerHttpSim;

namespace {

class HeartbeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        reporter.isLive = [this] { return live; };
        reporter.overlayIsMiniPlayer = [this] { return miniPlayer; };
        reporter.setOverlayHeartbeatError = [this] { ++overlayErrors; };
        reporter.notifyTunerState = [this](std::int64_t code, bool occurred) {
            EXPECT_EQ(code, 0x90000006);
            EXPECT_TRUE(occurred);
            ++tunerErrors;
        };
    }
    QString tuner() const { return QStringLiteral("http://127.0.0.1:%1").arg(sim.ports().main); }
    QString openSession() {
        QNetworkAccessManager nam;
        QNetworkReply* r = nam.get(
            QNetworkRequest(QUrl(tuner() + "/live/live/tr1?quality=TC-MID-RES&client_id=c")));
        test::waitUntil([&] { return r->isFinished(); });
        const QString id =
            QJsonDocument::fromJson(r->readAll()).object().value("session_id").toString();
        delete r;
        return id;
    }
    int beatRequests() const { return static_cast<int>(sim.requestsTo("/heartbeat").size()); }

    TunerHttpSim sim;
    HeartbeatReporter reporter;
    bool live = false;
    bool miniPlayer = false;
    int overlayErrors = 0;
    int tunerErrors = 0;
};

TEST_F(HeartbeatTest, BeatsAtOnceThenEveryThreeSeconds) {
    const QString id = openSession();
    HeartbeatManager hb(reporter);
    bool started = false;
    hb.startSession(id, tuner(), [&] { started = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    EXPECT_EQ(sim.heartbeats(id), 1);
    EXPECT_EQ(sim.requestsTo("/heartbeat")[0].query, "session_id=" + id);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(test::waitUntil([&] { return sim.heartbeats(id) >= 3; }, 30s));
    EXPECT_EQ(sim.heartbeats(id), 3);
    // At 0, 3 and 6 s: never sooner (a coarse timer may fire 5 % early), later under load.
    EXPECT_GE(sinceFirst.elapsed(), 5400);
    // The same session again sends nothing extra.
    hb.startSession(id, tuner());
    test::spin(100ms);
    EXPECT_EQ(sim.heartbeats(id), 3);
    EXPECT_EQ(tunerErrors, 0);
}

TEST_F(HeartbeatTest, AnotherSessionReplacesTheRunningOne) {
    const QString a = openSession(), b = openSession();
    HeartbeatManager hb(reporter);
    hb.setTimingForTests(100, 1000);
    hb.startSession(a, tuner());
    ASSERT_TRUE(test::waitUntil([&] { return sim.heartbeats(a) >= 2; }));
    hb.startSession(b, tuner());
    ASSERT_TRUE(test::waitUntil([&] { return sim.heartbeats(b) >= 1; }));
    const int aBeats = sim.heartbeats(a);
    ASSERT_TRUE(test::waitUntil([&] { return sim.heartbeats(b) >= 3; }));
    EXPECT_EQ(sim.heartbeats(a), aBeats);
    hb.stopSession();
    const int total = beatRequests();
    test::spin(300ms);
    EXPECT_EQ(beatRequests(), total);
    EXPECT_FALSE(hb.currentSessionId().has_value());
}

TEST_F(HeartbeatTest, OneFailedAttemptIsRetriedWithoutReport) {
    const QString id = openSession();
    sim.setFault("/heartbeat", {503, R"({"error":"busy"})", 0, false, false, 1});
    HeartbeatManager hb(reporter);
    bool started = false;
    hb.startSession(id, tuner(), [&] { started = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    EXPECT_EQ(beatRequests(), 2);
    EXPECT_EQ(sim.heartbeats(id), 1);
    EXPECT_EQ(tunerErrors + overlayErrors, 0);
}

TEST_F(HeartbeatTest, LostSessionIsReportedWhereThePlayerIs) {
    const struct {
        bool live;
        bool mini;
        int tuner;
        int overlay;
    } cases[] = {{false, false, 1, 0}, {false, true, 0, 1}, {true, false, 0, 0}};
    for (const auto& c : cases) {
        live = c.live;
        miniPlayer = c.mini;
        tunerErrors = overlayErrors = 0;
        sim.clearRequests();
        HeartbeatManager hb(reporter);
        int lost = 0;
        QObject::connect(&hb, &HeartbeatManager::sessionLost, [&] { ++lost; });
        hb.startSession("unknown-session", tuner());  // the tuner answers 404
        ASSERT_TRUE(test::waitUntil([&] { return lost == 1; }));
        hb.stopSession();
        EXPECT_EQ(beatRequests(), 3);
        EXPECT_EQ(tunerErrors, c.tuner);
        EXPECT_EQ(overlayErrors, c.overlay);
    }
}

TEST_F(HeartbeatTest, HungTunerIsReportedAfterThreeLimitedAttemptsWithoutPilingUp) {
    const QString id = openSession();
    sim.setFault("/heartbeat", {0, {}, 0, true, false, -1});
    HeartbeatManager hb(reporter);
    hb.setTimingForTests(100, 300);  // ticks far more often than a hung beat ends
    int lost = 0;
    QObject::connect(&hb, &HeartbeatManager::sessionLost, [&] { ++lost; });
    hb.startSession(id, tuner());
    ASSERT_TRUE(test::waitUntil([&] { return lost == 1; }, 5s));
    EXPECT_EQ(beatRequests(), 3);  // three attempts, no overlapping beats
    EXPECT_EQ(tunerErrors, 1);
    hb.stopSession();
}

TEST_F(HeartbeatTest, StopDuringAttemptsPreventsTheReport) {
    const QString id = openSession();
    sim.setFault("/heartbeat", {0, {}, 0, true, false, -1});
    HeartbeatManager hb(reporter);
    hb.setTimingForTests(100, 300);
    hb.startSession(id, tuner());
    ASSERT_TRUE(test::waitUntil([&] { return beatRequests() == 1; }));
    hb.stopSession();
    test::spin(1200ms);
    EXPECT_EQ(beatRequests(), 1);
    EXPECT_EQ(tunerErrors, 0);
}

TEST_F(HeartbeatTest, MappedAddressOrDirectOneWhenMappingGivesNothing) {
    const QString id = openSession();
    QStringList asked;
    HeartbeatManager direct(reporter, [&](const QString& url, std::function<void(QString)> done) {
        asked << url;
        done({});  // the host could not map it
    });
    bool started = false;
    direct.startSession(id, tuner(), [&] { started = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], tuner() + "/heartbeat?session_id=" + id);
    EXPECT_EQ(sim.heartbeats(id), 1);
    direct.stopSession();
    EXPECT_EQ(HeartbeatManager::heartbeatAddress("http://10.0.0.2:8000/x?y=1", "a b&c")
                  .toString(QUrl::FullyEncoded),
              "http://10.0.0.2:8000/heartbeat?session_id=a%20b%26c");
}

}  // namespace
