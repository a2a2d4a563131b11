#include "tuner/dovur_client.h"

#include "tuner/dovur_enums.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/client_callback.h>

#include <chrono>

namespace korvane {

QString grpcStatusName(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK: return QStringLiteral("OK");
        case grpc::StatusCode::CANCELLED: return QStringLiteral("CANCELLED");
        case grpc::StatusCode::UNKNOWN: return QStringLiteral("UNKNOWN");
        case grpc::StatusCode::INVALID_ARGUMENT: return QStringLiteral("INVALID_ARGUMENT");
        case grpc::StatusCode::DEADLINE_EXCEEDED: return QStringLiteral("DEADLINE_EXCEEDED");
        case grpc::StatusCode::NOT_FOUND: return QStringLiteral("NOT_FOUND");
        case grpc::StatusCode::ALREADY_EXISTS: return QStringLiteral("ALREADY_EXISTS");
        case grpc::StatusCode::PERMISSION_DENIED: return QStringLiteral("PERMISSION_DENIED");
        case grpc::StatusCode::RESOURCE_EXHAUSTED: return QStringLiteral("RESOURCE_EXHAUSTED");
        case grpc::StatusCode::FAILED_PRECONDITION: return QStringLiteral("FAILED_PRECONDITION");
        case grpc::StatusCode::ABORTED: return QStringLiteral("ABORTED");
        case grpc::StatusCode::OUT_OF_RANGE: return QStringLiteral("OUT_OF_RANGE");
        case grpc::StatusCode::UNIMPLEMENTED: return QStringLiteral("UNIMPLEMENTED");
        case grpc::StatusCode::INTERNAL: return QStringLiteral("INTERNAL");
        case grpc::StatusCode::UNAVAILABLE: return QStringLiteral("UNAVAILABLE");
        case grpc::StatusCode::DATA_LOSS: return QStringLiteral("DATA_LOSS");
        case grpc::StatusCode::UNAUTHENTICATED: return QStringLiteral("UNAUTHENTICATED");
        default: break;
    }
    return QStringLiteral("CODE_%1").arg(static_cast<int>(code));
}

GrpcError::GrpcError(grpc::StatusCode code, std::string message)
    : std::runtime_error("gRPC error " + std::to_string(static_cast<int>(code)) + ": " + message),
      _code(code),
      _message(std::move(message)) {}

QString GrpcError::text() const {
    return QStringLiteral("gRPC Error (code: %1, codeName: %2, message: %3)")
        .arg(codeNumber())
        .arg(grpcStatusName(_code), QString::fromStdString(_message));
}

std::optional<grpc::StatusCode> grpcStatusOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const GrpcError& e) {
        return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

QString errorText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const GrpcError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

namespace {

using dovur::v1::DOVUR;

void applyOptions(grpc::ClientContext& ctx, const CallOptions& options) {
    if (options.timeout) ctx.set_deadline(std::chrono::system_clock::now() + *options.timeout);
}

// Why a call cannot start at all: no channel (shut down) or no tuner host.
std::optional<grpc::Status> refuse(const std::shared_ptr<GrpcClientManager>& m) {
    if (!m || m->host().isEmpty()) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "no tuner address");
    if (m->isShutdown()) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "channel is shut down");
    return std::nullopt;
}

template <class Req, class Resp>
struct UnaryCall final : detail::TrackedCall {
    grpc::ClientContext ctx;
    Req request;
    Resp response;
    Promise<Resp> promise;
    std::shared_ptr<DOVUR::Stub> stub;
    std::shared_ptr<GrpcClientManager> manager;
    void cancel() override { ctx.TryCancel(); }
};

template <class Req, class Resp, class Start>
Future<Resp> unaryCall(const std::shared_ptr<GrpcClientManager>& m, const Req& request,
                       const CallOptions& options, Start start) {
    if (auto why = refuse(m)) return makeFailedFuture<Resp>(std::make_exception_ptr(GrpcError(*why)));
    auto call = std::make_shared<UnaryCall<Req, Resp>>();
    call->stub = m->stub();
    if (!call->stub) return makeFailedFuture<Resp>(std::make_exception_ptr(
                         GrpcError(grpc::StatusCode::UNAVAILABLE, "channel is shut down")));
    call->request = request;
    call->manager = m;
    applyOptions(call->ctx, options);
    m->track(call.get());
    Future<Resp> result = call->promise.future();
    start(call->stub.get(), &call->ctx, &call->request, &call->response, [call](grpc::Status status) {
        // On a gRPC thread: decode-side clean-up here, the rest on the event loop.
        if (status.ok()) normalizeUnknownEnums(call->response);
        postToLoop([call, status] {
            call->manager->untrack(call.get());
            if (status.ok()) call->promise.resolve(std::move(call->response));
            else call->promise.rejectWith(GrpcError(status));
        });
    });
    return result;
}

