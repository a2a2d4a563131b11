// The TV hand-off's pages as people use them, both ends in this process on loopback: the
// desktop's sender against TVs that answer its search as each case wants, and the TV's
// receiving pages with their real server and responder, the simulated tuner confirming the
// handed-over tuner and holding its ping stream.

#include "connection/lan_handoff_server.h"
#include "connection/saved_tuner.h"
#include "connection/ssdp_discovery.h"
#include "connection/ssdp_responder.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "handoff_fakes.h"
#include "setup/handoff_wait_screen.h"
#include "setup/setup_begin.h"
#include "setup/setup_permission_sending_activity.h"
#include "setup/setup_sendto_atv_begin.h"
#include "setup/setup_tv_begin.h"
#include "setup/setup_tv_connect_completed.h"
#include "setup/setup_tv_result.h"
#include "setup/tv_pick_and_send_screen.h"
#include "setup_fixture.h"
#include "ui/qr_code_view.h"
#include "ui/setting_buttons.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace korvane;
using namespace korvane::setup;
using namespace korvane::test;

namespace {

const AppEnv kDesktop{false, true};
const AppEnv kTv{true, false};
const QString kTitle = QStringLiteral("チューナー接続情報の共有");
const QString kSent = QStringLiteral("接続情報を\n送信しました");
const QString kNotFound =
    QStringLiteral("端末が見つからないときは\n送信先の状態を確認してください");
using View = TvPickAndSendScreen::View;

// Two passes of two sends give a TV up to four searches per discovery, with gaps of milliseconds
// so a table of cases stays quick. The row test expects at least two searches to arrive, so passes
// times sendsPerPass must not drop below two.
SsdpDiscoveryClient::Timing fastSearch() {
    SsdpDiscoveryClient::Timing t;
    t.passes = 2;
    t.sendsPerPass = 2;
    t.sendPauseMs = 10;
    t.sendPauseJitterMs = 10;
    t.listenMs = 500;
    t.backoffMs = 20;
    t.backoffJitterMs = 10;
    return t;
}

// Drives the sender's pages against fake TVs. A test calls startSender() once, then per case
// nextSenderCase(), answer() or answerWith(), searchAndWait() and tapAndWait(). The helpers share
// mutableEnv, which carries the search port and the send limit to the pages, and tvs, which keeps
// the answering TVs alive. Anything a page depends on has to be set before that page is opened.
class HandoffPagesTest : public SetupFixture {
  protected:
    // The desktop with its tuner set up, on the app settings.
    void startSender() {
        start(kDesktop);
        mutableEnv->timings.tvSearch = fastSearch();
        // Long enough for any answer on a loaded machine; the cases where the TV keeps
        // silent shorten it.
        mutableEnv->handoff.sendTimeoutMs = 60000;
        nextSenderCase();
    }
    // Back to the app settings with the tuner saved and no TV around, for the next case.
    void nextSenderCase() {
        // The pages of the last case are popped and settled before tvs is emptied, so none of them
        // is still on the stack when its TVs disappear. What stays is the first route, on which
        // the app settings placeholder is pushed again.
        nav->popUntil([](Route* r) { return r->isFirst(); });
        settle();
        // An empty tvs also makes the next answer() ask for port 0, so each case searches on a
        // newly chosen port.
        tvs.clear();
        // Written anew for each case because a test may have removed or spoiled single keys of the
        // saved tuner.
        saved_tuner::write(savedTuner);
        // The route name matters: "アプリ設定に戻る" on the finish view looks for /setting_app below the
        // hand-off pages, and the tests compare topName() with it.
        push(new PlaceholderPage(QStringLiteral("アプリ設定")), QStringLiteral("/setting_app"));
    }
    // A TV (or several) answering; the sender searches on their port.
    void answer(QList<FakeTvAnswers::Answer> answers) {
        auto tv = std::make_unique<FakeTvAnswers>();
        // The first TV binds a free port and later ones join it, since the sender searches on the
        // single port in lan.ssdpPort. An empty answer list still gives a bound port that hears
        // searches and replies to none.
        ASSERT_TRUE(tv->start(tvs.empty() ? 0 : tvs.front()->port(), std::move(answers)));
        mutableEnv->lan.ssdpPort = tv->port();
        tvs.push_back(std::move(tv));
    }
    // A TV at 127.0.0.1 whose server is `receiver`.
    void answerWith(FakeHandoffReceiver& r, const QByteArray& name = "Living%20TV") {
        // The receiver must be listening already, because its port is read here and fixed in the
        // answer. The path is /health as the TV sends it, while the sender posts to /handoff and
        // takes just the port from this URL.
        answer({{QHostAddress::LocalHost,
                 "http://127.0.0.1:" + QByteArray::number(r.port()) + "/health", name}});
    }
    // From the start page through "端末を探す" to the end of the search.
    TvPickAndSendScreen* searchAndWait() {
        // As the app settings' row opens it.
        auto* begin = new SetupSendtoAtvBegin(env);
        // This page stays on the stack under the search page, so a full hand-off adds two routes
        // that the way back has to remove.
        nav->push(begin);
        settle();
        click(begin->searchButton());
        auto* pick = top<TvPickAndSendScreen>();
        EXPECT_NE(pick, nullptr);
        // ASSERT_* needs a void function, so the failure is recorded with EXPECT_NE and null is
        // returned. Callers check the result with ASSERT_NE before using it.
        if (pick == nullptr) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return !pick->isSearching(); }, 60s));
        settle();
        return pick;
    }
    // Relies on the click starting the send at once: isSending() is already true when click()
    // returns, so waiting for it to turn false means waiting for the outcome. An ASSERT failing in
    // here ends this helper and not the calling test.
    void tapAndWait(TvPickAndSendScreen* pick, int row = 0) {
        ASSERT_LT(row, pick->rows().size());
        ASSERT_TRUE(pick->rows()[row]->isPressable());
        click(pick->rows()[row]);
        ASSERT_TRUE(waitUntil([&] { return !pick->isSending(); }, 60s));
        settle();
    }

    // The uuid, the address and the serial are all required for a send. Tests compare the posted
    // body with this value and search the log for its uuid, so it must stay the same as what
    // nextSenderCase() writes.
    DiscoveredDevice savedTuner{QStringLiteral("4d696e69-5475-6e65-7230-000000000001"),
                                QHostAddress(QStringLiteral("192.168.10.20")),
                                QStringLiteral("KRV-100_VK3200A0012345"),
                                {},
                                8000};
    // Owns the fakes of the running case. The port of the front one is the search port for all of
    // them, and destroying a fake ends its answers.
    std::vector<std::unique_ptr<FakeTvAnswers>> tvs;
};

