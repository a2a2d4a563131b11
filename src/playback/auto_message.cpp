#include "playback/auto_message.h"

#include "tuner/grpc_request.h"
#include "tuner/tuner_providers.h"

#include <QPointer>

namespace korvane {

using namespace dovur::v1;

Qt::Alignment autoMessageAlignment(CdsPropertyAutoMessageVerticalPosition vertical,
                                   CdsPropertyAutoMessageHorizontalPosition horizontal) {
    const Qt::Alignment row =
        vertical == CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_CENTER ? Qt::AlignVCenter
        : vertical == CDS_PROPERTY_AUTO_MESSAGE_VERTICAL_POSITION_TOP  ? Qt::AlignTop
                                                                       : Qt::AlignBottom;
    const Qt::Alignment column =
        horizontal == CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_CENTER  ? Qt::AlignHCenter
        : horizontal == CDS_PROPERTY_AUTO_MESSAGE_HORIZONTAL_POSITION_RIGHT ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
    return row | column;
}

bool AutoMessageInfo::update(const AutoMessageProperty& property) {
    QString next = QString::fromStdString(property.message());
    next.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const Qt::Alignment place =
        autoMessageAlignment(property.krverticalposition(), property.krhorizontalposition());
    const bool changed = next != text || place != alignment;
    text = next;
    alignment = place;
    return changed;
}

void AutoMessageInfo::setEnable(bool enable) {
    text.clear();
    enabled = enable;
}

AutoMessageService::AutoMessageService(ProviderScope& scope, QString tunerUri,
                                       std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent),
      _scope(scope),
      _tunerUri(std::move(tunerUri)),
      _poller(interval, [this](PollDone done) { _updateAutomessage(std::move(done)); }) {}

AutoMessageService::~AutoMessageService() { _poller.stop(); }

void AutoMessageService::start() {
    _info.setEnable(true);
    _publish();
    _poller.start();
}

void AutoMessageService::stop() {
    _info.setEnable(false);
    _poller.stop();
    _publish();
}

void AutoMessageService::_publish() { _scope.read(autoMessage).set(_info); }

void AutoMessageService::_updateAutomessage(PollDone done) {
    const int port = _scope.read(gprcPortProvider).value();
    QPointer<AutoMessageService> self(this);
    callCdsGetAutomessageProperty(_tunerUri, port)
        .then(this,
              [self](const CdsGetAutomessageProperty& reply) {
                  // A stopped service shows nothing, whatever a query still in flight brings.
                  if (!self || !self->_info.enabled || reply.resultcode() != 0) return;
                  if (self->_info.update(reply.property())) self->_publish();
              })
        .whenDone(this, [done](const Future<void>& f) {
            if (f.hasError()) {
                done(QStringLiteral("auto message query failed"));
            } else {
                done(std::nullopt);
            }
        });
}

}  // namespace korvane
