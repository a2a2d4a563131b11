/*
 * Implements the state changes behind the app's lists, likes cache, vendor JSON, player events and
 * notices, and the helpers that pick a channel list, step to a neighbouring item and build web
 * addresses. The notifiers build a new value, often from a copy of the current one, and publish it
 * through set() instead of editing the current value in place. Likes entries share one path:
 * buildId makes the key, update stamps the expiry, and prune drops what has run out.
 */
#include "app/providers.h"

#include <QHostAddress>
#include <QUrl>

namespace korvane {


// ---- ProgramListNotifier --------------------------------------------------------------

void ProgramListNotifier::addItem(const QVariantMap& item) {
    // Duplicates are not checked here: adding a key twice lists it twice.
    QList<QVariantMap> next = _value;
    next.append(item);
    set(std::move(next));
}

void ProgramListNotifier::removeItem(const QString& key) {
    QList<QVariantMap> next;
    next.reserve(_value.size());
    for (const QVariantMap& m : _value) {
        if (m.value(QStringLiteral("key")).toString() != key) next.append(m);
    }
    set(std::move(next));
}

// An item without a "key" reads as empty text, so it matches the first listed map whose key is
// also empty or missing.
void ProgramListNotifier::updateEntry(const QVariantMap& item) {
    const QString key = item.value(QStringLiteral("key")).toString();
    for (qsizetype i = 0; i < _value.size(); ++i) {
        if (_value[i].value(QStringLiteral("key")).toString() == key) {
            QList<QVariantMap> next = _value;
            next[i] = item;
            set(std::move(next));
            return;
        }
    }
}

// With A and B listed, a page of B, C, C replaces B at index 1, appends C at index 2, then merges
// the second C into index 2, leaving three maps.
void ContentListNotifier::mergeList(const QList<QVariantMap>& page) {
    const QString keyName = QStringLiteral("key");
    QList<QVariantMap> next = _value;
    QHash<QString, qsizetype> position;
    // The index spares a search of the list for each page item. If a key is listed twice, the
    // later position wins.
    for (qsizetype i = 0; i < next.size(); ++i) position.insert(next[i].value(keyName).toString(), i);
    for (const QVariantMap& item : page) {
        const QString key = item.value(keyName).toString();
        auto it = position.find(key);
        if (it == position.end()) {
            // The size is taken before the append, so it is the index the new item is about to
            // get.
            position.insert(key, next.size());
            next.append(item);
            continue;
        }
        QVariantMap merged = item;
        // This refers to the slot that is overwritten at the end of the pass, so the old thumbnail
        // must be read before then.
        const QVariantMap& old = next[*it];
        // A reload without a thumbnail keeps the one already received.
        if (merged.value(QStringLiteral("thumbnail_base64")).toString().isEmpty() &&
            old.value(QStringLiteral("thumbnail_valid")).toBool() &&
            !old.value(QStringLiteral("thumbnail_base64")).toString().isEmpty()) {
            merged.insert(QStringLiteral("thumbnail_base64"), old.value(QStringLiteral("thumbnail_base64")));
            merged.insert(QStringLiteral("thumbnail_valid"), true);
        }
        next[*it] = merged;
    }
    set(std::move(next));
}

// ---- ProgramLikesNotifier -------------------------------------------------------------

ProgramLikesNotifier::ProgramLikesNotifier()
    : _nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    _gcTimer.setInterval(kPruneIntervalMs);
    QObject::connect(&_gcTimer, &QTimer::timeout, this, [this] { prune(); });
    _gcTimer.start();
}

ProgramLikesNotifier::~ProgramLikesNotifier() { _gcTimer.stop(); }

QString ProgramLikesNotifier::buildId(WaveSource wave, qint64 serviceId, qint64 eventId, const QString& start,
                                      const QString& title) {
    // encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay.
    const QByteArray encoded = QUrl::toPercentEncoding(title, QByteArrayLiteral("!~*'()"));
    // Title "A B" on TR with service 1, event 2 and start "s" gives "WaveSource.TR_1_2_s_A%20B".
    // The encoded title is plain ASCII, so the Latin-1 conversion loses nothing.
    return waveSourceText(wave) + QLatin1Char('_') + QString::number(serviceId) + QLatin1Char('_') +
           QString::number(eventId) + QLatin1Char('_') + start + QLatin1Char('_') + QString::fromLatin1(encoded);
}