// --- the sender ------------------------------------------------------------------------------

TEST_F(HandoffPagesTest, TheRowsShowWhatTheTvsAnswered) {
    // labels and values are matched to the rows by index, so both lists need one entry per
    // expected row, in the order the TVs answer.
    struct Case {
        const char* name;
        QList<FakeTvAnswers::Answer> answers;
        QStringList labels;
        QStringList values;
    };
    const QHostAddress other = ownLoopbackAddress();
    // Longer than the limit of 64, to force a cut. The markup stays as 9 literal characters, the
    // line feed and carriage return after it become one space, 53 of these characters follow and
    // the ellipsis is the last: 9 + 1 + 53 + 1 = 64.
    const QString longName = QString(70, QChar(u'あ'));
    const std::vector<Case> cases = {
        {"a name travels percent-encoded",
         {{QHostAddress::LocalHost, "http://127.0.0.1:8765/health", "Living%20TV"}},
         {"Living TV"},
         {"127.0.0.1"}},
        {"no name",
         {{QHostAddress::LocalHost, "http://127.0.0.1:8765/health", {}}},
         {"no name"},
         {"127.0.0.1"}},
        {"a name from the LAN is plain text of at most 64 characters",
         {{QHostAddress::LocalHost,
           {},
           "%3Cb%3ETV%3C%2Fb%3E%0A%0D" + QUrl::toPercentEncoding(longName)}},
         {QStringLiteral("<b>TV</b> ") + longName.left(53) + QChar(0x2026)},
         {"127.0.0.1"}},
        {"two TVs in answer order",
         {{QHostAddress::LocalHost, {}, "Living"}, {other, {}, "Bedroom"}},
         {"Living", "Bedroom"},
         {"127.0.0.1", other.toString()}},
    };
    startSender();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextSenderCase();
        answer(c.answers);
        TvPickAndSendScreen* pick = searchAndWait();
        ASSERT_NE(pick, nullptr);
        // Every search was answered; each TV is listed once.
        EXPECT_GE(tvs.front()->searches, 2);
        // An ASSERT, because the loop below indexes rows() up to the expected count.
        ASSERT_EQ(pick->rows().size(), c.labels.size());
        for (int i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(pick->rows()[i]->label(), c.labels[i]);
            EXPECT_EQ(pick->rows()[i]->valueText(), c.values[i]);
            EXPECT_EQ(pick->rows()[i]->valueTextColor(), QColor(0xA2, 0xA4, 0xAA));
        }
        EXPECT_EQ(pick->view(), View::found);
        EXPECT_EQ(pick->headerText(), kTitle);
        if (c.labels.size() == 2) screenshot("handoff_pick_found");
    }
    // A name made of blanks alone counts as no name, just like a missing name line in the answer.
    EXPECT_EQ(TvPickAndSendScreen::displayName(QStringLiteral("  \t ")), "no name");
}

