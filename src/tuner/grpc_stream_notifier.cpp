#include "tuner/grpc_stream_notifier.h"

namespace korvane {

ResponseStream<dovur::v1::XSRNotifyStateChanged> XSRStateChangeNotifier::open(
    const DOVURClient& client) const {
    // No deadline: the stream stays open for as long as the app listens.
    return client.funcXSRNotifyStateChanged(dovur::v1::XSRNotifyStateChangedRequest{});
}

ResponseStream<dovur::v1::CdsNotifyContainerUpdate> CdsContainerUpdateNotifier::open(
    const DOVURClient& client) const {
    dovur::v1::CdsNotifyContainerUpdateRequest request;
    request.add_typelist(dovur::v1::CDS_CONTAINER_TYPE_REC);
    return client.funcCdsNotifyContainerUpdate(request);
}

}  // namespace korvane
