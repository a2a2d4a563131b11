#include "core/app_config.h"
#include "core/logger.h"
#include "core/native_log_channel.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

class ConfigTest : public ::testing::Test {
  protected:
    void TearDown() override {
        qputenv("KORVANE_CONFIG", (test::sandboxDir() + "/no-config.ini").toUtf8());
        AppConfig::instance().reload();
    }
    void load(const QByteArray& text) {
        const QString path = test::freshDir("config") + "/config.ini";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
    }
};

// One reader for every port setting, so a value out of range means the default to every
// reader of the key instead of a wrapped-around port to some of them.
TEST_F(ConfigTest, PortSettingsOutsideTheirRangeGiveTheDefault) {
    load(
        "[p]\nin_range=8080\nlowest=1\nhighest=65535\nzero=0\nnegative=-1\nabove=65536\nwraps="
        "70000\n"
        "grpc=99999\nhuge=99999999999999999999\ngarbage=abc\nhex=0x1f90\nempty=\nspaced=\" 41900 "
        "\"\n"
        "fraction=80.5\n");
    using Use = AppConfig::PortUse;
    struct Case {
        const char* key;
        Use use;
        quint16 expected;
    };
    const quint16 fallback = 4000;
    const Case cases[] = {
        {"p/in_range", Use::connect, 8080},
        {"p/lowest", Use::connect, 1},
        {"p/highest", Use::connect, 65535},
        {"p/zero", Use::connect, fallback},
        {"p/zero", Use::listen, 0},
        {"p/negative", Use::connect, fallback},
        {"p/negative", Use::listen, fallback},
        {"p/above", Use::connect, fallback},
        {"p/above", Use::listen, fallback},
        {"p/wraps", Use::connect, fallback},
        {"p/grpc", Use::connect, fallback},
        {"p/huge", Use::connect, fallback},
        {"p/garbage", Use::connect, fallback},
        {"p/hex", Use::connect, fallback},
        {"p/empty", Use::connect, fallback},
        {"p/spaced", Use::connect, 41900},
        {"p/fraction", Use::connect, fallback},
        {"p/missing", Use::connect, fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppConfig::instance().port(c.key, fallback, c.use), c.expected)
            << c.key << (c.use == Use::listen ? " (listen)" : "");
    }
}

// A configuration file that names none of the app's settings is read like a missing one,
// every default in force: that is said once per load, so a garbage or misplaced file does not
// pass unnoticed; a file with settings of ours (beside unknown ones), or none at all, is not.
TEST_F(ConfigTest, AFileWithNothingKnownIsSaid) {
    host::MemoryNativeLog native;
    Logger::setNativeLog(&native);
    QByteArray random(20 * 1024, '\0');
    quint32 seed = 7;
    for (char& c : random) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    struct Case {
        const char* name;
        QByteArray text;
        bool said;
    };
    const Case cases[] = {
        {"random bytes", random, true},
        {"another program's settings", "[window]\nwidth=3\n[colors]\nred=1\n", true},
        {"ours among others", "[colors]\nred=1\n[vendor]\nrequest_timeout_ms=9000\n", false},
        {"a general key of ours", "[grpc]\nport=50061\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        native.clear();
        load(c.text);
        // (A file the INI reader refuses outright is said by that reader's line instead.)
        EXPECT_EQ(native.lines().filter("using defaults").size(), c.said ? 1 : 0)
            << native.lines().join('\n').toStdString();
        // Whatever it holds, the defaults (or its own values) are what every reader gets.
        const int timeout = AppConfig::instance().integer("vendor/request_timeout_ms", 15000);
        EXPECT_EQ(timeout, QByteArray(c.name) == "ours among others" ? 9000 : 15000);
    }
    native.clear();
    qputenv("KORVANE_CONFIG", (test::sandboxDir() + "/no-config.ini").toUtf8());
    AppConfig::instance().reload();
    EXPECT_TRUE(native.lines().filter("using defaults").isEmpty());
    Logger::setNativeLog(nullptr);
}

}  // namespace
