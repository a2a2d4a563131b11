/*
 * Fetches recordings that are still being recorded or uploaded again and again, and writes the
 * answers into the content list. `ContentInfoUpdateServices` decides which ones: its `follow`
 * overloads bring the counts in `_changing` up to date, then `_reconcile` starts and stops
 * services to match. Within a service the poller drives `_updateContentsInfo`, and a generation
 * number ties a pending answer to the run that asked for it.
 */
#include "store/recordings/content_update_service.h"

#include "core/logger.h"
#include "core/providers.h"
#include "store/db/map_value.h"
#include "store/recordings/content_list_loader.h"
#include "store/recordings/content_wrapper.h"
#include "store/store_providers.h"
#include "tuner/dovur_client.h"
#include "tuner/tuner_providers.h"

#include <QPointer>
#include <QSet>

namespace korvane::store {

namespace {
const QString kCategory = QStringLiteral("CIUpdate");
}

ContentInfoUpdateService::ContentInfoUpdateService(ProviderScope& scope, StateReaderPtr reader,
                                                   std::chrono::milliseconds interval,
                                                   QObject* parent)
    : QObject(parent),
      _scope(scope),
      _reader(std::move(reader)),
      _poller(
          interval, [this](PollDone done) { _updateContentsInfo(std::move(done)); }, this) {}

void ContentInfoUpdateService::start(qint64 contentKey) {
    // A refresh remembers the generation it was sent under. One sent under 1 finds 2 after a stop
    // or another start, and its answer is dropped.
    ++_generation;
    _isActive = true;
    _contentKey = contentKey;
    // Comes last because a refresh gives up at once unless the service is active and has a key.
    _poller.start();
}

void ContentInfoUpdateService::stop() {
    ++_generation;
    _poller.stop();
    _contentKey.reset();
    _isActive = false;
}

void ContentInfoUpdateService::_updateContentsInfo(PollDone done) {
    // The early exits call `done` too, so the poller learns that the round is over; an empty value
    // reports no error.
    if (!_isActive || !_contentKey) return done(std::nullopt);
    const auto devices = _scope.read(connectedDevicesProvider).value();
    if (devices.isEmpty()) return done(std::nullopt);
    const QString address = krWebUrlWithPort(devices.first());
    const qint64 key = *_contentKey;
    const quint64 generation = _generation;
    QPointer<ContentInfoUpdateService> self(this);
    fetchContent(address, _reader, key)
        .then([self, key, generation, done](const std::optional<QVariantMap>& map) {
            // Stopped meanwhile (the recording ended, another tuner, the app reset): the
            // answer may be of a list that is no longer this one.
            if (!self || self->_generation != generation) return done(std::nullopt);
            if (!map) {
                Logger::e(QStringLiteral("content is null??? %1").arg(key), kCategory);
                return done(std::nullopt);
            }
            const QString returned = map_value::textOrNumber(*map, QStringLiteral("key"));
            // A different key is only logged; the returned map still goes to `updateEntry`.
            if (returned != QString::number(key))
                Logger::e(
                    QStringLiteral("contentId is different??? %1 -> %2").arg(key).arg(returned),
                    kCategory);
            self->_scope.read(contentListProvider).updateEntry(*map);
            done(std::nullopt);
        })
        .onError([done](std::exception_ptr e) { done(errorText(e)); });
}

ContentInfoUpdateServices::ContentInfoUpdateServices(ProviderScope& scope, StateReaderPtr reader,
                                                     std::chrono::milliseconds interval)
    : _scope(scope), _reader(std::move(reader)), _interval(interval) {}

ContentInfoUpdateServices::~ContentInfoUpdateServices() { stopAll(); }

namespace {

// The key of a recording being recorded or uploaded; none for any other.
std::optional<qint64> changingKey(const QVariantMap& m) {
    const ContentWrapper w(m);
    bool active = false;
    try {
        active = w.isRecording() || w.isCloudUploadInProgress();
    } catch (const std::exception&) {
        active = false;  // a map without the values cannot be followed
    }
    if (!active) return std::nullopt;
    bool ok = false;
    const qint64 key = map_value::textOrNumber(m, QStringLiteral("key")).toLongLong(&ok);
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

}  // namespace

void ContentInfoUpdateServices::_count(const QVariantMap& map, int delta) {
    const auto key = changingKey(map);
    if (!key) return;
    // Two maps with the same key count 2, so taking one away keeps the recording followed. An
    // absent key starts at 0, and a decrement on it leaves no entry behind.
    int& n = _changing[*key];
    n += delta;
    if (n <= 0) _changing.remove(*key);
}

void ContentInfoUpdateServices::follow(const QList<QVariantMap>& list) {
    // A map is only looked into for its state, and only a changing one for its key.
    _changing.clear();
    // The counts no longer come from the notifier, so the cursor's place in it is given up.
    _cursor.reset();
    for (const QVariantMap& m : list) _count(m, 1);
    _reconcile();
}

void ContentInfoUpdateServices::follow(const ContentListNotifier& list) {
    const auto step = _cursor.step(list);
    if (step == ContentListCursor::Step::none) return;
    if (step == ContentListCursor::Step::whole) {
        follow(list.value());
        _cursor.sync(list);
        // Must follow the recount, because `follow(list.value())` resets the cursor.
        return;
    }
    const ContentListChange& change = list.lastChange();
    const QList<QVariantMap>& before = list.previous();
    const QList<QVariantMap>& now = list.value();
    // Removed indexes refer to the previous list, whose map still has the state that was counted
    // when it was added.
    for (const qsizetype i : change.removed)
        if (i < before.size()) _count(before[i], -1);
    for (const qsizetype i : change.replaced) {
        // Old state out, new state in: a recording that has just finished loses its count and
        // gains none. One that is still changing drops to 0 and returns to 1, which does not
        // disturb its service because `_reconcile` runs only after all counting.
        if (i < before.size()) _count(before[i], -1);
        if (i < now.size()) _count(now[i], 1);
    }
    for (qsizetype i = change.appendedFrom; i < now.size(); ++i) _count(now[i], 1);
    _reconcile();
}

void ContentInfoUpdateServices::_reconcile() {
    for (auto it = _services.begin(); it != _services.end();) {
        if (_changing.contains(it.key())) {
            ++it;
            continue;
        }
        Logger::trace(QStringLiteral("stop CIUpdate service: %1").arg(it.key()), kCategory);
        // Stopping raises the generation, so a fetch still under way writes nothing.
        it.value()->stop();
        it = _services.erase(it);
    }
    for (auto it = _changing.constBegin(); it != _changing.constEnd(); ++it) {
        const qint64 key = it.key();
        // A running service is left alone; starting it again would void its pending answer.
        if (_services.contains(key)) continue;
        Logger::trace(QStringLiteral("start CIUpdate service: %1").arg(key), kCategory);
        auto service = std::make_shared<ContentInfoUpdateService>(_scope, _reader, _interval);
        service->start(key);
        _services.insert(key, service);
    }
}

void ContentInfoUpdateServices::stopAll() {
    // `_changing` keeps its counts, so a later `_reconcile` starts services again for the keys
    // still in it.
    for (auto& s : _services) s->stop();
    _services.clear();
}

}  // namespace korvane::store
