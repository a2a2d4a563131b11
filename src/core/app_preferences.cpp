#include "core/app_preferences.h"

#include "core/app_config.h"
#include "core/credential_store.h"
#include "core/logger.h"
#include "core/private_files.h"
#include "core/startup_error.h"
#include "core/string_util.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUuid>

namespace korvane {

namespace {

const QString kCategory = QStringLiteral("Preferences");

bool isQualityValue(int v) { return v >= 0 && v <= 8; }

constexpr std::chrono::milliseconds kDefaultSecretTimeLimit{20'000};

}  // namespace

AppPreferences& AppPreferences::instance() {
    static AppPreferences prefs;
    return prefs;
}

void AppPreferences::init(host::CredentialStore* secrets, const QString& filePath) {
    _secrets = secrets;
    _timedSecrets.reset();
    QString path = filePath;
    if (path.isEmpty()) {
        path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
               QStringLiteral("/preferences.ini");
    }
    // Owner-only before the first read: older versions left the file readable by anyone.
    // A folder that cannot be made private is no reason to stop; writes then report it.
    try {
        private_files::securePrivateDirectory(QFileInfo(path).absolutePath());
        if (!private_files::securePrivateFile(path)) {
            Logger::e(QStringLiteral("preference file cannot be made owner-only: ") + path,
                      kCategory);
        }
    } catch (const StartupError& e) {
        Logger::e(QStringLiteral("preference folder cannot be made owner-only: ") +
                      QString::fromUtf8(e.what()),
                  kCategory);
    }
    _open(path);
    _migrateLegacySecrets();
    _removePendingSecrets();
}

namespace {

// No store of ours grows anywhere near this; reading a larger one would hold the start-up.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// The keys of `prefkeys`: what this app writes.
const QStringList& knownKeys() {
    using namespace prefkeys;
    static const QStringList keys{
        windowWidth,     windowHeight,          skipSetup,
        deviceId,        activityLogAgreed,     viewChannels,
        playerVolume,    playerMuted,           readNotificationIds,
        favoriteTags,    connectedUuid,         connectedIp,
        connectedSerial, outsidePort,           outsideServer,
        outsideId,       outsidePasswd,         outsideUsername,
        outsideModeKey,  suppressExpireDialog,  unregistByUser,
        useCloudStorage, defaultRecordQuality,  defaultOutsideLiveQuality,
        subtitleMode,    textsuperMode,         parentalLockLevel,
        parentalLockPin, dailyLimiterDate,      dailyLimiterCounts,
        areaCode,        pendingSecretRemovals,
    };
    return keys;
}

// Lines of the file that are nothing an INI file holds: neither blank, a comment, a
// section nor a key with its value, or text that is not text (control bytes, broken UTF-8).
// Random bytes give little else, even where the INI reader finds an "=" in each line.
bool hasLinesThatAreNotIni(const QByteArray& bytes) {
    const auto isText = [](const QByteArray& part) {
        for (const char c : part) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') return false;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)utf8.decode(part);
        return !utf8.hasError();
    };
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (!isText(line)) return true;
        if (line.startsWith('[') && line.endsWith(']')) continue;
        if (line.indexOf('=') > 0) continue;
        return true;
    }
    return false;
}

// The lines of our own keys in the general section, read without the INI reader: a file
// too large to read whole at start-up can still give back the saved tuner.
QList<std::pair<QString, QVariant>> ourKeysByLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray kept = "[General]\n";
    bool general = true;
    int budget = 4096;  // lines of ours; far more than there are keys
    char buffer[4096];  // a longer line is read in pieces, none of them a key of ours
    while (!file.atEnd() && budget > 0) {
        const qint64 n = file.readLine(buffer, sizeof buffer);
        if (n <= 0) break;
        const QByteArray line = QByteArray(buffer, static_cast<qsizetype>(n)).trimmed();
        if (line.startsWith('[')) {
            general = line == "[General]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!general || eq <= 0) continue;
        if (!knownKeys().contains(QString::fromLatin1(line.left(eq).trimmed()))) continue;
        kept += line + '\n';
        --budget;
    }
    QTemporaryFile small;
    if (!small.open()) return {};
    small.write(kept);
    small.close();
    QSettings read(small.fileName(), QSettings::IniFormat);
    QList<std::pair<QString, QVariant>> out;
    for (const QString& key : read.allKeys()) out.append({key, read.value(key)});
    return out;
}

// A damaged file is kept aside for a look, and a fresh one started with what of it is ours.
std::unique_ptr<QSettings> startAfresh(const QString& path,
                                       const QList<std::pair<QString, QVariant>>& kept,
                                       const QString& why) {
    const QString aside = path + QStringLiteral(".corrupted");
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        Logger::e(QStringLiteral("preference file %1 and cannot be moved aside; changes will not "
                                 "be kept: %2")
                      .arg(why, path),
                  kCategory);
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    private_files::securePrivateFile(aside);
    private_files::securePrivateFile(path);
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    for (const auto& [key, value] : kept) settings->setValue(key, value);
    settings->sync();
    private_files::securePrivateFile(path);
    Logger::e(QStringLiteral("preference file %1; moved aside to %2 and started afresh with the "
                             "%3 values that could be read")
                  .arg(why, aside)
                  .arg(kept.size()),
              kCategory);
    return settings;
}

}  // namespace

// A file that does not parse as INI at all, one that holds no key of ours among lines that
// are not INI (random bytes), and one larger than any store of ours grows are damaged: moved
// aside as "preferences.ini.corrupted" and a fresh one started with the values of ours that
// could still be read from it, said in one line. A folder in the file's place is said once;
// the values then last for the session (every write would fail, and say so, otherwise).
void AppPreferences::_open(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        Logger::e(QStringLiteral("the preference file's place is taken by a folder; preferences "
                                 "last for this session only: ") +
                      path,
                  kCategory);
        _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        return;
    }
    if (info.isFile() && info.size() > kMaxFileBytes) {
        _settings =
            startAfresh(path, ourKeysByLine(path),
                        QStringLiteral("is %1 bytes, more than a preference file holds (%2)")
                            .arg(info.size())
                            .arg(kMaxFileBytes));
        return;
    }
    _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    QList<std::pair<QString, QVariant>> readable;
    bool ours = false;
    for (const QString& key : _settings->allKeys()) {
        readable.append({key, _settings->value(key)});
        ours = ours || knownKeys().contains(key);
    }
    if (_settings->status() == QSettings::FormatError) {
        // QSettings never writes over a file it could not parse, so every later save would
        // be lost. Keep the damaged file for a look, and start a fresh one with what reads.
        _settings.reset();
        _settings = startAfresh(path, readable, QStringLiteral("could not be parsed"));
        return;
    }
    if (ours || info.size() == 0 || !info.isFile()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !hasLinesThatAreNotIni(file.readAll())) return;
    // Not a file of ours (random bytes read as a few odd keys): said, and kept aside.
    _settings.reset();
    _settings = startAfresh(path, {},
                            QStringLiteral("holds no preference of this app among lines that "
                                           "are not INI"));
}

