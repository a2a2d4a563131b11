#pragma once

// The tuner's open-source licences ("ライセンス(チューナー)"): the page the tuner serves at
// https://<tuner>:<tuner/http_port>/license. On the desktop it shows in a web view, which
// goes nowhere but the tuner's own web server and trusts only the tuner's certificate
// (TunerCertificatePins); Back goes back in the view's history first, and closes the page
// when there is none. The TV edition shows where to read the licences instead.

#include "core/discovered_device.h"
#include "settings/settings_env.h"
#include "ui/setting_page_base.h"

#include <QPointer>
#include <QUrl>

namespace korvane::host {
class WebView;
}

namespace korvane::settings {

class SettingTunerLicenses final : public ui::SettingPageBase {
    Q_OBJECT
  public:
    SettingTunerLicenses(SettingsEnvPtr env, DiscoveredDevice tuner, int webPort,
                         QWidget* parent = nullptr);
    ~SettingTunerLicenses() override;

    [[nodiscard]] const QUrl& licensePageUrl() const { return _url; }
    [[nodiscard]] static QUrl licenseUrl(const DiscoveredDevice& tuner, int webPort);

    // The desktop's web view; null on the TV edition and when no engine can show pages here
    // (then unavailableReason says why, and the page says it cannot show the licences).
    [[nodiscard]] host::WebView* webView() const { return _view; }
    [[nodiscard]] const QString& unavailableReason() const { return _unavailable; }

  signals:
    // A load of the web view stopped (`ok` false: it failed or was refused).
    void pageLoaded(const QUrl& url, bool ok);
    // A certificate was refused: not the tuner's own server's, or not the one kept for it.
    void certificateRefused(const QUrl& url);

  protected:
    [[nodiscard]] Future<bool> onBackPressed() override;

  private:
    void _buildWebBody();
    void _buildTvBody();

    SettingsEnvPtr _env;
    DiscoveredDevice _tuner;
    int _webPort;
    QUrl _url;
    host::WebView* _view = nullptr;
    QPointer<QWidget> _viewWidget;
    QString _unavailable;
};

}  // namespace korvane::settings
