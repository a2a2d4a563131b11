#pragma once

// The neighbouring helpers the player needs: the parental lock's level and its verdict on
// a recording, and the quality preferences of live viewing.

#include "core/future.h"
#include "dovur/v1/dovur.pb.h"

#include <QString>
#include <QVariantMap>

namespace korvane {

// The viewing-age level; `prtllvl` is the rating value it allows (age − 3, 0 unlimited).
enum class ParentalLevel {
    unlimit,
    parentalLevel_4,
    parentalLevel_5,
    parentalLevel_6,
    parentalLevel_7,
    parentalLevel_8,
    parentalLevel_9,
    parentalLevel_10,
    parentalLevel_11,
    parentalLevel_12,
    parentalLevel_13,
    parentalLevel_14,
    parentalLevel_15,
    parentalLevel_16,
    parentalLevel_17,
    parentalLevel_18,
    parentalLevel_19,
};
[[nodiscard]] int prtllvl(ParentalLevel level);
[[nodiscard]] QString parentalLevelLabel(ParentalLevel level);
// The level with that rating value; unlimit for any other value.
[[nodiscard]] ParentalLevel parentalLevelFromValue(int value);

enum class ParentalLockCheck { canPlayContents, needToConfirmPIN };

// The parental lock: its level, read from the preference "parentalLockLevel" once and kept,
// and its PIN, four ASCII digits kept as text in the credential store under
// "parentalLockPIN". The PIN is never cached here (each check reads the store, so a PIN
// changed or removed elsewhere takes effect at once) and never logged. The player and the
// settings pages share this one check.
class ParentalLockHelper final {
  public:
    [[nodiscard]] static ParentalLockHelper& instance();
    [[nodiscard]] ParentalLevel getParentalLockLevel();
    void setParentalLoclLevel(ParentalLevel level);
    // A recording rated above the level needs the PIN.
    [[nodiscard]] ParentalLockCheck canPlayThisContents(const QVariantMap& content);

    // An entry as a PIN: full-width digits become ASCII; anything else is kept, so that it
    // fails `isPin`.
    [[nodiscard]] static QString normalizedPin(const QString& text);
    // Exactly four ASCII digits ("0000" is one).
    [[nodiscard]] static bool isPin(const QString& text);

    // Whether a PIN is kept; false when the credential store cannot be read.
    [[nodiscard]] Future<bool> hasPin();
    // Keeps `pin` (normalised; anything but four digits is refused). True once the credential
    // store has it.
    [[nodiscard]] Future<bool> setParentalLockPIN(const QString& pin);
    // The first registration: the PIN is kept first and the level stored only once the
    // credential store has it, so a level can never stand without the PIN that opens it.
    // False changes nothing.
    [[nodiscard]] Future<bool> registerLevelAndPin(ParentalLevel level, const QString& pin);
    // Whether `entered` (normalised) is the kept PIN, compared as text. An entry that is not
    // four digits is false without a read; so is a store that cannot be read.
    [[nodiscard]] Future<bool> confirmPIN(const QString& entered);

    // Forgets the kept level, so that a cleared preference store takes effect at once (the
    // app reset, tests).
    void reset() { _loaded = false; }

  private:
    ParentalLevel _level = ParentalLevel::unlimit;
    bool _loaded = false;
};

// The recording and outside-live qualities of the preferences ("defaultRecordQuality",
// "defaultOutsideLiveQuality").
[[nodiscard]] dovur::v1::DMS_X_SRS_QUALITY getRecordQualityToSP();
[[nodiscard]] dovur::v1::DMS_X_SRS_QUALITY getOutsideLiveQualityToSP();

}  // namespace korvane