TEST_F(HandoffPagesTest, ATapPostsTheSavedTunerToThePortTheTvNamed) {
    struct Case {
        const char* name;
        QByteArray location;  // "<port>" stands for the receiver's address and port
        quint16 fixedPort;    // 0: the receiver takes a free port
    };
    // 8765 is the port used when LOCATION is missing or cannot be used as an address. The last
    // case listens on a free port, so it passes only if the sender really takes the port from
    // LOCATION.
    const std::vector<Case> cases = {
        {"LOCATION names 9000", "http://<host>:9000/health", 9000},
        {"no LOCATION: 8765", {}, 8765},
        {"a LOCATION that is no address: 8765", "::not an address", 8765},
        {"the port the TV's server got", "http://<host>:<port>/health", 0},
    };
    startSender();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextSenderCase();
        const QHostAddress tvAddress =
            c.fixedPort != 0 ? ownLoopbackAddress() : QHostAddress(QHostAddress::LocalHost);
        FakeHandoffReceiver receiver;
        ASSERT_TRUE(receiver.listen(tvAddress, c.fixedPort)) << tvAddress.toString().toStdString();
        QByteArray location = c.location;
        location.replace("<host>", tvAddress.toString().toUtf8());
        // Possible only after listen(), since with fixedPort 0 the port is known from then on.
        // Cases without the placeholder pass through unchanged.
        location.replace("<port>", QByteArray::number(receiver.port()));
        answer({{tvAddress, location, "TV"}});
        TvPickAndSendScreen* pick = searchAndWait();
        ASSERT_NE(pick, nullptr);
        ASSERT_EQ(pick->rows().size(), 1);
        tapAndWait(pick);
        ASSERT_EQ(receiver.posts.size(), 1);
        EXPECT_EQ(receiver.posts[0].requestLine, "POST /handoff HTTP/1.1");
        EXPECT_EQ(receiver.posts[0].contentType, "application/json");
        // Compared byte for byte with what handoff::body() builds for the tuner in the
        // preferences, which also shows that the page read the saved one.
        EXPECT_EQ(receiver.posts[0].body, handoff::body(savedTuner));
        EXPECT_EQ(pick->view(), View::finish);
    }
}

TEST_F(HandoffPagesTest, TheAnswerDecidesTheView) {
    struct Case {
        const char* name;
        std::optional<int> status;  // none: the server never answers
        bool refused;               // nothing listens at all
        QString header;
        View view;
    };
    // 200 is the one answer here that leads to the finish view; client errors, a redirect, a
    // refused connection and silence all end in the error view with the title unchanged. In the
    // refused case the status plays no part, as the server is closed before the send.
    const std::vector<Case> cases = {
        {"200", 200, false, kSent, View::finish},
        {"401", 401, false, kTitle, View::error},
        {"409", 409, false, kTitle, View::error},
        {"413", 413, false, kTitle, View::error},
        {"415", 415, false, kTitle, View::error},
        {"422", 422, false, kTitle, View::error},
        {"a redirect is no success", 307, false, kTitle, View::error},
        {"refused", 200, true, kTitle, View::error},
        {"silent", std::nullopt, false, kTitle, View::error},
    };
    startSender();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextSenderCase();
        // A log of its own per case, so that lines of an earlier outcome cannot satisfy the check
        // for this one.
        host::MemoryNativeLog log;
        Logger::setNativeLog(&log);
        FakeHandoffReceiver receiver;
        receiver.status = c.status;
        // With a silent TV the time limit is what ends the send, so it is short there. It is set
        // for every case because the short value would otherwise stay in force for the next one.
        mutableEnv->handoff.sendTimeoutMs = c.status ? 60000 : 1500;
        ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
        answerWith(receiver);
        // Closed after answerWith() has read the port: the TV is still found and names a port, but
        // the connection to it is refused.
        if (c.refused) receiver.close();
        TvPickAndSendScreen* pick = searchAndWait();
        ASSERT_NE(pick, nullptr);
        tapAndWait(pick);
        EXPECT_EQ(pick->headerText(), c.header);
        EXPECT_EQ(pick->view(), c.view);
        EXPECT_EQ(pick->sent(), c.view == View::finish);
        EXPECT_EQ(pick->failed(), c.view == View::error);
        // Every outcome is logged, never the tuner's data.
        const QStringList lines = log.lines().filter(QStringLiteral("hand-off to"));
        EXPECT_FALSE(lines.isEmpty());
        // Goes through all the lines and not just the filtered ones, so the uuid may not turn up
        // in messages about the search either.
        for (const QString& l : log.lines())
            EXPECT_FALSE(l.contains(savedTuner.uuid)) << l.toStdString();
        // The log is local to this pass of the loop, so the logger must let go of it before it is
        // destroyed.
        Logger::setNativeLog(nullptr);
        if (c.view == View::finish) screenshot("handoff_pick_sent");
        if (c.status == 401) screenshot("handoff_pick_refused");
    }
}

