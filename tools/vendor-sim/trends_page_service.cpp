/*
 * Renders an HTML page whose inline script turns a table into a CSV in the browser, and converts
 * the scenario behind it from and to JSON. A page request picks one table by its "hours" query,
 * and the table and the scenario's switches are written into the page as script variables. A
 * control request edits the scenario through the JSON reader and answers with the writer's output,
 * so later pages rendered from that scenario show the change. The scenario belongs to the caller;
 * no state is kept here between requests.
 */
#include "trends_page_service.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvane::vendorsim {

namespace {

// Also the whole table for a period that has none. The order of the six columns is the one
// trendRow fills.
const QStringList kHeader{QStringLiteral("トレンド"),       QStringLiteral("検索ボリューム"),
                          QStringLiteral("開始日時"),       QStringLiteral("終了日時"),
                          QStringLiteral("トレンドの内訳"), QStringLiteral("調べる")};

QStringList trendRow(const QString& query, const QString& volume, const QString& started,
                     const QString& breakdown) {
    // Cells follow kHeader: the fourth, the end time, stays empty, and the sixth is a link ending
    // in the query.
    return {query,     volume,    started,
            QString(), breakdown, QStringLiteral("https://trends.example/explore?q=") + query};
}

// The page's own script: the export entry appears late, and a click builds the CSV as a Blob.
const char* const kPageScript = R"JS(
function csvField(text) {
  return /[",\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}
function buildCsv() {
  return TABLE.map(function (row) { return row.map(csvField).join(','); }).join('\n') + '\n';
}
function exportCsv() {
  var blob = new Blob([buildCsv()], { type: 'text/csv;charset=utf-8' });
  var link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'trending_JP.csv';
  document.body.appendChild(link);
}
if (RELOAD_ONCE && location.search.indexOf('reloaded=1') < 0) {
  setTimeout(function () { location.replace(location.href + '&reloaded=1'); }, 50);
} else if (OFFER_EXPORT) {
  setTimeout(function () {
    var entry = document.createElement('li');
    entry.setAttribute('data-action', 'csv');
    entry.textContent = 'CSV をダウンロード';
    entry.addEventListener('click', exportCsv);
    document.getElementById('export-menu').appendChild(entry);
  }, MENU_DELAY_MS);
}
)JS";

QByteArray pageHtml(const QList<QStringList>& table, const TrendsScenario& s) {
    QJsonArray rows;
    for (const QStringList& r : table) rows.push_back(QJsonArray::fromStringList(r));
    QByteArray json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    // A cell holding "</script>" would end the script element in the middle of the table.
    // JavaScript reads "<\/" in a string as "</", so the CSV still gets the original text.
    json.replace("</", "<\\/");
    QByteArray html =
        "<!doctype html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
        "<title>急上昇ワード</title></head><body>\n"
        "<button id=\"export-button\">エクスポート</button>\n"
        "<ul id=\"export-menu\" role=\"menu\"></ul>\n<script>\n";
    // The four variables have to stand before kPageScript, which tests RELOAD_ONCE and
    // OFFER_EXPORT as soon as it runs.
    html += "var TABLE = " + json + ";\n";
    html += "var OFFER_EXPORT = " + QByteArray(s.offerExport ? "true" : "false") + ";\n";
    html += "var MENU_DELAY_MS = " + QByteArray::number(s.menuDelayMs) + ";\n";
    html += "var RELOAD_ONCE = " + QByteArray(s.reloadOnce ? "true" : "false") + ";\n";
    // With RELOAD_ONCE the first load only replaces itself after 50 ms, adding "&reloaded=1". The
    // second load finds that mark and goes on to the export branch, so MENU_DELAY_MS counts from
    // the second load.
    html += kPageScript;
    html += "</script>\n</body></html>\n";
    return html;
}

}  // namespace

TrendsScenario defaultTrendsScenario() {
    TrendsScenario s;
    // Against a threshold of 10,000, the volumes 2万+ (20,000) and 1.5万+ (15,000) lie above and
    // 5,000+ below. The rows are not sorted by start time.
    s.tables.insert(QStringLiteral("24"),
                    {kHeader,
                     trendRow(QStringLiteral("台風"), QStringLiteral("2万+"),
                              QStringLiteral("2025年6月5日 21:40:00 UTC+9"),
                              QStringLiteral("台風 進路,台風 速報")),
                     trendRow(QStringLiteral("株価"), QStringLiteral("1.5万+"),
                              QStringLiteral("2025年6月5日 5:00:00 UTC+9"), QString()),
                     trendRow(QStringLiteral("天気"), QStringLiteral("5,000+"),
                              QStringLiteral("2025年6月5日 8:00:00 UTC+9"), QString())});
    // Against 100,000, 20万+ (200,000) lies above and 5万+ (50,000) below.
    s.tables.insert(
        QStringLiteral("168"),
        {kHeader,
         trendRow(QStringLiteral("選挙"), QStringLiteral("20万+"),
                  QStringLiteral("2025年6月1日 9:00:00 UTC+9"), QStringLiteral("選挙 速報")),
         trendRow(QStringLiteral("映画"), QStringLiteral("5万+"),
                  QStringLiteral("2025年6月2日 9:00:00 UTC+9"), QString())});
    return s;
}

bool trendsScenarioFromJson(const QJsonValue& json, TrendsScenario* out, QString* error) {
    if (!json.isObject()) {
        *error = QStringLiteral("\"trends\" must be an object");
        return false;
    }
    const QJsonObject o = json.toObject();
    // Edits go to a copy that is stored only at the end, so a bad row leaves `out` as it was.
    TrendsScenario s = *out;
    if (o.contains("tables")) {
        // The tables are replaced as a set, not merged: giving only "24" also removes "168".
        s.tables.clear();
        const QJsonObject tables = o.value("tables").toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            QList<QStringList> rows;
            for (const QJsonValue& row : it.value().toArray()) {
                if (!row.isArray()) {
                    *error =
                        QStringLiteral("trends.tables.%1: a row is a list of texts").arg(it.key());
                    return false;
                }
                QStringList fields;
                // A field that is not a string becomes an empty text; only a row that is not a
                // list is an error.
                for (const QJsonValue& f : row.toArray()) fields.push_back(f.toString());
                rows.push_back(fields);
            }
            s.tables.insert(it.key(), rows);
        }
    }
    // The current value is the fallback for a member that is missing or of another type.
    s.offerExport = o.value("offerExport").toBool(s.offerExport);
    s.menuDelayMs = o.value("menuDelayMs").toInt(s.menuDelayMs);
    s.reloadOnce = o.value("reloadOnce").toBool(s.reloadOnce);
    *out = s;
    return true;
}

