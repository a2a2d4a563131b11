// The desktop search screen, driven as a person uses it, over a real database and its search
// index (the local search's fixture).

#include "search/search_screen.h"
#include "app/navigation/navigator.h"
#include "playback/on_air_event.h"
#include "search/broadcast_selector.h"
#include "search/content_row_tile.h"
#include "search/horizontal_channel_list.h"
#include "search/hot_words.h"
#include "search/last_updated_indicator.h"
#include "search/picker_menus.h"
#include "search/search_choice_dialog.h"
#include "search/search_filter_chip.h"
#include "search/search_history_list.h"
#include "search/search_picker_chip.h"
#include "search/search_plain_row.h"
#include "search/search_providers.h"
#include "search/search_result_list.h"
#include "search/search_result_pager.h"
#include "search/search_web.h"
#include "search/vertical_choice_buttons.h"
#include "search_model_fixture.h"
#include "store/db/database_service.h"
#include "ui/active_menu.h"
#include "ui/custom_tab_bar.h"
#include "ui/dialog_overlay.h"
#include "ui/menu_anchor.h"
#include "ui/url_opener.h"
#include "vendor/vendor_providers.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace korvane::test {
namespace {

using search::SearchScreen;

// Records what would have gone to the browser.
class RecordingLauncher final : public ui::UrlLauncher {
  public:
    // The address is recorded before the answer is given, so a launch that reports failure still
    // leaves its address in the list. A test that expects nothing to open has to check that the
    // list is empty, not only the returned value.
    bool launch(const QUrl& url) override {
        urls << url;
        return result;
    }
    QList<QUrl> urls;
    // What each launch answers. A test sets it to false to act as a system that could not open the
    // address.
    bool result = true;
};

// A part given as std::nullopt is left out of the map altogether, not stored as a null value, so
// the rows made here test the reader against missing keys.
QVariantMap trendRow(const QString& query, std::optional<QDateTime> begin,
                     std::optional<qint64> volume) {
    QVariantMap m{{QStringLiteral("query"), query}};
    if (begin) m.insert(QStringLiteral("beginTime"), *begin);
    if (volume) m.insert(QStringLiteral("rankVolume"), *volume);
    return m;
}

// The picture is a by-product for a person to look at; the test only requires that the file could
// be written. ASSERT_TRUE returns from this helper alone, so a test goes on with its next step
// after a failed save.
void save(QWidget& w, const QString& name) {
    // Lets the 150 ms fades of the tabs end before the picture.
    spin(std::chrono::milliseconds(250));
    const QString path = outputDir() + QStringLiteral("/search_screen_%1.png").arg(name);
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

// ---- the trend rows' texts ---------------------------------------------------------------

TEST(HotWordTexts, AgeLabels) {
    // One fixed moment serves both as the current time and as the base of each age, so the labels
    // do not depend on the clock of the machine.
    const QDateTime now = kNow;
    struct Case {
        qint64 secondsAgo;
        const char* label;
    };
    // Ages are cut down, never rounded up: under an hour to whole tens of minutes (25 gives 20,
    // 59:59 gives 50), from an hour on to whole hours (1:59 gives 1). There is no step up to days,
    // so 30 hours stay 30. A time five minutes in the future counts as 0 minutes instead of
    // showing a negative age.
    for (const Case& c : std::vector<Case>{{9 * 60, "0分前"},
                                           {10 * 60, "10分前"},
                                           {25 * 60, "20分前"},
                                           {59 * 60 + 59, "50分前"},
                                           {-5 * 60, "0分前"},
                                           {3600 + 59 * 60, "1時間前"},
                                           {30 * 3600, "30時間前"}})
        EXPECT_EQ(search::agoRoundedLabel(now.addSecs(-c.secondsAgo), now),
                  QString::fromUtf8(c.label))
            << c.secondsAgo;
}

// The number is divided by the largest unit that fits, each unit being 10,000 times the one
// before, and the rest is cut off towards zero. 123456 / 10000 = 12.3456 gives 12 with no digits
// and 12.3 with one; -123456 gives -12.
TEST(HotWordTexts, JapaneseUnits) {
    struct Case {
        qint64 n;
        int digits;
        const char* text;
    };
    // The edges matter most here: 99999999 stays at 9999 of the smaller unit and is not rounded up
    // to 1 of the next. A decimal that would be zero is dropped, so 120000 with one digit reads 12
    // and not 12.0.
    for (const Case& c : std::vector<Case>{{0, 0, "0"},
                                           {9999, 0, "9999"},
                                           {10000, 0, "1万"},
                                           {123456, 0, "12万"},
                                           {99999999, 0, "9999万"},
                                           {100000000, 0, "1億"},
                                           {250000000, 0, "2億"},
                                           {-123456, 0, "-12万"},
                                           {123456, 1, "12.3万"},
                                           {120000, 1, "12万"},
                                           {10000000000000000LL, 0, "1京"}})
        EXPECT_EQ(search::formatJapaneseUnit(c.n, c.digits), QString::fromUtf8(c.text)) << c.n;
}

// The filter is typed in full-width capitals while the rows hold half-width letters in both cases,
// so a match needs width and case folded on both sides. The bad inputs at the end include a list
// with one good row and one number: a single entry that is not a map empties the whole result.
TEST(HotWordTexts, RowsFilterFoldedAndLeaveMissingPartsOut) {
    const QVariantMap state{
        {QStringLiteral("items"),
         QVariantList{trendRow(QStringLiteral("abcマート"), kNow.addSecs(-20 * 60), 50000),
                      trendRow(QStringLiteral("xyz"), kNow, 10000),
                      trendRow(QStringLiteral("ABC news"), std::nullopt, std::nullopt),
                      trendRow(QStringLiteral("abc only age"), kNow.addSecs(-600), std::nullopt)}}};
    std::vector<QString> shown;
    for (const auto& w : search::hotWordsOf(state, QStringLiteral("ＡＢＣ")))
        shown.push_back(w.query);
    // The rows keep the order they had in the state. The row without time and volume stays too,
    // because only its query decides the match.
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("abcマート"), QStringLiteral("ABC news"),
                                           QStringLiteral("abc only age")}));
    // An empty filter lets every row through, which the trend tab relies on while no keyword is
    // set.
    EXPECT_EQ(search::hotWordsOf(state, QString()).size(), 4u);
    const auto words = search::hotWordsOf(state, QString());
    // The volume goes through the Japanese units: 50000 / 10000 = 5. Age and volume are joined by
    // a space only when both are there, as the next two checks show with an empty text and with
    // the age alone.
    EXPECT_EQ(search::hotWordDetail(words[0], kNow), QStringLiteral("20分前 検索数 5万+件"));
    EXPECT_EQ(search::hotWordDetail(words[2], kNow), QString());
    EXPECT_EQ(search::hotWordDetail(words[3], kNow), QStringLiteral("10分前"));
    // Not a list of maps: no words at all.
    for (const QVariant& bad :
         {QVariant(QStringLiteral("x")), QVariant(QVariantList{QStringLiteral("x")}),
          QVariant(QVariantList{trendRow(QStringLiteral("a"), kNow, 1), 3}), QVariant()})
        EXPECT_TRUE(search::hotWordsOf({{QStringLiteral("items"), bad}}, QString()).empty());
}

// Only the scheme and host of the given site are kept; its path and query are replaced. The
// keyword is trimmed and then percent-encoded in full, since a character with a meaning of its own
// in a query would change the search.
TEST(HotWordTexts, WebSearchAddressIsStrictlyEncoded) {
    const QString site = QStringLiteral("https://www.google.com/anything?x=1");
    // A plus left as it is would commonly be read as a space by the server, so both have to become
    // %2B. The outer spaces of the keyword are gone.
    EXPECT_EQ(search::webSearchAddress(site, QStringLiteral(" C++ ")).toEncoded(),
              QByteArray("https://www.google.com/search?q=C%2B%2B&hl=ja"));
    // Unencoded, the ampersand would end the q value and drop the second word. The spaces become
    // %20, not a plus.
    EXPECT_EQ(
        search::webSearchAddress(site, QStringLiteral("天気 & 雨")).toEncoded(),
        QByteArray("https://www.google.com/search?q=%E5%A4%A9%E6%B0%97%20%26%20%E9%9B%A8&hl=ja"));
    // An ordinary and an ideographic space together still make a blank keyword. The answer is an
    // invalid address, which callers can test for before opening anything.
    EXPECT_FALSE(search::webSearchAddress(site, QStringLiteral(" 　")).isValid());
    // A site that is not https gives no address at all; it is not upgraded.
    EXPECT_FALSE(
        search::webSearchAddress(QStringLiteral("http://www.google.com"), QStringLiteral("a"))
            .isValid());
    // The detail page's search keeps its own keys on the shared address rule.
    EXPECT_EQ(ui::httpsSearchUrl(site, QStringLiteral("/search"),
                                 {{QStringLiteral("ie"), QStringLiteral("UTF-8")},
                                  {QStringLiteral("q"), QStringLiteral("C++")}})
                  .toEncoded(),
              QByteArray("https://www.google.com/search?ie=UTF-8&q=C%2B%2B"));
}

// Counts stop at two digits so that a label keeps its width, and the widths are worked out per tab
// from the whole bar: an equal share less 16 when that is wide enough, else a fixed set.
TEST(HotWordTexts, TabCountsAndWidths) {
    // The cap starts at 100: 99 is still shown exactly, 100 and 253 both read 99+. Zero is shown
    // while the flag is true; with the flag false the text is empty whatever the count.
    EXPECT_EQ(SearchScreen::countText(253, true), QStringLiteral("(99+)"));
    EXPECT_EQ(SearchScreen::countText(100, true), QStringLiteral("(99+)"));
    EXPECT_EQ(SearchScreen::countText(99, true), QStringLiteral("(99)"));
    EXPECT_EQ(SearchScreen::countText(0, true), QStringLiteral("(0)"));
    EXPECT_EQ(SearchScreen::countText(250, false), QString());
    // 1600 / 3 is 533 in whole numbers, less 16 leaves 517 for each of the three tabs.
    EXPECT_EQ(SearchScreen::tabWidthsFor(1600, 3), std::vector<int>(3, 1600 / 3 - 16));
    // The share is 420 / 3 - 16 = 124, no more than the widest fixed tab, so the fixed widths 72,
    // 104 and 124 are used.
    EXPECT_EQ(SearchScreen::tabWidthsFor(420, 3), (std::vector<int>{72, 104, 124}));
    EXPECT_EQ(SearchScreen::tabWidthsFor(3 * 140, 3), (std::vector<int>{72, 104, 124}));
    // Three pixels wider the share is 141 - 16 = 125, the first width at which all three tabs are
    // equal. Together with the line before, this pins the exact switching point.
    EXPECT_EQ(SearchScreen::tabWidthsFor(3 * 141, 3), std::vector<int>(3, 125));
    // A single tab is not stretched over the bar: it keeps 124 even at 1600.
    EXPECT_EQ(SearchScreen::tabWidthsFor(1600, 1), std::vector<int>{124});
}

// ---- chips -------------------------------------------------------------------------------

