#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

#include "host/captions/subtitle_metadata_channel.h"

namespace korvane::host {

// The local HLS reverse proxy between the platform player and the tuner. It listens on
// 127.0.0.1 only, one port per allowed upstream (the tuner's session, video and audio
// ports, or their ends of the remote tunnel), so an address keeps its scheme-host-port
// shape when the player swaps its path or query. It forwards only to the upstreams the
// app allowed; nothing in a request can name another one. Media is passed on as it
// arrives, never read whole; playlists are read and their absolute addresses rewritten to
// the proxy.
//
// Mapped addresses carry the address they stand for in the query parameter
// "__hls_origin_url" (last, percent-encoded). A mapped recording address may get
// "?session_id=<id>" appended as plain text; the proxy takes that tail of the parameter as
// extra query for the upstream.
//
// The player must never mistake a failed transfer for a whole one: an upstream failure
// (reset, time-out, a body shorter than announced, an undecodable body) is answered 502
// while no head has gone out, and afterwards the connection is closed without the final
// chunk. Playlists are read whole within a size cap (502 past it) before anything is sent.
// Upstream requests ask for the identity encoding; a compressed answer is still decoded,
// within a cap on its decoded size. Redirects are followed only on the same upstream.
// Memory is bounded: connections are capped overall and per peer, playlist bytes held are
// capped per connection and for all of them together, media moves only as fast as the
// player reads, and a player that takes nothing for the idle limit is dropped.
class HlsProxyServer final : public QObject {
    Q_OBJECT
  public:
    struct Upstream {
        QString host;
        quint16 port = 0;
        friend bool operator==(const Upstream&, const Upstream&) = default;
    };

    struct Limits {
        int connectTimeoutMs = 5000;     // the tuner must accept the connection within this
        int idleTimeoutMs = 30000;       // neither side may stall longer than this
        int maxConnections = 32;         // player connections, all peers together
        int maxConnectionsPerPeer = 16;  // player connections from one address
        qint64 maxPlaylistBytes = 2 * 1024 * 1024;      // one playlist, decoded
        qint64 playlistBudgetBytes = 16 * 1024 * 1024;  // playlists held by all connections
        qint64 maxDecodedBytes = 64 * 1024 * 1024;      // one compressed answer, decoded
        // The "hls_proxy/..." keys of the configuration file over these defaults.
        [[nodiscard]] static Limits fromConfig();
    };

    // The limits come from the configuration file.
    explicit HlsProxyServer(QObject* parent = nullptr);
    HlsProxyServer(Limits limits, QObject* parent);
    ~HlsProxyServer() override;

    // "startHlsProxyServer": opens the listening ports for the allowed upstreams. Returns
    // false, with a reason, when a port cannot be opened.
    bool start(const QString& serial, QString* error = nullptr);
    // "stopHlsProxyServer": closes every port and every running transfer.
    void stop();
    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] QString serial() const { return _serial; }

    // The tuner endpoints the proxy may reach. Replacing the set closes the ports of the
    // upstreams no longer allowed.
    void setAllowedUpstreams(const QList<Upstream>& upstreams);
    [[nodiscard]] QList<Upstream> allowedUpstreams() const { return _allowed; }

    // "reverseProxyUrl": the proxy address for `url`, or `url` unchanged when the proxy is
    // not running, the address is not http, or its upstream is not allowed.
    [[nodiscard]] QString reverseProxyUrl(const QString& url);

    // Where the caption PES of forwarded transport-stream segments go (not owned; null:
    // segments are passed on without a look inside).
    void setCaptionGate(CaptionPacketGate* gate) { _captionGate = gate; }

    [[nodiscard]] quint16 localPortFor(const Upstream& upstream) const;
    [[nodiscard]] int refusedRequests() const { return _refused; }
    // Connections closed at once for the connection caps.
    [[nodiscard]] int refusedConnections() const { return _refusedConnections; }
    // Connections that had sent no whole request yet, closed to make room under a cap: a
    // player asks at once, so connections that only sit there never keep it out.
    [[nodiscard]] int evictedIdleConnections() const { return _evictedIdle; }
    [[nodiscard]] int openConnections() const { return _open; }
    // Playlist bytes held by all connections right now.
    [[nodiscard]] qint64 heldPlaylistBytes() const { return _heldPlaylist; }
    [[nodiscard]] const Limits& limits() const { return _limits; }

    // The body of the proxy's own 502: the tuner could not be reached, or failed mid-way.
    [[nodiscard]] static QByteArray unreachableBody() { return R"({"error":"tuner unreachable"})"; }

    // "stopDownloadThread": ends every running transfer at once (no failure is reported).
    void cancelTransfers();
    [[nodiscard]] int runningTransfers() const { return static_cast<int>(_exchanges.size()); }

  signals:
    void startFailed(const QString& reason);
    // A media segment the player asked for has been forwarded whole (`isNormal`), or the
    // upstream failed it (an error status, a reset, a stall). `type` is "video", "audio"
    // or "media". Playlists are not reported.
    void chunkDownloadFinished(const QString& type, bool isNormal);
    // The body bytes of one transfer of a cloud recording ("cloudrec" in its path) that
    // went to the player, reported when the transfer ends ("notifyDownloadFlowDelta").
    void downloadFlowDelta(qint64 size);

  private:
    struct Listener;
    class Exchange;
    friend class Exchange;
    bool _listen(const Upstream& upstream, QString* error);
    void _onConnection(Listener* listener);
    // Closes the oldest connection (of `peer`, unless null) still waiting for its request.
    bool _evictIdle(const QHostAddress* peer);
    [[nodiscard]] QByteArray _rewritePlaylist(const QByteArray& body, const QUrl& base);

    bool _running = false;
    QString _serial;
    QList<Upstream> _allowed;
    QHash<QString, std::shared_ptr<Listener>> _listeners;  // "host:port" of the upstream
    Limits _limits;
    int _refused = 0;
    int _refusedConnections = 0;
    int _evictedIdle = 0;
    int _open = 0;
    quint64 _accepted = 0;
    QHash<QHostAddress, int> _perPeer;
    qint64 _heldPlaylist = 0;
    QSet<Exchange*> _exchanges;
    QPointer<CaptionPacketGate> _captionGate;
};

}  // namespace korvane::host