TEST_F(HandoffPagesTest, NothingFoundSaysWhatToCheck) {
    startSender();
    answer({});  // a search port, and no TV on it
    TvPickAndSendScreen* pick = searchAndWait();
    ASSERT_NE(pick, nullptr);
    EXPECT_TRUE(pick->rows().isEmpty());
    EXPECT_EQ(pick->headerText(), kNotFound);
    EXPECT_EQ(pick->view(), View::error);
    // Collects just the lines shown to the user. isVisibleTo(pick) asks whether a line would show
    // if the page did, so the result does not depend on the page's own window being visible.
    const QStringList checks = [&] {
        QStringList out;
        for (auto* t : pick->findChildren<ui::TextView*>(QStringLiteral("checkLine")))
            if (t->isVisibleTo(pick)) out << t->text();
        return out;
    }();
    EXPECT_EQ(
        checks,
        (QStringList{QStringLiteral("送信先の端末はZelアプリを開いて、初回設定の\n「スマホ／タ"
                                    "ブレットからの接続を待っていま\nす」の画面が表示されていま"
                                    "すか？"),
                     QStringLiteral("ルーターと同じネットワークにつないでいますか？")}));
    screenshot("handoff_pick_nothing");
    click(pick->button(QStringLiteral("解決できない")));
    EXPECT_EQ(launcher.urls, QStringList{env->settings.supportUrl});
    // This button does not search by itself. It goes back to the start page, and the search button
    // there opens a fresh page with its own search.
    click(pick->button(QStringLiteral("再検索する")));
    EXPECT_NE(top<SetupSendtoAtvBegin>(), nullptr);
    // "端末を探す" searches again on a new page.
    click(top<SetupSendtoAtvBegin>()->searchButton());
    ASSERT_NE(top<TvPickAndSendScreen>(), nullptr);
    EXPECT_TRUE(top<TvPickAndSendScreen>()->isSearching());
    EXPECT_EQ(top<TvPickAndSendScreen>()->view(), View::waiting);
    screenshot("handoff_pick_waiting");
}

TEST_F(HandoffPagesTest, AfterASuccessALaterFailureKeepsTheFinishViewAndBackLeavesTheAppSettings) {
    startSender();
    FakeHandoffReceiver receiver;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
    answerWith(receiver);
    TvPickAndSendScreen* pick = searchAndWait();
    ASSERT_NE(pick, nullptr);
    // Kept as a copy so that the same TV can be sent to again through sendTo() once the page has
    // moved on to the finish view.
    const TvCandidate tv = pick->candidates().front();
    tapAndWait(pick);
    ASSERT_EQ(pick->view(), View::finish);
    // The TV closed its server meanwhile: a second send fails, the finish view stays.
    receiver.close();
    pick->sendTo(tv);
    ASSERT_TRUE(waitUntil([&] { return !pick->isSending(); }, 60s));
    // sent() and failed() are both true now: a success is remembered, and it outranks a later
    // failure when the view and the header are chosen.
    EXPECT_TRUE(pick->failed());
    EXPECT_TRUE(pick->sent());
    EXPECT_EQ(pick->view(), View::finish);
    EXPECT_EQ(pick->headerText(), kSent);
    click(pick->button(QStringLiteral("アプリ設定に戻る")));
    EXPECT_EQ(topName(), "/setting_app");
    // The first route and the app settings are left; the search page and the start page below it
    // were both removed.
    EXPECT_EQ(nav->routes().size(), 2);

    // Without the app settings below, both hand-off pages go.
    nav->popUntil([](Route* r) { return r->isFirst(); });
    settle();
    // Without this the old TV would answer as well, on the same search port, and row 0 could be
    // the one whose server is closed.
    tvs.clear();
    FakeHandoffReceiver again;
    ASSERT_TRUE(again.listen(QHostAddress::LocalHost, 0));
    answerWith(again);
    pick = searchAndWait();
    ASSERT_NE(pick, nullptr);
    tapAndWait(pick);
    click(pick->button(QStringLiteral("アプリ設定に戻る")));
    EXPECT_EQ(nav->routes().size(), 1);
}

