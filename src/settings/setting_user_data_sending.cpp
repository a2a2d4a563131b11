/*
 * Shows the consent switch, its explanation and the terms button, and carries a change of the
 * switch to the stored preference and the shared provider. The constructor builds the page with
 * the consent off, then reads the stored value on a later turn of the event loop. Until that read,
 * _setConsent drops changes; afterwards it writes the preference, the provider, the field and the
 * switch in that order. The lambdas hold a QPointer to the page, so a call that comes after its
 * end does nothing.
 */
#include "settings/setting_user_data_sending.h"

#include "connection/connection_providers.h"
#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "ui/common_button.h"
#include "ui/dialogs.h"
#include "ui/setting_buttons.h"
#include "ui/setting_list.h"
#include "ui/text_view.h"
#include "ui/ui_env.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace korvane::settings {

// _scope is bound through _env because env has already been moved from, so _env must stay declared
// before _scope. Both env and its scope must be non-null here.
SettingUserDataSending::SettingUserDataSending(SettingsEnvPtr env, QWidget* parent)
    : ui::SettingPageBase(QStringLiteral("利用データの送信"), parent),
      _env(std::move(env)),
      _scope(*_env->scope) {
    setObjectName(QStringLiteral("SettingUserDataSending"));
    auto* list = new ui::SettingList;
    setBody(list);
    const bool tv = ui::isTv();
    QPointer<SettingUserDataSending> self(this);
    ui::SettingToggleButton::Options options;
    options.autoFocus = tv;
    _toggle = list->add(new ui::SettingToggleButton(
        QStringLiteral("利用データを送信する"), _consent,
        [self](bool value) {
            if (self) self->_setConsent(value);
        },
        options));
    _toggle->setObjectName(QStringLiteral("activityToggle"));
    list->addSpace(24);

    auto* explanationHolder = list->add(new QWidget);
    auto* row = new QHBoxLayout(explanationHolder);
    ui::TextLook look;
    look.color = ui::argb(0xFFA2A4AA);
    look.lineHeight = 1.5;
    _explanation = new ui::TextView(kExplanation, look, explanationHolder);
    _explanation->setObjectName(QStringLiteral("activityExplanation"));
    row->addWidget(_explanation);
    // Small grey text, scaled on the TV edition.
    auto metrics = [self, row](double r) {
        if (!self) return;
        const bool tvEdition = ui::isTv();
        const double s = tvEdition ? r : 1.0;
        // The ratio counts on the TV edition only: at 0.5 the side padding is 16 and the text 10
        // px, while the desktop keeps 16 and 12 at any ratio.
        const int pad = qRound((tvEdition ? 32 : 16) * s);
        row->setContentsMargins(pad, 0, pad, 0);
        ui::TextLook l = self->_explanation->look();
        l.font =
            ui::styleFont(ui::themeOf(self).textTheme.bodyMedium, tvEdition ? 20 * s : 12, 400);
        self->_explanation->setLook(l);
    };
    // Run once by hand for the ratio the page has now; the connection below covers later changes.
    metrics(ratio());
    connect(this, &ui::SettingPageBase::ratioChanged, this, metrics);
    list->addSpace(40);

    auto* termsHolder = list->add(new QWidget);
    auto* centre = new QHBoxLayout(termsHolder);
    centre->setContentsMargins(0, 0, 0, 0);
    _terms = ui::commonButtonMini1(termsHolder, QStringLiteral("利用規約"), [self] {
        if (self && self->isMounted())
            (void)ui::showWebDialog(self, self->_env->addresses.activityTermsUrl,
                                    ui::LaunchMode::externalApplication);
    });
    _terms->setObjectName(QStringLiteral("activityTermsButton"));
    centre->addWidget(_terms, 0, Qt::AlignHCenter);
    list->addStretch();

    // After the first frame: the stored consent (absent reads as no).
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Opened in the same turn as the read below, so no tap can fall between the two.
        self->_prefsOpen = true;
        self->_consent =
            AppPreferences::instance().getBool(prefkeys::activityLogAgreed).value_or(false);
        // Loading only shows the value; neither the preference nor the provider is written here.
        self->_toggle->setValue(self->_consent);
    });
}

void SettingUserDataSending::_setConsent(bool consent) {
    // A change before the stored value is read would be lost against it.
    if (!_prefsOpen) return;
    AppPreferences::instance().setBool(prefkeys::activityLogAgreed, consent);
    if (!_scope.isDisposed()) _scope.read(activityLogProvider).set(consent);
    _consent = consent;
    _toggle->setValue(consent);
}

}  // namespace korvane::settings
