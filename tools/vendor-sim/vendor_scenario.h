#pragma once

#include "chat_service.h"
#include "cloud_account_scenario.h"
#include "cloud_apps_service.h"
#include "cloud_store_service.h"
#include "likes_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include "trends_page_service.h"

namespace korvane::vendorsim {

// One answer the simulator keeps: a body as raw text, so that a test can serve exactly the
// bytes it means (a count written "12.0", an HTML page, text that is not UTF-8).
struct SimObject {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// What the simulated web services serve. Each service has its own block, so services that
// are added later (the trends page, the cloud account API) get a block of their own.
struct VendorScenario {
    // The TV information API: the key it wants in "X-Api-Key" and its two answers.
    QString tvApiKey;
    SimObject services;
    SimObject unifiedRanking;
    // The object store: path below the store's prefix, as in
    // "rankings/file-play/one_day_ranking_10.json".
    QMap<QString, SimObject> objects;
    // Event ingestion: the shared-access policy it accepts.
    QString eventHubPolicy = QStringLiteral("SendOnly");
    QString eventHubKey;
    TrendsScenario trends;
    CloudAccountScenario cloudAccount;
    CloudAppsScenario cloudApps;
    LikesScenario likes;
    CloudStoreScenario cloudStore;
    ChatScenario chat;
};

// The built-in scenario: programmes on air around `now`, a service list with a "4k" row and
// one without "affiliation_ids", rankings and a special list made from the simulated tuner's
// built-in scenario (the reservation counts written "40.0"), the live words index with its word
// files, and fixed test keys.
[[nodiscard]] VendorScenario defaultVendorScenario(const QDateTime& now);

// A scenario file: {"extendDefault": true} keeps the built-in blocks the file leaves out.
// Bodies are "body" (raw text), "json" (any JSON value, written compactly) or "base64" (bytes
// that are not UTF-8). "${objects}" in a body stands for the object store's address, so an
// index can name the simulator's own objects whatever port it got.
bool vendorScenarioFromJson(const QByteArray& json, const QDateTime& now, VendorScenario* out,
                            QString* error);
bool loadVendorScenarioFile(const QString& path, const QDateTime& now, VendorScenario* out,
                            QString* error);
[[nodiscard]] QByteArray vendorScenarioToJson(const VendorScenario& scenario);

// The body of a 404 page, as a web server writes it.
[[nodiscard]] QByteArray htmlNotFoundPage();

}  // namespace korvane::vendorsim
