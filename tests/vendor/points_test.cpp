// The points backend client against the simulated cloud apps over loopback: the sign-in
// with a registration code, the signed claim and its error codes, the history, the user id
// shapes, the registration, and the sign-in kept in the credential store.

#include "cloud_fixture.h"

#include "host/credential_store.h"
#include "vendor/dazovare_helper.h"
#include "vendor/vendor_providers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::CloudFixture;

namespace {

class PointsTest : public CloudFixture {};

}  // namespace

TEST_F(PointsTest, AClaimPassesTheBackendsSignatureCheck) {
    const CloudUser user = signIn();
    EXPECT_EQ(user.uid, QStringLiteral("tallymo-user-0001"));
    EXPECT_TRUE(ZeradeveZudud::didActivateTallymo());
    EXPECT_EQ(await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("10"),
                                                               kMissionLikeProgramEngaged)),
              0);
    ASSERT_EQ(sim->cloudApps().claims().size(), 1);
    const auto& claim = sim->cloudApps().claims().front();
    EXPECT_EQ(claim.points, 10);
    EXPECT_EQ(claim.uid, user.uid);
    const QString signedText = ZeradeveZudud::signedString(claim.uid, claim.points, claim.actionId,
                                                           claim.timestamp, claim.transactionId);
    EXPECT_EQ(signedText.count(QLatin1Char('|')), 5);
    EXPECT_TRUE(signedText.startsWith(user.uid + QStringLiteral("|10|Zel|likeProgramEngaged|")));
    // A wrong claim key is refused by the backend: -1.
    configure({{"points/claim_hmac_key", QString::fromLatin1(QByteArray(32, 'x').toBase64())}});
    EXPECT_EQ(await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("10"),
                                                               kMissionLikeProgram)),
              -1);
    EXPECT_EQ(sim->cloudApps().claims().size(), 1);
}

TEST_F(PointsTest, CapsGiveTheirCodesAndTheDailyUseIsGivenBack) {
    signIn();
    struct Case {
        const char* name;
        qint64 heldCap;
        qint64 dailyCap;
        int code;
        std::optional<QString> message;
    };
    for (const Case& c : {Case{"held points cap", 5, 1000, -2, kHeldPointsCapText},
                          Case{"daily cap", 100000, 5, -3, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        sim->scenario().cloudApps.heldPointsCap = c.heldCap;
        sim->scenario().cloudApps.dailyPointsCap = c.dailyCap;
        EXPECT_EQ(await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("10"),
                                                                   kMissionLikeProgram)),
                  c.code);
        const RewardOutcome r =
            await(runDazovareReward(kMissionLikeProgramEngaged, 10, QStringLiteral("[test]")));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(DailyOperationLimiter::remainingCount(kMissionLikeProgramEngaged), 3);
    }
    EXPECT_TRUE(sim->cloudApps().claims().isEmpty());
}

TEST_F(PointsTest, NotSignedInGivesMinusFourWithoutARequest) {
    EXPECT_FALSE(ZeradeveZudud::didActivateTallymo());
    EXPECT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        -4);
    EXPECT_EQ(await(ZeradeveZudud::userIdFetch()), QString());
    EXPECT_EQ(await(ZeradeveZudud::queryPointHistoryFromDovApp(kMissionLikeProgram)), QString());
    EXPECT_FALSE(await(ZeradeveZudud::getPointInfoFromDovApp()).has_value());
    EXPECT_TRUE(sim->calls().isEmpty());
}

TEST_F(PointsTest, HistoryKeepsOwnClaimsNewestFirst) {
    signIn();
    for (const auto& [points, mission] :
         {std::pair{5, kMissionLikeProgram}, std::pair{10, kMissionLikeProgramEngaged},
          std::pair{5, kMissionLikeProgram}}) {
        ASSERT_EQ(
            await(ZeradeveZudud::notifyPointRightsFromDovApp(QString::number(points), mission)), 0);
        test::spin(std::chrono::milliseconds(5));  // distinct timestamps
    }
    BackendPointHistoryModel model;
    model.fetchHistory();
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoading(); }));
    ASSERT_TRUE(model.history().has_value());
    const QList<QVariantMap>& rows = *model.history();
    ASSERT_EQ(rows.size(), 3);  // the scenario's use and other-product records are left out
    QList<qint64> pointsOfRows;
    for (int i = 0; i < rows.size(); ++i) {
        pointsOfRows << rows[i].value("points").toLongLong();
        if (i > 0) {
            EXPECT_GE(rows[i - 1].value("dateTime").toDateTime(),
                      rows[i].value("dateTime").toDateTime());
        }
    }
    EXPECT_EQ(pointsOfRows, (QList<qint64>{5, 10, 5}));
    EXPECT_EQ(rows[1].value("description").toString(),
              QStringLiteral("Good !! した番組を見たり、録画しよう"));
    // Japan wall-clock fields: the claim's UTC time plus nine hours.
    const qint64 lastClaim = sim->cloudApps().claims().back().timestamp;
    EXPECT_EQ(rows[0].value("dateTime").toDateTime(),
              QDateTime::fromMSecsSinceEpoch(lastClaim, Qt::UTC).addSecs(9 * 3600));

    // An error text keeps the history as it was; an empty list gives no rows.
    EXPECT_THROW((void)BackendPointHistoryModel::rowsOf(
                     QStringLiteral("FunctionsException in queryPointHistoryFromDovApp: x, null")),
                 std::exception);
    EXPECT_TRUE(BackendPointHistoryModel::rowsOf(QStringLiteral("Query Result: []")).isEmpty());
    fault(QUrl(points().options().functionsBase).path() +
              QStringLiteral("/queryPointHistoryFromDovApp"),
          500, R"({"error":{"status":"INTERNAL","message":"down"}})");
    model.fetchHistory();
    ASSERT_TRUE(test::waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.history()->size(), 3);
}

