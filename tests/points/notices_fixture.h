#pragma once

// The notices pages against the simulated notices app over loopback: the simulator in the
// test process, a provider scope whose notices state is the real client's, and a window
// with a navigator whose first page stands for the shell.

#include "app/navigation/navigator.h"
#include "core/state/provider_scope.h"
#include "points/notification_detail_view.h"
#include "points/notification_list_button.h"
#include "points/notification_list_view.h"
#include "points/notification_pager.h"
#include "points/notification_tab_page.h"
#include "ui/custom_tab_bar.h"
#include "ui/text_view.h"
#include "ui/ui_test_util.h"
#include "ui/url_opener.h"
#include "vendor/cloud_fixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace korvane::test {

class CapturingLauncher final : public ui::UrlLauncher {
  public:
    QStringList urls;
    bool launch(const QUrl& url) override {
        urls << url.toString();
        return true;
    }
};

// A notice as the backend sends it; empty members are left out.
inline QJsonObject noticeJson(const QString& id, const QString& title, const QString& category = {},
                              const QString& url = {}, const QString& body = {}) {
    QJsonObject o{{"id", id}, {"title", title}, {"createdAt", "2025-03-06T15:30:00Z"}};
    if (!category.isEmpty()) o.insert("category", category);
    if (!url.isEmpty()) o.insert("url", url);
    if (!body.isEmpty()) o.insert("body", body);
    return o;
}

class NoticesPageTest : public CloudFixture {
  protected:
    void SetUp() override {
        CloudFixture::SetUp();
        vendor::NotificationService::setBuildNumberText(QStringLiteral("100"));
        scope = std::make_unique<ProviderScope>();
        ui::setUrlLauncher(&launcher);
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        window.reset();
        if (scope) scope->dispose();
        scope.reset();
        ui::setUrlLauncher(nullptr);
        edition.reset();
        CloudFixture::TearDown();
    }
    void useEdition(AppEnv env) { edition.emplace(env); }
    void openWindow(QSize size = {1280, 800}) {
        window = makeWindow(size.width(), size.height());
        nav = new Navigator(window.get());
        nav->resize(size);
        nav->show();
        nav->push(new QLabel(QStringLiteral("ホーム")), {QStringLiteral("/"), {}});
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void serve(const QJsonArray& notices) { sim->scenario().cloudApps.notices = notices; }
    [[nodiscard]] NotificationsNotifier& notices() { return scope->read(notificationsProvider); }
    // Opens the list and waits for its own refresh to end.
    points::NotificationListView* openList() {
        auto* page = new points::NotificationListView(*scope);
        nav->push(page, {QStringLiteral("/notifications"), {}});
        settle();
        EXPECT_TRUE(waitUntil([&] { return !notices().value().isLoading; }));
        settle();
        return page;
    }
    // Refreshes the notices and waits for the answer.
    void refresh() {
        notices().refresh();
        EXPECT_TRUE(waitUntil([&] { return !notices().value().isLoading; }));
        settle();
    }
    [[nodiscard]] static QStringList labels(points::NotificationListView* page) {
        QStringList out;
        for (int i = 0; i < page->tabBar()->count(); ++i) out << page->tabBar()->label(i);
        return out;
    }
    [[nodiscard]] static std::vector<bool> marks(points::NotificationListView* page) {
        std::vector<bool> out;
        for (int i = 0; i < page->tabBar()->count(); ++i)
            out.push_back(page->tabBar()->isUnread(i));
        return out;
    }
    // The titles of a tab's rows (building them all).
    [[nodiscard]] static QStringList titles(points::NotificationTabPage* tab) {
        QStringList out;
        for (int i = 0; i < tab->count(); ++i) out << tab->showRow(i)->label();
        return out;
    }
    // After the tab bar's fades.
    void shot(const QString& name) {
        spin(std::chrono::milliseconds(250));
        saveShot(window.get(), name);
    }

    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    CapturingLauncher launcher;
    std::optional<EditionScope> edition;
};

}  // namespace korvane::test
