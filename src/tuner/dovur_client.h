#pragma once

// DOVURClient: the client stub of the tuner's gRPC service. One operation per method of
// the service (dovur_service.h), named after the method with a lower-case first letter.
// A unary operation returns a Future of the decoded reply that fails with a GrpcError; a
// server-streaming operation returns a ResponseStream. The stub adds nothing to what gRPC
// reports: no retry, no default reply, no logging. The stub encodes requests and decodes
// replies itself: a reply (or stream item) whose bytes are no valid message fails the call
// with INTERNAL, and unknown enumeration numbers already read as the default member
// (dovur_enums.h).
//
// The client holds no state beyond its pooled channel, so a new one can be made for every
// call. Calls run on gRPC's own threads; their results are handed to the Qt event loop.

#include "core/future.h"
#include "dovur/v1/dovur.pb.h"
#include "tuner/dovur_service.h"
#include "tuner/grpc_client_manager_pool.h"

#include <grpcpp/support/status.h>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace korvane {

// The only call option the app sets: a deadline, counted from the start of the call.
struct CallOptions {
    std::optional<std::chrono::milliseconds> timeout;

    [[nodiscard]] static CallOptions withTimeout(std::chrono::milliseconds t) { return {t}; }
};

// The name gRPC gives a status code ("UNAVAILABLE").
[[nodiscard]] QString grpcStatusName(grpc::StatusCode code);

// A failed gRPC call: its status code and message.
class GrpcError : public std::runtime_error {
  public:
    GrpcError(grpc::StatusCode code, std::string message);
    explicit GrpcError(const grpc::Status& status)
        : GrpcError(status.error_code(), status.error_message()) {}

    [[nodiscard]] grpc::StatusCode code() const { return _code; }
    [[nodiscard]] int codeNumber() const { return static_cast<int>(_code); }
    [[nodiscard]] const std::string& message() const { return _message; }
    // "gRPC Error (code: 14, codeName: UNAVAILABLE, message: ...)".
    [[nodiscard]] QString text() const;

  private:
    grpc::StatusCode _code;
    std::string _message;
};

// The status code when the error is a GrpcError.
[[nodiscard]] std::optional<grpc::StatusCode> grpcStatusOf(const std::exception_ptr& error);
// A one-line text for any error: GrpcError::text, what() of other exceptions.
[[nodiscard]] QString errorText(const std::exception_ptr& error);

namespace detail {

template <class T>
struct StreamSink {
    // Each message is the handler's: it may move out what it keeps.
    std::function<void(T&)> onMessage;
    std::function<void(const GrpcError&)> onError;
    std::function<void()> onDone;
    std::vector<T> buffered;
    std::optional<grpc::Status> ended;  // the final status, once it arrived
    bool endDelivered = false;
    bool cancelled = false;
    int received = 0;
    std::weak_ptr<TrackedCall> call;

    ~StreamSink() {
        if (!ended) {
            if (auto c = call.lock()) c->cancel();
        }
    }
    void deliver(T message) {
        if (cancelled) return;
        ++received;
        if (onMessage && buffered.empty())
            onMessage(message);
        else
            buffered.push_back(std::move(message));
    }
    void finish(const grpc::Status& status) {
        ended = status;
        if (!cancelled) flush();
    }
    // Hands over what arrived before the handlers were set.
    void flush() {
        if (cancelled) return;
        if (onMessage) {
            auto pending = std::move(buffered);
            buffered.clear();
            for (T& m : pending) onMessage(m);
        }
        if (ended && !endDelivered && buffered.empty()) {
            if (ended->ok()) {
                if (onDone) {
                    endDelivered = true;
                    onDone();
                }
            } else if (onError) {
                endDelivered = true;
                onError(GrpcError(*ended));
            }
        }
    }
};

}  // namespace detail

// The replies of one server-streaming call, in the order the tuner sent them. The handlers
// run on the Qt event loop. Messages that arrive before a message handler is set are kept
// and handed over once it is. The stream is a subscription: `cancel()`, or dropping the last
// copy of the handle, cancels the call; no handler runs after `cancel()`.
template <class T>
class ResponseStream {
  public:
    ResponseStream() : _sink(std::make_shared<detail::StreamSink<T>>()) {}

    // The handler may take a `T&` and move out of it what it keeps.
    ResponseStream& onMessage(std::function<void(T&)> f) {
        _sink->onMessage = std::move(f);
        _scheduleFlush();
        return *this;
    }
    // The stream failed: a gRPC status other than OK, a transport failure or the deadline.
    ResponseStream& onError(std::function<void(const GrpcError&)> f) {
        _sink->onError = std::move(f);
        _scheduleFlush();
        return *this;
    }
    // The tuner ended the stream normally.
    ResponseStream& onDone(std::function<void()> f) {
        _sink->onDone = std::move(f);
        _scheduleFlush();
        return *this;
    }
    void cancel() {
        if (_sink->cancelled) return;
        _sink->cancelled = true;
        if (!_sink->ended) {
            if (auto c = _sink->call.lock()) c->cancel();
        }
    }
    [[nodiscard]] bool isFinished() const { return _sink->ended.has_value(); }
    [[nodiscard]] std::optional<grpc::Status> finalStatus() const { return _sink->ended; }
    [[nodiscard]] int receivedCount() const { return _sink->received; }

    // Used by the stub.
    [[nodiscard]] const std::shared_ptr<detail::StreamSink<T>>& sink() const { return _sink; }

  private:
    void _scheduleFlush() {
        if (_sink->buffered.empty() && !_sink->ended) return;
        std::weak_ptr<detail::StreamSink<T>> weak = _sink;
        postToLoop([weak] {
            if (auto s = weak.lock()) s->flush();
        });
    }
    std::shared_ptr<detail::StreamSink<T>> _sink;
};

class DOVURClient {
  public:
    explicit DOVURClient(std::shared_ptr<GrpcClientManager> channel)
        : _channel(std::move(channel)) {}

    [[nodiscard]] const std::shared_ptr<GrpcClientManager>& channel() const { return _channel; }

#define KORVANE_CLIENT_UNARY(no, Name, lower, Req, Resp, role)                                    \
    Future<dovur::v1::Resp> lower(const dovur::v1::Req& request, const CallOptions& options = {}) \
        const;
#define KORVANE_CLIENT_STREAM(no, Name, lower, Req, Resp, role)          \
    ResponseStream<dovur::v1::Resp> lower(const dovur::v1::Req& request, \
                                          const CallOptions& options = {}) const;
    KORVANE_DOVUR_METHODS(KORVANE_CLIENT_UNARY, KORVANE_CLIENT_STREAM)
#undef KORVANE_CLIENT_UNARY
#undef KORVANE_CLIENT_STREAM

  private:
    std::shared_ptr<GrpcClientManager> _channel;
};

}  // namespace korvane
