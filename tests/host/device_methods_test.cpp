// "openTvInput" on the host's device methods: the Linux host hands it to the view the
// composition root gives it and answers on the event loop; the fake answers as told.

#include "host/device_methods.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using host::TvInputReply;

std::optional<TvInputReply> ask(host::DeviceMethods& device, const QString& initial) {
    std::optional<TvInputReply> reply;
    device.openTvInput(initial, [&](const TvInputReply& r) { reply = r; });
    // Never inside the call: always later, on the loop.
    EXPECT_FALSE(reply.has_value());
    EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
    return reply;
}

TEST(LinuxDeviceMethods, OpenTvInputGoesThroughTheGivenView) {
    host::LinuxDeviceMethods device;
    // Without a view: a platform error.
    auto none = ask(device, "a");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->platformError, QString("the TV text input is not available"));

    QString seen;
    std::optional<QString> typed;
    device.setTvInputView([&](const QString& initial, auto done) {
        seen = initial;
        done(typed);
        return true;
    });
    for (const std::optional<QString>& t : {std::optional<QString>("ドラマ 2"),
                                            std::optional<QString>(""), std::optional<QString>()}) {
        typed = t;
        auto reply = ask(device, "初期");
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->ok());
        EXPECT_EQ(reply->text, t);
        EXPECT_EQ(seen, "初期");
    }
    // A view that cannot open one now (one is open): a platform error, the view's answer
    // never comes.
    device.setTvInputView([](const QString&, auto) { return false; });
    auto busy = ask(device, "b");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->platformError, QString("a text input is open already"));
}

TEST(FakeDeviceMethods, OpenTvInputAnswersAsToldOrHoldsTheAnswer) {
    host::FakeDeviceMethods device;
    device.tvInputText = "abc";
    EXPECT_EQ(ask(device, "x")->text, QString("abc"));
    device.failing = {"openTvInput"};
    EXPECT_FALSE(ask(device, "y")->ok());
    device.holdTvInput = true;
    std::optional<TvInputReply> held;
    device.openTvInput("z", [&](const TvInputReply& r) { held = r; });
    spin(std::chrono::milliseconds(1));
    EXPECT_FALSE(held);
    ASSERT_TRUE(device.pendingTvInput);
    device.pendingTvInput({QString("later"), {}});
    EXPECT_EQ(held->text, QString("later"));
    ASSERT_EQ(device.calls.size(), 3);
    EXPECT_EQ(device.calls[2].args, (QVariantMap{{"initial", "z"}}));
}

}  // namespace
}  // namespace korvane::test
