#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace korvane::sim {

// The simulator's picture and sound: a test pattern with a running clock and two tones
// (1 kHz main, 440 Hz second audio), cut by ffmpeg into 2 s CMAF segments, made once and
// kept in a media folder. Live streams loop over the segments; recordings play them once.
class SimMedia final {
  public:
    struct Track {
        QString dir;                // folder with init.mp4 and seg_NNN.m4s
        QVector<double> durations;  // seconds, one per segment
    };

    // Loads the media folder, making it first when it is missing. The folder is
    // KORVANE_SIM_MEDIA_DIR, else the build's folder, else the cache directory. Returns
    // false (with `error`) when ffmpeg is not there or fails.
    bool load(QString* error = nullptr);
    // Writes the media into `dir` with ffmpeg (about five seconds).
    static bool generate(const QString& dir, QString* error = nullptr);
    [[nodiscard]] static QString defaultDir();

    // The same picture and main sound muxed into 2 s MPEG-TS segments (seg_NNN.ts), for
    // the transport-stream form of the streams; made beside the CMAF tracks when missing.
    static bool generateTransportStream(const QString& dir, QString* error = nullptr);
    [[nodiscard]] const Track& transportStream() const { return _ts; }

    [[nodiscard]] const Track& video() const { return _video; }
    [[nodiscard]] const Track& audio(int i) const { return i == 0 ? _audio0 : _audio1; }
    [[nodiscard]] int segmentCount() const { return static_cast<int>(_video.durations.size()); }
    [[nodiscard]] QString thumbnailsDir() const { return _dir + QStringLiteral("/thumbnails"); }
    [[nodiscard]] QString dir() const { return _dir; }

  private:
    static bool _readTrack(const QString& dir, Track& track);
    QString _dir;
    Track _video, _audio0, _audio1, _ts;
};

}  // namespace korvane::sim
