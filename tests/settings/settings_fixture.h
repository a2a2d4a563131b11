#pragma once

// The settings pages' tests: a simulated tuner in process on free ports, a provider scope
// whose tuner ports are the simulator's, a window with a navigator, and a settings env on a
// fixed clock with short timings.

#include "app/navigation/navigator.h"
#include "connection/connection_providers.h"
#include "connection/tuner_ports.h"
#include "core/app_preferences.h"
#include "core/providers.h"
#include "core/resource_converter.h"
#include "core/state/provider_scope.h"
#include "settings/settings_env.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/tuner_providers.h"
#include "tuner/tuner_test_support.h"
#include "tuner_sim.h"
#include "ui/common_button.h"
#include "ui/dialog_overlay.h"
#include "ui/text_view.h"
#include "ui/top_overlay_toast.h"
#include "ui/ui_test_util.h"
#include "ui/url_opener.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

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

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppPreferences::instance().resetForTests();
        AppPreferences::instance().init(nullptr, freshDir("settings-prefs") + "/preferences.ini");
        QString error;
        ASSERT_TRUE(tuner.start(QStringLiteral("127.0.0.1"), sim::SimPorts::ephemeral(), &error))
            << error.toStdString();
        scope = std::make_unique<ProviderScope>();
        TunerPorts ports;
        ports.grpc = tuner.ports().toGrpcPorts();
        installTunerPorts(*scope, ports);
        ui::setUrlLauncher(&launcher);
        Navigator::setAnimationsEnabled(false);
    }
    void TearDown() override {
        window.reset();
        if (scope) scope->dispose();
        scope.reset();
        awaitVoid(GrpcClientManagerPool::instance().shutdownAll());
        tuner.stop();
        ui::setUrlLauncher(nullptr);
        AppPreferences::instance().resetForTests();
        edition.reset();
    }

    void useEdition(AppEnv env) { edition.emplace(env); }

    // The env the pages get: a fixed clock, the version, short pairing tries.
    std::shared_ptr<settings::SettingsEnv> makeEnv() {
        auto e = std::make_shared<settings::SettingsEnv>();
        e->scope = scope.get();
        e->version = {QStringLiteral("1.2.3"), QStringLiteral("45")};
        e->now = [this] { return now; };
        e->timings.pairingRetryDelay = std::chrono::milliseconds(300);
        e->openers.channelSetting = [this](ProviderScope&, const QList<DiscoveredDevice>& t) {
            channelSettingTuners = t;
            return new QLabel(QStringLiteral("チャンネルの表示切り替え"));
        };
        return e;
    }
    // A window with a navigator whose first page stands for the shell.
    void openWindow(QSize size = {1280, 800}) {
        window = makeWindow(size.width(), size.height());
        nav = new Navigator(window.get());
        nav->resize(size);
        nav->show();
        nav->push(new QLabel(QStringLiteral("ホーム")), {QStringLiteral("/"), {}});
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    DiscoveredDevice device() const {
        DiscoveredDevice d;
        d.uuid = QStringLiteral("4d696e69-5475-6e65-7230-000000000001");
        d.address = QHostAddress(QStringLiteral("127.0.0.1"));
        d.deviceSerial = QStringLiteral("KRV-100_VK3200A0012345");
        return d;
    }
    void connect(KrConnectionState state, bool outside = false, bool withTuner = true) {
        scope->read(outsideConnectProvider).set(outside);
        scope->read(connectedDevicesProvider)
            .set(withTuner ? QList<DiscoveredDevice>{device()} : QList<DiscoveredDevice>{});
        scope->read(krConnectionStateProvider).set(state);
        settle();
    }
    // This app's registration on the simulated tuner, `fromNow` from the fixed clock; none
    // when empty. Another device is always registered too.
    void registerThisApp(std::optional<std::chrono::seconds> fromNow) {
        const QString id = AppPreferences::instance().getOrCreateId();
        const QDateTime clock = now;
        tuner.mutateScenario([&](sim::SimScenario& sc) {
            sc.clear_remoteclients();
            auto* other = sc.add_remoteclients();
            other->set_uuid("00000000-0000-4000-8000-000000000000");
            other->set_devicename("iPhone");
            *other->mutable_expiredtime() = KorvaneConverter::fromJstDateTime(clock.addDays(30));
            if (fromNow) {
                auto* own = sc.add_remoteclients();
                own->set_uuid(id.toStdString());
                own->set_devicename("Mac");
                *own->mutable_expiredtime() =
                    KorvaneConverter::fromJstDateTime(clock.addSecs(fromNow->count()));
            }
        });
    }
    template <class P>
    P* push(P* page, const QString& name) {
        nav->push(page, {name, {}});
        settle();
        return page;
    }
    void shot(const QString& name) { saveShot(window.get(), name); }

    // The dialogs open over the window (a closed one is hidden until it is deleted).
    [[nodiscard]] QList<ui::DialogOverlay*> shownDialogs() const {
        QList<ui::DialogOverlay*> out;
        if (!window) return out;
        for (ui::DialogOverlay* d : window->findChildren<ui::DialogOverlay*>()) {
            if (d->isVisible()) out.append(d);
        }
        return out;
    }
    // The texts of the open dialogs, their buttons' labels included.
    [[nodiscard]] QStringList dialogTexts() const {
        QStringList out;
        for (const ui::DialogOverlay* d : shownDialogs()) {
            for (const ui::TextView* t : d->findChildren<ui::TextView*>()) out.append(t->text());
        }
        return out;
    }
    [[nodiscard]] int openDialogs() const { return static_cast<int>(shownDialogs().size()); }
    // Presses the button labelled `label` of an open dialog; whether there was one.
    bool pressDialogButton(const QString& label) {
        for (ui::DialogOverlay* d : shownDialogs()) {
            for (ui::CommonButton* b : d->findChildren<ui::CommonButton*>()) {
                if (b->labelView() != nullptr && b->labelView()->text() == label) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    settle();
                    return true;
                }
            }
        }
        return false;
    }
    // A key of the remote or the keyboard, as the focused widget gets it.
    void pressKey(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : window.get(), key);
        settle();
    }
    [[nodiscard]] bool toastShown() const {
        return window && !ui::activeToasts(window.get()).isEmpty();
    }

    sim::TunerSim tuner;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    CapturingLauncher launcher;
    std::optional<EditionScope> edition;
    // 2026-12-27 20:00 UTC: already the 28th in Japan.
    QDateTime now = QDateTime(QDate(2026, 12, 27), QTime(20, 0), Qt::UTC);
    QList<DiscoveredDevice> channelSettingTuners;
};

}  // namespace korvane::test
