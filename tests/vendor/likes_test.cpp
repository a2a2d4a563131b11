// Programme likes against the simulated likes API over loopback: shared GETs, the hour-long
// cache, failures not cached, the request as sent, the per-card state and the like with its
// points rewards.

#include "cloud_fixture.h"

#include "store/recordings/content_list_helper.h"
#include "store/recordings/library_providers.h"
#include "vendor/dazovare_helper.h"
#include "vendor/program_likes.h"

#include <QJsonDocument>

using namespace korvane;
using namespace korvane::vendor;
using korvane::test::CloudFixture;

namespace {

const QString kLikesPath = QStringLiteral("/likes/api/v1/ProgramsLikes/");

// What the points code shows, seen by the test.
class RecordingUi final : public DazovareUi {
  public:
    bool agreed = true;
    QStringList toasts;
    QStringList messages;
    [[nodiscard]] bool usageDataAgreed() const override { return agreed; }
    void showPointsToast(QObject* context, const QString& text) override {
        if (context) toasts << text;
    }
    void showMessage(QObject* context, const QString&, const QString& message) override {
        if (context) messages << message;
    }
};

class LikesTest : public CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        scope = std::make_unique<ProviderScope>();
        scope->overrideWith<DazovareUi>(dazovareUiProvider, [this](ProviderScope&) {
            auto made = std::make_unique<RecordingUi>();
            ui = made.get();
            return made;
        });
        (void)scope->read(dazovareUiProvider);
    }
    void TearDown() override {
        scope.reset();
        CloudFixture::TearDown();
    }
    // Every request that reached the API, a fault's too.
    [[nodiscard]] int likesRequests() const { return callsTo(kLikesPath); }

    static vendor::RankingInfo ranked(const QString& title, qint64 eventId = 4101) {
        vendor::RankingInfo r;
        r.title = title;
        r.waveSource = WaveSource::BS;
        r.epgInfo.mutable_stream()->set_krserviceid(211);
        r.epgInfo.mutable_stream()->set_krpresenteventid(static_cast<std::uint32_t>(eventId));
        r.startEpoch = QDateTime(QDate(2025, 6, 5), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        return r;
    }

    std::unique_ptr<ProviderScope> scope;
    RecordingUi* ui = nullptr;
    QObject card;  // the screen that shows the like
};

}  // namespace

TEST_F(LikesTest, TwoEqualGetsAtOnceMakeOneRequest) {
    auto a = ExternalInformation::getProgramLikes("bs", 211, 4101, "2025-06-05T21:00:00.000", "N");
    auto b = ExternalInformation::getProgramLikes("bs", 211, 4101, "2025-06-05T21:00:00.000", "N");
    const QVariantMap first = await(a);
    EXPECT_EQ(first, await(b));
    EXPECT_EQ(first.value("likes").toInt(), 0);
    EXPECT_EQ(likesRequests(), 1);
    // Within the hour the cache answers.
    (void)await(
        ExternalInformation::getProgramLikes("bs", 211, 4101, "2025-06-05T21:00:00.000", "N"));
    EXPECT_EQ(likesRequests(), 1);
    // An hour later it asks again.
    setVendorClockForTests([] { return QDateTime::currentDateTimeUtc().addSecs(3601); });
    (void)await(
        ExternalInformation::getProgramLikes("bs", 211, 4101, "2025-06-05T21:00:00.000", "N"));
    EXPECT_EQ(likesRequests(), 2);
}

TEST_F(LikesTest, APostIsCachedForTheFollowingGet) {
    const QVariantMap posted = await(
        ExternalInformation::postProgramLikes("tr", 1024, 77, "2025-06-05T21:00:00.000", "P"));
    EXPECT_EQ(posted.value("liked").toBool(), true);  // answered 201
    EXPECT_EQ(posted.value("likes").toInt(), 1);
    EXPECT_EQ(
        await(ExternalInformation::getProgramLikes("tr", 1024, 77, "2025-06-05T21:00:00.000", "P")),
        posted);
    EXPECT_EQ(likesRequests(), 1);
}

