/*
 * Answers HTTP on three ports through one handler: requests first pass the fault table, then go by
 * local port to the session endpoints and master playlists or to the media. A client opens a
 * session on the main port, fetches a master playlist with that session's id and follows its
 * addresses to the video and audio ports. The live stream and long recordings are made by looping
 * one short set of segments, whose running number says which round it belongs to. Sessions,
 * faults, recordings and the request log are shared state and outlive stop(); the clock set at
 * start drives the live window.
 */
#include "tuner_http_sim.h"

#include "caption_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUuid>

#include <cmath>
#include <functional>
#include <optional>

namespace korvane::sim {

namespace {

// At 2 s a segment the window covers 12 s.
constexpr int kLiveWindow = 6;  // segments in the live playlist

// Stands where a recording's folder would, so the playlist code takes one `base` for both and
// compares with this to tell live from recorded.
const QString kLiveBase = QStringLiteral("/static/default_live");
// A recording's folder: "/rec/<id>" (disk), "/cloudrec/<id>" (cloud), or the older
// "/content/rec.000/<id>"; its master playlist is "index.m3u8" (or "master.m3u8").
const QRegularExpression kRecordingBase(
    QStringLiteral("^(/content/rec\\.000|/rec|/cloudrec)/(\\d+)"));

// Compact form keeps the body on one line, without indentation.
QByteArray jsonBody(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Formats a WebVTT time stamp. Rounding to whole milliseconds comes first, so a carry reaches the
// seconds and minutes: 3725.5 s is 3725500 ms and gives "01:02:05.500".
QString vtt(double seconds) {
    const qint64 ms = static_cast<qint64>(std::llround(seconds * 1000));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Reads four bytes, most significant first. The caller has to make sure that at + 4 lies within
// the array. Going through uchar matters: a plain char may be signed, and a byte above 0x7F would
// then spread ones into the higher bits.
quint32 be32(const QByteArray& b, qsizetype at) {
    const auto* d = reinterpret_cast<const uchar*>(b.constData() + at);
    return (quint32(d[0]) << 24) | (quint32(d[1]) << 16) | (quint32(d[2]) << 8) | d[3];
}

// Writes the low `bytes` bytes of v, filling from the last one backwards: 0x1234 in four bytes
// becomes 00 00 12 34. The array keeps its length.
void putBe(QByteArray& b, qsizetype at, quint64 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + i] = char(v & 0xFF);
}

// Walks the boxes of [begin, end), descending into the containers that lead to `want`,
// and calls `found` with the offset of each box named `want`.
void walkBoxes(const QByteArray& b, qsizetype begin, qsizetype end, const QByteArray& want,
               const std::function<void(qsizetype)>& found) {
    // The two paths needed here are moov/trak/mdia for mdhd and moof/traf for tfdt. A box sought
    // under another parent needs that parent in the list.
    static const QList<QByteArray> containers = {"moov", "trak", "mdia", "moof", "traf"};
    for (qsizetype at = begin; at + 8 <= end;) {
        const quint32 size = be32(b, at);
        // A size below 8 cannot cover the header and would stall or misplace the walk; this also
        // ends it at the special sizes 0 and 1. A box reaching past its parent ends the walk of
        // that parent too, so the callback sees only boxes whose stated size fits.
        if (size < 8 || at + size > end) return;
        const QByteArray type = b.mid(at + 4, 4);
        if (type == want) found(at);
        // These containers have a bare 8-byte header, so their children start right after it.
        if (containers.contains(type)) walkBoxes(b, at + 8, at + size, want, found);
        at += size;
    }
}

// The media timescale of an init segment's track (mdhd), 0 when unreadable.
quint32 trackTimescale(const QByteArray& init) {
    quint32 scale = 0;
    // After the box header (8 bytes) and version with flags (4) come two times, of 8 bytes each in
    // version 1 and 4 each otherwise; the timescale follows them. In version 0 it is thus at
    // offset 20 of the box. If there are several tracks the last one read counts.
    walkBoxes(init, 0, init.size(), "mdhd", [&](qsizetype at) {
        const int version = uchar(init[at + 8]);
        const qsizetype field = at + 12 + (version == 1 ? 16 : 8);
        if (field + 4 <= init.size()) scale = be32(init, field);
    });
    return scale;
}

// A media segment moved `offset` ticks later on its time line (its tfdt boxes).
QByteArray shiftSegment(QByteArray seg, quint64 offset) {
    // The array is changed while it is being walked. That works because only the time values are
    // overwritten: no box changes its size or place.
    walkBoxes(seg, 0, seg.size(), "tfdt", [&](qsizetype at) {
        const int version = uchar(seg[at + 8]);
        const qsizetype field = at + 12;
        if (version == 1 && field + 8 <= seg.size()) {
            // Version 1 holds a 64-bit time, put together here from two 32-bit halves.
            const quint64 t = (quint64(be32(seg, field)) << 32) | be32(seg, field + 4);
            putBe(seg, field, t + offset, 8);
        } else if (field + 4 <= seg.size()) {
            // A 32-bit time is added to modulo 2^32, so it wraps instead of growing the box.
            putBe(seg, field, quint32(be32(seg, field) + offset), 4);
        }
    });
    return seg;
}

}  // namespace

TunerHttpSim::TunerHttpSim(QObject* parent) : QObject(parent) {}

TunerHttpSim::~TunerHttpSim() { stop(); }

// Brings up media, certificate and servers in that order, so a failure of the first two returns
// before any new port is opened. The bound ports are read after listening, since a requested 0
// becomes a real number only then. The live clock starts last.
bool TunerHttpSim::start(const QHostAddress& address, Ports ports, QString* error) {
    if (!_media_.load(error)) return false;
    _tlsDir = std::make_unique<QTemporaryDir>();
    QString tlsError;
    if (!_tlsDir->isValid() ||
        !simtls::makeSimTlsIdentity(_tlsDir->path(), address.toString(), &_tls, &tlsError)) {
        if (error) *error = QStringLiteral("the simulated tuner's certificate: ") + tlsError;
        return false;
    }
    // All three servers share this handler and it holds `this`, so they must not outlive the
    // object; the destructor's stop() sees to that.
    auto handler = [this](const HttpRequest& r) { return _handle(r); };
    _mainServer = std::make_unique<MiniHttpServer>(handler);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The server's own certificate leads the chain and the authority that signed it follows.
    tls.setLocalCertificateChain({_tls.certificate, _tls.ca});
    tls.setPrivateKey(_tls.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    _mainServer->useTls(tls);
    _videoServer = std::make_unique<MiniHttpServer>(handler);
    _audioServer = std::make_unique<MiniHttpServer>(handler);
    if (!_mainServer->listen(address, ports.main) || !_videoServer->listen(address, ports.video) ||
        !_audioServer->listen(address, ports.audio)) {
        if (error) *error = QStringLiteral("an HTTP port of the simulated tuner is taken");
        // One or two of the servers may already be listening, and this gives their ports back.
        stop();
        return false;
    }
    _address = address;
    _bound = {_mainServer->port(), _videoServer->port(), _audioServer->port()};
    _clock.start();
    return true;
}

// Closes the servers only. Sessions, heartbeat counts and the request log can still be read
// afterwards, and resetting an empty pointer does nothing, so a second call is harmless.
void TunerHttpSim::stop() {
    _mainServer.reset();
    _videoServer.reset();
    _audioServer.reset();
}

// Keeps the order in which the requests were handled. This is a plain prefix match, so "/live"
// also finds "/live_check_status" while "/live/" does not.
QList<TunerHttpSim::LoggedRequest> TunerHttpSim::requestsTo(const QString& pathPrefix) const {
    QList<LoggedRequest> out;
    for (const auto& r : _log) {
        if (r.path.startsWith(pathPrefix)) out.append(r);
    }
    return out;
}

// The counter makes an id unique within this object; the twelve hexadecimal digits make ids of
// different runs differ. The result has the form "1-" and twelve digits, then "2-" and twelve
// others.
QString TunerHttpSim::_newSessionId() {
    return QStringLiteral("%1-%2")
        .arg(_nextSession++)
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

HttpResponse TunerHttpSim::_handle(const HttpRequest& request) {
    // The first fault for the path with uses left takes one of them; a late answer is used
    // up like any other fault (a fault for one late segment delays one segment).
    std::optional<HttpFault> fault;
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        // A fault whose uses are spent stays in the table with `times` 0 and is passed over. The
        // port plays no part in the match: a prefix applies to the main, video and audio servers
        // alike.
        if (!request.path.startsWith(it.key()) || it->times == 0) continue;
        // With `times` 2 the first two matching requests are hit and the third is answered
        // normally; a negative count is left as it is and so never runs out.
        if (it->times > 0) --it->times;
        fault = *it;
        break;
    }
    HttpResponse response;
    // If several effects are set, the order is hang, drop, endless, status. Each of them bypasses
    // the normal handlers, so a tune answered with a fault status creates no session.
    if (fault && fault->hang) {
        response.kind = HttpResponse::Kind::hang;
    } else if (fault && fault->drop) {
        response.kind = HttpResponse::Kind::drop;
    } else if (fault && fault->endless) {
        response.kind = HttpResponse::Kind::endless;
    } else if (fault && fault->status != 0) {
        response = HttpResponse::json(fault->status, fault->body);
    } else if (request.localPort == _bound.main) {
        // The main port is tested first; what arrives on either other port is media, and the port
        // rather than the path decides between picture and sound.
        response = _main(request);
    } else {
        response = _media(request, request.localPort == _bound.audio);
    }
    // The delay is added to whatever was chosen above, which is how a fault with status 0 makes a
    // normal answer late.
    if (fault) response.delayMs = fault->delayMs;
    // The log shows 0 for a request that got no complete answer: hung, dropped or endless.
    const int status =
        response.kind == HttpResponse::Kind::body || response.kind == HttpResponse::Kind::file
            ? response.status
            : 0;
    // The entry is in the log before the signal goes out, so a slot connected to requestHandled
    // already finds it there. The response itself has not yet been handed back to the server at
    // that point.
    _log.append({QDateTime::currentDateTimeUtc(), request.localPort, request.path,
                 request.query.toString(QUrl::FullyEncoded), request.peer.toString(), status,
                 request.tls});
    emit requestHandled(request.path, status);
    return response;
}

// _main passes in just the two licence paths, so whatever is not "/license" gets the notices page.
HttpResponse TunerHttpSim::_licensePage(const QString& path) const {
    // Plain pages of the kind a tuner serves: a list of its software's licences and a link.
    static const QByteArray head =
        "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<style>body{font-family:sans-serif;color:#ECEDEE;background:transparent;margin:16px}"
        "a{color:#8AB4F8}h1{font-size:20px}li{margin:6px 0}</style>";
    if (path == QLatin1String("/license")) {
        return HttpResponse::text(
            200, "text/html; charset=utf-8",
            head +
                "<title>Open Source Licenses</title></head><body>"
                "<h1 id=\"title\">Open Source Licenses</h1>"
                "<p>This tuner contains the following open-source software.</p><ul>"
                "<li>Linux kernel (GPL-2.0)</li><li>BusyBox (GPL-2.0)</li>"
                "<li>OpenSSL (Apache-2.0)</li><li>zlib (Zlib)</li></ul>"
                "<p><a id=\"notices\" href=\"/license/notices\">Notices</a></p>"
                "</body></html>");
    }
    return HttpResponse::text(
        200, "text/html; charset=utf-8",
        head +
            "<title>Notices</title></head><body><h1 id=\"title\">Notices</h1>"
            "<p>Copyright (c) the respective authors. The licence texts are on the "
            "previous page.</p></body></html>");
}

HttpResponse TunerHttpSim::_main(const HttpRequest& request) {
    const QString& path = request.path;
    // Decodes percent escapes fully; a missing parameter and an empty one both come back as an
    // empty string.
    const auto arg = [&](const char* k) {
        return request.query.queryItemValue(QLatin1String(k), QUrl::FullyDecoded);
    };

    if (path == QLatin1String("/license") || path == QLatin1String("/license/notices"))
        return _licensePage(path);

    // The text after the six characters of "/live/" is the target, and it may not be empty: a bare
    // "/live/" drops through to the 404 at the end.
    if (path.startsWith(QLatin1String("/live/")) && path.size() > 6) {
        if (arg("client_id").isEmpty()) return HttpResponse::json(403, bodyUnauthorized());
        Session s;
        s.live = true;
        s.clientId = arg("client_id");
        s.quality = arg("quality");
        s.target = path.mid(6);
        // The age is what _liveDelayMs is compared with later, so tuning time counts from this
        // request.
        s.age.start();
        const QString id = _newSessionId();
        _sessions.insert(id, s);
        // From here on the live sessions opened earlier are the stale ones.
        _newestLive = id;
        return HttpResponse::json(200, jsonBody({{"session_id", id}}));
    }
    if (path == QLatin1String("/live_check_status")) {
        const QString id = arg("session_id");
        const auto it = _sessions.constFind(id);
        if (it == _sessions.constEnd())
            return HttpResponse::json(404, R"({"error":"Unknown session"})");
        // Recorded-content sessions are never stale, and with _staleStatus 0 an old live session
        // is answered like the newest.
        if (_staleStatus != 0 && it->live && id != _newestLive)
            return HttpResponse::json(_staleStatus, _staleBody);
        // With the default delay of 300 ms, a poll 200 ms after the tune reads "tuning" and one at
        // 300 ms reads "complete".
        const bool ready = !_liveNeverCompletes && it->age.elapsed() >= _liveDelayMs;
        return HttpResponse::json(200, jsonBody({{"status", ready ? "complete" : "tuning"}}));
    }
    if (path == QLatin1String("/heartbeat")) {
        const QString id = arg("session_id");
        if (!_sessions.contains(id))
            return HttpResponse::json(404, R"({"error":"Unknown session"})");
        // The first heartbeat of a session creates its counter at 0 and raises it to 1. The check
        // above keeps unknown ids out of the counts.
        _heartbeats[id] += 1;
        return HttpResponse::json(200, R"({"result":"ok"})");
    }
    // Exact paths only: "/content/rec.000/42/index.m3u8" is no session request and reaches the
    // folder match further down.
    if (path == QLatin1String("/content/rec.000") ||
        path == QLatin1String("/content/cloud_rec.000")) {
        // `hls` has to be present, but its value is not looked at.
        if (!request.query.hasQueryItem(QStringLiteral("hls")) || arg("client_id").isEmpty()) {
            return HttpResponse::json(403, bodyUnauthorized());
        }
        // The session is not tied to one recording. _master checks only that it is not a live one,
        // so the same id opens the playlist of any known recording.
        Session s;
        s.live = false;
        s.cloud = path.contains(QLatin1String("cloud"));
        s.clientId = arg("client_id");
        s.age.start();
        const QString id = _newSessionId();
        _sessions.insert(id, s);
        return HttpResponse::json(200, jsonBody({{"session_id", id}}));
    }
    if (path == kLiveBase + QStringLiteral("/master.m3u8")) return _master(request, kLiveBase);
    const auto m = kRecordingBase.match(path);
    if (m.hasMatch()) {
        // For "/rec/42/index.m3u8" the base is "/rec/42" and the rest "/index.m3u8", with its
        // leading slash. _media cuts that slash off, so the two compare against different forms.
        const QString base = m.captured(0);
        const QString rest = path.mid(base.size());
        if (!_knownBase(base)) return HttpResponse::json(404, R"({"error":"Unknown content"})");
        if (rest == QLatin1String("/master.m3u8") || rest == QLatin1String("/index.m3u8"))
            return _master(request, base);
        return _navigation(base, rest);
    }
    return HttpResponse::json(404, R"({"error":"Not found"})");
}

// An unknown base counts as not being a transport stream.
bool TunerHttpSim::_transportStream(const QString& base) const {
    if (base == kLiveBase) return _liveTs;
    Recording rec;
    return _knownBase(base, &rec) && rec.transportStream;
}

// Tells whether content exists under the base and copies out the recording if asked. For the live
// base, and when the answer is false, `recording` is left untouched, so a caller keeps the
// defaults it started with.
bool TunerHttpSim::_knownBase(const QString& base, Recording* recording) const {
    if (base == kLiveBase) return true;
    const auto m = kRecordingBase.match(base);
    if (!m.hasMatch()) return false;
    const auto it = _recordings.constFind(m.captured(2).toLongLong());
    if (it == _recordings.constEnd()) return false;
    if (recording) *recording = *it;
    return true;
}

HttpResponse TunerHttpSim::_master(const HttpRequest& request, const QString& base) {
    const QString sessionId = request.query.queryItemValue(QStringLiteral("session_id"));
    const auto it = _sessions.constFind(sessionId);
    // The kind of session must fit the content: a live id is refused for a recording and the other
    // way round.
    if (it == _sessions.constEnd() || it->live != (base == kLiveBase)) {
        return HttpResponse::json(403, bodyUnauthorized());
    }
    QByteArray host = request.header("host");
    const qsizetype colon = host.lastIndexOf(':');
    if (colon > 0 && !host.endsWith(']')) host = host.left(colon);
    if (host.isEmpty()) host = _address.toString().toUtf8();
    // Plain http even if the master playlist was fetched over TLS, because the video and audio
    // servers are started without it.
    const QByteArray video =
        "http://" + host + ':' + QByteArray::number(_bound.video) + base.toUtf8();
    const QByteArray audio =
        "http://" + host + ':' + QByteArray::number(_bound.audio) + base.toUtf8();
    // The media ports do not check this id. It shows up in the query of the logged playlist
    // requests.
    const QByteArray q = "?session_id=" + QUrl::toPercentEncoding(sessionId);
    if (_transportStream(base)) {
        // One variant: picture, sound and the caption streams in each segment.
        QByteArray t = "#EXTM3U\n#EXT-X-VERSION:3\n";
        t += "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.64001e,mp4a.40."
             "2\"\n";
        t += video + "/ts.m3u8" + q + "\n";
        return HttpResponse::text(200, "application/vnd.apple.mpegurl", t);
    }
    QByteArray m = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n";
    // GROUP-ID here and AUDIO in the variant line below must stay the same name, or the variant
    // has no sound. The file names audio_0 and audio_1 are the ones _media looks for.
    m += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"jpn\",NAME=\"主音声\",DEFAULT=YES,"
         "AUTOSELECT=YES,URI=\"" +
         audio + "/audio_0.m3u8" + q + "\"\n";
    m += "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",LANGUAGE=\"eng\",NAME=\"副音声\",DEFAULT=NO,"
         "AUTOSELECT=YES,URI=\"" +
         audio + "/audio_1.m3u8" + q + "\"\n";
    m += "#EXT-X-STREAM-INF:BANDWIDTH=700000,RESOLUTION=640x360,CODECS=\"avc1.64001e,mp4a.40.2\","
         "AUDIO=\"aud\"\n";
    m += video + "/video.m3u8" + q + "\n";
    return HttpResponse::text(200, "application/vnd.apple.mpegurl", m);
}

// Serves playlists, init segments and media segments for one port. Segment numbers are not
// compared with the live window or the recording's length, so a segment that has left the playlist
// is still answered.
HttpResponse TunerHttpSim::_media(const HttpRequest& request, bool audio) {
    const QString& path = request.path;
    QString base;
    if (path.startsWith(kLiveBase + QLatin1Char('/'))) {
        base = kLiveBase;
    } else {
        const auto m = kRecordingBase.match(path);
        if (!m.hasMatch() || !_knownBase(m.captured(0)))
            return HttpResponse::json(404, R"({"error":"Not found"})");
        base = m.captured(0);
    }
    const QString rest =
        path.mid(base.size() + 1);  // "video.m3u8", "video/init.mp4", "audio_1/12.m4s"
    // Only the video port changes over, since the sound is inside the transport stream; the audio
    // port goes on answering its CMAF paths.
    if (!audio && _transportStream(base)) {
        const SimMedia::Track& media = _media_.transportStream();
        if (rest == QLatin1String("ts.m3u8"))
            return _mediaPlaylist(base, QStringLiteral("ts"), media);
        static const QRegularExpression tsSeg(QStringLiteral("^ts/(\\d+)\\.ts$"));
        const auto m = tsSeg.match(rest);
        if (m.hasMatch() && !media.durations.isEmpty()) {
            const int seq = m.captured(1).toInt();
            // The running number picks a file by its remainder: with ten segments, 23 is read from
            // seg_003.ts. The captions are given 23, not 3.
            const int n = seq % static_cast<int>(media.durations.size());
            QFile f(media.dir + QStringLiteral("/seg_%1.ts").arg(n, 3, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::ReadOnly))
                return HttpResponse::json(404, R"({"error":"Not found"})");
            HttpResponse r =
                HttpResponse::text(200, "video/mp2t", captions::withCaptions(f.readAll(), seq));
            return r;
        }
        return HttpResponse::json(404, R"({"error":"Not found"})");
    }
    // The position in the list is also the index passed to _media_.audio(), so names and order
    // belong together.
    const QStringList tracks = audio ? QStringList{"audio_0", "audio_1"} : QStringList{"video"};
    for (int i = 0; i < tracks.size(); ++i) {
        const QString& track = tracks[i];
        const SimMedia::Track& media = audio ? _media_.audio(i) : _media_.video();
        if (rest == track + QStringLiteral(".m3u8")) return _mediaPlaylist(base, track, media);
        if (rest == track + QStringLiteral("/init.mp4")) {
            return HttpResponse::file(media.dir + QStringLiteral("/init.mp4"), "video/mp4");
        }
        static const QRegularExpression seg(QStringLiteral("^([a-z_0-9]+)/(\\d+)\\.m4s$"));
        const auto m = seg.match(rest);
        if (m.hasMatch() && m.captured(1) == track) {
            const int count = static_cast<int>(media.durations.size());
            const int seq = m.captured(2).toInt();
            const QString file =
                media.dir + QStringLiteral("/seg_%1.m4s").arg(seq % count, 3, 10, QLatin1Char('0'));
            // The first round needs no change and is sent straight from the file.
            if (seq < count) return HttpResponse::file(file, "video/iso.segment");
            // The live stream, or a recording longer than the media, goes on along one time
            // line: each further round of the media is moved after the one before.
            QFile in(file), init(media.dir + QStringLiteral("/init.mp4"));
            if (!in.open(QIODevice::ReadOnly) || !init.open(QIODevice::ReadOnly))
                return HttpResponse::json(404, R"({"error":"Not found"})");
            double total = 0;
            for (double d : media.durations) total += d;
            // The round number is a whole-number division and needs its parentheses. With ten
            // segments of 2 s, a timescale of 90000 and segment 23, the round is 2 and the offset
            // 20 * 90000 * 2 = 3600000 ticks. An unreadable timescale gives 0, and the segment
            // goes out unmoved.
            const quint64 offset = static_cast<quint64>(
                std::llround(total * trackTimescale(init.readAll()) * (seq / count)));
            return HttpResponse::text(200, "video/iso.segment", shiftSegment(in.readAll(), offset));
        }
    }
    return HttpResponse::json(404, R"({"error":"Not found"})");
}

HttpResponse TunerHttpSim::_mediaPlaylist(const QString& base, const QString& track,
                                          const SimMedia::Track& media) {
    const int count = static_cast<int>(media.durations.size());
    QByteArray p = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n";
    const bool ts = track == QLatin1String("ts");
    // The duration comes from the looped segment but the address keeps the running number, from
    // which _media works out the round. The address is relative: "video/23.m4s" in
    // "/rec/42/video.m3u8" leads to "/rec/42/video/23.m4s".
    auto segmentLine = [&](int seq) {
        return "#EXTINF:" + QByteArray::number(media.durations[seq % count], 'f', 3) + ",\n" +
               track.toUtf8() + '/' + QByteArray::number(seq) + (ts ? ".ts\n" : ".m4s\n");
    };
    const QByteArray map =
        ts ? QByteArray() : "#EXT-X-MAP:URI=\"" + track.toUtf8() + "/init.mp4\"\n";
    if (base == kLiveBase) {
        // A sliding window over a loop of the segments, on the simulator's clock. The
        // broadcast ran before the simulator started: the window is full at once and moves on
        // every 2 s from then. Like a broadcast, the fragmented stream keeps one time line
        // (each round of the loop is moved after the one before); the transport stream's
        // timestamps start over with each round, a discontinuity.
        const int produced =
            static_cast<int>(_clock.elapsed() / 2000) + kLiveWindow;  // completed segments
        // At the start 6 segments exist and the window is 0 to 5; after 7 s there are 3 + 6 = 9
        // and it is 3 to 8.
        const int last = produced - 1;
        const int first = std::max(0, last - kLiveWindow + 1);
        p += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
        // Counts the round changes that have left the window. With ten segments, a window from 8
        // to 13 says 0 and has a discontinuity tag before 10; a window starting at 10 says 1 and
        // leaves the tag out, or the same change would count twice.
        if (ts) p += "#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(first / count) + "\n";
        p += map;
        for (int seq = first; seq <= last; ++seq) {
            if (ts && seq != first && seq % count == 0) p += "#EXT-X-DISCONTINUITY\n";
            p += segmentLine(seq);
        }
        return HttpResponse::text(200, "application/vnd.apple.mpegurl", p);
    }
    Recording rec;
    (void)_knownBase(base, &rec);
    int available = rec.segments;
    if (rec.inProgress) {
        const qint64 elapsed =
            rec.startedAt.isValid() ? rec.startedAt.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
        // A recording of 30 segments begun 15 s ago lists 7. The lower limit keeps the playlist
        // from being empty with no valid start time or one in the future; rec.segments must be at
        // least 1 for the limits to be in order.
        available = std::clamp(static_cast<int>(elapsed / 2000), 1, rec.segments);
    }
    p += "#EXT-X-MEDIA-SEQUENCE:0\n";
    p += rec.inProgress ? "#EXT-X-PLAYLIST-TYPE:EVENT\n" : "#EXT-X-PLAYLIST-TYPE:VOD\n";
    p += map;
    for (int seq = 0; seq < available; ++seq) p += segmentLine(seq);
    // Without the end tag a player keeps reloading, so a recording in progress never gets one,
    // even when its segments are all listed.
    if (!rec.inProgress) p += "#EXT-X-ENDLIST\n";
    return HttpResponse::text(200, "application/vnd.apple.mpegurl", p);
}

// Serves chapter, highlight and thumbnail files of a known recording. No session is asked for
// here.
HttpResponse TunerHttpSim::_navigation(const QString& base, const QString& rest) {
    Recording rec;
    (void)_knownBase(base, &rec);
    const double length = rec.segments * 2.0;
    // The files set by the caller are tried first; an empty one falls through to the generated
    // version further down.
    if (rest == QLatin1String("/navigation/auto_chapter.vtt") && !rec.chapterVtt.isEmpty())
        return HttpResponse::text(200, "text/vtt", rec.chapterVtt);
    if (rest == QLatin1String("/navigation/highlight.vtt") && !rec.highlightVtt.isEmpty())
        return HttpResponse::text(200, "text/vtt", rec.highlightVtt);
    if (rest == QLatin1String("/thumbnails/thumbnails.vtt") && !rec.thumbnailsVtt.isEmpty())
        return HttpResponse::text(200, "text/vtt", rec.thumbnailsVtt);
    if (rest == QLatin1String("/navigation/auto_chapter.vtt")) {
        QByteArray v = "WEBVTT\n\n";
        const QStringList titles = {QStringLiteral("オープニング"), QStringLiteral("本編"),
                                    QStringLiteral("エンディング")};
        for (int i = 0; i < titles.size(); ++i) {
            // Three equal parts: 30 segments make 60 s, so the cues run 0 to 20, 20 to 40 and 40
            // to 60.
            v += vtt(length * i / 3).toUtf8() + " --> " + vtt(length * (i + 1) / 3).toUtf8() +
                 "\n" + titles[i].toUtf8() + "\n\n";
        }
        return HttpResponse::text(200, "text/vtt", v);
    }
    if (rest == QLatin1String("/navigation/highlight.vtt")) {
        QByteArray v = "WEBVTT\n\n";
        // One cue covering the tenth of the recording after its 40 % mark: 24 s to 30 s out of 60.
        v += vtt(length * 0.4).toUtf8() + " --> " + vtt(length * 0.5).toUtf8() + "\n" +
             QStringLiteral("見どころ").toUtf8() + "\n\n";
        return HttpResponse::text(200, "text/vtt", v);
    }
    if (rest == QLatin1String("/thumbnails/thumbnails.vtt")) {
        QByteArray v = "WEBVTT\n\n";
        // Sorting by name fixes which picture belongs to which time.
        const QStringList images =
            QDir(_media_.thumbnailsDir())
                .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        // One picture for each 10 s, until pictures or time run out. A length of 64 s needs seven,
        // the last cue being cut to 60 to 64. The bare file name resolves next to the VTT file,
        // under "/thumbnails/".
        for (int i = 0; i < images.size() && i * 10 < length; ++i) {
            v += vtt(i * 10).toUtf8() + " --> " + vtt(std::min(length, i * 10.0 + 10)).toUtf8() +
                 "\n" + images[i].toUtf8() + "\n\n";
        }
        return HttpResponse::text(200, "text/vtt", v);
    }
    if (rest.startsWith(QLatin1String("/thumbnails/")) && rest.endsWith(QLatin1String(".jpg"))) {
        // 12 is the length of "/thumbnails/". A name with a further slash or ".." is refused, so
        // that the lookup stays within the thumbnail folder itself.
        const QString name = rest.mid(12);
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) {
            return HttpResponse::json(404, R"({"error":"Not found"})");
        }
        return HttpResponse::file(_media_.thumbnailsDir() + QLatin1Char('/') + name, "image/jpeg");
    }
    return HttpResponse::json(404, R"({"error":"Not found"})");
}

}  // namespace korvane::sim
