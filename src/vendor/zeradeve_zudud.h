#pragma once

// The points programme's backend client: the callables of the default cloud app, signed in
// with a registration code from the companion points app. Every wrapper turns its failures
// into an absent result, an empty text or a negative code; only InvokeAPIRaw fails.

#include "core/discovered_device.h"
#include "core/future.h"
#include "core/providers.h"
#include "vendor/cloud_auth_app.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace korvane {
class ProviderScope;
}

namespace korvane::vendor {

inline const QString kProductId = QStringLiteral("Zel");

// Claim results of notifyPointRightsFromDovApp.
namespace claimcode {
inline constexpr int ok = 0;
inline constexpr int failed = -1;
inline constexpr int heldPointsCap = -2;  // "権利数が上限を超えました。"
inline constexpr int dailyCap = -3;       // "権利数が1日の上限を超えました。"
inline constexpr int notSignedIn = -4;    // nothing was sent
}  // namespace claimcode

// The result of registering the tuner.
struct DovAppRegistResult {
    std::optional<QVariantMap> reply;
    [[nodiscard]] std::optional<QString> result() const;
    [[nodiscard]] bool success() const;  // "OK" or "AlreadyExists"
    [[nodiscard]] qint64 appliedBonusPoint() const;
    [[nodiscard]] bool appliedBonus() const { return appliedBonusPoint() != 0; }
};

class ZeradeveZudud final {
  public:
    // The reply data of the callable, or the callable's error (FunctionsInvocationException).
    [[nodiscard]] static Future<QJsonValue> InvokeAPIRaw(const QString& name,
                                                         const QJsonValue& params);
    // A map of the reply (a JSON text decoded; its "data", else "result", map when it has
    // one); none for anything else.
    [[nodiscard]] static std::optional<QVariantMap> _normalizeMapResult(const QJsonValue& reply,
                                                                        const QString& label);

    // Signed in to the default app.
    [[nodiscard]] static bool didActivateTallymo();
    // Signs in with the companion app's registration code; none when the backend or the
    // authentication refuses it. Fails when the token does not decrypt.
    [[nodiscard]] static Future<std::optional<CloudUser>> signInWithSessionToken(
        const QString& sessionToken);
    [[nodiscard]] static Future<std::optional<QString>> GetCustomTokenFromSessionToken(
        const QString& sessionToken, const QString& nonce);
    [[nodiscard]] static Future<bool> signOut();
    [[nodiscard]] static Future<QString> userIdFetch();
    [[nodiscard]] static Future<QJsonValue> _userIdFetch(const QString& uid, const QString& token);
    [[nodiscard]] static Future<std::optional<QVariantMap>> getPointInfoFromDovApp();
    [[nodiscard]] static Future<QString> queryPointHistoryFromDovApp(const QString& actionId);
    [[nodiscard]] static Future<QString> _queryPointHistoryFromDovApp(const QString& uid,
                                                                      const QString& token,
                                                                      const QString& actionId,
                                                                      qint64 start, qint64 end);
    // One signed claim: 0, or claimcode's -1 to -4.
    [[nodiscard]] static Future<int> notifyPointRightsFromDovApp(const QString& points,
                                                                 const QString& actionId);
    [[nodiscard]] static Future<std::optional<QVariantMap>> registDovApp(
        const std::optional<QString>& model, const std::optional<QString>& serial);

    // The claim's signed string: uid|points|Zel|actionId|timestamp|transactionId.
    [[nodiscard]] static QString signedString(const QString& uid, qint64 points,
                                              const QString& actionId, qint64 timestampMs,
                                              const QString& transactionId);
    // Base64 of HMAC-SHA256 over the signed string with the claim key (a 44-character
    // Base64 setting); none when the key is not set or not 32 bytes.
    [[nodiscard]] static std::optional<QString> signature(const QString& signedText);
    // AES-128-CBC (PKCS#7) of the Base64 text with the key and IV derived from the nonce and
    // the token text setting; none when it does not decrypt to UTF-8.
    [[nodiscard]] static std::optional<QString> decryptCustomToken(const QString& base64,
                                                                   const QString& nonce);
};

// Registers the tuner (the given one, else the first connected) with its model and serial.
[[nodiscard]] Future<DovAppRegistResult> registDovApp(ProviderScope& scope,
                                                      const std::optional<DiscoveredDevice>& tuner);

// The history of the two missions, loaded from the backend.
class BackendPointHistoryModel final : public PointHistoryModel {
  public:
    void prefetchHistory() override;
    void fetchHistory() override;
    // The rows of one history reply text (Query Result: [...]); throws on a malformed one.
    [[nodiscard]] static QList<QVariantMap> rowsOf(const QString& reply);

  private:
    Future<void> _load();
};

}  // namespace korvane::vendor
