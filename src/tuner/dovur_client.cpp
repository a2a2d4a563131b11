#include "tuner/dovur_client.h"

#include "tuner/dovur_enums.h"

#include <grpcpp/client_context.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/codegen/proto_utils.h>
#include <grpcpp/support/client_callback.h>
#include <grpcpp/support/proto_buffer_reader.h>
#include <grpcpp/support/proto_buffer_writer.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace korvane {

QString grpcStatusName(grpc::StatusCode code) {
    switch (code) {
        case grpc::StatusCode::OK:
            return QStringLiteral("OK");
        case grpc::StatusCode::CANCELLED:
            return QStringLiteral("CANCELLED");
        case grpc::StatusCode::UNKNOWN:
            return QStringLiteral("UNKNOWN");
        case grpc::StatusCode::INVALID_ARGUMENT:
            return QStringLiteral("INVALID_ARGUMENT");
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return QStringLiteral("DEADLINE_EXCEEDED");
        case grpc::StatusCode::NOT_FOUND:
            return QStringLiteral("NOT_FOUND");
        case grpc::StatusCode::ALREADY_EXISTS:
            return QStringLiteral("ALREADY_EXISTS");
        case grpc::StatusCode::PERMISSION_DENIED:
            return QStringLiteral("PERMISSION_DENIED");
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            return QStringLiteral("RESOURCE_EXHAUSTED");
        case grpc::StatusCode::FAILED_PRECONDITION:
            return QStringLiteral("FAILED_PRECONDITION");
        case grpc::StatusCode::ABORTED:
            return QStringLiteral("ABORTED");
        case grpc::StatusCode::OUT_OF_RANGE:
            return QStringLiteral("OUT_OF_RANGE");
        case grpc::StatusCode::UNIMPLEMENTED:
            return QStringLiteral("UNIMPLEMENTED");
        case grpc::StatusCode::INTERNAL:
            return QStringLiteral("INTERNAL");
        case grpc::StatusCode::UNAVAILABLE:
            return QStringLiteral("UNAVAILABLE");
        case grpc::StatusCode::DATA_LOSS:
            return QStringLiteral("DATA_LOSS");
        case grpc::StatusCode::UNAUTHENTICATED:
            return QStringLiteral("UNAUTHENTICATED");
        default:
            break;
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

void applyOptions(grpc::ClientContext& ctx, const CallOptions& options) {
    if (options.timeout) ctx.set_deadline(std::chrono::system_clock::now() + *options.timeout);
}

// Why a call cannot start at all: no channel (shut down) or no tuner host.
std::optional<grpc::Status> refuse(const std::shared_ptr<GrpcClientManager>& m) {
    if (!m || m->host().isEmpty())
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "no tuner address");
    if (m->isShutdown()) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "channel is shut down");
    return std::nullopt;
}

// The request encoder of every method descriptor: it writes straight into the call's own
// buffer (a returned buffer would be copied, as gRPC's buffers have no move).
template <class Req>
void encode(const Req& request, grpc::ByteBuffer* out) {
    bool own = false;
    (void)grpc::SerializationTraits<Req>::Serialize(request, out, &own);
}

// The response decoder: a reply whose bytes are no valid message fails the call. Whether a
// reply type holds enumerations at all is worked out once per type, so the replies without
// any (most of them) pay nothing for the check.
template <class Resp>
grpc::Status decode(grpc::ByteBuffer& buffer, Resp* out) {
    static const bool holdsEnums = reachesEnums(*Resp::descriptor());
    const grpc::Status s = grpc::SerializationTraits<Resp>::Deserialize(&buffer, out);
    if (!s.ok())
        return grpc::Status(grpc::StatusCode::INTERNAL, "the tuner's reply could not be decoded");
    if (holdsEnums) normalizeUnknownEnums(*out);
    return s;
}

// Runs `fn` on the event loop, later. The function object goes into Qt's queued call as it
// is, without the std::function that postToLoop would wrap it in first.
template <class Fn>
void postReplyToLoop(Fn&& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::forward<Fn>(fn), Qt::QueuedConnection);
}

template <class Resp>
struct UnaryCall final : detail::TrackedCall {
    // The call's gRPC side. It is let go on gRPC's thread as soon as the reply is read, so
    // that the call's teardown (the last reference to gRPC's own call) is not the event
    // loop's work.
    struct Wire {
        grpc::ClientContext ctx;
        grpc::ByteBuffer request;
        grpc::ByteBuffer reply;
    };
    std::mutex wireMutex;  // a cancel on the loop against the release on gRPC's thread
    bool wireReleased = false;
    std::optional<Wire> wire{std::in_place};
    grpc::Status status;  // written on gRPC's thread before the settle is posted
    Resp response;
    Promise<Resp> promise;
    std::shared_ptr<grpc::GenericStub> stub;
    std::shared_ptr<GrpcClientManager> manager;
    // Normally the settle on the loop untracked the call already; this is for a settle that
    // never ran, so that the manager keeps no link to a call that is gone.
    ~UnaryCall() override {
        if (manager) manager->untrack(this);
    }
    void cancel() override {
        std::lock_guard lock(wireMutex);
        if (!wireReleased) wire->ctx.TryCancel();
    }
    void releaseWire() {
        {
            std::lock_guard lock(wireMutex);
            wireReleased = true;
        }
        wire.reset();
    }
};

