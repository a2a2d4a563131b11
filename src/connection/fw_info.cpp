/*
 * Compares a tuner's firmware with the published update information and works out whether the
 * tuner is free to be updated. existNewCore asks the tuner for its version, then fetches and
 * validates the update JSON, and sorts the outcome into forced, optional or up to date.
 * canUpdateFw is a separate question put to the tuner itself, about recordings running now or due
 * soon. Both run through asynchronous callbacks, and the object may be destroyed while one is
 * pending; the caller's callback is then dropped at the next check. The version and address rules
 * are static helpers without state, so callbacks can use them without the object.
 */
#include "connection/fw_info.h"

#include <QSslCertificate>

#include "connection/tuner_identity_probe.h"
#include "core/app_config.h"
#include "core/http_exchange.h"
#include "core/logger.h"
#include "core/resource_converter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("FirmwareInformation");

// Renders one element of a release note array as a line of text, so elements that aren't strings
// still show up: true gives "true", and nested arrays or objects become compact JSON. An undefined
// value gives an empty string.
QString textForm(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double:
            return QString::number(v.toDouble());
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Undefined:
            break;
    }
    return {};
}

}  // namespace

// Starts from the defaults built into FirmwareSettings and passes them as fallbacks, so a key
// absent from the configuration keeps its default.
FirmwareSettings FirmwareSettings::fromConfig() {
    FirmwareSettings s;
    const AppConfig& config = AppConfig::instance();
    s.infoUrl = config.string(QStringLiteral("firmware/info_url"), s.infoUrl);
    // The lookups are nested: the firmware key wins, and the vendor key's file stands in when the
    // firmware key is not set.
    s.extraCaFile = config.string(QStringLiteral("firmware/extra_ca_file"),
                                  config.string(QStringLiteral("vendor/extra_ca_file"), QString()));
    const QStringList hosts =
        config
            .string(QStringLiteral("firmware/allowed_hosts"), s.allowedHosts.join(QLatin1Char(',')))
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    s.allowedHosts.clear();
    for (const QString& h : hosts) {
        // SkipEmptyParts keeps entries made of blanks, hence the test after trimming. " A.example,
        // ,b.example" yields "a.example" and "b.example". If nothing is left, the list is empty
        // and every firmware address is refused.
        if (!h.trimmed().isEmpty()) s.allowedHosts.append(h.trimmed().toLower());
    }
    return s;
}

// Either pointer may be null. existNewCore then reports a default result and canUpdateFw answers
// false, both before returning to the caller.
FirmwareInformation::FirmwareInformation(FirmwareSettings settings, TunerIdentityProbe* deviceInfo,
                                         FirmwareTunerCalls* calls, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _deviceInfo(deviceInfo), _calls(calls) {}

// Reads up to three dot-separated numbers and drops everything from the first dash. "10.0.31-beta"
// gives 10, 0, 31 and "10.2" gives 10, 2, 0. A part that isn't a number, or overflows int, counts
// as 0, so an empty text reads as 0.0.0 and can never be newer than anything.
FirmwareInformation::Version FirmwareInformation::parseVersion(const QString& text) {
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString core = (dash < 0 ? text : text.left(dash)).trimmed();
    const QStringList parts = core.split(QLatin1Char('.'));
    Version v{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts[i].toInt(&ok, 10);
        v[i] = ok ? n : 0;
    }
    return v;
}

// Returns 1, 0 or -1; the first differing part decides. Parts compare as numbers, so "10.0.9" is
// older than "10.0.31" although it sorts later as text. Versions that differ just in their dash
// suffix are equal.
int FirmwareInformation::compareCoreVersion(const QString& a, const QString& b) {
    const Version x = parseVersion(a);
    const Version y = parseVersion(b);
    for (int i = 0; i < 3; ++i) {
        if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
    }
    return 0;
}

bool FirmwareInformation::isNewerCore(const QString& a, const QString& b) {
    return compareCoreVersion(a, b) == 1;
}

// The bound is exclusive: 10.0.31 itself gives false, 10.0.32 gives true.
bool FirmwareInformation::supportsCdsNotifyContainerUpdate(const QString& version) {
    return !version.isEmpty() && compareCoreVersion(version, QStringLiteral("10.0.31")) == 1;
}

bool FirmwareInformation::isAllowedFirmwareUrl(const QString& url) const {
    return isAllowedFirmwareUrl(url, _settings.allowedHosts);
}

bool FirmwareInformation::isAllowedFirmwareUrl(const QString& url,
                                               const QStringList& allowedHosts) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("https") || !u.userInfo().isEmpty())
        return false;
    // port() is -1 when the address names none, which for https means 443.
    if (u.port() != -1 && u.port() != 443) return false;
    const QString host = u.host().toLower();
    if (host.isEmpty()) return false;
    // The whole host name must match: with "example.com" in the list, "dl.example.com" is refused.
    return std::any_of(allowedHosts.begin(), allowedHosts.end(),
                       [&](const QString& h) { return h.compare(host, Qt::CaseInsensitive) == 0; });
}

