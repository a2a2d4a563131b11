#include "ui/common_button.h"
#include "ui/custom_tab_bar.h"
#include "ui/menu_anchor.h"
#include "ui/popup_menu.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"
#include "ui_test_util.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace korvane;
using namespace korvane::ui;
using test::EditionScope;

namespace {

void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

void hover(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &enter);
}

void focus(QWidget* w) {
    w->window()->activateWindow();
    w->setFocus(Qt::TabFocusReason);
    test::waitUntil([w] { return w->hasFocus(); }, std::chrono::milliseconds(500));
}

QWidget* faceText(const QString& text) {
    TextLook look;
    look.font = styleFont(defaultTheme().textTheme.bodyMedium, 14, 500);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    auto* t = new TextView(text, look, holder);
    t->setSingleLine(true);
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(t);
    return holder;
}

// One picture of every kit button in each state it can be put in: each button is grabbed on
// its own (only one widget holds the focus at a time) and laid into a grid.
class Gallery {
  public:
    explicit Gallery(QWidget* window) : _window(window) {}

    // Places a fresh button made by `make` in the window, puts it into the state `prepare`
    // sets and keeps a picture of it for the next cell of the current row.
    void cell(const std::function<QWidget*(QWidget* parent)>& make,
              const std::function<void(QWidget*)>& prepare = {}) {
        QWidget* w = make(_window);
        w->move(10, 10);
        w->show();
        settle();
        if (prepare) prepare(w);
        test::spin(std::chrono::milliseconds(200));
        settle();
        _rows.back().push_back(w->grab().toImage());
        w->hide();
        w->deleteLater();
        settle();
    }
    void newRow() { _rows.emplace_back(); }

    [[nodiscard]] QImage image() const {
        int width = 0;
        int height = 0;
        for (const auto& row : _rows) {
            int w = kGap;
            int h = 0;
            for (const QImage& i : row) {
                w += i.width() + kGap;
                h = std::max(h, i.height());
            }
            width = std::max(width, w);
            height += h + kGap;
        }
        QImage out(width, height + kGap, QImage::Format_ARGB32);
        out.fill(QColor(0x30, 0x30, 0x30));
        QPainter p(&out);
        int y = kGap;
        for (const auto& row : _rows) {
            int x = kGap;
            int h = 0;
            for (const QImage& i : row) {
                p.drawImage(x, y, i);
                x += i.width() + kGap;
                h = std::max(h, i.height());
            }
            y += h + kGap;
        }
        return out;
    }

  private:
    static constexpr int kGap = 12;
    QWidget* _window;
    std::vector<std::vector<QImage>> _rows;
};