// Uses the reader's member names, so the result can be posted back unchanged.
QJsonObject trendsScenarioToJson(const TrendsScenario& s) {
    QJsonObject tables;
    for (auto it = s.tables.begin(); it != s.tables.end(); ++it) {
        QJsonArray rows;
        for (const QStringList& r : it.value()) rows.push_back(QJsonArray::fromStringList(r));
        tables.insert(it.key(), rows);
    }
    return QJsonObject{{"tables", tables},
                       {"offerExport", s.offerExport},
                       {"menuDelayMs", s.menuDelayMs},
                       {"reloadOnce", s.reloadOnce}};
}

QJsonObject trendsSettings(const QString& base) {
    // The prefix brings its own slash, so `base` comes without one at its end. The URL has no
    // "hours"; a client adds it to choose a period.
    return QJsonObject{
        {"trends/page_url", base + kTrendsPrefix + QStringLiteral("/trending?geo=JP&hl=ja")}};
}

SimResponse serveTrendsPage(const SimRequest& request, const TrendsScenario& s, QString* note) {
    if (request.method != "GET") return SimResponse::text(405, "text/plain", "method not allowed");
    if (request.path != kTrendsPrefix + QStringLiteral("/trending")) {
        *note = QStringLiteral("no such page");
        return SimResponse::text(404, "text/html", "<html><body>Not Found</body></html>");
    }
    const QString hours = request.query.queryItemValue(QStringLiteral("hours"));
    // "hours=48" has no default table, so the page then exports the header line alone.
    const QList<QStringList> table = s.tables.value(hours, {kHeader});
    return SimResponse::text(200, "text/html; charset=utf-8", pageHtml(table, s));
}

SimResponse controlTrends(const SimRequest& request, TrendsScenario& s) {
    if (request.method == "POST") {
        QString error;
        // A body that is not a JSON object is read as an empty one and changes nothing.
        if (!trendsScenarioFromJson(QJsonDocument::fromJson(request.body).object(), &s, &error))
            return SimResponse::json(400, QJsonDocument(QJsonObject{{"error", error}}).toJson());
    }
    return SimResponse::json(200, QJsonDocument(trendsScenarioToJson(s)).toJson());
}

}  // namespace korvane::vendorsim
