#pragma once

#include "mini_http_server.h"
#include "sim_media.h"
#include "sim_tls.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace korvane::sim {

// A fault the next matching requests get: an HTTP error with its body, a late answer,
// no answer at all, a dropped connection, or a 200 whose body never ends. `times` < 0
// means until cleared.
struct HttpFault {
    int status = 0;  // 0: answer normally (with `delayMs`)
    QByteArray body;
    int delayMs = 0;
    bool hang = false;
    bool drop = false;
    int times = -1;
    bool endless = false;
};

// The tuner's HTTP side: tuning and live status, the live HLS stream, recorded-content
// sessions and their playlists and navigation files, and the session heartbeat. Port
// `main` (8000 on a tuner) carries the session endpoints and the master playlists; the
// CMAF video and audio playlists and segments are on `video` (8002) and `audio` (8003).
// Port `main` also answers TLS, with a certificate made at start and signed by an authority
// nobody trusts (as a tuner's own is), and serves the tuner's licence page, "/license", and
// the page it links to, "/license/notices".
class TunerHttpSim final : public QObject {
    Q_OBJECT
  public:
    struct Ports {
        quint16 main = 8000;
        quint16 video = 8002;
        quint16 audio = 8003;
    };
    struct LoggedRequest {
        QDateTime time;
        quint16 port = 0;
        QString path;
        QString query;
        QString peer;
        int status = 0;
        bool tls = false;
    };
    struct Recording {
        int segments = 30;             // length in 2 s segments
        bool inProgress = false;       // a growing playlist without an end
        QDateTime startedAt;           // for a recording in progress
        bool transportStream = false;  // MPEG-TS HLS with caption streams instead of CMAF
        // The navigation files as served; empty: three chapters and one highlight.
        QByteArray chapterVtt;
        QByteArray highlightVtt;
        QByteArray thumbnailsVtt;
    };

    // The error bodies the tuner sends.
    static QByteArray bodySimultaneous() {
        return R"({"error":"Forbidden simulataneous connections"})";
    }
    static QByteArray bodyUnauthorized() {
        return R"({"error":"Forbidden unauthorized client access"})";
    }
    static QByteArray bodyProhibited() {
        return R"({"error":"Forbidden prohibited channel access"})";
    }
    static QByteArray bodyConflict() { return R"({"error":"Conflict channel list"})"; }

    explicit TunerHttpSim(QObject* parent = nullptr);
    ~TunerHttpSim() override;

    // Port 0 picks a free port. Fails when a port is taken or the media cannot be made.
    bool start(const QHostAddress& address, Ports ports, QString* error = nullptr);
    void stop();
    [[nodiscard]] Ports ports() const { return _bound; }
    // The certificate port `main` answers TLS with; a new one at every start.
    [[nodiscard]] const simtls::SimTlsIdentity& tlsIdentity() const { return _tls; }

    // How long after a tune the live status reads "complete".
    void setLiveReadyDelayMs(int ms) { _liveDelayMs = ms; }
    [[nodiscard]] int liveReadyDelayMs() const { return _liveDelayMs; }
    // A tuner that never gets there: the live status reads "tuning" for ever.
    void setLiveNeverCompletes(bool never) { _liveNeverCompletes = never; }
    [[nodiscard]] bool liveNeverCompletes() const { return _liveNeverCompletes; }
    // What the live status of a stale session (a live session tuned before the newest one)
    // answers: by default as any session; with a reply set, that reply (a late "complete"
    // of a channel the viewer has already left, say). Status 0 goes back to the default.
    void setStaleSessionReply(int status, const QByteArray& body) {
        _staleStatus = status;
        _staleBody = body;
    }
    // The live stream as MPEG-TS HLS with subtitle and text-super streams (CMAF otherwise).
    void setLiveTransportStream(bool on) { _liveTs = on; }
    [[nodiscard]] bool liveTransportStream() const { return _liveTs; }
    // Recordings the content paths serve; any other id is 404.
    void setRecording(qint64 contentId, const Recording& recording) {
        _recordings.insert(contentId, recording);
    }
    void clearRecordings() { _recordings.clear(); }

    // Faults by path prefix ("/live/", "/heartbeat", "/live_check_status", ...).
    void setFault(const QString& pathPrefix, const HttpFault& fault) {
        _faults.insert(pathPrefix, fault);
    }
    void clearFaults() { _faults.clear(); }

    [[nodiscard]] const QList<LoggedRequest>& requests() const { return _log; }
    [[nodiscard]] QList<LoggedRequest> requestsTo(const QString& pathPrefix) const;
    void clearRequests() { _log.clear(); }
    [[nodiscard]] int heartbeats(const QString& sessionId) const {
        return _heartbeats.value(sessionId);
    }
    [[nodiscard]] QStringList sessionIds() const { return _sessions.keys(); }

  signals:
    void requestHandled(const QString& path, int status);

  private:
    struct Session {
        bool live = true;
        bool cloud = false;
        QString clientId;
        QString quality;
        QString target;
        QElapsedTimer age;
    };
    HttpResponse _handle(const HttpRequest& request);
    HttpResponse _main(const HttpRequest& request);
    HttpResponse _media(const HttpRequest& request, bool audio);
    HttpResponse _master(const HttpRequest& request, const QString& base);
    HttpResponse _mediaPlaylist(const QString& base, const QString& track,
                                const SimMedia::Track& media);
    HttpResponse _navigation(const QString& base, const QString& rest);
    [[nodiscard]] bool _transportStream(const QString& base) const;
    [[nodiscard]] bool _knownBase(const QString& base, Recording* recording = nullptr) const;
    [[nodiscard]] QString _newSessionId();

    HttpResponse _licensePage(const QString& path) const;

    SimMedia _media_;
    std::unique_ptr<QTemporaryDir> _tlsDir;
    simtls::SimTlsIdentity _tls;
    std::unique_ptr<MiniHttpServer> _mainServer, _videoServer, _audioServer;
    Ports _bound;
    QHostAddress _address;
    int _liveDelayMs = 300;
    bool _liveNeverCompletes = false;
    int _staleStatus = 0;
    QByteArray _staleBody;
    QString _newestLive;
    bool _liveTs = false;
    QHash<QString, Session> _sessions;
    QHash<QString, int> _heartbeats;
    QHash<qint64, Recording> _recordings;
    QHash<QString, HttpFault> _faults;
    QList<LoggedRequest> _log;
    QElapsedTimer _clock;  // the live stream's time line starts with the simulator
    quint64 _nextSession = 1;
};

}  // namespace korvane::sim