TEST_F(HandoffPagesTest, RowsWaitForTheSavedTunerAndForTheRunningSend) {
    startSender();
    FakeHandoffReceiver receiver;
    receiver.status.reset();  // holds the send open until its limit
    // Must follow startSender(), which sets the limit to 60 seconds; with that value the
    // unanswered send would outlast the wait below.
    mutableEnv->handoff.sendTimeoutMs = 1500;
    ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
    answerWith(receiver);
    // Built by hand, because the page has found nothing yet when sendTo() is first called.
    const TvCandidate tv{QHostAddress::LocalHost,
                         QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(receiver.port())),
                         QStringLiteral("TV")};
    // Before the first frame the saved tuner is not read: nothing is sent.
    auto* early = new TvPickAndSendScreen(env);
    // Pushed without settling, so no events have run and the page is seen before it has read the
    // preferences. The settle() further down brings the first frame and with it the saved tuner.
    nav->push(early);
    EXPECT_FALSE(early->savedTunerRead());
    // The call is dropped and not kept for later: the count of one post at the end of the test
    // covers this call as well as the one made during the running send.
    early->sendTo(tv);
    EXPECT_FALSE(early->isSending());
    settle();
    EXPECT_TRUE(early->savedTunerRead());
    ASSERT_TRUE(waitUntil([&] { return !early->isSearching(); }, 60s));
    ASSERT_EQ(early->rows().size(), 1);
    EXPECT_TRUE(early->rows()[0]->isPressable());
    click(early->rows()[0]);
    EXPECT_TRUE(early->isSending());
    // One send at a time.
    EXPECT_FALSE(early->rows()[0]->isPressable());
    early->sendTo(tv);
    // Waits for the post to reach the TV first, then for the time limit to end the send. The TV
    // holds the connection open, so the outcome is the error view.
    ASSERT_TRUE(waitUntil([&] { return receiver.posts.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !early->isSending(); }, 60s));
    EXPECT_EQ(early->view(), View::error);
    // The second tap while the first was on its way sent nothing.
    EXPECT_EQ(receiver.posts.size(), 1);
}

TEST_F(HandoffPagesTest, ASavedTunerWithoutUuidAddressOrSerialIsNotSent) {
    struct Case {
        QString key;
        QString value;  // empty: removed
    };
    // One key is spoiled at a time while the others stay valid. An address that is present but
    // cannot be parsed is treated like a missing one.
    const std::vector<Case> cases = {{prefkeys::connectedUuid, {}},
                                     {prefkeys::connectedIp, {}},
                                     {prefkeys::connectedIp, QStringLiteral("not an address")},
                                     {prefkeys::connectedSerial, {}}};
    startSender();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + QLatin1Char(' ') + c.value).toStdString());
        nextSenderCase();
        // Comes after nextSenderCase(), which writes the complete tuner, and before the search
        // page opens, which reads it with its first frame. In any other order the damage would be
        // overwritten or come too late.
        if (c.value.isEmpty()) {
            AppPreferences::instance().remove(c.key);
        } else {
            AppPreferences::instance().setString(c.key, c.value);
        }
        host::MemoryNativeLog log;
        Logger::setNativeLog(&log);
        FakeHandoffReceiver receiver;
        ASSERT_TRUE(receiver.listen(QHostAddress::LocalHost, 0));
        answerWith(receiver);
        TvPickAndSendScreen* pick = searchAndWait();
        ASSERT_NE(pick, nullptr);
        // No waiting as in tapAndWait(): the tuner is checked before any request is made, so the
        // error view is there as soon as the click returns.
        click(pick->rows().front());
        EXPECT_EQ(pick->view(), View::error);
        EXPECT_TRUE(receiver.posts.isEmpty());
        EXPECT_FALSE(
            log.lines().filter(QStringLiteral("not sent: the saved tuner has no")).isEmpty());
        Logger::setNativeLog(nullptr);
    }
}

TEST_F(HandoffPagesTest, TheStartPageDrawnOnTheDesktop) {
    startSender();
    push(new SetupSendtoAtvBegin(env));
    screenshot("handoff_sendto_begin");
    EXPECT_EQ(top<SetupSendtoAtvBegin>()->searchButton()->labelView()->text(), "端末を探す");
}

// --- the TV ----------------------------------------------------------------------------------

