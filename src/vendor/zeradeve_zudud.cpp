#include "vendor/zeradeve_zudud.h"

#include "core/app_config.h"
#include "core/logger.h"
#include "core/state/provider_scope.h"
#include "tuner/grpc_request.h"
#include "tuner/provider_state_reader.h"
#include "tuner/tuner_providers.h"
#include "vendor/dazovare_helper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>
#include <QUuid>

#include <openssl/evp.h>

#include <algorithm>

namespace korvane::vendor {

namespace {

const QString kCategory = QStringLiteral("ZeradeveZudud");
const QString kClaimKeySetting = QStringLiteral("points/claim_hmac_key");
const QString kTokenTextSetting = QStringLiteral("points/token_key_text");

CloudAuthApp& app() { return CloudAuthApp::instance(CloudAuthApp::kDefaultName); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The signed-in user and a fresh token, or none.
struct Session {
    QString uid;
    QString token;
};
Future<std::optional<Session>> session() {
    CloudAuthApp& a = app();
    if (!a.currentUser()) return makeReadyFuture(std::optional<Session>());
    const QString uid = a.currentUser()->uid;
    return a.getIdToken().then([uid](const std::optional<QString>& token) {
        if (!token || token->isEmpty()) return std::optional<Session>();
        return std::optional<Session>(Session{uid, *token});
    });
}

QString detailsText(const QJsonValue& details) {
    if (details.isObject())
        return QString::fromUtf8(QJsonDocument(details.toObject()).toJson(QJsonDocument::Compact));
    if (details.isArray())
        return QString::fromUtf8(QJsonDocument(details.toArray()).toJson(QJsonDocument::Compact));
    if (details.isNull() || details.isUndefined()) return QStringLiteral("null");
    return details.toVariant().toString();
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString valueText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isObject() || v.isArray()) return detailsText(v);
    return v.toVariant().toString();
}

}  // namespace

// ---- DovAppRegistResult -----------------------------------------------------------------

std::optional<QString> DovAppRegistResult::result() const {
    if (!reply || !reply->contains(QStringLiteral("result"))) return std::nullopt;
    const QVariant v = reply->value(QStringLiteral("result"));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

bool DovAppRegistResult::success() const {
    const auto r = result();
    return r && (*r == QLatin1String("OK") || *r == QLatin1String("AlreadyExists"));
}

qint64 DovAppRegistResult::appliedBonusPoint() const {
    if (!reply) return 0;
    bool ok = false;
    const qint64 n = reply->value(QStringLiteral("appliedBonus")).toLongLong(&ok);
    return ok ? n : 0;
}

// ---- ZeradeveZudud ----------------------------------------------------------------------

Future<QJsonValue> ZeradeveZudud::InvokeAPIRaw(const QString& name, const QJsonValue& params) {
    // The callables carry the signed-in user's fresh token when there is one.
    return app().callSignedIn(name, params);
}

std::optional<QVariantMap> ZeradeveZudud::_normalizeMapResult(const QJsonValue& reply,
                                                              const QString& label) {
    (void)label;
    QJsonValue value = reply;
    if (value.isString()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) return std::nullopt;
        value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    if (o.value("data").isObject()) return o.value("data").toObject().toVariantMap();
    if (o.value("result").isObject()) return o.value("result").toObject().toVariantMap();
    return o.toVariantMap();
}

bool ZeradeveZudud::didActivateTallymo() { return app().currentUser().has_value(); }

Future<std::optional<QString>> ZeradeveZudud::GetCustomTokenFromSessionToken(
    const QString& sessionToken, const QString& nonce) {
    const QJsonObject params{{"sessionToken", sessionToken}, {"nonce", nonce}};
    return InvokeAPIRaw(QStringLiteral("getCustomTokenFromSessionToken"), params)
        .then([](const QJsonValue& v) -> std::optional<QString> {
            if (v.isNull() || v.isUndefined()) return std::nullopt;
            return valueText(v);
        })
        .onError([](std::exception_ptr) { return std::optional<QString>(); });
}

std::optional<QString> ZeradeveZudud::decryptCustomToken(const QString& base64,
                                                         const QString& nonce) {
    const QString text = AppConfig::instance().string(kTokenTextSetting, QString());
    const QByteArray digest =
        QCryptographicHash::hash((nonce + text).toUtf8(), QCryptographicHash::Sha256);
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).isEmpty() || (*decoded).size() % 16 != 0) return std::nullopt;
    const QByteArray cipher = *decoded;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    QByteArray plain(cipher.size() + 16, '\0');
    int n1 = 0;
    int n2 = 0;
    const auto* key = reinterpret_cast<const unsigned char*>(digest.constData());
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, key + 16) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n1,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    plain.truncate(n1 + n2);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = utf8.decode(plain);
    if (utf8.hasError() || token.isEmpty()) return std::nullopt;
    return token;
}

