// The channel display setting: the merge of several tuners' lists, the default selection,
// numbering and order, and the page against two simulated tuners in process.

#include "guide/overall_channel_setting.h"
#include "core/app_preferences.h"
#include "guide/epg_group_provider.h"
#include "store/db/database_service.h"
#include "store/store_providers.h"
#include "tuner/tuner_test_support.h"
#include "tuner_sim.h"
#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/dialog_overlay.h"
#include "ui/ui_test_util.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace korvane;
using namespace korvane::guide;
using namespace korvane::test;

namespace {

// Checks the channel setting from its plain functions up to the whole page. The first tests build
// channel maps by hand and pass them to the merge, sort, default selection and number functions.
// ChannelSettingTest then starts two simulated tuners on the same ports of different loopback
// addresses, opens the page on a chosen list of devices and works its rows and tabs. What the page
// saves goes to the preferences, and a guide loader reads it back from there. The last test drives
// a single tab without any tuner.
QVariantMap channel(int source, qint64 network, const QString& id, const QString& name = "局",
                    qint64 type = 1, int direct = 0, QVariant branch = {}) {
    dovur::v1::VideoBroadcastProp origin;
    origin.set_source(source);
    origin.set_servicename(name.toStdString());
    // A direct number of 0 falls back to the id read as a number: "011" gives 11, and "abc" gives
    // 0.
    origin.set_directselectionnumber(static_cast<uint32_t>(direct != 0 ? direct : id.toInt()));
    origin.mutable_stream()->set_krnetworkid(static_cast<uint32_t>(network));
    origin.mutable_stream()->set_krservicetype(static_cast<uint32_t>(type));
    QVariantMap m{{"source", source},
                  {"network_id", network},
                  {"channel_id", id},
                  {"channel_name", name},
                  {"origin", QVariant::fromValue(origin)}};
    // The key is left out altogether without a branch, so a missing branch and a branch of 0 can
    // be tested apart.
    if (branch.isValid()) m.insert("branch_number", branch);
    return m;
}

// Joins the compare key and the name, as in "1|32736|21=A". The name shows which of two equal
// entries survived the merge.
QStringList keys(const QList<QVariantMap>& list) {
    QStringList out;
    for (const auto& m : list)
        out << channelCompareKey(m) + "=" + m.value("channel_name").toString();
    return out;
}

}  // namespace

TEST(ChannelDisplay, MergeKeepsTheFirstAndSortsByWaveThenNumber) {
    QList<QVariantMap> merged;
    mergeWithoutDuplicates(merged, {channel(1, 32736, "21", "A"), channel(2, 4, "101", "B")});
    // "A2" has the same source, network and id as "A" and is dropped. "D" stays beside "B",
    // because the source is part of the key: 3|4|101 against 2|4|101.
    mergeWithoutDuplicates(merged, {channel(1, 32736, "21", "A2"), channel(1, 32736, "011", "C"),
                                    channel(3, 4, "101", "D"), channel(1, 32736, "abc", "E")});
    sortMergedChannels(merged);
    // Ids are ordered as numbers within a wave: 011 comes before 21, and "abc", which is no
    // number, comes first, though as text it would come last.
    EXPECT_EQ(keys(merged), QStringList({"1|32736|abc=E", "1|32736|011=C", "1|32736|21=A",
                                         "2|4|101=B", "3|4|101=D"}));
    // One channel and network under two waves: one entry, so both rows follow it.
    SavedChannelSet saved;
    saved.add("101", 4);
    EXPECT_TRUE(saved.containsChannel(merged[3]));
    EXPECT_TRUE(saved.containsChannel(merged[4]));
    saved.remove("101", 4);
    EXPECT_FALSE(saved.containsChannel(merged[4]));
}

TEST(ChannelDisplay, DefaultSelectionAndNumbers) {
    struct Case {
        QVariantMap c;
        bool selected;
    };
    const Case cases[] = {
        {channel(1, 32736, "011", "総合", 1, 11), true},    // first service of a channel
        {channel(1, 32736, "012", "総合2", 1, 12), false},  // a sub-channel
        {channel(2, 4, "101", "BS", 1, 101), true},
        {channel(3, 6, "202", "CS", 165, 202), true},
        {channel(2, 4, "102", "データ", 192, 102), false},
        {channel(2, 4, "103", "－", 1, 103), false},  // a lone dash: a stopped channel
        {channel(1, 32736, "021", "-", 1, 21), false},
    };
    for (const Case& c : cases) {
        // Each case is passed as a list of its own, so the result holds one entry or none and no
        // other channel affects it.
        EXPECT_EQ(defaultChannelSelection({c.c}).size(), c.selected ? 1 : 0)
            << c.c.value("channel_id").toString().toStdString();
    }
    struct Number {
        QVariantMap c;
        QString text;
    };
    // Numbers are padded to three digits. A missing branch or a branch of 0 adds nothing, 2 adds
    // "-2", and a map without any keys gives "000".
    const Number numbers[] = {
        {channel(1, 1, "11", "", 1, 0, {}), "011"},
        {channel(1, 1, "11", "", 1, 0, qint64(0)), "011"},
        {channel(1, 1, "11", "", 1, 0, qint64(2)), "011-2"},
        {channel(2, 4, "101", "", 1, 0, {}), "101"},
        {QVariantMap{}, "000"},
    };
    for (const Number& n : numbers) EXPECT_EQ(channelNumberText(n.c), n.text);
}