class HandoffTvTest : public HandoffPagesTest {
  protected:
    // Port 0 lets each waiting page's server take a free port, so tests read it from wait->port().
    // The environment is filled in before the start page is pushed, and the SSDP port has to be
    // known before a waiting page starts its responder.
    void startTv() {
        start(kTv, {1920, 1080});
        mutableEnv->handoff.port = 0;
        mutableEnv->timings.tvSearch = fastSearch();
        // The SSDP port the TV answers on, shared with the senders.
        answer({});
        push(new SetupTvBegin(env));
    }
    // Back to the start page of a first setup, for the next case.
    void nextTvCase() {
        nav->popUntil([](Route* r) { return r->isFirst(); });
        settle();
        // With the key absent the setup counts as a first one. The completion page sets it, so a
        // case that got that far would change the next one.
        AppPreferences::instance().remove(prefkeys::skipSetup);
        homeOpened = 0;
        push(new SetupTvBegin(env));
    }
    // The page has already tried to listen when this returns, so callers can check isListening()
    // or failure() straight away. Null means the start page or the waiting page was not on top.
    HandoffWaitScreen* openWait() {
        auto* begin = top<SetupTvBegin>();
        EXPECT_NE(begin, nullptr);
        if (begin == nullptr) return nullptr;
        click(begin->nextButton());
        return top<HandoffWaitScreen>();
    }
    // The serial is taken from the simulator's scenario because the TV asks the tuner at this
    // address before accepting it. A serial that does not match gets 422.
    [[nodiscard]] DiscoveredDevice simTunerOnLoopback() const {
        return {
            tunerUuid(1),
            QHostAddress::LocalHost,
            QStringLiteral("KRV-100_") + QString::fromStdString(grpc.scenario().device().serial()),
            {},
            8000};
    }
    // Looks for TVs as a sender would, but without its pages. An empty list is a real result, that
    // the whole search went unanswered; the optional keeps it apart from a search that has not
    // finished, which fails the expectation.
    QList<TvCandidate> search() {
        SsdpDiscoveryClient client(env->lan);
        client.setTiming(fastSearch());
        std::optional<QList<TvCandidate>> out;
        client.discover([&](const QList<TvCandidate>& c) { out = c; });
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 60s));
        return out.value_or(QList<TvCandidate>{});
    }
    // Returns at once with the request under way. The caller waits for isFinished() and deletes
    // the reply, and the manager has to outlive it.
    QNetworkReply* post(QNetworkAccessManager& nam, quint16 port, const DiscoveredDevice& tuner) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1/handoff").arg(port)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return nam.post(r, handoff::body(tuner));
    }
    // A remote key, to the focused widget or else the page on top.
    void key(int k) {
        QWidget* f = QApplication::focusWidget();
        if (f == nullptr) f = nav->currentPage();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, static_cast<Qt::Key>(k));
        settle();
    }
};

TEST_F(HandoffTvTest, TheSetupStartOnTheTvLeadsToTheEasySetup) {
    start(kTv, {1920, 1080});
    push(new SetupBegin(env));
    click(top<SetupBegin>()->checkBox());
    click(top<SetupBegin>()->startButton());
    auto* begin = top<SetupTvBegin>();
    ASSERT_NE(begin, nullptr);
    EXPECT_TRUE(begin->title().isEmpty());
    EXPECT_TRUE(begin->tvTopGap());
    EXPECT_TRUE(begin->directPop());
    EXPECT_EQ(QApplication::focusWidget(), begin->nextButton());
    // The store pages as version-4 codes of the lowest correction: 33 modules a side.
    EXPECT_EQ(begin->appStoreCode()->text(), env->settings.appStoreUrl);
    EXPECT_EQ(begin->googlePlayCode()->text(), env->settings.googlePlayUrl);
    // A QR code of version v has 17 + 4v modules a side, so version 4 gives 17 + 16 = 33. A width
    // of 33 therefore also means one pixel per module and no margin in the image.
    const QImage code = ui::qrCodeImage(env->settings.appStoreUrl, {4, ui::QrErrorCorrection::low});
    EXPECT_EQ(code.width(), 33);
    EXPECT_TRUE(begin->appStoreCode()->isValidCode());
    screenshot("handoff_tv_begin");
}

TEST_F(HandoffTvTest, BackWhileWaitingStopsTheServerAndTheResponder) {
    startTv();
    HandoffWaitScreen* wait = openWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->title(), "スマホ／タブレットからの接続を待っています");
    EXPECT_FALSE(wait->directPop());
    EXPECT_TRUE(wait->tvTopGap());
    ASSERT_TRUE(wait->isListening());
    // Read now, because the page is gone when the port is tried again below.
    const quint16 port = wait->port();
    ASSERT_NE(port, 0);
    screenshot("handoff_tv_waiting");
    // A sender finds it, at the port its server got.
    const QList<TvCandidate> found = search();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].handoffPort(), port);

    key(Qt::Key_Escape);
    EXPECT_NE(top<SetupTvBegin>(), nullptr);
    // The responder is silent again. The listener from startTv() is still bound to the search
    // port, but it has no answers to give.
    EXPECT_TRUE(search().isEmpty());
    QTcpServer again;
    // Binding the same port succeeds only if the page's server has released it.
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
    again.close();
    // "次へ" waits again on a new page.
    wait = openWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isListening());
}

TEST_F(HandoffTvTest, APortInUseIsSaidOnThePageAndTheNextTryListens) {
    startTv();
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // The port is held by another server, so the page's attempt to listen on it must fail.
    mutableEnv->handoff.port = taken.serverPort();
    HandoffWaitScreen* wait = openWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_FALSE(wait->isListening());
    EXPECT_TRUE(wait->failureLine()->isVisibleTo(wait));
    EXPECT_TRUE(wait->failureLine()->text().contains(QStringLiteral("HTTP server")))
        << wait->failureLine()->text().toStdString();
    // When the server cannot listen, the TV does not answer searches either, so no sender is led
    // to a port where nobody takes the tuner.
    EXPECT_TRUE(search().isEmpty());
    screenshot("handoff_tv_wait_failed");
    key(Qt::Key_Escape);
    ASSERT_NE(top<SetupTvBegin>(), nullptr);
    taken.close();
    wait = openWait();
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isListening());
    EXPECT_TRUE(wait->failure().isEmpty());
}

