/*
 * Fills the base class's message list from the tuner: a load asks for the messages, keeps the
 * reply and turns its records into rows, and a row's callback starts the next load.
 */
#include "settings/receiver_message_setting.h"

#include "core/providers.h"
#include "tuner/grpc_request.h"

#include <QPointer>

namespace korvane::settings {

ReceiverMessageSetting::ReceiverMessageSetting(SettingsEnvPtr env, DiscoveredDevice tuner,
                                               QWidget* parent)
    : TunerMessageList(std::move(env), std::move(tuner), QStringLiteral("受信機のメッセージ"),
                       QStringLiteral("受信機のメッセージはありません"), parent) {
    setObjectName(QStringLiteral("ReceiverMessageSetting"));
    afterFirstFrame([this] { update(); });
}

// Starts a load; the name hides QWidget::update(), so a call through this type does not request a
// repaint.
void ReceiverMessageSetting::update() {
    if (!isShown()) return;
    QPointer<ReceiverMessageSetting> self(this);
    callCdsGetReceiverMessageProperty(krWebUrlWithPort(*tuner()), reader(), uiContext())
        .then(this,
              [self](const dovur::v1::CdsGetReceiverMessageProperty& reply) {
                  // The page may have been hidden while the call ran, so the check is repeated
                  // before anything is shown.
                  if (!self->isShown()) return;
                  self->_reply = reply;
                  // A failed call's reply lists nothing.
                  self->showRecords<ReceiverMessageItem>(reply.props(), [self] {
                      if (self) self->update();
                  });
                  self->finishLoad();
              })
        .onError([](std::exception_ptr) {});
}

}  // namespace korvane::settings