// Holds two tuners, one state reader for both, and the page. Tests choose which devices open()
// gets and in what order.
class ChannelSettingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store::DatabaseService::instance().closeForTests();
        store::DatabaseService::instance().initAt(freshDir("store"));
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        QString error;
        // The second tuner: the same ports on another loopback address, one name changed and
        // its CS services gone.
        second.mutateScenario([](sim::SimScenario& sc) {
            auto* services = sc.mutable_services();
            // Runs from the end because a deletion moves the later entries down: the indexes still
            // to be visited keep their meaning.
            for (int i = services->size() - 1; i >= 0; --i) {
                if (services->Get(i).source() == 3) services->DeleteSubrange(i, 1);
            }
            for (auto& s : *services)
                if (s.directselectionnumber() == 11) s.set_servicename("二台目の名前");
        });
        // The first tuner holds its ports on the second's address too.
        ASSERT_TRUE(first.startWithPortsFreeOn(QStringLiteral("127.0.0.1"),
                                               {QStringLiteral("127.0.0.2")}, &error))
            << error.toStdString();
        // Started after the first tuner, whose ports it takes over. The reader holds a single set
        // of ports, so both tuners must answer on the same ones.
        ASSERT_TRUE(second.start("127.0.0.2", first.ports(), &error)) << error.toStdString();
        reader = std::make_shared<BasicStateReader>();
        reader->setGrpcPorts(first.ports().toGrpcPorts());
        // devices[0] is the first tuner and devices[1] the second; tests use these indexes to set
        // the merge order.
        for (const char* a : {"127.0.0.1", "127.0.0.2"}) {
            DiscoveredDevice d;
            d.address = QHostAddress(QString::fromLatin1(a));
            devices.append(d);
        }
    }
    void TearDown() override {
        // The page goes first: it was built on the window and holds on to the scope it was given.
        // The clients are shut down next, while the tuners they talk to are still running.
        page.reset();
        window.reset();
        scope.reset();
        awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
        first.stop();
        second.stop();
        store::DatabaseService::instance().closeForTests();
        AppPreferences::instance().resetForTests();
    }
    // Returns once the page has finished loading, or fails after 20 seconds. A failed ASSERT in
    // here leaves this helper only, not the test that called it.
    void open(QList<DiscoveredDevice> list, QSize size = {1280, 800}) {
        scope = std::make_unique<ProviderScope>();
        window = makeWindow(size.width(), size.height());
        page = std::make_unique<OverallChannelSetting>(*scope, list, reader, window.get());
        page->resize(size);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, std::chrono::seconds(20)));
        QApplication::processEvents();
    }
    // Tab 0 is terrestrial, 1 is BS and 2 is CS.
    int rowsOf(int tab) { return static_cast<int>(page->tab(tab)->rows().size()); }
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(outputDir() + "/channel_setting_" + name + ".png");
    }

    sim::TunerSim first;
    sim::TunerSim second;
    std::shared_ptr<BasicStateReader> reader;
    QList<DiscoveredDevice> devices;
    // Declared in this order so that destruction, which runs backwards, also takes the page before
    // the window and the window before the scope.
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<OverallChannelSetting> page;
};

