/*
 * Gives each test its own preferences, database, configuration file and simulated servers, plus a
 * window whose navigator already holds one base page. A test calls `start` first, because the
 * provider scope, the setup environment and the window exist only after it. Tuners that answer a
 * search are added next, and `addTuner` writes their port into the same environment object that
 * the pages read. `push` and `click` end in `settle`, so the next line of a test sees the result
 * of queued steps, while replies that cross a socket still have to be waited for.
 */
#pragma once

// The wizard's pages on a navigator in a real window, against the simulated tuner over
// loopback (its gRPC side and SSDP answers on free ports), a firmware information file on
// a loopback server, a fake window manager and a connectivity source the test switches.

#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "app/window_manager.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_config.h"
#include "core/app_env.h"
#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "host/connectivity.h"
#include "host/wake_lock.h"
#include "mini_http_server.h"
#include "setup/setup_env.h"
#include "setup/setup_page.h"
#include "store/db/database_service.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner_sim.h"
#include "tuner_ssdp_sim.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui/url_opener.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvane::test {

using namespace std::chrono_literals;

// The number fills the last group in decimal, padded to twelve digits, so 1 ends in
// "-000000000001". `addTuner(1)` and `simTuner()` share that id, so a found tuner can be matched
// with a hand-made one.
inline QString tunerUuid(int n) {
    return QStringLiteral("4d696e69-5475-6e65-7230-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Remembers the addresses the pages hand to the desktop.
class RecordingLauncher final : public ui::UrlLauncher {
  public:
    bool launch(const QUrl& url) override {
        urls.append(url.toString());
        return true;
    }
    QStringList urls;
};

class SetupFixture : public ::testing::Test {
  protected:
    // Called from the test body and not from SetUp, since each test picks its edition and window
    // size. It returns void because the ASSERT macros need that.
    void start(const AppEnv& edition = {}, QSize size = {1280, 800}) {
        resetAppEnvForTests();
        setAppEnv(edition);
        registerThemeFonts();
        Navigator::setAnimationsEnabled(false);
        // These singletons outlive a test, so they are reset or closed before being pointed at
        // this test's directories. A flag such as `skipSetup` left by an earlier test would
        // otherwise change which path the pages take.
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("db"));
        ui::setUrlLauncher(&launcher);

        // The handler reads `firmwareReply` at the time of the request, so a test may replace the
        // reply after `start`.
        firmwareServer = std::make_unique<sim::MiniHttpServer>(
            [this](const sim::HttpRequest&) { return firmwareReply; });
        ASSERT_TRUE(firmwareServer->listen(QHostAddress::LocalHost, 0));
        const QString config = freshDir("config") + "/config.ini";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[firmware]\ninfo_url=http://127.0.0.1:%1/info.json\n"
                                  "allowed_hosts=firmware.example.test\n")
                       .arg(firmwareServer->port())
                       .toUtf8());
        // Closing flushes QFile's buffer. The file has to be complete, and the variable has to
        // name it, before the reload below.
        file.close();
        qputenv("KORVANE_CONFIG", config.toUtf8());
        AppConfig::instance().reload();

        QString error;
        // Ports held on 127.0.0.2 too: the tuner keeps them when it moves there.
        ASSERT_TRUE(grpc.startWithPortsFreeOn(QStringLiteral("127.0.0.1"),
                                              {QStringLiteral("127.0.0.2")}, &error))
            << error.toStdString();
        // The simulator picks its ports while starting, so they can be installed in the scope only
        // from here on, and before a page reads them.
        TunerPorts ports;
        ports.grpc = grpc.ports().toGrpcPorts();
        scope = std::make_unique<ProviderScope>();
        installTunerPorts(*scope, ports);

        auto e = std::make_shared<setup::SetupEnv>();
        e->scope = scope.get();
        e->connectivity = &connectivity;
        e->window = &windowManager;
        e->lan.interfaces = InterfaceSelection::loopbackOnly();
        // Short limits let a search end well inside the 5 s the tests wait, while the 600 ms grace
        // still leaves room for a second tuner that answers 300 ms late.
        e->lan.scanLimitMs = 3000;
        e->lan.scanIdleGraceMs = 600;
        e->lan.tunerProbePort = static_cast<quint16>(ports.grpc.general);
        // The predicate refuses every route, so the whole stack goes and the shell page alone
        // remains under the name "/".
        e->openers.openHome = [this](QWidget* from) {
            ++homeOpened;
            Navigator::of(from)->pushAndRemoveUntil(
                new PlaceholderPage(QStringLiteral("シェル")), [](Route*) { return false; },
                RouteSettings{QStringLiteral("/"), {}});
        };
        e->timings.scanTickMs = 50;
        e->timings.scanStartSettleMs = 10;
        e->timings.firmwarePollMs = 100;
        e->makeWakeLock = [] { return std::make_unique<host::FakeWakeLock>(); };
        // Both names refer to one object: pages receive `env`, and tests alter it through
        // `mutableEnv`, which stays valid as long as `env` holds the object.
        env = e;
        mutableEnv = e.get();

        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        // This base page counts in `routes().size()`: a tested page plus the one it opened makes
        // 3.
        nav->push(new PlaceholderPage(QStringLiteral("base")), {}, RouteTransition::none);
        window->show();
        window->activateWindow();
        // A widget in an inactive window does not report focus, so the focus checks depend on this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }

    // The window goes first, because its pages use the scope, the fakes and the simulators. The
    // check on `scope` covers a `start` that stopped before creating it.
    void TearDown() override {
        window.reset();
        QApplication::processEvents();
        if (scope) scope->dispose();
        scope.reset();
        ssdp.clear();
        grpc.stop();
        waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        // The launcher is a member of the fixture, so the global pointer to it must be dropped
        // before the fixture is destroyed.
        ui::setUrlLauncher(nullptr);
        store::DatabaseService::instance().closeForTests();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }

    // A simulated tuner's SSDP side on the shared loopback port.
    // With `address`, it answers from that address and names it (a tuner elsewhere).
    sim::TunerSsdpSim* addTuner(int n, int delayMs = 0, const QHostAddress& address = {}) {
        auto s = std::make_unique<sim::TunerSsdpSim>();
        sim::TunerSsdpSim::Identity id;
        id.uuid = tunerUuid(n);
        id.serial = QStringLiteral("SN%1").arg(n, 8, 10, QLatin1Char('0'));
        s->setIdentity(id);
        sim::TunerSsdpSim::Faults f;
        f.delayMs = delayMs;
        s->setFaults(f);
        sim::TunerSsdpSim::Options o;
        // The first tuner takes a free port and later ones join it, so a single search reaches
        // them all.
        o.port = ssdp.empty() ? 0 : ssdp.front()->port();
        o.address = address;
        QString error;
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(s->start(o, &error)) << error.toStdString();
        mutableEnv->lan.ssdpPort = s->port();
        ssdp.push_back(std::move(s));
        // The pointer stays valid until TearDown: a growing vector moves the owning pointers, not
        // the simulators.
        return ssdp.back().get();
    }

    // A tuner never scanned: no channels; a scan finds the built-in line-up (area 23) or a
    // shorter one (area 47).
    void makeNewTuner(int passMs = 300) {
        // The services are copied into both line-ups before they are cleared; the other way round,
        // both scans would find nothing. The shorter line-up takes the first three services.
        grpc.mutateScenario([passMs](sim::SimScenario& s) {
            sim::SimScanLineup* tokyo = s.add_scanlineups();
            tokyo->set_areacode(23);
            *tokyo->mutable_services() = s.services();
            sim::SimScanLineup* okayama = s.add_scanlineups();
            okayama->set_areacode(47);
            for (const auto& svc : s.services()) {
                if (okayama->services_size() < 3) *okayama->add_services() = svc;
            }
            s.clear_services();
            s.set_scanpassms(static_cast<std::uint32_t>(passMs));
        });
    }
    // The texts and buttons of the open dialogs.
    [[nodiscard]] QStringList dialogTexts() const {
        QStringList out;
        // Button labels are text views too, so they appear in the list beside the messages.
        for (const ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>()) {
            for (const ui::TextView* t : d->findChildren<ui::TextView*>()) out.append(t->text());
        }
        return out;
    }
    void closeDialog() {
        for (ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>()) {
            for (ui::CommonButton* b : d->findChildren<ui::CommonButton*>()) {
                click(b);
                // Returns right after the first button, because the click may delete the dialog
                // and the lists being walked.
                return;
            }
        }
        ADD_FAILURE() << "no dialog";
    }
    [[nodiscard]] QString topName() const { return nav->top()->settings().name; }

    [[nodiscard]] DiscoveredDevice simTuner() const {
        return {
            tunerUuid(1), QHostAddress::LocalHost, QStringLiteral("KRV-100_SN00000001"), {}, 8000};
    }

    Route* push(QWidget* page, const QString& name = {}) {
        Route* r = nav->push(setup::SetupPage::routed(page), RouteSettings{name, {}});
        settle();
        return r;
    }
    template <class T>
    [[nodiscard]] T* top() const {
        // Gives null when the current page is of another type, so tests use it both to fetch a
        // page and to check which one is shown.
        return setup::SetupPage::pageIn<T>(nav->currentPage());
    }
    [[nodiscard]] QString topTitle() const {
        auto* p = setup::SetupPage::pageIn<PlaceholderPage>(nav->currentPage());
        return p != nullptr ? p->title() : QString();
    }
    static void click(QWidget* w) {
        // A null widget fails the test here and is not dereferenced below. A disabled button may
        // be passed, which is how tests show that it does nothing.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Lets the queued "after the frame" steps run, and popped pages go.
    static void settle() {
        // One queued step can post another, hence several rounds. Deferred deletions are sent
        // explicitly because processEvents alone can leave them waiting.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void screenshot(const QString& name) {
        // The pointer is parked in the far corner so that no button is pictured in its hover look.
        QTest::mouseMove(window.get(), QPoint(window->width() - 1, window->height() - 1));
        spin(150ms);
        window->grab().save(outputDir() + "/setup_" + name + ".png");
    }

    sim::TunerSim grpc;
    std::vector<std::unique_ptr<sim::TunerSsdpSim>> ssdp;
    std::unique_ptr<sim::MiniHttpServer> firmwareServer;
    // With this default reply, the confirmation page's firmware check ends in `FwVersion::latest`.
    sim::HttpResponse firmwareReply = sim::HttpResponse::json(
        200,
        R"({"VERSION":"0.0.1","FORCE_VERSION":"0.0.1","URL":"https://firmware.example.test/f.bin","RELEASE_NOTE":""})");
    std::unique_ptr<ProviderScope> scope;
    // Declared before `env`, which holds pointers to this and to the window manager, so both
    // outlive it.
    host::FakeConnectivity connectivity;
    FakeWindowManager windowManager;
    RecordingLauncher launcher;
    setup::SetupEnvPtr env;
    setup::SetupEnv* mutableEnv = nullptr;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    int homeOpened = 0;
};

}  // namespace korvane::test

// gtest finds PrintTo by argument-dependent lookup, so it must sit in QString's own namespace. The
// macros open that namespace when Qt is built inside one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