TEST_F(LikesTest, FailuresAreEmptyAndNotCached) {
    vendorsim::SimFault f;
    f.path = kLikesPath;
    f.status = 500;
    f.body = "{}";
    f.times = 1;
    sim->addFault(f);
    EXPECT_TRUE(await(ExternalInformation::getProgramLikes("cs", 5, 6, "s", "t")).isEmpty());
    EXPECT_FALSE(await(ExternalInformation::getProgramLikes("cs", 5, 6, "s", "t")).isEmpty());
    EXPECT_EQ(likesRequests(), 2);
    // A wrong key is refused by the API and gives an empty reply too.
    configure({{"vendor/likes_api_key", QStringLiteral("00000000-0000-4000-8000-000000000000")}});
    EXPECT_TRUE(await(ExternalInformation::postProgramLikes("cs", 5, 6, "s", "t")).isEmpty());
}

TEST_F(LikesTest, TheRequestCarriesTheNameRawAndTheStateKeyEncoded) {
    const LikesProgramme p{WaveSource::TR, 1024, 77, QStringLiteral("2025-06-05T21:00:00.000"),
                           QStringLiteral("A B&C")};
    (void)await(
        ExternalInformation::getProgramLikes("tr", p.serviceId, p.eventId, p.startTime, p.name));
    ASSERT_EQ(sim->likes().bodies().size(), 1);
    const QByteArray body = sim->likes().bodies().front();
    EXPECT_EQ(body,
              QByteArray(R"({"Program":{"BroadcastType":"tr","ServiceId":1024,"EventId":77,)"
                         R"("StartTime":"2025-06-05T21:00:00.000","Name":"A B&C"},"UserId":")") +
                  AppPreferences::instance().getOrCreateId().toUtf8() + "\"}");
    EXPECT_EQ(p.stateKey(),
              QStringLiteral("WaveSource.TR_1024_77_2025-06-05T21:00:00.000_A%20B%26C"));
    const QJsonObject headers = sim->calls().back().headers;
    EXPECT_EQ(headers.value("content-type").toString(), "application/json");
}

