/*
 * Gives each test a running simulated tuner, a provider scope wired to its ports and, on request,
 * a window with a navigator. The tuner starts before the scope, which needs its port numbers, and
 * openWindow must run before anything uses nav or window. env() hands the pages the scope, the
 * fake window manager and a home opener that logs its calls, so a test drives a page and then
 * reads the route stack, homeOpened, dazovareUi and the simulators.
 */
#pragma once

// The points pages against the simulated points backend and a simulated tuner, both on
// loopback in the test process: a provider scope with the real vendor providers, a window
// with a root navigator whose first page stands for the shell, and openers that record what
// the pages ask of the layers above them.

#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "app/window_manager.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/providers.h"
#include "core/state/provider_scope.h"
#include "points/points_providers.h"
#include "points/uid_repository.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "ui/ui_test_util.h"
#include "vendor/cloud_fixture.h"
#include "vendor/dazovare_helper.h"
#include "vendor/vendor_providers.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace QString
// belongs to, which the two macros cover even when Qt is built inside one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace korvane::test {

// Counts the registration-bonus dialogs instead of showing them.
class CountingDazovareUi final : public vendor::DazovareUi {
  public:
    int bonusDialogs = 0;
    // The future is already complete, so a caller waiting for the dialog goes on at once instead
    // of waiting for a tap.
    Future<void> showTallymoBonusMessage(QObject*) override {
        ++bonusDialogs;
        return makeReadyFuture();
    }
};

class PointsPagesTest : public CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        points::UidRepository::resetForTests();
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        vendor::installVendorProviders(*scope);
        // The scope owns the object; dazovareUi only points at it and stays null until this
        // factory runs, so tests check the pointer before they read bonusDialogs.
        scope->overrideWith<vendor::DazovareUi>(vendor::dazovareUiProvider, [this](ProviderScope&) {
            auto ui = std::make_unique<CountingDazovareUi>();
            dazovareUi = ui.get();
            return ui;
        });
        Navigator::setAnimationsEnabled(false);
        DisplayInfo display;
        display.size = QSizeF(1920, 1080);
        windowManager.setHasPosition(true);
        windowManager.setDisplays({display});
        windowManager.placeAt(QRectF(100, 100, 900, 600));
    }
    // The window goes first, because its pages hold raw pointers to the scope through env(). The
    // client pool is shut down and waited for while the tuner still listens, and only then does
    // the tuner stop. The null check covers a SetUp that ended before the scope existed.
    void TearDown() override {
        window.reset();
        if (scope) scope->dispose();
        scope.reset();
        awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
        tuner.stop();
        points::UidRepository::resetForTests();
        edition.reset();
        CloudFixture::TearDown();
    }
    void useEdition(AppEnv env) { edition.emplace(env); }
    void openWindow(QSize size = {1280, 800}) {
        window = makeWindow(size.width(), size.height());
        nav = new Navigator(window.get());
        nav->resize(size);
        nav->show();
        rootNavigatorKey().attach(nav);
        scaffoldMessengerKey().attach(window.get());
        nav->push(new QLabel(QStringLiteral("シェル")), {QStringLiteral("/"), {}});
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    points::PointsEnvPtr env() {
        auto e = std::make_shared<points::PointsEnv>();
        e->scope = scope.get();
        e->window = &windowManager;
        // The call is logged even when the widget has no navigator. Otherwise the predicate, which
        // is false for every route, clears the stack, so exactly one route is left afterwards.
        e->openers.openHome = [this](QWidget* from, bool bonus) {
            homeOpened.push_back(bonus);
            Navigator* n = Navigator::of(from);
            if (n == nullptr) return;
            n->pushAndRemoveUntil(
                new QLabel(QStringLiteral("ホーム")), [](Route*) { return false; },
                RouteSettings{QStringLiteral("/"), {}});
        };
        return e;
    }
    DiscoveredDevice device() const {
        DiscoveredDevice d;
        d.uuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
        d.address = QHostAddress(QStringLiteral("127.0.0.1"));
        d.deviceSerial = QStringLiteral("KRV-100_VK3200A0012345");
        return d;
    }
    // The device is set before the state, so whatever reacts to connectLan already finds it in the
    // list.
    void connectTuner() {
        scope->read(connectedDevicesProvider).set(QList<DiscoveredDevice>{device()});
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    }
    template <class T>
    T* top() const {
        return qobject_cast<T*>(nav->currentPage());
    }
    // A time-out is not reported here: the result is then null, so callers assert on it before
    // use.
    template <class T>
    T* waitTop() {
        waitUntil([&] { return top<T>() != nullptr; });
        return top<T>();
    }
    // After the pages' first frames.
    void shot(const QString& name) {
        settle();
        spin(std::chrono::milliseconds(150));
        saveShot(window.get(), name);
    }
    [[nodiscard]] QString edName() const {
        return ui::isTv() ? QStringLiteral("tv") : QStringLiteral("desktop");
    }
    QString customTokenPath() const {
        return QStringLiteral("/functions/%1/asia-northeast1/getCustomTokenFromSessionToken")
            .arg(sim->scenario().cloudApps.points.projectId);
    }
    QString functionPath(const QString& name) const {
        return QStringLiteral("/functions/%1/asia-northeast1/%2")
            .arg(sim->scenario().cloudApps.points.projectId, name);
    }

    sim::TunerSim tuner;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    FakeWindowManager windowManager;
    std::vector<bool> homeOpened;
    CountingDazovareUi* dazovareUi = nullptr;
    std::optional<EditionScope> edition;
};

}  // namespace korvane::test
