/*
 * Publishes state by changing a copy of the current value and handing it to set, so a list or map
 * already given out is not altered. The likes cache fills through fetchIfAbsent and update, and
 * empties through remove and a repeating timer; storing and pruning read the same replaceable
 * clock. The JSON notifier limits how often new data is taken. The free functions hold no state:
 * they build player requests, pick the neighbour for zapping and form web addresses.
 */
#include "core/providers.h"

#include "dovur/v1/dovur.pb.h"

#include <QHostAddress>
#include <QUrl>

namespace korvane {

// ---- Value types ----------------------------------------------------------------------

OpenPlayerRequest toOpenPlayerRequest(const PlayRequest& r) {
    // liveId, streamingUrl and waveSource stay at their defaults: two empty texts and no wave.
    OpenPlayerRequest request;
    request.isLive = false;
    request.urlList = r.urlList;
    request.url = r.url;
    request.keyId = r.keyId;
    request.isHighlightPlayback = r.isHighlightPlayback;
    request.isResumePlay = r.isResumePlay;
    return request;
}

// ---- ProgramListNotifier --------------------------------------------------------------

void ProgramListNotifier::addItem(const QVariantMap& item) {
    QList<QVariantMap> next = _value;
    next.append(item);
    set(std::move(next));
}

// A map without "key" reads as empty text, so an empty `key` removes those maps. The list is
// handed to set even when nothing matched.
void ProgramListNotifier::removeItem(const QString& key) {
    QList<QVariantMap> next;
    next.reserve(_value.size());
    for (const QVariantMap& m : _value) {
        if (m.value(QStringLiteral("key")).toString() != key) next.append(m);
    }
    set(std::move(next));
}

void ProgramListNotifier::updateEntry(const QVariantMap& item) {
    const QString key = item.value(QStringLiteral("key")).toString();
    for (qsizetype i = 0; i < _value.size(); ++i) {
        if (_value[i].value(QStringLiteral("key")).toString() == key) {
            // Copied only once a match is found; the position in the list stays the same.
            QList<QVariantMap> next = _value;
            next[i] = item;
            set(std::move(next));
            return;
        }
    }
}

// ---- ProgramLikesNotifier -------------------------------------------------------------

ProgramLikesNotifier::ProgramLikesNotifier()
    : _nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    _gcTimer.setInterval(kPruneIntervalMs);
    QObject::connect(&_gcTimer, &QTimer::timeout, this, [this] { prune(); });
    _gcTimer.start();
}

ProgramLikesNotifier::~ProgramLikesNotifier() { _gcTimer.stop(); }

// Wave TR, service 1024, event 5, start "s" and title "A B" give "WaveSource.TR_1024_5_s_A%20B".
// The encoded title is pure ASCII, so fromLatin1 loses nothing.
QString ProgramLikesNotifier::buildId(WaveSource wave, qint64 serviceId, qint64 eventId,
                                      const QString& start, const QString& title) {
    // encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay.
    const QByteArray encoded = QUrl::toPercentEncoding(title, QByteArrayLiteral("!~*'()"));
    return waveSourceText(wave) + QLatin1Char('_') + QString::number(serviceId) + QLatin1Char('_') +
           QString::number(eventId) + QLatin1Char('_') + start + QLatin1Char('_') +
           QString::fromLatin1(encoded);
}

void ProgramLikesNotifier::update(const QString& key, const QVariantMap& data) {
    QVariantMap entry = data;
    // Replaces any "_expireAt" in the given data, so each update starts a full new hour.
    entry.insert(QStringLiteral("_expireAt"), _nowMs() + kEntryLifetimeMs);
    auto next = _value;
    next.insert(key, entry);
    set(std::move(next));
}

void ProgramLikesNotifier::updateById(WaveSource wave, qint64 serviceId, qint64 eventId,
                                      const QString& start, const QString& title,
                                      const QVariantMap& data) {
    update(buildId(wave, serviceId, eventId, start, title), data);
}

void ProgramLikesNotifier::remove(const QString& key) {
    // An unknown key returns early, so no unchanged map is published.
    if (!_value.contains(key)) return;
    auto next = _value;
    next.remove(key);
    set(std::move(next));
}

void ProgramLikesNotifier::fetchIfAbsent(ProgramLikesClient& client, const QString& broadcastType,
                                         WaveSource wave, qint64 serviceId, qint64 eventId,
                                         const QString& start, const QString& title) {
    const QString key = buildId(wave, serviceId, eventId, start, title);
    // Only presence counts, not the expiry time: an entry past its hour still stops a request
    // until a pruning pass drops it.
    if (_value.contains(key)) return;
    // The answer may come after this notifier is gone; QPointer then reads null, where a captured
    // `this` would dangle.
    QPointer<ProgramLikesNotifier> self(this);
    client.getProgramLikes(broadcastType, serviceId, eventId, start, title,
                           [self, key](std::optional<QVariantMap> answer) {
                               if (!self) return;  // disposed meanwhile
                               if (answer) {
                                   self->update(key, *answer);
                               } else {
                                   // No answer also drops an entry stored under this key while the
                                   // request ran.
                                   self->remove(key);
                               }
                           });
}

