// The tuner's licence page on the desktop, in the real web engine on a virtual display,
// against the simulated tuner's web port over TLS: the page loads, a link and Back go back in
// the view's history before Back closes the page, and the certificate is trusted only as the
// one the tuner showed first, only on the tuner's own address and port.

#include "core/app_config.h"
#include "host/web_engine_view.h"
#include "host/web_view.h"
#include "settings/setting_tuner_licenses.h"
#include "settings/tuner_certificate_pins.h"
#include "settings_fixture.h"
#include "tuner_http_sim.h"

#include <QSettings>
#include <QWidget>

using namespace korvane;
using namespace korvane::settings;
using namespace korvane::test;
using namespace std::chrono_literals;

namespace {

// The engine's first start on a loaded machine takes its time; the waits end on their event.
constexpr auto kLoad = 120s;

class TunerLicensesWebTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Chromium refuses its sandbox as root; the page may load without it here.
        const QString path = freshDir(QStringLiteral("web-config")) + QStringLiteral("/config.ini");
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(host::settingkeys::allowNoSandbox, QStringLiteral("true"));
        }
        qputenv("KORVANE_CONFIG", path.toUtf8());
        AppConfig::instance().reload();
        host::installWebEngineViews();
        QString error;
        ASSERT_TRUE(web.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
        useEdition(EditionScope::desktop());
        openWindow({1280, 800});
    }
    void TearDown() override {
        window.reset();
        host::setWebViewFactory({});
        web.stop();
        other.stop();
        SettingsTest::TearDown();
    }

    struct Load {
        QUrl url;
        bool ok = false;
    };
    // The page for the tuner whose web server is on `port`; the loads it reports go to `loads`.
    SettingTunerLicenses* open(quint16 port) {
        loads.clear();
        refused.clear();
        auto* page = push(new SettingTunerLicenses(makeEnv(), device(), port), "/tuner_licenses");
        QObject::connect(page, &SettingTunerLicenses::pageLoaded, page,
                         [this](const QUrl& url, bool ok) {
                             loads.append({url, ok});
                         });
        QObject::connect(page, &SettingTunerLicenses::certificateRefused, page,
                         [this](const QUrl& url) { refused.append(url); });
        return page;
    }
    bool waitLoads(int n) {
        return waitUntil([&] { return loads.size() >= n; }, kLoad);
    }
    QVariant run(host::WebView* view, const QString& script) {
        std::optional<QVariant> out;
        view->runJavaScript(script, [&](const QVariant& v) { out = v; });
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, kLoad)) << script.toStdString();
        return out.value_or(QVariant());
    }
    // Until the view has drawn the page (more than its background), for a screenshot.
    static bool waitDrawn(QWidget* view) {
        return waitUntil(
            [&] {
                const QImage image = view->grab().toImage();
                const QRgb first = image.pixel(0, 0);
                for (int y = 0; y < image.height(); y += 4) {
                    for (int x = 0; x < image.width(); x += 4) {
                        if (image.pixel(x, y) != first) return true;
                    }
                }
                return false;
            },
            kLoad);
    }
    [[nodiscard]] QString kept() const {
        return TunerCertificatePins::kept(device().uuid).value_or(QString());
    }
    [[nodiscard]] static QString hashOf(const sim::TunerHttpSim& s) {
        return TunerCertificatePins::sha256Of(s.tlsIdentity().certificate);
    }
    [[nodiscard]] static int tlsRequests(const sim::TunerHttpSim& s, const QString& path) {
        int n = 0;
        for (const auto& r : s.requestsTo(path)) n += r.tls && r.path == path;
        return n;
    }

    sim::TunerHttpSim web;
    sim::TunerHttpSim other;
    QList<Load> loads;
    QList<QUrl> refused;
};

#define REQUIRE_VIEW(page)                                        \
    do {                                                          \
        if ((page)->webView() == nullptr)                         \
            KORVANE_SKIP_NEEDS("a web engine that starts here: ") \
                << (page)->unavailableReason().toStdString();     \
    } while (false)