TEST(SearchChips, SelectorTables) {
    using search::BroadcastType;
    // This selector has an entry for "all waves" at index 0, followed by the three waves.
    const search::BroadcastSelectorDefault all;
    EXPECT_EQ(all.itemLength(), 4);
    QStringList labels;
    for (int i = 0; i < 4; ++i) labels << all.labelText0(i);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("すべて"), QStringLiteral("地上"),
                                   QStringLiteral("ＢＳ"), QStringLiteral("ＣＳ")}));
    // The menu entry and the button differ for the same index: in the menu it reads すべて, on the
    // closed chip it names the filter itself.
    EXPECT_EQ(all.buttonLabelText(all.selectedIndex(BroadcastType::clear)),
              QStringLiteral("放送波"));
    // An index outside the table falls back to the first entry instead of failing, here for the
    // type and on the next line for the label.
    EXPECT_EQ(all.toBroadcastType(9), BroadcastType::clear);
    EXPECT_EQ(all.labelText0(-1), QStringLiteral("すべて"));

    // The terrestrial wave is left out on purpose: a missing key has to count as disabled, just
    // like the explicit false of the third wave.
    const std::map<BroadcastType, bool> map{{BroadcastType::bs, true}, {BroadcastType::cs, false}};
    // With false as the second argument there is no "all" entry, so the three waves start at index
    // 0. The clear type has no row of its own then and is shown as the first wave, and an index
    // past the end gives the first wave as well.
    const search::BroadcastSelectorWithEnableMap desk(map, false);
    EXPECT_EQ(desk.itemLength(), 3);
    EXPECT_EQ(desk.selectedIndex(BroadcastType::clear), 0);
    EXPECT_EQ(desk.buttonLabelText(desk.selectedIndex(BroadcastType::clear)),
              QStringLiteral("地上"));
    EXPECT_EQ(desk.toBroadcastType(0), BroadcastType::tr);
    EXPECT_EQ(desk.toBroadcastType(5), BroadcastType::tr);
    EXPECT_FALSE(desk.isEnabled(BroadcastType::tr));  // missing
    EXPECT_TRUE(desk.isEnabled(BroadcastType::bs));
    EXPECT_FALSE(desk.isEnabled(BroadcastType::cs));
    // With true the "all" entry is back, labelled with the filter's name in the menu too. It is
    // enabled although the map is empty, while the waves still need an entry of their own.
    const search::BroadcastSelectorWithEnableMap tv({}, true);
    EXPECT_EQ(tv.itemLength(), 4);
    EXPECT_EQ(tv.labelText0(0), QStringLiteral("放送波"));
    EXPECT_TRUE(tv.isEnabled(BroadcastType::clear));
    EXPECT_FALSE(tv.isEnabled(BroadcastType::bs));
}

// The genres are looked up by their number, not by their place in the table: the table has 14
// entries, yet 15 is a valid number and 12 is not.
TEST(SearchChips, GenreTexts) {
    EXPECT_EQ(search::searchGenreTable().size(), 14u);
    // -1 stands for no genre chosen, and the chip then shows its own name.
    EXPECT_EQ(search::genreButtonText(-1), QStringLiteral("ジャンル"));
    EXPECT_EQ(search::genreButtonText(3), QStringLiteral("ドラマ"));
    EXPECT_EQ(search::genreButtonText(15), QStringLiteral("その他"));
    EXPECT_EQ(search::genreButtonText(12), QString());
    QWidget host;
    // A chosen number without an entry must not look like "all": the button is blank and no entry
    // is ticked, the first one included.
    auto* chip = search::genreFilterChip(12, {}, false, &host);
    EXPECT_EQ(chip->buttonText(), QString());
    for (const auto& e : chip->entries()) EXPECT_FALSE(e.checked) << e.text.toStdString();
}

TEST(SearchChips, ChannelChipTexts) {
    // The id is a text, as in the channel maps the chips are given, so the zeros in front come
    // from the chip's formatting.
    const QVariantMap five{{QStringLiteral("channel_id"), QStringLiteral("5")},
                           {QStringLiteral("channel_name"), QStringLiteral("局")}};
    EXPECT_EQ(search::channelChipText(five), QStringLiteral("005 局"));
    // Missing parts do not fail. No id is written as 000, and in the next check a missing name
    // leaves the separating space at the end of the text.
    EXPECT_EQ(search::channelChipText({{QStringLiteral("channel_name"), QStringLiteral("局")}}),
              QStringLiteral("000 局"));
    EXPECT_EQ(search::channelChipText({{QStringLiteral("channel_id"), QStringLiteral("101")}}),
              QStringLiteral("101 "));
    QWidget host;
    std::vector<QVariantMap> chosen;
    // Without channels the menu still offers its first entry, so a filter can be taken back even
    // when the channel list is empty.
    auto* none = search::channelFilterChip(
        {}, {}, [&](const QVariantMap& m) { chosen.push_back(m); }, &host);
    EXPECT_EQ(none->buttonText(), QStringLiteral("チャンネル"));
    ASSERT_EQ(none->entries().size(), 1u);
    EXPECT_EQ(none->entries()[0].text, QStringLiteral("すべて"));
    // One channel makes two entries, the "all" entry and the channel. The callback is left empty
    // because this chip is never pressed.
    auto* one = search::channelFilterChip({five}, five, {}, &host);
    EXPECT_EQ(one->buttonText(), QStringLiteral("005 局"));
    EXPECT_EQ(one->entries().size(), 2u);
}

// Gives the chip tests a shown host window to open menus over. The record of the open menu is
// shared by the whole process, so every test has to end with it cleared.
class ChipMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.resize(800, 600);
        host.show();
        // A fatal failure in SetUp keeps the test body from running, so no menu is opened over a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Runs while the host and its chips still exist, since the fixture's members are destroyed
    // after it. The result is ignored: most tests have closed their menu already.
    void TearDown() override { (void)ui::closeActiveMenu(); }
    // Finds an entry by its object name, counted from 0 in menu order. The tests open the menu
    // first, as the entry is looked up inside the popup.
    static QAbstractButton* item(search::SearchFilterChip* chip, int i) {
        return chip->menuController()->popup()->findChild<QAbstractButton*>(
            QStringLiteral("menuItem%1").arg(i));
    }
    QWidget host;
};

// Only the satellite wave is in the map, so entry 0 is greyed, entry 1 is current and entry 2 is
// greyed as well. A greyed entry can still be pressed and closes the menu, but reports nothing;
// the current entry is reported although nothing changes.
TEST_F(ChipMenuTest, AGreyedWaveOnlyClosesTheMenuAndAnEnabledOneReportsAgain) {
    using search::BroadcastType;
    std::vector<BroadcastType> chosen;
    auto* chip = search::broadcastWaveFilterChip(
        BroadcastType::bs, [&](BroadcastType t) { chosen.push_back(t); },
        std::make_shared<search::BroadcastSelectorWithEnableMap>(
            std::map<BroadcastType, bool>{{BroadcastType::bs, true}}, false),
        false, &host);
    chip->move(20, 20);
    chip->show();
    EXPECT_EQ(chip->buttonText(), QStringLiteral("ＢＳ"));
    EXPECT_EQ(chip->entries().size(), 3u);
    EXPECT_FALSE(chip->entries()[0].enabled);
    EXPECT_TRUE(chip->entries()[1].checked);
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    ASSERT_TRUE(chip->isMenuOpen());
    EXPECT_TRUE(chip->isOpen());
    save(host, QStringLiteral("wave_menu_greyed"));
    QTest::mouseClick(item(chip, 0), Qt::LeftButton);  // 地上: greyed
    EXPECT_FALSE(chip->isMenuOpen());
    EXPECT_FALSE(chip->isOpen());
    // Checked before the second press, so that the report counted later can only come from the
    // enabled entry.
    EXPECT_TRUE(chosen.empty());
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    QTest::mouseClick(item(chip, 1), Qt::LeftButton);  // the current one, reported again
    EXPECT_EQ(chosen, std::vector<BroadcastType>{BroadcastType::bs});
    // A second press closes the menu.
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    ASSERT_TRUE(chip->isMenuOpen());
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    EXPECT_FALSE(chip->isMenuOpen());
}