// Each kit button idle, hovered, focused and disabled, saved as `name`, to compare by eye
// after a change to what they share.
void saveKitButtonStates(const QString& name) {
    registerThemeFonts();
    auto win = test::makeWindow(1280, 400);
    Gallery g(win.get());
    const std::vector<std::function<void(QWidget*)>> states = {{}, hover, focus};

    for (CommonButtonState s : {CommonButtonState::prior, CommonButtonState::normal,
                                CommonButtonState::cancel, CommonButtonState::alert}) {
        g.newRow();
        for (const auto& state : states) {
            g.cell(
                [s](QWidget* parent) {
                    CommonButtonOptions o;
                    o.state = s;
                    o.outlined = s == CommonButtonState::normal;
                    o.constraintMaxWidth = 180;
                    return commonButton(parent, "OK", [] {}, o);
                },
                state);
        }
        g.cell([s](QWidget* parent) {
            CommonButtonOptions o;
            o.state = s;
            o.isValid = false;
            o.constraintMaxWidth = 180;
            return commonButton(parent, "OK", [] {}, o);
        });
    }

    g.newRow();
    for (const auto& state : states)
        g.cell([](QWidget* parent) { return commonButtonMini1(parent, "もっと見る", [] {}); },
               state);
    g.cell([](QWidget* parent) { return commonButtonMini1(parent, "もっと見る", nullptr); });
    for (const auto& state : states)
        g.cell([](QWidget* parent) { return new CommonBackButton({}, parent); }, state);

    g.newRow();
    for (bool border : {false, true}) {
        for (const auto& state : states)
            g.cell(
                [border](QWidget* parent) {
                    return new TvStyledButton("録画する",
                                              commonTvButtonStyle({}, QSizeF(200, 56), border),
                                              [] {}, parent);
                },
                state);
    }

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                return new MenuItemButton(faceText("地上"),
                                          defaultMenuItemStyle(defaultTheme(), 1.0),
                                          QSize(180, 52), true, true, parent);
            },
            state);
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                return new MenuItemButton(faceText("BS"), customItemStyle(defaultTheme()),
                                          QSize(180, 52), false, true, parent);
            },
            state);

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                const auto d = popupMenuItemData(
                    PopupMenuOption::deleteReservation,
                    getPopupMenuIconPath(PopupMenuOption::deleteReservation));
                PopupMenuEntry* entry = createPopupMenuItem(d, defaultTheme(), 220);
                entry->setParent(parent);
                return entry;
            },
            state);
    g.cell([](QWidget* parent) {
        auto d = popupMenuItemData(PopupMenuOption::startRecordingDisable,
                                   getPopupMenuIconPath(PopupMenuOption::startRecordingDisable));
        d.enabled = false;
        PopupMenuEntry* entry = createPopupMenuItem(d, defaultTheme(), 220);
        entry->setParent(parent);
        return entry;
    });

    g.newRow();
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                ActionMenuItem::Params p;
                p.screenSize = {1280, 720};
                p.theme = &defaultTheme();
                p.onPressed = [] {};
                const auto data = popupMenuItemData(PopupMenuOption::like,
                                                    getPopupMenuIconPath(PopupMenuOption::like));
                p.builder = [data, parent](bool highlighted) {
                    return createActionMenuItem(toItemView(data), defaultTheme(), highlighted,
                                                std::nullopt, parent);
                };
                return new ActionMenuItem(p, parent);
            },
            state);
    for (const auto& state : states)
        g.cell(
            [](QWidget* parent) {
                CustomMenuAnchorButton::Params p;
                p.menuWidth = 200;
                p.count = 2;
                p.itemBuilder = [](int i) { return faceText(QStringList{"地上", "BS"}[i]); };
                p.onSelected = [](int) {};
                p.content = faceText("放送波");
                auto* b = new CustomMenuAnchorButton(p, parent);
                b->resize(180, 40);
                return b;
            },
            [state](QWidget* w) {
                if (state) state(static_cast<CustomMenuAnchorButton*>(w)->button());
            });

    g.newRow();
    for (int which = 0; which < 3; ++which)
        g.cell(
            [](QWidget* parent) {
                static TabController c(3, 1);
                auto* bar = new CustomTabBar(&c, {"お知らせ", "メッセージ", "メール"},
                                             {true, true, false}, defaultTheme(),
                                             std::vector<bool>{true, false, false}, parent);
                bar->resize(420, bar->height());
                return bar;
            },
            [which](QWidget* w) {
                auto* bar = static_cast<CustomTabBar*>(w);
                if (which == 1) hover(bar->tab(0));
                if (which == 2) focus(bar->tab(0));
            });

    const QImage shot = g.image();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(test::outputDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TEST(InteractiveButtonScreenshot, KitButtonsInTheirStatesOnTheDesktop) {
    EditionScope e(EditionScope::desktop());
    saveKitButtonStates(QStringLiteral("interactive_buttons_desktop"));
}

TEST(InteractiveButtonScreenshot, KitButtonsInTheirStatesOnTheTv) {
    EditionScope e(EditionScope::tv());
    saveKitButtonStates(QStringLiteral("interactive_buttons_tv"));
}

}  // namespace
