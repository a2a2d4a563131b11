#pragma once

#include <QHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>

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
class HlsProxyServer final : public QObject {
    Q_OBJECT
public:
    struct Upstream {
        QString host;
        quint16 port = 0;
        friend bool operator==(const Upstream&, const Upstream&) = default;
    };

    explicit HlsProxyServer(QObject* parent = nullptr);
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

    [[nodiscard]] quint16 localPortFor(const Upstream& upstream) const;
    [[nodiscard]] int refusedRequests() const { return _refused; }

signals:
    void startFailed(const QString& reason);

private:
    struct Listener;
    struct Transfer;
    bool _listen(const Upstream& upstream, QString* error);
    void _onConnection(Listener* listener);
    void _onRequest(Listener* listener, QTcpSocket* socket, const QByteArray& head);
    void _finish(QTcpSocket* socket, int status, const QByteArray& body);
    [[nodiscard]] QByteArray _rewritePlaylist(const QByteArray& body, const QUrl& base);

    bool _running = false;
    QString _serial;
    QList<Upstream> _allowed;
    QHash<QString, std::shared_ptr<Listener>> _listeners;  // "host:port" of the upstream
    QNetworkAccessManager _nam;
    int _refused = 0;
};

}  // namespace korvane::host
