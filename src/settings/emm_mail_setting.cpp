/*
 * Asks the tuner for the mails and shows the reply's records as EmmMailItem rows in the base list.
 * The callback handed over with the records runs update() again, which replaces both the stored
 * reply and the rows.
 */
#include "settings/emm_mail_setting.h"

#include "core/providers.h"
#include "tuner/grpc_request.h"

#include <QPointer>

namespace korvane::settings {

EmmMailSetting::EmmMailSetting(SettingsEnvPtr env, DiscoveredDevice tuner, QWidget* parent)
    : TunerMessageList(std::move(env), std::move(tuner), QStringLiteral("放送局からのお知らせ"),
                       QStringLiteral("放送局からのお知らせはありません"), parent) {
    setObjectName(QStringLiteral("EmmMailSetting"));
    afterFirstFrame([this] { update(); });
}

void EmmMailSetting::update() {
    if (!isShown()) return;
    QPointer<EmmMailSetting> self(this);
    callCdsGetEmmMailProperty(krWebUrlWithPort(*tuner()), reader(), uiContext())
        .then(this,
              [self](const dovur::v1::CdsGetEmmMailProperty& reply) {
                  // The page may have been hidden while the call was under way; such a reply is
                  // dropped, not stored.
                  if (!self->isShown()) return;
                  self->_reply = reply;
                  // A failed call's reply lists nothing.
                  self->showRecords<EmmMailItem>(reply.props(), [self] {
                      if (self) self->update();
                  });
                  self->finishLoad();
              })
        .onError([](std::exception_ptr) {});
}

}  // namespace korvane::settings