TEST_F(HandoffTvTest, TwoSendersAtOnceGetOneResultPage) {
    startTv();
    HandoffWaitScreen* wait = openWait();
    ASSERT_NE(wait, nullptr);
    ASSERT_TRUE(wait->isListening());
    // Two managers, so that the posts travel on separate connections like those of two devices.
    QNetworkAccessManager a, b;
    QNetworkReply* first = post(a, wait->port(), simTunerOnLoopback());
    QNetworkReply* second = post(b, wait->port(), simTunerOnLoopback());
    ASSERT_TRUE(waitUntil([&] { return first->isFinished() && second->isFinished(); }, 15s));
    QList<int> statuses{first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
    // Either post may win, so the statuses are sorted: exactly one is accepted with 200 and the
    // other gets 409.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{200, 409}));
    delete first;
    delete second;
    ASSERT_TRUE(waitUntil([&] { return top<SetupTvResult>() != nullptr; }));
    EXPECT_EQ(top<SetupTvResult>()->tuner(), simTunerOnLoopback());
    // The waiting page is gone: back from the result leads to the start page.
    ASSERT_EQ(nav->routes().size(), 3);
    EXPECT_NE(SetupPage::pageIn<SetupTvBegin>(nav->routes()[1]->page()), nullptr);
}

TEST_F(HandoffTvTest, ARefusedBodyLeavesTheTvWaiting) {
    startTv();
    HandoffWaitScreen* wait = openWait();
    ASSERT_NE(wait, nullptr);
    QNetworkAccessManager nam;
    DiscoveredDevice unknown = simTunerOnLoopback();
    // The address is right but the tuner there reports another serial, so the confirmation fails
    // and the TV answers 422.
    unknown.deviceSerial = QStringLiteral("KRV-100_SOMEONEELSE");
    QNetworkReply* reply = post(nam, wait->port(), unknown);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 15s));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 422);
    delete reply;
    settle();
    // Compares the pointer: it is the same page still listening, so a sender can try again without
    // anyone touching the TV.
    EXPECT_EQ(top<HandoffWaitScreen>(), wait);
    EXPECT_TRUE(wait->isListening());
}

TEST_F(HandoffTvTest, BackDuringTheTakeOverIsIgnored) {
    startTv();
    HandoffWaitScreen* wait = openWait();
    ASSERT_NE(wait, nullptr);
    bool backTried = false;
    // The key is pressed inside the signal, in the middle of the take-over. The server has stopped
    // listening by then, yet the page must stay until the result replaces it.
    QObject::connect(wait, &HandoffWaitScreen::takingOver, wait, [&] {
        backTried = true;
        key(Qt::Key_Escape);
        EXPECT_FALSE(wait->isListening());
    });
    QNetworkAccessManager nam;
    QNetworkReply* reply = post(nam, wait->port(), simTunerOnLoopback());
    ASSERT_TRUE(waitUntil([&] { return top<SetupTvResult>() != nullptr; }, 15s));
    // Shows that the signal was emitted at all; without it the test would pass with back never
    // tried.
    EXPECT_TRUE(backTried);
    EXPECT_EQ(nav->routes().size(), 3);
    delete reply;
}

// The text joins the parts before the first and after the last underscore. Of KRV-100_A_B the
// middle A is dropped; PLAIN has no underscore, so the whole serial is both first and last part
// and appears twice.
TEST(SetupTvResultText, TheSerialsFirstAndLastPart) {
    EXPECT_EQ(SetupTvResult::serialText("KRV-100_A_B"), "KRV-100 | B");
    EXPECT_EQ(SetupTvResult::serialText("KRV-100_VK3200A0012345"), "KRV-100 | VK3200A0012345");
    EXPECT_EQ(SetupTvResult::serialText("PLAIN"), "PLAIN | PLAIN");
}

