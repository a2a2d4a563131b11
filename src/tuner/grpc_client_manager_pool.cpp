/*
 * Keeps one manager per host, port and purpose, each owning a gRPC channel and the stub over it.
 * managerForAddress looks through a few recent answers first and then falls back to
 * getOrCreateManager; the client stub asks the manager for its stub and registers the call with
 * track until untrack. A channel's age is checked only when a channel or stub is asked for, so no
 * timer replaces it. A shutdown takes the manager out of the pool first and then drains it: the
 * last untrack frees the channel and resolves whoever waits.
 */
#include "tuner/grpc_client_manager_pool.h"

#include "core/app_config.h"
#include "core/logger.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace korvane {

namespace {

// gRPC arguments and the config both take an int: a negative duration becomes 0 and one above
// INT_MAX (about 24.8 days) is capped there.
int clampMs(std::chrono::milliseconds ms) {
    return static_cast<int>(std::clamp<long long>(ms.count(), 0, INT_MAX));
}

std::chrono::milliseconds configMs(const char* key, std::chrono::milliseconds fallback) {
    return std::chrono::milliseconds(
        AppConfig::instance().integer(QString::fromLatin1(key), clampMs(fallback)));
}

}  // namespace

// Each field's own default goes in as the fallback. shutdownLimit is not read here and stays at
// 2,000 ms.
GrpcChannelOptions GrpcChannelOptions::fromConfig() {
    GrpcChannelOptions o;
    o.idleTimeout = configMs("grpc/idle_timeout_ms", o.idleTimeout);
    o.connectionLifetime = configMs("grpc/connection_lifetime_ms", o.connectionLifetime);
    o.initialBackoff = configMs("grpc/reconnect_backoff_initial_ms", o.initialBackoff);
    o.maxBackoff = configMs("grpc/reconnect_backoff_max_ms", o.maxBackoff);
    o.keepAliveTime = configMs("grpc/keepalive_time_ms", o.keepAliveTime);
    o.keepAliveTimeout = configMs("grpc/keepalive_timeout_ms", o.keepAliveTimeout);
    return o;
}

// The match is exact and case-sensitive. A purpose with a suffix, such as epgCollection_32736, is
// no stream, and a stream renamed elsewhere but not here loses its pings.
bool isStreamPurpose(const QString& purpose) {
    static const QStringList kStreams = {
        QStringLiteral("tunerStateService"), QStringLiteral("xsrStateService"),
        QStringLiteral("cdsContainerUpdateService"), QStringLiteral("firstSetting"),
        QStringLiteral("getLiveThumbnailStream")};
    return kStreams.contains(purpose);
}

// --- GrpcClientManager ---------------------------------------------------------------------

GrpcClientManager::GrpcClientManager(QString host, int port, QString purpose,
                                     GrpcChannelOptions options)
    : _host(std::move(host)),
      _port(port),
      _purpose(std::move(purpose)),
      _options(options),
      _keepAlive(isStreamPurpose(_purpose)) {
    // isStreamPurpose above reads the member, not the moved-from parameter; this works because
    // _purpose is declared before _keepAlive.
    _createChannel();
}

QString GrpcClientManager::target() const {
    // An IPv6 literal needs brackets before the port.
    const QString host = _host.contains(QLatin1Char(':')) && !_host.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + _host + QLatin1Char(']')
                             : _host;
    return host + QLatin1Char(':') + QString::number(_port);
}

void GrpcClientManager::_createChannel() {
    // The age counts from the making of the channel, not from its first connection.
    _age.start();
    if (_host.isEmpty()) return;
    grpc::ChannelArguments args;
    // The floor lifts small settings: 200 becomes 1,000 ms, while the default 300,000 passes
    // unchanged.
    args.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, std::max(1000, clampMs(_options.idleTimeout)));
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, clampMs(_options.initialBackoff));
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, clampMs(_options.maxBackoff));
    // Each pooled channel gets connections of its own: without this, channels with equal
    // arguments to one target would share the library's global subchannels.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (_keepAlive) {
        args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, clampMs(_options.keepAliveTime));
        args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, clampMs(_options.keepAliveTimeout));
        // With 0, pings go out only while a call is open on the connection.
        args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
        // A notification stream may carry no data for hours; keep pinging all the same.
        args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    }
    _channel =
        grpc::CreateCustomChannel(target().toStdString(), grpc::InsecureChannelCredentials(), args);
    _stub = std::make_shared<grpc::GenericStub>(_channel);
    ++_generation;
}

