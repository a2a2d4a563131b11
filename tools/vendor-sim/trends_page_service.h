#pragma once

// The search-trends "trending now" page, as the app's scraper meets it: an HTML page whose
// script fills its export menu late and, when the menu's CSV entry is clicked, builds the
// CSV in memory as a Blob (the real page then downloads it). Served under /trends.

#include "sim_http_server.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace korvane::vendorsim {

inline const QString kTrendsPrefix = QStringLiteral("/trends");

struct TrendsScenario {
    // The CSV rows by the page's "hours" query ("24", "168"; "" without one), the header
    // first. A period without a table gives a CSV of the header alone.
    QMap<QString, QList<QStringList>> tables;
    // Off: the export menu never gets its CSV entry (the page changed, or never finished).
    bool offerExport = true;
    int menuDelayMs = 300;  // how late the page's script fills the export menu
    // The page replaces itself once right after its first load (a client-side redirect).
    bool reloadOnce = false;
};

// Trends in both periods around the 24-hour (10,000) and weekly (100,000) thresholds.
[[nodiscard]] TrendsScenario defaultTrendsScenario();
// {"tables": {"24": [["header", ...], [...]]}, "offerExport": bool, "menuDelayMs": n,
//  "reloadOnce": bool}; members left out keep their value in `out`.
bool trendsScenarioFromJson(const QJsonValue& json, TrendsScenario* out, QString* error);
[[nodiscard]] QJsonObject trendsScenarioToJson(const TrendsScenario& scenario);

// The settings the page serves, for a simulator reached at `base`.
[[nodiscard]] QJsonObject trendsSettings(const QString& base);

// A request under /trends.
[[nodiscard]] SimResponse serveTrendsPage(const SimRequest& request, const TrendsScenario& scenario,
                                          QString* note);
// The control request /trends: GET the block, POST members to change (as in the scenario).
[[nodiscard]] SimResponse controlTrends(const SimRequest& request, TrendsScenario& scenario);

}  // namespace korvane::vendorsim