// "All" has no channel map of its own. The callback is still called, with an empty map, so the
// receiver can tell "filter removed" from "menu closed without a choice".
TEST_F(ChipMenuTest, TheChannelChipsAllReportsAnEmptyMap) {
    std::vector<QVariantMap> chosen;
    auto* chip = search::channelFilterChip(
        {}, {}, [&](const QVariantMap& m) { chosen.push_back(m); }, &host);
    chip->move(20, 20);
    chip->show();
    QTest::mouseClick(chip->button(), Qt::LeftButton);
    ASSERT_TRUE(chip->isMenuOpen());
    QTest::mouseClick(item(chip, 0), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(chosen[0].isEmpty());
}

// The two chips share one selector and are opened through their controllers, not by clicks. That
// shows the exclusion comes from the shared record of the open menu and not from a press that
// lands outside the first menu.
TEST_F(ChipMenuTest, OneMenuOpenAtATimeAndBackClosesItFirst) {
    auto selector = std::make_shared<search::BroadcastSelectorDefault>();
    auto* a =
        search::broadcastWaveFilterChip(search::BroadcastType::clear, {}, selector, false, &host);
    auto* b =
        search::broadcastWaveFilterChip(search::BroadcastType::clear, {}, selector, false, &host);
    a->move(20, 20);
    b->move(300, 20);
    a->show();
    b->show();
    a->menuController()->open();
    ASSERT_TRUE(a->isMenuOpen());
    b->menuController()->open();
    // Opening the second menu closed the first; the test never closed it itself.
    EXPECT_FALSE(a->isMenuOpen());
    EXPECT_TRUE(b->isMenuOpen());
    // A's close does not clear B's registration.
    a->menuClose();
    EXPECT_TRUE(bool(ui::activeMenuSlot().current()));
    EXPECT_TRUE(ui::closeActiveMenu());
    EXPECT_FALSE(b->isMenuOpen());
    // With nothing open the call returns false. That answer is how a Back handler can tell that it
    // closed no menu.
    EXPECT_FALSE(ui::closeActiveMenu());
}

// ---- the pickers' menus (Japan days, whatever the machine's zone) ---------------------------

TEST(PickerMenus, DayTimeSlots) {
    // 23:40 in Japan: today offers 23:00 only; 00:10: all 24.
    auto late = search::dayTimeMenu(utc(2025, 3, 5, 14, 40));
    // Today and the seven days after it, 5 to 12 March. 14:40 UTC is 23:40 in Japan, so the first
    // day is still the 5th.
    ASSERT_EQ(late.size(), 8u);
    EXPECT_EQ(late[0].date, QDate(2025, 3, 5));
    // Today starts with the hour that is running, not with the next one: at 23:40 the 23:00 slot
    // is still offered, so today's list is never empty.
    EXPECT_EQ(late[0].hours, std::vector<int>{23});
    EXPECT_EQ(late[7].date, QDate(2025, 3, 12));
    EXPECT_EQ(late[1].hours.size(), 24u);
    // 15:10 UTC on the 4th is 00:10 on the 5th in Japan. A menu built on the UTC date would begin
    // a day early.
    auto early = search::dayTimeMenu(utc(2025, 3, 4, 15, 10));
    EXPECT_EQ(early[0].date, QDate(2025, 3, 5));
    EXPECT_EQ(early[0].hours.size(), 24u);
    EXPECT_EQ(early[0].hours.front(), 0);
    // 3/5  (水) at 21:00 is 5 March 21:00 in Japan.
    EXPECT_EQ(search::dateLabel(QDate(2025, 3, 5)), QStringLiteral("3/5  (水)"));
    EXPECT_EQ(search::timeLabel(9), QStringLiteral("09:00"));
    // The day and hour chosen are Japan time and come back as an instant: 21:00 less nine hours is
    // 12:00 UTC on the same date.
    EXPECT_EQ(search::combineDayTime(QDate(2025, 3, 5), 21), utc(2025, 3, 5, 12, 0));
    EXPECT_EQ(search::dayTimeAnchorText(std::nullopt), QStringLiteral("日時"));
    // The button text has one space between date and weekday, the menu's date label has two. They
    // are separate formats, so a change to one does not carry over to the other.
    EXPECT_EQ(search::dayTimeAnchorText(utc(2025, 3, 5, 12, 0)), QStringLiteral("3/5 (水) 21:00"));
    EXPECT_EQ(search::weekdayCharacter(QDate(2025, 3, 9)), QStringLiteral("日"));
    EXPECT_EQ(search::weekdayCharacter(QDate(2025, 3, 8)), QStringLiteral("土"));
}

// The menu runs from the month of the oldest recording to that of the newest, grouped by year,
// with months in Japan time. It offers the months between them too, whether or not they hold a
// recording, as it is given only the two ends.
TEST(PickerMenus, YearMonths) {
    using YM = search::YearMonths;
    std::vector<int> all(12);
    for (int i = 0; i < 12; ++i) all[std::size_t(i)] = i + 1;
    // November 2023 to February 2025: the last two months of the first year, all twelve of the
    // year between, the first two of the last.
    const std::vector<YM> expected{{2023, {11, 12}}, {2024, all}, {2025, {1, 2}}};
    const QDateTime now = utc(2026, 7, 1);
    EXPECT_EQ(search::yearMonthMenu(utc(2023, 11, 20), utc(2025, 2, 3), now), expected);
    // The same ends in the opposite order give the same menu, so callers need not sort them.
    EXPECT_EQ(search::yearMonthMenu(utc(2025, 2, 3), utc(2023, 11, 20), now), expected);
    // No recordings: the current month only.
    EXPECT_EQ(search::yearMonthMenu(std::nullopt, std::nullopt, now),
              (std::vector<YM>{{2026, {7}}}));
    // A Japan month: the last evening of February in UTC is March in Japan.
    EXPECT_EQ(search::yearMonthMenu(utc(2025, 2, 28, 16, 0), std::nullopt, utc(2025, 3, 10)),
              (std::vector<YM>{{2025, {3}}}));
    // Midnight on 1 March in Japan is 15:00 UTC on 28 February. A filter that starts a month from
    // this instant includes the recordings made early on the first day in Japan.
    EXPECT_EQ(search::firstOfJapanMonth(2025, 3), utc(2025, 2, 28, 15, 0));
    EXPECT_EQ(search::yearMonthAnchorText(std::nullopt), QStringLiteral("年月"));
    EXPECT_EQ(search::yearMonthAnchorText(QDate(2025, 3, 1)), QStringLiteral("2025/3"));
    EXPECT_EQ(search::yearLabel(2025), QStringLiteral("2025年"));
    EXPECT_EQ(search::monthLabel(3), QStringLiteral("3月"));
    // A chosen month outside the offered ones checks neither a month nor "すべて".
    QWidget host;
    // The chosen month, May 2022, lies before the oldest one offered. The button still shows it,
    // so a person can see why the list is narrowed.
    auto* outside = search::yearMonthFilterChip(utc(2023, 11, 20), utc(2025, 2, 3), {},
                                                QDate(2022, 5, 1), now, &host);
    EXPECT_EQ(outside->anchorText(), QStringLiteral("2022/5"));
    for (const auto& e : outside->entries()) {
        EXPECT_FALSE(e.checked) << e.text.toStdString();
        for (const auto& c : e.children) EXPECT_FALSE(c.checked) << c.text.toStdString();
    }
}

// ---- the channel strip -----------------------------------------------------------------------

class ChannelStripTest : public ::testing::Test {
  protected:
    // Channel i gets service 100 + i, which makes every key unique, and a logo only when i is
    // even. Tests that count decoded logos depend on that: six channels have three.
    static QList<QVariantMap> maps(int n) {
        QList<QVariantMap> out;
        for (int i = 0; i < n; ++i)
            out << QVariantMap{{QStringLiteral("network_id"), 4},
                               {QStringLiteral("ts_id"), 16625},
                               {QStringLiteral("service_id"), 100 + i},
                               {QStringLiteral("channel_id"), QString::number(100 + i)},
                               {QStringLiteral("branch_number"), 0},
                               {QStringLiteral("channel_name"), QStringLiteral("局%1").arg(i)},
                               {QStringLiteral("logo_image_base64"),
                                i % 2 == 0 ? QStringLiteral("bG9nbw==") : QString()}};
        return out;
    }
    // Builds the strip 600 wide over the fixture's scope and collects its reports in the fixture.
    // With show false the strip is never laid out, which the test of early requests needs.
    search::HorizontalChannelList& make(int n = 30, bool show = true) {
        search::HorizontalChannelList::Params p;
        p.channels = maps(n);
        p.onChannelTap = [this](const QVariantMap& m, bool) { taps << m; };
        p.onAllTap = [this] { ++allTaps; };
        list = std::make_unique<search::HorizontalChannelList>(scope, p);
        list->resize(600, search::HorizontalChannelList::kHeight);
        if (show) {
            list->show();
            // This helper returns a value, and a googletest ASSERT can only be used in a function
            // that returns void, so a failure is noted and the test goes on.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
            QCoreApplication::processEvents();
        }
        return *list;
    }
    // Selects through the provider, not by a click, so no tap is reported and the strip has to
    // react to the selection alone. Tile 0 is the "all" tile, hence the - 1: tile 20 is
    // channels[19]. The tile has to be 1 or more.
    void select(int tile) {
        scope.read(search::selectedChannelIdProvider)
            .set(search::HorizontalChannelList::keyOf(list->params().channels[tile - 1]));
    }
    // Offsets are compared only after the animated scroll has ended; during it they could be any
    // value on the way.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !list->isScrolling(); }));
    }

    // Declared before the strip, which is built on it. Members are destroyed in reverse order, so
    // the strip goes first and never outlives its scope.
    ProviderScope scope;
    std::unique_ptr<search::HorizontalChannelList> list;
    QList<QVariantMap> taps;
    int allTaps = 0;
};

// The strip moves only when the selected tile is not in full view, and then to the nearer edge: a
// tile further on ends at the right edge, one further back starts at the left.
TEST_F(ChannelStripTest, KeepsTheSelectedTileInView) {
    auto& l = make();
    // Thirty channels and the "all" tile in front of them.
    EXPECT_EQ(l.visibleCount(), 31);
    EXPECT_EQ(l.offset(), 0);
    // Tile 20 ends at the view's end, then tile 2 starts at its start.
    select(20);
    settle();
    // A tile is 100 wide and the view 600, so the offset that puts the tile's right edge on the
    // view's right edge is its start + 100 - 600.
    EXPECT_EQ(l.offset(), search::HorizontalChannelList::tileStart(20) + 100 - 600);
    select(2);
    settle();
    EXPECT_EQ(l.offset(), search::HorizontalChannelList::tileStart(2));
    // A tile in view (within half a pixel) does not move the strip.
    const int runs = l.scrollsStarted();
    select(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(l.scrollsStarted(), runs);
    // Near the end the target is held to the strip's end.
    select(30);
    settle();
    // Here the request reaches the strip's end, so the offset is compared with the largest one
    // possible and not with the tile's own position.
    EXPECT_EQ(l.offset(), l.maximumOffset());
    // Tiles drawn again (new enables, a new search) leave the strip where it is.
    auto p = l.params();
    // New parameters redraw the tiles. Were the selection brought into view at every redraw, a
    // strip moved by hand would jump back at each new search.
    p.enabledKeys = {search::HorizontalChannelList::keyOf(p.channels[0])};
    l.setParams(p);
    QCoreApplication::processEvents();
    EXPECT_EQ(l.offset(), l.maximumOffset());
    // A key no channel has: no scroll.
    const int before = l.scrollsStarted();
    // The channels made by the fixture all have network 4, so this key matches none of them.
    scope.read(search::selectedChannelIdProvider).set(ChannelKey{9, 9, 9});
    QCoreApplication::processEvents();
    EXPECT_EQ(l.scrollsStarted(), before);
}

// The tick is a counter: raising it asks for the selected tile to be brought into view, even when
// the selection has not changed. Requests that arrive before the next pass of the event loop are
// merged into one scroll.
TEST_F(ChannelStripTest, TwoTicksBeforeAFrameScrollOnce) {
    auto& l = make();
    // Nothing selected: the all tile. Scrolled away by hand, so a tick has work to do.
    const int runs = l.scrollsStarted();
    // Moves the bar directly, which does not count as a scroll started by the strip. Without this
    // the "all" tile would be in view already and the ticks would have nothing to do.
    l.horizontalScrollBar()->setValue(l.maximumOffset());
    auto p = l.params();
    p.ensureVisibleTick += 1;
    l.setParams(p);
    p.ensureVisibleTick += 1;
    l.setParams(p);
    QCoreApplication::processEvents();
    settle();
    // Two raised ticks, one scroll. Two would mean that the first animation was cut off and
    // started over.
    EXPECT_EQ(l.scrollsStarted(), runs + 1);
    // Tile 0 starts at the view's start.
    EXPECT_EQ(l.offset(), search::HorizontalChannelList::tileStart(0));
}

// A request made while there is no layout has no position to aim at. It has to be given up rather
// than kept, or the strip would jump by itself when it is shown later.
TEST_F(ChannelStripTest, ARequestBeforeTheStripIsLaidOutEndsWithoutScrolling) {
    auto& l = make(30, false);
    l.scrollToIndex(20);
    // Several passes of the event loop, so that a request which put itself off to a later pass
    // would have had time to act.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(l.scrollsStarted(), 0);
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    QCoreApplication::processEvents();
    EXPECT_EQ(l.offset(), 0);  // tile 0 is in view: the first frame moves nothing
    select(20);
    settle();
    EXPECT_GT(l.offset(), 0);
}

// Six channels with only the second enabled: tile 2 can be tapped, tiles 0 and 1 cannot. The "all"
// tile has its own flag, apart from the channel keys.
TEST_F(ChannelStripTest, TapsLogosAndDisabledTiles) {
    auto& l = make(6);
    auto p = l.params();
    p.enabledKeys = {search::HorizontalChannelList::keyOf(p.channels[1])};
    p.allEnabled = false;
    l.setParams(p);
    EXPECT_TRUE(l.tileSelected(0));  // none selected: the all tile
    EXPECT_FALSE(l.tileEnabled(0));
    EXPECT_FALSE(l.tileEnabled(1));
    EXPECT_TRUE(l.tileEnabled(2));
    // A disabled tile swallows the click: neither callback runs and the selection stays as it was.
    QTest::mouseClick(l.tile(0), Qt::LeftButton);
    QTest::mouseClick(l.tile(1), Qt::LeftButton);
    EXPECT_EQ(allTaps, 0);
    EXPECT_TRUE(taps.isEmpty());
    QTest::mouseClick(l.tile(2), Qt::LeftButton);
    QTest::mouseClick(l.tile(2), Qt::LeftButton);  // again: reported again, still selected
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[0], p.channels[1]);
    EXPECT_TRUE(l.tileSelected(2));
    // Logos are decoded once per channel, however often the tiles are drawn again.
    p.enabledKeys.clear();
    l.setParams(p);
    p.allEnabled = true;
    l.setParams(p);
    // Channels 0, 2 and 4 have a logo, so three decodes are the least possible. The tiles were
    // redrawn several times by now, which shows that the decoded pictures are kept between
    // redraws.
    EXPECT_EQ(l.logoDecodes(), 3);
    QTest::mouseClick(l.tile(0), Qt::LeftButton);
    EXPECT_EQ(allTaps, 1);
    // The "all" tile clears the selection to no value; it does not store a key of its own.
    EXPECT_FALSE(scope.read(search::selectedChannelIdProvider).value().has_value());
}

