/*
 * Fills the wizard's web addresses from the configuration: each default of a fresh SetupSettings
 * is passed as the fallback for its own key, so a key that is not configured keeps its default.
 */
#include "setup/setup_env.h"

#include "core/app_config.h"

namespace korvane::setup {

SetupSettings SetupSettings::fromConfig() {
    SetupSettings s;
    const AppConfig& config = AppConfig::instance();
    s.termsUrl = config.string(QStringLiteral("web/terms_url"), s.termsUrl);
    s.activityTermsUrl =
        config.string(QStringLiteral("web/activity_terms_url"), s.activityTermsUrl);
    s.supportUrl = config.string(QStringLiteral("web/support_url"), s.supportUrl);
    s.appStoreUrl = config.string(QStringLiteral("web/app_store_url"), s.appStoreUrl);
    s.googlePlayUrl = config.string(QStringLiteral("web/google_play_url"), s.googlePlayUrl);
    return s;
}

}  // namespace korvane::setup
