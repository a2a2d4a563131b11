/*
 * Reads channels held as QVariantMaps and builds the ordered lists that channel views and swiping
 * use. ChannelHelper gives typed access to one map and, for several values, prefers the broadcast
 * message under "origin"; the free functions filter, merge and sort lists through it. A saved
 * selection is a list of "channel_id:network_id" texts: viewChannelTexts writes them,
 * ViewChannelEntry::parse splits them for selectViewChannels, and applyViewChannels compares them
 * whole.
 */
#include "store/channels/channel_helper.h"

#include "store/db/map_value.h"

#include <QSet>

#include <algorithm>

namespace korvane::store {

using namespace dovur::v1;

namespace {
// The stored type must be QString itself: a number is not converted, and an absent key throws too.
QString requiredText(const QVariantMap& map, const char* key) {
    const QString k = QString::fromLatin1(key);
    const QVariant v = map.value(k);
    if (v.metaType() != QMetaType::fromType<QString>())
        throw RecordTypeError(std::string("\"") + key + "\" does not hold a text");
    return v.toString();
}
// The lenient counterpart: numbers come back as digits and an absent key as an empty text, so it
// can build comparison keys from mixed fields.
QString text(const QVariantMap& m, const char* k) {
    const QVariant v = m.value(QString::fromLatin1(k));
    return v.isValid() ? v.toString() : QString();
}
// A minimum width: pad(2, 2) is "02", but pad(123, 2) stays "123".
QString pad(qint64 n, int width) {
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}
}  // namespace

// Goes by the stored source number, not the network id; an absent, non-integer or other value
// counts as terrestrial.
WaveSource toWaveSource(const QVariantMap& map) {
    const QVariant v = map.value(QStringLiteral("source"));
    if (!map_value::isInteger(v)) return WaveSource::TR;
    switch (v.toLongLong()) {
        case 2:
            return WaveSource::BS;
        case 3:
            return WaveSource::CS;
        default:
            return WaveSource::TR;
    }
}

QString ChannelHelper::key() const { return requiredText(*_map, "key"); }
QString ChannelHelper::title() const { return requiredText(*_map, "title"); }
QString ChannelHelper::channelNumber() const { return requiredText(*_map, "channel_id"); }
qint64 ChannelHelper::branchNumber() const {
    return map_value::requiredInteger(*_map, QStringLiteral("branch_number"));
}
qint64 ChannelHelper::serviceID() const {
    return map_value::requiredInteger(*_map, QStringLiteral("service_id"));
}
qint64 ChannelHelper::networkID() const {
    return map_value::requiredInteger(*_map, QStringLiteral("network_id"));
}
qint64 ChannelHelper::tsID() const {
    return map_value::requiredInteger(*_map, QStringLiteral("ts_id"));
}
qint64 ChannelHelper::broadcasterID() const {
    return map_value::requiredInteger(*_map, QStringLiteral("broadcaster_id"));
}

// Returns a pointer into the map's own variant, without a copy. It is valid only while the map
// lives and the entry is left alone. Null stands for an absent or differently typed entry, and the
// accessors below then use the map or 0.
const VideoBroadcastProp* ChannelHelper::origin() const {
    auto it = _map->constFind(QStringLiteral("origin"));
    if (it == _map->constEnd() || it->metaType() != QMetaType::fromType<VideoBroadcastProp>())
        return nullptr;
    return static_cast<const VideoBroadcastProp*>(it->constData());
}

// If there is a message its name wins, even an empty one; only without a message must the map hold
// "channel_name".
QString ChannelHelper::channelName() const {
    if (const auto* o = origin()) return QString::fromStdString(o->servicename());
    return requiredText(*_map, "channel_name");
}
qint64 ChannelHelper::directSelectionNumber() const {
    const auto* o = origin();
    return o ? o->directselectionnumber() : 0;
}
qint64 ChannelHelper::serviceType() const {
    const auto* o = origin();
    return o ? o->stream().krservicetype() : 0;
}
qint64 ChannelHelper::eventID() const {
    if (const auto* o = origin()) return o->stream().krpresenteventid();
    return map_value::integer(*_map, QStringLiteral("event_id"), 0);
}
qint64 ChannelHelper::referServiceId() const {
    const auto* o = origin();
    return o ? o->epgbase().referserviceid() : 0;
}

QString ChannelHelper::_getChannelNumberWithBranch() const {
    QString s = channelNumber().rightJustified(3, u'0');
    // The lenient read comes first so that an absent branch number means no suffix instead of an
    // exception. Number "11" with branch 1 gives "011-01".
    if (map_value::integer(*_map, QStringLiteral("branch_number"), 0) != 0)
        s += u'-' + pad(branchNumber(), 2);
    return s;
}

// Terrestrial services are compared by bits 10 to 15 and 3 to 6 of the service id, so the lowest
// three bits make no difference: 1024 and 1025 match, while 1032 differs in bit 3. On the other
// waves the transport stream and the broadcaster must both agree. A missing id throws.
bool ChannelHelper::isSameBroadcaster(const ChannelHelper& other) const {
    if (waveSource() != other.waveSource()) return false;
    if (waveSource() == WaveSource::TR) {
        const qint64 s = serviceID(), t = other.serviceID();
        return ((s >> 10) & 0x3F) == ((t >> 10) & 0x3F) && ((s >> 3) & 0xF) == ((t >> 3) & 0xF);
    }
    return tsID() == other.tsID() && broadcasterID() == other.broadcasterID();
}

QString ChannelHelper::toString() const {
    return channelName() + QStringLiteral(", ") + QString::number(directSelectionNumber()) +
           QStringLiteral(", ") + korvane::toString(waveSource());
}

// Orders by branch, service type, bits 3 to 6 of the service id and then the whole id. Zero
// padding lets a text comparison follow the numbers that fit their width: branch 0, type 1 and
// service 1032 give "00010101032".
void sortChannelsForTR(QList<QVariantMap>& channels) {
    auto sortText = [](const QVariantMap& m) {
        const qint64 sid = map_value::integer(m, QStringLiteral("service_id"), 0);
        return pad(map_value::integer(m, QStringLiteral("branch_number"), 0), 2) +
               pad(ChannelHelper(m).serviceType(), 2) + pad((sid >> 3) & 0xF, 2) + pad(sid, 5);
    };
    // The key is computed once per channel instead of at each comparison, and the stable sort
    // keeps channels with equal keys in their given order.
    std::vector<std::pair<QString, QVariantMap>> keyed;
    keyed.reserve(channels.size());
    for (const auto& m : channels) keyed.emplace_back(sortText(m), m);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < channels.size(); ++i) channels[i] = keyed[i].second;
}

