#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvane::host {
class CredentialStore;
class TimeLimitedCredentialStore;
struct CredentialResult;
}  // namespace korvane::host

namespace korvane {

// Every key of the preference store, so that all parts agree on the names.
namespace prefkeys {
inline const QString windowWidth = QStringLiteral("window_width");
inline const QString windowHeight = QStringLiteral("window_height");
inline const QString skipSetup = QStringLiteral("skipSetup");
inline const QString deviceId = QStringLiteral("device_id");
inline const QString activityLogAgreed = QStringLiteral("activityLogAgreed");
inline const QString viewChannels = QStringLiteral("view_channels");
inline const QString playerVolume = QStringLiteral("player_volume");
inline const QString playerMuted = QStringLiteral("player_muted");
inline const QString readNotificationIds = QStringLiteral("readNotificationIds");
inline const QString favoriteTags = QStringLiteral("favoriteTags");
inline const QString connectedUuid = QStringLiteral("connected_uuid");
inline const QString connectedIp = QStringLiteral("connected_ip");
inline const QString connectedSerial = QStringLiteral("connected_serial");
inline const QString outsidePort = QStringLiteral("outside_port");
inline const QString outsideServer = QStringLiteral("outside_server");
inline const QString outsideId = QStringLiteral("outside_id");
inline const QString outsidePasswd = QStringLiteral("outside_passwd");      // secret
inline const QString outsideUsername = QStringLiteral("outside_username");  // secret
inline const QString outsideModeKey = QStringLiteral("outside_mode_key");
inline const QString suppressExpireDialog = QStringLiteral("suppress_expire_dialog_key");
inline const QString unregistByUser = QStringLiteral("unregist_by_user");
inline const QString useCloudStorage = QStringLiteral("useCloudStorage");
inline const QString defaultRecordQuality = QStringLiteral("defaultRecordQuality");
inline const QString defaultOutsideLiveQuality = QStringLiteral("defaultOutsideLiveQuality");
inline const QString subtitleMode = QStringLiteral("subtitleMode");
inline const QString textsuperMode = QStringLiteral("textsuperMode");
inline const QString parentalLockLevel = QStringLiteral("parentalLockLevel");
inline const QString parentalLockPin = QStringLiteral("parentalLockPIN");  // secret
inline const QString dailyLimiterDate = QStringLiteral("daily_limiter_date");
inline const QString dailyLimiterCounts = QStringLiteral("daily_limiter_counts");
inline const QString areaCode = QStringLiteral("areaCode");
// The secrets whose removal by the app reset has not yet been confirmed (see wipeForReset).
inline const QString pendingSecretRemovals = QStringLiteral("pending_secret_removals");
}  // namespace prefkeys

// The typed wrapper over the preference store: one instance for the process, loaded once at
// start-up. Values live in an INI file in the app's configuration directory; the three
// secrets (remote account user name and password, parental PIN) live in the credential store
// and never in that file.
//
// A stored value that does not parse as the key's type (a hand-edited or damaged file) reads
// as absent and is logged; it is not rewritten until its owner writes the key again. A file
// that does not parse as INI at all is moved aside as "preferences.ini.corrupted" and a
// fresh one is started with whatever values could still be read from it.
//
// The file and its folder are owner-only (0600, 0700): where no credential store could
// take them, the older stored forms of the secrets stay in it.
class AppPreferences final {
  public:
    using SecretCallback = std::function<void(const host::CredentialResult&)>;

    [[nodiscard]] static AppPreferences& instance();

    // Loads the store from `filePath` (the standard location when empty). `secrets` is the
    // credential store (not owned; may be null, and then every secret call fails). Values of
    // secret keys found in the file in their older stored form are moved into the
    // credential store, and removed from the file once the credential store has them.
    // Each secret call answers within `secretTimeLimit()`: past it the call fails as if there
    // were no credential store.
    void init(host::CredentialStore* secrets, const QString& filePath = {});
    // "credentials/time_limit_ms" of the configuration (20 s) unless set here; applies to
    // calls made after it.
    void setSecretTimeLimit(std::chrono::milliseconds limit);
    [[nodiscard]] std::chrono::milliseconds secretTimeLimit() const;
    [[nodiscard]] bool isInitialised() const { return _settings != nullptr; }
    [[nodiscard]] QString filePath() const;
    // False when the last write could not reach the disk.
    [[nodiscard]] bool writable() const;

