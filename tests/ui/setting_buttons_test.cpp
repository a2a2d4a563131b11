// The settings toggle row as a person uses it: a press asks for the opposite value; a
// disabled row, or one without a change callback, does nothing; the row is the focus stop.

#include "ui/setting_buttons.h"
#include "ui_test_util.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

TEST(SettingToggleButton, APressOnTheRowOrItsSwitchAsksForTheOppositeValue) {
    EditionScope e(EditionScope::desktop());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QList<bool> asked;
    SettingToggleButton* row = nullptr;
    row = new SettingToggleButton(QStringLiteral("利用データを送信する"), true, [&](bool v) {
        asked.append(v);
        row->setValue(v);
    });
    layout->addWidget(row);
    window.resize(400, 100);
    window.show();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->switchRect().center());
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    EXPECT_EQ(row->height(), 64);
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);

    row->setRowEnabled(false);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->switchRect().center());
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
}

TEST(SettingToggleButton, WithoutACallbackTheRowDoesNotReact) {
    EditionScope e(EditionScope::desktop());
    SettingToggleButton row(QStringLiteral("x"), false, {});
    EXPECT_FALSE(row.isEnabled());
}

TEST(SettingButtonStyle, ColoursByState) {
    EXPECT_EQ(settingButtonColors(true, true).background, QColor(0x43, 0x45, 0x4A));
    EXPECT_EQ(settingButtonColors(false, true).background, QColor(0x41, 0x41, 0x46));
    EXPECT_EQ(settingButtonColors(false, false).background, QColor(0x20, 0x21, 0x22));
    EXPECT_EQ(settingButtonColors(false, false, false).background.alpha(), 0);
    EXPECT_EQ(settingButtonColors(false, false).foreground, QColor(0xEC, 0xED, 0xEE));
}

}  // namespace