Future<std::optional<CloudUser>> ZeradeveZudud::signInWithSessionToken(
    const QString& sessionToken) {
    if (app().currentUser()) return makeReadyFuture(app().currentUser());
    const QString nonce = newUuid();
    return GetCustomTokenFromSessionToken(sessionToken, nonce)
        .then([nonce](const std::optional<QString>& reply) -> Future<std::optional<CloudUser>> {
            if (!reply) return makeReadyFuture(std::optional<CloudUser>());
            const auto token = decryptCustomToken(*reply, nonce);
            if (!token)
                throw CloudAppError("the custom token from the points backend does not decrypt");
            return app()
                .signInWithCustomToken(*token)
                .then([](const CloudUser& user) { return std::optional<CloudUser>(user); })
                .onError([](std::exception_ptr e) -> std::optional<CloudUser> {
                    try {
                        std::rethrow_exception(e);
                    } catch (const CloudAuthRefused&) {
                        return std::nullopt;
                    }
                });
        });
}

Future<bool> ZeradeveZudud::signOut() {
    return app().signOut().then([] { return true; }).onError([](std::exception_ptr) {
        return false;
    });
}

Future<QJsonValue> ZeradeveZudud::_userIdFetch(const QString& uid, const QString& token) {
    const QJsonObject params{{"uid", uid}, {"token", token}};
    return InvokeAPIRaw(QStringLiteral("userIdFetch"), params)
        .onError([](std::exception_ptr e) -> QJsonValue {
            try {
                std::rethrow_exception(e);
            } catch (const FunctionsInvocationException& f) {
                return QStringLiteral("FunctionsException in userIdFetch: %1, %2")
                    .arg(f.code(), detailsText(f.details()));
            } catch (...) {
                return QStringLiteral("Exception in userIdFetch: %1").arg(errorText(e));
            }
        });
}

Future<QString> ZeradeveZudud::userIdFetch() {
    return session()
        .then([](const std::optional<Session>& s) -> Future<QString> {
            if (!s) return makeReadyFuture(QString());
            return _userIdFetch(s->uid, s->token).then([](const QJsonValue& reply) -> QString {
                if (reply.isNull() || reply.isUndefined()) return {};
                if (reply.isString()) {
                    const QString text = reply.toString();
                    if (text.startsWith(QLatin1String("FunctionsException in")) ||
                        text.startsWith(QLatin1String("Exception in")))
                        return {};
                    // A text that holds a JSON object is read like a map reply.
                    if (!text.trimmed().startsWith(QLatin1Char('{'))) return text;
                }
                const auto map = _normalizeMapResult(reply, QStringLiteral("userIdFetch"));
                if (!map) return {};
                for (const char* key : {"userId", "uid"}) {
                    const QVariant v = map->value(QString::fromLatin1(key));
                    if (v.typeId() == QMetaType::QString) return v.toString();
                }
                return {};
            });
        })
        .onError([](std::exception_ptr) { return QString(); });
}

Future<std::optional<QVariantMap>> ZeradeveZudud::getPointInfoFromDovApp() {
    return session()
        .then([](const std::optional<Session>& s) -> Future<std::optional<QVariantMap>> {
            if (!s) return makeReadyFuture(std::optional<QVariantMap>());
            const QJsonObject params{{"uid", s->uid}, {"token", s->token}};
            return InvokeAPIRaw(QStringLiteral("getPointInfoFromDovApp"), params)
                .then([](const QJsonValue& v) {
                    return _normalizeMapResult(v, QStringLiteral("getPointInfoFromDovApp"));
                });
        })
        .onError([](std::exception_ptr) { return std::optional<QVariantMap>(); });
}

Future<QString> ZeradeveZudud::_queryPointHistoryFromDovApp(const QString& uid,
                                                            const QString& token,
                                                            const QString& actionId, qint64 start,
                                                            qint64 end) {
    QJsonObject params{
        {"uid", uid}, {"token", token}, {"productId", kProductId}, {"actionId", actionId}};
    if (start != 0) params.insert("startTimestamp", start);
    if (end != 0) params.insert("endTimestamp", end);
    return InvokeAPIRaw(QStringLiteral("queryPointHistoryFromDovApp"), params)
        .then([](const QJsonValue& v) { return QStringLiteral("Query Result: ") + valueText(v); })
        .onError([](std::exception_ptr e) -> QString {
            try {
                std::rethrow_exception(e);
            } catch (const FunctionsInvocationException& f) {
                return QStringLiteral("FunctionsException in queryPointHistoryFromDovApp: %1, %2")
                    .arg(f.code(), detailsText(f.details()));
            } catch (...) {
                return QStringLiteral("Exception in queryPointHistoryFromDovApp: %1")
                    .arg(errorText(e));
            }
        });
}

