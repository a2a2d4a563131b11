#include "connection/outside_helper.h"

#include "core/app_preferences.h"
#include "core/logger.h"
#include "host/credential_store.h"
#include "tuner/grpc_request.h"

#include <QUrl>

#include <stdexcept>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("OutSide");

Future<QString> readSecretText(const QString& key) {
    Promise<QString> p;
    AppPreferences::instance().readSecret(key, [p](const host::CredentialResult& r) {
        if (!r.ok) {
            p.rejectWith(std::runtime_error("the credential store cannot be read"));
            return;
        }
        p.resolve(r.value.value_or(QString()));
    });
    return p.future();
}

Future<void> writeSecretText(const QString& key, const QString& value) {
    Promise<void> p;
    AppPreferences::instance().writeSecret(key, value, [p](const host::CredentialResult& r) {
        if (!r.ok) {
            p.rejectWith(std::runtime_error("the credential store cannot keep the account"));
            return;
        }
        p.resolve();
    });
    return p.future();
}

QString decodeOrThrow(const QString& text, const AccountCodecKey& key, const char* field) {
    QString why;
    auto v = ctAccountCodecDecode(text, key, &why);
    if (!v)
        throw std::runtime_error(std::string("stored account field ") + field +
                                 " does not decode: " + why.toStdString());
    return *v;
}

}  // namespace

Future<OutsideParam> OutsideHelper::getSavedParam(const AccountCodecKey& key) {
    const AppPreferences& prefs = AppPreferences::instance();
    const QString port = prefs.getString(prefkeys::outsidePort).value_or(QString());
    const QString server = prefs.getString(prefkeys::outsideServer).value_or(QString());
    return readSecretText(prefkeys::outsideUsername).then([port, server, key](const QString& user) {
        OutsideParam p;
        p.port = decodeOrThrow(port, key, "port");
        p.server = decodeOrThrow(server, key, "server");
        p.bareJid = decodeOrThrow(user, key, "user name");
        return p;
    });
}

Future<void> OutsideHelper::loadAndSaveXmppAccount(const QString& tunerAddress,
                                                   const StateReaderPtr& ref, bool throughTunnel,
                                                   const AccountCodecKey& key) {
    Promise<void> done;
    if (throughTunnel || tunerAddress.isEmpty()) {
        done.resolve();
        return done.future();
    }
    callXKrcX_GetXmppAccount(tunerAddress, ref)
        .then([key](const dovur::v1::XKrcX_GetXmppAccount& r) -> Future<void> {
            Promise<void> stored;
            if (r.resultcode() != 0) {
                stored.resolve();
                return stored.future();
            }
            const QString port = QString::fromStdString(r.port());
            const QString server = QString::fromStdString(r.server());
            const QString id = QString::fromStdString(r.id());
            const QString passwd = QString::fromStdString(r.passwd());
            const QString user = QString::fromStdString(r.username());
            bool allOk = true;
            for (const QString* f : {&port, &server, &id, &passwd, &user}) {
                const auto v = ctAccountCodecDecode(*f, key);
                if (!v || v->isEmpty()) allOk = false;
            }
            if (!allOk) {
                Logger::e(QStringLiteral("callXKrcX_GetXmppAccount returns invalid value"),
                          kCategory);
                stored.resolve();
                return stored.future();
            }
            AppPreferences& prefs = AppPreferences::instance();
            prefs.setString(prefkeys::outsidePort, port);
            prefs.setString(prefkeys::outsideServer, server);
            prefs.setString(prefkeys::outsideId, id);
            return writeSecretText(prefkeys::outsidePasswd, passwd).then([user] {
                return writeSecretText(prefkeys::outsideUsername, user);
            });
        })
        .subscribe([done](const Future<void>& f) {
            if (f.hasError()) {
                try {
                    std::rethrow_exception(f.error());
                } catch (const std::exception& e) {
                    Logger::e(QStringLiteral("remote-viewing account not stored: ") +
                                  QString::fromUtf8(e.what()),
                              kCategory);
                }
            }
            done.resolve();
        });
    return done.future();
}

}  // namespace korvane
