/*
 * Drives a headless web view to obtain a CSV of search trends and turns that text into trend rows.
 * getCSV loads the page, injects a script once and receives the page's blobs as data URLs through
 * a JavaScript handler; the first blob that decodes and yields a row settles the future with the
 * CSV text itself. A timer and the view's unavailability event compete with that, and the first
 * outcome wins. The callbacks share one Scrape through weak pointers. Parsing is static and keeps
 * no scrape state: readCsv types the fields, and csvToJson maps them by column position.
 */
#include "vendor/trends_scraper.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "vendor/vendor_settings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>

namespace korvane::vendor {

namespace {

const QString kHotWord = QStringLiteral("HotWord");

// Wraps the page's Blob constructor so that every non-empty blob the page builds is also
// read as a data URL and handed to the app, then presses the export menu's CSV entry once a
// second (the page fills its menu late) for at most 25 s.
const char* const kBlobCaptureScript = R"JS(
(function () {
  var PageBlob = window.Blob;
  function CapturingBlob(parts, options) {
    var blob = new PageBlob(parts, options);
    if (parts && parts.length > 0) {
      var reader = new FileReader();
      reader.onload = function () {
        window.korvaneHost.callHandler('blobData', reader.result);
      };
      reader.readAsDataURL(blob);
    }
    return blob;
  }
  CapturingBlob.prototype = PageBlob.prototype;
  window.Blob = CapturingBlob;
  var clicking = setInterval(function () {
    var entry = document.querySelector('li[data-action="csv"]');
    if (entry) entry.click();
  }, 1000);
  setTimeout(function () { clearInterval(clicking); }, 25000);
})();
)JS";

// A number as the CSV reader's numbers read back as text: integral doubles keep ".0".
QString numberText(const QVariant& v) {
    if (v.typeId() == QMetaType::LongLong) return QString::number(v.toLongLong());
    const double d = v.toDouble();
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Whole values below 1e21 are written out in full, so 3.0 gives "3.0"; larger or fractional
    // ones take the shortest text that reads back as the same double, such as "0.1".
    if (d == std::trunc(d) && std::abs(d) < 1e21)
        return QString::number(d, 'f', 0) + QStringLiteral(".0");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Turns a value typed by readCsv back into text. The original spelling is not kept: an unquoted
// 007 was read as 7 and comes back as "7", and 1.50 comes back as "1.5".
QString fieldText(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return numberText(v);
}

// An unquoted field that reads as a number becomes one, as the CSV reader does.
QVariant unquotedValue(const QString& field) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = field.trimmed();
    // A blank field stays text, so an empty column is never taken for 0.
    if (t.isEmpty()) return field;
    if (integer.match(t).hasMatch()) {
        bool ok = false;
        // Digits past the qint64 range fail here and fall through to the decimal pattern, which
        // matches them too: 9223372036854775808 becomes a double.
        const qint64 n = t.toLongLong(&ok);
        if (ok) return n;
    }
    if (decimal.match(t).hasMatch()) return t.toDouble();
    if (t == QLatin1String("NaN")) return std::nan("");
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity")) return INFINITY;
    if (t == QLatin1String("-Infinity")) return -INFINITY;
    return field;
}

// Reads "1,000+" as 1000 and "2万+" as 20000, 万 being ten thousand. The column may be text or a
// number, as an unquoted 200 is typed by readCsv while "200+" stays text.
qint64 searchVolume(const QVariant& column) {
    QString text = fieldText(column);
    text.remove(QLatin1Char('+'));
    text.remove(QLatin1Char(','));
    if (text.contains(QStringLiteral("万"))) {
        text.remove(QStringLiteral("万"));
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        // The bound lies just under the qint64 maximum of about 9.22e18, so the cast below stays
        // in range; NaN and infinity are refused because they have no integer value to cast to.
        if (!ok || !std::isfinite(d) || std::abs(d * 10000.0) >= 9.2e18)
            throw TrendsFormatError("TrendsScraper: search volume is not a number");
        return static_cast<qint64>(d * 10000.0);
    }
    bool ok = false;
    // Without 万 only a whole number passes: "1.5万" gives 15000 above, but a plain "1.5" throws.
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok) throw TrendsFormatError("TrendsScraper: search volume is not a number");
    return n;
}

}  // namespace