// The whole name must be one dash, be it the ASCII hyphen, the full-width one or the minus sign; a
// name that merely contains a dash does not count.
bool isStoppedChannelName(const QString& name) {
    return name == QStringLiteral("-") || name == QStringLiteral("－") ||
           name == QStringLiteral("−");
}

// Keeps the view channels in front, untouched, and appends tuner channels of the same
// broadcasters. Siblings are sought against the original view list, not the growing result, so an
// appended channel does not pull in others.
QList<QVariantMap> withBroadcasterSiblings(const QList<QVariantMap>& viewChannels,
                                           const QList<QVariantMap>& tunerChannels) {
    auto sibling = [](const QVariantMap& c, const QVariantMap& v) {
        // A map without the needed ids counts as no sibling, so one incomplete entry does not lose
        // the whole list.
        try {
            const ChannelHelper ch(c), vh(v);
            return vh.serviceID() != ch.serviceID() && ch.isSameBroadcaster(vh);
        } catch (const std::exception&) {
            return false;
        }
    };
    auto stopped = [](const QVariantMap& c) {
        try {
            return isStoppedChannelName(ChannelHelper(c).channelName());
        } catch (const std::exception&) {
            return isStoppedChannelName(c.value(QStringLiteral("channel_name")).toString());
        }
    };
    // The separator keeps neighbouring fields from running together. The service id is not part of
    // the key, so a sibling with the same channel number as a listed channel is left out.
    auto mergeKey = [](const QVariantMap& m) {
        return text(m, "source") + u'|' + text(m, "network_id") + u'|' + text(m, "channel_id");
    };
    QList<QVariantMap> result = viewChannels;
    QSet<QString> keys;
    for (const auto& m : result) keys.insert(mergeKey(m));
    for (const auto& c : tunerChannels) {
        if (stopped(c)) continue;
        if (std::none_of(viewChannels.begin(), viewChannels.end(),
                         [&](const QVariantMap& v) { return sibling(c, v); }))
            continue;
        if (keys.contains(mergeKey(c))) continue;
        // Also stops a second tuner entry with the same key.
        keys.insert(mergeKey(c));
        result.push_back(c);
    }
    return result;
}

void sortChannelsForWave(QList<QVariantMap>& channels, WaveSource wave) {
    if (wave == WaveSource::TR) {
        sortChannelsForTR(channels);
        return;
    }
    std::stable_sort(
        channels.begin(), channels.end(), [](const QVariantMap& a, const QVariantMap& b) {
            // A channel id that is empty or not a number converts to 0 and sorts to the front.
            return text(a, "channel_id").toLongLong() < text(b, "channel_id").toLongLong();
        });
}

