/*
 * Answers requests for the user's id from a kept value, a lookup in progress or a new one, in that
 * order. A user change calls clear(), which also outdates the lookup in progress through the
 * generation number.
 */
#include "points/uid_repository.h"

#include "vendor/cloud_auth_app.h"
#include "vendor/zeradeve_zudud.h"

#include <memory>

namespace korvane::points {

namespace {
// Held by pointer so that resetForTests() can destroy it; the next instance() then builds and
// connects a new one.
std::unique_ptr<UidRepository>& slot() {
    static std::unique_ptr<UidRepository> repo;
    return repo;
}
}  // namespace

UidRepository& UidRepository::instance() {
    auto& s = slot();
    if (!s) s.reset(new UidRepository());
    return *s;
}

void UidRepository::resetForTests() { slot().reset(); }

UidRepository::UidRepository() {
    connect(&vendor::CloudAuthApp::instance(), &vendor::CloudAuthApp::userChanged, this,
            [this] { clear(); });
}

void UidRepository::clear() {
    _cached.reset();
    _running.reset();
    ++_generation;
}

Future<QString> UidRepository::getUid() {
    if (_cached) return makeReadyFuture(*_cached);
    if (_running) return *_running;
    // With generation 3 here and a clear() during the lookup, the answer compares 3 with 4: it
    // leaves the cache and a newer lookup alone and resolves to "".
    const quint64 generation = _generation;
    Promise<QString> done;
    _running = done.future();
    vendor::ZeradeveZudud::userIdFetch().whenDone(
        this, [this, generation, done](const Future<QString>& f) mutable {
            QString id;
            // result() rethrows a failed lookup's error; callers get "" in its place.
            try {
                id = f.result();
            } catch (...) {
                id.clear();
            }
            if (generation == _generation) {
                _running.reset();
                if (!id.isEmpty()) _cached = id;
            }
            // A lookup of a user who is no longer the signed-in one answers nothing.
            done.resolve(generation == _generation ? id : QString());
        });
    return *_running;
}

}  // namespace korvane::points
