#pragma once

// The vendor fixture with the cloud apps: every case starts signed out of both apps, with
// fresh likes and notices state and the real limiter clock.

#include "vendor_fixture.h"

#include "vendor/cloud_auth_app.h"
#include "vendor/daily_operation_limiter.h"
#include "vendor/external_information.h"
#include "vendor/notification_service.h"
#include "vendor/vendor_http.h"
#include "vendor/zeradeve_zudud.h"

namespace korvane::test {

class CloudFixture : public VendorFixture {
  protected:
    void SetUp() override {
        VendorFixture::SetUp();
        vendor::resetHttpForTests();
        vendor::CloudAuthApp::resetForTests();
        vendor::ExternalInformation::resetLikesForTests();
        vendor::NotificationService::resetForTests();
        vendor::DailyOperationLimiter::setClockForTests({});
    }
    void TearDown() override {
        vendor::CloudAuthApp::resetForTests();
        VendorFixture::TearDown();
    }
    vendor::CloudAuthApp& points() { return vendor::CloudAuthApp::instance(); }
    // Signs in to the points app with the scenario's first registration code.
    vendor::CloudUser signIn(const QString& code = QStringLiteral("ZEL-2468")) {
        const auto user = await(vendor::ZeradeveZudud::signInWithSessionToken(code));
        EXPECT_TRUE(user.has_value());
        return user.value_or(vendor::CloudUser{});
    }
    [[nodiscard]] int functionCalls(const QString& name) const {
        int n = 0;
        for (const auto& c : sim->calls()) n += c.path.endsWith(QLatin1Char('/') + name);
        return n;
    }
};

}  // namespace korvane::test
