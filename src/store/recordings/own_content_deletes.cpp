/*
 * Keeps, per content id, the time until which a change notice counts as the echo of this app's own
 * delete: begin and done set that time, failed drops it, and isEcho only compares it with the
 * clock.
 */
#include "store/recordings/own_content_deletes.h"

#include <QDateTime>

namespace korvane::store {

OwnContentDeletes::OwnContentDeletes(Clock clock) : _clock(std::move(clock)) {}

qint64 OwnContentDeletes::_now() const {
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

void OwnContentDeletes::begin(qint64 contentId) {
    const qint64 now = _now();
    // The windows that ended go, so the table holds only a minute of deletes.
    for (auto it = _until.begin(); it != _until.end();)
        it = it.value() <= now ? _until.erase(it) : std::next(it);
    _until.insert(contentId, now + kEchoWindowMs);
}

void OwnContentDeletes::done(qint64 contentId) { _until.insert(contentId, _now() + kEchoWindowMs); }

void OwnContentDeletes::failed(qint64 contentId) { _until.remove(contentId); }

bool OwnContentDeletes::isEcho(qint64 contentId) const {
    const auto it = _until.constFind(contentId);
    // The end is exclusive: a window opened at 1000 still holds at 60999 and no longer at 61000.
    return it != _until.constEnd() && _now() < it.value();
}

}  // namespace korvane::store
