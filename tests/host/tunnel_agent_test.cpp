/*
 * Runs the loopback tunnel agent against an HTTP simulator on this machine and checks both its
 * callbacks and the connections it carries. The fixture starts the simulator, and makeAgent
 * records the login and tunnel callbacks in one list, in the order they arrive. A test initialises
 * the agent, starts an index, opens tunnels for that same index, and then waits until the expected
 * number of callbacks is in. The near port is read from the tunnel callback, so a connection can
 * be made only after that wait.
 */
#include "host/tunnel_agent.h"
#include "support/test_env.h"
#include "tuner_http_sim.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace korvane;
using host::LoopbackTunnelAgent;
using host::TunnelAgent;

namespace {

// The fields are kept by name. A name that is absent reads as 0 or false, so the tests check the
// method before they trust a field.
struct Call {
    QString method;
    QVariantMap args;
};

class TunnelAgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString error;
        // The simulator's ports are not fixed here; the tests read them back through sim.ports().
        // A failed assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(sim.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
    }
    // The callbacks, in the order they arrive, with their fields by name.
    std::unique_ptr<LoopbackTunnelAgent> makeAgent(const QString& farHost) {
        auto agent = std::make_unique<LoopbackTunnelAgent>(
            LoopbackTunnelAgent::Options{farHost, true, "pw"});
        // The lambdas hold `this` with no context object. The connections end with the agent,
        // which each test owns as a local, so it is gone before the fixture and its list.
        QObject::connect(agent.get(), &TunnelAgent::login_cb, [this](const host::LoginEvent& e) {
            calls.append({"login_cb", {{"index", e.index}, {"event", e.event}}});
        });
        QObject::connect(agent.get(), &TunnelAgent::tunnel_cb, [this](const host::TunnelEvent& e) {
            calls.append({"tunnel_cb",
                          {{"ev", e.ev},
                           {"port", e.port},
                           {"hostPort", e.hostPort},
                           {"tunnelOpened", e.tunnelOpened}}});
        });
        return agent;
    }
    // Each pair is the near port first, then the far one.
    QList<host::WembAgentPort> ports(std::initializer_list<std::pair<int, int>> list) {
        QList<host::WembAgentPort> out;
        for (auto [local, host] : list) out.append({local, host, 0, 0});
        return out;
    }
    static host::WembAgentStart start(int index, const QString& user = {}) {
        host::WembAgentStart s;
        s.index = index;
        s.user = user;
        return s;
    }
    sim::TunerHttpSim sim;
    QList<Call> calls;
};

TEST_F(TunnelAgentTest, ForwardsLocalPortsToTheFarEnd) {
    auto agent = makeAgent("127.0.0.1");
    agent->WembAgent_Init("/path/to/caert.pem");
    EXPECT_EQ(agent->WembAgent_GetPasswordFromBareJID("u.x"), "pw");
    agent->WembAgent_Start2(start(0, "u.x"));
    agent->WembAgent_OpenTunnel2(0, ports({{39000, sim.ports().main}, {39011, sim.ports().audio}}));
    // One login callback and one tunnel callback for each of the two ports.
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls[0].method, "login_cb");
    EXPECT_EQ(calls[0].args.value("event").toInt(), 0);
    quint16 mainLocal = 0;
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(calls[i].method, "tunnel_cb");
        EXPECT_TRUE(calls[i].args.value("tunnelOpened").toBool());
        // The two tunnel callbacks are told apart by their far port, so their order does not
        // matter.
        if (calls[i].args.value("hostPort").toInt() == sim.ports().main)
            mainLocal = calls[i].args.value("port").toUInt();
    }
    ASSERT_NE(mainLocal, 0);
    QNetworkAccessManager nam;
    QNetworkReply* r = nam.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/live/live/a?quality=TC-MID-RES&client_id=z")
                 .arg(mainLocal))));
    ASSERT_TRUE(test::waitUntil([&] { return r->isFinished(); }));
    EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(r->readAll().contains("session_id"));
    delete r;
    agent->WembAgent_Stop2(0);
    EXPECT_TRUE(agent->listeningPorts().isEmpty());
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, mainLocal);
    // Waits for either outcome, so that a port still open would be seen as a connection and not
    // pass for a slow refusal.
    test::waitUntil([&] {
        return s.state() == QAbstractSocket::UnconnectedState ||
               s.state() == QAbstractSocket::ConnectedState;
    });
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
}

TEST_F(TunnelAgentTest, NoFarEndMeansTheLoginFails) {
    auto agent = makeAgent({});
    agent->WembAgent_Init({});
    agent->WembAgent_Start2(start(1));
    // The failure is told twice: at once by the return value, and later by a login callback whose
    // event is 1, where a good login gives 0.
    EXPECT_EQ(agent->WembAgent_OpenTunnel2(1, ports({{39010, 8002}})), "error");
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls[0].method, "login_cb");
    EXPECT_EQ(calls[0].args.value("event").toInt(), 1);
}

TEST_F(TunnelAgentTest, DeadFarPortClosesTheNearConnection) {
    auto agent = makeAgent("127.0.0.1");
    agent->WembAgent_Init({});
    agent->WembAgent_Start2(start(2));
    const test::HeldPort dead;  // refuses, and nothing else can listen there meanwhile
    ASSERT_GT(dead.port(), 0);
    agent->WembAgent_OpenTunnel2(2, ports({{39001, dead.port()}}));
    // The tunnel is reported with a near port even though its far port refuses; the far end is not
    // needed for that.
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 2; }));
    QTcpSocket s;
    bool connected = false, closed = false;
    // Both flags matter: the near side must first accept and then close. A refused near port would
    // never emit disconnected, as there was no connection to end.
    QObject::connect(&s, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
    s.connectToHost(QHostAddress::LocalHost, calls[1].args.value("port").toUInt());
    EXPECT_TRUE(test::waitUntil([&] { return closed; }));
    EXPECT_TRUE(connected);
}

}  // namespace
