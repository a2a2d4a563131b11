#include "settings/settings_env.h"

#include "app/placeholder_page.h"
#include "core/app_config.h"

namespace korvane::settings {

SettingsAddresses SettingsAddresses::fromConfig() {
    SettingsAddresses a;
    const AppConfig& config = AppConfig::instance();
    const setup::SetupSettings web = setup::SetupSettings::fromConfig();
    a.termsUrl = web.termsUrl;
    a.activityTermsUrl = web.activityTermsUrl;
    a.helpUrl = config.string(QStringLiteral("web/help_url"), a.helpUrl);
    a.trendsNoticeUrl = config.string(QStringLiteral("web/trends_notice_url"), a.trendsNoticeUrl);
    a.rightsNotice = config.string(QStringLiteral("web/rights_notice"), a.rightsNotice);
    return a;
}

QString AppVersion::text() const { return version + QStringLiteral(" (") + buildNumber + ')'; }

QString AppVersion::line() const { return QStringLiteral("Ver. ") + text(); }

QDateTime SettingsEnv::currentTime() const { return now ? now() : QDateTime::currentDateTimeUtc(); }

QWidget* pendingSettingsPage(const QString& title) { return new PlaceholderPage(title); }

}  // namespace korvane::settings