std::shared_ptr<grpc::Channel> GrpcClientManager::channel() {
    // Without a host there is no tuner to reach (gRPC would read ":50051" as this machine).
    if (_shutdown || _host.isEmpty()) return nullptr;
    // With the default of 3,000,000 ms a channel is replaced on the first request after 50
    // minutes. QElapsedTimer treats a lifetime of -1 as one that does not expire.
    if (_age.hasExpired(_options.connectionLifetime.count())) _createChannel();
    return _channel;
}

std::shared_ptr<grpc::GenericStub> GrpcClientManager::stub() {
    // Called for its side effect too: it may replace an aged channel together with _stub, so the
    // stub returned belongs to the current channel.
    if (!channel()) return nullptr;
    return _stub;
}

void GrpcClientManager::track(detail::TrackedCall* call) {
    // Linking a call twice would make the list head point to itself and count the call double. The
    // manager does not own its calls, so a call must be untracked before it is freed.
    if (call->_tracked) return;
    call->_tracked = true;
    call->_previousTracked = nullptr;
    call->_nextTracked = _firstCall;
    if (_firstCall) _firstCall->_previousTracked = call;
    _firstCall = call;
    ++_callCount;
}

void GrpcClientManager::untrack(detail::TrackedCall* call) {
    if (!call->_tracked) return;
    call->_tracked = false;
    // A call without a predecessor is the head of the list.
    if (call->_previousTracked)
        call->_previousTracked->_nextTracked = call->_nextTracked;
    else
        _firstCall = call->_nextTracked;
    if (call->_nextTracked) call->_nextTracked->_previousTracked = call->_previousTracked;
    call->_previousTracked = call->_nextTracked = nullptr;
    --_callCount;
    // The last call of a draining manager ends the shutdown. The promises are moved out before
    // they resolve, so that a continuation calling shutdown() again cannot change the vector being
    // walked.
    if (_shutdown && _callCount == 0 && !_drained.empty()) {
        _finishShutdown();
        auto waiting = std::move(_drained);
        _drained.clear();
        for (const auto& p : waiting) p.resolve();
    }
}

void GrpcClientManager::_finishShutdown() {
    _stub.reset();
    _channel.reset();
}

Future<void> GrpcClientManager::shutdown() {
    _shutdown = true;
    if (_callCount == 0) {
        _finishShutdown();
        return makeReadyFuture();
    }
    // Each caller of shutdown() gets a promise of its own; the last untrack resolves them
    // together.
    Promise<void> done;
    _drained.push_back(done);
    // The pool has already dropped this manager, so the timer's copy keeps it alive until the
    // limit has passed.
    auto self = shared_from_this();
    QTimer::singleShot(_options.shutdownLimit, QCoreApplication::instance(), [self, done] {
        if (done.isSettled()) return;
        Logger::e(QStringLiteral(
                      "grpc %1:%2 shutdown failed: timed out after %3 ms with %4 call(s) in flight")
                      .arg(self->_host)
                      .arg(self->_port)
                      .arg(self->_options.shutdownLimit.count())
                      .arg(self->_callCount));
        // Their callers get the cancellation as their call's failure; the shutdown completes
        // when the last of them has ended (untrack), so no answer comes after it.
        std::vector<detail::TrackedCall*> calls;
        // The list is copied first, because cancel() may end a call and unlink it while the walk
        // still needs its links.
        calls.reserve(static_cast<std::size_t>(self->_callCount));
        for (auto* c = self->_firstCall; c; c = c->_nextTracked) calls.push_back(c);
        for (detail::TrackedCall* call : calls) call->cancel();
    });
    return done.future();
}

