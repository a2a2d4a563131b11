#pragma once

// Caption data as a broadcaster sends it, written by hand for the simulated tuner's
// transport streams and for tests: 8-unit code text, the data groups of caption
// management and statements, the PES data packet and its PES and TS packets.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvane::sim::captions {

// 8-unit code text of one statement.
class StatementText {
  public:
    StatementText();
    StatementText& clearScreen();                  // CS
    StatementText& position(int row, int column);  // APS
    StatementText& colour(int index);              // BKF..WHF: 0 black .. 7 white
    StatementText& middleSize();                   // MSZ
    StatementText& normalSize();                   // NSZ
    StatementText& text(const QString& text);      // kana, kanji, letters and digits
    StatementText& waitTenths(int tenths);         // TIME: what follows comes later
    StatementText& sound(int id);                  // PRA: a built-in sound
    StatementText& raw(const QByteArray& bytes);
    [[nodiscard]] QByteArray bytes() const { return _bytes; }

  private:
    void _gl(int set);
    void _gr(int set);
    QByteArray _bytes;
    int _gl_ = 0, _gr_ = 2;
};

// The caption management data group with the given languages ("jpn", "eng").
QByteArray managementGroup(const QList<QByteArray>& languages, int groupSet = 0);
// A caption statement data group for language 0 (first) or 1 (second).
QByteArray statementGroup(int language, const QByteArray& text, int groupSet = 0);
// The PES data packet around a data group: subtitles or text super.
QByteArray dataPacket(bool textSuper, const QByteArray& dataGroup);
// A synchronised PES packet (private stream 1) with the PTS in 90 kHz units.
QByteArray pesPacket(const QByteArray& payload, std::optional<uint64_t> pts90k);
// A whole caption PES packet of one statement at `pts90k`.
QByteArray statementPes(bool textSuper, int language, const QByteArray& text, uint64_t pts90k);
QByteArray managementPes(bool textSuper, const QList<QByteArray>& languages, uint64_t pts90k);

// MPEG-TS: the PES cut into 188-byte packets on `pid`, the continuity counter carried on.
QByteArray tsPackets(uint16_t pid, const QByteArray& pes, uint8_t& continuity);

// The simulated tuner's caption streams in its transport-stream segments.
inline constexpr uint16_t kSubtitlePid = 0x0130;   // component tag 0x30
inline constexpr uint16_t kTextSuperPid = 0x0138;  // component tag 0x38

struct TimedPes {
    uint16_t pid = 0;
    uint64_t pts90k = 0;
    QByteArray pes;
};

// What segment `index` of a stream carries, `basePts` being the PTS its picture starts at:
// caption management with two languages, a Japanese and an English statement, every
// fourth segment a clear, every fifth a text super with a built-in sound.
QList<TimedPes> captionScript(int index, uint64_t basePts);
// The earliest picture or sound PTS of a TS segment.
std::optional<uint64_t> firstMediaPts(const QByteArray& segment);
// The segment with its PMT listing the two caption streams and their PES (`captionScript`)
// put in after the PMT.
QByteArray withCaptions(const QByteArray& segment, int index);

}  // namespace korvane::sim::captions
