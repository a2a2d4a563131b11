/*
 * Answers whether a recording may play under the stored parental level, keeps and checks the PIN
 * asked for otherwise, and turns two stored quality preferences into protocol values. The level is
 * a plain preference, cached in the helper after the first read or write, while the PIN goes
 * through the secret calls, whose callbacks settle a Future. An entered PIN is normalised and then
 * tested for its shape before the store is touched, so a malformed entry gets its answer without
 * waiting.
 */
#include "playback/player_helpers.h"

#include "core/app_preferences.h"
#include "core/tuner_setting.h"
#include "host/credential_store.h"
#include "store/recordings/content_wrapper.h"

namespace korvane {

int prtllvl(ParentalLevel level) { return static_cast<int>(level); }

QString parentalLevelLabel(ParentalLevel level) {
    if (level == ParentalLevel::unlimit) return QStringLiteral("制限なし");
    // The enumerators run without a gap from parentalLevel_4 = 1 to parentalLevel_19 = 16, so
    // adding 3 gives the age: parentalLevel_12 has the value 9 and is shown as １２歳.
    const int age = prtllvl(level) + 3;
    QString digits = QString::number(age);
    for (QChar& c : digits) c = QChar(0xFF10 + (c.unicode() - '0'));  // full-width
    return digits + QStringLiteral("歳");
}

ParentalLevel parentalLevelFromValue(int value) {
    // The range is tested before the cast; a stored 17 or -1 would otherwise become a level that
    // has no enumerator.
    if (value < 0 || value > prtllvl(ParentalLevel::parentalLevel_19))
        return ParentalLevel::unlimit;
    return static_cast<ParentalLevel>(value);
}

ParentalLockHelper& ParentalLockHelper::instance() {
    static ParentalLockHelper helper;
    return helper;
}

ParentalLevel ParentalLockHelper::getParentalLockLevel() {
    if (!_loaded) {
        _level = parentalLevelFromValue(
            AppPreferences::instance().getInt(prefkeys::parentalLockLevel).value_or(0));
        _loaded = true;
    }
    return _level;
}

void ParentalLockHelper::setParentalLoclLevel(ParentalLevel level) {
    _level = level;
    // Marking the level as loaded keeps the next getParentalLockLevel from replacing it with a
    // read of the preference.
    _loaded = true;
    AppPreferences::instance().setInt(prefkeys::parentalLockLevel, prtllvl(level));
}

ParentalLockCheck ParentalLockHelper::canPlayThisContents(const QVariantMap& content) {
    const int rating = store::ContentWrapper(content).rating();
    if (rating == 0) return ParentalLockCheck::canPlayContents;
    const ParentalLevel level = getParentalLockLevel();
    // unlimit has the value 0 and would lie below every positive rating, so it is tested apart.
    // Level 9 plays a recording rated 9 and asks for the PIN at 10.
    if (level != ParentalLevel::unlimit && prtllvl(level) < rating)
        return ParentalLockCheck::needToConfirmPIN;
    return ParentalLockCheck::canPlayContents;
}

QString ParentalLockHelper::normalizedPin(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar('0' + (c.unicode() - 0xFF10));
    }
    return out;
}

bool ParentalLockHelper::isPin(const QString& text) {
    if (text.size() != 4) return false;
    for (const QChar c : text) {
        // The comparison is with the ASCII range on purpose of shape: QChar::isDigit would also
        // accept digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

Future<bool> ParentalLockHelper::hasPin() {
    Promise<bool> done;
    AppPreferences::instance().readSecret(prefkeys::parentalLockPin,
                                          [done](const host::CredentialResult& r) {
                                              // A kept value that is not four digits counts as no
                                              // PIN, in line with confirmPIN, which could not
                                              // match it either.
                                              done.resolve(r.ok && r.value && isPin(*r.value));
                                          });
    return done.future();
}

Future<bool> ParentalLockHelper::setParentalLockPIN(const QString& pin) {
    const QString text = normalizedPin(pin);
    if (!isPin(text)) return makeReadyFuture(false);
    Promise<bool> done;
    AppPreferences::instance().writeSecret(
        prefkeys::parentalLockPin, text,
        [done](const host::CredentialResult& r) { done.resolve(r.ok); });
    return done.future();
}

Future<bool> ParentalLockHelper::registerLevelAndPin(ParentalLevel level, const QString& pin) {
    return setParentalLockPIN(pin).then([this, level](bool kept) {
        if (kept) setParentalLoclLevel(level);
        return kept;
    });
}

Future<bool> ParentalLockHelper::confirmPIN(const QString& entered) {
    const QString text = normalizedPin(entered);
    if (!isPin(text)) return makeReadyFuture(false);
    Promise<bool> done;
    AppPreferences::instance().readSecret(
        prefkeys::parentalLockPin, [done, text](const host::CredentialResult& r) {
            // No PIN kept (or none readable) confirms nothing.
            done.resolve(r.ok && r.value && isPin(*r.value) && *r.value == text);
        });
    return done.future();
}

dovur::v1::DMS_X_SRS_QUALITY getRecordQualityToSP() {
    return QualityConverter::fromStored(AppPreferences::instance().defaultRecordQuality());
}

dovur::v1::DMS_X_SRS_QUALITY getOutsideLiveQualityToSP() {
    return QualityConverter::fromStored(AppPreferences::instance().defaultOutsideLiveQuality());
}

}  // namespace korvane