// --- GrpcClientManagerPool -----------------------------------------------------------------

GrpcClientManagerPool& GrpcClientManagerPool::instance() {
    // The settings are read once, on first use. A later setOptions reaches only managers created
    // after it, since each manager holds its own copy.
    static GrpcClientManagerPool pool(GrpcChannelOptions::fromConfig());
    return pool;
}

GrpcClientManagerPool::GrpcClientManagerPool(GrpcChannelOptions options) : _options(options) {}

QString GrpcClientManagerPool::generateKey(const QString& host, int port, const QString& purpose) {
    return host + QLatin1Char(':') + QString::number(port) + QLatin1Char(':') + purpose;
}

std::shared_ptr<GrpcClientManager> GrpcClientManagerPool::getOrCreateManager(
    const QString& host, int port, const QString& purpose) {
    const QString key = generateKey(host, port, purpose);
    for (const auto& [k, m] : _managers) {
        if (k == key) return m;
    }
    // make_shared cannot reach the private constructor; the pool can, as a friend.
    std::shared_ptr<GrpcClientManager> m(new GrpcClientManager(host, port, purpose, _options));
    if (_closed) {
        // Not kept: a closed pool hands out only shut-down channels.
        m->_shutdown = true;
        m->_finishShutdown();
        return m;
    }
    _managers.emplace_back(key, m);
    return m;
}

namespace {

// The scheme is added because QUrl would read a bare "tuner:8080" as a URL with the scheme "tuner"
// and find no host.
QUrl parseAddress(const QString& address) {
    const QString text =
        address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address;
    return QUrl(text);
}

}  // namespace

QString GrpcClientManagerPool::hostOfAddress(const QString& address) {
    return parseAddress(address).host();
}

int GrpcClientManagerPool::portOfAddress(const QString& address, int fallback) {
    // QUrl does not fill in 80 for http, so an address without a port gives the fallback.
    return parseAddress(address).port(fallback);
}

std::shared_ptr<GrpcClientManager> GrpcClientManagerPool::managerForAddress(
    const QString& address, int port, const QString& purpose) {
    for (const Remembered& r : _remembered) {
        if (r.port == port && r.address == address && r.purpose == purpose) return r.manager;
    }
    std::shared_ptr<GrpcClientManager> m =
        getOrCreateManager(hostOfAddress(address), port, purpose);
    if (_closed) return m;
    // A hit does not reorder the list, so at four entries the one dropped is the oldest inserted,
    // not the least used.
    if (_remembered.size() == kRemembered) _remembered.pop_back();
    _remembered.insert(_remembered.begin(), Remembered{address, port, purpose, m});
    return m;
}

Future<void> GrpcClientManagerPool::shutdown(const QString& host, int port,
                                             const QString& purpose) {
    const QString key = generateKey(host, port, purpose);
    auto it = std::find_if(_managers.begin(), _managers.end(),
                           [&](const auto& e) { return e.first == key; });
    if (it == _managers.end()) return makeReadyFuture();
    std::shared_ptr<GrpcClientManager> m = it->second;
    // Removed before the shutdown starts, so a request made while the old manager drains gets a
    // new one.
    _managers.erase(it);
    // Otherwise managerForAddress would go on handing out the manager that was shut down.
    std::erase_if(_remembered, [&](const Remembered& r) { return r.manager == m; });
    return m->shutdown();
}

Future<void> GrpcClientManagerPool::shutdownAll() {
    auto managers = std::move(_managers);
    _managers.clear();
    _remembered.clear();
    std::vector<Future<void>> done;
    done.reserve(managers.size());
    for (const auto& [key, m] : managers) done.push_back(m->shutdown());
    return whenAllSettled(done);
}

Future<void> GrpcClientManagerPool::close() {
    // Set first, so that a manager requested by a continuation during shutdownAll already comes
    // out shut down.
    _closed = true;
    return shutdownAll();
}

QStringList GrpcClientManagerPool::keys() const {
    QStringList out;
    for (const auto& [k, m] : _managers) out << k;
    return out;
}

}  // namespace korvane