TEST_F(LikesTest, EachKindIsFetchedAndReadUnderItsOneKey) {
    installRecordingLikesReader(*scope);
    const QDateTime noon(QDate(2025, 6, 5), QTime(12, 0), Qt::UTC);
    // A recording whose map title and start are not its origin's: the likes go by the origin.
    dovur::v1::VideoItemProp recOrigin;
    recOrigin.set_title("Rec");
    recOrigin.mutable_epgbase()->mutable_scheduledstarttime()->set_seconds(noon.toSecsSinceEpoch());
    const QVariantMap rec{{"key", 1},
                          {"source", 2},
                          {"service_id", 211},
                          {"event_id", 5},
                          {"title", "Rec (再)"},
                          {"origin", QVariant::fromValue(recOrigin)},
                          {"start_time", noon.addSecs(30)}};
    const QVariantMap live{{"source", 1},
                           {"service_id", 1024},
                           {"event_id", 5},
                           {"title", "L"},
                           {"start_time", noon.addSecs(1800)}};
    dovur::v1::VideoBroadcastProp liveOrigin;
    liveOrigin.set_title("Origin Title");
    liveOrigin.mutable_stream()->set_krpresenteventid(8);
    const QVariantMap liveByOrigin{{"source", 3},
                                   {"service_id", 55},
                                   {"title", "map title"},
                                   {"origin", QVariant::fromValue(liveOrigin)},
                                   {"start_time", noon}};
    dovur::v1::X_ScheduledRecordingItem reservation;
    reservation.set_inputsource(dovur::v1::DMS_X_SRS_SOURCE_BS);
    reservation.set_serviceid(211);
    reservation.set_eventid(9);
    // A tuner time: Japan's wall clock carried as if it were UTC.
    reservation.mutable_starttime()->set_seconds(noon.addSecs(9 * 3600).toSecsSinceEpoch());

    struct Case {
        const char* kind;
        std::shared_ptr<ProgramLikes> card;  // none: the kind has no card object
        LikesProgramme programme;            // what its readers and toggles use
        QString key;
    };
    const Case cases[] = {
        {"ranked", std::make_shared<ProgramLikesRankingInfo>(ranked("R")),
         rankingLikesProgramme(ranked("R")), "WaveSource.BS_211_4101_2025-06-05T21:00:00.000_R"},
        {"live", std::make_shared<ProgramLikesLiveChannel>(live), liveChannelLikesProgramme(live),
         "WaveSource.TR_1024_5_2025-06-05T21:30:00.000_L"},
        {"live by its origin", std::make_shared<ProgramLikesLiveChannel>(liveByOrigin),
         liveChannelLikesProgramme(liveByOrigin),
         "WaveSource.CS_55_8_2025-06-05T21:00:00.000_Origin%20Title"},
        {"recorded", std::make_shared<ProgramLikesRecContents>(rec), recordingLikesProgramme(rec),
         "WaveSource.BS_211_5_2025-06-05T12:00:00.000Z_Rec"},
        {"reserved", nullptr, reservationLikesProgramme(reservation, "Resv"),
         "WaveSource.BS_211_9_2025-06-05T21:00:00.000_Resv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.programme.stateKey(), c.key);
        if (!c.card) continue;
        EXPECT_FALSE(c.card->fetchProgramLikes(*scope));  // asks the service
        EXPECT_EQ(c.card->stateKey, c.key);
        EXPECT_EQ(c.card->itemStartTime(), c.programme.startTime);
        EXPECT_EQ(c.card->itemEventId(), c.programme.eventId);
    }
    auto& cache = scope->read(programLikesProvider);
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Case& c : cases)
            if (c.card && !cache.value().contains(c.key)) return false;
        return true;
    }));

    // The library's sort reads a recording under the key its card fetched: a like given on
    // the card moves it ahead of a newer recording with none.
    const store::LikesLookup lookup = store::contentLikesLookup(*scope);
    EXPECT_EQ(lookup(rec), cache.value().value(cases[3].key));
    ProgramLikes& recCard = *cases[3].card;
    EXPECT_EQ(await(recCard.toggleLike(false, 5, &card, *scope, false)),
              LikeProgramResult::successLikeProgram);
    EXPECT_EQ(lookup(rec)->value("likes").toInt(), 1);
    QVariantMap newer = rec;
    newer.insert("key", 2);
    newer.insert("event_id", 6);
    newer.insert("start_time", noon.addDays(1));
    const auto sorted = store::content_list_helper::sortByMode(
        {newer, rec}, store::ContentSortMode::mostGood, lookup);
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0].value("key"), 1);
}

TEST_F(LikesTest, ACardFetchesOnceAndReadsTheReplyWhenItArrives) {
    ProgramLikesRankingInfo a(ranked("Card"));
    ProgramLikesRankingInfo b(ranked("Card"));
    EXPECT_FALSE(a.fetchProgramLikes(*scope));
    EXPECT_FALSE(b.fetchProgramLikes(*scope));
    ASSERT_TRUE(
        test::waitUntil([&] { return !scope->read(programLikesProvider).value().isEmpty(); }));
    EXPECT_TRUE(a.fetchProgramLikes(*scope));
    EXPECT_TRUE(a.fetched);
    EXPECT_TRUE(a.isSameProgram(b));
    EXPECT_EQ(likesRequests(), 1);
    // A live channel without a start time asks nothing.
    ProgramLikesLiveChannel noStart(QVariantMap{{"service_id", 1}, {"event_id", 2}});
    EXPECT_FALSE(noStart.fetchProgramLikes(*scope));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(likesRequests(), 1);
}

