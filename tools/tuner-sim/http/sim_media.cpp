/*
 * Builds the simulator's media with ffmpeg and reads the resulting playlists back as lists of
 * segment durations. `load` tries the folder first and generates only what it cannot read, the
 * CMAF tracks before the transport stream. Both generators work in a side folder named after the
 * process id and rename it into place, so concurrent processes do not write into each other's
 * output. `generate` may replace the whole media folder, including a transport stream in it, so it
 * has to run before `generateTransportStream`.
 */
#include "sim_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace korvane::sim {

namespace {

// At two seconds a segment, the picture comes to 30 segments, seg_000 to seg_029.
constexpr int kSeconds = 60;

// Blocks the caller while ffmpeg runs. The log level keeps stderr down to errors, which become the
// error text, and -y stops ffmpeg from asking before it overwrites.
bool runFfmpeg(const QStringList& args, QString* error) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForStarted(5000)) {
        if (error) *error = QStringLiteral("ffmpeg is not installed");
        return false;
    }
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error =
                QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

QStringList hlsArgs(const QString& dir) {
    // The vod playlist type makes ffmpeg list every segment instead of just the last few;
    // `_readTrack` counts segments from that list. The folder must already exist.
    return {"-f",
            "hls",
            "-hls_time",
            "2",
            "-hls_segment_type",
            "fmp4",
            "-hls_playlist_type",
            "vod",
            "-hls_fmp4_init_filename",
            "init.mp4",
            "-hls_segment_filename",
            dir + "/seg_%03d.m4s",
            dir + "/index.m3u8"};
}

// Takes the first font that is installed. An empty result leaves the choice of font to ffmpeg's
// drawtext filter.
QString font() {
    for (const char* f : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
        if (QFile::exists(QString::fromLatin1(f))) return QString::fromLatin1(f);
    }
    return {};
}

}  // namespace

QString SimMedia::defaultDir() {
    // An empty variable counts as unset.
    const QString env = qEnvironmentVariable("KORVANE_SIM_MEDIA_DIR");
    if (!env.isEmpty()) return env;
#ifdef KORVANE_SIM_MEDIA_BUILD_DIR
    return QStringLiteral(KORVANE_SIM_MEDIA_BUILD_DIR);
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/korvane-tuner-sim/media");
#endif
}

bool SimMedia::generate(const QString& dir, QString* error) {
    // Made in a side folder and renamed into place, so a half-made folder is never used.
    const QString tmp =
        dir + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    QDir(tmp).removeRecursively();
    for (const char* sub : {"video", "audio_0", "audio_1", "thumbnails"})
        QDir().mkpath(tmp + "/" + sub);
    // The colon in the clock's format is escaped for ffmpeg, since a bare colon separates drawtext
    // options.
    QString clock = QStringLiteral(
        "drawtext=text='%{pts\\:hms}':fontsize=40:fontcolor=white:box=1:boxcolor=black@0.5:x=20:y="
        "20");
    const QString f = font();
    // mid(9) cuts off the leading "drawtext=", so the font goes in as the first option:
    // "drawtext=fontfile=PATH:text=...".
    if (!f.isEmpty())
        clock = QStringLiteral("drawtext=fontfile=") + f + QLatin1Char(':') + clock.mid(9);
    const QString seconds = QString::number(kSeconds);
    // At 30 frames a second, a key frame exactly every 60 frames falls on each 2 s cut. Scene-cut
    // key frames are off, since segments can only start at key frames and others would upset that
    // rhythm.
    if (!runFfmpeg(QStringList{"-f",
                               "lavfi",
                               "-i",
                               "testsrc2=size=640x360:rate=30",
                               "-t",
                               seconds,
                               "-vf",
                               clock,
                               "-c:v",
                               "libx264",
                               "-preset",
                               "veryfast",
                               "-g",
                               "60",
                               "-keyint_min",
                               "60",
                               "-sc_threshold",
                               "0",
                               "-pix_fmt",
                               "yuv420p",
                               "-b:v",
                               "600k"} +
                       hlsArgs(tmp + "/video"),
                   error)) {
        return false;
    }
    const char* tones[] = {"sine=frequency=1000:sample_rate=48000",
                           "sine=frequency=440:sample_rate=48000"};
    // The index ties tone to folder: audio_0 gets 1000 Hz and audio_1 gets 440 Hz. AAC frames hold
    // 1024 samples, so 2 s at 48 kHz is 93.75 frames and audio cuts cannot all fall on exactly 2
    // s.
    for (int i = 0; i < 2; ++i) {
        if (!runFfmpeg(QStringList{"-f", "lavfi", "-i", QString::fromLatin1(tones[i]), "-t",
                                   seconds, "-c:a", "aac", "-b:a", "64k"} +
                           hlsArgs(tmp + "/audio_" + QString::number(i)),
                       error)) {
            return false;
        }
    }
    // One picture per ten seconds, about six in all; ffmpeg numbers them from thumb_001, while
    // segments start at 000.
    if (!runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=1", "-t", seconds, "-vf",
                    "fps=1/10", tmp + "/thumbnails/thumb_%03d.jpg"},
                   error)) {
        return false;
    }
    // Another process may have finished first; its copy is as good as ours.
    if (QFileInfo::exists(dir + QStringLiteral("/video/index.m3u8"))) {
        QDir(tmp).removeRecursively();
        return true;
    }
    // What is left at `dir` has no video playlist, and a rename cannot replace a folder with files
    // in it, so it is cleared first.
    QDir(dir).removeRecursively();
    if (!QDir().rename(tmp, dir)) {
        if (error) *error = QStringLiteral("cannot move the media into ") + dir;
        return false;
    }
    return true;
}

