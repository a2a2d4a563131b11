#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/navigator_host.h"
#include "ui/size_ratio.h"
#include "ui/ui_env.h"
#include "ui_test_util.h"

#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

TEST(SizeRatio, DesktopIsOneAtEveryWidth) {
    EditionScope e(EditionScope::desktop());
    for (double w : {320.0, 1024.0, 1366.0, 1920.0, 3840.0}) {
        EXPECT_DOUBLE_EQ(sizeRatio(w), 1.0) << w;
    }
    EXPECT_EQ(showRatio(), 1);
    EXPECT_DOUBLE_EQ(exRatio(), 1.0);
}

TEST(SizeRatio, TvScalesFromTheDesignWidthRoundedToTwoDecimals) {
    EditionScope e(EditionScope::tv());
    struct Case {
        double width;
        double ratio;
    };
    for (const Case& c :
         {Case{1366, 0.71}, Case{3840, 2.0}, Case{1920, 1.0}, Case{1280, 0.67}, Case{960, 0.5}}) {
        EXPECT_DOUBLE_EQ(sizeRatio(c.width), c.ratio) << c.width;
    }
    EXPECT_EQ(showRatio(), 2);
    EXPECT_DOUBLE_EQ(exRatio(), 2.0);
}

TEST(SizeRatio, NeitherFlagIsOne) {
    EditionScope e(EditionScope::neither());
    EXPECT_DOUBLE_EQ(sizeRatio(3840), 1.0);
}

TEST(WidthRatio, BelowFourHundredAndTwoScalesDown) {
    struct Case {
        double width;
        bool tv;
        double ratio;
    };
    for (const Case& c : {Case{380, false, 380.0 / 402.0}, Case{500, false, 1.0},
                          Case{402, false, 1.0}, Case{401, false, 401.0 / 402.0},
                          Case{1366, true, 1366.0 / 1920.0}, Case{3840, true, 2.0}}) {
        EXPECT_DOUBLE_EQ(widthRatio(QSizeF(c.width, 700), c.tv), c.ratio)
            << c.width << " tv " << c.tv;
    }
}

TEST(SizedCommonButton, WidthFollowsTheWindow) {
    EditionScope e(EditionScope::desktop());
    struct Case {
        int window;
        int width;
    };
    for (const Case& c : {Case{400, 352}, Case{510, 462}, Case{511, 480}, Case{1280, 480}}) {
        EXPECT_DOUBLE_EQ(sizedButtonDesignWidth(c.window, std::nullopt, AppEnv{false, true}),
                         c.width)
            << c.window;
        auto win = test::makeWindow(c.window, 300);
        auto* layout = new QVBoxLayout(win.get());
        CommonButton* b = sizedCommonButton(win.get(), "OK", [] {});
        layout->addWidget(b);
        QApplication::processEvents();
        EXPECT_EQ(b->designSize(), QSize(c.width, 46)) << c.window;
        EXPECT_EQ(b->width(), std::min(c.width, c.window - 2 * layout->contentsMargins().left()))
            << c.window;
    }
}

TEST(CommonButton, SizePerEdition) {
    struct Case {
        AppEnv env;
        int window;
        std::optional<double> maxWidth;
        QSize size;
    };
    const std::vector<Case> cases = {
        {EditionScope::desktop(), 1280, std::nullopt, {480, 46}},
        {EditionScope::desktop(), 1280, 348.0, {348, 46}},
        {EditionScope::tv(), 1920, std::nullopt, {480, 72}},
        {EditionScope::tv(), 3840, std::nullopt, {960, 144}},
        {EditionScope::tv(), 1366, 404.0, {287, 51}},
        {EditionScope::neither(), 800, std::nullopt, {354, 46}},
    };
    for (const Case& c : cases) {
        EditionScope e(c.env);
        auto win = test::makeWindow(c.window, 400);
        CommonButtonOptions o;
        o.constraintMaxWidth = c.maxWidth;
        CommonButton* b = commonButton(
            win.get(), "x", [] {}, o);
        EXPECT_EQ(b->designSize(), c.size) << c.window << " tv " << c.env.isTv;
    }
}

