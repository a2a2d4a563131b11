#pragma once

// The neighbouring helpers the player needs: the parental lock's level and its verdict on
// a recording, and the quality preferences of live viewing.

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

// The parental lock's level, read from the preference "parentalLockLevel" once and kept.
// The PIN stays in the credential store; the player only needs the level.
class ParentalLockHelper final {
  public:
    [[nodiscard]] static ParentalLockHelper& instance();
    [[nodiscard]] ParentalLevel getParentalLockLevel();
    void setParentalLoclLevel(ParentalLevel level);
    // A recording rated above the level needs the PIN.
    [[nodiscard]] ParentalLockCheck canPlayThisContents(const QVariantMap& content);
    // Forgets the kept level (the app reset, tests).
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
