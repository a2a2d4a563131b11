/*
 * Runs a real AppRoot window on a stub delegate and checks the first screen, hard reset, TV mode,
 * theme choice, back input and the data wipe. The fixture gives a test a new app environment and
 * preferences file, and make() builds and shows the root. The delegate's pages and probe leave
 * their traces in globals and statics, which can still be read once the objects are gone. Deletion
 * and navigation partly run through the Qt event queue, so settle() belongs between such an action
 * and the checks on its result.
 */
#include "app/app_root.h"
#include "app/app_reset.h"
#include "app/global_env.h"
#include "app/my_app.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigator_key.h"
#include "app/placeholder_page.h"
#include "app/themes.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "support/test_env.h"
#include "tuner/tuner_providers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in QString's own
// namespace; the macros cover Qt builds that use one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Counts through a reference, so the tally outlives the probe.
struct Probe {
    explicit Probe(int& destroyed) : destroyed(destroyed) {}
    ~Probe() { ++destroyed; }
    int& destroyed;
};
int gProbesDestroyed = 0;
const Provider<Probe> probeProvider{
    "probe", [](ProviderScope&) { return std::make_unique<Probe>(gProbesDestroyed); }};

// A page that still reads the scope while it goes away.
class ReadingPage final : public PlaceholderPage {
  public:
    explicit ReadingPage(ProviderScope& scope) : PlaceholderPage("ホーム"), _scope(&scope) {}
    // Needs the scope to outlive its pages: were the scope torn down first, this would read
    // through a dangling pointer. The value goes to a static because the page is gone when the
    // test looks.
    ~ReadingPage() override { lastRead = _scope->read(gprcPortProvider).value(); }
    static inline int lastRead = 0;

  private:
    ProviderScope* _scope;
};

class TestDelegate final : public AppRootDelegate {
  public:
    // Reading the probe makes the scope hold one, so destroying a scope that has shown the home
    // screen raises the count.
    QWidget* createHome(ProviderScope& scope) override {
        (void)scope.read(probeProvider);
        return new ReadingPage(scope);
    }
    QWidget* createSetup(ProviderScope&) override { return new PlaceholderPage("初期設定"); }
    QWidget* createPlayerOverlay(ProviderScope&) override {
        auto* overlay = new QWidget;
        // The overlay covers the whole app view; without this it would take the clicks meant for
        // the page below.
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        ++overlays;
        return overlay;
    }
    int overlays = 0;
};

// Gives an empty string when the current page is not a PlaceholderPage, so a wrong screen fails
// the comparison instead of crashing.
QString topTitle(AppRoot& root) {
    auto* page = qobject_cast<PlaceholderPage*>(root.app()->navigator()->currentPage());
    return page ? page->title() : QString();
}

// Several passes, since handling one event may post another. processEvents() does not deliver
// deferred deletes outside an event loop, so objects given to deleteLater() would stay alive
// without the last call.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AppRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetAppEnvForTests();
        setAppEnv(AppEnv{});
        // settle() waits for no set time, so a running page transition could outlast it.
        Navigator::setAnimationsEnabled(false);
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, test::freshDir("prefs") + "/preferences.ini");
    }
    void TearDown() override {
        AppPreferences::instance().resetForTests();
        resetAppEnvForTests();
        // The wipe callback is static and may capture a test's locals by reference, so it must not
        // survive the test.
        AppReset::setDatabaseWipe({});
    }
    std::unique_ptr<AppRoot> make(bool skipSetup) {
        auto d = std::make_unique<TestDelegate>();
        // Borrowed pointer, taken before the move; valid only while the returned root lives.
        delegate = d.get();
        auto root = std::make_unique<AppRoot>(skipSetup, std::move(d));
        root->resize(800, 500);
        root->show();
        // ASSERT_ macros need a void function, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
        return root;
    }
    TestDelegate* delegate = nullptr;
};

}  // namespace

TEST_F(AppRootTest, SkipSetupChoosesTheFirstScreen) {
    // Each root is a temporary that dies with its statement, so the two never exist together.
    EXPECT_EQ(topTitle(*make(false)), "初期設定");
    EXPECT_EQ(topTitle(*make(true)), "ホーム");
}

