#pragma once

// The try-and-check loop shared by the channel and content loaders: a call is made at most
// a few times; after a failed try the loop stops at once when the caller's screen is gone or
// the app is inactive, and otherwise makes the next try only after a health check of the
// tuner succeeded.

#include "tuner/dovur_client.h"
#include "core/future.h"
#include "tuner/grpc_request.h"
#include "tuner/state_reader.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvane::store::detail {

// A reply that arrived but is not an answer (a non-zero result code).
class RejectedReply : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class Reply>
struct TryOutcome {
    std::optional<Reply> reply;  // the reply of the try that succeeded
    std::exception_ptr lastError;
    bool lastHealthy = false;  // the last series of health checks found the tuner answering
    int tries = 0;
    bool abandoned = false;  // stopped because the screen is gone or the app is inactive
};

template <class Reply>
struct TryPlan {
    StateReaderPtr ref;
    DOVURClient client{nullptr};
    int maxTries = 2;
    std::function<Future<Reply>(const DOVURClient&)> call;
    // Whether a reply counts as an answer; every reply does when empty.
    std::function<bool(const Reply&)> accept;
    // Called after every failed try, before anything else.
    std::function<void(const std::exception_ptr&, int tryNumber)> onFailure;
    // Called before the health checks of a failed try; may hand back a new client.
    std::function<Future<std::optional<DOVURClient>>(const std::exception_ptr&)> renew;
};

template <class Reply>
class TryRun : public std::enable_shared_from_this<TryRun<Reply>> {
public:
    explicit TryRun(TryPlan<Reply> plan) : _plan(std::move(plan)) {}

    Future<TryOutcome<Reply>> start() {
        _next();
        return _promise.future();
    }

private:
    void _next() {
        auto self = this->shared_from_this();
        ++_outcome.tries;
        _plan.call(_plan.client).subscribe([self](const Future<Reply>& f) {
            if (f.hasValue() && (!self->_plan.accept || self->_plan.accept(f.value()))) {
                self->_outcome.reply = f.value();
                self->_promise.resolve(self->_outcome);
                return;
            }
            std::exception_ptr error = f.hasError()
                                           ? f.error()
                                           : std::make_exception_ptr(RejectedReply("the tuner rejected the call"));
            self->_failed(error);
        });
    }

    void _failed(const std::exception_ptr& error) {
        _outcome.lastError = error;
        if (_plan.onFailure) _plan.onFailure(error, _outcome.tries);
        const StateReader* r = _plan.ref.get();
        if (!r || !r->isMounted() || !r->isAppActive()) {
            _outcome.abandoned = true;
            _promise.resolve(_outcome);
            return;
        }
        auto self = this->shared_from_this();
        if (_plan.renew) {
            _plan.renew(error).subscribe([self](const Future<std::optional<DOVURClient>>& f) {
                if (f.hasValue() && f.value()) self->_plan.client = *f.value();
                self->_healthCheck(0);
            });
        } else {
            _healthCheck(0);
        }
    }

    // At most two checks, each only while a tuner is connected; the first success ends them.
    void _healthCheck(int done) {
        const StateReader* r = _plan.ref.get();
        if (done >= 2 || !r || r->connectedDevices().isEmpty()) {
            _afterChecks(false);
            return;
        }
        auto self = this->shared_from_this();
        callHealthCheck(_plan.client, kHealthCheckWait).subscribe([self, done](const Future<bool>& f) {
            if (f.hasValue() && f.value()) self->_afterChecks(true);
            else self->_healthCheck(done + 1);
        });
    }

    void _afterChecks(bool healthy) {
        _outcome.lastHealthy = healthy;
        if (healthy && _outcome.tries < _plan.maxTries) {
            _next();
            return;
        }
        _promise.resolve(_outcome);
    }

    TryPlan<Reply> _plan;
    TryOutcome<Reply> _outcome;
    Promise<TryOutcome<Reply>> _promise;
};

template <class Reply>
Future<TryOutcome<Reply>> runTries(TryPlan<Reply> plan) {
    return std::make_shared<TryRun<Reply>>(std::move(plan))->start();
}

}  // namespace korvane::store::detail