TEST_F(LikesTest, WithoutConsentTheDialogShowsAndNothingIsSent) {
    ui->agreed = false;
    ProgramLikesRankingInfo likes(ranked("X"));
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::activityLogNotAgreed);
    EXPECT_EQ(
        ui->messages,
        QStringList{QStringLiteral(
            "「いいね」やポイ活の機能を使うには、「利用データを送信する」をオンにしてください。")});
    EXPECT_EQ(likesRequests(), 0);
}

TEST_F(LikesTest, AnEngagedLikeEarnsTenAndFiveWithOneToast) {
    signIn();
    ProgramLikesRankingInfo likes(ranked("Good"));
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::successLikeProgramAndSendPoint);
    EXPECT_TRUE(likes.liked);
    EXPECT_EQ(likes.likes, 1);
    EXPECT_EQ(ui->toasts, QStringList{QStringLiteral("15P GET!!    ミッションをクリアしました。")});
    ASSERT_EQ(sim->cloudApps().claims().size(), 2);
    EXPECT_EQ(sim->cloudApps().claims()[0].actionId, kMissionLikeProgramEngaged);
    EXPECT_EQ(sim->cloudApps().claims()[1].points, 5);
    // Unliking asks no points.
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::successLikeProgram);
    EXPECT_FALSE(likes.liked);
    EXPECT_EQ(sim->cloudApps().claims().size(), 2);
    // The engaged mission used up: only the like's 5 points, and the toast says 5.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(DailyOperationLimiter::reserve(kMissionLikeProgramEngaged));
    ui->toasts.clear();
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::successLikeProgramAndSendPoint);
    EXPECT_EQ(ui->toasts, QStringList{QStringLiteral("5P GET!!    ミッションをクリアしました。")});
}

TEST_F(LikesTest, AFailedLikeNeitherFlipsNorClaims) {
    signIn();
    fault(kLikesPath, 500, "{}");
    ProgramLikesRankingInfo likes(ranked("Down"));
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::failLikeProgram);
    EXPECT_FALSE(likes.liked);
    EXPECT_TRUE(ui->toasts.isEmpty());
    EXPECT_TRUE(sim->cloudApps().claims().isEmpty());
    EXPECT_EQ(DailyOperationLimiter::remainingCount(kMissionLikeProgram), 3);
    // The free function likewise stops at a failed request.
    awaitVoid(likeProgram(&card, *scope, *likes.programme(), true));
    EXPECT_TRUE(sim->cloudApps().claims().isEmpty());
}

TEST_F(LikesTest, ADailyCapClaimGivesTheUseBackAndShowsNothing) {
    signIn();
    sim->scenario().cloudApps.dailyPointsCap = 0;
    ProgramLikesRankingInfo likes(ranked("Cap"));
    EXPECT_EQ(await(likes.toggleLike(true, 5, &card, *scope, true)),
              LikeProgramResult::dailyLimitOver);
    EXPECT_TRUE(likes.liked);
    EXPECT_TRUE(ui->toasts.isEmpty());
    EXPECT_EQ(DailyOperationLimiter::remainingCount(kMissionLikeProgramEngaged), 3);
}

TEST_F(LikesTest, TheFoundationsLikesCacheFetchesThroughTheClient) {
    auto& likes = scope->read(programLikesProvider);
    likes.fetchIfAbsent(scope->read(programLikesClientProvider), "bs", WaveSource::BS, 211, 9,
                        "2025-06-05T21:00:00.000", "F");
    const QString key =
        ProgramLikesNotifier::buildId(WaveSource::BS, 211, 9, "2025-06-05T21:00:00.000", "F");
    ASSERT_TRUE(test::waitUntil([&] { return likes.value().contains(key); }));
    EXPECT_EQ(likes.value().value(key).value("likes").toInt(), 0);
    EXPECT_EQ(likesRequests(), 1);
}