template <class Req, class Resp>
class StreamCall final : public grpc::ClientReadReactor<Resp>,
                         public detail::TrackedCall,
                         public std::enable_shared_from_this<StreamCall<Req, Resp>> {
public:
    grpc::ClientContext ctx;
    Req request;
    Resp incoming;
    std::shared_ptr<DOVUR::Stub> stub;
    std::shared_ptr<GrpcClientManager> manager;
    std::weak_ptr<detail::StreamSink<Resp>> sink;
    std::shared_ptr<StreamCall> self;  // alive until gRPC is done with it

    void cancel() override { ctx.TryCancel(); }

    void begin() {
        this->StartRead(&incoming);
        this->StartCall();
    }
    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream is over; OnDone follows
        normalizeUnknownEnums(incoming);
        Resp message = std::move(incoming);
        incoming.Clear();
        postToLoop([weak = sink, message = std::move(message)]() mutable {
            if (auto s = weak.lock()) s->deliver(std::move(message));
        });
        this->StartRead(&incoming);
    }
    void OnDone(const grpc::Status& status) override {
        postToLoop([keep = std::move(self), status] {
            keep->manager->untrack(keep.get());
            if (auto s = keep->sink.lock()) s->finish(status);
        });
    }
};

template <class Req, class Resp, class Start>
ResponseStream<Resp> streamCall(const std::shared_ptr<GrpcClientManager>& m, const Req& request,
                                const CallOptions& options, Start start) {
    ResponseStream<Resp> stream;
    std::shared_ptr<DOVUR::Stub> stub = refuse(m) ? nullptr : m->stub();
    if (!stub) {
        const grpc::Status why = refuse(m).value_or(grpc::Status(grpc::StatusCode::UNAVAILABLE, "channel is shut down"));
        std::weak_ptr<detail::StreamSink<Resp>> weak = stream.sink();
        postToLoop([weak, why] {
            if (auto s = weak.lock()) s->finish(why);
        });
        return stream;
    }
    auto call = std::make_shared<StreamCall<Req, Resp>>();
    call->self = call;
    call->stub = stub;
    call->request = request;
    call->manager = m;
    call->sink = stream.sink();
    stream.sink()->call = call;
    applyOptions(call->ctx, options);
    m->track(call.get());
    start(stub.get(), &call->ctx, &call->request, call.get());
    call->begin();
    return stream;
}

}  // namespace

#define KORVANE_CLIENT_UNARY(no, Name, lower, Req, Resp, role)                                       \
    Future<dovur::v1::Resp> DOVURClient::lower(const dovur::v1::Req& request, const CallOptions& options) const { \
        return unaryCall<dovur::v1::Req, dovur::v1::Resp>(                                          \
            _channel, request, options,                                                              \
            [](DOVUR::Stub* s, grpc::ClientContext* c, const dovur::v1::Req* q, dovur::v1::Resp* r,  \
               std::function<void(grpc::Status)> done) { s->async()->Name(c, q, r, std::move(done)); }); \
    }
#define KORVANE_CLIENT_STREAM(no, Name, lower, Req, Resp, role)                                        \
    ResponseStream<dovur::v1::Resp> DOVURClient::lower(const dovur::v1::Req& request,                  \
                                                       const CallOptions& options) const {             \
        return streamCall<dovur::v1::Req, dovur::v1::Resp>(                                            \
            _channel, request, options,                                                                \
            [](DOVUR::Stub* s, grpc::ClientContext* c, const dovur::v1::Req* q,                        \
               grpc::ClientReadReactor<dovur::v1::Resp>* reactor) { s->async()->Name(c, q, reactor); }); \
    }
KORVANE_DOVUR_METHODS(KORVANE_CLIENT_UNARY, KORVANE_CLIENT_STREAM)
#undef KORVANE_CLIENT_UNARY
#undef KORVANE_CLIENT_STREAM

}  // namespace korvane
