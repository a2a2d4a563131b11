/*
 * Fills in the settings environment's defaults: addresses from the configuration, version texts,
 * the clock, delayed calls and the first-run setup's environment. A member the environment's maker
 * has set (now, wait, setup) wins, and only an empty one falls back to the system clock, an
 * event-loop timer or a freshly made object.
 */
#include "settings/settings_env.h"

#include "app/placeholder_page.h"
#include "core/app_config.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace korvane::settings {

SettingsAddresses SettingsAddresses::fromConfig() {
    SettingsAddresses a;
    const AppConfig& config = AppConfig::instance();
    const setup::SetupSettings web = setup::SetupSettings::fromConfig();
    // These two come from the setup's settings, so both places show the same terms; each address
    // below passes its built-in default as the fallback.
    a.termsUrl = web.termsUrl;
    a.activityTermsUrl = web.activityTermsUrl;
    a.helpUrl = config.string(QStringLiteral("web/help_url"), a.helpUrl);
    a.trendsNoticeUrl = config.string(QStringLiteral("web/trends_notice_url"), a.trendsNoticeUrl);
    a.rightsNotice = config.string(QStringLiteral("web/rights_notice"), a.rightsNotice);
    a.productsCompatibleUrl =
        config.string(QStringLiteral("web/products_compatible_url"), a.productsCompatibleUrl);
    a.productsCloudUrl =
        config.string(QStringLiteral("web/products_cloud_url"), a.productsCloudUrl);
    return a;
}

QString AppVersion::text() const { return version + QStringLiteral(" (") + buildNumber + ')'; }

QString AppVersion::line() const { return QStringLiteral("Ver. ") + text(); }

QDateTime SettingsEnv::currentTime() const { return now ? now() : QDateTime::currentDateTimeUtc(); }

void SettingsEnv::after(std::chrono::milliseconds delay, const QObject* context,
                        std::function<void()> fn) const {
    if (wait) {
        wait(delay, context, std::move(fn));
        return;
    }
    QPointer<const QObject> guard(context);
    // A null context and a destroyed one both leave the guard null. This flag tells them apart:
    // without a context fn still runs, with a destroyed one it is dropped.
    const bool guarded = context != nullptr;
    QTimer::singleShot(delay, QCoreApplication::instance(), [guard, guarded, fn = std::move(fn)] {
        if (!guarded || guard) fn();
    });
}

setup::SetupEnvPtr SettingsEnv::setupEnv() const {
    if (setup) return setup;
    // Made anew on each call and not kept, so two callers do not share one object unless setup is
    // set.
    auto made = std::make_shared<setup::SetupEnv>();
    made->scope = scope;
    made->window = window;
    made->lan = LanSettings::fromConfig();
    made->settings = setup::SetupSettings::fromConfig();
    return made;
}

QWidget* pendingSettingsPage(const QString& title) { return new PlaceholderPage(title); }

}  // namespace korvane::settings
