#pragma once

// The try-and-check loop shared by the channel and content loaders, on the tuner layer's
// one retry loop: a call is made at most a few times; after a failed try the loop stops at
// once when the caller's screen is gone or the app is inactive, and otherwise makes the next
// try only after a health check of the tuner succeeded.

#include "core/future.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_request.h"
#include "tuner/retry.h"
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

inline bool tunerConnected(const StateReaderPtr& ref) {
    return ref && !ref->connectedDevices().isEmpty();
}

// At most two health checks, each only while a tuner is connected; the first success ends
// them. True when one succeeded.
inline Future<bool> checkHealthBetweenTries(const StateReaderPtr& ref, const DOVURClient& client) {
    RetryPlan<bool> checks;
    checks.maxAttempts = 2;
    checks.attempt = [ref, client](int) {
        return tunerConnected(ref) ? callHealthCheck(client, kHealthCheckWait)
                                   : makeReadyFuture(false);
    };
    checks.isFinal = [](const Future<bool>& f, int) { return f.hasValue() && f.value(); };
    checks.beforeNext = [ref](const Future<bool>&, int) {
        return makeReadyFuture(tunerConnected(ref));
    };
    return retry(std::move(checks)).onError([](std::exception_ptr) { return false; });
}

// Never fails: how the tries went is in the outcome.
template <class Reply>
Future<TryOutcome<Reply>> runTries(TryPlan<Reply> plan) {
    struct Run {
        TryPlan<Reply> plan;
        TryOutcome<Reply> outcome;
    };
    auto run = std::make_shared<Run>(Run{std::move(plan), {}});

    RetryPlan<Reply> tries;
    // The health checks after the last try still run (the outcome reports them), so the
    // loop ends in `beforeNext` once the tries are used up, never at its own limit.
    tries.maxAttempts = run->plan.maxTries + 1;
    tries.attempt = [run](int) {
        ++run->outcome.tries;
        return run->plan.call(run->plan.client).then([run](const Reply& reply) {
            if (run->plan.accept && !run->plan.accept(reply))
                throw RejectedReply("the tuner rejected the call");
            return reply;
        });
    };
    tries.beforeNext = [run](const Future<Reply>& failed, int) -> Future<bool> {
        const std::exception_ptr error = failed.error();
        run->outcome.lastError = error;
        if (run->plan.onFailure) run->plan.onFailure(error, run->outcome.tries);
        const StateReader* r = run->plan.ref.get();
        if (!r || !r->isMounted() || !r->isAppActive()) {
            run->outcome.abandoned = true;
            return makeReadyFuture(false);
        }
        Future<void> renewed = makeReadyFuture();
        if (run->plan.renew) {
            renewed = run->plan.renew(error)
                          .then([run](const std::optional<DOVURClient>& client) {
                              if (client) run->plan.client = *client;
                          })
                          .onError([](std::exception_ptr) {});
        }
        return renewed
            .then([run] { return checkHealthBetweenTries(run->plan.ref, run->plan.client); })
            .then([run](bool healthy) {
                run->outcome.lastHealthy = healthy;
                return healthy && run->outcome.tries < run->plan.maxTries;
            });
    };
    return retry(std::move(tries))
        .then([run](const Reply& reply) {
            run->outcome.reply = reply;
            return run->outcome;
        })
        .onError([run](std::exception_ptr) { return run->outcome; });
}

}  // namespace korvane::store::detail
