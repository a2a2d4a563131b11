#pragma once

// The "hot words" of the search screen come from a public search-trends page that offers
// its list only as a CSV download built in the browser. A scrape loads that page in a
// headless web view, wraps the page's Blob constructor so the CSV it builds in memory is
// handed to the app, and presses the page's CSV export entry.

#include "core/future.h"
#include "host/headless_web_view.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>

namespace korvane::vendor {

namespace settingkeys {
// The trending-now page for Japan in Japanese; the hours suffix is appended to it.
inline const QString trendsPageUrl = QStringLiteral("trends/page_url");
// How long a scrape may take before it gives up (tests shorten it).
inline const QString trendsTimeoutMs = QStringLiteral("trends/timeout_ms");
}  // namespace settingkeys

[[nodiscard]] QString trendsPageUrl();  // default: the public service's page
[[nodiscard]] int trendsTimeoutMs();    // default 60000

// A scrape that did not get its CSV in time.
class TrendsTimeoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A scrape whose page cannot load in this process (no web engine, or it may not start here).
class TrendsUnavailableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A CSV whose search volume or start time cannot be read.
class TrendsFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The members of a trend row, in the order the row lists them.
inline const QStringList kTrendRowMembers{QStringLiteral("query"),      QStringLiteral("rank"),
                                          QStringLiteral("rankVolume"), QStringLiteral("rankDiff"),
                                          QStringLiteral("childBuzz"),  QStringLiteral("url"),
                                          QStringLiteral("beginTime")};

// One scrape; made for one getCSV and dropped after it.
class TrendsScraper final {
  public:
    explicit TrendsScraper(int hours);
    ~TrendsScraper();
    TrendsScraper(const TrendsScraper&) = delete;
    TrendsScraper& operator=(const TrendsScraper&) = delete;

    [[nodiscard]] Future<QString> getData();
    // The CSV text; fails with TrendsTimeoutError at the time limit, and at once with
    // TrendsUnavailableError when the page cannot load here.
    [[nodiscard]] Future<QString> getCSV();

    // Throws TrendsFormatError.
    [[nodiscard]] static QList<QVariantMap> csvToJson(const QString& text);
    [[nodiscard]] static std::optional<QDateTime> parseJapaneseDateTime(const QString& text);
    [[nodiscard]] Future<void> _injectBlobCaptureScript(host::HeadlessWebView& controller);
    // Fails for a text that is not a base64 data URL of UTF-8 text.
    [[nodiscard]] static Future<QString> _decodeBase64ToString(const QString& dataUrl);

    [[nodiscard]] QString hoursSuffix() const { return _hoursSuffix; }
    [[nodiscard]] bool injected() const;
    // Whether the running scrape still holds its view.
    [[nodiscard]] bool hasWebView() const;

    // The CSV reader the conversion uses: numbers (unquoted numeric fields) as qint64 or
    // double, everything else as text.
    [[nodiscard]] static QList<QVariantList> readCsv(const QString& text);

  private:
    struct Scrape;
    QString _hoursSuffix;
    std::shared_ptr<Scrape> _scrape;
};

}  // namespace korvane::vendor