void ProgramLikesNotifier::update(const QString& key, const QVariantMap& data) {
    QVariantMap entry = data;
    // Overwrites any "_expireAt" in the data, and each update starts a new hour: stamped at
    // 1,000,000 ms, an entry expires at 4,600,000.
    entry.insert(QStringLiteral("_expireAt"), _nowMs() + kEntryLifetimeMs);
    auto next = _value;
    next.insert(key, entry);
    set(std::move(next));
}

void ProgramLikesNotifier::updateById(WaveSource wave, qint64 serviceId, qint64 eventId, const QString& start,
                                      const QString& title, const QVariantMap& data) {
    update(buildId(wave, serviceId, eventId, start, title), data);
}

void ProgramLikesNotifier::remove(const QString& key) {
    if (!_value.contains(key)) return;
    auto next = _value;
    next.remove(key);
    set(std::move(next));
}

void ProgramLikesNotifier::fetchIfAbsent(ProgramLikesClient& client, const QString& broadcastType, WaveSource wave,
                                         qint64 serviceId, qint64 eventId, const QString& start,
                                         const QString& title) {
    const QString key = buildId(wave, serviceId, eventId, start, title);
    // Presence alone decides, so an expired entry counts as present until a pruning pass drops it.
    if (_value.contains(key)) return;
    QPointer<ProgramLikesNotifier> self(this);
    client.getProgramLikes(broadcastType, serviceId, eventId, start, title,
                           [self, key](std::optional<QVariantMap> answer) {
                               if (!self) return;  // disposed meanwhile
                               if (answer) {
                                   self->update(key, *answer);
                               } else {
                                   // An entry stored under this key while the request was running
                                   // is dropped too.
                                   self->remove(key);
                               }
                           });
}

void ProgramLikesNotifier::prune() {
    const qint64 now = _nowMs();
    QMap<QString, QVariantMap> next;
    for (auto it = _value.cbegin(); it != _value.cend(); ++it) {
        const QVariant expire = it.value().value(QStringLiteral("_expireAt"));
        // An entry without an expiry is dropped. One that expires exactly now is kept until a
        // later pass.
        if (!expire.isValid() || expire.toLongLong() < now) continue;
        next.insert(it.key(), it.value());
    }
    // The pass can only drop entries, so an equal size means nothing changed and no new value is
    // published.
    if (next.size() < _value.size()) set(std::move(next));
}

// ---- JsonNotifier ---------------------------------------------------------------------

JsonState JsonState::copyWith(std::optional<QVariantMap> newData, std::optional<QDateTime> newTime) const {
    // An absent argument keeps the current field, while an empty map counts as given and clears
    // the data.
    return JsonState{newData ? *newData : data, newTime ? *newTime : updateTime};
}

// build() is static because it supplies the base class's value before this object's own members
// exist.
JsonNotifier::JsonNotifier() : StateNotifier<JsonState>(build()), _now([] { return QDateTime::currentDateTime(); }) {}

JsonState JsonNotifier::build() {
    // The epoch as start time makes the age of the state huge, which lets the first update
    // through.
    return JsonState{{}, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime()};
}

