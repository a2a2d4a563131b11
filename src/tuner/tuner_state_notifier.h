#pragma once

#include "core/err_message.h"
#include "tuner/grpc_stream_notifier.h"

#include <QString>

#include <optional>

namespace korvane {

// The tuner's current error condition: an entry of the error table (errNone: no error) and
// whether it is present. Two values are equal when their codes and flags are.
struct TunerStateValue {
    const ErrorMessageBase* error = &errNone();
    bool occurred = false;

    [[nodiscard]] static TunerStateValue fromCdsNotifyTunerState(
        const dovur::v1::CdsNotifyTunerState& item);
    // "<entry text>:<flag>".
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TunerStateValue& a, const TunerStateValue& b) {
        return a.error->code() == b.error->code() && a.occurred == b.occurred;
    }
};

// Follows the tuner's state stream and takes the errors the app finds itself (the player,
// the heartbeat). `changed` fires when the value differs; `events()->itemReceived` fires
// on every assignment, also one equal to the last (a second notice of the same code with a
// new sub-code), which is what the player's notice box listens to.
class TunerStateNotifier final
    : public GrpcStreamNotifier<TunerStateValue, dovur::v1::CdsNotifyTunerState> {
  public:
    explicit TunerStateNotifier(StateReaderPtr reader)
        : GrpcStreamNotifier(std::move(reader), QStringLiteral("tunerStateService"),
                             QStringLiteral("TunerState")) {}

    // Sets the state to no error.
    void reset();
    // An error found by the app. Code 0 changes nothing.
    void notify(std::int64_t code, bool occurred, std::optional<int> subCode = std::nullopt);

  protected:
    [[nodiscard]] ResponseStream<dovur::v1::CdsNotifyTunerState> open(
        const DOVURClient& client) const override;
    [[nodiscard]] TunerStateValue stateFrom(
        const dovur::v1::CdsNotifyTunerState& item) const override {
        return TunerStateValue::fromCdsNotifyTunerState(item);
    }
};

}  // namespace korvane
