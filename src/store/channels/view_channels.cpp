/*
 * Merges the saved viewed-channel choice with freshly scanned channel lists; the merge itself
 * touches no shared state, and the saving function wraps it between reading and writing the
 * preference, then publishes the lists.
 */
#include "store/channels/view_channels.h"

#include "core/app_preferences.h"
#include "core/state/provider_scope.h"
#include "store/channels/channel_helper.h"
#include "store/store_providers.h"

namespace korvane::store {

QStringList viewChannelTextsAfterScan(const QList<QVariantMap>& tr, const QList<QVariantMap>& bs,
                                      const QList<QVariantMap>& cs, const QStringList& saved) {
    QList<ViewChannelEntry> entries;
    QStringList texts0;
    // Texts that fail to parse are dropped from both lists, so index i names the same channel in
    // `entries` and `texts0`.
    for (const QString& text : saved) {
        if (auto e = ViewChannelEntry::parse(text)) {
            entries.append(*e);
            texts0.append(text);
        }
    }
    QStringList texts = viewChannelTexts(selectViewChannels(tr, bs, cs, entries));
    const std::pair<WaveSource, const QList<QVariantMap>*> waves[] = {
        {WaveSource::TR, &tr}, {WaveSource::BS, &bs}, {WaveSource::CS, &cs}};
    // With saved B, T and an empty BS list, if the selection yields only T, the BS text B is
    // appended: T, B.
    for (const auto& [wave, list] : waves) {
        if (!list->isEmpty()) continue;
        for (int i = 0; i < entries.size(); ++i) {
            if (networkIdIsEqualWaveSource(wave, entries.at(i).networkId) &&
                !texts.contains(texts0.at(i)))
                texts.append(texts0.at(i));
        }
    }
    return texts;
}

void saveViewChannelListIfNeed(const QList<QVariantMap>& tr, const QList<QVariantMap>& bs,
                               const QList<QVariantMap>& cs, ProviderScope& scope) {
    AppPreferences& prefs = AppPreferences::instance();
    const QStringList saved = prefs.getStringList(prefkeys::viewChannels).value_or(QStringList());
    // Written before the lists are published, so whatever reads the preference after a list
    // changes finds the merged choice.
    prefs.setStringList(prefkeys::viewChannels, viewChannelTextsAfterScan(tr, bs, cs, saved));
    scope.read(channelListProvider).set(tr);
    scope.read(channelListProviderBS).set(bs);
    scope.read(channelListProviderCS).set(cs);
}

}  // namespace korvane::store
