// The rules of the recording-storage pages without their widgets: the drive lists, the row
// texts, the recordable time and sizes, and the disk initialisation's outcome.

#include "settings/storage_setting_rules.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::settings;
using dovur::v1::CdPropertyTunerInfoStorageState;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

constexpr auto kReady = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_READY;
constexpr auto kUnconnected = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNCONNECTED;
constexpr auto kUninitialized = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_UNINITIALIZED;
constexpr auto kInvalid = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_INVALID;
constexpr auto kDetecting = dovur::v1::CDS_PROPERTY_TUNER_INFO_STORAGE_STATE_DETECTING;

dovur::v1::CdsGetTunerInfoProperty info(std::vector<std::string> total,
                                        std::vector<std::string> free,
                                        std::vector<CdPropertyTunerInfoStorageState> states,
                                        std::uint32_t code = 0) {
    dovur::v1::CdsGetTunerInfoProperty r;
    r.set_resultcode(code);
    auto* p = r.mutable_property();
    for (const auto& t : total) p->add_krstoragetotal(t);
    for (const auto& f : free) p->add_krstoragefree(f);
    for (auto s : states) p->add_krstoragestate(s);
    return r;
}

TEST(StorageRules, TheDriveListsReadAfreshOrNotAtAll) {
    // One entry each, or a failed call: nothing is set, the caller keeps its values.
    EXPECT_FALSE(readDrives(info({"1048576"}, {"524288"}, {kReady})));
    EXPECT_FALSE(readDrives(info({"1048576", "0"}, {"524288", "0"}, {kReady})));
    EXPECT_FALSE(readDrives(info({"1048576", "0"}, {"524288", "0"}, {kReady, kReady}, 4660)));

    const auto a = readDrives(info({"1048576", "0"}, {"524288", "0"}, {kReady, kUnconnected}));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->present);
    ASSERT_TRUE(a->internal);
    EXPECT_DOUBLE_EQ(a->internal->totalGiB, 1024);
    EXPECT_DOUBLE_EQ(a->internal->remainGiB, 512);
    EXPECT_FALSE(a->external);
    EXPECT_EQ(a->externalState, kUnconnected);

    // Present without a capacity while not READY; texts that are no number count 0.
    const auto b = readDrives(info({"abc", "2048"}, {"x", "1024"}, {kReady, kUninitialized}));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->present);
    ASSERT_TRUE(b->internal);
    EXPECT_DOUBLE_EQ(b->internal->totalGiB, 0);
    EXPECT_FALSE(b->external);

    // Nothing there: a later read that finds no disk says so (no stale "present").
    const auto c = readDrives(info({"0", "0"}, {"0", "0"}, {kUnconnected, kUnconnected}));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->present);
    EXPECT_FALSE(c->internal);
}

TEST(StorageRules, OnlyAnExternalDiskThatIsThereButNotUsableCanBeRegistered) {
    const struct {
        std::optional<CdPropertyTunerInfoStorageState> state;
        bool registrable;
    } cases[] = {{std::nullopt, false}, {kReady, false},        {kUnconnected, false},
                 {kDetecting, false},   {kUninitialized, true}, {kInvalid, true}};
    for (const auto& c : cases)
        EXPECT_EQ(externalDiskRegistrable(c.state), c.registrable)
            << static_cast<int>(c.state.value_or(kDetecting));
}

