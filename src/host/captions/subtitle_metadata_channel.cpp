/*
 * Holds caption packets by their time on the stream's time line and emits them as events once the
 * reported player position has reached them.
 */
#include "host/captions/subtitle_metadata_channel.h"

#include <QVariantMap>

namespace korvane::host {

namespace {
constexpr quint64 kPtsWrap = 1ULL << 33;
}

// With the start 9000 ticks below the wrap, a pts of 9000 gives d = 18000, so 200 ms.
qint64 CaptionPacketGate::_ms(quint64 pts) const {
    // PTS run on 33 bits; a value just below the start has wrapped around.
    quint64 d = (pts + kPtsWrap - _start) % kPtsWrap;
    if (d > kPtsWrap / 2) return -static_cast<qint64>((kPtsWrap - d) / 90);
    return static_cast<qint64>(d / 90);
}

void CaptionPacketGate::setStreamStart(quint64 pts90k) {
    _start = pts90k % kPtsWrap;
    _hasStart = true;
}

void CaptionPacketGate::push(quint64 pts90k, const QString& plane, const QByteArray& pes) {
    if (!_hasStart || pes.isEmpty()) return;
    const qint64 ms = _ms(pts90k);
    if (ms < 0) return;  // before the start of what the player plays
    _held.emplace(ms, Packet{plane, pes});
    while (_held.size() > kMaxHeld) _held.erase(_held.begin());
    // A packet already due goes out at once; -1 means no position has been reported yet.
    if (_position >= 0) setPosition(_position);
}

void CaptionPacketGate::setPosition(qint64 positionMs) {
    _position = positionMs;
    while (!_held.empty() && _held.begin()->first <= positionMs) {
        // Taken out before the emit, so a receiver may clear the map meanwhile.
        auto node = _held.extract(_held.begin());
        QVariantMap e;
        e.insert(QStringLiteral("kind"), QStringLiteral("pes"));
        e.insert(QStringLiteral("ptsMs"), node.key());
        e.insert(QStringLiteral("data"), node.mapped().data);
        e.insert(QStringLiteral("plane"), node.mapped().plane);
        emit event(e);
    }
}

void CaptionPacketGate::clear() {
    _held.clear();
    _hasStart = false;
    _start = 0;
    _position = -1;
}

}  // namespace korvane::host
