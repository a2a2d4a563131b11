/*
 * Runs the home feed against simulators inside the test process. SetUp resets the process-wide
 * database and preferences, starts the tuner and vendor simulators, and writes the vendor's
 * settings to an ini file that AppConfig reloads; the provider scope follows, wired to the ports
 * the started tuner reports. Tests then fake a connection, move time by hand and count recorded
 * vendor calls. TearDown disposes the scope while both simulators still run.
 */
#pragma once

// The home feed's bench: the simulated tuner and the simulated web services in process on
// loopback, a fresh database and preferences, a provider scope whose tuner ports are the
// simulator's, and the feed's manual clock.

#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_config.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "home/home_clock.h"
#include "host/credential_store.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "support/test_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner_sim.h"
#include "vendor/external_information.h"
#include "vendor/vendor_settings.h"
#include "vendor_sim.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

using namespace std::chrono_literals;

class HomeFeedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("home-db"));
        AppPreferences::instance().resetForTests();
        // Preferences get the address of the fixture's own credential store, so TearDown resets
        // them while that member still exists.
        AppPreferences::instance().init(&secrets, freshDir("home-prefs") + "/preferences.ini");
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        vendorSim = std::make_unique<vendorsim::VendorSim>(
            vendorsim::defaultVendorScenario(QDateTime::currentDateTimeUtc()));
        ASSERT_TRUE(vendorSim->start(QStringLiteral("127.0.0.1"), 0, 0, &error))
            << error.toStdString();
        const QString ini = freshDir("home-config") + "/config.ini";
        {
            // The inner block destroys the QSettings object, which writes its pending values to
            // the file before reload() reads it.
            QSettings s(ini, QSettings::IniFormat);
            const QJsonObject all = vendorSim->settings();
            for (auto it = all.begin(); it != all.end(); ++it)
                s.setValue(it.key(), it.value().toString());
            // Set after the loop so that it replaces a timeout the simulator may have supplied.
            s.setValue("vendor/request_timeout_ms", "1500");
        }
        qputenv("KORVANE_CONFIG", ini.toUtf8());
        AppConfig::instance().reload();
        vendor::ExternalInformation::resetForTests();

        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        clock = std::make_unique<home::ManualHomeClock>(QDateTime::currentDateTimeUtc());
    }

    void TearDown() override {
        scope->dispose();
        scope.reset();
        test::waitUntil([] {
            static auto f = GrpcClientManagerPool::instance().shutdownAll();
            return f.isFinished();
        });
        vendorSim.reset();
        tuner.stop();
        AppPreferences::instance().resetForTests();
        store::DatabaseService::instance().closeForTests();
    }

    // Loopback and port 8000 match the tuner URL the ranking section tests pass to the view.
    DiscoveredDevice device(
        const QString& uuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001")) {
        return {uuid, QHostAddress::LocalHost, QStringLiteral("KRV-100_VK3200A0012345"), {}, 8000};
    }
    // Writes the two providers directly, so no discovery or handshake takes place here.
    void connectTuner(const DiscoveredDevice& d) {
        scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
        scope->read(connectedDevicesProvider).set({d});
    }
    // Matches any part of the path, so a short argument also counts longer paths that contain it.
    int vendorCalls(const QString& pathPart) {
        int n = 0;
        for (const auto& c : vendorSim->calls())
            if (c.path.contains(pathPart)) ++n;
        return n;
    }

    host::MemoryCredentialStore secrets;
    sim::TunerSim tuner;
    std::unique_ptr<vendorsim::VendorSim> vendorSim;
    std::unique_ptr<ProviderScope> scope;
    // TearDown leaves the clock alone, so raw pointers to it stay valid until the fixture itself
    // is destroyed.
    std::unique_ptr<home::ManualHomeClock> clock;
};

}  // namespace korvane::test
