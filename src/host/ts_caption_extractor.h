#pragma once

// Reads an MPEG transport stream as it passes and takes out the caption PES: the streams
// of type 0x06 whose component tag (stream identifier descriptor) marks subtitles
// (0x30..0x37) or text super (0x38..0x3F). It also notes the earliest PTS of the other
// PES streams, where the player's time line starts. Nothing in the stream is trusted:
// broken packets and sections are skipped, PES are capped in size.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace korvane::host {

class TsCaptionExtractor final {
  public:
    static constexpr int kMaxPes = 64 * 1024;
    using Sink = std::function<void(quint64 pts90k, const QString& plane, const QByteArray& pes)>;

    explicit TsCaptionExtractor(Sink sink) : _sink(std::move(sink)) {}
    void feed(const QByteArray& data);
    // The earliest PTS seen on a picture or sound stream so far.
    [[nodiscard]] std::optional<quint64> firstMediaPts() const { return _firstMediaPts; }
    [[nodiscard]] int captionPids() const { return static_cast<int>(_planes.size()); }

  private:
    void _packet(const uchar* p);
    void _section(int pid, const uchar* payload, int length, bool start);
    void _pat(const QByteArray& section);
    void _pmt(const QByteArray& section);
    void _emit(int pid);

    Sink _sink;
    QByteArray _rest;  // a packet cut by the chunk boundary
    QHash<int, bool> _pmtPids;
    QHash<int, QString> _planes;  // caption PID to plane
    QHash<int, bool> _mediaPids;
    QHash<int, QByteArray> _sections;
    QHash<int, QByteArray> _pes;
    std::optional<quint64> _firstMediaPts;
};

}  // namespace korvane::host
