/*
 * Translates between entry positions, wave types and texts for the broadcast-wave chip. One pair
 * of four-entry tables serves the default form and the TV layout; the desktop layout of the
 * enable-map form uses its own tables, shifted down by one. Texts are looked up through
 * toBroadcastType, so a label follows the type its entry selects. Within a layout, toBroadcastType
 * and selectedIndex must change together.
 */
#include "search/broadcast_selector.h"

namespace korvane::search {

namespace {

// Entries 0..3 of the four-entry forms: all waves, terrestrial, BS, CS.
BroadcastType fourEntryType(int index) {
    switch (index) {
        case 1:
            return BroadcastType::tr;
        case 2:
            return BroadcastType::bs;
        case 3:
            return BroadcastType::cs;
        // An index outside 1 to 3, such as -1 or 4, also means all waves.
        default:
            return BroadcastType::clear;
    }
}

int fourEntryIndex(BroadcastType type) {
    switch (type) {
        case BroadcastType::tr:
            return 1;
        case BroadcastType::bs:
            return 2;
        case BroadcastType::cs:
            return 3;
        case BroadcastType::clear:
            return 0;
    }
    return 0;
}

QString waveText(BroadcastType type) {
    switch (type) {
        case BroadcastType::tr:
            return QStringLiteral("地上");
        case BroadcastType::bs:
            return QStringLiteral("ＢＳ");
        case BroadcastType::cs:
            return QStringLiteral("ＣＳ");
        case BroadcastType::clear:
            return QStringLiteral("放送波");
    }
    return {};
}

}  // namespace

// The all-waves entry reads "すべて" here, while buttonLabelText gives "放送波" for the same index.
QString BroadcastSelectorDefault::labelText0(int index) const {
    const BroadcastType t = toBroadcastType(index);
    return t == BroadcastType::clear ? QStringLiteral("すべて") : waveText(t);
}

QString BroadcastSelectorDefault::buttonLabelText(int index) const {
    return waveText(toBroadcastType(index));
}

BroadcastType BroadcastSelectorDefault::toBroadcastType(int index) const {
    return fourEntryType(index);
}

int BroadcastSelectorDefault::selectedIndex(BroadcastType type) const {
    return fourEntryIndex(type);
}

QString BroadcastSelectorWithEnableMap::labelText0(int index) const {
    return waveText(toBroadcastType(index));
}

BroadcastType BroadcastSelectorWithEnableMap::toBroadcastType(int index) const {
    if (_tv) return fourEntryType(index);
    // The desktop form has no entry for all waves: terrestrial, BS, CS.
    switch (index) {
        case 1:
            return BroadcastType::bs;
        case 2:
            return BroadcastType::cs;
        default:
            return BroadcastType::tr;
    }
}

int BroadcastSelectorWithEnableMap::selectedIndex(BroadcastType type) const {
    if (_tv) return fourEntryIndex(type);
    switch (type) {
        case BroadcastType::bs:
            return 1;
        case BroadcastType::cs:
            return 2;
        // On the desktop clear shares index 0 with terrestrial, so it does not survive the round
        // trip: toBroadcastType(0) gives tr.
        default:
            return 0;
    }
}

bool BroadcastSelectorWithEnableMap::isEnabled(BroadcastType type) const {
    if (_tv && type == BroadcastType::clear) return true;
    // A wave missing from the map counts as disabled.
    const auto it = _map.find(type);
    return it != _map.end() && it->second;
}

}  // namespace korvane::search