// The three keys checked in the loop must be present as strings, or the whole body is rejected.
// They may be empty: an empty FORCE_VERSION simply never counts as newer. The release note is
// optional, and a type other than string or array leaves it at its default.
std::optional<UpdateInfo> FirmwareInformation::parseUpdateInfo(const QByteArray& body,
                                                               QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error) *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    for (const char* key : {"VERSION", "FORCE_VERSION", "URL"}) {
        if (!o.value(QLatin1String(key)).isString()) {
            if (error) *error = QStringLiteral("%1 is not a text").arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    UpdateInfo info;
    info.version = o.value(QLatin1String("VERSION")).toString();
    info.forceVersion = o.value(QLatin1String("FORCE_VERSION")).toString();
    info.url = o.value(QLatin1String("URL")).toString();
    const QJsonValue note = o.value(QLatin1String("RELEASE_NOTE"));
    if (note.isString()) {
        info.releaseNote = note.toString();
    } else if (note.isArray()) {
        QStringList lines;
        // ["Fixes", true] becomes two lines, "Fixes" and "true".
        for (const QJsonValue& v : note.toArray()) lines.append(textForm(v));
        info.releaseNote = lines.join(QLatin1Char('\n'));
    }
    return info;
}

// Calls `done` with the parsed information and an empty error, or with nullopt and a reason. A
// cancelled request calls nothing.
void FirmwareInformation::fetchUpdateInfo(
    std::function<void(std::optional<UpdateInfo>, const QString&)> done) {
    HttpExchange::Request request;
    request.verb = "GET";
    request.url = QUrl(_settings.infoUrl);
    request.headers = {{"Accept", "application/json"}};
    request.timeoutMs = _settings.timeoutMs;
    request.maxBytes = _settings.maxBodyBytes;
    if (request.url.scheme() == QLatin1String("https") && !_settings.extraCaFile.isEmpty()) {
        // Added to the system's authorities, never instead of checking the peer.
        request.extraCa = QSslCertificate::fromPath(_settings.extraCaFile, QSsl::Pem);
        request.caKey = _settings.extraCaFile;
    }
    // Copied so that the reply handler needs no access to this object's settings.
    const QStringList allowed = _settings.allowedHosts;
    HttpExchange::start(
        std::move(request),
        [done = std::move(done), allowed](const HttpReply& reply) {
            if (reply.cancelled) return;  // this object went first
            auto fail = [&](const QString& error) {
                Logger::trace(
                    QStringLiteral("[FirmwareInformation] fetchUpdateInfo failed: ") + error,
                    kCategory);
                done(std::nullopt, error);
            };
            // Tested ahead of transportOk so that a time-out is reported under its own text. The
            // body is parsed after both transport and status have passed.
            if (reply.timedOut) return fail(QStringLiteral("time-out"));
            if (!reply.transportOk) return fail(reply.error);
            if (reply.status != 200) return fail(QStringLiteral("HTTP %1").arg(reply.status));
            QString error;
            const auto info = parseUpdateInfo(reply.body, &error);
            if (!info) return fail(error);
            // The download address is handed to the tuner; only the maker's https server may
            // serve firmware.
            if (!isAllowedFirmwareUrl(info->url, allowed)) {
                // This discards the version information too, so a bad address makes the check fail
                // even when the tuner is already up to date. Just the host goes into the error
                // text.
                return fail(QStringLiteral("firmware address not allowed: ") +
                            QUrl(info->url).host());
            }
            done(info, QString());
        },
        this);
}

// Failures at any stage, from a missing probe to a refused download address, all arrive as a
// default FwCheckResult.
void FirmwareInformation::existNewCore(const QString& tunerAddress,
                                       std::function<void(const FwCheckResult&)> done) {
    if (!_deviceInfo) {
        done(FwCheckResult{});
        return;
    }
    QPointer<FirmwareInformation> self(this);
    _deviceInfo->getDeviceInfo(tunerAddress, [self,
                                              done](const dovur::v1::XKrcGetDeviceInfo& device) {
        if (!self) return;
        if (device.resultcode() != 0) {
            done(FwCheckResult{});
            return;
        }
        const QString version = QString::fromStdString(device.version());
        self->fetchUpdateInfo([done, version](std::optional<UpdateInfo> info, const QString&) {
            if (!info) {
                done(FwCheckResult{});
                return;
            }
            // The forced version is tested first and is the one reported. With forced 10.0.25 and
            // latest 10.0.30, a tuner on 10.0.20 gets a forced update naming 10.0.25, one on
            // 10.0.27 an optional update to 10.0.30, and one on 10.0.30 is up to date.
            if (isNewerCore(info->forceVersion, version)) {
                done({FwVersion::existForceUpdateVersion, version, info->forceVersion,
                      info->releaseNote});
            } else if (isNewerCore(info->version, version)) {
                done({FwVersion::existLatestVersion, version, info->version, info->releaseNote});
            } else {
                done({FwVersion::latest, version, info->version, info->releaseNote});
            }
        });
    });
}

// Two questions go to the tuner in sequence: whether it is recording now, then what is scheduled.
// No answer to either one counts as a no.
void FirmwareInformation::canUpdateFw(const QString& tunerAddress, std::function<void(bool)> done) {
    if (!_calls) {
        done(false);
        return;
    }
    QPointer<FirmwareInformation> self(this);
    _calls->getRecordState(tunerAddress, [self, tunerAddress,
                                          done](std::optional<dovur::v1::XSRGetRecordState> state) {
        if (!self) return;
        if (!state) {
            done(false);
            return;
        }
        if (state->resultcode() == 0 && state->recordstate() != 0) {
            done(false);
            return;
        }
        self->_calls->getScheduledRecordingItemList(
            tunerAddress, [done](std::optional<dovur::v1::XSRGetScheduledRecordingItemList> list) {
                if (!list) {
                    done(false);
                    return;
                }
                if (list->resultcode() != 0 || list->recordingitems_size() == 0) {
                    done(true);
                    return;
                }
                const QDateTime now = QDateTime::currentDateTimeUtc();
                std::optional<QDateTime> earliest;
                for (const auto& item : list->recordingitems()) {
                    const QDateTime start = KorvaneConverter::toJstDateTime(item.starttime());
                    const QDateTime end = start.addSecs(item.duration());
                    // Items already over are ignored. One in progress stays: started at 12:00 for
                    // 3600 seconds and seen at 12:30, it has a start in the past and so blocks the
                    // update below.
                    if (end < now) continue;
                    if (!earliest || start < *earliest) earliest = start;
                }
                if (!earliest) {
                    done(true);
                    return;
                }
                // The comparison is strict, so a recording starting exactly at the end of the
                // margin still blocks. The times may be in different zones, as QDateTime compares
                // the instants.
                done(now.addSecs(kReservationMarginSeconds) < *earliest);
            });
    });
}

}  // namespace korvane
