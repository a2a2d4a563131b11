// The viewing quality pages: the stored qualities as the rows show them, the choices of
// each list, what a choice stores, and the return to the quality page.

#include "settings/tuner_play_quality_selector.h"
#include "settings/tuner_play_quality_setting.h"
#include "settings_fixture.h"
#include "ui/setting_buttons.h"

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace dovur::v1;

namespace {

class TunerQualityTest : public SettingsTest {
  protected:
    TunerPlayQualitySetting* open() {
        auto* page = push(new TunerPlayQualitySetting(makeEnv()), QStringLiteral("/setup_root"));
        settle();
        return page;
    }
    // The choice is opened by a click on its row, as a user does it. The cast gives null when
    // another page is on top, so a null result means that the choice did not open.
    TunerPlayQualitySelector* openSelector(TunerPlayQualitySetting* page, bool home) {
        QTest::mouseClick(home ? page->homeRow() : page->outsideRow(), Qt::LeftButton);
        settle();
        return qobject_cast<TunerPlayQualitySelector*>(nav->currentPage());
    }
    // nullopt means that nothing is stored under the key. The rows show that as スタンダード, so only
    // this tells an unset key from a stored standard quality.
    static std::optional<int> stored(const QString& key) {
        return AppPreferences::instance().getInt(key);
    }
    // The index of the first checked row, or -1 when none is checked.
    static int checked(TunerPlayQualitySelector* s) {
        for (int i = 0; i < s->rows().size(); ++i)
            if (s->rows().at(i)->isChecked()) return i;
        return -1;
    }
};

// Needs no window: both readers are called on the class and take their value from the preferences.
// They return a position in the choice list: 0 プレミアム, 1 スタンダード, 2 ライト, and outside also 3 エコ. An
// unset key, DR and 12345 have no choice of their own and read as 1.
TEST(TunerQualityReading, StoredQualitiesAsChoices) {
    struct Case {
        std::optional<int> stored;
        int home;
        int outside;
    };
    const Case cases[] = {
        {std::nullopt, 1, 1},
        {DMS_X_SRS_QUALITY_TC_HI_RES, 0, 0},
        {DMS_X_SRS_QUALITY_TC_MID_RES, 1, 1},
        {DMS_X_SRS_QUALITY_TC_LOW_RES, 2, 2},
        {DMS_X_SRS_QUALITY_TC_LOW_4_RES, 2, 3},  // the home list has no エコ
        {DMS_X_SRS_QUALITY_DR, 1, 1},
        {12345, 1, 1},
    };
    for (const Case& c : cases) {
        // Each case gets preferences of its own, so that a value stored by the case before cannot
        // show up in it.
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, freshDir("quality-prefs") + "/preferences.ini");
        if (c.stored) {
            AppPreferences::instance().setInt(prefkeys::defaultRecordQuality, *c.stored);
            AppPreferences::instance().setInt(prefkeys::defaultOutsideLiveQuality, *c.stored);
        }
        // A failure names the stored number of its case, with -1 for the unset one.
        EXPECT_EQ(TunerPlayQualitySelector::readPlayQuality(), c.home) << c.stored.value_or(-1);
        EXPECT_EQ(TunerPlayQualitySelector::readOutsideQuality(), c.outside)
            << c.stored.value_or(-1);
    }
    // The preferences are one instance for the whole program, so the last case's values must not
    // stay for the next test.
    AppPreferences::instance().resetForTests();
}

