/*
 * Moves the tuner's eight port numbers between the configuration, a plain value struct and the
 * providers of a scope. The configuration gives the starting set, which is installed as the
 * providers' initial values. After that the set is written and read back as a whole through the
 * same providers, so a caller can keep what readTunerPorts returned and restore it later with
 * writeTunerPorts.
 */
#include "connection/tuner_ports.h"

#include "core/app_config.h"
#include "core/providers.h"
#include "tuner/state_reader.h"
#include "tuner/tuner_providers.h"

namespace korvane {

TunerPorts TunerPorts::fromConfig() {
    const AppConfig& c = AppConfig::instance();
    TunerPorts p;
    // The member initialisers serve as the fallbacks: without "tuner/http_port" in the file,
    // p.stream goes in as 8000 and comes back as 8000.
    p.stream = c.port(QStringLiteral("tuner/http_port"), static_cast<quint16>(p.stream));
    p.streamCmfv =
        c.port(QStringLiteral("tuner/http_port_cmfv"), static_cast<quint16>(p.streamCmfv));
    p.streamCmfa =
        c.port(QStringLiteral("tuner/http_port_cmfa"), static_cast<quint16>(p.streamCmfa));
    p.grpc = grpcPortsFromConfig();
    return p;
}

QList<int> TunerPorts::all() const {
    // Callers rely on position here: a port added or moved shifts the ones after it against the
    // tunnel's port map.
    return {stream,   streamCmfv,     streamCmfa,   grpc.general,
            grpc.epg, grpc.thumbnail, grpc.content, grpc.channel};
}

namespace {

void overridePort(ProviderScope& scope, const StateProvider<int>& provider, int port) {
    // The port is captured by value, because the factory can run after the caller's TunerPorts is
    // gone.
    scope.overrideWith<StateNotifier<int>>(
        provider, [port](ProviderScope&) { return std::make_unique<StateNotifier<int>>(port); });
}

}  // namespace

void installTunerPorts(ProviderScope& scope, const TunerPorts& p) {
    overridePort(scope, streamPortProvider, p.stream);
    overridePort(scope, streamCmfvPortProvider, p.streamCmfv);
    overridePort(scope, streamCmfaPortProvider, p.streamCmfa);
    overridePort(scope, gprcPortProvider, p.grpc.general);
    overridePort(scope, gprcPortEpgProvider, p.grpc.epg);
    overridePort(scope, gprcPortThmbProvider, p.grpc.thumbnail);
    overridePort(scope, gprcPortContentProvider, p.grpc.content);
    overridePort(scope, gprcPortChannelProvider, p.grpc.channel);
}

void writeTunerPorts(ProviderScope& scope, const TunerPorts& p) {
    // The providers are set one after another, so code that runs between two of these calls sees a
    // mix of old and new ports.
    scope.read(streamPortProvider).set(p.stream);
    scope.read(streamCmfvPortProvider).set(p.streamCmfv);
    scope.read(streamCmfaPortProvider).set(p.streamCmfa);
    scope.read(gprcPortProvider).set(p.grpc.general);
    scope.read(gprcPortEpgProvider).set(p.grpc.epg);
    scope.read(gprcPortThmbProvider).set(p.grpc.thumbnail);
    scope.read(gprcPortContentProvider).set(p.grpc.content);
    scope.read(gprcPortChannelProvider).set(p.grpc.channel);
}

TunerPorts readTunerPorts(ProviderScope& scope) {
    // The defaults in p do not survive: the eight fields are all overwritten below.
    TunerPorts p;
    p.stream = scope.read(streamPortProvider).value();
    p.streamCmfv = scope.read(streamCmfvPortProvider).value();
    p.streamCmfa = scope.read(streamCmfaPortProvider).value();
    p.grpc.general = scope.read(gprcPortProvider).value();
    p.grpc.epg = scope.read(gprcPortEpgProvider).value();
    p.grpc.thumbnail = scope.read(gprcPortThmbProvider).value();
    p.grpc.content = scope.read(gprcPortContentProvider).value();
    p.grpc.channel = scope.read(gprcPortChannelProvider).value();
    return p;
}

}  // namespace korvane
