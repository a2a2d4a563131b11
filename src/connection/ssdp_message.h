#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace korvane::ssdp {

inline const QString kTunerSearchTarget = QStringLiteral("urn:dovrel-jp:device:Velkamo:1");
inline const QString kTvSearchTarget = QStringLiteral("urn:dovrel-jp:app:VelkamoTV:1");
inline const QString kTvUniqueServiceName =
    QStringLiteral("uuid:tv-xxxxxx::urn:dovrel-jp:app:VelkamoTV:1");

// The largest datagram read; anything bigger is dropped unread.
constexpr qint64 kMaxDatagramBytes = 8192;

// The tuner search of the open scan (MX 5) and the paired search for one uuid (MX 3),
// exactly as the tuner expects them: two CR LF pairs before the request line, "ST:" without
// a blank in the open scan and with one in the paired search, and two CR LF pairs at the end.
[[nodiscard]] QByteArray openScanDatagram();
[[nodiscard]] QByteArray pairedSearchDatagram(const QString& uuid);

// What a tuner's answer says, read as the app always has: the first
// "LOCATION:\s*https?://<host>:<port>/<model>_<serial>.xml" (case-sensitive; an explicit
// port, the file name right after the first "/") and the first "uuid:<hex and ->".
struct LocationMatch {
    QString host;
    QString model;
    QString serial;
};
[[nodiscard]] std::optional<LocationMatch> matchLocation(const QString& text);
[[nodiscard]] std::optional<QString> matchUuid(const QString& text);

// The TV-edition search: request line first, "MX: 1", the ST line, then two CR LF pairs.
[[nodiscard]] QByteArray tvSearchDatagram();
// Whether a datagram is a search the TV responder answers: upper-cased, it begins with
// "M-SEARCH" and contains "ST: URN:DOVREL-JP:APP:VELKAMOTV:1" (one blank after "ST:").
[[nodiscard]] bool isTvSearch(const QByteArray& datagram);
// The header lines after the first line: names trimmed and upper-cased, values trimmed, a
// later line replacing an earlier one; lines without ":" at position 1 or later are skipped.
[[nodiscard]] QHash<QString, QString> parseHeaders(const QString& text);
// The responder's answer; `deviceName` empty means no X-FRIENDLY-NAME line.
[[nodiscard]] QByteArray tvReply(const QString& usn, const QString& address, quint16 port,
                                 const QString& deviceName);
// "<runtime>/<version> UPnP/1.1 VelkamoTV/1.0".
[[nodiscard]] QString tvServerHeader();

// Percent-encoding of a URI component, as browsers' encodeURIComponent does it.
[[nodiscard]] QString encodeUriComponent(const QString& text);

}  // namespace korvane::ssdp
