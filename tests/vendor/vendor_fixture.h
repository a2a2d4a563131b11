#pragma once

// The vendor clients against the simulated services on a real loopback socket: the
// simulator runs in the test process, and the app's configuration file points at it.

#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/credential_store.h"
#include "core/future.h"
#include "support/test_env.h"
#include "vendor/azure_event_hub.h"
#include "vendor/external_information.h"
#include "vendor/vendor_settings.h"
#include "vendor_sim.h"

#include <QDir>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

class VendorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        sim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        QString error;
        ASSERT_TRUE(sim->start(QStringLiteral("127.0.0.1"), 0, 0, &error)) << error.toStdString();
        configure();
        vendor::ExternalInformation::resetForTests();
        vendor::resetTelemetryForTests();
        vendor::setVendorClockForTests({});
        // The day cache lives in the app's data directory, shared by every case.
        QDir data(vendor::ExternalInformation::getCachedDocumentsDir());
        for (const QString& name : data.entryList({QStringLiteral("api_cache_*")}, QDir::Files))
            data.remove(name);
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(
            &secrets, freshDir(QStringLiteral("prefs")) + QStringLiteral("/preferences.ini"));
    }
    void TearDown() override {
        vendor::setVendorClockForTests({});
        AppPreferences::instance().resetForTests();
        sim.reset();
    }

    // Writes the configuration file with the simulator's settings, `overrides` on top (an
    // empty value removes a setting). Requests keep the app's own time limit: a reply that is
    // slow on a loaded machine still counts; tests of a service that never answers shorten it
    // (shortRequestLimit).
    void configure(const QJsonObject& overrides = {}) {
        const QString path = freshDir(QStringLiteral("config")) + QStringLiteral("/config.ini");
        {
            QSettings ini(path, QSettings::IniFormat);
            QJsonObject all = sim->settings();
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                all.insert(it.key(), it.value());
            for (auto it = all.begin(); it != all.end(); ++it) {
                if (!it.value().toString().isEmpty()) ini.setValue(it.key(), it.value().toString());
            }
        }
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
    }

    // For a service that never answers: its requests end after 1.5 s.
    static QJsonObject shortRequestLimit() {
        return {{QStringLiteral("vendor/request_timeout_ms"), QStringLiteral("1500")}};
    }

    void fault(const QString& path, int status, const QByteArray& body = {},
               const QByteArray& type = "application/json") {
        vendorsim::SimFault f;
        f.path = path;
        f.status = status;
        f.body = body;
        f.contentType = type;
        sim->addFault(f);
    }
    void object(const QString& key, const QByteArray& body,
                const QByteArray& type = "application/json", int status = 200) {
        sim->scenario().objects.insert(key, vendorsim::SimObject{status, type, body});
    }
    [[nodiscard]] int callsTo(const QString& path) const {
        int n = 0;
        for (const auto& c : sim->calls()) n += c.path == path;
        return n;
    }

    // The waits end on the reply; their bound is the suite's, which leaves room for a loaded
    // machine.
    template <class T>
    T await(const Future<T>& f) {
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }));
        return f.value();
    }
    void awaitVoid(const Future<void>& f) {
        EXPECT_TRUE(waitUntil([&] { return f.isFinished(); }));
        EXPECT_FALSE(f.hasError());
    }

    host::MemoryCredentialStore secrets;
    std::unique_ptr<vendorsim::VendorSim> sim;
};

}  // namespace korvane::test