TEST_F(HandoffTvTest, TheResultPageHoldsThePingStreamUntilEveryWayOut) {
    enum class Out { connect, other, backKey, pageGone, streamEnded };
    startTv();
    // The trace prints the position in the enum: 0 is connect, 4 is streamEnded.
    for (const Out out :
         {Out::connect, Out::other, Out::backKey, Out::pageGone, Out::streamEnded}) {
        SCOPED_TRACE(static_cast<int>(out));
        nextTvCase();
        push(new SetupTvResult(env, simTunerOnLoopback()));
        auto* page = top<SetupTvResult>();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->title().isEmpty());
        EXPECT_EQ(page->findChild<ui::TextView*>(QStringLiteral("serialText"))->text(),
                  QStringLiteral("KRV-100 | ") +
                      QString::fromStdString(grpc.scenario().device().serial()));
        // The stream has to be seen open first, or the count of zero at the end would also hold
        // for a page that had not started it.
        ASSERT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 1; }, 5s));
        EXPECT_EQ(QApplication::focusWidget(), page->connectButton());
        if (out == Out::connect) {
            screenshot("handoff_tv_result");
            click(page->connectButton());
            EXPECT_NE(top<SetupTvConnectCompleted>(), nullptr);
        } else if (out == Out::other) {
            click(page->otherButton());
            EXPECT_NE(top<SetupTvBegin>(), nullptr);
        } else if (out == Out::backKey) {
            key(Qt::Key_Escape);
            EXPECT_NE(top<SetupTvBegin>(), nullptr);
        } else if (out == Out::pageGone) {
            // Removes the page without any of its own controls, so releasing the stream cannot
            // depend on a button or key handler.
            nav->popUntil([](Route* r) { return r->isFirst(); });
        } else {
            // The tuner ends the stream: the page stays usable.
            grpc.endStreams("FuncPingDevice");
            ASSERT_TRUE(waitUntil([&] { return !page->isLiveChecking(); }, 3s));
            click(page->connectButton());
            EXPECT_NE(top<SetupTvConnectCompleted>(), nullptr);
        }
        // Shared by all the ways out. The count is polled since the server side may notice the end
        // of the stream a moment after the page is left.
        EXPECT_TRUE(waitUntil([&] { return grpc.openStreams("FuncPingDevice") == 0; }, 3s));
    }
}

TEST_F(HandoffTvTest, TheCompletionPageFollowsTheEndPagesRule) {
    // A first setup: "次へ" to the consent, with setup marked done.
    startTv();
    // The page below decides from this key whether it is a first setup, so a value left over from
    // elsewhere would make the checks meaningless.
    ASSERT_FALSE(AppPreferences::instance().contains(prefkeys::skipSetup));
    push(new SetupTvConnectCompleted(env, simTunerOnLoopback()));
    auto* page = top<SetupTvConnectCompleted>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "チューナーとの接続が完了しました");
    EXPECT_FALSE(page->directPop());
    EXPECT_TRUE(page->tvTopGap());
    EXPECT_TRUE(page->isFirstSetup());
    EXPECT_EQ(page->mainButton()->labelView()->text(), "次へ");
    // Marked and saved as soon as the page opens, before "次へ" is pressed.
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::skipSetup), true);
    EXPECT_EQ(saved_tuner::read(), simTunerOnLoopback());
    screenshot("handoff_tv_completed");
    click(page->mainButton());
    ASSERT_NE(top<SetupPermissionSendingActivity>(), nullptr);
    // Back from there and back again takes the mark back.
    nav->pop();
    settle();
    // The pop above returned to the completion page; leaving that one backwards is what makes the
    // mark read false again.
    key(Qt::Key_Escape);
    EXPECT_EQ(AppPreferences::instance().getBool(prefkeys::skipSetup), false);

    // A re-setup from the settings: "完了する" returns there.
    nextTvCase();
    // Set after nextTvCase(), which removes it. The start page that nextTvCase() pushed is popped
    // next, so that /setup_root lies under the setup pages.
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    nav->popUntil([](Route* r) { return r->isFirst(); });
    push(new PlaceholderPage(QStringLiteral("チューナー接続")), QStringLiteral("/setup_root"));
    push(new SetupTvBegin(env));
    push(new SetupTvConnectCompleted(env, simTunerOnLoopback()));
    page = top<SetupTvConnectCompleted>();
    EXPECT_FALSE(page->isFirstSetup());
    EXPECT_EQ(page->mainButton()->labelView()->text(), "完了する");
    screenshot("handoff_tv_completed_again");
    click(page->mainButton());
    // "完了する" goes back past the start page to the named route, and home is not opened.
    EXPECT_EQ(topName(), "/setup_root");
    EXPECT_EQ(homeOpened, 0);

    // With nothing to return to, the shell takes the stack.
    nextTvCase();
    // Leaves neither /setup_root nor a start page under the completion page, so the button has no
    // page to return to and home is opened once instead.
    nav->popUntil([](Route* r) { return r->isFirst(); });
    AppPreferences::instance().setBool(prefkeys::skipSetup, true);
    push(new SetupTvConnectCompleted(env, simTunerOnLoopback()));
    click(top<SetupTvConnectCompleted>()->mainButton());
    EXPECT_EQ(homeOpened, 1);
    EXPECT_EQ(topName(), "/");
}

}  // namespace
