/*
 * Answers GET and HEAD requests for the objects of a recordings container from a scenario block
 * and a folder of media files. A path is first resolved to a recording, then to one object beneath
 * it. Playlist and segments are answered at once; everything after them passes one signature and
 * expiry check. Index files are built at request time from the segments and images found on disk,
 * so their times follow the folder's contents. The scenario belongs to the caller and is read
 * afresh on each request.
 */
#include "cloud_store_service.h"

#include "vendor_sim.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace korvane::vendorsim {

namespace {

// The message goes into the JSON unescaped, so it must hold no quotes or backslashes.
SimResponse error(int status, const char* message) {
    return SimResponse::json(status, QByteArray("{\"error\":\"") + message + "\"}");
}

// Each unit is divided out and wrapped at the next larger one, then zero-padded: 3725040 ms gives
// 01:02:05.040.
QByteArray vttTime(qint64 ms) {
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'))
        .toUtf8();
}

// Sorted by name because the position in this list decides which ten seconds an image stands for.
// A missing folder gives an empty list.
QStringList thumbnails() {
    return QDir(CloudStoreService::mediaDir() + QStringLiteral("/thumbnails"))
        .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

// Only counts the files. The playlist numbers its entries from 000 up to this count, so the files
// must be numbered without gaps.
int segmentCount() {
    return static_cast<int>(QDir(CloudStoreService::mediaDir() + QStringLiteral("/ts"))
                                .entryList({QStringLiteral("seg_*.ts")}, QDir::Files)
                                .size());
}

}  // namespace

CloudStoreScenario defaultCloudStoreScenario() {
    CloudStoreScenario s;
    s.tempUrlKey = QStringLiteral("simtempk");  // a test value, eight lowercase letters
    s.recordings.append(CloudStoreRecording{7001, {}, {}});
    return s;
}

bool cloudStoreScenarioFromJson(const QJsonObject& o, CloudStoreScenario* s, QString* error) {
    s->tempUrlKey = o.value("tempUrlKey").toString(s->tempUrlKey);
    // Without the key the recordings already in s stay; with it, even as an empty list, they are
    // replaced. A false return can leave s partly changed.
    if (o.contains("recordings")) {
        if (!o.value("recordings").isArray()) {
            *error = QStringLiteral("cloudStore.recordings must be a list");
            return false;
        }
        s->recordings.clear();
        for (const QJsonValue& v : o.value("recordings").toArray()) {
            const QJsonObject r = v.toObject();
            if (!r.value("id").isDouble()) {
                *error = QStringLiteral("each cloudStore recording needs a numeric \"id\"");
                return false;
            }
            // Missing texts become empty, which makes serve() generate the chapters or the
            // highlight.
            s->recordings.append({r.value("id").toInteger(),
                                  r.value("chapterVtt").toString().toUtf8(),
                                  r.value("highlightVtt").toString().toUtf8()});
        }
    }
    return true;
}

QJsonObject cloudStoreScenarioToJson(const CloudStoreScenario& s) {
    QJsonArray recordings;
    for (const auto& r : s.recordings) {
        recordings.append(QJsonObject{{"id", r.id},
                                      {"chapterVtt", QString::fromUtf8(r.chapterVtt)},
                                      {"highlightVtt", QString::fromUtf8(r.highlightVtt)}});
    }
    return QJsonObject{{"tempUrlKey", s.tempUrlKey}, {"recordings", recordings}};
}

QString CloudStoreService::mediaDir() {
    // Read on every call, so the variable overrides the built-in folder at run time. An empty
    // value counts as unset.
    const QByteArray env = qgetenv("KORVANE_SIM_MEDIA_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
#ifdef KORVANE_SIM_MEDIA_BUILD_DIR
    return QStringLiteral(KORVANE_SIM_MEDIA_BUILD_DIR);
#else
    return QString();
#endif
}

void CloudStoreService::addSettings(const QString& base, QJsonObject* settings) const {
    settings->insert("cloud/recording_container_url", base + kContainer);
    // The same key serve() checks signatures with, so a client that signs with this setting is
    // accepted.
    settings->insert("cloud/temp_url_key", _scenario->tempUrlKey);
}

SimResponse CloudStoreService::serve(const SimRequest& request, SimCall& call) {
    if (request.method != "GET" && request.method != "HEAD")
        return error(405, "method not allowed");
    static const QRegularExpression object(QStringLiteral("^/cloudrec/(\\d+)/(.+)$"));
    // The added slash keeps out containers whose names merely begin the same. The match below runs
    // on what follows the container, for example "/cloudrec/7001/index.m3u8", giving 7001 and
    // "index.m3u8".
    if (!request.path.startsWith(kContainer + QLatin1Char('/')))
        return error(404, "no such container");
    const auto m = object.match(request.path.mid(kContainer.size()));
    const CloudStoreRecording* rec = nullptr;
    if (m.hasMatch()) {
        // The loop runs to the end, so of two recordings with the same id the later one is served.
        for (const auto& r : _scenario->recordings) {
            if (r.id == m.captured(1).toLongLong()) rec = &r;
        }
    }
    if (!rec) {
        call.note = QStringLiteral("no such object");
        return SimResponse::text(404, "text/html", htmlNotFoundPage());
    }
    const QString rest = m.captured(2);
    const int count = segmentCount();

    // The stream.
    if (rest == QLatin1String("index.m3u8")) {
        QByteArray p =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
            "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        // Each segment is announced as two seconds long, the same length the navigation times
        // below assume. Entry 7 is named seg_007.ts.
        for (int i = 0; i < count; ++i)
            p += "#EXTINF:2.000,\nseg_" + QByteArray::number(i).rightJustified(3, '0') + ".ts\n";
        p += "#EXT-X-ENDLIST\n";
        return SimResponse::text(200, "application/vnd.apple.mpegurl", p);
    }
    static const QRegularExpression segment(QStringLiteral("^seg_(\\d{3})\\.ts$"));
    // Only three digits can vary in the name, so rest can be joined to the folder without carrying
    // a separator.
    if (const auto s = segment.match(rest); s.hasMatch()) {
        QFile f(mediaDir() + QStringLiteral("/ts/") + rest);
        if (!f.open(QIODevice::ReadOnly)) return error(404, "no such object");
        return SimResponse::text(200, "video/mp2t", f.readAll());
    }

    // The navigation files and thumbnails: only through a temporary URL.
    const QByteArray encodedPath = request.target.left(request.target.indexOf('?'));
    const QString sig = request.query.queryItemValue(QStringLiteral("temp_url_sig"));
    bool ok = false;
    const qint64 expires =
        request.query.queryItemValue(QStringLiteral("temp_url_expires")).toLongLong(&ok);
    // The signed path is the one sent, before percent-decoding, so a client must sign the exact
    // spelling it requests. The method is fixed as GET, so a HEAD request needs the GET signature
    // too.
    const QByteArray expected =
        QMessageAuthenticationCode::hash("GET\n" + QByteArray::number(expires) + '\n' + encodedPath,
                                         _scenario->tempUrlKey.toUtf8(), QCryptographicHash::Sha1)
            .toHex();
    // A failed number parse leaves expires at 0, so ok has to be checked separately. The hex
    // comparison is case-sensitive.
    if (sig.isEmpty() || !ok || _scenario->tempUrlKey.isEmpty() || sig.toLatin1() != expected) {
        call.note = QStringLiteral("signature");
        return SimResponse::text(401, "text/html", "<html><h1>Unauthorized</h1></html>");
    }
    // Checked after the signature, so the note "expired" means the signature matched. A URL whose
    // expiry equals the current second is already refused.
    if (expires <= _now()) {
        call.note = QStringLiteral("expired");
        return SimResponse::text(401, "text/html", "<html><h1>Unauthorized</h1></html>");
    }
    const qint64 lengthMs = count * 2000LL;
    if (rest == QLatin1String("navigation/auto_chapter.vtt")) {
        if (!rec->chapterVtt.isEmpty()) return SimResponse::text(200, "text/vtt", rec->chapterVtt);
        QByteArray v = "WEBVTT\n\n";
        const char* titles[] = {"オープニング", "本編", "エンディング"};
        for (int i = 0; i < 3; ++i) {
            // Each end uses the same formula as the next start, so rounding leaves no gap: 20000
            // ms splits at 6666 and 13333.
            v += vttTime(lengthMs * i / 3) + " --> " + vttTime(lengthMs * (i + 1) / 3) + "\n" +
                 titles[i] + "\n\n";
        }
        return SimResponse::text(200, "text/vtt", v);
    }
    if (rest == QLatin1String("navigation/highlight.vtt")) {
        if (!rec->highlightVtt.isEmpty())
            return SimResponse::text(200, "text/vtt", rec->highlightVtt);
        // Runs from two fifths to half of the recording: 8 s to 10 s of 20 s.
        return SimResponse::text(200, "text/vtt",
                                 "WEBVTT\n\n" + vttTime(lengthMs * 2 / 5) + " --> " +
                                     vttTime(lengthMs / 2) + "\n見どころ\n\n");
    }
    if (rest == QLatin1String("thumbnails/thumbnails.vtt")) {
        QByteArray v = "WEBVTT\n\n";
        const QStringList images = thumbnails();
        // One image covers ten seconds, and the list ends with the images or the recording,
        // whichever is first. The last cue is cut to the length: at 24 s the third runs from 20 s
        // to 24 s.
        for (int i = 0; i < images.size() && i * 10000LL < lengthMs; ++i) {
            v += vttTime(i * 10000LL) + " --> " + vttTime(std::min(lengthMs, i * 10000LL + 10000)) +
                 "\n" + images[i].toUtf8() + "\n\n";
        }
        return SimResponse::text(200, "text/vtt", v);
    }
    if (rest.startsWith(QLatin1String("thumbnails/"))) {
        const QString name = rest.mid(11);
        // The name must equal an entry of the folder listing, so a path with further separators is
        // never opened. 11 is the length of "thumbnails/".
        if (!thumbnails().contains(name)) return error(404, "no such object");
        QFile f(mediaDir() + QStringLiteral("/thumbnails/") + name);
        if (!f.open(QIODevice::ReadOnly)) return error(404, "no such object");
        return SimResponse::text(200, "image/jpeg", f.readAll());
    }
    call.note = QStringLiteral("no such object");
    return SimResponse::text(404, "text/html", htmlNotFoundPage());
}

}  // namespace korvane::vendorsim