TEST(CommonButton, ColoursPerStateOnTheDesktop) {
    const ThemeData& t = defaultTheme();
    const AppEnv desk{false, true};
    const QColor clear(0, 0, 0, 0);
    const QColor black = t.colorScheme.surface;
    const QColor white = MyAppTheme::colorBTWhite(t);
    const QColor primary = t.colorScheme.primary;
    const QColor error = t.colorScheme.error;
    const QColor yellow = QColor::fromRgba(0xFFDBDB46);
    struct Case {
        CommonButtonState state;
        bool outlined;
        ButtonColors idle;
        ButtonColors hovered;
    };
    const std::vector<Case> cases = {
        {CommonButtonState::cancel,
         false,
         {clear, QColor::fromRgba(0xFFECEDEE), clear},
         {QColor::fromRgba(0xFF414146), QColor::fromRgba(0xFFECEDEE), clear}},
        {CommonButtonState::prior,
         false,
         {primary, black, clear},
         {QColor::fromRgba(0xFFD1C7FF), black, clear}},
        {CommonButtonState::prior,
         true,
         {clear, white, primary},
         {QColor::fromRgba(0xFFD1C7FF), black, primary}},
        {CommonButtonState::normal,
         false,
         {clear, primary, primary},
         {QColor::fromRgba(0xFF202122), primary, primary}},
        {CommonButtonState::alert,
         false,
         {error, white, clear},
         {QColor::fromRgba(0xFFFF7D86), white, clear}},
        {CommonButtonState::control,
         false,
         {QColor::fromRgba(0xFF2D2E2F), white, clear},
         {QColor::fromRgba(0xFF414146), white, clear}},
        {CommonButtonState::dazovare,
         false,
         {yellow, black, clear},
         {QColor::fromRgba(0xFFFFFF70), black, clear}},
        {CommonButtonState::dazovare,
         true,
         {clear, yellow, yellow},
         {QColor::fromRgba(0xFF414146), yellow, yellow}},
    };
    for (const Case& c : cases) {
        CommonButtonOptions o;
        o.state = c.state;
        o.outlined = c.outlined;
        o.forcedOutlined = c.outlined;
        EXPECT_EQ(resolveCommonButtonColors(t, o, {}, desk), c.idle)
            << int(c.state) << " " << c.outlined;
        EXPECT_EQ(resolveCommonButtonColors(t, o, {true, false}, desk), c.hovered)
            << int(c.state) << " " << c.outlined;
    }
}

TEST(CommonButton, InvalidPriorIsHalfAlphaWithoutBorderAndDoesNothing) {
    EditionScope e(EditionScope::desktop());
    const ThemeData& t = defaultTheme();
    CommonButtonOptions o;
    o.state = CommonButtonState::prior;
    o.isValid = false;
    const ButtonColors c = resolveCommonButtonColors(t, o, {true, true}, AppEnv{false, true});
    EXPECT_EQ(c.background, withAlphaFactor(t.colorScheme.primary, 0.5));
    EXPECT_EQ(c.text, withAlphaFactor(t.colorScheme.surface, 0.5));
    EXPECT_EQ(c.border.alpha(), 0);

    auto win = test::makeWindow(600, 200);
    int presses = 0;
    CommonButton* b = commonButton(
        win.get(), "無効", [&] { ++presses; }, o);
    b->setGeometry(10, 10, 300, 46);
    b->show();
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(presses, 0);
}