TEST_F(TunerQualityTest, AnOutsideOnlyQualityAtHomeShowsAsTheNearestHomeOne) {
    useEdition(EditionScope::desktop());
    openWindow();
    // Only the home key is written. It reads as index 2, ライト, while the outside key stays unset
    // and reads as index 1, スタンダード.
    AppPreferences::instance().setInt(prefkeys::defaultRecordQuality,
                                      DMS_X_SRS_QUALITY_TC_LOW_4_RES);
    auto* page = open();
    EXPECT_EQ(page->title(), "画質");
    EXPECT_EQ(page->homeRow()->valueText(), "ライト");
    EXPECT_EQ(page->outsideRow()->valueText(), "スタンダード");
    shot(QStringLiteral("settings_quality_desktop"));
    auto* selector = openSelector(page, true);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->title(), "画質");
    EXPECT_EQ(selector->choices().values(), (QStringList{"プレミアム", "スタンダード", "ライト"}));
    // The list checks the same choice that the row names, though the stored value itself is not
    // among its three.
    EXPECT_EQ(checked(selector), 2);
    shot(QStringLiteral("settings_quality_home_choices_desktop"));
}

TEST_F(TunerQualityTest, EcoOutsideStoresEightAndTheRowFollows) {
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = open();
    EXPECT_EQ(page->homeRow()->valueText(), "スタンダード");
    EXPECT_EQ(page->outsideRow()->valueText(), "スタンダード");
    auto* selector = openSelector(page, false);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->title(), "宅外視聴画質");
    EXPECT_EQ(selector->choices().values(),
              (QStringList{"プレミアム", "スタンダード", "ライト", "エコ"}));
    EXPECT_EQ(checked(selector), 1);
    QTest::mouseClick(selector->rows().at(3), Qt::LeftButton);
    settle();
    // The literal 8, not the enumerator, pins the number that ends up in the preferences.
    EXPECT_EQ(stored(prefkeys::defaultOutsideLiveQuality), std::optional<int>(8));
    EXPECT_EQ(stored(prefkeys::defaultRecordQuality), std::nullopt);
    // The same page object is on top again, so its row must have taken up the new value without
    // the page being opened anew.
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(page->outsideRow()->valueText(), "エコ");
    EXPECT_EQ(page->outsideIndex(), 3);
}

TEST_F(TunerQualityTest, TheCheckedChoiceIsStoredAgainAndCloses) {
    useEdition(EditionScope::desktop());
    openWindow();
    auto* page = open();
    auto* selector = openSelector(page, true);
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(checked(selector), 1);
    // The check mark at index 1 comes from the fallback alone: opening the list writes nothing.
    // The click on that same row then turns the unset key into a stored MID_RES.
    EXPECT_EQ(stored(prefkeys::defaultRecordQuality), std::nullopt);
    QTest::mouseClick(selector->rows().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(prefkeys::defaultRecordQuality),
              std::optional<int>(DMS_X_SRS_QUALITY_TC_MID_RES));
    EXPECT_EQ(nav->currentPage(), page);
    // The premium choice at home.
    selector = openSelector(page, true);
    QTest::mouseClick(selector->rows().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored(prefkeys::defaultRecordQuality),
              std::optional<int>(DMS_X_SRS_QUALITY_TC_HI_RES));
    EXPECT_EQ(page->homeRow()->valueText(), "プレミアム");
}

TEST_F(TunerQualityTest, TheTvEditionFocusesTheHomeRowAndTheCheckedChoice) {
    useEdition(EditionScope::tv());
    openWindow({1920, 1080});
    // Stored before the page opens, and neither the first choice nor the fallback: focus on index
    // 2 can only come from the checked row.
    AppPreferences::instance().setInt(prefkeys::defaultOutsideLiveQuality,
                                      DMS_X_SRS_QUALITY_TC_LOW_RES);
    auto* page = open();
    EXPECT_TRUE(page->homeRow()->hasFocus());
    shot(QStringLiteral("settings_quality_tv"));
    auto* selector = openSelector(page, false);
    ASSERT_NE(selector, nullptr);
    settle();
    EXPECT_TRUE(selector->rows().at(2)->hasFocus());
    shot(QStringLiteral("settings_quality_outside_choices_tv"));
    // Back closes the choice without storing anything.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(stored(prefkeys::defaultOutsideLiveQuality),
              std::optional<int>(DMS_X_SRS_QUALITY_TC_LOW_RES));
}

}  // namespace