// Tiles are made only around the view, so the cost of the strip does not grow with the number of
// channels.
TEST_F(ChannelStripTest, HundredsOfChannelsMakeOnlyTheTilesInView) {
    auto& l = make(400);
    // 600 px and the half view after it make 900; at 112 a tile that touches eight or nine tiles,
    // well under the limit of twelve checked below.
    const int few = l.builtTileCount();
    EXPECT_GT(few, 0);
    EXPECT_LT(few, 12);  // 600 px and half a view: eight or nine tiles of 112
    EXPECT_NE(l.tile(0), nullptr);
    EXPECT_EQ(l.tile(300), nullptr);
    // Logos are decoded for tiles that exist, and about half of those have one. A count near 200
    // would mean that the whole list had been decoded up front.
    EXPECT_LT(l.logoDecodes(), few);  // every second channel has a logo
    select(300);
    settle();
    ASSERT_NE(l.tile(300), nullptr);
    EXPECT_EQ(l.tile(1), nullptr);
    // The limit is a little higher than at the start, since the strip now has tiles on both sides
    // of the view.
    EXPECT_LT(l.builtTileCount(), 14);
    QTest::mouseClick(l.tile(300), Qt::LeftButton);
    ASSERT_EQ(taps.size(), 1);
    // Tile numbers stay tied to the channels however few tiles exist: tile 300 is channels[299].
    EXPECT_EQ(taps[0], l.params().channels[299]);
}

// ---- the result lists and the pager -------------------------------------------------------

TEST(SearchResultListTest, TheRowsInViewFirstTheBandAfterAndNoneWhileHidden) {
    int made = 0;
    // Counts the rows as they are made, so the test can tell "none was made" from "some were made
    // and thrown away".
    const auto factory = [&made](int i, QWidget* parent) -> QWidget* {
        ++made;
        return new search::SearchPlainRow(QString::number(i), QString(), parent);
    };
    // Never shown in this test. 5000 rows are set and none is made, so a list on a hidden tab
    // costs nothing until it is opened.
    search::SearchResultList hidden(64);
    hidden.resize(400, 650);
    hidden.setRows(5000, factory);
    EXPECT_TRUE(hidden.builtRows().isEmpty());
    EXPECT_EQ(made, 0);

    search::SearchResultList list(64);
    list.resize(400, 650);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setRows(5000, factory);
    // The distance from one row's top to the next: the row height and the divider line.
    const int stride = 64 + search::SearchResultList::kDivider;
    const int h = list.viewport()->height();
    ASSERT_GT(h, 0);
    // Checked straight after setRows, without running the event loop: the rows needed to fill the
    // view are there for the first frame. The + 1 covers the row cut off at the bottom edge.
    EXPECT_EQ(list.builtRows().size(), h / stride + 1);
    ASSERT_TRUE(waitUntil([&] { return list.builtRows().size() > h / stride + 1; }));
    // The later band reaches half a view further, so the rows now fill one and a half views: (h +
    // h / 2) / stride + 1. Nothing lies above, as the list stands at its top.
    EXPECT_EQ(list.builtRows().size(), (h + h / 2) / stride + 1);
    // A step down finds its rows made; the rows above the band go.
    list.verticalScrollBar()->setValue(20 * stride);
    // The rows at the new position are made during the scroll itself, with no pass of the event
    // loop between, so no blank rows show. Rows far behind are dropped, which keeps the number of
    // widgets bounded.
    EXPECT_NE(list.rowAt(20), nullptr);
    EXPECT_EQ(list.rowAt(0), nullptr);

    // A row brought into view sits a tenth of the view from the top; the last row, or the
    // first, as near as the list's ends allow.
    struct Case {
        int row;
        int offset;
    };
    // Row 100 goes a tenth of the view below the top, so that a bit of the row before stays
    // visible: with a view of 650 the offset is 65 less than the row's own. The last row would
    // need an offset past the end and the first a negative one, so both are held to the limits.
    for (const Case& c : {Case{100, 100 * stride - qRound(h * 0.1)},
                          Case{4999, list.maximumOffset()}, Case{0, 0}}) {
        list.scrollToRow(c.row);
        ASSERT_TRUE(waitUntil([&] { return !list.isScrolling(); })) << c.row;
        EXPECT_EQ(list.offset(), c.offset) << c.row;
        EXPECT_NE(list.rowAt(c.row), nullptr) << c.row;
    }
}

// The page asked for is made at once and its neighbours in later passes, so the first picture
// waits for one page only.
TEST(SearchResultPagerTest, ThePageShownFirstItsNeighboursAfter) {
    search::SearchResultPager pager;
    pager.resize(400, 300);
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    // Five pages, starting on page 2. Its neighbours are 1 and 3; pages 0 and 4 are not made.
    pager.setPages(5, 2, [](int, QWidget* parent) { return new QWidget(parent); });
    EXPECT_EQ(pager.builtPages().size(), 1u);
    EXPECT_NE(pager.page(2), nullptr);
    ASSERT_TRUE(waitUntil([&] { return pager.builtPages().size() == 3; }));
    EXPECT_NE(pager.page(1), nullptr);
    EXPECT_NE(pager.page(3), nullptr);

    // A move reports the page it settled on once, at its end; a jump is there at once and
    // reports nothing.
    QSignalSpy settled(&pager, &search::SearchResultPager::settled);
    // Page 4 is not next to the current one and does not exist yet, so the move has to make its
    // target as well.
    pager.moveTo(4, 220);
    EXPECT_TRUE(pager.isMoving());
    EXPECT_EQ(settled.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return !pager.isMoving(); }));
    ASSERT_EQ(settled.count(), 1);
    EXPECT_EQ(settled.front().front().toInt(), 4);
    ASSERT_NE(pager.page(4), nullptr);
    // x = 0 means that the page fills the view; a page still on its way would have another
    // position.
    EXPECT_EQ(pager.page(4)->x(), 0);
    // With 0 as the second argument there is no animation: the state is final when the call
    // returns.
    pager.moveTo(0, 0);
    EXPECT_FALSE(pager.isMoving());
    EXPECT_EQ(pager.currentPage(), 0);
    ASSERT_NE(pager.page(0), nullptr);
    EXPECT_EQ(pager.page(0)->x(), 0);
    // Gives a late signal the chance to arrive before the count is checked, so a jump that reports
    // later would be caught as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(settled.count(), 1);
}

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
  public:
    // Watches from outside through an event filter, so the pager needs no counter of its own. It
    // starts at zero when created, which leaves out the paints before it.
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    // Returning false passes every event on to the widget. The count goes up before the widget
    // handles the event, so work done during or after a paint already sees the new number.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

TEST(SearchResultPagerTest, TheNeighboursAndTheReplacedPagesWaitForTheFirstFrame) {
    search::SearchResultPager pager;
    pager.resize(400, 300);
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    // Created once the window is up, so the paints of the empty pager are not counted and 0 means
    // "before the first frame with pages".
    PaintCount paints(&pager);
    // The paints seen when each page was made.
    std::map<int, int> paintsWhenMade;
    // Notes the number of paints seen at the moment a page is made. The order of making and
    // painting can then be checked from numbers, without measuring time.
    const auto factory = [&](int page, QWidget* parent) {
        paintsWhenMade[page] = paints.count;
        return new QWidget(parent);
    };
    pager.setPages(5, 2, factory);
    ASSERT_TRUE(waitUntil([&] { return pager.builtPages().size() == 3; }));
    // The current page was made inside setPages, before any paint; the neighbours needed at least
    // one paint first.
    EXPECT_EQ(paintsWhenMade.at(2), 0);
    EXPECT_GE(paintsWhenMade.at(1), 1);
    EXPECT_GE(paintsWhenMade.at(3), 1);

    // New pages: the old ones are hidden at once and deleted after the new page's frame.
    QPointer<QWidget> old = pager.page(2);
    // -1 cannot be a real count, so it shows that the page has not been deleted yet. The last
    // check then fails unless the signal has come.
    int paintsWhenDeleted = -1;
    // The signal is the only way to learn the moment of deletion; the QPointer tells only that it
    // has happened.
    QObject::connect(old, &QObject::destroyed, [&] { paintsWhenDeleted = paints.count; });
    const int before = paints.count;
    pager.setPages(4, 0, factory);
    // Still alive right after the call. Deleting a tree of widgets takes time, and doing it here
    // would hold up the frame of the new page.
    ASSERT_FALSE(old.isNull());
    EXPECT_FALSE(old->isVisible());
    EXPECT_NE(pager.page(0), nullptr);
    // Page numbers refer to the new set at once. The old widget of page 2 still exists here, but
    // the pager must not hand it out: the new set starts on page 0 and has only page 1 beside it.
    EXPECT_EQ(pager.page(2), nullptr);
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
    // At least one paint lies between the replacement and the deletion.
    EXPECT_GT(paintsWhenDeleted, before);

    // Hidden, no frame waits: the replaced pages go at once.
    pager.hide();
    // A hidden widget receives no paint event, so a deletion that waited for one would not happen
    // and the old pages would pile up. That is why the pointer is null as soon as setPages
    // returns.
    QPointer<QWidget> shown = pager.page(0);
    pager.setPages(3, 1, factory);
    EXPECT_TRUE(shown.isNull());
}

// ---- the last-updated indicator -------------------------------------------------------------

TEST(LastUpdated, Formats) {
    // Until a time is known the text is a placeholder of the same shape.
    EXPECT_EQ(search::LastUpdatedIndicator::format(std::nullopt), QStringLiteral("--:--"));
    // Japan time, whatever the machine's zone.
    EXPECT_EQ(search::LastUpdatedIndicator::format(utc(2026, 3, 5, 0, 5)), QStringLiteral("09:05"));
    EXPECT_EQ(search::LastUpdatedIndicator::format(utc(2026, 3, 5, 12, 0)),
              QStringLiteral("21:00"));
}

