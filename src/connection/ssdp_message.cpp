/*
 * Builds and reads the SSDP texts used for finding tuners and TV editions. The builders join a
 * list of lines with CR LF, so blank entries in the list set the exact number of line ends. The
 * readers work on plain text without touching a socket, and tvSearchDatagram, isTvSearch, tvReply
 * and parseHeaders together form the two sides of the TV exchange.
 */
#include "connection/ssdp_message.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

namespace korvane::ssdp {

namespace {

const QString kMan = QStringLiteral("MAN: \"ssdp:discover\"");
// Fixed text: it stays the same when the datagram is sent to another configured group or port.
const QString kHost = QStringLiteral("HOST: 239.255.255.250:1900");
const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

QByteArray openScanDatagram() {
    // The first entry is itself a CR LF and the join adds another, which makes the two leading
    // pairs; the last entry does the same at the end.
    const QStringList items{kCrLf,
                            QStringLiteral("M-SEARCH * HTTP/1.1"),
                            QStringLiteral("ST:") + kTunerSearchTarget,
                            kMan,
                            QStringLiteral("MX: 5"),
                            kHost,
                            QStringLiteral("Content-Length: 0"),
                            kCrLf};
    return items.join(kCrLf).toUtf8();
}

QByteArray pairedSearchDatagram(const QString& uuid) {
    const QStringList items{kCrLf,
                            QStringLiteral("M-SEARCH * HTTP/1.1"),
                            QStringLiteral("ST: uuid:") + uuid,
                            kMan,
                            QStringLiteral("MX: 3"),
                            kHost,
                            QStringLiteral("Content-Length: 0"),
                            kCrLf};
    return items.join(kCrLf).toUtf8();
}

std::optional<LocationMatch> matchLocation(const QString& text) {
    // Neither name class admits an underscore, so the split is unambiguous: "AB-1_0042.xml" gives
    // model "AB-1" and serial "0042", while "A_B_C.xml" does not match.
    static const QRegularExpression re(QStringLiteral(
        R"(LOCATION:\s*https?://([^:/]+):[0-9]+/([A-Za-z0-9\-]+)_([A-Za-z0-9\-]+)\.xml)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return LocationMatch{m.captured(1), m.captured(2), m.captured(3)};
}

std::optional<QString> matchUuid(const QString& text) {
    // The capture ends at the first character that is neither hex nor "-": "uuid:12ab-34::urn"
    // gives "12ab-34".
    static const QRegularExpression re(QStringLiteral(R"(uuid:([a-fA-F0-9\-]+))"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

QByteArray tvSearchDatagram() {
    // Two empty entries at the end yield the CR LF that closes the ST line and the one that ends
    // the header block.
    const QStringList items{
        QStringLiteral("M-SEARCH * HTTP/1.1"),    kHost,     kMan,     QStringLiteral("MX: 1"),
        QStringLiteral("ST: ") + kTvSearchTarget, QString(), QString()};
    return items.join(kCrLf).toUtf8();
}

bool isTvSearch(const QByteArray& datagram) {
    const QString upper = QString::fromUtf8(datagram).toUpper();
    return upper.startsWith(QLatin1String("M-SEARCH")) &&
           upper.contains(QLatin1String("ST: URN:DOVREL-JP:APP:VELKAMOTV:1"));
}

QHash<QString, QString> parseHeaders(const QString& text) {
    QHash<QString, QString> out;
    const QStringList lines = text.split(kCrLf);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon < 1) continue;
        // Only the first colon splits, so a value such as a URL keeps its own. Look-ups must use
        // upper-case names.
        out.insert(line.left(colon).trimmed().toUpper(), line.mid(colon + 1).trimmed());
    }
    return out;
}

QString tvServerHeader() {
    return QStringLiteral("Qt/%1 UPnP/1.1 VelkamoTV/1.0").arg(QString::fromLatin1(qVersion()));
}

QString encodeUriComponent(const QString& text) {
    // The extra characters are those Qt would encode but encodeURIComponent leaves alone. Line
    // breaks do get encoded, so a device name cannot spill into another header line.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!'()*"));
}

QByteArray tvReply(const QString& usn, const QString& address, quint16 port,
                   const QString& deviceName) {
    QStringList items{QStringLiteral("HTTP/1.1 200 OK"),
                      QStringLiteral("CACHE-CONTROL: max-age=2"),
                      QStringLiteral("EXT:"),
                      QStringLiteral("ST: ") + kTvSearchTarget,
                      QStringLiteral("USN: ") + usn,
                      QStringLiteral("LOCATION: http://%1:%2/health").arg(address).arg(port),
                      QStringLiteral("SERVER: ") + tvServerHeader()};
    if (!deviceName.isEmpty())
        items.append(QStringLiteral("X-FRIENDLY-NAME: ") + encodeUriComponent(deviceName));
    // As in the search, these two entries produce the blank line that ends the headers.
    items.append(QString());
    items.append(QString());
    return items.join(kCrLf).toUtf8();
}

}  // namespace korvane::ssdp