TEST_F(PointsTest, UserIdShapes) {
    signIn();
    const QString id = QStringLiteral("zel-tallymo-user-0001");
    for (const auto& [shape, expected] : {std::pair{"map", id}, std::pair{"userId", id},
                                          std::pair{"text", id}, std::pair{"error", QString()}}) {
        SCOPED_TRACE(shape);
        sim->scenario().cloudApps.userIdShape = QString::fromLatin1(shape);
        EXPECT_EQ(await(ZeradeveZudud::userIdFetch()), expected);
    }
    // The raw wrapper reports a backend error as text with its code and details.
    const auto& user = *points().currentUser();
    const auto token = await(points().getIdToken());
    const QJsonValue raw = await(ZeradeveZudud::_userIdFetch(user.uid, *token));
    EXPECT_EQ(raw.toString(),
              QStringLiteral("FunctionsException in userIdFetch: internal, {\"reason\":\"sim\"}"));
    EXPECT_EQ(ZeradeveZudud::_normalizeMapResult(QJsonObject{{"data", QJsonObject{{"uid", "abc"}}}},
                                                 QStringLiteral("t"))
                  ->value("uid"),
              QStringLiteral("abc"));
}

TEST_F(PointsTest, RegistrationBonusOnceThenAlreadyExists) {
    signIn();
    const auto first = DovAppRegistResult{
        await(ZeradeveZudud::registDovApp(QStringLiteral("DVR-Z9"), QStringLiteral("SN0001")))};
    EXPECT_TRUE(first.success());
    EXPECT_TRUE(first.appliedBonus());
    EXPECT_EQ(first.appliedBonusPoint(), 100000);
    const auto again = DovAppRegistResult{
        await(ZeradeveZudud::registDovApp(QStringLiteral("DVR-Z9"), QStringLiteral("SN0001")))};
    EXPECT_EQ(again.result(), QStringLiteral("AlreadyExists"));
    EXPECT_TRUE(again.success());
    EXPECT_FALSE(again.appliedBonus());
}

TEST_F(PointsTest, BadCodesAndTokensSignNobodyIn) {
    EXPECT_FALSE(
        await(ZeradeveZudud::signInWithSessionToken(QStringLiteral("ZEL-0000"))).has_value());
    // A token that does not decrypt (the token text setting differs) fails the sign-in.
    configure({{"points/token_key_text", QStringLiteral("another text")}});
    const auto f = ZeradeveZudud::signInWithSessionToken(QStringLiteral("ZEL-2468"));
    ASSERT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
    EXPECT_TRUE(f.hasError());
    EXPECT_FALSE(ZeradeveZudud::didActivateTallymo());
    // A custom token the authentication refuses: none.
    CloudAuthApp::resetForTests();
    const auto refused = points().signInWithCustomToken(QStringLiteral("ct-forged"));
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    EXPECT_TRUE(refused.hasError());
}

TEST_F(PointsTest, ExpiredIdTokensAreRefreshedAndARevokedSignInEndsCleanly) {
    const CloudUser user = signIn();
    const std::optional<QString> old = await(points().getIdToken());
    ASSERT_TRUE(old.has_value());
    // Two hours later on the backend's clock every token handed out so far has expired (the
    // claims' time window is widened so that the moved clock does not refuse them).
    sim->scenario().cloudApps.claimWindowSeconds = 3 * 3600;
    sim->setClockOffsetSeconds(7200);
    // The old token has expired and the backend refuses it, or no token at all ...
    for (const std::optional<QString>& token : {old, std::optional<QString>()}) {
        const auto refused =
            points().call(QStringLiteral("userIdFetch"),
                          QJsonObject{{"uid", user.uid}, {"token", old.value()}}, token);
        ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
        EXPECT_TRUE(refused.hasError());
    }
    // ... while every call of the client refreshes its token first.
    const int refreshesBefore = sim->cloudApps().refreshes();
    EXPECT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        0);
    EXPECT_GT(sim->cloudApps().refreshes(), refreshesBefore);

    sim->cloudApps().revoke(user.uid);
    EXPECT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        -4);
    EXPECT_FALSE(points().currentUser().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !secrets.values().contains(points().secretKey()); }));
}

