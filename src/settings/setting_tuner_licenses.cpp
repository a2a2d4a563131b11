#include "settings/setting_tuner_licenses.h"

#include "setup/setup_page.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QVBoxLayout>

namespace korvane::settings {

QUrl SettingTunerLicenses::licenseUrl(const DiscoveredDevice& tuner, int webPort) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(tuner.address.toString());
    url.setPort(webPort);
    url.setPath(QStringLiteral("/license"));
    return url;
}

SettingTunerLicenses::SettingTunerLicenses(SettingsEnvPtr env, DiscoveredDevice tuner, int webPort,
                                           QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("ライセンス(チューナー)"), parent),
      _env(std::move(env)),
      _tuner(std::move(tuner)),
      _url(licenseUrl(_tuner, webPort)) {
    setObjectName(QStringLiteral("SettingTunerLicenses"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addStretch();
    auto* image = setup::assetImage(QStringLiteral("images/illust_license.svg"), {124, 180}, body);
    image->setObjectName(QStringLiteral("tunerLicenseIllust"));
    layout->addWidget(image, 0, Qt::AlignHCenter);
    auto* gap = new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addSpacerItem(gap);
    auto* main = new ui::TextView(
        QStringLiteral("ライセンス情報はスマートフォンアプリで確認できます。"), {}, body);
    main->setObjectName(QStringLiteral("tunerLicenseText"));
    main->setAlignment(Qt::AlignHCenter);
    layout->addWidget(main);
    auto* sub = new ui::TextView(QStringLiteral("スマートフォンアプリの設定画面からご確認ください"),
                                 {}, body);
    sub->setObjectName(QStringLiteral("tunerLicenseSubText"));
    sub->setAlignment(Qt::AlignHCenter);
    layout->addWidget(sub);
    layout->addStretch();
    setBody(body);
    followRatio([body, image, gap, main, sub, layout](double r) {
        image->setFixedSize(qRound(124 * r), qRound(180 * r));
        gap->changeSize(0, qRound(32 * r), QSizePolicy::Minimum, QSizePolicy::Fixed);
        const ThemeData& theme = ui::themeOf(body);
        ui::TextLook big;
        big.color = ui::argb(0xFFECEDEE);
        big.font = ui::styleFont(theme.textTheme.bodyMedium, 26 * r, 600);
        main->setLook(big);
        ui::TextLook small;
        small.color = ui::argb(0xFFA2A4AA);
        small.font = ui::styleFont(theme.textTheme.bodyMedium, 20 * r, 400);
        sub->setLook(small);
        layout->invalidate();
    });
}

}  // namespace korvane::settings