    [[nodiscard]] bool contains(const QString& key) const;
    void remove(const QString& key);

    [[nodiscard]] std::optional<bool> getBool(const QString& key) const;
    void setBool(const QString& key, bool value);
    [[nodiscard]] std::optional<int> getInt(const QString& key) const;
    void setInt(const QString& key, int value);
    [[nodiscard]] std::optional<double> getDouble(const QString& key) const;
    void setDouble(const QString& key, double value);
    [[nodiscard]] std::optional<QString> getString(const QString& key) const;
    void setString(const QString& key, const QString& value);
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const;
    void setStringList(const QString& key, const QStringList& value);

    // The client id (a lower-case UUID v4), created and stored when absent or empty.
    [[nodiscard]] QString getOrCreateId();

    [[nodiscard]] std::optional<double> savedWindowWidth() const;
    [[nodiscard]] std::optional<double> savedWindowHeight() const;
    void saveWindowSize(double width, double height);

    [[nodiscard]] double playerVolume() const;
    void setPlayerVolume(double volume);
    [[nodiscard]] bool playerMuted() const;
    void setPlayerMuted(bool muted);
    [[nodiscard]] QStringList readNotificationIds() const;
    void setReadNotificationIds(const QStringList& ids);
    [[nodiscard]] QStringList favoriteTags() const;

    // Quality values that are not a member of the quality enumeration read as 2.
    [[nodiscard]] int defaultRecordQuality() const;
    [[nodiscard]] int defaultOutsideLiveQuality() const;
    // Caption modes outside 0..2 read as 0 (off).
    [[nodiscard]] int subtitleMode() const;
    [[nodiscard]] int textsuperMode() const;

    // View channels: maps with "channel_id" and "network_id".
    bool saveViewChannels(const QList<QVariantMap>& channels);
    [[nodiscard]] QList<QVariantMap> loadSavedViewChannels() const;
    [[nodiscard]] static QList<QVariantMap> selectViewChannels(const QList<QVariantMap>& channels,
                                                               const QList<QVariantMap>& saved);
    [[nodiscard]] static QString viewChannelEntry(const QVariantMap& channel);

    // Secrets, through the credential store. A secret whose removal by the app reset is still
    // pending reads as absent; a write of it that the store keeps ends the pending removal.
    void readSecret(const QString& key, SecretCallback done);
    void writeSecret(const QString& key, const QString& value, SecretCallback done);
    void removeSecret(const QString& key, SecretCallback done);

    // Adds a credential-store key that the app reset must remove (the three secrets of
    // `prefkeys` are there from the start); one added twice is held once.
    void registerSecretKey(const QString& key);
    [[nodiscard]] QStringList secretKeys() const { return _secretKeys; }
    // The secrets whose removal has not been confirmed yet.
    [[nodiscard]] QStringList pendingSecretRemovals() const;

    // The app reset's wipe: every key is cleared except the client id, in one write of the
    // file, so that no crash can leave the store without "device_id". Every registered
    // secret is put on the pending list in that same write and removed from the credential
    // store; it leaves the list once the store confirms the removal. A removal that fails
    // stays pending (the list survives later wipes) and is tried again at each start.
    void wipeForReset();

    // Detaches the store; tests load a fresh one for each case.
    void resetForTests();

  private:
    AppPreferences() = default;
    void _written();
    void _open(const QString& path);
    void _migrateLegacySecrets();
    void _removePendingSecrets();
    void _setPending(const QString& key, bool pending);
    [[nodiscard]] host::CredentialStore* _secretStore();
    [[nodiscard]] QVariant _raw(const QString& key) const;
    void _typeMismatch(const QString& key, const char* type) const;

    std::unique_ptr<QSettings> _settings;
    host::CredentialStore* _secrets = nullptr;
    std::unique_ptr<host::TimeLimitedCredentialStore> _timedSecrets;
    std::optional<std::chrono::milliseconds> _secretLimit;
    QStringList _secretKeys{prefkeys::outsideUsername, prefkeys::outsidePasswd,
                            prefkeys::parentalLockPin};
};

}  // namespace korvane
