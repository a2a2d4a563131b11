/*
 * Translates the quality enumeration to and from the other forms a quality takes: a display name,
 * a tune request text, a list index and a stored number. The functions keep no state, and each
 * falls back to the mid quality for a value it does not list. The two index maps and the two index
 * switches must keep the same order, since a picked index is only a position.
 */
#include "core/tuner_setting.h"

namespace korvane {

using namespace dovur::v1;

// Two qualities share the name エコ, so a name cannot be turned back into a quality.
QString QualityConverter::toDisplayName(DMS_X_SRS_QUALITY quality) {
    switch (quality) {
        case DMS_X_SRS_QUALITY_DR:
            return QStringLiteral("エコ");
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            return QStringLiteral("プレミアム");
        case DMS_X_SRS_QUALITY_TC_MID_RES:
            return QStringLiteral("スタンダード");
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            return QStringLiteral("ライト");
        case DMS_X_SRS_QUALITY_TC_LOW_2_RES:
            return QStringLiteral("省ギガ2画質");
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            return QStringLiteral("エコ");
        default:
            return QStringLiteral("スタンダード");
    }
}

QString QualityConverter::toProtocolString(DMS_X_SRS_QUALITY quality) {
    switch (quality) {
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            return QStringLiteral("TC-HI-RES");
        case DMS_X_SRS_QUALITY_TC_MID_RES:
            return QStringLiteral("TC-MID-RES");
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            return QStringLiteral("TC-LOW-RES");
        case DMS_X_SRS_QUALITY_TC_LOW_2_RES:
            return QStringLiteral("TC-LOW-2-RES");
        case DMS_X_SRS_QUALITY_TC_LOW_3_RES:
            return QStringLiteral("TC-LOW-3-RES");
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            return QStringLiteral("TC-LOW-4-RES");
        default:
            return QStringLiteral("TC-MID-RES");
    }
}

// The map is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QMap<int, QString>& QualityConverter::qualityIndexMap() {
    static const QMap<int, QString> map = {{0, QStringLiteral("プレミアム")},
                                           {1, QStringLiteral("スタンダード")},
                                           {2, QStringLiteral("ライト")}};
    return map;
}

const QMap<int, QString>& QualityConverter::qualityIndexMapWithVeryLow() {
    static const QMap<int, QString> map = {{0, QStringLiteral("プレミアム")},
                                           {1, QStringLiteral("スタンダード")},
                                           {2, QStringLiteral("ライト")},
                                           {3, QStringLiteral("エコ")}};
    return map;
}

// Undoes indexForQuality for 0 to 3: index 3 gives the LOW_4 quality, which gives 3 again. Index 7
// gives mid, which comes back as 1.
DMS_X_SRS_QUALITY QualityConverter::qualityForIndex(int index) {
    switch (index) {
        case 0:
            return DMS_X_SRS_QUALITY_TC_HI_RES;
        case 1:
            return DMS_X_SRS_QUALITY_TC_MID_RES;
        case 2:
            return DMS_X_SRS_QUALITY_TC_LOW_RES;
        case 3:
            return DMS_X_SRS_QUALITY_TC_LOW_4_RES;
        default:
            return DMS_X_SRS_QUALITY_TC_MID_RES;
    }
}

int QualityConverter::indexForQuality(DMS_X_SRS_QUALITY quality) {
    switch (quality) {
        case DMS_X_SRS_QUALITY_TC_HI_RES:
            return 0;
        case DMS_X_SRS_QUALITY_TC_MID_RES:
            return 1;
        case DMS_X_SRS_QUALITY_TC_LOW_RES:
            return 2;
        case DMS_X_SRS_QUALITY_TC_LOW_4_RES:
            return 3;
        default:
            return 1;
    }
}

// The check has to come before the cast. A valid quality without a list index, such as LOW_3,
// passes unchanged, and indexForQuality then shows it as 1.
DMS_X_SRS_QUALITY QualityConverter::fromStored(int value) {
    if (!DMS_X_SRS_QUALITY_IsValid(value)) return DMS_X_SRS_QUALITY_TC_MID_RES;
    return static_cast<DMS_X_SRS_QUALITY>(value);
}

}  // namespace korvane
