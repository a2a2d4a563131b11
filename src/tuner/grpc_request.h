#pragma once

// The request wrappers: one asynchronous function per tuner call that screens and services
// make. Each takes a client from the channel pool, builds the request, calls with the
// call's deadline and turns every failure into a default reply of the reply type, so that
// callers test `resultCode` instead of handling errors. No wrapper retries, and a failed
// call changes nothing on the app side.
//
// A failed call never reads as success: every default reply carries a non-zero
// `resultCode`. Most carry kFailureResultCode (0x1234). The calls whose default reply
// would otherwise be an empty message (resultCode 0, which reads as "done" for a delete, a
// format or a registration), and the two remote-viewing client calls, carry
// kDeadlineResultCode (0xDEAD) when the deadline passed and kFailureResultCode otherwise.
//
// Where a wrapper takes a UI context, a failure shows a top toast through the state
// reader's RequestToastSink (see showException), but only for a call to a connected tuner.
//
// All functions run on the Qt event loop; their futures settle there (future.h).

#include "core/future.h"
#include "core/wave_source.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/dovur_client.h"
#include "tuner/state_reader.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>

namespace korvane {

inline constexpr std::uint32_t kFailureResultCode = 0x1234;   // 4660
inline constexpr std::uint32_t kDeadlineResultCode = 0xDEAD;  // 57005

inline constexpr std::chrono::milliseconds kDefaultCallDeadline{5'000};
inline constexpr std::chrono::milliseconds kFormatDriveDeadline{30'000};
// The full reset has no deadline of its own on the tuner's side; a tuner that never
// answers must not hold the app forever, so it is bounded by a generous setting
// ("grpc/reset_all_timeout_ms").
[[nodiscard]] std::chrono::milliseconds resetAllDeadline();
inline constexpr std::chrono::milliseconds kHealthCheckWait{2'000};
inline constexpr std::chrono::milliseconds kHealthCheckWaitOutside{5'000};

// --- clients -------------------------------------------------------------------------------

// The host part of a tuner address "http://<address>:<port>" (no brackets for IPv6).
[[nodiscard]] QString tunerHost(const QString& address);
// The port written in a tuner address, or -1.
[[nodiscard]] int tunerAddressPort(const QString& address);

// A client over the pooled channel for the address's host, the general gRPC port of the
// state reader and the purpose. The port written in the address is not used.
[[nodiscard]] DOVURClient getClient(const QString& address, const StateReaderPtr& ref,
                                    const QString& purpose = QStringLiteral("default"));
// The same on the given port; without one, the port written in the address.
[[nodiscard]] DOVURClient getClientWithPort(const QString& address, std::optional<int> port,
                                            const QString& purpose = QStringLiteral("default"));
// Waits until the pool has shut down the "contents" channel of the address's host and
// that port.
Future<void> terminateWithPort(const QString& address, int port);

// --- failure toast -------------------------------------------------------------------------

// The toast text for an error: by gRPC status 14, 4, any other, or a non-gRPC error.
[[nodiscard]] QString failureToastText(const std::exception_ptr& error);

// Shows the failure toast for a call to `address`: only while the app is active, the
// context is alive and the toast sink has a messenger, and only when the address belongs to
// a connected tuner ("<ip>:<port>" occurs in it). Otherwise logs
// "[GRPC] showException> <address> is not found. <text>".
void showException(const UiContext& context, const StateReaderPtr& ref,
                   const std::exception_ptr& error, const QString& address,
                   const QString& funcName = {});

// --- health check --------------------------------------------------------------------------

// Whole-millisecond response times: the worst, the sum, the count and the last.
struct PerformanceCounter {
    qint64 worst = 0;
    qint64 sum = 0;
    qint64 count = 0;
    qint64 last = 0;

    void commit(qint64 ms);
    // "last:<last>(ms), avg:<average>(ms), worst:<worst>(ms)".
    [[nodiscard]] QString text() const;
};

// The process-wide counter of successful TunerHealthCheck calls.
[[nodiscard]] PerformanceCounter& healthCheckPerformance();

// True when the tuner answers FuncXKrcX_Test "health_check" within `wait`.
Future<bool> callHealthCheck(const DOVURClient& client,
                             std::chrono::milliseconds wait = kHealthCheckWait);
// One health check on the general port (5 s from outside the home, else 2 s), counted in
// healthCheckPerformance when it succeeds.
Future<bool> TunerHealthCheck(const QString& address, const StateReaderPtr& ref);

// The ping stream of the first-run setup: FuncPingDevice on a "firstSetting" channel, no
// deadline. Keep the handle for as long as the stream is wanted.
[[nodiscard]] ResponseStream<dovur::v1::PingDeviceResponse> createPingDeviceDispatcher(
    const QString& address, const StateReaderPtr& ref);

// --- the wrappers --------------------------------------------------------------------------

// The fields a video-item update writes (its `videoItemFlag`), one bit each.
inline constexpr std::uint32_t kVideoItemUpdateProtection = 2;
inline constexpr std::uint32_t kVideoItemUpdateResumeOffset = 8;
inline constexpr std::uint32_t kVideoItemUpdateViewingState = 16;

Future<dovur::v1::CdsUpdateObjectVideoItem> callCdsUpdateObjectVideoItem(
    const QString& address, const StateReaderPtr& ref, const UiContext& context, std::uint32_t flag,
    const dovur::v1::VideoItemProp& item);
Future<dovur::v1::CdsUpdateObjectVideoItem> callUpdateVideoItemProtection(const QString& address,
                                                                          const StateReaderPtr& ref,
                                                                          const UiContext& context,
                                                                          std::uint32_t contentId,
                                                                          bool protect);
Future<dovur::v1::CdsUpdateObjectVideoItem> callUpdateVideoItemResumeOffset(
    const QString& address, const StateReaderPtr& ref, std::uint32_t contentId,
    std::uint32_t offset);
Future<dovur::v1::CdsUpdateObjectVideoItem> callUpdateVideoItemViewingState(
    const QString& address, const StateReaderPtr& ref, std::uint32_t contentId,
    dovur::v1::VideoItemKRViewingState state);
Future<dovur::v1::CdsDestroyObjectVideoItem> callCdsDestroyObjectVideoItem(
    const QString& address, const StateReaderPtr& ref, const UiContext& context,
    std::uint32_t contentId);
Future<dovur::v1::CdsGetTunerInfoProperty> callCdsGetTunerInfoProperty(const QString& address,
                                                                       const StateReaderPtr& ref,
                                                                       const UiContext& context);
Future<dovur::v1::CdsGetCardInfoProperty> callCdsGetCardInfoProperty(const QString& address,
                                                                     const StateReaderPtr& ref,
                                                                     const UiContext& context);
Future<dovur::v1::CdsGetEmmMailProperty> callCdsGetEmmMailProperty(const QString& address,
                                                                   const StateReaderPtr& ref,
                                                                   const UiContext& context);
Future<dovur::v1::CdsGetReceiverMessageProperty> callCdsGetReceiverMessageProperty(
    const QString& address, const StateReaderPtr& ref, const UiContext& context);
Future<dovur::v1::CdsGetNetworkInfoProperty> callCdsGetNetworkInfoProperty(
    const QString& address, const StateReaderPtr& ref, const UiContext& context);
// UNIMPLEMENTED gives kFailureResultCode with the fixed progress list (EPG, tuner, board).
Future<dovur::v1::CdsGetProgressInfoProperty> callCdsGetProgressInfoProperty(
    const QString& address, const StateReaderPtr& ref, const UiContext& context);
// On the general port its caller passes; failures are logged.
Future<dovur::v1::CdsGetAutomessageProperty> callCdsGetAutomessageProperty(const QString& address,
                                                                           int port);
Future<dovur::v1::CdsUpdateObjectReceiverMessage> callCdsUpdateObjectReceiverMessageKrRead(
    const QString& address, const StateReaderPtr& ref, const UiContext& context,
    const dovur::v1::ReceiverMessageProperty& message);
Future<dovur::v1::CdsUpdateObjectEmmMail> callCdsUpdateObjectEmmMailKrRead(
    const QString& address, const StateReaderPtr& ref, const UiContext& context,
    const dovur::v1::EmmMailProperty& mail);
// The default reply is model "dummy", version "0.0", serial "dummy-serial".
Future<dovur::v1::XKrcGetDeviceInfo> callXKrcGetDeviceInfo(const QString& address,
                                                           const StateReaderPtr& ref,
                                                           const UiContext& context);
Future<dovur::v1::XKrcX_SetCloudStorageAccountUserID> callXKrcX_SetCloudStorageAccountUserID(
    const QString& address, const StateReaderPtr& ref, const QString& userId);
Future<dovur::v1::XKrcX_GetCloudStorageAccountUserID> callXKrcX_GetCloudStorageAccountUserID(
    const QString& address, const StateReaderPtr& ref);
Future<dovur::v1::XKrcX_GetCloudStorageStorageQuota> callXKrcX_GetCloudStorageStorageQuota(
    const QString& address, const StateReaderPtr& ref);
Future<dovur::v1::XKrcX_GetCloudStorageDownloadQuota> callXKrcX_GetCloudStorageDownloadQuota(
    const QString& address, const StateReaderPtr& ref);
Future<dovur::v1::XKrcX_GetXmppAccount> callXKrcX_GetXmppAccount(const QString& address,
                                                                 const StateReaderPtr& ref);
Future<dovur::v1::XKrcX_Test> callXKrcX_Test(const QString& address, const StateReaderPtr& ref,
                                             std::chrono::milliseconds deadline);
// The full reset's outcome. A tuner may restart before its answer leaves, so a call that
// ended without a reply (a transport failure or the deadline) is told apart from the
// tuner's own answer by the call's status, not by the result code: `answered` is false then
// and `reply` is the default reply (0x1234, or 0xDEAD past the deadline).
struct ResetAllOutcome {
    dovur::v1::XKrcX_ResetAll reply;
    bool answered = false;
};
Future<ResetAllOutcome> callXKrcX_ResetAll(const QString& address, const StateReaderPtr& ref,
                                           const UiContext& context);
// `storageNumber`: "1" the internal drive, "2" the external drive.
Future<dovur::v1::XKrcX_FormatDrive> callXKrcX_FormatDrive(const QString& address,
                                                           const StateReaderPtr& ref,
                                                           const UiContext& context,
                                                           const QString& storageNumber);
Future<dovur::v1::XKrcX_SetTunerSetting> callXKrcX_SetTunerSetting(const QString& address,
                                                                   const StateReaderPtr& ref,
                                                                   const UiContext& context,
                                                                   bool onAttenuator);
Future<dovur::v1::XKrcX_GetOfdmTunerInfo> callXKrcX_GetOfdmTunerInfo(const QString& address,
                                                                     const StateReaderPtr& ref);
// `frequencyMHz` is sent as decimal text.
Future<dovur::v1::XKrcX_SetTuning> callXKrcX_SetTuning(const QString& address, WaveSource wave,
                                                       qint64 frequencyMHz,
                                                       const StateReaderPtr& ref);
Future<dovur::v1::XKrcX_StartChannelScan> callFuncXKrcX_StartChannelScan(const QString& address,
                                                                         const StateReaderPtr& ref,
                                                                         const UiContext& context,
                                                                         WaveSource wave,
                                                                         int areaCode);
Future<dovur::v1::XKrcX_StopChannelScan> callXKrcX_StopChannelScan(const QString& address,
                                                                   const StateReaderPtr& ref,
                                                                   const UiContext& context,
                                                                   int scanId);
Future<dovur::v1::XKrcX_CancelChannelScan> callXKrcX_CancelChannelScan(const QString& address,
                                                                       const StateReaderPtr& ref,
                                                                       int scanId);
// Every failure reaches the caller as the future's error.
Future<dovur::v1::XKrcX_UpdateFirmware> callXKrcX_UpdateFirmware(const QString& address,
                                                                 const StateReaderPtr& ref,
                                                                 const QString& firmwareUrl);
// With `canRethrow` a failure reaches the caller as the future's error.
Future<dovur::v1::XSRGetScheduledRecordingItemList> callXSRGetScheduledRecordingItemList(
    const QString& address, const StateReaderPtr& ref, bool canRethrow = false);
Future<dovur::v1::XSRGetRecordState> callXSRGetRecordState(const QString& address,
                                                           const StateReaderPtr& ref,
                                                           bool canRethrow = false);
// Sets `item`'s titleLength (UTF-8 bytes of its title) before the call; the caller's item
// keeps the value.
Future<dovur::v1::XSRCreateRecordSchedule> callXSRCreateRecordSchedule(
    const QString& address, const StateReaderPtr& ref, dovur::v1::X_ScheduledRecordingItem& item);
Future<dovur::v1::XSRDeleteRecordSchedule> callXSRDeleteRecordSchedule(const QString& address,
                                                                       const StateReaderPtr& ref,
                                                                       std::uint32_t id);
// Both return their default reply at once, without a call, when the reader's screen is gone.
Future<dovur::v1::XSRBGetOtrInfo> callXSRBGetOtrInfo(const QString& address,
                                                     const StateReaderPtr& ref);
Future<dovur::v1::XSRBErrList> callXSRBErrList(const QString& address, const StateReaderPtr& ref);
Future<dovur::v1::GetRegisteredRemotePlayClientListResponse> callGetRegisteredRemotePlayClientList(
    const QString& address, const StateReaderPtr& ref, const QString& uuid);
Future<dovur::v1::RegisterRemotePlayClientResponse> callRegisterRemotePlayClient(
    const QString& address, const StateReaderPtr& ref, const QString& deviceName,
    const QString& uuid);
Future<dovur::v1::UnregisterRemotePlayClientResponse> callUnregisterRemotePlayClient(
    const QString& address, const StateReaderPtr& ref, const QString& uuid);
Future<dovur::v1::GetRemoteFunctionOffResponse> callGetRemoteFunctionOff(const QString& address,
                                                                         const StateReaderPtr& ref);
Future<dovur::v1::SetRemoteFunctionOffResponse> callSetRemoteFunctionOff(const QString& address,
                                                                         const StateReaderPtr& ref,
                                                                         bool off);

}  // namespace korvane
