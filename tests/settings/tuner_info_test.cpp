// The tuner information against a simulated tuner: the values of a tuner that answers, the
// MAC and card texts, "-" before any reply and for failed calls (never the failure reply's
// placeholders), and a page closed halfway that asks nothing more.

#include "settings/tuner_info_setting.h"
#include "settings_fixture.h"
#include "ui/setting_list.h"

#include <QScrollBar>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;
using Line = TunerInfoSetting::Line;

namespace {

class TunerInfoTest : public SettingsTest {
  protected:
    TunerInfoSetting* open(bool waitForLoad = true) {
        auto* page = push(new TunerInfoSetting(makeEnv(), device()), QStringLiteral("/setup_root"));
        if (waitForLoad) {
            EXPECT_TRUE(waitUntil([&] { return page->loaded(); }, 10s));
            settle();
        }
        return page;
    }
    static QString value(TunerInfoSetting* page, Line line) { return page->line(line)->value(); }
};

dovur::v1::NetworkInfoProp entry(const QByteArray& mac) {
    dovur::v1::NetworkInfoProp p;
    p.set_macaddr(mac.toStdString());
    return p;
}

TEST(TunerInfoTexts, TheMacAddressesOfTheNetworkReply) {
    const QByteArray zero(6, '\0');
    const QByteArray real = QByteArray::fromHex("0A1B2C3D4E5F");
    const QByteArray other = QByteArray::fromHex("001122AABBCC");
    struct Case {
        const char* name;
        QList<QByteArray> entries;
        QString text;
    };
    const Case cases[] = {
        {"all-zero then real", {zero, real}, QStringLiteral("0A:1B:2C:3D:4E:5F")},
        {"two real", {real, other}, QStringLiteral("0A:1B:2C:3D:4E:5F, 00:11:22:AA:BB:CC")},
        {"an empty entry", {QByteArray(), real}, QStringLiteral("0A:1B:2C:3D:4E:5F")},
        {"none", {}, QString()},
        {"only zeros", {zero}, QString()},
    };
    for (const Case& c : cases) {
        dovur::v1::CdsGetNetworkInfoProperty reply;
        for (const QByteArray& mac : c.entries) *reply.add_props() = entry(mac);
        EXPECT_EQ(TunerInfoSetting::macText(reply), c.text) << c.name;
    }
}

TEST(TunerInfoTexts, TheCardIdentification) {
    struct Case {
        std::uint32_t maker;
        std::uint32_t version;
        QString text;
    };
    for (const Case& c : {Case{77, 4, QStringLiteral("M004")}, Case{'T', 3, QStringLiteral("T003")},
                          Case{'A', 123, QStringLiteral("A123")}}) {
        dovur::v1::CardInfoProp card;
        card.set_krcardidmakertype(c.maker);
        card.set_krcardidversion(c.version);
        EXPECT_EQ(TunerInfoSetting::cardIdentification(card), c.text);
    }
}

TEST_F(TunerInfoTest, ATunerThatAnswersShowsItsData) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.mutateScenario([](sim::SimScenario& sc) {
        sc.clear_network();
        *sc.add_network() = entry(QByteArray(6, '\0'));
        *sc.add_network() = entry(QByteArray::fromHex("0A1B2C3D4E5F"));
        sc.mutable_card()->set_krcardidmakertype(77);
        sc.mutable_card()->set_krcardidversion(4);
    });
    auto* page = open();
    EXPECT_EQ(page->title(), "チューナー情報");
    EXPECT_EQ(value(page, Line::model), "KRV-100");
    EXPECT_EQ(value(page, Line::serial), "VK3200A0012345");
    EXPECT_EQ(value(page, Line::firmware), "10.0.35-r2406a");
    EXPECT_EQ(value(page, Line::address), "127.0.0.1");
    EXPECT_EQ(value(page, Line::mac), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(value(page, Line::cardState), "有効");
    EXPECT_EQ(value(page, Line::cardIdentification), "M004");
    EXPECT_EQ(value(page, Line::cardId), "0012 3456 7890 1234 5678");
    EXPECT_EQ(page->line(Line::model)->label(), "型番");
    shot(QStringLiteral("settings_tuner_info_desktop"));
    // The calls, in their order.
    QStringList order;
    for (const auto& c : tuner.calls()) order << c.method;
    order.removeAll(QString());
    EXPECT_EQ(order, (QStringList{"FuncXKrcGetDeviceInfo", "FuncCdsGetCardInfoProperty",
                                  "FuncCdsGetNetworkInfoProperty", "FuncCdsGetTunerInfoProperty"}));
}

TEST_F(TunerInfoTest, BeforeAnyReplyEveryValueIsADash) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.setFault(QStringLiteral("FuncXKrcGetDeviceInfo"), sim::SimFault::delayBy(600ms));
    auto* page = open(false);
    for (Line l : {Line::model, Line::serial, Line::firmware, Line::mac, Line::cardIdentification,
                   Line::cardId})
        EXPECT_EQ(value(page, l), "-") << static_cast<int>(l);
    EXPECT_EQ(value(page, Line::cardState), "正しく認識できません");
    EXPECT_EQ(value(page, Line::address), "127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }, 10s));
    EXPECT_EQ(value(page, Line::model), "KRV-100");
}

TEST_F(TunerInfoTest, FailedCallsShowDashesNotPlaceholders) {
    struct Case {
        const char* name;
        sim::SimFault fault;
    };
    const Case cases[] = {
        {"no answer", sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE)},
        {"a failure code", sim::SimFault::answerResultCode(0x1234)},
    };
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuner.clearFaults();
        tuner.setFault(QStringLiteral("*"), c.fault);
        auto* page = open();
        for (Line l : {Line::model, Line::serial, Line::firmware, Line::mac,
                       Line::cardIdentification, Line::cardId})
            EXPECT_EQ(value(page, l), "-") << static_cast<int>(l);
        EXPECT_EQ(value(page, Line::cardState), "正しく認識できません");
        for (int i = 0; i < 8; ++i) {
            EXPECT_FALSE(page->line(static_cast<Line>(i))->value().contains("dummy"));
            EXPECT_NE(page->line(static_cast<Line>(i))->value(), "0.0");
        }
        if (c.fault.status) {
            EXPECT_TRUE(waitUntil([&] { return toastShown(); }));
        }
        nav->popToFirst();
        settle();
    }
    // Only the tuner information fails: the firmware line keeps the version.
    tuner.clearFaults();
    tuner.setFault(QStringLiteral("FuncCdsGetTunerInfoProperty"),
                   sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    auto* page = open();
    EXPECT_EQ(value(page, Line::firmware), "10.0.35-");
}

