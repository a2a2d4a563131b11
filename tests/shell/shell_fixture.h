/*
 * Starts the real app root in a test window and gives tests short ways to press, type and look. A
 * test calls start() first, which resets the environment and preferences, builds the window and
 * waits for it to become active; the other helpers depend on the root made there. click() and
 * key() let queued work finish before they return, so a check may follow directly. The window owns
 * the root, and dropping it ends the app.
 */
#pragma once

#include "app/app_root.h"
#include "app/global_env.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "shell/app_root_home.h"
#include "shell/left_menu_tile.h"
#include "shell/shell_screens.h"
#include "shell/tv_root_view.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

// The real app root with the shell, in a window of a chosen size and edition.
class ShellFixture : public ::testing::Test {
  protected:
    void start(const AppEnv& env, QSize size, std::unique_ptr<ShellScreens> screens = nullptr,
               bool skipSetup = true) {
        resetAppEnvForTests();
        setAppEnv(env);
        registerThemeFonts();
        // Without animations a route change is complete after a few event rounds, which settle()
        // relies on.
        Navigator::setAnimationsEnabled(false);
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, freshDir("prefs") + "/preferences.ini");
        if (!screens) screens = std::make_unique<ShellScreens>();
        window = std::make_unique<QWidget>();
        window->setObjectName("testWindow");
        window->resize(size);
        // The window is the parent and deletes the root, so this raw pointer dangles once window
        // has been reset.
        root = new AppRoot(skipSetup, std::make_unique<ShellAppRootDelegate>(std::move(screens)),
                           window.get());
        root->setGeometry(0, 0, size.width(), size.height());
        window->show();
        window->activateWindow();
        // Qt has no focus widget while no window is active, so keys and focus checks would miss
        // their targets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }
    void TearDown() override {
        // The widgets go first, while the preferences and the environment they were built with are
        // still in place.
        window.reset();
        QApplication::processEvents();
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
    }
    void resize(QSize size) {
        window->resize(size);
        // No layout ties the root to the window, so its size must be set by hand.
        root->setGeometry(0, 0, size.width(), size.height());
        QApplication::processEvents();
    }
    // Ask again after a hard reset instead of keeping the reference: the root then has a new
    // scope.
    [[nodiscard]] ProviderScope& scope() { return root->scope(); }
    // Null while the setup is shown instead of the shell. rightNav() goes through it without a
    // check.
    [[nodiscard]] TvRootView* shell() const { return root->findChild<TvRootView*>(); }
    [[nodiscard]] Navigator* rootNav() const { return root->app()->navigator(); }
    [[nodiscard]] Navigator* rightNav() const { return shell()->rightNavigator(); }
    // The title of the page on top of a navigator (placeholder pages), or "".
    [[nodiscard]] static QString topTitle(Navigator* nav) {
        auto* page = qobject_cast<PlaceholderPage*>(nav->currentPage());
        return page != nullptr ? page->title() : QString();
    }
    void setState(KrConnectionState s) {
        scope().read(krConnectionStateProvider).set(s);
        QApplication::processEvents();
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
        settle();
    }
    // Lets the queued "after the frame" steps run.
    static void settle() {
        // Handling one event may queue another, so several rounds are run.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void screenshot(const QString& name, bool parkMouse = true) {
        // Parked in the bottom right corner, the pointer leaves no tile hovered.
        if (parkMouse)
            QTest::mouseMove(window.get(), QPoint(window->width() - 1, window->height() - 1));
        spin(std::chrono::milliseconds(200));
        window->grab().save(outputDir() + "/" + name + ".png");
    }

    std::unique_ptr<QWidget> window;
    AppRoot* root = nullptr;
};

}  // namespace korvane::test

// GoogleTest finds PrintTo through the namespace of QString, which is Qt's own if Qt was built
// with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
