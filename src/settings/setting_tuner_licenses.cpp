#include "settings/setting_tuner_licenses.h"

#include "core/logger.h"
#include "host/web_view.h"
#include "settings/tuner_certificate_pins.h"
#include "setup/setup_page.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QVBoxLayout>

namespace korvane::settings {

namespace {

const QString kCategory = QStringLiteral("SettingTunerLicenses");

// Lets the keyboard reach the page: the body takes focus (a tab index of -1) unless it has
// a tab index of its own. Errors of the page's script are of no concern here.
const QString kFocusableBody = QStringLiteral(
    "try { if (document.body && !document.body.hasAttribute('tabindex')) "
    "document.body.tabIndex = -1; } catch (e) {}");

}  // namespace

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
      _webPort(webPort),
      _url(licenseUrl(_tuner, webPort)) {
    setObjectName(QStringLiteral("SettingTunerLicenses"));
    if (ui::isTv()) {
        _buildTvBody();
    } else {
        _buildWebBody();
    }
}

SettingTunerLicenses::~SettingTunerLicenses() {
    // The view goes first: none of its events reaches a page half taken down.
    delete _viewWidget.data();
}

void SettingTunerLicenses::_buildWebBody() {
    // Back asks onBackPressed, which goes back in the view's history first.
    setDirectPop(false);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<SettingTunerLicenses> self(this);
    host::WebView::Events events;
    events.onNavigation = [self](const QUrl& url) {
        if (!self) return false;
        if (TunerCertificatePins::isTunersOwn(url, self->_tuner, self->_webPort)) return true;
        Logger::trace(QStringLiteral("a page off the tuner's own web server is not loaded: ") +
                          url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo),
                      kCategory);
        return false;
    };
    events.onCertificateError = [self](const QUrl& url, const QSslCertificate& certificate) {
        if (!self) return false;
        using V = TunerCertificatePins::Verdict;
        const V verdict =
            TunerCertificatePins::check(url, certificate, self->_tuner, self->_webPort);
        if (TunerCertificatePins::trusts(verdict)) return true;
        const QString where =
            url.toDisplayString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        Logger::e(verdict == V::changed
                      ? QStringLiteral("the tuner's certificate is not the one it showed before; "
                                       "its page is not loaded (%1)")
                            .arg(where)
                      : QStringLiteral("a certificate not of the tuner's own web server is "
                                       "refused (%1)")
                            .arg(where),
                  kCategory);
        emit self->certificateRefused(url);
        return false;
    };
    events.onLoadFinished = [self](const QUrl& url, bool ok) {
        if (!self || !self->_view) return;
        self->_view->runJavaScript(kFocusableBody);
        emit self->pageLoaded(url, ok);
    };
    _view = host::createWebView(std::move(events), body, &_unavailable);
    if (_view) {
        _viewWidget = _view->widget();
        _viewWidget->setObjectName(QStringLiteral("tunerLicenseWebView"));
        // The column's own black shows where the page draws no background of its own.
        _view->setBackgroundColor(Qt::black);
        layout->addWidget(_viewWidget);
        setBody(body);
        _view->load(_url);
        return;
    }
    Logger::e(QStringLiteral("the tuner's licence page cannot be shown: ") + _unavailable,
              kCategory);
    auto* text = new ui::TextView(QStringLiteral("ライセンス情報を表示できませんでした"), {}, body);
    text->setObjectName(QStringLiteral("tunerLicenseUnavailable"));
    text->setAlignment(Qt::AlignHCenter);
    ui::TextLook look;
    look.color = ui::argb(0xFFA2A4AA);
    look.font = ui::styleFont(ui::themeOf(body).textTheme.bodyMedium, 14, 600);
    text->setLook(look);
    layout->addStretch();
    layout->addWidget(text);
    layout->addStretch();
    setBody(body);
}

Future<bool> SettingTunerLicenses::onBackPressed() {
    if (_view && _view->canGoBack()) {
        _view->back();
        return makeReadyFuture(false);
    }
    return makeReadyFuture(true);
}

void SettingTunerLicenses::_buildTvBody() {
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