TEST(StorageRules, TheDestinationText) {
    const struct {
        bool loaded, hdd, present, cloud;
        int width;
        DestinationText want;
    } cases[] = {
        {false, true, true, true, 800, {}},
        {true, true, true, false, 800, {"ハードディスク", false}},
        {true, false, false, true, 800, {"クラウド", false}},
        {true, false, true, false, 800, {"ハードディスク（未接続）", true}},
        {true, false, true, false, 359, {"未接続", true}},
        {true, true, false, true, 360, {"ハードディスク（未接続）", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destinationText(c.loaded, c.hdd, c.present, c.cloud, c.width), c.want)
            << c.want.text.toStdString();
}

TEST(StorageRules, ThePlanText) {
    const QJsonObject free{{"is_free_plan", true}, {"is_free_plan_expired", false}};
    const QJsonObject expired{{"is_free_plan", true}, {"is_free_plan_expired", true}};
    const QJsonObject paid{{"is_free_plan", false}};
    EXPECT_EQ(planStatusText(std::nullopt, std::nullopt), "");
    EXPECT_EQ(planStatusText(QString(), std::nullopt), "未契約");
    EXPECT_EQ(planStatusText(QStringLiteral("dov_a"), free), "無料プラン");
    EXPECT_EQ(planStatusText(QStringLiteral("dov_a"), expired), "期限切れ");
    EXPECT_EQ(planStatusText(QStringLiteral("dov_a"), paid), "契約中");
    // An id whose plan could not be read: no text rather than a guess.
    EXPECT_EQ(planStatusText(QStringLiteral("dov_a"), std::nullopt), "");
    EXPECT_TRUE(planUsable(vendor::CloudStoragePlanStatus::freePlan));
    EXPECT_TRUE(planUsable(vendor::CloudStoragePlanStatus::paidPlan));
    EXPECT_FALSE(planUsable(vendor::CloudStoragePlanStatus::freePlanExpired));
    EXPECT_FALSE(planUsable(std::nullopt));
}

TEST(StorageRules, RecordableTimeAndSizes) {
    EXPECT_EQ(remainTimeText(recordableSeconds(100, dovur::v1::DMS_X_SRS_QUALITY_TC_MID_RES)),
              "50時間 34分");
    EXPECT_EQ(static_cast<qint64>(playbackSeconds(10'737'418'240LL)), 12603);
    EXPECT_EQ(remainTimeText(playbackSeconds(10'737'418'240LL)), "3時間 30分");
    EXPECT_EQ(remainTimeText(std::nullopt), "0時間 0分");
    EXPECT_EQ(remainTimeText(-5), "0時間 0分");
    EXPECT_DOUBLE_EQ(qualityMbps(dovur::v1::DMS_X_SRS_QUALITY_TC_HI_RES), 6.5);
    EXPECT_DOUBLE_EQ(qualityMbps(dovur::v1::DMS_X_SRS_QUALITY_TC_LOW_RES), 2.5);

    EXPECT_EQ(fmtB(512), "512 GB");
    EXPECT_EQ(fmtB(1023.6), "1024 GB");
    EXPECT_EQ(fmtB(1024), "1.0TB");
    EXPECT_EQ(fmtB(1536), "1.5TB");
    const RemainingCapacity half{512, 1024};
    EXPECT_EQ(half.percent(), 50);
    EXPECT_EQ(usedOfTotalText(half), "512 GB / 1.0TB");
    const RemainingCapacity none{0, 0};
    EXPECT_EQ(none.percent(), 0);
    EXPECT_EQ(usedOfTotalText(none), "0 GB / 0 GB");
    // A quota whose used is above its total leaves nothing, not a wrapped-around figure.
    const RemainingCapacity over = reservations::cloudCapacity(30ULL << 30, 25ULL << 30);
    EXPECT_DOUBLE_EQ(over.remainGiB, 0);
    EXPECT_EQ(over.percent(), 0);
}

TEST(StorageRules, TheInitialisationOutcome) {
    const struct {
        std::optional<std::uint32_t> internal, external;
        bool ok;
        QString details;
    } cases[] = {
        {0, std::nullopt, true, ""},
        {0, 0, true, ""},
        // Nothing formatted (no ready disk, or the list could not be read) is no success.
        {std::nullopt, std::nullopt, false, ""},
        {1, std::nullopt, false, "・本体ハードディスクの録画消去に失敗しました\n"},
        {1, 1, false,
         "・本体ハードディスクの録画消去に失敗しました\n・外付けハードディスクの録画消去に失敗しま"
         "した"},
        {0, 57005, false, "・外付けハードディスクの録画消去に失敗しました"},
    };
    for (const auto& c : cases) {
        const FormatAllOutcome o = formatAllOutcome(c.internal, c.external);
        EXPECT_EQ(o.ok, c.ok) << c.details.toStdString();
        EXPECT_EQ(o.details, c.details);
        EXPECT_EQ(o.title(),
                  c.ok ? "ハードディスクを初期化しました" : "ハードディスクの初期化に失敗しました");
    }
}

}  // namespace