Future<QString> ZeradeveZudud::queryPointHistoryFromDovApp(const QString& actionId) {
    return session()
        .then([actionId](const std::optional<Session>& s) -> Future<QString> {
            if (!s) return makeReadyFuture(QString());
            return _queryPointHistoryFromDovApp(s->uid, s->token, actionId, 0, 0);
        })
        .onError([](std::exception_ptr) { return QString(); });
}

QString ZeradeveZudud::signedString(const QString& uid, qint64 points, const QString& actionId,
                                    qint64 timestampMs, const QString& transactionId) {
    return QStringList{uid,      QString::number(points),      kProductId,
                       actionId, QString::number(timestampMs), transactionId}
        .join(QLatin1Char('|'));
}

std::optional<QString> ZeradeveZudud::signature(const QString& signedText) {
    const QString keyText = AppConfig::instance().string(kClaimKeySetting, QString()).trimmed();
    const auto key =
        QByteArray::fromBase64Encoding(keyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || (*key).size() != 32) return std::nullopt;
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(signedText.toUtf8(), *key, QCryptographicHash::Sha256)
            .toBase64());
}

Future<int> ZeradeveZudud::notifyPointRightsFromDovApp(const QString& points,
                                                       const QString& actionId) {
    if (!app().currentUser()) return makeReadyFuture(claimcode::notSignedIn);
    return session()
        .then([points, actionId](const std::optional<Session>& s) -> Future<int> {
            if (!s) return makeReadyFuture(claimcode::notSignedIn);
            bool ok = false;
            const qint64 n = points.trimmed().toLongLong(&ok);
            if (!ok) return makeReadyFuture(claimcode::failed);
            const QString transactionId = newUuid();
            const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
            const auto sig = signature(signedString(s->uid, n, actionId, timestamp, transactionId));
            if (!sig) {
                Logger::e(QStringLiteral("the claim key setting is missing or not 32 bytes"),
                          kCategory);
                return makeReadyFuture(claimcode::failed);
            }
            const QJsonObject params{{"uid", s->uid},
                                     {"token", s->token},
                                     {"points", n},
                                     {"productId", kProductId},
                                     {"actionId", actionId},
                                     {"timestamp", timestamp},
                                     {"transactionId", transactionId},
                                     {"signature", *sig}};
            return app()
                .call(QStringLiteral("notifyPointRightsFromDovApp"), params, s->token)
                .then([](const QJsonValue&) { return claimcode::ok; });
        })
        .onError([](std::exception_ptr e) -> int {
            try {
                std::rethrow_exception(e);
            } catch (const FunctionsInvocationException& f) {
                if (f.code() == QLatin1String("out-of-range")) {
                    if (f.message() == QStringLiteral("権利数が上限を超えました。"))
                        return claimcode::heldPointsCap;
                    if (f.message() == QStringLiteral("権利数が1日の上限を超えました。"))
                        return claimcode::dailyCap;
                }
                return claimcode::failed;
            } catch (...) {
                return claimcode::failed;
            }
        });
}

Future<std::optional<QVariantMap>> ZeradeveZudud::registDovApp(
    const std::optional<QString>& model, const std::optional<QString>& serial) {
    if (!app().currentUser()) {
        Logger::e(QStringLiteral("user is null!!"), kCategory);
        return makeReadyFuture(std::optional<QVariantMap>());
    }
    return session()
        .then(
            [model, serial](const std::optional<Session>& s) -> Future<std::optional<QVariantMap>> {
                if (!s) {
                    Logger::e(QStringLiteral("idToken is null!!"), kCategory);
                    return makeReadyFuture(std::optional<QVariantMap>());
                }
                QJsonObject params{{"uid", s->uid},
                                   {"token", s->token},
                                   {"appId", QStringLiteral("NONE")},
                                   {"productId", kProductId}};
                if (model && serial) {
                    params.insert("productModel", *model);
                    params.insert("productSerial", *serial);
                    params.insert("requestBonusInfo", true);
                }
                return app()
                    .call(QStringLiteral("registerDovApp"), params, s->token)
                    .then([](const QJsonValue& v) {
                        return _normalizeMapResult(v, QStringLiteral("registerDovApp"));
                    });
            })
        .onError([](std::exception_ptr e) {
            QString text = errorText(e);
            try {
                std::rethrow_exception(e);
            } catch (const FunctionsInvocationException& f) {
                text = f.text();
            } catch (...) {
            }
            Logger::e(QStringLiteral("exception: %1").arg(text), kCategory);
            return std::optional<QVariantMap>();
        });
}