TEST_F(TunerInfoTest, LeavingBeforeTheSecondCallReturnsAsksNothingMore) {
    useEdition(EditionScope::desktop());
    openWindow();
    connect(KrConnectionState::connectLan);
    tuner.setFault(QStringLiteral("FuncXKrcGetDeviceInfo"), sim::SimFault::delayBy(400ms));
    auto* page = open(false);
    ASSERT_TRUE(waitUntil(
        [&] { return !tuner.callsTo(QStringLiteral("FuncXKrcGetDeviceInfo")).isEmpty(); }));
    nav->pop();
    settle();
    spin(800ms);
    (void)page;
    EXPECT_TRUE(tuner.callsTo(QStringLiteral("FuncCdsGetCardInfoProperty")).isEmpty());
    EXPECT_TRUE(tuner.callsTo(QStringLiteral("FuncCdsGetNetworkInfoProperty")).isEmpty());
}

TEST_F(TunerInfoTest, TheTvEdition) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    connect(KrConnectionState::connectLan);
    auto* page = open();
    EXPECT_EQ(value(page, Line::model), "KRV-100");
    EXPECT_EQ(page->backButton(), nullptr);
    // The lines are sized for the window the page is shown in: twice 14 at a ratio of 1.
    EXPECT_EQ(page->ratio(), 1.0);
    const auto texts = page->line(Line::model)->findChildren<ui::TextView*>();
    ASSERT_FALSE(texts.isEmpty());
    for (const ui::TextView* t : texts)
        EXPECT_EQ(t->look().font.pixelSize(), 28) << t->text().toStdString();
    shot(QStringLiteral("settings_tuner_info_tv"));
    // The lines are longer than the screen: the remote's arrows scroll down to the last one.
    auto* list = page->findChild<ui::SettingList*>();
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) pressKey(Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->maximum());
    InfoLine* last = page->line(Line::cardId);
    EXPECT_LE(last->mapTo(list->viewport(), QPoint(0, last->height())).y(),
              list->viewport()->height());
    shot(QStringLiteral("settings_tuner_info_tv_end"));
    pressKey(Qt::Key_Up);
    EXPECT_LT(bar->value(), bar->maximum());
}

}  // namespace