void ProgramLikesNotifier::prune() {
    const qint64 now = _nowMs();
    QMap<QString, QVariantMap> next;
    for (auto it = _value.cbegin(); it != _value.cend(); ++it) {
        const QVariant expire = it.value().value(QStringLiteral("_expireAt"));
        // An entry without an expiry time counts as expired. One that expires exactly at `now` is
        // kept until a later pass.
        if (!expire.isValid() || expire.toLongLong() < now) continue;
        next.insert(it.key(), it.value());
    }
    // `next` holds a subset of the entries, so equal sizes mean nothing expired and nothing needs
    // publishing.
    if (next.size() < _value.size()) set(std::move(next));
}

// ---- JsonNotifier ---------------------------------------------------------------------

JsonState JsonState::copyWith(std::optional<QVariantMap> newData,
                              std::optional<QDateTime> newTime) const {
    // An absent argument keeps the old field, while a present but empty map replaces the data.
    return JsonState{newData ? *newData : data, newTime ? *newTime : updateTime};
}

JsonNotifier::JsonNotifier()
    : StateNotifier<JsonState>(build()), _now([] { return QDateTime::currentDateTime(); }) {}

// Starting at the epoch makes the state look decades old, which lets the first update through.
JsonState JsonNotifier::build() {
    return JsonState{{}, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime()};
}

bool JsonNotifier::updateIfStale(const QVariantMap& data) {
    const QDateTime now = _now();
    // After an update at 12:00:00.000, one at 12:00:09.999 is refused and one at 12:00:10.000 is
    // taken. A refusal leaves the time unchanged, so repeated attempts do not extend the wait.
    if (_value.updateTime.msecsTo(now) < 10'000) return false;
    set(_value.copyWith(data, now));
    return true;
}

// ---- Player and notices ---------------------------------------------------------------

namespace {

// A missing field reads as 0, so a channel without "referServiceId" or "remote_prohibit" passes
// the tests below.
qint64 intOf(const QVariant& v) { return v.isValid() ? v.toLongLong() : 0; }

bool qualifies(const QVariantMap& item, bool isLive, bool isOutside) {
    if (isLive) {
        const QVariantMap epgBase = item.value(QStringLiteral("epg_base")).toMap();
        if (intOf(epgBase.value(QStringLiteral("referServiceId"))) != 0) return false;
        if (isOutside && intOf(item.value(QStringLiteral("remote_prohibit"))) == 1) return false;
        return true;
    }
    const QVariant origin = item.value(QStringLiteral("origin"));
    if (origin.canConvert<dovur::v1::VideoItemProp>()) {
        const auto prop = origin.value<dovur::v1::VideoItemProp>();
        // The state is a set of bits, so only bit 4 is tested: 5 is refused, 3 passes. A recording
        // whose "origin" holds another type skips this test.
        if ((prop.krrecordedstateex() & 4U) != 0) return false;
    }
    return true;
}

}  // namespace

QVariantMap getNextOrPreviousItem(const QList<QVariantMap>& items, const QString& currentKey,
                                  bool next, bool isLive, bool isOutside) {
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
    for (qsizetype step = 0; step < n; ++step) {
        // Adding n before subtracting keeps the index from going negative: from 0 of 3 items,
        // backwards gives 2. The n-th step lands on the current item again, so it is returned when
        // it alone qualifies.
        p = next ? (p + 1) % n : (p + n - 1) % n;
        if (qualifies(items[p], isLive, isOutside)) return items[p];
    }
    return {};
}

QString krWebUrl(const QString& address) {
    QHostAddress host;
    // A host name does not parse as an address and, like IPv4, goes in without brackets.
    if (host.setAddress(address) && host.protocol() == QAbstractSocket::IPv6Protocol) {
        return QStringLiteral("http://[") + address + QLatin1Char(']');
    }
    return QStringLiteral("http://") + address;
}

QString krWebUrlWithPort(const DiscoveredDevice& device) {
    const QString base = krWebUrl(device.address.toString());
    if (device.port == 80) return base;
    // An IPv6 address is already bracketed here, so the colon before the port stays distinct from
    // its own.
    return base + QLatin1Char(':') + QString::number(device.port);
}

}  // namespace korvane