// The button and the preload flag drive the same spinning mark in two ways. A refresh by the
// button also blocks the button until it ends; the flag only turns the mark on and off.
TEST(LastUpdated, RefreshSpinsOnceAndThePreloadFlagStopsIt) {
    ProviderScope scope;
    int calls = 0;
    // Left unresolved to hold the update open, so the state in the middle of it can be checked
    // without timing.
    Promise<void> pending;
    search::LastUpdatedIndicator::Options o;
    o.refresh = [&] {
        ++calls;
        return pending.future();
    };
    // 00:05 UTC is 09:05 in Japan. The time shown after an update comes from this clock, not from
    // the trend data.
    o.now = [] { return utc(2026, 3, 5, 0, 5); };
    search::LastUpdatedIndicator ind(scope, std::nullopt, o);
    ind.show();
    EXPECT_EQ(ind.text(), QStringLiteral("--:--"));
    (void)ind.handleRefresh();
    EXPECT_TRUE(ind.isRefreshing());
    EXPECT_TRUE(ind.isSpinning());
    EXPECT_FALSE(ind.button()->isEnabled());
    (void)ind.handleRefresh();
    QTest::mouseClick(ind.button(), Qt::LeftButton);
    // The second call and the click both came while the first update was open, and neither started
    // another.
    EXPECT_EQ(calls, 1);
    // Ends the update. The indicator reacts in a later pass of the event loop, hence the wait that
    // follows.
    pending.resolve();
    ASSERT_TRUE(waitUntil([&] { return !ind.isRefreshing(); }));
    EXPECT_EQ(ind.text(), QStringLiteral("09:05"));
    EXPECT_FALSE(ind.isSpinning());
    // The mark ends upright instead of stopping at whatever angle it had reached.
    EXPECT_DOUBLE_EQ(ind.rotation(), 0.0);
    // A failing update leaves the time.
    search::LastUpdatedIndicator::Options f;
    f.refresh = [] {
        return makeFailedFuture<void>(std::make_exception_ptr(std::runtime_error("x")));
    };
    search::LastUpdatedIndicator failing(scope, utc(2026, 3, 5, 12, 0), f);
    (void)failing.handleRefresh();
    ASSERT_TRUE(waitUntil([&] { return !failing.isRefreshing(); }));
    EXPECT_EQ(failing.text(), QStringLiteral("21:00"));
    EXPECT_FALSE(failing.isSpinning());
    // The preload flag: false spins, true stops and shows the time.
    scope.read(search::eiPreloadedProvider).set(true);
    // Created with the flag already true, so the change to false on the next line is a real change
    // that the indicator can see.
    search::LastUpdatedIndicator pre(scope, std::nullopt, o);
    scope.read(search::eiPreloadedProvider).set(false);
    EXPECT_TRUE(pre.isSpinning());
    scope.read(search::eiPreloadedProvider).set(true);
    EXPECT_FALSE(pre.isSpinning());
    // Spinning by the flag is not an update of the indicator's own: the refresh function is not
    // called and the button is not blocked by it.
    EXPECT_FALSE(pre.isRefreshing());
    EXPECT_EQ(pre.text(), QStringLiteral("09:05"));
    // A new input is shown.
    pre.setLastUpdated(utc(2026, 3, 5, 12, 0));
    EXPECT_EQ(pre.text(), QStringLiteral("21:00"));
}

// ---- the screen ----------------------------------------------------------------------------

class SearchScreenTest : public SearchModelTest {
  protected:
    // The base class comes first, as it sets up what the screen is built on. The launcher is
    // replaced before any screen exists, so no test can open a real browser.
    void SetUp() override {
        SearchModelTest::SetUp();
        ui::setUrlLauncher(&launcher);
    }
    void TearDown() override {
        // The screen is built on the scope of the base fixture, so it has to be gone before the
        // base tears that down.
        screen.reset();
        // The launcher is a member of this fixture while the registration is global. Left in
        // place, it would point to a destroyed object in the next test.
        ui::setUrlLauncher(nullptr);
        SearchModelTest::TearDown();
    }

    // Opens a new screen in place of any earlier one, which is destroyed: a reference from an
    // earlier call must not be used afterwards. The fixed clock makes "today" the same in every
    // run, and the refresh is finished at once without touching the network.
    SearchScreen& openScreen(bool connected = true, QSize size = {1600, 1000}) {
        SearchScreen::Params p;
        p.tunerUrl = connected ? QStringLiteral("http://127.0.0.1:8000") : QString();
        p.isConnected = connected;
        p.now = [] { return kNow; };
        p.refreshExternalInformation = [] { return makeReadyFuture(); };
        screen = std::make_unique<SearchScreen>(*scope, p);
        screen->resize(size);
        screen->show();
        // Keyboard focus needs an active window, and the history, the cancel button and the back
        // button all follow the focus of the field.
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        QCoreApplication::processEvents();
        waitIdle();
        return *screen;
    }
    // The events before the wait let queued work start, or the model could look idle too early.
    // The events after it let the widgets take over the results before a test reads them.
    void waitIdle() {
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return screen->model().idle(); }, std::chrono::seconds(15)));
        QCoreApplication::processEvents();
    }
    // Takes the focus first, as a person would, then replaces the text. It does not start a
    // search.
    void type(const QString& text) {
        screen->field()->setFocus();
        QCoreApplication::processEvents();
        screen->field()->clear();
        // Japanese arrives through the input method, committed a character at a time.
        for (const QChar c : text) {
            // Only ASCII can be sent as key presses. The loop goes by UTF-16 units, so the texts
            // used here have to stay within the basic plane; others would be committed in halves.
            if (c.unicode() < 0x80) {
                QTest::keyClicks(screen->field(), QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(screen->field(), &commit);
            }
        }
    }
    // For tests that need the finished result. A test that looks at a running search has to type
    // and press Return itself.
    void submit(const QString& text) {
        type(text);
        QTest::keyClick(screen->field(), Qt::Key_Return);
        waitIdle();
    }
    // Writes the state that the real trend update would write, so the screen sees the change the
    // same way.
    void setTrends(const QVariantList& rows) {
        scope->read(externalInformationProvider).set({{QStringLiteral("items"), rows}});
    }
    // One word with hits in the filled database, one without and one with characters that need
    // encoding. Their ages and volumes also give the detail texts: 25 minutes shows as 20, and
    // 99999999 as 9999 of the smaller unit.
    QVariantList someTrends() {
        return {trendRow(QStringLiteral("ニュース"), kNow.addSecs(-25 * 60), 120000),
                trendRow(QStringLiteral("存在しない話題"), kNow.addSecs(-2 * 3600), 10000),
                trendRow(QStringLiteral("C++"), kNow.addSecs(-9 * 60), 99999999)};
    }
    // Visibility is judged relative to the given widget, so the result does not depend on whether
    // the window itself is on screen. Rows kept hidden are left out.
    static QList<search::SearchPlainRow*> rowsOf(QWidget* w, const char* name) {
        QList<search::SearchPlainRow*> out;
        for (auto* r : w->findChildren<search::SearchPlainRow*>(QString::fromUtf8(name)))
            if (r->isVisibleTo(w)) out << r;
        return out;
    }

    RecordingLauncher launcher;
    std::unique_ptr<SearchScreen> screen;
};