bool JsonNotifier::updateIfStale(const QVariantMap& data) {
    const QDateTime now = _now();
    // At 9,999 ms the data is refused and not kept for later; at 10,000 ms it is accepted. A
    // refusal leaves updateTime alone, so the wait runs from the last accepted update.
    if (_value.updateTime.msecsTo(now) < 10'000) return false;
    set(_value.copyWith(data, now));
    return true;
}

// ---- Player and notices ---------------------------------------------------------------

void VideoEventNotifier::emitEvent(const VideoEvent& event) {
    // Further errors are dropped as well, so the first one remains until clear().
    if (_value && _value->isError()) return;  // an error stays until cleared
    set(event);
}

int NotificationsState::unreadCount() const {
    int n = 0;
    for (const AppNotification& item : items) {
        // Counting goes over the items, so a read id with no listed notice does not lower the
        // result.
        if (!readIds.contains(item.id)) ++n;
    }
    return n;
}

void NotificationsNotifier::markAsRead(const QString& id) {
    NotificationsState next = _value;
    next.readIds.insert(id);
    set(std::move(next));
}

// ---- Functions ------------------------------------------------------------------------

const Provider<ProgramListNotifier>& getChannelListProvider(WaveSource wave) {
    // There is no default label, which lets compilers warn about an unhandled wave. TR leaves the
    // switch and takes the return below.
    switch (wave) {
    case WaveSource::BS: return channelListProviderBS;
    case WaveSource::CS: return channelListProviderCS;
    case WaveSource::TR: break;
    }
    return channelListProvider;
}

const Provider<ProgramListNotifier>& getKRChannelListProvider(WaveSource wave) {
    switch (wave) {
    case WaveSource::BS: return krChannelListProviderBS;
    case WaveSource::CS: return krChannelListProviderCS;
    case WaveSource::TR: break;
    }
    return krChannelListProviderTR;
}

namespace {

// A missing value and text that is not a number both read as 0.
qint64 intOf(const QVariant& v) { return v.isValid() ? v.toLongLong() : 0; }

bool qualifies(const QVariantMap& item, bool isLive, bool isOutside) {
    if (isLive) {
        const QVariantMap epgBase = item.value(QStringLiteral("epg_base")).toMap();
        // A channel without this field reads as 0 and stays eligible.
        if (intOf(epgBase.value(QStringLiteral("referServiceId"))) != 0) return false;
        if (isOutside && intOf(item.value(QStringLiteral("remote_prohibit"))) == 1) return false;
        return true;
    }
    const QVariant origin = item.value(QStringLiteral("origin"));
    if (origin.canConvert<dovur::v1::VideoItemProp>()) {
        const auto prop = origin.value<dovur::v1::VideoItemProp>();
        // Only this one bit matters: state 5 is refused, state 3 passes. An item whose "origin"
        // holds no VideoItemProp passes too.
        if ((prop.krrecordedstateex() & 4U) != 0) return false;
    }
    return true;
}

}  // namespace

QVariantMap getNextOrPreviousItem(const QList<QVariantMap>& items, const QString& currentKey, bool next, bool isLive,
                                  bool isOutside) {
    const qsizetype n = items.size();
    if (n == 0) return {};
    qsizetype p = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (items[i].value(QStringLiteral("key")).toString() == currentKey) {
            p = i;
            break;
        }
    }
    if (p < 0) return {};
    // Taking n steps ends on the starting item, so the current item itself is returned when it is
    // the only one that qualifies.
    for (qsizetype step = 0; step < n; ++step) {
        // Adding n before the remainder keeps the index from going negative: from 0 of 3, previous
        // gives (0 + 3 - 1) % 3 = 2.
        p = next ? (p + 1) % n : (p + n - 1) % n;
        if (qualifies(items[p], isLive, isOutside)) return items[p];
    }
    return {};
}

QString krWebUrl(const QString& address) {
    QHostAddress host;
    // The brackets keep the colons of an IPv6 address apart from a port added later. Text that
    // does not parse as an address, such as a host name, takes the plain form.
    if (host.setAddress(address) && host.protocol() == QAbstractSocket::IPv6Protocol) {
        return QStringLiteral("http://[") + address + QLatin1Char(']');
    }
    return QStringLiteral("http://") + address;
}

QString krWebUrlWithPort(const DiscoveredDevice& device) {
    const QString base = krWebUrl(device.address.toString());
    // 80 is the default port of http, so leaving it out names the same place.
    if (device.port == 80) return base;
    return base + QLatin1Char(':') + QString::number(device.port);
}

}  // namespace korvane
