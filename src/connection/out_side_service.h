#pragma once

#include "connection/account_codec.h"
#include "connection/lan_addresses.h"
#include "connection/tuner_ports.h"
#include "core/future.h"
#include "core/state/provider_scope.h"
#include "host/tunnel_agent.h"
#include "tuner/kr_connection_state.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace korvane {

class TunerIdentityProbe;

struct OutSideServiceOptions {
    TunerPorts tunerPorts = TunerPorts::fromConfig();
    InterfaceSelection interfaces = InterfaceSelection::fromConfig();
    AccountCodecKey accountKey = AccountCodecKey::fromConfig();
    QString caPath = QStringLiteral("/path/to/caert.pem");
};

// The app's side of the remote tunnel: drives the host's tunnel agent (its "WembAgent_*"
// calls), takes its callbacks ("login_cb", "presence_cb", "tunnel_cb", "get_params_cb"),
// moves the tuner's eight service ports to the tunnel's local ports and publishes the
// tuner at 127.0.0.1 once every tunnel is open.
//
// The tunnel is pinned to the saved tuner: before the tuner is published, the tuner at the
// far end must answer its device information, over the tunnel's gRPC port, with the saved
// serial number. Any other answer (or none) closes the tunnel.
class OutSideService final : public QObject {
    Q_OBJECT
  public:
    using Status = std::function<void(const QString&)>;

    using Options = OutSideServiceOptions;

    // The local ports the agent is asked to open, in the order of the port map: for the
    // tuner's HTTP ports 8000, 8002, 8003 and its gRPC ports 50051 to 50055.
    static constexpr int kLocalPorts[8] = {39000, 39010, 39011, 39001, 39002, 39003, 39004, 39005};

    // `agent` and `identity` are not owned (the process-wide tunnel agent; the probe of the
    // scope). The agent's callbacks are connected with this service as the context, so they
    // stop when it goes. A null `agent` fails every call (swallowed where the attempt goes
    // on); a null `identity` means no tuner can be pinned, so no tunnel ever publishes one.
    OutSideService(ProviderScope& scope, host::TunnelAgent* agent, TunerIdentityProbe* identity,
                   Options options = OutSideServiceOptions(), QObject* parent = nullptr);
    ~OutSideService() override;

    Future<void> connect(Status callback, bool connectOnMobile);
    Future<void> disconnect(Status callback, bool abort = false,
                            std::optional<KrConnectionState> forceState = std::nullopt);
    Future<void> tunnelOpened();

    [[nodiscard]] static QStringList getUsersFromBareJid(const QString& jid, int count = 3);
    [[nodiscard]] static QString getOrCreateDeviceId();
    // "port" field of the account: trimmed integer, else a decimal number, else 39000.
    [[nodiscard]] static int accountPort(const QString& text);

    [[nodiscard]] bool inConnecting() const { return _inConnecting; }
    [[nodiscard]] const QMap<int, bool>& tunnelOpenedMap() const { return _tunnelOpened; }

    // The agent's callbacks.
    void onLogin(const host::LoginEvent& event);
    void onPresence(const host::PresenceEvent& event);
    void onTunnel(const host::TunnelEvent& event);
    void onParams(const host::ParamsEvent& event);

  private:
    // Runs one agent call; its answer comes on a later turn of the event loop, after the
    // callbacks the call caused.
    Future<QString> _call(const QString& method, std::function<QString(host::TunnelAgent&)> call,
                          bool swallow);
    // The trace of a callback as it arrived, and whether the scope can still take it.
    bool _enterCallback(const QString& method, const QVariantMap& args);
    Future<QString> _wembagentInit();
    Future<QString> _wembagentStart();
    Future<QString> _wembagentOpenTunnel();
    Future<QString> _wembagentStop();
    void _portReport(const host::TunnelEvent& event);
    void _setPortForHostPort(int hostPort, int port);
    void _abort();
    void _setState(KrConnectionState s);

    QPointer<ProviderScope> _scope;
    QPointer<host::TunnelAgent> _agent;
    TunerIdentityProbe* _identity;
    Options _options;
    bool _initialized = false;
    bool _inConnecting = false;
    QMap<int, bool> _tunnelOpened;
    Status _callback;
    std::optional<bool> _onLan;
    bool _connectOnMobile = false;
    bool _publishing = false;
};

// The scope's tunnel service, on the scope's identity probe. Without an agent: the
// composition root installs the host's one behind this provider in every new scope.
extern const Provider<OutSideService> outSideServiceProvider;

}  // namespace korvane