// A configured address needs a query of its own, because the hours suffix added to it begins with
// "&".
QString trendsPageUrl() {
    return AppConfig::instance().string(settingkeys::trendsPageUrl,
                                        QStringLiteral("https://trends.google.com/trending"
                                                       "?geo=JP&hl=ja"));
}

// Zero or a negative setting falls back to the default, so a scrape always has a time limit.
int trendsTimeoutMs() {
    const int ms = AppConfig::instance().integer(settingkeys::trendsTimeoutMs, 60000);
    return ms > 0 ? ms : 60000;
}

// The state of one scrape, held apart from TrendsScraper so that callbacks can watch its lifetime
// through a weak pointer.
struct TrendsScraper::Scrape {
    QString address;
    std::unique_ptr<host::HeadlessWebView> webView;
    bool injected = false;
    // Settled once, by the blob handler, the unavailability event or the timer; each checks
    // isSettled before it acts.
    Promise<QString> completion;
    QTimer timer;

    // Ends the page's work but keeps the webView pointer, which getCSV reads as the sign that a
    // scrape was already started. It can run twice, at the end of a scrape and again from the
    // destructor.
    void dropView() {
        timer.stop();
        if (webView) webView->dispose();
    }
};

// Hours of 0 or less add no suffix and leave the period to the page; 4 gives "&hours=4".
TrendsScraper::TrendsScraper(int hours)
    : _hoursSuffix(hours > 0 ? QStringLiteral("&hours=") + QString::number(hours) : QString()),
      _scrape(std::make_shared<Scrape>()) {}

TrendsScraper::~TrendsScraper() { _scrape->dropView(); }

bool TrendsScraper::injected() const { return _scrape->injected; }

bool TrendsScraper::hasWebView() const {
    return _scrape->webView && !_scrape->webView->isDisposed();
}

Future<QString> TrendsScraper::getData() { return getCSV(); }

Future<QString> TrendsScraper::getCSV() {
    const std::shared_ptr<Scrape> s = _scrape;
    // This holds after the scrape has ended too: a later call gets the same settled future and
    // loads nothing.
    if (s->webView) return s->completion.future();  // one scrape per scraper
    s->address = trendsPageUrl() + _hoursSuffix;
    // The scrape owns the view and the callbacks are handed to that view, so capturing a shared
    // pointer in them would make a cycle that keeps both alive.
    const std::weak_ptr<Scrape> weak = s;

    host::HeadlessWebView::Events events;
    events.onWebViewCreated = [weak] {
        const auto scrape = weak.lock();
        if (!scrape || !scrape->webView) return;
        scrape->webView->addJavaScriptHandler(
            QStringLiteral("blobData"), [weak](const QVariantList& args) {
                const QString dataUrl = args.isEmpty() ? QString() : args.first().toString();
                // A blob that does not decode or convert fails here and completes nothing.
                (void)_decodeBase64ToString(dataUrl).then([weak](const QString& csv) {
                    // The rows only test whether this blob is the wanted CSV; they are then
                    // discarded and the raw text is delivered. A TrendsFormatError thrown here
                    // also leaves the scrape waiting.
                    const QList<QVariantMap> rows = csvToJson(csv);
                    Logger::trace(QStringLiteral("blobData受信 csvRows=%1").arg(rows.size()),
                                  kHotWord);
                    const auto scrape = weak.lock();
                    // A blob with a header alone, or some other text without rows, is passed over,
                    // and the scrape goes on until a later blob or the time limit.
                    if (!scrape || rows.isEmpty() || scrape->completion.isSettled()) return;
                    scrape->completion.resolve(csv);
                    scrape->dropView();
                });
            });
    };
    events.onLoadStop = [this, weak](const QUrl&) {
        const auto scrape = weak.lock();
        if (!scrape || !scrape->webView) return;
        if (!scrape->injected) {
            // Set before the script is sent, so a further load stop cannot inject it again. Run
            // twice on one page, the script would wrap its own wrapper and deliver every blob
            // twice.
            scrape->injected = true;
            (void)_injectBlobCaptureScript(*scrape->webView);
        } else {
            Logger::trace(QStringLiteral("onLoadStop 2回目以降をスキップ url=") + scrape->address,
                          kHotWord);
        }
    };

    events.onUnavailable = [weak](const QString& reason) {
        const auto scrape = weak.lock();
        if (!scrape || scrape->completion.isSettled()) return;
        // The view goes first, so whoever reacts to the failure already finds the timer stopped
        // and the view disposed.
        scrape->dropView();
        scrape->completion.rejectWith(
            TrendsUnavailableError((QStringLiteral("TrendsScraper: ") + reason).toStdString()));
    };

    s->timer.setSingleShot(true);
    s->timer.setInterval(trendsTimeoutMs());
    QObject::connect(&s->timer, &QTimer::timeout, [weak] {
        const auto scrape = weak.lock();
        if (!scrape || scrape->completion.isSettled()) return;
        scrape->dropView();
        scrape->completion.rejectWith(TrendsTimeoutError(
            (QStringLiteral("TrendsScraper: タイムアウト (") + scrape->address + QLatin1Char(')'))
                .toStdString()));
    });
    // The view is stored before run, because the callbacks return early while webView is null.
    s->webView = host::createHeadlessWebView(QUrl(s->address), std::move(events));
    // Started before run, so the limit covers the loading, and a failure reported from within run
    // finds a timer it can stop.
    s->timer.start();
    s->webView->run();
    return s->completion.future();
}