TEST_F(AppRootTest, ResetDiscardsTheScopeAndTheAppViewAndShowsTheSetup) {
    // Other tests destroy probes too, and the counter is global.
    gProbesDestroyed = 0;
    auto root = make(true);
    // Differs from the 50051 a new scope starts with, so the later checks can tell which scope was
    // read.
    root->scope().read(gprcPortProvider).set(41000);
    MyApp* oldApp = root->app();
    QPointer<MyApp> oldGuard(oldApp);
    QPointer<QWidget> oldOverlay(oldApp->playerOverlay());
    ASSERT_FALSE(oldOverlay.isNull());
    const quint64 oldKey = rootNavigatorKey().generation();
    EXPECT_EQ(rootNavigatorKey().currentState(), oldApp->navigator());

    root->hardResetAndShowSetup();
    root->hardResetAndShowSetup();  // twice in one turn: one rebuild
    // A count of 3 would mean that both calls rebuilt. These checks come before settle(): the
    // counters and the key change within the call, while the old view is only expected gone
    // afterwards.
    EXPECT_EQ(root->scopeCounter(), 2);
    EXPECT_EQ(root->appCounter(), 2);
    EXPECT_FALSE(root->skipSetup());
    EXPECT_NE(rootNavigatorKey().generation(), oldKey);
    settle();

    EXPECT_TRUE(oldGuard.isNull());
    EXPECT_TRUE(oldOverlay.isNull());
    // Only the old scope made a probe; the new one shows the setup page, which reads none.
    EXPECT_EQ(gProbesDestroyed, 1);
    EXPECT_EQ(ReadingPage::lastRead, 41000);  // the old page read the old scope as it went
    EXPECT_EQ(topTitle(*root), "初期設定");
    EXPECT_EQ(root->scope().read(gprcPortProvider).value(), 50051);
    EXPECT_EQ(rootNavigatorKey().currentState(), root->app()->navigator());
    EXPECT_EQ(root->app()->appCounter(), 2);
    EXPECT_EQ(delegate->overlays, 2);
    EXPECT_TRUE(root->app()->playerOverlay()->geometry() == root->app()->rect());
}

TEST_F(AppRootTest, TheTvEditionHasNoOverlayHost) {
    resetAppEnvForTests();
    setAppEnv(AppEnv{true, false});
    auto root = make(true);
    EXPECT_EQ(root->app()->playerOverlay(), nullptr);
    EXPECT_EQ(delegate->overlays, 0);
}

TEST_F(AppRootTest, TheThemeFollowsItsIndexModuloThree) {
    auto root = make(true);
    struct Case {
        int index;
        const ThemeData* theme;
    };
    // The index wraps upwards for negatives: -1 gives the same theme as 2, whereas the C++
    // expression -1 % 3 is -1. Likewise 3 wraps to 0, the default theme, and 4 to 1.
    for (const Case c : {Case{1, &yellowTheme()}, Case{2, &blueTheme()}, Case{3, &defaultTheme()},
                         Case{-1, &blueTheme()}, Case{4, &yellowTheme()}}) {
        root->scope().read(themeIndexProvider).set(c.index);
        EXPECT_EQ(root->app()->palette().color(QPalette::Highlight), c.theme->colorScheme.primary)
            << c.index;
        // Compares addresses: it must be the very same theme object, not an equal copy.
        EXPECT_EQ(&currentTheme(root->app()->navigator()), c.theme) << c.index;
    }
}

TEST_F(AppRootTest, BackFromTheMouseAndTheKeyboardPopsTheRootNavigator) {
    auto root = make(true);
    Navigator* nav = root->app()->navigator();
    settle();
    EXPECT_TRUE(root->scope().read(isRootTopProvider).value());
    for (const char* input : {"mouse", "escape", "back"}) {
        nav->push(new PlaceholderPage("設定"));
        settle();
        EXPECT_FALSE(root->scope().read(isRootTopProvider).value());
        if (QString(input) == "mouse") {
            // The input lands on the pushed page, so this also covers its way from there to the
            // navigator.
            QTest::mouseClick(nav->currentPage(), Qt::BackButton);
        } else {
            QTest::keyClick(nav->currentPage(),
                            QString(input) == "escape" ? Qt::Key_Escape : Qt::Key_Back);
        }
        settle();
        // One route is the home page alone; 2 would mean the input was missed. The next round
        // relies on this starting point.
        EXPECT_EQ(nav->routes().size(), 1) << input;
        EXPECT_TRUE(root->scope().read(isRootTopProvider).value()) << input;
    }
}

TEST_F(AppRootTest, TheWipeKeepsTheClientIdAndEmptiesDatabaseAndCache) {
    auto& prefs = AppPreferences::instance();
    prefs.setString(prefkeys::deviceId, "2c1f5b7a-3f4e-4e21-9d7b-0a1b2c3d4e5f");
    prefs.setBool(prefkeys::skipSetup, true);
    prefs.setString(prefkeys::connectedIp, "192.168.1.5");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // A file inside a subfolder, so that removing only top-level files or empty folders would not
    // pass.
    QDir().mkpath(cache + "/images");
    QFile f(cache + "/images/a.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    // Relies on no callback being set, which TearDown ensures after earlier tests.
    EXPECT_THROW(AppReset::logicalWipeDb(), std::logic_error);  // nobody said how
    int wiped = 0;
    AppReset::setDatabaseWipe([&wiped] { ++wiped; });
    AppReset::logicalWipe();

    EXPECT_EQ(wiped, 1);
    EXPECT_EQ(prefs.getString(prefkeys::deviceId).value_or(""),
              "2c1f5b7a-3f4e-4e21-9d7b-0a1b2c3d4e5f");
    EXPECT_FALSE(prefs.contains(prefkeys::skipSetup));
    EXPECT_FALSE(prefs.contains(prefkeys::connectedIp));
    // The file on disk holds the id too (one write: no crash can lose it).
    QSettings onDisk(prefs.filePath(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(prefkeys::deviceId).toString(), "2c1f5b7a-3f4e-4e21-9d7b-0a1b2c3d4e5f");
    // The cache folder itself stays; only its contents go.
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_TRUE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A failing step reaches the caller.
    AppReset::setDatabaseWipe([] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(AppReset::logicalWipe(), std::runtime_error);
}
