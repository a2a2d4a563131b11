// The quit as the app runs it after its event loop, with a tuner call still out: the call
// ends (cancelled past the pool's limit) and its continuation runs while the window's
// content, and with it the provider scope it reads, is still there; a call made once the
// quit has begun fails at once instead of answering into a freed scope.

#include "app/app_window.h"
#include "app_composition.h"
#include "core/state/provider_scope.h"
#include "store/db/database_service.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/grpc_request.h"
#include "tuner/state_reader.h"
#include "tuner_sim.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// The app root's stand-in: the scope lives as long as the window's content.
class ScopeHolder final : public QWidget {
  public:
    explicit ScopeHolder(std::shared_ptr<bool> alive) : _alive(std::move(alive)) { *_alive = true; }
    ~ScopeHolder() override {
        scope.dispose();
        *_alive = false;
    }
    ProviderScope scope;

  private:
    std::shared_ptr<bool> _alive;
};

TEST(AppQuit, CallsStillOutEndBeforeTheScopeTheirAnswersRead) {
    store::DatabaseService::instance().closeForTests();
    store::DatabaseService::instance().initAt(test::freshDir("quit-db"));
    sim::TunerSim tuner;
    QString error;
    ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
        << error.toStdString();
    tuner.setFault("FuncCdsGetTunerInfoProperty", sim::SimFault::hangs());
    auto& pool = GrpcClientManagerPool::instance();
    const GrpcChannelOptions before = pool.options();
    GrpcChannelOptions quick = before;
    quick.shutdownLimit = 300ms;
    pool.setOptions(quick);

    AppWindow window;
    auto alive = std::make_shared<bool>(false);
    window.setContent(new ScopeHolder(alive));
    window.show();
    auto reader = std::make_shared<BasicStateReader>();
    reader->setGrpcPorts(tuner.ports().toGrpcPorts());
    const QString address = tuner.tunerAddress();

    struct Seen {
        bool answered = false;
        bool scopeAlive = false;
    };
    auto seen = std::make_shared<Seen>();
    (void)callCdsGetTunerInfoProperty(address, reader, UiContext())
        .then([seen, alive](const dovur::v1::CdsGetTunerInfoProperty&) {
            seen->answered = true;
            seen->scopeAlive = *alive;
        });
    ASSERT_TRUE(
        test::waitUntil([&] { return tuner.callsTo("FuncCdsGetTunerInfoProperty").size() == 1; }));

    shutDownInOrder(window);
    EXPECT_TRUE(seen->answered);
    EXPECT_TRUE(seen->scopeAlive) << "the answer came after the scope had gone";
    EXPECT_FALSE(*alive);
    EXPECT_EQ(window.content(), nullptr);

    // Once the quit has begun, a call fails at once, with the wrapper's default reply.
    bool late = false;
    qint64 code = -1;
    (void)callCdsGetTunerInfoProperty(address, reader, UiContext())
        .then([&](const dovur::v1::CdsGetTunerInfoProperty& r) {
            late = true;
            code = r.resultcode();
        });
    ASSERT_TRUE(test::waitUntil([&] { return late; }));
    EXPECT_NE(code, 0);
    EXPECT_EQ(tuner.callsTo("FuncCdsGetTunerInfoProperty").size(), 1);

    pool.reopenForTests();
    pool.setOptions(before);
    tuner.stop();
}

}  // namespace