// Follows one session from the empty screen to the results: the tabs without counts, then the
// first search, then what each tab lists.
TEST_F(SearchScreenTest, OpensWithTheFieldAndTheTabsOfTheFirstSearch) {
    fill();
    setTrends(someTrends());
    SearchScreen& s = openScreen();
    ASSERT_NE(s.field(), nullptr);
    EXPECT_EQ(s.field()->placeholderText(), QStringLiteral("何をお探しですか？"));
    EXPECT_EQ(s.title(), nullptr);
    EXPECT_EQ(s.tabLabels(), (QStringList{QStringLiteral("番組"), QStringLiteral("録画番組"),
                                          QStringLiteral("HOT WORD")}));
    // No keyword: no counts.
    EXPECT_EQ(s.tabCounts(), (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(s.resultArea()->isVisible());
    EXPECT_TRUE(s.showBackButton());
    EXPECT_FALSE(s.showCancel());
    // The tabs: a 3 px underline; the pointer over a tab marks it until it leaves.
    EXPECT_EQ(s.tabBar()->underlineHeight(), 3);
    // The pointer is imitated by events sent straight to the tab, so the test does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(s.tabBar()->tab(1), &enter);
    EXPECT_EQ(s.tabBar()->hoveredIndex(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(s.tabBar()->tab(1), &leave);
    EXPECT_EQ(s.tabBar()->hoveredIndex(), -1);

    auto& onAir = scope->read(onAirEventProvider);
    // The number of database reads so far. Comparing it after the search shows whether drawing the
    // channel rows read anything more.
    const int asked = onAir.queries();
    submit(QStringLiteral("ニュース"));
    const auto& m = s.model();
    EXPECT_EQ(m.keyword(), QStringLiteral("ニュース"));
    ASSERT_GT(m.programmeCount(), 0u);
    ASSERT_GT(m.recordedCount(), 0u);
    // The first two counts follow the model. The third is the trend words that contain the
    // keyword: only one of the three does.
    EXPECT_EQ(s.tabCounts(), (QStringList{SearchScreen::countText(m.programmeCount(), true),
                                          SearchScreen::countText(m.recordedCount(), true),
                                          QStringLiteral("(1)")}));
    EXPECT_EQ(s.tabBar()->suffix(0), s.tabCounts()[0]);
    // The show-all page first: its rows are the channel hits and then the guide hits.
    EXPECT_TRUE(m.showAllPage());
    EXPECT_EQ(s.pager()->count(), m.pageCount());
    EXPECT_EQ(s.pager()->currentPage(), 0);
    search::SearchResultList* list = s.currentPageList();
    ASSERT_NE(list, nullptr);
    const auto page = m.pageContents(0);
    EXPECT_EQ(list->count(), int(page.channels.size() + page.items.size()));
    EXPECT_FALSE(list->builtRows().isEmpty());
    // The programmes on air on the page's channels were read with the results, off the loop:
    // making the channel rows asked the database nothing.
    ASSERT_FALSE(page.channels.empty());
    EXPECT_EQ(onAir.queries(), asked);
    // Only the current page and its neighbour exist.
    EXPECT_LE(s.pager()->builtPages().size(), 2u);
    save(s, QStringLiteral("show_all_desktop"));

    // The recorded tab lists the recorded hits.
    QTest::mouseClick(s.tabBar()->tab(1), Qt::LeftButton);
    // The programme, recorded and trend tabs are 0, 1 and 2.
    EXPECT_EQ(s.pages()->currentIndex(), 1);
    EXPECT_EQ(s.recordedList()->count(), int(m.recordedCount()));
    QCoreApplication::processEvents();
    // The recorded rows are the recordings' own rows.
    int shown = 0;
    // Counts rows that are shown, not only made, so a list with hidden rows would fail.
    for (auto* r : s.recordedList()->findChildren<search::ContentRowTile*>())
        shown += r->isVisibleTo(s.recordedList());
    EXPECT_GT(shown, 0);
    save(s, QStringLiteral("recorded_desktop"));
}

// Page 0 is the show-all page and each page after it belongs to a channel, so a test of a channel
// page needs at least two pages.
TEST_F(SearchScreenTest, AChannelTapPagesAndTheTimelineFindsItsRow) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("ニュース"));
    auto& m = s.model();
    ASSERT_GE(m.pageCount(), 2);
    // Asks the model which channel has the first page after the show-all page, as this depends on
    // the hits.
    const auto key = *m.keyAtPage(1);
    m.channelChosen(key);
    // The model changed and the pager followed without being called by the test.
    EXPECT_TRUE(s.pager()->isMoving());
    ASSERT_TRUE(waitUntil([&] { return !s.pager()->isMoving(); }));
    EXPECT_EQ(m.currentPage(), 1);
    EXPECT_EQ(m.selectedChannel(), key);
    save(s, QStringLiteral("channel_page_desktop"));

    // A time later than every row: the last row.
    search::SearchResultList* list = s.currentPageList();
    ASSERT_NE(list, nullptr);
    // Thirty days ahead is later than every row, and the target is then the last row rather than
    // none.
    const auto target = m.timelineTarget(kNow.addDays(30));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(int(*target), list->count() - 1);
    s.scrollToTimeline(kNow.addDays(30));
    EXPECT_TRUE(waitUntil([&] { return !list->isScrolling(); }));
    // Compared through the list's own target rule, since the last row cannot be brought near the
    // top.
    EXPECT_EQ(list->offset(), list->targetOffsetFor(list->count() - 1));

    // With the pager off screen the jump does nothing.
    m.allChosen();
    ASSERT_TRUE(waitUntil([&] { return !s.pager()->isMoving(); }));
    search::SearchResultList* all = s.currentPageList();
    ASSERT_NE(all, nullptr);
    // The list must be long enough to scroll and stand at its top. Otherwise the check that
    // nothing moves would pass without proving anything.
    ASSERT_GT(all->maximumOffset(), 0);
    ASSERT_EQ(all->offset(), 0);
    s.tabController()->animateTo(SearchScreen::kRecordedTab);
    QCoreApplication::processEvents();
    // On another tab the list of the show-all page is detached. A jump made now would move a list
    // nobody sees and surprise the person on returning.
    ASSERT_FALSE(all->isAttached());
    s.scrollToTimeline(kNow.addDays(30));
    EXPECT_FALSE(all->isScrolling());
    EXPECT_EQ(all->offset(), 0);
}

// A run covers the results instead of hiding them: the area is never hidden (no show of its
// whole tree at the end of every run), nothing under the cover takes the pointer, and the
// results show again when the run ends.
TEST_F(SearchScreenTest, ARunCoversTheResultsAndNeverHidesThem) {
    fill();
    SearchScreen& s = openScreen();
    auto* cover = s.findChild<QWidget*>(QStringLiteral("searchResultCover"));
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(s.resultsShown());

    // Watches both widgets during the run and notes the facts when they happen, as the cover may
    // be gone again before the test could look.
    struct Watch : QObject {
        QWidget* area;
        QWidget* cover;
        int areaHidden = 0;
        bool coverSeen = false, coverOnArea = false, coverOnTop = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            // Any hide of the area counts, however short; the state at the end would not show it.
            if (o == area && e->type() == QEvent::Hide) ++areaHidden;
            if (o == cover && e->type() == QEvent::Show) {
                coverSeen = true;
                coverOnArea = cover->geometry() == area->geometry();
                const QPoint mid = area->geometry().center();
                // childAt gives the topmost child at a point, the one that would receive a click
                // there. If the cover were below the area, the answer would be something inside
                // the area.
                coverOnTop = cover->parentWidget()->childAt(mid) == cover;
            }
            return false;
        }
    } watch;
    watch.area = s.resultArea();
    watch.cover = cover;
    s.resultArea()->installEventFilter(&watch);
    cover->installEventFilter(&watch);

    type(QStringLiteral("ニュース"));
    QTest::keyClick(s.field(), Qt::Key_Return);
    // Return was pressed without waiting, so the run is still open here.
    EXPECT_TRUE(s.model().isSearching());
    waitIdle();

    EXPECT_TRUE(watch.coverSeen);
    EXPECT_TRUE(watch.coverOnArea);
    EXPECT_TRUE(watch.coverOnTop);
    EXPECT_EQ(watch.areaHidden, 0);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(s.resultsShown());
    EXPECT_GT(s.model().programmeCount(), 0U);
    // The cover follows the area when the window changes.
    s.resize(1200, 900);
    QCoreApplication::processEvents();
    // The cover is hidden at this moment and still has to follow, or the next run would cover only
    // the old area.
    EXPECT_EQ(cover->geometry(), s.resultArea()->geometry());
    s.resultArea()->removeEventFilter(&watch);
}

// The word has hits in the guide but none in the recordings or the trend words, so two tabs are
// dimmed. Dimmed is only a look: the tab can still be opened and shows an empty list.
TEST_F(SearchScreenTest, ADimmedTabStaysSelectable) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("珍品探訪"));
    ASSERT_EQ(s.model().recordedCount(), 0u);
    EXPECT_EQ(s.tabEnables(), (std::vector<bool>{true, false, false}));
    EXPECT_DOUBLE_EQ(s.tabBar()->tab(1)->opacity(), 0.4);
    QTest::mouseClick(s.tabBar()->tab(1), Qt::LeftButton);
    EXPECT_EQ(s.tabController()->index(), 1);
    EXPECT_EQ(s.pages()->currentIndex(), 1);
    EXPECT_EQ(s.recordedList()->count(), 0);
}

TEST_F(SearchScreenTest, WithoutATunerOnlyTheLatestTab) {
    setTrends(someTrends());
    SearchScreen& s = openScreen(false);
    // Without a tuner there is nothing to search, so a title takes the place of the field.
    EXPECT_EQ(s.field(), nullptr);
    ASSERT_NE(s.title(), nullptr);
    EXPECT_EQ(s.title()->text(), QStringLiteral("HOT WORD"));
    EXPECT_EQ(s.tabLabels(), QStringList{QStringLiteral("最新")});
    // The single tab keeps its fixed 124 in a window of 1600.
    EXPECT_EQ(s.tabBar()->tabRect(0).width(), 124);
    EXPECT_EQ(s.pages()->count(), 1);
    // All three words are listed, as there is no keyword to narrow them.
    EXPECT_EQ(s.hotWordList()->count(), 3);
    save(s, QStringLiteral("hot_words_no_tuner"));
    // The words are watched: a refresh redraws them; none left dims the tab.
    setTrends({trendRow(QStringLiteral("天気"), kNow, 20000)});
    ASSERT_TRUE(waitUntil([&] { return s.hotWordList()->count() == 1; }));
    EXPECT_EQ(s.tabEnables(), std::vector<bool>{true});
    setTrends({});
    ASSERT_TRUE(waitUntil([&] { return s.hotWordList()->count() == 0; }));
    EXPECT_EQ(s.tabEnables(), std::vector<bool>{false});
}

TEST_F(SearchScreenTest, TheHistoryShowsWhileTheFieldHasTheFocus) {
    fill();
    auto& db = store::DatabaseService::instance();
    // Twelve entries, two more than the list shows, so that a deletion has something to bring in.
    for (int i = 0; i < 12; ++i) db.addSearchKeyword(QStringLiteral("履歴%1").arg(i));
    SearchScreen& s = openScreen();
    EXPECT_FALSE(s.historyList()->isVisible());
    type(QStringLiteral("ニュ"));
    EXPECT_TRUE(s.showCancel());
    // "キャンセル" grows in and fades in with the focus.
    auto* cancel = s.findChild<QPushButton*>(QStringLiteral("searchCancel"));
    ASSERT_NE(cancel, nullptr);
    QWidget* slot = cancel->parentWidget();
    // The button sits in a slot whose width is animated. Full width is reached when the slot is at
    // least as wide as the button wants to be.
    ASSERT_TRUE(waitUntil([&] { return slot->width() >= cancel->sizeHint().width(); }));
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(slot->graphicsEffect());
    // The effect has to stay in place for the later check, which reads the same one again after
    // the fade out.
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fade->opacity() == 1.0; }));
    EXPECT_FALSE(s.showBackButton());
    EXPECT_TRUE(s.historyList()->isVisible());
    const QStringList before = s.historyList()->keywords();
    EXPECT_EQ(before.size(), 10);
    save(s, QStringLiteral("typing_history_desktop"));
    // A delete brings the eleventh; the field keeps the focus.
    auto crosses = s.historyList()->findChildren<QAbstractButton*>(QStringLiteral("historyDelete"));
    ASSERT_EQ(crosses.size(), 10);
    QTest::mouseClick(crosses.front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.historyList()->keywords() != before; }));
    const QStringList after = s.historyList()->keywords();
    EXPECT_EQ(after.size(), 10);
    EXPECT_FALSE(after.contains(before.front()));
    int fresh = 0;
    // Counts the entries that were not there before: exactly one means that the next older keyword
    // moved up and the other nine stayed.
    for (const QString& k : after) fresh += before.contains(k) ? 0 : 1;
    EXPECT_EQ(fresh, 1);
    // The list is shown only while the field has the focus. A cross that took the focus would
    // close the list after each deletion.
    EXPECT_TRUE(s.field()->hasFocus());

    // A tap on an entry searches it and takes the focus from the field.
    auto entries =
        s.historyList()->findChildren<search::SearchPlainRow*>(QStringLiteral("historyEntry"));
    ASSERT_FALSE(entries.isEmpty());
    const QString keyword = entries.front()->title();
    QTest::mouseClick(entries.front(), Qt::LeftButton);
    // Waits for the keyword as well as for idle, as the model could still be idle from before the
    // tap.
    ASSERT_TRUE(waitUntil([&] { return s.model().keyword() == keyword && s.model().idle(); }));
    ASSERT_TRUE(waitUntil([&] { return !s.field()->hasFocus(); }));
    EXPECT_FALSE(s.historyList()->isVisible());
    EXPECT_TRUE(s.showBackButton());
    // Both animations have to finish: the slot gives its room back and the button is fully
    // transparent.
    ASSERT_TRUE(waitUntil([&] { return slot->width() == 0 && fade->opacity() == 0.0; }));

    // "すべてを消す" leaves no list at all.
    type(QStringLiteral("x"));
    auto* clearAll = s.historyList()->findChild<QPushButton*>(QStringLiteral("historyClearAll"));
    ASSERT_NE(clearAll, nullptr);
    QTest::mouseClick(clearAll, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.model().searchHistory().empty(); }));
    QCoreApplication::processEvents();
    // An empty history hides the whole list, even though the clear button was pressed in it a
    // moment ago.
    EXPECT_FALSE(s.historyList()->isVisible());
}

// The field's text and the searched keyword are separate. Clearing sets both to empty, while
// cancelling throws away what was typed and goes back to the keyword searched last.
TEST_F(SearchScreenTest, ClearActsOnPressAndCancelSearchesTheKeywordAgain) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("ニュース"));
    // Moves the focus off the field, to check the clear button in the state without typing.
    s.setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.showClearInField());
    EXPECT_TRUE(s.clearButton()->isVisible());
    EXPECT_EQ(s.clearButton()->cursor().shape(), Qt::PointingHandCursor);
    // Only the press is sent; the release comes after the checks. A button that acts on release
    // would leave the text in place here.
    QTest::mousePress(s.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(s.field()->text().isEmpty());
    waitIdle();
    EXPECT_TRUE(s.model().keyword().isEmpty());
    QTest::mouseRelease(s.clearButton(), Qt::LeftButton);

    type(QStringLiteral("ドラマ"));
    EXPECT_TRUE(s.showCancel());
    s.onCancel();
    waitIdle();
    EXPECT_FALSE(s.field()->hasFocus());
    // "ドラマ" was typed but never submitted. The keyword searched last is the empty one from the
    // clearing, and that is what remains.
    EXPECT_TRUE(s.model().keyword().isEmpty());
}

