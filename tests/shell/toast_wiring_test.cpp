// A failed tuner call made from a shown screen for the connected tuner puts the wrappers'
// toast text on that screen's window, through the UI kit's top toast.

#include "shell/ui_toast_sink.h"
#include "support/test_env.h"
#include "tuner/grpc_request.h"
#include "tuner_sim.h"
#include "ui/top_overlay_toast.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace korvane;

// Drives one device-info call from a visible widget against a local simulator primed to fail, then
// follows the failure through the reply callback to the toast on that widget.
TEST(ToastWiringTest, FailedCallShowsTheToastOnTheCallersWindow) {
    sim::TunerSim sim;
    QString error;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
        << error.toStdString();
    // Set before the call goes out, so the very first request meets the fault.
    sim.setFault("FuncXKrcGetDeviceInfo",
                 sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE, "down"));

    UiRequestToastSink sink;
    auto reader = std::make_shared<BasicStateReader>();
    reader->setGrpcPorts(sim.ports().toGrpcPorts());
    reader->setConnectedDevices({{QStringLiteral("127.0.0.1"), 8000}});
    // The reader gets a raw pointer, so the sink is declared first and outlives this reference to
    // the reader.
    reader->setToastSink(&sink);

    QWidget screen;
    screen.resize(800, 450);
    screen.show();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isVisible(); }));
    bool done = false;
    dovur::v1::XKrcGetDeviceInfo reply;
    callXKrcGetDeviceInfo(sim.tunerAddress(), reader, UiContext(&screen))
        .then([&](const dovur::v1::XKrcGetDeviceInfo& r) {
            reply = r;
            done = true;
        });
    ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(15)));
    // The continuation runs for a failed call too, with the failure carried as a nonzero result
    // code.
    EXPECT_NE(reply.resultcode(), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return !ui::activeToasts(&screen).isEmpty(); }));
    // Built from the same status and message as the injected fault, so rewording the toast text
    // needs no edit here.
    const QString expected =
        failureToastText(std::make_exception_ptr(GrpcError(grpc::StatusCode::UNAVAILABLE, "down")));
    EXPECT_EQ(ui::activeToasts(&screen).first()->message(), expected);
    test::spin(std::chrono::milliseconds(400));
    // The save result is not checked, so a failed write leaves the test outcome unchanged.
    screen.grab().save(test::outputDir() + "/request_failure_toast.png");
    sim.stop();
}
