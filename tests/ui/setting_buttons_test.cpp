// The settings rows as a person uses them: a next-view row opens its page under its route
// (or "/setup_root") and reports the page's return; a disabled row, or one with nothing to
// open, does not react; a toggle asks for the opposite value; a check row reacts to its
// callback whatever its enabled flag.

#include "ui/setting_buttons.h"
#include "app/navigation/navigator.h"
#include "ui/setting_list.h"
#include "ui_test_util.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

// GoogleTest finds PrintTo through the namespace of its argument, so it has to sit where QString
// does, also when Qt is built inside a namespace. With it, failed comparisons show readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A navigator in a window, with a first page that holds the rows under test.
struct RowHost {
    // Builds the window, the navigator and a first page with an empty list. That page is route
    // number one, so the tests count from 1: one opened page makes 2. Animations are switched off
    // so that a push or pop has no transition to wait for.
    explicit RowHost(QSize size = {800, 600}) {
        Navigator::setAnimationsEnabled(false);
        window = test::makeWindow(size.width(), size.height());
        nav = new Navigator(window.get());
        nav->resize(size);
        nav->show();
        auto* page = new QWidget;
        list = new SettingList(page);
        list->resize(size);
        nav->push(page, {QStringLiteral("/"), {}});
        test::settle();
    }
    // Returns the row with its concrete type, so a test can create it, add it and keep using its
    // own methods in one expression.
    template <class R>
    R* add(R* row) {
        list->add(row);
        // The list is already visible, and Qt does not show a child that is added to a visible
        // parent by itself.
        row->show();
        test::settle();
        return row;
    }
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it is valid as long as the host.
    Navigator* nav = nullptr;
    SettingList* list = nullptr;
};

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
}

// The table pairs what a row is given with whether it reacts. Reacting is checked in four ways
// that must agree: pressable state, focus policy, callbacks run and routes opened.
TEST(SettingNextViewButton, ARowReactsOnlyWhenEnabledWithSomethingToOpen) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        const char* name;
        bool enabled;
        bool page;
        bool tap;
        bool reacts;
    };
    const Case cases[] = {
        {"page", true, true, false, true},
        {"tap", true, false, true, true},
        {"page and tap: the page", true, true, true, true},
        {"disabled with a page", false, true, false, false},
        {"disabled with a tap", false, false, true, false},
        {"neither page nor tap", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowHost host;
        int built = 0, tapped = 0;
        SettingNextView next;
        // The builder is set only for cases with a page; left unset, it tells the row that there
        // is nothing to open.
        if (c.page)
            next.pageBuilder = [&] {
                ++built;
                return new QWidget;
            };
        if (c.tap) next.onTap = [&] { ++tapped; };
        SettingRowOptions options;
        options.enabled = c.enabled;
        auto* row = host.add(new SettingNextViewButton(QStringLiteral("行"), next, options));
        EXPECT_EQ(row->isPressable(), c.reacts);
        EXPECT_EQ(row->focusPolicy() != Qt::NoFocus, c.reacts);
        click(row);
        row->press();  // as the remote's OK would, where it could reach the row
        test::settle();
        // The row is triggered twice, by the click and by press(), and each reaction runs one
        // callback, so the sum is 2 or 0. With both a page and a tap, built is 2 and tapped stays
        // 0, as the page wins.
        EXPECT_EQ(built + tapped, c.reacts ? 2 : 0);
        if (c.page && c.tap) {
            EXPECT_EQ(tapped, 0);
        }
        // Two openings on top of the first page make 3 routes; a tap alone leaves 1.
        EXPECT_EQ(host.nav->routes().size(), c.reacts && c.page ? 3 : 1);
    }
}

// The recorded events show the order as well as the choice of callback: beforeOpen, then the
// builder, then one callback after the pop.
TEST(SettingNextViewButton, TheDefaultRouteIsSetupRootAndOnlyTheResultCallbackRuns) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        const char* name;
        std::optional<RouteSettings> route;
        bool result;
        bool back;
        QString expectedName;
    };
    const Case cases[] = {
        {"no route settings, both callbacks", std::nullopt, true, true, "/setup_root"},
        {"own route, only the return callback", RouteSettings{"/setting_app", {}}, false, true,
         "/setting_app"},
        {"only the result callback", std::nullopt, true, false, "/setup_root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowHost host;
        QStringList events;
        SettingNextView next;
        next.pageBuilder = [&] {
            events << "build";
            return new QWidget;
        };
        next.routeSettings = c.route;
        next.beforeOpen = [&] {
            // The route count is written into the event, so "before 1" proves that the new page
            // was not yet on the stack when this ran.
            events << QStringLiteral("before %1").arg(host.nav->routes().size());
        };
        if (c.back) next.onReturn = [&] { events << "return"; };
        if (c.result)
            next.onResult = [&](const QVariant& v) { events << "result " + v.toString(); };
        auto* row = host.add(new SettingNextViewButton(QStringLiteral("行"), next));
        click(row);
        ASSERT_EQ(host.nav->routes().size(), 2);
        EXPECT_EQ(host.nav->top()->settings().name, c.expectedName);
        // The popped value travels to onResult as a QVariant, which the expected text "result 値"
        // confirms.
        host.nav->pop(QStringLiteral("値"));
        test::settle();
        QStringList expected{"before 1", "build"};
        // When both callbacks are set, as in the first case, only the result one may appear; the
        // return callback runs when no result callback was given.
        expected << (c.result ? QStringLiteral("result 値") : QStringLiteral("return"));
        EXPECT_EQ(events, expected);
    }
}

