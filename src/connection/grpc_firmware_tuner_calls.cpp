/*
 * Turns the two outcomes of each call, a reply or an exception, into one callback with an optional
 * value.
 */
#include "connection/grpc_firmware_tuner_calls.h"

#include "tuner/grpc_request.h"

namespace korvane {

void GrpcFirmwareTunerCalls::getRecordState(
    const QString& tunerAddress,
    std::function<void(std::optional<dovur::v1::XSRGetRecordState>)> done) {
    // Both handlers hold their own copy of `done`, so it outlives this call. The exception's
    // content is dropped: the caller learns only that no reply came.
    callXSRGetRecordState(tunerAddress, _reader, true)
        .then([done](const dovur::v1::XSRGetRecordState& r) { done(r); })
        .onError([done](const std::exception_ptr&) { done(std::nullopt); });
}

void GrpcFirmwareTunerCalls::getScheduledRecordingItemList(
    const QString& tunerAddress,
    std::function<void(std::optional<dovur::v1::XSRGetScheduledRecordingItemList>)> done) {
    callXSRGetScheduledRecordingItemList(tunerAddress, _reader, true)
        .then([done](const dovur::v1::XSRGetScheduledRecordingItemList& r) { done(r); })
        .onError([done](const std::exception_ptr&) { done(std::nullopt); });
}

}  // namespace korvane