void AppPreferences::setSecretTimeLimit(std::chrono::milliseconds limit) {
    _secretLimit = limit;
    _timedSecrets.reset();
}

std::chrono::milliseconds AppPreferences::secretTimeLimit() const {
    if (_secretLimit) return *_secretLimit;
    const int ms = AppConfig::instance().integer(QStringLiteral("credentials/time_limit_ms"),
                                                 static_cast<int>(kDefaultSecretTimeLimit.count()));
    return ms > 0 ? std::chrono::milliseconds(ms) : kDefaultSecretTimeLimit;
}

host::CredentialStore* AppPreferences::_secretStore() {
    if (_secrets == nullptr) return nullptr;
    if (!_timedSecrets) {
        _timedSecrets =
            std::make_unique<host::TimeLimitedCredentialStore>(*_secrets, secretTimeLimit());
    }
    return _timedSecrets.get();
}

QString AppPreferences::filePath() const { return _settings ? _settings->fileName() : QString(); }

bool AppPreferences::writable() const {
    return _settings && _settings->status() == QSettings::NoError && _settings->isWritable() &&
           !QFileInfo(_settings->fileName()).isDir();
}

namespace {

// The keys said to be used before the store was loaded (each is said once).
QSet<QString>& saidUnopened() {
    static QSet<QString> said;
    return said;
}
QMutex& saidUnopenedLock() {
    static QMutex lock;
    return lock;
}

// Before the store is loaded, a read gives the key's default and a write is dropped: a part
// that runs before start-up loaded the store (or a tool that never loads it) must not bring
// the process down.
bool isOpen(const QSettings* settings, const QString& key, bool writing) {
    if (settings != nullptr) return true;
    bool first = false;
    {
        const QMutexLocker locker(&saidUnopenedLock());
        first = !saidUnopened().contains(key);
        saidUnopened().insert(key);
    }
    if (first) {
        Logger::e(writing ? QStringLiteral("preference \"%1\" written before the store was "
                                           "loaded; it is not kept")
                                .arg(key)
                          : QStringLiteral("preference \"%1\" read before the store was "
                                           "loaded; it reads as absent")
                                .arg(key),
                  kCategory);
    }
    return false;
}

}  // namespace