TEST_F(SearchScreenTest, ATrendWordWithoutHitsOpensTheWebSearch) {
    fill();
    setTrends(someTrends());
    SearchScreen& s = openScreen();
    QTest::mouseClick(s.tabBar()->tab(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    const auto rows = rowsOf(s.hotWordList(), "hotWordRow");
    // The clicks and checks below go by position, so the number of rows is settled first.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->detail(), QStringLiteral("20分前 検索数 12万+件"));
    EXPECT_EQ(rows[2]->detail(), QStringLiteral("0分前 検索数 9999万+件"));
    save(s, QStringLiteral("hot_words_desktop"));

    // The second word has no hits in the database, so the tap goes straight to the web.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !launcher.urls.isEmpty(); }));
    const QUrl url = launcher.urls.front();
    EXPECT_EQ(url.host(), QStringLiteral("www.google.com"));
    EXPECT_EQ(url.path(), QStringLiteral("/search"));
    EXPECT_EQ(
        url.query(QUrl::FullyEncoded),
        QStringLiteral("q=%E5%AD%98%E5%9C%A8%E3%81%97%E3%81%AA%E3%81%84%E8%A9%B1%E9%A1%8C&hl=ja"));
    // No question was asked: a choice between programmes and the web makes sense only when there
    // are programmes.
    EXPECT_EQ(ui::topDialog(&s), nullptr);
    // "C++" reaches the web search as it is.
    launcher.urls.clear();
    (void)s.hotWordTapped(QStringLiteral("C++"));
    // The launch follows the count of hits, which runs in the background, so the test has to wait
    // for the address.
    ASSERT_TRUE(waitUntil([&] { return !launcher.urls.isEmpty(); }));
    EXPECT_TRUE(launcher.urls.front().toEncoded().contains("q=C%2B%2B&hl=ja"));
    // A row without a text (bad trend data) searches nothing and asks nothing.
    launcher.urls.clear();
    // The future is kept here because nothing visible will happen. Waiting for its end shows that
    // the tap is over and not just late.
    const Future<void> blank = s.hotWordTapped(QStringLiteral(" "));
    ASSERT_TRUE(waitUntil([&] { return blank.isFinished(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::topDialog(&s), nullptr);
    EXPECT_TRUE(launcher.urls.isEmpty());
    // A failing launcher changes nothing; a blank text opens nothing.
    launcher.result = false;
    launcher.urls.clear();
    EXPECT_FALSE(search::openGoogleSearchExternal(QStringLiteral("  ")));
    EXPECT_TRUE(launcher.urls.isEmpty());
    // The address was fine, but the launcher refused it, and the refusal is passed on to the
    // caller.
    EXPECT_FALSE(search::openGoogleSearchExternal(QStringLiteral("a")));
}

TEST_F(SearchScreenTest, ATrendWordWithHitsAsksProgrammeOrWeb) {
    fill();
    setTrends(someTrends());
    SearchScreen& s = openScreen();
    // The tap counts its hits beside a run of the screen, which it never ends.
    type(QStringLiteral("天気"));
    // The search is left running on purpose. A tap that used the model's own search would replace
    // this run and its keyword.
    QTest::keyClick(s.field(), Qt::Key_Return);
    ASSERT_TRUE(s.model().isSearching());
    (void)s.hotWordTapped(QStringLiteral("ニュース"));
    ASSERT_TRUE(waitUntil([&] { return ui::topDialog(&s) != nullptr; }));
    waitIdle();
    // The screen's run ended with its own keyword and results, although the hits of another word
    // were counted meanwhile.
    EXPECT_EQ(s.model().keyword(), QStringLiteral("天気"));
    EXPECT_GT(s.model().programmeCount(), 0u);
    // Goes to the trend tab first, so that the later change to the programme tab is the dialog's
    // doing.
    s.tabController()->animateTo(2);
    // "番組検索": the programme tab and a search of the word, which the history keeps.
    ui::DialogOverlay* dialog = ui::topDialog(&s);
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("choiceMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("ニュース が見つかりました。"));
    // The whole window is saved, since the dialog lies over it and not inside the screen's own
    // layout.
    save(*s.window(), QStringLiteral("choice_dialog_desktop"));
    auto* program = dialog->findChild<QAbstractButton*>(QStringLiteral("choiceProgram"));
    ASSERT_NE(program, nullptr);
    QTest::mouseClick(program, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.model().keyword() == QStringLiteral("ニュース"); }));
    waitIdle();
    EXPECT_EQ(s.tabController()->index(), SearchScreen::kProgrammeTab);
    EXPECT_TRUE(launcher.urls.isEmpty());
    // The newest keyword stands first, so the word chosen in the dialog was stored like a typed
    // one.
    EXPECT_EQ(s.model().searchHistory().front().keyword, QStringLiteral("ニュース"));

    // "Web検索" opens the web search.
    (void)s.hotWordTapped(QStringLiteral("ニュース"));
    ASSERT_TRUE(waitUntil([&] { return ui::topDialog(&s) != nullptr; }));
    auto* web = ui::topDialog(&s)->findChild<QAbstractButton*>(QStringLiteral("choiceWeb"));
    ASSERT_NE(web, nullptr);
    QTest::mouseClick(web, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !launcher.urls.isEmpty(); }));
    EXPECT_TRUE(launcher.urls.front().toEncoded().endsWith("&hl=ja"));

    // A click outside closes it without an answer.
    launcher.urls.clear();
    (void)s.hotWordTapped(QStringLiteral("ニュース"));
    ASSERT_TRUE(waitUntil([&] { return ui::topDialog(&s) != nullptr; }));
    // The dialog may delete itself when it closes; the QPointer then becomes null instead of
    // pointing to freed memory.
    QPointer<ui::DialogOverlay> open = ui::topDialog(&s);
    // The overlay covers the window, so a point in its corner is outside the panel and counts as a
    // click beside the dialog.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return open.isNull() || open->isClosing(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(launcher.urls.isEmpty());
}

TEST_F(SearchScreenTest, TheResultViewFollowsTheModelsChannelLists) {
    fill();
    SearchScreen& s = openScreen();
    // Taken before the providers change. The model keeps the lists it was given, so they stay in
    // step with the results on screen.
    const auto lists = s.model().allChannels();
    ASSERT_FALSE(lists.isEmpty());
    // New lists in the providers: drawing the screen again reads nothing of them.
    setLists({QList<QVariantMap>{}, QList<QVariantMap>{}, QList<QVariantMap>{}});
    s.resize(1200, 900);
    // Changing tabs, resizing and typing each make the screen draw again, and each would be a
    // chance to pick up the new, empty lists.
    s.tabController()->animateTo(1);
    s.tabController()->animateTo(0);
    type(QStringLiteral("a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(s.model().allChannels(), lists);
}

TEST_F(SearchScreenTest, TheChipRowsFilterAndBackClosesAMenuFirst) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("ニュース"));
    auto* genre = s.chipRow(0)->findChild<search::SearchFilterChip*>(QStringLiteral("genreChip"));
    ASSERT_NE(genre, nullptr);
    EXPECT_EQ(genre->buttonText(), QStringLiteral("ジャンル"));
    QTest::mouseClick(genre->button(), Qt::LeftButton);
    ASSERT_TRUE(genre->isMenuOpen());
    save(s, QStringLiteral("chip_menu_desktop"));
    // Entry 0 is "all", so entry 1 is the genre with number 0.
    auto* news =
        genre->menuController()->popup()->findChild<QAbstractButton*>(QStringLiteral("menuItem1"));
    ASSERT_NE(news, nullptr);
    QTest::mouseClick(news, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.model().epgGenre() == 0; }));
    waitIdle();
    // Looked up again after the run instead of through the old pointer, so the check holds even
    // when the row of chips was built anew.
    genre = s.chipRow(0)->findChild<search::SearchFilterChip*>(QStringLiteral("genreChip"));
    EXPECT_EQ(genre->buttonText(), QStringLiteral("ニュース／報道"));

    // The wave chip registers its menu: Back closes it, then leaves.
    auto* wave = s.chipRow(0)->findChild<search::SearchFilterChip*>(QStringLiteral("waveChip"));
    ASSERT_NE(wave, nullptr);
    QTest::mouseClick(wave->button(), Qt::LeftButton);
    ASSERT_TRUE(wave->isMenuOpen());
    // Escape goes to the screen, not to the menu, and the screen closes the menu first.
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(wave->isMenuOpen());
    // False means that there was no menu left to close; the key before had used up the only one.
    EXPECT_FALSE(s.handleBack());

    // The recorded tab's chips: all four waves.
    s.tabController()->animateTo(1);
    auto* contentWave =
        s.chipRow(1)->findChild<search::SearchFilterChip*>(QStringLiteral("waveChip"));
    ASSERT_NE(contentWave, nullptr);
    EXPECT_EQ(contentWave->buttonText(), QStringLiteral("放送波"));
    // The recordings use the selector with the "all" entry, so there are four entries.
    EXPECT_EQ(contentWave->entries().size(), 4u);
    EXPECT_EQ(s.chipArea()->currentIndex(), 1);
}

TEST_F(SearchScreenTest, ThePickersOpenTheirSubmenusAndChoose) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("ニュース"));
    // The day-time chip: eight days, today from the current Japan hour (12:00) on.
    auto* day = s.chipRow(0)->findChild<search::SearchPickerChip*>(QStringLiteral("dayTimeChip"));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->anchorText(), QStringLiteral("日時"));
    ASSERT_EQ(day->entries().size(), 8u);
    // Today starts at the current hour, 12:00 in Japan, which leaves 24 - 12 = 12 slots.
    EXPECT_EQ(day->entries()[0].children.size(), 12u);
    EXPECT_EQ(day->entries()[0].text, QStringLiteral("12/21  (月)"));
    QTest::mouseClick(day->button(), Qt::LeftButton);
    ASSERT_TRUE(day->isMenuOpen());
    // Entry 1 is tomorrow, the first day with all 24 hours.
    auto* first =
        day->menuController()->popup()->findChild<QAbstractButton*>(QStringLiteral("pickerItem1"));
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_NE(day->submenuController(), nullptr);
    ASSERT_TRUE(day->submenuController()->isOpen());
    // The panel is as wide as its dates, not held to the anchor.
    EXPECT_GT(day->menuController()->popup()->width(), day->button()->width());
    save(s, QStringLiteral("picker_submenu_desktop"));
    // The whole day is listed from 0, so entry 21 is the 21:00 slot.
    auto* slot = day->submenuController()->popup()->findChild<QAbstractButton*>(
        QStringLiteral("pickerSubItem21"));
    ASSERT_NE(slot, nullptr);
    QTest::mouseClick(slot, Qt::LeftButton);
    EXPECT_FALSE(day->isMenuOpen());
    waitIdle();
    day = s.chipRow(0)->findChild<search::SearchPickerChip*>(QStringLiteral("dayTimeChip"));
    // The button does not keep the chosen time: this picker jumps within the results and sets no
    // filter.
    EXPECT_EQ(day->anchorText(), QStringLiteral("日時"));

    // The year-month chip: the recordings' months; a month filters them.
    s.tabController()->animateTo(1);
    auto* ym = s.chipRow(1)->findChild<search::SearchPickerChip*>(QStringLiteral("yearMonthChip"));
    ASSERT_NE(ym, nullptr);
    EXPECT_EQ(ym->anchorText(), QStringLiteral("年月"));
    ASSERT_GE(ym->entries().size(), 2u);
    EXPECT_TRUE(ym->entries()[0].checked);
    // A reference into the chip's own entries, so it is used only before the month is chosen and
    // the chip changes.
    const auto& year = ym->entries().back();
    ASSERT_FALSE(year.children.empty());
    QTest::mouseClick(ym->button(), Qt::LeftButton);
    ASSERT_TRUE(ym->isMenuOpen());
    // The "all" entry comes first and the years follow, so the last entry is the newest year, and
    // its last child the newest month.
    ym->openSubmenu(int(ym->entries().size()) - 1);
    auto* month = ym->submenuController()->popup()->findChild<QAbstractButton*>(
        QStringLiteral("pickerSubItem%1").arg(year.children.size() - 1));
    ASSERT_NE(month, nullptr);
    QTest::mouseClick(month, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.model().contentYearMonth().has_value(); }));
    waitIdle();
    // A month is held as the date of its first day.
    EXPECT_EQ(*s.model().contentYearMonth(), QDate(2026, 12, 1));
    ym = s.chipRow(1)->findChild<search::SearchPickerChip*>(QStringLiteral("yearMonthChip"));
    EXPECT_EQ(ym->anchorText(), QStringLiteral("2026/12"));
    // It registers its menu: Escape closes it before the screen.
    QTest::mouseClick(ym->button(), Qt::LeftButton);
    ASSERT_TRUE(ym->isMenuOpen());
    EXPECT_TRUE(s.handleBack());
    EXPECT_FALSE(ym->isMenuOpen());
}