TEST_F(PointsTest, TheSignInIsKeptInTheCredentialStoreOnly) {
    const CloudUser user = signIn();
    ASSERT_TRUE(test::waitUntil([&] { return secrets.values().contains(points().secretKey()); }));
    // Neither the preferences nor the log hold a token.
    QFile prefs(AppPreferences::instance().filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray text = prefs.readAll();
    EXPECT_FALSE(text.contains("rt-")) << text.toStdString();

    // A restart: the app is made anew and reads its sign-in back.
    CloudAuthApp::resetForTests();
    EXPECT_FALSE(ZeradeveZudud::didActivateTallymo());
    awaitVoid(points().restore());
    ASSERT_TRUE(points().currentUser().has_value());
    EXPECT_EQ(points().currentUser()->uid, user.uid);
    EXPECT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        0);

    EXPECT_TRUE(await(ZeradeveZudud::signOut()));
    EXPECT_FALSE(secrets.values().contains(points().secretKey()));
    CloudAuthApp::resetForTests();
    awaitVoid(points().restore());
    EXPECT_FALSE(points().currentUser().has_value());
}

TEST_F(PointsTest, WithoutASecretServiceTheSignInLastsTheSession) {
    secrets.setAvailable(false);
    awaitVoid(points().restore());
    EXPECT_FALSE(points().canKeepSignIn());
    signIn();
    EXPECT_TRUE(ZeradeveZudud::didActivateTallymo());
    EXPECT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        0);
    CloudAuthApp::resetForTests();
    secrets.setAvailable(true);
    awaitVoid(points().restore());
    EXPECT_FALSE(points().currentUser().has_value());
}

// The real Secret Service of the test session (scripts/test starts a keyring): a sign-in
// written by one app object is read back by a new one.
TEST_F(PointsTest, TheTestKeyringKeepsTheSignIn) {
    const bool required = qEnvironmentVariableIsSet("KORVANE_REQUIRE_KEYRING");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        if (required) FAIL() << "scripts/test promised a keyring but there is no D-Bus session";
        KORVANE_SKIP_NEEDS("a D-Bus session with a keyring (scripts/test starts one)");
    }
    host::KeychainCredentialStore keyring(QStringLiteral("jp.dovrel.korvane2.test"));
    bool usable = false;
    bool answered = false;
    keyring.write(QStringLiteral("probe"), QStringLiteral("1"),
                  [&](const host::CredentialResult& r) {
                      usable = r.ok;
                      answered = true;
                  });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, std::chrono::seconds(20)));
    if (!usable) {
        if (required) FAIL() << "scripts/test promised a keyring but it does not answer";
        KORVANE_SKIP_NEEDS("a Secret Service that answers in this session");
    }
    AppPreferences::instance().resetForTests();
    AppPreferences::instance().init(
        &keyring, test::freshDir(QStringLiteral("prefs-keyring")) + QStringLiteral("/p.ini"));
    const CloudUser user = signIn();
    test::spin(std::chrono::milliseconds(500));
    CloudAuthApp::resetForTests();
    awaitVoid(points().restore());
    ASSERT_TRUE(points().currentUser().has_value());
    EXPECT_EQ(points().currentUser()->uid, user.uid);
    EXPECT_TRUE(await(ZeradeveZudud::signOut()));
}

TEST_F(PointsTest, TheHistoryProviderLoadsAsSoonAsItIsRead) {
    signIn();
    ASSERT_EQ(
        await(ZeradeveZudud::notifyPointRightsFromDovApp(QStringLiteral("5"), kMissionLikeProgram)),
        0);
    ProviderScope scope;
    installVendorProviders(scope);
    auto* model = dynamic_cast<BackendPointHistoryModel*>(&scope.read(pointHistoryModelProvider));
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return model->history().has_value(); }));
    EXPECT_EQ(model->history()->size(), 1);
}

TEST_F(PointsTest, TheTunersModelAndSerialGoWithTheRegistration) {
    signIn();
    // No tuner connected: registered without them, so without the bonus.
    ProviderScope scope;
    const DovAppRegistResult r = await(registDovApp(scope, std::nullopt));
    EXPECT_EQ(r.result(), QStringLiteral("OK"));
    EXPECT_FALSE(r.appliedBonus());
}