Future<void> TrendsScraper::_injectBlobCaptureScript(host::HeadlessWebView& controller) {
    Logger::trace(QStringLiteral("_injectBlobCaptureScript"), kHotWord);
    return controller.evaluateJavascript(QString::fromUtf8(kBlobCaptureScript))
        .then([](const QVariant&) {});
}

Future<QString> TrendsScraper::_decodeBase64ToString(const QString& dataUrl) {
    // The page is outside: its export is bounded before anything is decoded or copied.
    const qint64 cap = trendsMaxCsvBytes();
    // Base64 spends 4 characters on 3 bytes, and the 4096 leave room for the data URL's prefix and
    // padding: a cap of 3000000 bytes admits 4004096 characters.
    if (dataUrl.size() > cap / 3 * 4 + 4096) {
        Logger::e(QStringLiteral("TrendsScraper: the exported CSV is larger than %1 bytes; it is "
                                 "not read")
                      .arg(cap),
                  kHotWord);
        return makeFailedFuture<QString>(
            std::make_exception_ptr(TrendsFormatError("TrendsScraper: CSV too large")));
    }
    const QStringList parts = dataUrl.split(QLatin1Char(','));
    // Base64 has no comma, so the payload is the part after the first one:
    // "data:text/csv;base64,QUJD" splits into the prefix and "QUJD", which decodes to "ABC".
    if (parts.size() < 2)
        return makeFailedFuture<QString>(
            std::make_exception_ptr(TrendsFormatError("TrendsScraper: not a data URL")));
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return makeFailedFuture<QString>(
            std::make_exception_ptr(TrendsFormatError("TrendsScraper: not base64")));
    // Stateless makes a sequence cut off at the end an error, and ConvertInitialBom keeps a
    // leading byte order mark in the text instead of dropping it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return makeFailedFuture<QString>(
            std::make_exception_ptr(TrendsFormatError("TrendsScraper: not UTF-8 text")));
    return makeReadyFuture(text);
}

