#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace korvane {
class ProviderScope;
}

namespace korvane::store {

// The saved viewed channels ("view_channels") for new channel lists of the three waves:
// per wave its saved channels that still exist, or the wave's defaults when none of it was
// saved. A wave whose list came back empty keeps its saved entries, so a failed load never
// wipes the choice.
[[nodiscard]] QStringList viewChannelTextsAfterScan(const QList<QVariantMap>& tr,
                                                    const QList<QVariantMap>& bs,
                                                    const QList<QVariantMap>& cs,
                                                    const QStringList& saved);

// Stores viewChannelTextsAfterScan of the saved texts and makes the three lists, unfiltered,
// the states of the terrestrial, BS and CS channel-list providers of `scope`.
void saveViewChannelListIfNeed(const QList<QVariantMap>& tr, const QList<QVariantMap>& bs,
                               const QList<QVariantMap>& cs, ProviderScope& scope);

}  // namespace korvane::store
