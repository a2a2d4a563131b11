#pragma once

// The process-wide pool of gRPC channels to tuners. A channel is identified by the tuner's
// host, the gRPC port and a purpose text: users with different purposes (the request
// wrappers, the loaders, one guide collector per transport stream, each notification
// stream) get channels, and so HTTP/2 connections, of their own, and each shuts down only
// its own. Everything here runs on the Qt event loop.

#include "core/future.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <grpcpp/generic/generic_stub.h>

namespace korvane {

class GrpcClientManager;

namespace detail {
// A call in flight on a pooled channel; the manager cancels it when its shutdown runs out
// of time. The manager links its calls through the calls themselves, so that starting and
// ending a call allocates nothing.
class TrackedCall {
  public:
    virtual ~TrackedCall() = default;
    virtual void cancel() = 0;

  private:
    friend class korvane::GrpcClientManager;
    TrackedCall* _previousTracked = nullptr;
    TrackedCall* _nextTracked = nullptr;
    bool _tracked = false;
};
}  // namespace detail

// Options shared by every channel. Each is a setting (config keys in brackets).
struct GrpcChannelOptions {
    // A connection with no call for this long is closed; the next call reconnects.
    // ["grpc/idle_timeout_ms"]
    std::chrono::milliseconds idleTimeout{300'000};
    // New calls use a connection for at most this long after it was opened; later calls
    // open a new one. ["grpc/connection_lifetime_ms"]
    std::chrono::milliseconds connectionLifetime{3'000'000};
    // Reconnect back-off: first retry after the initial delay, then ×1.6 with ±20 % jitter
    // (the gRPC library's own multiplier and jitter), capped at the maximum.
    // ["grpc/reconnect_backoff_initial_ms", "grpc/reconnect_backoff_max_ms"]
    std::chrono::milliseconds initialBackoff{1'000};
    std::chrono::milliseconds maxBackoff{120'000};
    // Keep-alive pings on the channels of long-lived streams, so that a connection that
    // went half-open is noticed. ["grpc/keepalive_time_ms", "grpc/keepalive_timeout_ms"]
    std::chrono::milliseconds keepAliveTime{60'000};
    std::chrono::milliseconds keepAliveTimeout{20'000};
    // How long a shutdown waits for calls in flight before it cancels them.
    std::chrono::milliseconds shutdownLimit{2'000};

    [[nodiscard]] static GrpcChannelOptions fromConfig();
};

// Purposes whose channels carry long-lived server streams and get keep-alive pings: the
// three notification streams, the ping stream of the first-run setup and the live-thumbnail
// stream.
[[nodiscard]] bool isStreamPurpose(const QString& purpose);

// One pooled channel.
class GrpcClientManager final : public std::enable_shared_from_this<GrpcClientManager> {
  public:
    [[nodiscard]] const QString& host() const { return _host; }
    [[nodiscard]] int port() const { return _port; }
    [[nodiscard]] const QString& purpose() const { return _purpose; }
    [[nodiscard]] bool keepAlive() const { return _keepAlive; }
    [[nodiscard]] bool isShutdown() const { return _shutdown; }
    // "host:port", the address the channel connects to.
    [[nodiscard]] QString target() const;

    // The channel for a new call. Once the connection lifetime has passed, a fresh channel
    // replaces the old one for new calls; calls still running keep the old one until they
    // end. Null after shutdown.
    [[nodiscard]] std::shared_ptr<grpc::Channel> channel();
    // The stub over `channel()`, made once per channel; it keeps its channel alive. Null
    // after shutdown. A generic (byte-level) stub: the client decodes the replies itself, so
    // that a reply that cannot be decoded fails its call.
    [[nodiscard]] std::shared_ptr<grpc::GenericStub> stub();
    // How many channels this manager has made (1 until the lifetime first ran out).
    [[nodiscard]] int generation() const { return _generation; }

    // Stops new calls, waits up to the shutdown limit for the calls in flight, then cancels
    // what is left and writes "grpc <host>:<port> shutdown failed: <error>". Completes once
    // every call has ended, its continuation included (a cancelled call ends as soon as gRPC
    // hands its cancellation back). Never fails.
    Future<void> shutdown();

    // Used by the client stub for every call it starts on this channel. Untracking a call
    // that is not tracked (any more) does nothing; a call that could never hand its end to
    // the loop (the application was gone) untracks itself when it is destroyed.
    void track(detail::TrackedCall* call);
    void untrack(detail::TrackedCall* call);
    [[nodiscard]] int callsInFlight() const { return _callCount; }

  private:
    friend class GrpcClientManagerPool;
    GrpcClientManager(QString host, int port, QString purpose, GrpcChannelOptions options);
    void _createChannel();
    void _finishShutdown();

    QString _host;
    int _port;
    QString _purpose;
    GrpcChannelOptions _options;
    bool _keepAlive = false;
    bool _shutdown = false;
    int _generation = 0;
    QElapsedTimer _age;
    std::shared_ptr<grpc::Channel> _channel;
    std::shared_ptr<grpc::GenericStub> _stub;
    detail::TrackedCall* _firstCall = nullptr;  // the calls in flight, linked through each
    int _callCount = 0;
    std::vector<Promise<void>> _drained;  // shutdown waiting for the calls to end
};

class GrpcClientManagerPool final {
  public:
    // The process's pool; the app reset does not replace it.
    [[nodiscard]] static GrpcClientManagerPool& instance();

    // A pool of its own, for tests and benchmarks.
    explicit GrpcClientManagerPool(GrpcChannelOptions options);
    GrpcClientManagerPool(const GrpcClientManagerPool&) = delete;
    GrpcClientManagerPool& operator=(const GrpcClientManagerPool&) = delete;

    // "<host>:<port>:<purpose>", e.g. 192.168.1.20:50052:epgCollection_32736.
    [[nodiscard]] static QString generateKey(const QString& host, int port, const QString& purpose);

    // The manager stored under the key, or a new one (with a new, not yet connected
    // channel) stored under it. Never fails, never touches the network.
    std::shared_ptr<GrpcClientManager> getOrCreateManager(const QString& host, int port,
                                                          const QString& purpose);
    // The manager for a tuner address as the app writes it ("http://<host>:<port>", or a
    // bare host; the port written in it is not used): getOrCreateManager with the address's
    // host. The last few answers are remembered by the address text, port and purpose, so
    // that the request wrappers' calls neither parse the address nor search the pool each
    // time; a manager is forgotten as it leaves the pool.
    std::shared_ptr<GrpcClientManager> managerForAddress(const QString& address, int port,
                                                         const QString& purpose);
    // The host part of such an address (no brackets for IPv6), and the port written in it.
    [[nodiscard]] static QString hostOfAddress(const QString& address);
    [[nodiscard]] static int portOfAddress(const QString& address, int fallback);

    // Removes the manager of that key and waits for its shutdown; nothing when absent.
    Future<void> shutdown(const QString& host, int port, const QString& purpose);
    // Empties the pool, then shuts every manager down. The managers are shut down side by
    // side under one time limit, so the whole takes at most about the limit even when
    // several channels have calls that hang.
    Future<void> shutdownAll();
    // For the process's exit: shutdownAll, and from now on every manager the pool hands out is
    // shut down, so a call made meanwhile fails at once instead of answering later into
    // whatever its caller has freed.
    Future<void> close();
    [[nodiscard]] bool isClosed() const { return _closed; }
    // Takes calls again (tests that quit more than once).
    void reopenForTests() { _closed = false; }

    [[nodiscard]] int size() const { return static_cast<int>(_managers.size()); }
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] const GrpcChannelOptions& options() const { return _options; }
    void setOptions(const GrpcChannelOptions& options) { _options = options; }

  private:
    struct Remembered {
        QString address;
        int port = 0;
        QString purpose;
        std::shared_ptr<GrpcClientManager> manager;
    };
    static constexpr std::size_t kRemembered = 4;

    GrpcChannelOptions _options;
    bool _closed = false;
    // In insertion order.
    std::vector<std::pair<QString, std::shared_ptr<GrpcClientManager>>> _managers;
    // managerForAddress's answers, the newest first; only managers still in the pool.
    std::vector<Remembered> _remembered;
};

}  // namespace korvane