bool AppPreferences::contains(const QString& key) const {
    return isOpen(_settings.get(), key, false) && _settings->contains(key);
}

void AppPreferences::remove(const QString& key) {
    if (!isOpen(_settings.get(), key, true)) return;
    _settings->remove(key);
    _written();
}

QVariant AppPreferences::_raw(const QString& key) const {
    if (!isOpen(_settings.get(), key, false)) return {};
    return _settings->value(key);
}

void AppPreferences::_typeMismatch(const QString& key, const char* type) const {
    Logger::e(QStringLiteral("preference \"%1\" is not a %2; it reads as absent")
                  .arg(key, QString::fromLatin1(type)),
              kCategory);
}

void AppPreferences::_written() {
    // A folder in the file's place was said at load: the values live in memory only.
    if (QFileInfo(_settings->fileName()).isDir()) return;
    _settings->sync();
    // A save replaces the file; should it have been gone, the new one must not be open.
    private_files::securePrivateFile(_settings->fileName());
    if (_settings->status() != QSettings::NoError) {
        Logger::e(QStringLiteral("preference file could not be written: ") + _settings->fileName(),
                  kCategory);
    }
}

std::optional<bool> AppPreferences::getBool(const QString& key) const {
    const QVariant v = _raw(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    if (t == QLatin1String("true")) return true;
    if (t == QLatin1String("false")) return false;
    _typeMismatch(key, "boolean");
    return std::nullopt;
}

void AppPreferences::setBool(const QString& key, bool value) {
    if (!isOpen(_settings.get(), key, true)) return;
    _settings->setValue(key, value);
    _written();
}

std::optional<int> AppPreferences::getInt(const QString& key) const {
    const QVariant v = _raw(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok) {
        _typeMismatch(key, "integer");
        return std::nullopt;
    }
    return n;
}

void AppPreferences::setInt(const QString& key, int value) {
    if (!isOpen(_settings.get(), key, true)) return;
    _settings->setValue(key, value);
    _written();
}

std::optional<double> AppPreferences::getDouble(const QString& key) const {
    const QVariant v = _raw(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        _typeMismatch(key, "real number");
        return std::nullopt;
    }
    return d;
}

void AppPreferences::setDouble(const QString& key, double value) {
    if (!isOpen(_settings.get(), key, true)) return;
    _settings->setValue(key, value);
    _written();
}

std::optional<QString> AppPreferences::getString(const QString& key) const {
    const QVariant v = _raw(key);
    if (!v.isValid()) return std::nullopt;
    // An unquoted comma in a hand-edited file splits the value; put it back together.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void AppPreferences::setString(const QString& key, const QString& value) {
    if (!isOpen(_settings.get(), key, true)) return;
    _settings->setValue(key, value);
    _written();
}

// Lists are kept as a JSON array of texts: QSettings' own list form cannot tell an empty list
// from a missing one, nor a one-element list from a text.
std::optional<QStringList> AppPreferences::getStringList(const QString& key) const {
    const QVariant v = _raw(key);
    if (!v.isValid()) return std::nullopt;
    const QString text = v.typeId() == QMetaType::QStringList
                             ? v.toStringList().join(QStringLiteral(", "))
                             : v.toString();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        _typeMismatch(key, "list of texts");
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& item : doc.array()) {
        if (!item.isString()) {
            _typeMismatch(key, "list of texts");
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

void AppPreferences::setStringList(const QString& key, const QStringList& value) {
    if (!isOpen(_settings.get(), key, true)) return;
    const QJsonDocument doc(QJsonArray::fromStringList(value));
    _settings->setValue(key, QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
    _written();
}

QString AppPreferences::getOrCreateId() {
    const auto current = getString(prefkeys::deviceId);
    if (current && !current->isEmpty()) return *current;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    setString(prefkeys::deviceId, id);
    return id;
}

std::optional<double> AppPreferences::savedWindowWidth() const {
    return getDouble(prefkeys::windowWidth);
}

std::optional<double> AppPreferences::savedWindowHeight() const {
    return getDouble(prefkeys::windowHeight);
}

void AppPreferences::saveWindowSize(double width, double height) {
    if (!isOpen(_settings.get(), prefkeys::windowWidth, true)) return;
    _settings->setValue(prefkeys::windowWidth, width);
    _settings->setValue(prefkeys::windowHeight, height);
    _written();
}

double AppPreferences::playerVolume() const {
    return std::clamp(getDouble(prefkeys::playerVolume).value_or(1.0), 0.0, 1.0);
}

void AppPreferences::setPlayerVolume(double volume) { setDouble(prefkeys::playerVolume, volume); }

bool AppPreferences::playerMuted() const { return getBool(prefkeys::playerMuted).value_or(false); }

void AppPreferences::setPlayerMuted(bool muted) { setBool(prefkeys::playerMuted, muted); }

QStringList AppPreferences::readNotificationIds() const {
    return getStringList(prefkeys::readNotificationIds).value_or(QStringList());
}

void AppPreferences::setReadNotificationIds(const QStringList& ids) {
    setStringList(prefkeys::readNotificationIds, ids);
}

QStringList AppPreferences::favoriteTags() const {
    return getStringList(prefkeys::favoriteTags).value_or(QStringList());
}

int AppPreferences::defaultRecordQuality() const {
    const int v = getInt(prefkeys::defaultRecordQuality).value_or(2);
    return isQualityValue(v) ? v : 2;
}

int AppPreferences::defaultOutsideLiveQuality() const {
    const int v = getInt(prefkeys::defaultOutsideLiveQuality).value_or(2);
    return isQualityValue(v) ? v : 2;
}

int AppPreferences::subtitleMode() const {
    const int v = getInt(prefkeys::subtitleMode).value_or(0);
    return v >= 0 && v <= 2 ? v : 0;
}

int AppPreferences::textsuperMode() const {
    const int v = getInt(prefkeys::textsuperMode).value_or(0);
    return v >= 0 && v <= 2 ? v : 0;
}

QString AppPreferences::viewChannelEntry(const QVariantMap& channel) {
    return channel.value(QStringLiteral("channel_id")).toString() + QLatin1Char(':') +
           channel.value(QStringLiteral("network_id")).toString();
}

bool AppPreferences::saveViewChannels(const QList<QVariantMap>& channels) {
    QStringList entries;
    for (const QVariantMap& c : channels) {
        const QString entry = viewChannelEntry(c);
        if (!entries.contains(entry)) entries.append(entry);
    }
    setStringList(prefkeys::viewChannels, entries);
    return true;
}

QList<QVariantMap> AppPreferences::loadSavedViewChannels() const {
    QList<QVariantMap> out;
    for (const QString& entry : getStringList(prefkeys::viewChannels).value_or(QStringList())) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const QString id = colon < 0 ? entry : entry.left(colon);
        bool ok = false;
        const int network = colon < 0 ? 0 : entry.mid(colon + 1).toInt(&ok);
        QVariantMap m;
        m.insert(QStringLiteral("channel_id"), id);
        m.insert(QStringLiteral("network_id"), ok ? network : 0);
        out.append(m);
    }
    return out;
}

QList<QVariantMap> AppPreferences::selectViewChannels(const QList<QVariantMap>& channels,
                                                      const QList<QVariantMap>& saved) {
    QSet<QString> wanted;
    for (const QVariantMap& s : saved) wanted.insert(viewChannelEntry(s));
    QList<QVariantMap> out;
    for (const QVariantMap& c : channels) {
        if (wanted.contains(viewChannelEntry(c))) out.append(c);
    }
    return out;
}

void AppPreferences::readSecret(const QString& key, SecretCallback done) {
    if (pendingSecretRemovals().contains(key)) {
        // Wiped by the reset even though the store may still hold it.
        host::CredentialResult r;
        r.ok = true;
        done(r);
        return;
    }
    if (_secrets == nullptr) {
        host::CredentialResult r;
        r.error = QStringLiteral("no credential store");
        done(r);
        return;
    }
    _secretStore()->read(key, std::move(done));
}

void AppPreferences::writeSecret(const QString& key, const QString& value, SecretCallback done) {
    if (_secrets == nullptr) {
        host::CredentialResult r;
        r.error = QStringLiteral("no credential store");
        done(r);
        return;
    }
    _secretStore()->write(key, value,
                          [this, key, done = std::move(done)](const host::CredentialResult& r) {
                              if (r.ok) _setPending(key, false);
                              done(r);
                          });
}

void AppPreferences::removeSecret(const QString& key, SecretCallback done) {
    if (_secrets == nullptr) {
        host::CredentialResult r;
        r.error = QStringLiteral("no credential store");
        done(r);
        return;
    }
    _secretStore()->remove(key, std::move(done));
}

void AppPreferences::_migrateLegacySecrets() {
    struct Legacy {
        QString key;
        std::optional<QString> value;
    };
    QList<Legacy> found;
    for (const QString& key : {prefkeys::outsideUsername, prefkeys::outsidePasswd}) {
        if (!_settings->contains(key)) continue;
        found.append(
            {key, StringX::valueDecode(_raw(key).toString(), codec_keys::kLegacyRemoteAccount)});
    }
    if (_settings->contains(prefkeys::parentalLockPin)) {
        bool ok = false;
        const int stored = _raw(prefkeys::parentalLockPin).toString().trimmed().toInt(&ok);
        std::optional<QString> pin;
        if (ok) {
            const int plain = stored ^ codec_keys::kLegacyPinXor;
            if (plain >= 0 && plain <= 9999) {
                pin = QStringLiteral("%1").arg(plain, 4, 10, QLatin1Char('0'));
            }
        }
        found.append({prefkeys::parentalLockPin, pin});
    }
    for (const Legacy& item : found) {
        if (!item.value) {
            Logger::e(QStringLiteral("stored secret \"%1\" cannot be decoded; it is dropped")
                          .arg(item.key),
                      kCategory);
            remove(item.key);
            continue;
        }
        const QString key = item.key;
        writeSecret(key, *item.value, [this, key](const host::CredentialResult& r) {
            if (r.ok) {
                remove(key);
                Logger::trace(QStringLiteral("moved \"%1\" to the credential store").arg(key),
                              kCategory);
            } else {
                // Kept where it is, in its older form, until a credential store can take it.
                Logger::e(QStringLiteral("credential store refused \"%1\": %2").arg(key, r.error),
                          kCategory);
            }
        });
    }
}

void AppPreferences::registerSecretKey(const QString& key) {
    if (!key.isEmpty() && !_secretKeys.contains(key)) _secretKeys.append(key);
}

QStringList AppPreferences::pendingSecretRemovals() const {
    if (_settings == nullptr) return {};
    return getStringList(prefkeys::pendingSecretRemovals).value_or(QStringList());
}

void AppPreferences::_setPending(const QString& key, bool pending) {
    if (_settings == nullptr) return;
    QStringList list = pendingSecretRemovals();
    if (pending == list.contains(key)) return;
    if (pending) {
        list.append(key);
    } else {
        list.removeAll(key);
    }
    if (list.isEmpty()) {
        remove(prefkeys::pendingSecretRemovals);
    } else {
        setStringList(prefkeys::pendingSecretRemovals, list);
    }
}

void AppPreferences::_removePendingSecrets() {
    const QStringList pending = pendingSecretRemovals();
    if (pending.isEmpty() || _secrets == nullptr) return;
    for (const QString& key : pending) {
        _secretStore()->remove(key, [this, key](const host::CredentialResult& r) {
            if (r.ok) {
                _setPending(key, false);
                Logger::trace(QStringLiteral("cleared \"%1\"").arg(key), kCategory);
            } else {
                Logger::e(QStringLiteral("could not clear \"%1\": %2; tried again at the next "
                                         "start")
                              .arg(key, r.error),
                          kCategory);
            }
        });
    }
}

void AppPreferences::wipeForReset() {
    if (!isOpen(_settings.get(), prefkeys::deviceId, true)) return;
    const auto id = getString(prefkeys::deviceId);
    QStringList pending = pendingSecretRemovals();
    for (const QString& key : std::as_const(_secretKeys)) {
        if (!pending.contains(key)) pending.append(key);
    }
    _settings->clear();
    if (id && !id->isEmpty()) _settings->setValue(prefkeys::deviceId, *id);
    _settings->setValue(
        prefkeys::pendingSecretRemovals,
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(pending)).toJson(QJsonDocument::Compact)));
    _written();
    _removePendingSecrets();
}

void AppPreferences::resetForTests() {
    _settings.reset();
    const QMutexLocker locker(&saidUnopenedLock());
    saidUnopened().clear();
    _timedSecrets.reset();
    _secretLimit.reset();
    _secrets = nullptr;
}

}  // namespace korvane
