// The home page's points and notices, as a person sees them: the notices refreshed after
// the first frame and on resume, the registration-bonus message once after the first frame,
// and the points toast kept while the computer sleeps and shown when the page may show it.

#include "vendor/cloud_fixture.h"

#include "connection/home_view.h"
#include "shell/dazovare_ui.h"
#include "ui/dialog_overlay.h"
#include "ui/top_overlay_toast.h"
#include "vendor/vendor_providers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

class HomeViewPointsTest : public test::CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        scope = std::make_unique<ProviderScope>();
        vendor::installVendorProviders(*scope);
        installDazovareUi(*scope);
        window = new QWidget;
        window->resize(1000, 640);
    }
    void TearDown() override {
        delete window;
        scope.reset();
        CloudFixture::TearDown();
    }
    HomeView* openPage(bool bonusApplied) {
        HomeViewConfig config;
        config.bonusApplied = bonusApplied;
        config.timings.poll = 60s;
        auto* page = new HomeView(*scope, config, window);
        page->resize(window->size());
        attachHomeViewPoints(*page, *scope);
        window->show();
        return page;
    }
    [[nodiscard]] QStringList dialogTexts() const {
        QStringList out;
        for (const ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>()) {
            if (!d->isVisible()) continue;  // closed, waiting to be deleted
            for (const QLabel* l : d->findChildren<QLabel*>()) out << l->text();
            for (const QAbstractButton* b : d->findChildren<QAbstractButton*>()) out << b->text();
        }
        return out;
    }
    std::unique_ptr<ProviderScope> scope;
    QWidget* window = nullptr;
};

const QString kBonusText = QStringLiteral(
    "チューナーとタリモの連携特典で、10万ポイントをプレゼントしました。タリモで確認できます。");

}  // namespace

TEST_F(HomeViewPointsTest, NoticesAndTheBonusMessageAfterTheFirstFrame) {
    HomeView* page = openPage(true);
    auto& notices = scope->read(notificationsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !notices.value().items.isEmpty(); }, 10s));
    EXPECT_EQ(functionCalls(QStringLiteral("notificationEntireFetch")), 1);
    ASSERT_TRUE(test::waitUntil([&] { return dialogTexts().contains(kBonusText); }));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("タリモで見る")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("後で見る")));
    test::spin(400ms);
    window->grab().save(test::outputDir() + "/home_points_bonus_dialog.png");
    QWidget* later = window->findChild<QWidget*>(QStringLiteral("dialogCancelButton"));
    ASSERT_NE(later, nullptr);
    QTest::mouseClick(later, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialogTexts().contains(kBonusText); }));

    // The app comes back to the front: the notices again.
    emit page->appResumed();
    ASSERT_TRUE(test::waitUntil(
        [&] { return functionCalls(QStringLiteral("notificationEntireFetch")) == 2; }, 10s));
}

TEST_F(HomeViewPointsTest, WithoutTheFlagNoBonusMessage) {
    openPage(false);
    ASSERT_TRUE(test::waitUntil(
        [&] { return functionCalls(QStringLiteral("notificationEntireFetch")) == 1; }, 10s));
    test::spin(300ms);
    EXPECT_FALSE(dialogTexts().contains(kBonusText));
}

TEST_F(HomeViewPointsTest, APendingPointsToastWaitsForAnAwakePage) {
    HomeView* page = openPage(false);
    test::spin(200ms);
    auto& timer = scope->read(dazovareWatchTimerProvider);
    const QString text = QStringLiteral("10P GET!!    ミッションをクリアしました。");

    page->state().onWillSleep();  // no toast while the computer sleeps: it stays pending
    timer.setPendingToast(text);
    test::spin(300ms);
    EXPECT_TRUE(ui::activeToasts(page).isEmpty());
    EXPECT_EQ(timer.value().pendingToastMessage, text);

    page->state().onDidWake();
    emit page->appResumed();
    ASSERT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
    EXPECT_EQ(ui::activeToasts(page).front()->message(), text);
    EXPECT_FALSE(timer.value().pendingToastMessage.has_value());
    test::spin(400ms);
    window->grab().save(test::outputDir() + "/home_points_toast.png");

    // Set while the page may show toasts: shown at once.
    timer.setPendingToast(QStringLiteral("20P GET!!    ミッションをクリアしました。"));
    EXPECT_FALSE(timer.value().pendingToastMessage.has_value());
}