template <class Req, class Resp>
Future<Resp> unaryCall(const std::shared_ptr<GrpcClientManager>& m, const std::string& path,
                       const Req& request, const CallOptions& options) {
    if (auto why = refuse(m))
        return makeFailedFuture<Resp>(std::make_exception_ptr(GrpcError(*why)));
    auto call = std::make_shared<UnaryCall<Resp>>();
    call->stub = m->stub();
    if (!call->stub)
        return makeFailedFuture<Resp>(std::make_exception_ptr(
            GrpcError(grpc::StatusCode::UNAVAILABLE, "channel is shut down")));
    auto& wire = *call->wire;
    encode(request, &wire.request);
    call->manager = m;
    applyOptions(wire.ctx, options);
    m->track(call.get());
    Future<Resp> result = call->promise.future();
    call->stub->UnaryCall(&wire.ctx, path, grpc::StubOptions(), &wire.request, &wire.reply,
                          [call](grpc::Status status) {
                              // On a gRPC thread: decode here, settle on the event loop, then let
                              // the call's gRPC side go here (gRPC still holds the call until this
                              // returns, so its teardown stays on this thread). The settle is all
                              // the posted function does, so the continuation above the stub (the
                              // wrappers' default-reply guard) runs in this turn rather than one
                              // more.
                              call->status = status.ok()
                                                 ? decode(call->wire->reply, &call->response)
                                                 : std::move(status);
                              postReplyToLoop([call] {
                                  call->manager->untrack(call.get());
                                  if (call->status.ok())
                                      call->promise.resolveInThisTurn(std::move(call->response));
                                  else
                                      call->promise.rejectInThisTurn(
                                          std::make_exception_ptr(GrpcError(call->status)));
                              });
                              call->releaseWire();
                          });
    return result;
}

// A server-streaming call, made as a call that sends its one request and half-closes.
template <class Resp>
class StreamCall final : public grpc::ClientBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>,
                         public detail::TrackedCall {
  public:
    grpc::ClientContext ctx;
    grpc::ByteBuffer request;
    grpc::ByteBuffer incoming;
    std::shared_ptr<grpc::GenericStub> stub;
    std::shared_ptr<GrpcClientManager> manager;
    std::weak_ptr<detail::StreamSink<Resp>> sink;
    std::shared_ptr<StreamCall> self;  // alive until gRPC is done with it
    std::atomic<bool> undecodable{false};

    ~StreamCall() override {
        if (manager) manager->untrack(this);
    }
    void cancel() override { ctx.TryCancel(); }

    void begin(const std::string& path) {
        stub->PrepareBidiStreamingCall(&ctx, path, grpc::StubOptions(), this);
        StartWriteLast(&request, grpc::WriteOptions());
        StartRead(&incoming);
        StartCall();
    }
    void OnWriteDone(bool) override {}
    void OnReadDone(bool ok) override {
        if (!ok) return;  // the stream is over; OnDone follows
        Resp message;
        if (!decode(incoming, &message).ok()) {
            undecodable = true;
            ctx.TryCancel();
            return;
        }
        postToLoop([weak = sink, message = std::move(message)]() mutable {
            if (auto s = weak.lock()) s->deliver(std::move(message));
        });
        StartRead(&incoming);
    }
    void OnDone(const grpc::Status& done) override {
        const grpc::Status status = undecodable ? grpc::Status(grpc::StatusCode::INTERNAL,
                                                               "a stream item could not be decoded")
                                                : done;
        postToLoop([keep = std::move(self), status] {
            keep->manager->untrack(keep.get());
            if (auto s = keep->sink.lock()) s->finish(status);
        });
    }
};

template <class Req, class Resp>
ResponseStream<Resp> streamCall(const std::shared_ptr<GrpcClientManager>& m,
                                const std::string& path, const Req& request,
                                const CallOptions& options) {
    ResponseStream<Resp> stream;
    std::shared_ptr<grpc::GenericStub> stub = refuse(m) ? nullptr : m->stub();
    if (!stub) {
        const grpc::Status why =
            refuse(m).value_or(grpc::Status(grpc::StatusCode::UNAVAILABLE, "channel is shut down"));
        std::weak_ptr<detail::StreamSink<Resp>> weak = stream.sink();
        postToLoop([weak, why] {
            if (auto s = weak.lock()) s->finish(why);
        });
        return stream;
    }
    auto call = std::make_shared<StreamCall<Resp>>();
    call->self = call;
    call->stub = stub;
    encode(request, &call->request);
    call->manager = m;
    call->sink = stream.sink();
    stream.sink()->call = call;
    applyOptions(call->ctx, options);
    m->track(call.get());
    call->begin(path);
    return stream;
}

// Method descriptors: the path of each method, made once on its first use.
template <int Number>
const std::string& pathOf() {
    static const std::string path(dovurMethods()[Number - 1].path);
    return path;
}

}  // namespace

#define KORVANE_CLIENT_UNARY(no, Name, lower, Req, Resp, role)                             \
    Future<dovur::v1::Resp> DOVURClient::lower(const dovur::v1::Req& request,              \
                                               const CallOptions& options) const {         \
        return unaryCall<dovur::v1::Req, dovur::v1::Resp>(_channel, pathOf<no>(), request, \
                                                          options);                        \
    }
#define KORVANE_CLIENT_STREAM(no, Name, lower, Req, Resp, role)                             \
    ResponseStream<dovur::v1::Resp> DOVURClient::lower(const dovur::v1::Req& request,       \
                                                       const CallOptions& options) const {  \
        return streamCall<dovur::v1::Req, dovur::v1::Resp>(_channel, pathOf<no>(), request, \
                                                           options);                        \
    }
KORVANE_DOVUR_METHODS(KORVANE_CLIENT_UNARY, KORVANE_CLIENT_STREAM)
#undef KORVANE_CLIENT_UNARY
#undef KORVANE_CLIENT_STREAM

}  // namespace korvane