TEST_F(ChannelSettingTest, TwoTunersGiveOneListAndSavingIsFollowedByTheGuide) {
    EditionScope desktop(EditionScope::desktop());
    // Reversed on purpose for the merge, which keeps the first entry of a key: the renamed service
    // of the second tuner must win over the first tuner's name.
    open({devices[1], devices[0]});
    // The second tuner first: its name for channel 11 stays; CS comes from the first only.
    ASSERT_GT(rowsOf(0), 0);
    EXPECT_EQ(page->tab(0)->rows()[0]->name(), "二台目の名前");
    EXPECT_EQ(page->tab(0)->rows()[0]->number(), "011");
    EXPECT_GT(rowsOf(2), 0);
    // The default selection is checked but nothing is changed yet.
    EXPECT_TRUE(page->tab(0)->rows()[0]->isChecked());
    EXPECT_FALSE(page->updateButton()->isEnabled());
    shot("desktop_tr");
    page->tabBar()->selectTab(1);
    QApplication::processEvents();
    shot("desktop_bs");

    // Uncheck everything: nothing checked cannot be saved (it would mean "show all").
    for (int t = 0; t < 3; ++t)
        for (ChannelColumn* row : page->tab(t)->rows())
            if (row->isChecked()) row->press();
    EXPECT_TRUE(page->isChanged());
    EXPECT_TRUE(page->saved().isEmpty());
    EXPECT_FALSE(page->updateButton()->isEnabled());
    // Check two terrestrial channels and save.
    page->tab(0)->rows()[0]->press();
    page->tab(0)->rows()[2]->press();
    EXPECT_TRUE(page->updateButton()->isEnabled());
    // Taken from the row before saving, to be compared below with the first channel the loader
    // returns.
    const QString id0 = page->tab(0)->rows()[0]->number();
    QTest::mouseClick(page->updateButton(), Qt::LeftButton);
    // The dialog marks the end of the save; the preferences are read only after it has appeared.
    ASSERT_TRUE(waitUntil([&] { return ui::topDialog(window.get()) != nullptr; }));
    shot("desktop_saved");
    const auto saved = AppPreferences::instance().loadSavedViewChannels();
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(scope->read(customChannelsProvider).value(), 1);
    // The guide's next load shows only those channels.
    EPGGroupNotifier tr(ChannelType::tr);
    Future<void> load = tr.loadInitial();
    ASSERT_TRUE(waitUntil([&] { return load.isFinished(); }, std::chrono::seconds(20)));
    ASSERT_EQ(tr.value().groups.size(), 2);
    // The loader keeps the bare id while the row shows a padded number, so an id of "11" is padded
    // to "011" first.
    EXPECT_EQ(tr.value().groups[0].channel.channel_id.rightJustified(3, '0'), id0);
}

TEST_F(ChannelSettingTest, TabsWithoutChannelsSnapBackAndTvEdition) {
    EditionScope tv(EditionScope::tv());
    // SetUp has already removed CS from the second tuner. With it gone from the first as well, the
    // merged list has no CS channel and tab 2 is disabled.
    first.mutateScenario([](sim::SimScenario& sc) {
        auto* services = sc.mutable_services();
        for (int i = services->size() - 1; i >= 0; --i)
            if (services->Get(i).source() == 3) services->DeleteSubrange(i, 1);
    });
    open(devices, {1920, 1080});
    EXPECT_TRUE(page->isTabEnabled(1));
    EXPECT_FALSE(page->isTabEnabled(2));
    page->tabController()->animateTo(1);
    EXPECT_EQ(page->tabController()->index(), 1);
    page->tabController()->animateTo(2);  // a swipe onto the empty CS tab
    // The controller refuses the disabled tab and returns to the one it came from.
    EXPECT_EQ(page->tabController()->index(), 1);
    EXPECT_NE(page->tab(2)->emptyLabel(), nullptr);
    EXPECT_EQ(page->tab(2)->emptyLabel()->text(), "CSのチャンネル一覧はありません");
    page->tab(1)->rows()[0]->setFocus();
    shot("tv_bs");
}

TEST_F(ChannelSettingTest, NoTunerAnsweringLeavesEveryTabEmpty) {
    EditionScope desktop(EditionScope::desktop());
    DiscoveredDevice nobody;
    // No simulator listens on this address, so loading has to end by failure and not by an answer.
    nobody.address = QHostAddress(QStringLiteral("127.0.0.3"));
    open({nobody});
    for (int t = 0; t < 3; ++t) EXPECT_FALSE(page->isTabEnabled(t));
    EXPECT_FALSE(page->tabBar()->isEnabled());
    // Unlike the case with one empty tab, there is no enabled tab to snap back to, so the index is
    // kept.
    page->tabController()->animateTo(2);  // with no channels at all it stays
    EXPECT_EQ(page->tabController()->index(), 2);
    EXPECT_FALSE(page->updateButton()->isEnabled());
    EXPECT_EQ(page->tab(0)->emptyLabel()->text(), "地上波のチャンネル一覧はありません");
}

TEST(ChannelListTab, ReadOnlyRowsCannotBeChanged) {
    // There is no fixture here, so the test registers the fonts itself before building widgets.
    registerThemeFonts();
    int calls = 0;
    // The false makes the rows read-only. The callback counts changes, so a press that got through
    // would show up as a call.
    ChannelListTab tab({channel(1, 1, "11", "総合", 1, 0, qint64(1))}, "なし", 400, false, {},
                       [&](int, bool) { ++calls; });
    ASSERT_EQ(tab.rows().size(), 1);
    tab.rows()[0]->press();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(tab.rows()[0]->isEnabled());
    EXPECT_EQ(tab.rows()[0]->number(), "011-1");
    tab.resize(400, 120);
    tab.grab().save(outputDir() + "/channel_setting_read_only.png");
}