// ---- registration with the tuner --------------------------------------------------------

Future<DovAppRegistResult> registDovApp(ProviderScope& scope,
                                        const std::optional<DiscoveredDevice>& tuner) {
    std::optional<DiscoveredDevice> device = tuner;
    if (!device) {
        const auto& connected = scope.read(connectedDevicesProvider).value();
        if (!connected.isEmpty()) device = connected.front();
    }
    auto wrap = [](const std::optional<QVariantMap>& reply) { return DovAppRegistResult{reply}; };
    if (!device) return ZeradeveZudud::registDovApp(std::nullopt, std::nullopt).then(wrap);
    const StateReaderPtr reader = std::make_shared<ProviderStateReader>(scope);
    return callCdsGetTunerInfoProperty(krWebUrlWithPort(*device), reader, UiContext())
        .then([wrap](const dovur::v1::CdsGetTunerInfoProperty& reply) {
            std::optional<QString> model;
            std::optional<QString> serial;
            if (reply.resultcode() == 0) {
                model = QString::fromStdString(reply.property().krdevicename());
                serial = QString::fromStdString(reply.property().krserialnumber());
            }
            return ZeradeveZudud::registDovApp(model, serial).then(wrap);
        });
}

// ---- history ----------------------------------------------------------------------------

QList<QVariantMap> BackendPointHistoryModel::rowsOf(const QString& reply) {
    QString text = reply.trimmed();
    if (text.startsWith(QLatin1String("Query Result:"))) text = text.mid(13).trimmed();
    if (text.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isArray()) throw std::runtime_error("the history reply is not a JSON array");
    QList<QVariantMap> rows;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isObject()) throw std::runtime_error("a history record is not an object");
        const QJsonObject r = v.toObject();
        auto text = [&](const char* key) {
            const QJsonValue x = r.value(QLatin1String(key));
            if (x.isUndefined() || x.isNull()) return QString();
            if (!x.isString()) throw std::runtime_error("a history text of the wrong kind");
            return x.toString();
        };
        auto number = [&](const char* key) -> qint64 {
            const QJsonValue x = r.value(QLatin1String(key));
            if (x.isUndefined() || x.isNull()) return 0;
            if (!x.isDouble()) throw std::runtime_error("a history number of the wrong kind");
            return static_cast<qint64>(x.toDouble());
        };
        if (!r.value("actionId").isString())
            throw std::runtime_error("a history record without its action id");
        if (text("type") != QLatin1String("acquire_rights") || text("productId") != kProductId)
            continue;
        const auto mission = getDazovareMission(text("actionId"));
        const QDateTime japan =
            QDateTime::fromMSecsSinceEpoch(number("timestamp"), Qt::UTC).addSecs(9 * 3600);
        rows.push_front(
            QVariantMap{{QStringLiteral("points"), number("points")},
                        {QStringLiteral("dateTime"), japan},
                        {QStringLiteral("description"), mission ? mission->title : QString()}});
    }
    return rows;
}

Future<void> BackendPointHistoryModel::_load() {
    QPointer<BackendPointHistoryModel> self(this);
    return ZeradeveZudud::queryPointHistoryFromDovApp(kMissionLikeProgram)
        .then([](const QString& first) {
            return ZeradeveZudud::queryPointHistoryFromDovApp(kMissionLikeProgramEngaged)
                .then([first](const QString& second) {
                    return QStringList{first, second};
                });
        })
        .then([self](const QStringList& replies) {
            if (!self || self->_disposed) return;
            QList<QVariantMap> rows;
            try {
                rows = rowsOf(replies[0]) + rowsOf(replies[1]);
            } catch (const std::exception&) {
                return;  // a failed fetch keeps the history it had
            }
            std::stable_sort(rows.begin(), rows.end(),
                             [](const QVariantMap& a, const QVariantMap& b) {
                                 return a.value(QStringLiteral("dateTime")).toDateTime() >
                                        b.value(QStringLiteral("dateTime")).toDateTime();
                             });
            self->_history = rows;
            emit self->changed();
        })
        .onError([](std::exception_ptr) {});
}

void BackendPointHistoryModel::prefetchHistory() { (void)_load(); }

void BackendPointHistoryModel::fetchHistory() {
    _isLoading = true;
    emit changed();
    QPointer<BackendPointHistoryModel> self(this);
    _load().finally([self] {
        if (!self) return;
        self->_isLoading = false;
        emit self->changed();
    });
}

}  // namespace korvane::vendor
