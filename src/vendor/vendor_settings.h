#pragma once

// The vendor services' settings, read from the app's configuration file. Addresses and keys
// have no built-in value: a request whose address or key is not set is not sent, and the
// missing setting is named once in the log (its value never is).

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvane::vendor {

namespace settingkeys {
inline const QString tvApiBase = QStringLiteral("vendor/tv_api_base");
inline const QString tvApiKey = QStringLiteral("vendor/tv_api_key");
inline const QString specialListUrl = QStringLiteral("vendor/special_list_url");
inline const QString liveWordsIndexUrl = QStringLiteral("vendor/live_words_index_url");
inline const QString rankingsBaseUrl = QStringLiteral("vendor/rankings_base_url");
inline const QString eventHubBase = QStringLiteral("vendor/event_hub_base");
inline const QString eventHubPolicy = QStringLiteral("vendor/event_hub_policy");
inline const QString eventHubKey = QStringLiteral("vendor/event_hub_key");
inline const QString platformName = QStringLiteral("vendor/platform_name");
inline const QString requestTimeoutMs = QStringLiteral("vendor/request_timeout_ms");
inline const QString cloudAccountBase = QStringLiteral("vendor/cloud_account_base");
inline const QString cloudClientId = QStringLiteral("vendor/cloud_client_id");
inline const QString cloudWebUrl = QStringLiteral("vendor/cloud_web_url");
inline const QString cloudAccountTimeoutMs = QStringLiteral("vendor/cloud_account_timeout_ms");
inline const QString extraCaFile = QStringLiteral("vendor/extra_ca_file");
inline const QString maxReplyBytes = QStringLiteral("vendor/max_reply_bytes");
inline const QString noticesMaxReplyBytes = QStringLiteral("notices/max_reply_bytes");
inline const QString trendsMaxCsvBytes = QStringLiteral("trends/max_csv_bytes");
}  // namespace settingkeys

// A setting that must be present; none (and one log line per key and process) when empty.
[[nodiscard]] std::optional<QString> requiredSetting(const QString& key);
// An address setting; none when empty or not an http(s) address.
[[nodiscard]] std::optional<QUrl> requiredAddress(const QString& key);
[[nodiscard]] QString eventHubPolicy();  // default "SendOnly"
[[nodiscard]] QString platformName();    // default "macOS"
[[nodiscard]] int requestTimeoutMs();    // default 15000
// The cloud account API's own limit: a cloud playback waits on it, so it is shorter.
[[nodiscard]] int cloudAccountTimeoutMs();  // default 10000
// The most any vendor reply may carry (decoded): none of their lists comes near it.
[[nodiscard]] qint64 maxReplyBytes();  // default 4 MiB
// The notices list, which carries every notice's text at once.
[[nodiscard]] qint64 noticesMaxReplyBytes();  // default 8 MiB
// The trends page's CSV export of hot words.
[[nodiscard]] qint64 trendsMaxCsvBytes();  // default 2 MiB

// The clock of the vendor clients (telemetry times, the day cache's date, signature expiry).
// Tests move it to chosen dates; an empty function restores the real one.
[[nodiscard]] QDateTime vendorNow();
void setVendorClockForTests(std::function<QDateTime()> clock);
// Today's date in Japan (UTC+9, whatever the machine's time zone).
[[nodiscard]] QDate japanToday();

}  // namespace korvane::vendor