bool SimMedia::generateTransportStream(const QString& dir, QString* error) {
    // The side folder lies inside `dir`, and creating it also creates `dir` if needed.
    const QString tmp =
        dir + QStringLiteral("/ts.part-") + QString::number(QCoreApplication::applicationPid());
    QDir(tmp).removeRecursively();
    QDir().mkpath(tmp);
    QString clock = QStringLiteral(
        "drawtext=text='%{pts\\:hms}':fontsize=40:fontcolor=white:box=1:boxcolor=black@0.5:x=20:y="
        "20");
    const QString f = font();
    if (!f.isEmpty())
        clock = QStringLiteral("drawtext=fontfile=") + f + QLatin1Char(':') + clock.mid(9);
    // Picture and tone go through one ffmpeg run, so each segment carries both. The key frame
    // settings match those of the CMAF picture, for the same 2 s cuts.
    if (!runFfmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=640x360:rate=30",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=1000:sample_rate=48000",
                    "-t",
                    QString::number(kSeconds),
                    "-vf",
                    clock,
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-g",
                    "60",
                    "-keyint_min",
                    "60",
                    "-sc_threshold",
                    "0",
                    "-pix_fmt",
                    "yuv420p",
                    "-b:v",
                    "600k",
                    "-c:a",
                    "aac",
                    "-b:a",
                    "64k",
                    "-f",
                    "hls",
                    "-hls_time",
                    "2",
                    "-hls_segment_type",
                    "mpegts",
                    "-hls_playlist_type",
                    "vod",
                    "-hls_segment_filename",
                    tmp + "/seg_%03d.ts",
                    tmp + "/index.m3u8"},
                   error)) {
        return false;
    }
    if (QFileInfo::exists(dir + QStringLiteral("/ts/index.m3u8"))) {
        QDir(tmp).removeRecursively();
        return true;
    }
    QDir(dir + QStringLiteral("/ts")).removeRecursively();
    if (!QDir().rename(tmp, dir + QStringLiteral("/ts"))) {
        if (error) *error = QStringLiteral("cannot move the transport stream into ") + dir;
        return false;
    }
    return true;
}

// Fills `track` from the playlist and reports whether it is usable: at least one duration, plus
// either an init segment (CMAF) or a first .ts file. The other segments are not checked.
bool SimMedia::_readTrack(const QString& dir, Track& track) {
    QFile f(dir + QStringLiteral("/index.m3u8"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    track.dir = dir;
    // Cleared because `load` may read the same track twice, before and after generating.
    track.durations.clear();
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("#EXTINF:"))
            track.durations.append(line.mid(8).split(',').value(0).toDouble());
    }
    return !track.durations.isEmpty() && (QFile::exists(dir + QStringLiteral("/init.mp4")) ||
                                          QFile::exists(dir + QStringLiteral("/seg_000.ts")));
}

bool SimMedia::load(QString* error) {
    _dir = defaultDir();
    auto ok = [this] {
        return _readTrack(_dir + "/video", _video) && _readTrack(_dir + "/audio_0", _audio0) &&
               _readTrack(_dir + "/audio_1", _audio1);
    };
    // Adds the transport stream to a folder that has only the CMAF tracks, without making those
    // again.
    auto withTs = [&] {
        if (_readTrack(_dir + "/ts", _ts)) return true;
        return generateTransportStream(_dir, error) && _readTrack(_dir + "/ts", _ts);
    };
    if (ok()) return withTs();
    if (!generate(_dir, error)) return false;
    // Read again from disk, because `generate` only writes files and may have kept another
    // process's copy.
    if (ok()) return withTs();
    if (error) *error = QStringLiteral("the media folder is unreadable: ") + _dir;
    return false;
}

}  // namespace korvane::sim
