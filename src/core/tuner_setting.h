#pragma once

#include <QMap>
#include <QString>

#include "dovur/v1/dovur.pb.h"

namespace korvane {

// Names of the recording and viewing qualities, and their texts in tune requests.
struct QualityConverter {
    [[nodiscard]] static QString toDisplayName(dovur::v1::DMS_X_SRS_QUALITY quality);
    [[nodiscard]] static QString toProtocolString(dovur::v1::DMS_X_SRS_QUALITY quality);
    // The home viewing choices, by index.
    [[nodiscard]] static const QMap<int, QString>& qualityIndexMap();
    // The outside viewing choices, by index.
    [[nodiscard]] static const QMap<int, QString>& qualityIndexMapWithVeryLow();
    // The settings lists' index of a quality, and back; anything else is index 1.
    [[nodiscard]] static dovur::v1::DMS_X_SRS_QUALITY qualityForIndex(int index);
    [[nodiscard]] static int indexForQuality(dovur::v1::DMS_X_SRS_QUALITY quality);
    // A stored number as a quality; numbers outside the enumeration give the mid quality.
    [[nodiscard]] static dovur::v1::DMS_X_SRS_QUALITY fromStored(int value);
};

}  // namespace korvane
