#pragma once

// The tuner's gRPC service "dovur.v1.DOVUR": its 48 methods with their paths, message types,
// kinds and the port each one is served on. The list below is the one place that names
// them; the client stub, the service table and the simulated tuner are all built from it.

#include <QString>

#include <array>
#include <string_view>

namespace korvane {

// X-macro of the methods in the tuner's own numbering: U(...) for a unary method, S(...) for
// a server-streaming one, each with (number, method name, client operation name, request,
// response, port role). Request and response are message names of package dovur.v1.
#define KORVANE_DOVUR_METHODS(U, S)                                                                \
    U(1, FuncCdsDestroyObjectVideoItem, funcCdsDestroyObjectVideoItem,                             \
      CdsDestroyObjectVideoItemRequest, CdsDestroyObjectVideoItem, general)                        \
    U(2, FuncCdsGetAutomessageProperty, funcCdsGetAutomessageProperty,                             \
      CdsGetAutomessagePropertyRequest, CdsGetAutomessageProperty, general)                        \
    U(3, FuncCdsGetCardInfoProperty, funcCdsGetCardInfoProperty, CdsGetCardInfoPropertyRequest,    \
      CdsGetCardInfoProperty, general)                                                             \
    U(4, FuncCdsGetEmmMailProperty, funcCdsGetEmmMailProperty, CdsGetEmmMailPropertyRequest,       \
      CdsGetEmmMailProperty, general)                                                              \
    U(5, FuncCdsGetNetworkInfoProperty, funcCdsGetNetworkInfoProperty,                             \
      CdsGetNetworkInfoPropertyRequest, CdsGetNetworkInfoProperty, general)                        \
    U(6, FuncCdsGetProgressInfoProperty, funcCdsGetProgressInfoProperty,                           \
      CdsGetProgressInfoPropertyRequest, CdsGetProgressInfoProperty, general)                      \
    U(7, FuncCdsGetReceiverMessageProperty, funcCdsGetReceiverMessageProperty,                     \
      CdsGetReceiverMessagePropertyRequest, CdsGetReceiverMessageProperty, general)                \
    U(8, FuncCdsGetTunerInfoProperty, funcCdsGetTunerInfoProperty, CdsGetTunerInfoPropertyRequest, \
      CdsGetTunerInfoProperty, general)                                                            \
    U(9, FuncCdsGetVideoItemPropertyEx, funcCdsGetVideoItemPropertyEx,                             \
      CdsGetVideoItemPropertyExRequest, CdsGetVideoItemPropertyEx, content)                        \
    S(10, FuncCdsGetVideoItemThumbnailStream, funcCdsGetVideoItemThumbnailStream,                  \
      CdsGetVideoItemThumbnailRequest, CdsGetVideoItemThumbnailResponse, content)                  \
    S(11, FuncCdsNotifyContainerUpdate, funcCdsNotifyContainerUpdate,                              \
      CdsNotifyContainerUpdateRequest, CdsNotifyContainerUpdate, general)                          \
    S(12, FuncCdsNotifyTunerState, funcCdsNotifyTunerState, CdsNotifyTunerStateRequest,            \
      CdsNotifyTunerState, general)                                                                \
    U(13, FuncCdsUpdateObjectEmmMail, funcCdsUpdateObjectEmmMail, CdsUpdateObjectEmmMailRequest,   \
      CdsUpdateObjectEmmMail, general)                                                             \
    U(14, FuncCdsUpdateObjectReceiverMessage, funcCdsUpdateObjectReceiverMessage,                  \
      CdsUpdateObjectReceiverMessageRequest, CdsUpdateObjectReceiverMessage, general)              \
    U(15, FuncCdsUpdateObjectVideoItem, funcCdsUpdateObjectVideoItem,                              \
      CdsUpdateObjectVideoItemRequest, CdsUpdateObjectVideoItem, general)                          \
    U(16, FuncXKrcGetDeviceInfo, funcXKrcGetDeviceInfo, XKrcGetDeviceInfoRequest,                  \
      XKrcGetDeviceInfo, general)                                                                  \
    U(17, FuncXKrcX_CancelChannelScan, funcXKrcX_CancelChannelScan,                                \
      XKrcX_CancelChannelScanRequest, XKrcX_CancelChannelScan, general)                            \
    U(18, FuncXKrcX_FormatDrive, funcXKrcX_FormatDrive, XKrcX_FormatDriveRequest,                  \
      XKrcX_FormatDrive, general)                                                                  \
    U(19, FuncXKrcX_GetCloudStorageAccountUserID, funcXKrcX_GetCloudStorageAccountUserID,          \
      XKrcX_GetCloudStorageAccountUserIDRequest, XKrcX_GetCloudStorageAccountUserID, general)      \
    U(20, FuncXKrcX_GetCloudStorageDownloadQuota, funcXKrcX_GetCloudStorageDownloadQuota,          \
      XKrcX_GetCloudStorageDownloadQuotaRequest, XKrcX_GetCloudStorageDownloadQuota, general)      \
    U(21, FuncXKrcX_GetCloudStorageStorageQuota, funcXKrcX_GetCloudStorageStorageQuota,            \
      XKrcX_GetCloudStorageStorageQuotaRequest, XKrcX_GetCloudStorageStorageQuota, general)        \
    U(22, FuncXKrcX_GetOfdmTunerInfo, funcXKrcX_GetOfdmTunerInfo, XKrcX_GetOfdmTunerInfoRequest,   \
      XKrcX_GetOfdmTunerInfo, general)                                                             \
    U(23, FuncXKrcX_GetXmppAccount, funcXKrcX_GetXmppAccount, XKrcX_GetXmppAccountRequest,         \
      XKrcX_GetXmppAccount, general)                                                               \
    U(24, FuncXKrcX_ResetAll, funcXKrcX_ResetAll, XKrcX_ResetAllRequest, XKrcX_ResetAll, general)  \
    U(25, FuncXKrcX_SetCloudStorageAccountUserID, funcXKrcX_SetCloudStorageAccountUserID,          \
      XKrcX_SetCloudStorageAccountUserIDRequest, XKrcX_SetCloudStorageAccountUserID, general)      \
    U(26, FuncXKrcX_SetTunerSetting, funcXKrcX_SetTunerSetting, XKrcX_SetTunerSettingRequest,      \
      XKrcX_SetTunerSetting, general)                                                              \
    U(27, FuncXKrcX_SetTuning, funcXKrcX_SetTuning, XKrcX_SetTuningRequest, XKrcX_SetTuning,       \
      general)                                                                                     \
    U(28, FuncXKrcX_StartChannelScan, funcXKrcX_StartChannelScan, XKrcX_StartChannelScanRequest,   \
      XKrcX_StartChannelScan, general)                                                             \
    U(29, FuncXKrcX_StopChannelScan, funcXKrcX_StopChannelScan, XKrcX_StopChannelScanRequest,      \
      XKrcX_StopChannelScan, general)                                                              \
    U(30, FuncXKrcX_Test, funcXKrcX_Test, XKrcX_TestRequest, XKrcX_Test, general)                  \
    U(31, FuncXKrcX_UpdateFirmware, funcXKrcX_UpdateFirmware, XKrcX_UpdateFirmwareRequest,         \
      XKrcX_UpdateFirmware, general)                                                               \
    U(32, FuncXSRBErrList, funcXSRBErrList, XSRBErrListRequest, XSRBErrList, general)              \
    U(33, FuncXSRBGetOtrInfo, funcXSRBGetOtrInfo, XSRBGetOtrInfoRequest, XSRBGetOtrInfo, general)  \
    U(34, FuncXSRCreateRecordSchedule, funcXSRCreateRecordSchedule,                                \
      XSRCreateRecordScheduleRequest, XSRCreateRecordSchedule, general)                            \
    U(35, FuncXSRDeleteRecordSchedule, funcXSRDeleteRecordSchedule,                                \
      XSRDeleteRecordScheduleRequest, XSRDeleteRecordSchedule, general)                            \
    U(36, FuncXSRGetRecordState, funcXSRGetRecordState, XSRGetRecordStateRequest,                  \
      XSRGetRecordState, general)                                                                  \
    U(37, FuncXSRGetScheduledRecordingItemList, funcXSRGetScheduledRecordingItemList,              \
      XSRGetScheduledRecordingItemListRequest, XSRGetScheduledRecordingItemList, general)          \
    S(38, FuncXSRNotifyStateChanged, funcXSRNotifyStateChanged, XSRNotifyStateChangedRequest,      \
      XSRNotifyStateChanged, general)                                                              \
    U(39, FuncGetRegisteredRemotePlayClientList, funcGetRegisteredRemotePlayClientList,            \
      GetRegisteredRemotePlayClientListRequest, GetRegisteredRemotePlayClientListResponse,         \
      general)                                                                                     \
    U(40, FuncGetRemoteFunctionOff, funcGetRemoteFunctionOff, GetRemoteFunctionOffRequest,         \
      GetRemoteFunctionOffResponse, general)                                                       \
    U(41, FuncRegisterRemotePlayClient, funcRegisterRemotePlayClient,                              \
      RegisterRemotePlayClientRequest, RegisterRemotePlayClientResponse, general)                  \
    U(42, FuncSetRemoteFunctionOff, funcSetRemoteFunctionOff, SetRemoteFunctionOffRequest,         \
      SetRemoteFunctionOffResponse, general)                                                       \
    U(43, FuncUnregisterRemotePlayClient, funcUnregisterRemotePlayClient,                          \
      UnregisterRemotePlayClientRequest, UnregisterRemotePlayClientResponse, general)              \
    U(44, FuncGetLiveThumbnail, funcGetLiveThumbnail, GetLiveThumbnailRequest,                     \
      GetLiveThumbnailResponse, thumbnail)                                                         \
    S(45, FuncGetLiveThumbnailStream, funcGetLiveThumbnailStream, GetLiveThumbnailStreamRequest,   \
      GetLiveThumbnailStreamResponse, thumbnail)                                                   \
    U(46, GetVideoBroadcastProps, getVideoBroadcastProps, VideoCondition, VideoBroadcastProps,     \
      channel)                                                                                     \
    S(47, FuncGetVideoEPGInfoProp, funcGetVideoEPGInfoProp, GetVideoEPGInfoRequest,                \
      GetVideoEPGInfoResponse, epg)                                                                \
    S(48, FuncPingDevice, funcPingDevice, PingDeviceRequest, PingDeviceResponse, general)

inline constexpr std::string_view kDovurServiceName = "dovur.v1.DOVUR";
inline constexpr int kDovurMethodCount = 48;

enum class MethodKind { unary, serverStreaming };

// Which of the tuner's five gRPC ports a method goes to.
enum class PortRole { general, epg, thumbnail, content, channel };

struct MethodInfo {
    int number;
    std::string_view name;          // "FuncXKrcGetDeviceInfo"
    std::string_view path;          // "/dovur.v1.DOVUR/FuncXKrcGetDeviceInfo"
    std::string_view requestType;   // "dovur.v1.XKrcGetDeviceInfoRequest"
    std::string_view responseType;  // "dovur.v1.XKrcGetDeviceInfo"
    MethodKind kind;
    PortRole port;
};

// The 48 methods in the tuner's numbering (index = number - 1).
[[nodiscard]] const std::array<MethodInfo, kDovurMethodCount>& dovurMethods();
// The method of that name or path; null when the service has none.
[[nodiscard]] const MethodInfo* findDovurMethod(std::string_view nameOrPath);

[[nodiscard]] QString portRoleName(PortRole role);

// The tuner's gRPC ports. Each is a setting (config keys below, read by grpcPortsFromConfig
// in state_reader.h); the built-in defaults are the tuner's standard ports. The remote
// tunnel replaces them with its local ports while it is connected.
struct GrpcPorts {
    int general = 50051;    // "grpc/port"
    int epg = 50052;        // "grpc/port_epg"
    int thumbnail = 50053;  // "grpc/port_thumbnail"
    int content = 50054;    // "grpc/port_content"
    int channel = 50055;    // "grpc/port_channel"

    [[nodiscard]] int port(PortRole role) const;
    friend bool operator==(const GrpcPorts&, const GrpcPorts&) = default;
};

}  // namespace korvane
