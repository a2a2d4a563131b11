// The home page over the simulated tuner: the registration dialog waits while another page
// covers it, the checks' call failures show over its window, and the app-wide dialog says
// what the error table gives for each code.

#include "supervisor_fixture.h"

#include "app/navigation/navigator.h"
#include "app/placeholder_page.h"
#include "connection/home_view.h"
#include "core/err_message.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"

#include <QAbstractButton>
#include <QLabel>

using namespace korvane;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// Every text the open dialogs of `window` show.
QStringList dialogTexts(const QWidget& window) {
    QStringList out;
    for (const ui::DialogOverlay* d : window.findChildren<ui::DialogOverlay*>()) {
        for (const QLabel* l : d->findChildren<QLabel*>()) out.append(l->text());
        for (const ui::TextView* t : d->findChildren<ui::TextView*>()) out.append(t->text());
        for (const QAbstractButton* b : d->findChildren<QAbstractButton*>()) out.append(b->text());
    }
    return out;
}

class HomeViewTest : public SupervisorTest {
  protected:
    void TearDown() override {
        delete window;  // the page and its supervisor go first
        SupervisorTest::TearDown();
    }
    HomeView* makePage(Navigator* nav = nullptr) {
        HomeViewConfig config;
        config.connectivity = &connectivity;
        config.power = &power;
        config.timings = fast();
        config.timings.poll = 60s;
        config.lan.interfaces = InterfaceSelection::loopbackOnly();
        config.lan.ssdpPort = ssdp.port();
        config.lan.tunerProbePort = static_cast<quint16>(ports.grpc.general);
        config.lan.tunerWebPort = ports.stream;
        config.lan.pairedWaitMs = 500;
        config.lan.probeConnectTimeoutMs = 500;
        auto* page = new HomeView(scope, config);
        if (nav) {
            nav->push(page, RouteSettings{QStringLiteral("/"), {}}, RouteTransition::none);
        } else {
            page->setParent(window);
            page->resize(window->size());
        }
        return page;
    }
    QWidget* window = new QWidget;
};

TEST_F(HomeViewTest, TheRegistrationDialogWaitsUntilThePageAboveIsClosed) {
    Navigator::setAnimationsEnabled(false);
    // The registration fails and this computer is not listed: the dialog is owed.
    grpc.setFault("FuncRegisterRemotePlayClient",
                  sim::SimFault::failWith(grpc::StatusCode::PERMISSION_DENIED));
    window->resize(1000, 700);
    auto* nav = new Navigator(window);
    nav->resize(window->size());
    saveTuner();
    HomeView* page = makePage(nav);
    nav->push(new PlaceholderPage(QStringLiteral("設定")));
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(test::waitUntil([&] { return page->state().expireDialogPending(); }));
    test::spin(200ms);
    EXPECT_TRUE(dialogTexts(*window).isEmpty());
    // The page above is closed: the dialog comes now.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] {
        return dialogTexts(*window).contains(QStringLiteral("一部の機能が使えません"));
    })) << dialogTexts(*window).join('|').toStdString();
    EXPECT_FALSE(page->state().expireDialogPending());
    EXPECT_TRUE(AppPreferences::instance().getBool(prefkeys::suppressExpireDialog).value_or(false));
}

TEST_F(HomeViewTest, TheChecksCallFailuresShowOverThePagesWindow) {
    grpc.setFault("FuncCdsGetCardInfoProperty",
                  sim::SimFault::failWith(grpc::StatusCode::UNAVAILABLE));
    window->resize(1000, 700);
    saveTuner();
    HomeView* page = makePage();
    window->show();
    ASSERT_TRUE(waitState(S::connectLan));
    ASSERT_TRUE(
        test::waitUntil([&] { return !grpc.callsTo("FuncCdsGetCardInfoProperty").isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !ui::activeToasts(page).isEmpty(); }));
    EXPECT_FALSE(ui::activeToasts(page).front()->message().isEmpty());
}

TEST_F(HomeViewTest, TheAppWideDialogSaysWhatTheErrorTableGives) {
    struct Case {
        quint32 code;
        QStringList texts;
    };
    const Case cases[] = {
        {0x8002F023,
         {QStringLiteral("この番組は年齢制限されています。"),
          QStringLiteral("年齢制限により視聴が制限されています")}},
        {0x90000000,
         {QStringLiteral("今月の残り再生時間がありません。"),
          QStringLiteral("プランの変更をご検討ください。プランは、設定のクラウドストレージの登録か"
                         "ら変更可能です。"),
          QStringLiteral("プランの変更"), QStringLiteral("閉じる")}},
        {0x30001,
         {errCasErrNotEnable().title(), errCasErrNotEnable().detail(), QStringLiteral("閉じる")}},
        {0x7654321, {errUnknown().title(), QStringLiteral("閉じる")}},  // not in the table
    };
    window->resize(1000, 700);
    makePage();
    window->show();
    ASSERT_TRUE(waitState(S::tunerless));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        scope.read(dialogEventProvider).set(GlobalDialogEvent{c.code});
        ASSERT_TRUE(test::waitUntil([&] { return !dialogTexts(*window).isEmpty(); }));
        const QStringList shown = dialogTexts(*window);
        for (const QString& t : c.texts)
            EXPECT_TRUE(shown.contains(t))
                << t.toStdString() << " in " << shown.join('|').toStdString();
        for (auto* d : window->findChildren<ui::DialogOverlay*>()) delete d;
    }
}

}  // namespace