TEST_F(TunerLicensesWebTest, LoadsOverTlsAndBackGoesBackBeforeItCloses) {
    auto* page = open(web.ports().main);
    REQUIRE_VIEW(page);
    ASSERT_TRUE(waitLoads(1));
    ASSERT_TRUE(loads.at(0).ok);
    EXPECT_EQ(loads.at(0).url.toString(),
              QStringLiteral("https://127.0.0.1:%1/license").arg(web.ports().main));
    EXPECT_EQ(tlsRequests(web, "/license"), 1);
    // Trusted on first use, and kept for the tuner.
    EXPECT_EQ(kept(), hashOf(web));
    EXPECT_TRUE(refused.isEmpty());
    host::WebView* view = page->webView();
    EXPECT_EQ(run(view, "document.getElementById('title').textContent").toString(),
              "Open Source Licenses");
    // The body takes the keyboard's focus.
    EXPECT_EQ(run(view, "document.body.tabIndex").toInt(), -1);
    EXPECT_TRUE(view->widget()->isVisible());
    EXPECT_TRUE(waitDrawn(view->widget()));
    shot(QStringLiteral("settings_tuner_licenses_desktop"));

    // A click on the link, where the page draws it.
    const QVariantList box =
        run(view,
            "(function(){var r=document.getElementById('notices').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];})()")
            .toList();
    ASSERT_EQ(box.size(), 2);
    QWidget* surface = view->widget()->focusProxy();
    ASSERT_NE(surface, nullptr);
    QWidget* target = surface->focusProxy() ? surface->focusProxy() : surface;
    const QPoint at(qRound(box.at(0).toDouble()), qRound(box.at(1).toDouble()));
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitLoads(2));
    EXPECT_TRUE(loads.at(1).ok);
    EXPECT_EQ(loads.at(1).url.path(), "/license/notices");
    EXPECT_TRUE(view->canGoBack());
    EXPECT_TRUE(waitDrawn(view->widget()));
    shot(QStringLiteral("settings_tuner_licenses_linked_desktop"));

    // The app's Back: one page back in the view, and the settings page stays.
    nav->maybePop();
    settle();
    EXPECT_EQ(nav->currentPage(), page);
    ASSERT_TRUE(waitLoads(3));
    EXPECT_EQ(loads.at(2).url.path(), "/license");
    ASSERT_TRUE(waitUntil([&] { return !view->canGoBack(); }, kLoad));

    // With no history left, Back closes the page.
    QPointer<SettingTunerLicenses> guard(page);
    nav->maybePop();
    settle();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || nav->currentPage() != guard; }));
}

TEST_F(TunerLicensesWebTest, AChangedCertificateIsRefusedUntilTheResetForgetsIt) {
    auto* page = open(web.ports().main);
    REQUIRE_VIEW(page);
    ASSERT_TRUE(waitLoads(1));
    ASSERT_TRUE(loads.at(0).ok);
    const QString first = kept();
    ASSERT_EQ(first, hashOf(web));
    nav->pop();
    settle();

    // The tuner comes back with another certificate (and, here, another port).
    web.stop();
    QString error;
    ASSERT_TRUE(web.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
    web.clearRequests();
    ASSERT_NE(hashOf(web), first);
    page = open(web.ports().main);
    ASSERT_TRUE(waitLoads(1));
    EXPECT_FALSE(loads.at(0).ok);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).port(), web.ports().main);
    EXPECT_EQ(tlsRequests(web, "/license"), 0);
    EXPECT_EQ(kept(), first);
    EXPECT_TRUE(waitDrawn(page->webView()->widget()));
    shot(QStringLiteral("settings_tuner_licenses_refused_desktop"));
    // Back on the error page closes the settings page.
    QPointer<SettingTunerLicenses> guard(page);
    nav->maybePop();
    settle();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull() || nav->currentPage() != guard; }));

    // The app reset forgets the kept certificate: the new one is trusted on its first use.
    AppPreferences::instance().wipeForReset();
    EXPECT_TRUE(kept().isEmpty());
    page = open(web.ports().main);
    ASSERT_TRUE(waitLoads(1));
    EXPECT_TRUE(loads.at(0).ok);
    EXPECT_EQ(tlsRequests(web, "/license"), 1);
    EXPECT_EQ(kept(), hashOf(web));
}

TEST_F(TunerLicensesWebTest, AnotherServersPageOrCertificateIsRefused) {
    QString error;
    ASSERT_TRUE(other.start(QHostAddress::LocalHost, {0, 0, 0}, &error)) << error.toStdString();
    auto* page = open(web.ports().main);
    REQUIRE_VIEW(page);
    ASSERT_TRUE(waitLoads(1));
    ASSERT_TRUE(loads.at(0).ok);
    host::WebView* view = page->webView();
    const QString elsewhere =
        QStringLiteral("https://127.0.0.1:%1/license").arg(other.ports().main);

    // The page sends the view to another server: the view stays where it is.
    run(view, QStringLiteral("location.href = '%1'; true").arg(elsewhere));
    // A request of the page itself to the other server: its certificate is refused.
    run(view, QStringLiteral("fetch('%1').then(function(){ document.title = 'fetched'; },"
                             " function(){ document.title = 'refused'; }); true")
                  .arg(elsewhere));
    ASSERT_TRUE(waitUntil(
        [&] { return !run(view, "document.title").toString().startsWith("Open Source"); }, kLoad));
    EXPECT_EQ(run(view, "document.title").toString(), "refused");
    EXPECT_EQ(view->url().port(), web.ports().main);
    EXPECT_EQ(view->url().path(), "/license");
    EXPECT_EQ(tlsRequests(other, "/license"), 0);
    // Nothing was kept for the other server, and the tuner's own stays.
    EXPECT_EQ(kept(), hashOf(web));
}

}  // namespace
