#pragma once

// The tuner's open-source licences ("ライセンス(チューナー)"): the page the tuner serves at
// https://<tuner>:<tuner/http_port>/license. The TV edition shows where to read it instead.

#include "core/discovered_device.h"
#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

#include <QUrl>

namespace korvane::settings {

class SettingTunerLicenses final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    SettingTunerLicenses(SettingsEnvPtr env, DiscoveredDevice tuner, int webPort,
                         QWidget* parent = nullptr);

    [[nodiscard]] const QUrl& licensePageUrl() const { return _url; }
    [[nodiscard]] static QUrl licenseUrl(const DiscoveredDevice& tuner, int webPort);

  private:
    SettingsEnvPtr _env;
    DiscoveredDevice _tuner;
    QUrl _url;
};

}  // namespace korvane::settings
