#pragma once

// "subtitle_metadata": the caption packets of the stream being played, one event per packet
// ({"kind", "ptsMs", "data", "plane"}). On this desktop the local HLS proxy takes the caption
// PES out of the transport-stream segments it forwards and hands them here; a packet is
// released only when the player's position on the stream's time line has reached its PTS,
// so a caption is never shown early.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <map>

namespace korvane::host {

class SubtitleMetadataChannel : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    void event(const QVariant& event);
    void streamError(const QString& error);
};

// The release by position. Packets come with their PTS in 90 kHz units and the plane
// ("subtitle" or "textsuper"); the time line starts at the earliest PTS of the stream's
// first forwarded segment, as the player's position does.
class CaptionPacketGate final : public SubtitleMetadataChannel {
    Q_OBJECT
  public:
    static constexpr size_t kMaxHeld = 512;  // oldest dropped beyond these
    using SubtitleMetadataChannel::SubtitleMetadataChannel;

    // The proxy's side.
    void setStreamStart(quint64 pts90k);
    [[nodiscard]] bool hasStreamStart() const { return _hasStart; }
    void push(quint64 pts90k, const QString& plane, const QByteArray& pes);
    // The player's side: its position in ms on the stream's time line. Releases every
    // held packet whose time has come, in PTS order.
    void setPosition(qint64 positionMs);
    // A new stream: held packets and the time line are forgotten.
    void clear();
    // A seek: held packets are dropped; the time line stays.
    void dropHeld() { _held.clear(); }

    [[nodiscard]] int held() const { return static_cast<int>(_held.size()); }
    [[nodiscard]] qint64 position() const { return _position; }

  private:
    struct Packet {
        QString plane;
        QByteArray data;
    };
    [[nodiscard]] qint64 _ms(quint64 pts90k) const;
    bool _hasStart = false;
    quint64 _start = 0;
    qint64 _position = -1;
    std::multimap<qint64, Packet> _held;  // by "ptsMs"
};

}  // namespace korvane::host
