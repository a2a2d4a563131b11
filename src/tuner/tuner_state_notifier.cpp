/*
 * Turns stream items and errors found by the app into one value that points at an entry of the
 * error table, so the text and sub-code stay in the table.
 */
#include "tuner/tuner_state_notifier.h"

namespace korvane {

TunerStateValue TunerStateValue::fromCdsNotifyTunerState(
    const dovur::v1::CdsNotifyTunerState& item) {
    return {&getErr(item.error()),
            item.errorstate() == dovur::v1::CDS_INFOMATION_MANAGER_TUNER_ERROR_STATE_OCCURRED};
}

QString TunerStateValue::toString() const {
    return error->toString() + QLatin1Char(':') +
           (occurred ? QStringLiteral("true") : QStringLiteral("false"));
}

ResponseStream<dovur::v1::CdsNotifyTunerState> TunerStateNotifier::open(
    const DOVURClient& client) const {
    return client.funcCdsNotifyTunerState(dovur::v1::CdsNotifyTunerStateRequest{});
}

void TunerStateNotifier::reset() {
    set(TunerStateValue{});
    emit events()->itemReceived();
}

void TunerStateNotifier::notify(std::int64_t code, bool occurred, std::optional<int> subCode) {
    ErrorMessageBase& entry = getErr(code);
    if (entry.code() == 0) return;
    // The entry is shared: values that already point at it show the new sub-code too, and equality
    // does not compare it.
    entry.setSubCode(subCode);
    set(TunerStateValue{&entry, occurred});
    emit events()->itemReceived();
}

}  // namespace korvane