TEST(CommonButton, TvFocusTakesTheAccentFillAndSurfaceText) {
    const ThemeData& t = defaultTheme();
    const AppEnv tv{true, false};
    CommonButtonOptions o;
    o.state = CommonButtonState::alert;
    o.outlined = true;
    const ButtonColors idle = resolveCommonButtonColors(t, o, {}, tv);
    EXPECT_EQ(idle.background.alpha(), 0);
    EXPECT_EQ(idle.text, t.colorScheme.error);
    EXPECT_EQ(idle.border, t.colorScheme.error);
    const ButtonColors focused = resolveCommonButtonColors(t, o, {false, true}, tv);
    EXPECT_EQ(focused.background, t.colorScheme.error);
    EXPECT_EQ(focused.text, t.colorScheme.surface);
    // Without the option, the TV edition's default state is normal.
    EXPECT_EQ(effectiveButtonState({}, tv), CommonButtonState::normal);
    EXPECT_EQ(effectiveButtonState({}, AppEnv{false, true}), CommonButtonState::prior);
}

TEST(CommonButton, NeitherFlagDropsTheOutlineUnlessForced) {
    const AppEnv neither{false, false};
    CommonButtonOptions o;
    o.outlined = true;
    EXPECT_FALSE(effectiveOutlined(o, neither));
    o.forcedOutlined = true;
    EXPECT_TRUE(effectiveOutlined(o, neither));
    CommonButtonOptions plain;
    plain.outlined = true;
    EXPECT_TRUE(effectiveOutlined(plain, AppEnv{false, true}));
}

TEST(CommonButton, EnterAndClickPress) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(600, 200);
    int presses = 0;
    CommonButton* b = commonButton(win.get(), "更新する", [&] { ++presses; });
    b->setGeometry(10, 10, 300, 46);
    b->show();
    QTest::mouseClick(b, Qt::LeftButton);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
    test::waitUntil([&] { return presses == 2; });
    EXPECT_EQ(presses, 2);
}

class FakeNavigator final : public QWidget, public NavigatorHost {
  public:
    int pops = 0;
    int depth = 1;
    bool canPop() const override { return depth > 1; }
    void pop() override {
        ++pops;
        --depth;
    }
    bool isRootNavigator() const override { return true; }
};

TEST(CommonBackButton, PopsTheNearestNavigatorOnlyWhenItCan) {
    registerThemeFonts();
    FakeNavigator nav;
    auto* back = new CommonBackButton({}, &nav);
    nav.resize(200, 100);
    nav.show();
    EXPECT_EQ(back->size(), QSize(40, 40));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(nav.pops, 0);  // the first route stays
    nav.depth = 2;
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(nav.pops, 1);
    int own = 0;
    auto* custom = new CommonBackButton([&] { ++own; }, &nav);
    nav.depth = 2;
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(nav.pops, 1);
}

TEST(ButtonScreenshots, EveryStateIdleAndHovered) {
    EditionScope e(EditionScope::desktop());
    auto win = test::makeWindow(560, 520);
    auto* col = new QVBoxLayout(win.get());
    const std::vector<std::pair<CommonButtonState, QString>> states = {
        {CommonButtonState::cancel, "キャンセル"}, {CommonButtonState::prior, "OK"},
        {CommonButtonState::normal, "詳細を見る"}, {CommonButtonState::alert, "削除する"},
        {CommonButtonState::control, "閉じる"},    {CommonButtonState::dazovare, "ポイントを確認"}};
    for (const auto& [state, label] : states) {
        auto* row = new QHBoxLayout;
        CommonButtonOptions o;
        o.state = state;
        o.constraintMaxWidth = 250;
        row->addWidget(commonButton(
            win.get(), label, [] {}, o));
        CommonButtonOptions outlined = o;
        outlined.outlined = true;
        row->addWidget(commonButton(
            win.get(), label, [] {}, outlined));
        col->addLayout(row);
    }
    auto* minis = new QHBoxLayout;
    minis->addWidget(commonButtonMini1(win.get(), "もっと見る", [] {}));
    minis->addWidget(new CommonBackButton({}, win.get()));
    minis->addStretch();
    col->addLayout(minis);
    test::saveShot(win.get(), "buttons_desktop");
}

}  // namespace