// The flag and the callback are varied independently; the result follows the callback column
// alone, for clicks and for keyboard focus alike.
TEST(SettingCheckButton, ItReactsToItsCallbackWhateverItsEnabledFlag) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        const char* name;
        bool enabled;
        bool callback;
        bool reacts;
    };
    const Case cases[] = {
        {"enabled with a callback", true, true, true},
        {"disabled with a callback", false, true, true},
        {"enabled without a callback", true, false, false},
        {"disabled without a callback", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowHost host;
        int taps = 0;
        SettingCheck check;
        if (c.callback) check.onTap = [&] { ++taps; };
        SettingRowOptions options;
        options.enabled = c.enabled;
        auto* row = host.add(new SettingCheckButton(QStringLiteral("選択肢"), check, options));
        click(row);
        EXPECT_EQ(taps, c.reacts ? 1 : 0);
        EXPECT_EQ(row->focusPolicy() != Qt::NoFocus, c.reacts);
    }
}

TEST(SettingRows, TheFamilyDrawnInItsStates) {
    for (const AppEnv env : {EditionScope::desktop(), EditionScope::tv()}) {
        // Declared before the host, so the rows are built under the edition being drawn, and
        // renewed on each pass.
        EditionScope e(env);
        const QSize size = env.isTv ? QSize(1920, 1080) : QSize(810, 640);
        RowHost host(size);
        SettingNextView open;
        // An empty callback is enough to make the rows count as having something to open, so they
        // are drawn in their active state.
        open.onTap = [] {};
        SettingRowOptions value;
        value.valueText = QStringLiteral("オン");
        host.add(new SettingNextViewButton(QStringLiteral("利用データの送信"), open, value));
        SettingRowOptions coloured;
        coloured.valueText = QStringLiteral("残り5時間");
        coloured.valueTextColor = defaultTheme().colorScheme.error;
        auto* focused = host.add(
            new SettingNextViewButton(QStringLiteral("お使いの端末を登録"), open, coloured));
        SettingRowOptions disabled;
        disabled.enabled = false;
        disabled.valueText = QStringLiteral("未登録");
        host.add(new SettingNextViewButton(QStringLiteral("チューナー設定"), open, disabled));
        SettingRowOptions caption;
        caption.caption = QStringLiteral("キャプション");
        host.add(new SettingNextViewButton(QStringLiteral("キャプション付きの行"), open, caption));
        host.add(new SettingMultiLineTitleNextViewButton(QStringLiteral("二行の行"),
                                                         QStringLiteral("説明の二行目"), open));
        host.add(
            new SettingToggleButton(QStringLiteral("利用データを送信する"), true, [](bool) {}));
        SettingCheck on;
        on.checked = true;
        on.onTap = [] {};
        auto* checked = host.add(new SettingCheckButton(QStringLiteral("選ばれた"), on));
        SettingCheck off;
        off.onTap = [] {};
        off.description = QStringLiteral("選ばれていない");
        // This row differs from the checked one in mark, description and availability, so equal
        // check rectangles below show that none of these moves the mark.
        off.available = false;
        auto* unchecked = host.add(new SettingCheckButton(QStringLiteral("選べない"), off));
        // Added last to take up the spare height, so the rows keep their own height, which is
        // measured below.
        host.list->addStretch();
        // Focus is given once all rows exist, so that the picture shows one focused row among
        // unfocused ones.
        focused->setFocus();
        test::settle();
        // An unchecked row keeps the mark's place.
        EXPECT_EQ(checked->checkRect(), unchecked->checkRect());
        EXPECT_EQ(focused->height(), env.isTv ? 98 : 64);
        test::saveShot(host.window.get(),
                       QStringLiteral("setting_rows_") + (env.isTv ? "tv" : "desktop"));
    }
}

TEST(SettingToggleButton, APressOnTheRowOrItsSwitchAsksForTheOppositeValue) {
    EditionScope e(EditionScope::desktop());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QList<bool> asked;
    // Declared ahead of its construction because the callback captures the variable by reference
    // and uses the row when a press arrives.
    SettingToggleButton* row = nullptr;
    row = new SettingToggleButton(QStringLiteral("利用データを送信する"), true, [&](bool v) {
        asked.append(v);
        // Storing the value is what makes the next request differ: the row starts at true, so the
        // first press asks for false, and the second, on the switch, asks for true.
        row->setValue(v);
    });
    layout->addWidget(row);
    window.resize(400, 100);
    window.show();
    // A point near the left edge tests the row itself; the next click aims at the switch.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->switchRect().center());
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    EXPECT_EQ(row->height(), 64);
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);

    // Both targets are tried again after disabling, and the list must still hold the two earlier
    // requests.
    row->setRowEnabled(false);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->switchRect().center());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
}

// Nothing disables this row explicitly; the empty callback alone does it.
TEST(SettingToggleButton, WithoutACallbackTheRowDoesNotReact) {
    EditionScope e(EditionScope::desktop());
    SettingToggleButton row(QStringLiteral("x"), false, {});
    EXPECT_FALSE(row.isEnabled());
}

TEST(SettingButtonStyle, ColoursByState) {
    EXPECT_EQ(settingButtonColors(true, true).background, QColor(0x43, 0x45, 0x4A));
    EXPECT_EQ(settingButtonColors(false, true).background, QColor(0x41, 0x41, 0x46));
    EXPECT_EQ(settingButtonColors(false, false).background, QColor(0x20, 0x21, 0x22));
    // A false third argument, which the other calls leave out, turns the background fully
    // transparent, so only its alpha is compared.
    EXPECT_EQ(settingButtonColors(false, false, false).background.alpha(), 0);
    EXPECT_EQ(settingButtonColors(false, false).foreground, QColor(0xEC, 0xED, 0xEE));
}

}  // namespace
