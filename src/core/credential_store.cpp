/*
 * Puts a deadline on the calls of another credential store, and offers a store that keeps its
 * secrets in a hash. In the time-limited store, reads, writes and removals take the same path: the
 * callback is wrapped, the wrapped one goes to the inner store, and a timer competes with its
 * answer. The in-memory store turns each call into a piece of work that is run at once or queued,
 * and delivers the result on a later turn of the event loop. Both therefore need a running event
 * loop on the calling thread.
 */
#include "core/credential_store.h"

#include <QTimer>

namespace korvane::host {

namespace {

void later(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

}  // namespace

TimeLimitedCredentialStore::TimeLimitedCredentialStore(CredentialStore& inner,
                                                       std::chrono::milliseconds limit)
    : _inner(inner), _limit(limit) {}

// The timer and the returned callback share one heap-held callback, and its being empty means the
// call is settled. Neither captures this object, so both may outlive it.
CredentialStore::Callback TimeLimitedCredentialStore::_guard(Callback done) const {
    // Whichever comes first, the answer or the limit, is passed on; the other is dropped.
    auto pending = std::make_shared<Callback>(std::move(done));
    // Fractions survive in the message: a limit of 1500 ms reads as 1.5 s.
    const auto seconds = std::chrono::duration<double>(_limit).count();
    QTimer::singleShot(_limit, [pending, seconds] {
        if (!*pending) return;
        // Taken out and cleared before the call, so nothing that runs inside the callback can
        // cause a second delivery.
        Callback cb = std::move(*pending);
        *pending = nullptr;
        CredentialResult r;
        r.error = QStringLiteral("the credential store did not answer within %1 s").arg(seconds);
        cb(r);
    });
    return [pending](const CredentialResult& r) {
        if (!*pending) return;
        Callback cb = std::move(*pending);
        *pending = nullptr;
        cb(r);
    };
}

void TimeLimitedCredentialStore::read(const QString& key, Callback done) {
    _inner.read(key, _guard(std::move(done)));
}

void TimeLimitedCredentialStore::write(const QString& key, const QString& value, Callback done) {
    _inner.write(key, value, _guard(std::move(done)));
}

void TimeLimitedCredentialStore::remove(const QString& key, Callback done) {
    _inner.remove(key, _guard(std::move(done)));
}

// The work looks at availability when it runs, not when the call was made, so a held call fails if
// the store is unavailable at the time of release.
void MemoryCredentialStore::_answer(std::function<CredentialResult()> work, Callback done) {
    if (!_answering) {
        _held.emplace_back(std::move(work), std::move(done));
        return;
    }
    const CredentialResult r = work();
    later([done = std::move(done), r] { done(r); });
}

void MemoryCredentialStore::answerHeldCalls() {
    auto held = std::move(_held);
    _held.clear();
    for (auto& [work, done] : held) {
        const CredentialResult r = work();
        later([done = std::move(done), r] { done(r); });
    }
}

void MemoryCredentialStore::read(const QString& key, Callback done) {
    _answer(
        [this, key] {
            CredentialResult r;
            // A missing key is a success without a value; only unavailability leaves ok false.
            r.ok = _available;
            if (!_available) {
                r.error = QStringLiteral("credential store unavailable");
            } else if (_values.contains(key)) {
                r.value = _values.value(key);
            }
            return r;
        },
        std::move(done));
}

void MemoryCredentialStore::write(const QString& key, const QString& value, Callback done) {
    _answer(
        [this, key, value] {
            CredentialResult r;
            r.ok = _available;
            if (_available) {
                _values.insert(key, value);
            } else {
                r.error = QStringLiteral("credential store unavailable");
            }
            return r;
        },
        std::move(done));
}

void MemoryCredentialStore::remove(const QString& key, Callback done) {
    _answer(
        [this, key] {
            CredentialResult r;
            r.ok = _available;
            if (_available) {
                _values.remove(key);
            } else {
                r.error = QStringLiteral("credential store unavailable");
            }
            return r;
        },
        std::move(done));
}

}  // namespace korvane::host