// Walks the text once with a small state machine. The line a,"b,""c""",7 gives the text a, the
// text b,"c" and the qint64 7; a quoted "7" would stay text. Rows may differ in length, and the
// header is an ordinary row.
QList<QVariantList> TrendsScraper::readCsv(const QString& text) {
    QList<QVariantList> rows;
    QVariantList row;
    QString field;
    bool quoted = false;    // the field began with a quote: it stays text
    bool inQuotes = false;  // inside the quoted part
    bool rowStarted = false;
    auto endField = [&] {
        row.push_back(quoted ? QVariant(field) : unquotedValue(field));
        field.clear();
        quoted = false;
    };
    // The last field of a line has no comma after it, so it is closed here. A blank line therefore
    // becomes a row with one empty text field.
    auto endRow = [&] {
        endField();
        rows.push_back(row);
        row.clear();
        rowStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote character; the extra step skips its second
                // half, which would otherwise close the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\n')) {
            endRow();
            continue;
        }
        rowStarted = true;
        if (c == QLatin1Char('"') && field.isEmpty() && !quoted) {
            quoted = inQuotes = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else {
            // Lenient: a stray quote, or text after a closing one, is kept as it is.
            field += c;
        }
    }
    // Picks up a last line without a newline, or a quote left open, whose field runs to the end of
    // the text. After a final newline nothing is pending, so no empty row is added.
    if (rowStarted || inQuotes) endRow();
    return rows;
}

QList<QVariantMap> TrendsScraper::csvToJson(const QString& input) {
    QString text = input;
    // readCsv ends a row at "\n" alone; a "\r" left in place would stick to the last field, which
    // may be a text column. Line breaks inside quoted fields change as well.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QList<QVariantList> rows = readCsv(text);
    QList<QVariantMap> out;
    // The first row is the header, so fewer than two rows hold no trend.
    if (rows.size() < 2) return out;
    const qsizetype columns = rows.first().size();
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QVariantList& row = rows.at(i);
        // Blank or broken lines are skipped, but the rank is the line's position: if the second of
        // three data rows is skipped, the others keep ranks 1 and 3.
        if (row.size() != columns) continue;  // its position is still used up
        // Reached only by a row as wide as the header, so it means the whole table is too narrow.
        if (row.size() < 6) throw TrendsFormatError("TrendsScraper: too few columns");
        if (row.at(2).typeId() != QMetaType::QString)
            throw TrendsFormatError("TrendsScraper: the start time is not text");
        // Text that does not match the date pattern keeps its row, with a null beginTime; only a
        // start time typed as a number throws.
        const std::optional<QDateTime> begin = parseJapaneseDateTime(row.at(2).toString());
        const qint64 volume = searchVolume(row.at(1));
        // An empty text is handled apart below, because splitting it would give a list with one
        // empty string.
        const QString buzz = fieldText(row.at(4)).trimmed();
        QVariantMap trend;
        trend.insert(QStringLiteral("query"), fieldText(row.at(0)).trimmed());
        trend.insert(QStringLiteral("rank"), QString::number(i));
        trend.insert(QStringLiteral("rankVolume"), volume);
        trend.insert(QStringLiteral("rankDiff"), 0);
        trend.insert(QStringLiteral("childBuzz"),
                     buzz.isEmpty() ? QStringList() : buzz.split(QLatin1Char(',')));
        trend.insert(QStringLiteral("url"), row.at(5));
        trend.insert(QStringLiteral("beginTime"), begin ? QVariant(*begin) : QVariant());
        out.push_back(trend);
    }
    return out;
}

// Turns local time with a whole-hour offset into UTC: "2024年5月1日 8:30:00 UTC+9" gives 2024-04-30
// 23:30 UTC. The pattern is not anchored, so other text may surround the date.
std::optional<QDateTime> TrendsScraper::parseJapaneseDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "(\\d{4})年(\\d{1,2})月(\\d{1,2})日\\s(\\d{1,2}):(\\d{1,2}):(\\d{1,2})\\sUTC\\+(\\d+)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    auto n = [&](int group) { return m.captured(group).toLongLong(); };
    // Out-of-range parts carry over (an hour below 0 is the previous day), as a calendar
    // date built from its parts does.
    const QDate date =
        QDate(static_cast<int>(n(1)), 1, 1).addMonths(static_cast<int>(n(2)) - 1).addDays(n(3) - 1);
    // The offset is taken off the hour and may make the sum negative: (8 - 9) * 3600 + 30 * 60 is
    // -1800, half an hour before midnight of the date.
    const qint64 seconds = (n(4) - n(7)) * 3600 + n(5) * 60 + n(6);
    return QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(seconds);
}

}  // namespace korvane::vendor