QList<QVariantMap> buildSwipeChannelCandidates(const QList<QVariantMap>& all,
                                               const std::optional<QString>& playingKey,
                                               const QList<QVariantMap>& viewChannels,
                                               WaveSource wave) {
    // Siblings are added first so that the shared-event filter and the sort cover them too. The
    // playing channel stays even when its event is shared; without a playing key no such exception
    // is made.
    QList<QVariantMap> result = withBroadcasterSiblings(viewChannels, all);
    result.removeIf([&](const QVariantMap& m) {
        return ChannelHelper(m).isSharedEvent() &&
               !(playingKey && m.value(QStringLiteral("key")).toString() == *playingKey);
    });
    sortChannelsForWave(result, wave);
    return result;
}

QList<QVariantMap> makeDefaultViewChannelList(const QList<QVariantMap>& channels) {
    QList<QVariantMap> out;
    for (const auto& m : channels) {
        const ChannelHelper ch(m);
        const qint64 type = ch.serviceType();
        // Without a broadcast message the service type is 0, so such a channel is not part of the
        // default list.
        if (type != 1 && type != 0xA5) continue;
        const qint64 nid = map_value::integer(m, QStringLiteral("network_id"), 0);
        if (isStoppedChannelName(ch.channelName())) continue;
        // Networks 4, 6 and 7 pass as they are; elsewhere the direct selection number must end in
        // 1, so 11 and 21 stay and 12 goes.
        if (nid == 4 || nid == 6 || nid == 7 || ch.directSelectionNumber() % 10 == 1)
            out.push_back(m);
    }
    return out;
}

// Terrestrial is defined as the remainder, so an id belongs to exactly one wave. It must agree
// with waveSourceFromNetworkId.
bool networkIdIsEqualWaveSource(WaveSource wave, qint64 networkId) {
    switch (wave) {
        case WaveSource::BS:
            return networkId == 4;
        case WaveSource::CS:
            return networkId == 6 || networkId == 7;
        case WaveSource::TR:
            return networkId != 4 && networkId != 6 && networkId != 7;
    }
    return false;
}

std::optional<ViewChannelEntry> ViewChannelEntry::parse(const QString& t) {
    // Splitting at the last colon lets the channel id contain colons itself: "a:b:4" gives "a:b"
    // and 4. "101:" is rejected because nothing numeric follows.
    const qsizetype colon = t.lastIndexOf(u':');
    if (colon < 0) return std::nullopt;
    bool ok = false;
    const qint64 nid = t.mid(colon + 1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return ViewChannelEntry{t.left(colon), nid};
}

QList<QVariantMap> selectViewChannels(const QList<QVariantMap>& tr, const QList<QVariantMap>& bs,
                                      const QList<QVariantMap>& cs,
                                      const QList<ViewChannelEntry>& saved) {
    QList<QVariantMap> out;
    const std::pair<WaveSource, const QList<QVariantMap>*> waves[] = {
        {WaveSource::TR, &tr}, {WaveSource::BS, &bs}, {WaveSource::CS, &cs}};
    for (const auto& [wave, list] : waves) {
        QList<ViewChannelEntry> mine;
        for (const auto& e : saved)
            if (networkIdIsEqualWaveSource(wave, e.networkId)) mine.push_back(e);
        // The default applies per wave and only if nothing is saved for it. Saved entries that
        // match no channel leave the wave empty. The output follows the order of the lists, not
        // that of the saved entries.
        if (mine.isEmpty()) {
            out += makeDefaultViewChannelList(*list);
            continue;
        }
        for (const auto& m : *list) {
            const qint64 nid = map_value::integer(m, QStringLiteral("network_id"), 0);
            const QString cid = text(m, "channel_id");
            if (std::any_of(mine.begin(), mine.end(), [&](const ViewChannelEntry& e) {
                    return e.networkId == nid && e.channelId == cid;
                }))
                out.push_back(m);
        }
    }
    return out;
}

QStringList viewChannelTexts(const QList<QVariantMap>& channels) {
    QStringList out;
    for (const auto& m : channels) {
        const QString t = text(m, "channel_id") + u':' + text(m, "network_id");
        // Channels with equal number and network give one text, at the place of the first.
        if (!out.contains(t)) out.push_back(t);
    }
    return out;
}

QList<QVariantMap> applyViewChannels(const QList<QVariantMap>& list, const QStringList& saved) {
    // An empty selection means no filter, not an empty list.
    if (saved.isEmpty()) return list;
    const QSet<QString> wanted(saved.begin(), saved.end());
    QList<QVariantMap> out;
    for (const auto& m : list)
        if (wanted.contains(text(m, "channel_id") + u':' + text(m, "network_id"))) out.push_back(m);
    return out;
}

}  // namespace korvane::store