// Suggestions take the place of the tabs when nothing at all was found. With a filter set the
// empty result may be due to the filter, and hiding the tabs would also hide the chip that takes
// it back.
TEST_F(SearchScreenTest, NothingFoundShowsTheSuggestionsUnlessAFilterIsSet) {
    fill();
    SearchScreen& s = openScreen();
    submit(QStringLiteral("該当なしの言葉"));
    ASSERT_TRUE(s.model().allResultsEmpty());
    // The suggestions arrive some time after the search has ended, so both the area and its
    // buttons are waited for.
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return s.suggestionArea()->isVisible() &&
                   !s.suggestionArea()->findChildren<search::ChoicePillButton*>().isEmpty();
        },
        std::chrono::seconds(15)));
    EXPECT_FALSE(s.tabBar()->isVisible());
    save(s, QStringLiteral("suggestions_desktop"));
    // With a genre filter the tabs stay, so the filter can be changed back.
    s.model().setContentGenre(3);
    waitIdle();
    ASSERT_TRUE(s.model().allResultsEmpty());
    EXPECT_FALSE(s.suggestionArea()->isVisible());
    EXPECT_TRUE(s.tabBar()->isVisible());
}

TEST_F(SearchScreenTest, BackAndAStandbyTunerLeaveTheScreen) {
    fill();
    // A connected state to start from, so that standby is a change later on.
    scope->read(krConnectionStateProvider).set(KrConnectionState::connectLan);
    // A switch for the whole process, set back at the end of the test so that later tests have
    // their animations.
    Navigator::setAnimationsEnabled(false);
    QWidget win;
    win.resize(1200, 800);
    auto* nav = new Navigator(&win);
    nav->resize(1200, 800);
    win.show();
    // An empty page below the search screen. Two routes then mean that the screen is open, and one
    // that it has left.
    nav->push(new QWidget);
    SearchScreen::Params p;
    p.tunerUrl = QStringLiteral("http://127.0.0.1:8000");
    p.isConnected = true;
    p.now = [] { return kNow; };
    p.refreshExternalInformation = [] { return makeReadyFuture(); };
    // Pushed to a navigator instead of using openScreen, because leaving can only be seen with a
    // page to go back to.
    auto* first = new SearchScreen(*scope, p);
    nav->push(first);
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == first && first->model().idle(); }));
    // An open chip menu: Back closes it and stays; then Back leaves.
    auto* wave =
        first->chipRow(0)->findChild<search::SearchFilterChip*>(QStringLiteral("waveChip"));
    ASSERT_NE(wave, nullptr);
    wave->menuController()->open();
    ASSERT_TRUE(wave->isMenuOpen());
    EXPECT_TRUE(first->handleBack());
    EXPECT_FALSE(wave->isMenuOpen());
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->routes().size(), 2);
    // No menu is open now, so the call returns false and the screen leaves; nothing else in the
    // test takes it off the stack.
    EXPECT_FALSE(first->handleBack());
    ASSERT_TRUE(waitUntil([&] { return nav->routes().size() == 1; }));
    auto* second = new SearchScreen(*scope, p);
    nav->push(second);
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == second && second->model().idle(); }));
    // The tuner going to standby closes it.
    scope->read(krConnectionStateProvider).set(KrConnectionState::standby);
    // Nobody pressed Back this time: the change of the connection state alone took the screen
    // away.
    ASSERT_TRUE(waitUntil([&] { return nav->routes().size() == 1; }));
    Navigator::setAnimationsEnabled(true);
}

TEST_F(SearchScreenTest, TheIndicatorShowsOnTheTrendTab) {
    setTrends(someTrends());
    // 00:05 UTC would show as 09:05. The check below finds 12:00 instead, the fixed current time
    // in Japan, because the screen's preload replaced this value.
    scope->read(hotWordLastUpdatedProvider).set(utc(2026, 12, 21, 0, 5));
    SearchScreen& s = openScreen(false);
    EXPECT_TRUE(s.indicator()->isVisible());
    // The screen's preload found the words there: the time of that moment.
    EXPECT_EQ(s.indicator()->text(), QStringLiteral("12:00"));
    // Without a tuner there are no results to filter, so the chip row is missing and not just
    // hidden.
    EXPECT_EQ(s.chipRow(0), nullptr);

    // An update that fails, or throws before it starts: the spin stops, the button is back,
    // the time stays and the reason is logged.
    using Refresh = std::function<Future<void>()>;
    // An update can fail in two ways: through the future it returns, or by throwing before there
    // is a future. The second must be caught at the call itself, or the button would stay blocked.
    const std::vector<std::pair<const char*, Refresh>> failures{
        {"a failed update",
         [] {
             return makeFailedFuture<void>(std::make_exception_ptr(std::runtime_error("gone")));
         }},
        {"an update that throws", []() -> Future<void> { throw std::runtime_error("gone"); }}};
    for (const auto& [name, refresh] : failures) {
        search::LastUpdatedIndicator ind(*scope, utc(2026, 3, 5, 12, 0), {refresh, {}});
        (void)ind.handleRefresh();
        ASSERT_TRUE(waitUntil([&] { return !ind.isRefreshing(); })) << name;
        EXPECT_FALSE(ind.isSpinning()) << name;
        EXPECT_TRUE(ind.button()->isEnabled()) << name;
        EXPECT_EQ(ind.text(), QStringLiteral("21:00")) << name;
    }
    // The log names the reason, as the indicator shows nothing but the old time.
    EXPECT_TRUE(appLog().contains("search: the trend words could not be updated: gone"));

    // With a tuner it sits on the trend tab; on another tab its turning pauses.
    SearchScreen& c = openScreen(true);
    c.tabController()->animateTo(SearchScreen::kHotWordTab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(c.indicator()->isVisible());
    // Turns the spin on through the preload flag, so it lasts until the flag is set again and no
    // update has to be held open.
    scope->read(search::eiPreloadedProvider).set(false);
    EXPECT_TRUE(c.indicator()->isSpinning());
    EXPECT_FALSE(c.indicator()->isSpinPaused());
    c.tabController()->animateTo(SearchScreen::kProgrammeTab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.indicator()->isVisible());
    // The spin is paused, not ended: an animation out of sight would only cost drawing time, and
    // it goes on when the tab is shown again.
    EXPECT_TRUE(c.indicator()->isSpinPaused());
    c.tabController()->animateTo(SearchScreen::kHotWordTab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.indicator()->isSpinPaused());
    scope->read(search::eiPreloadedProvider).set(true);
    EXPECT_FALSE(c.indicator()->isSpinning());
}

TEST_F(SearchScreenTest, NarrowWindowTabsAndShots) {
    fill();
    setTrends(someTrends());
    // Narrow, but still wide enough for equal tabs; the later resize to 420 goes below the limit.
    SearchScreen& s = openScreen(true, {700, 1000});
    submit(QStringLiteral("ニュース"));
    // Takes the focus from the field, so that the picture shows the results and not the history.
    s.setFocus();
    QCoreApplication::processEvents();
    // 700 / 3 - 16 = 217: equal shares.
    EXPECT_EQ(s.tabBar()->tabRect(0).width(), 217);
    save(s, QStringLiteral("show_all_narrow"));
    s.resize(420, 1000);
    QCoreApplication::processEvents();
    // 420 / 3 - 16 = 124 is no longer enough for equal shares, so the three fixed widths apply, as
    // in the test of the width rule.
    EXPECT_EQ(s.tabBar()->tabRect(0).width(), 72);
    EXPECT_EQ(s.tabBar()->tabRect(1).width(), 104);
    EXPECT_EQ(s.tabBar()->tabRect(2).width(), 124);
    s.resize(700, 1000);
    type(QStringLiteral("ドラ"));
    save(s, QStringLiteral("typing_narrow"));

    // The other pictures at 700 wide: a channel's page, a chip menu, a picker's submenu, the
    // recorded and the trend tabs.
    s.setFocus();
    QCoreApplication::processEvents();
    auto& m = s.model();
    ASSERT_GE(m.pageCount(), 2);
    m.channelChosen(*m.keyAtPage(1));
    ASSERT_TRUE(waitUntil([&] { return !s.pager()->isMoving(); }));
    save(s, QStringLiteral("channel_page_narrow"));
    auto* genre = s.chipRow(0)->findChild<search::SearchFilterChip*>(QStringLiteral("genreChip"));
    ASSERT_NE(genre, nullptr);
    QTest::mouseClick(genre->button(), Qt::LeftButton);
    ASSERT_TRUE(genre->isMenuOpen());
    save(s, QStringLiteral("chip_menu_narrow"));
    // Closed before the next picker is opened, so that its picture shows one menu only.
    genre->menuClose();
    auto* day = s.chipRow(0)->findChild<search::SearchPickerChip*>(QStringLiteral("dayTimeChip"));
    ASSERT_NE(day, nullptr);
    QTest::mouseClick(day->button(), Qt::LeftButton);
    auto* date =
        day->menuController()->popup()->findChild<QAbstractButton*>(QStringLiteral("pickerItem1"));
    ASSERT_NE(date, nullptr);
    QTest::mouseClick(date, Qt::LeftButton);
    ASSERT_NE(day->submenuController(), nullptr);
    ASSERT_TRUE(day->submenuController()->isOpen());
    save(s, QStringLiteral("picker_submenu_narrow"));
    // Closes the picker and its submenu; an open menu would otherwise be in the way of the click
    // on the tab.
    day->menuClose();
    QTest::mouseClick(s.tabBar()->tab(1), Qt::LeftButton);
    save(s, QStringLiteral("recorded_narrow"));
    QTest::mouseClick(s.tabBar()->tab(2), Qt::LeftButton);
    save(s, QStringLiteral("hot_words_narrow"));
}

}  // namespace
}  // namespace korvane::test
