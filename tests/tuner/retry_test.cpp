/*
 * Drives the retry loop with scripted attempts and checks which were made, what the returned
 * future holds and how long the pauses took. Each test builds a plan whose attempts record their
 * number in a list owned by the test, runs it, waits for the future to finish and compares the
 * list. The list is captured by reference, so it has to outlive the loop.
 */
#include "tuner/retry.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <stdexcept>

using namespace korvane;
using namespace std::chrono_literals;

namespace {

template <class T>
Future<T> settle(Future<T> f) {
    EXPECT_TRUE(test::waitUntil([&] { return f.isFinished(); }));
    return f;
}

// Attempt n fails until `succeedAt` (0: never), answering n when it succeeds.
RetryPlan<int> plan(int maxAttempts, int succeedAt, QList<int>& made) {
    // `made` is held by reference while `succeedAt` is copied, so the plan can outlive this call
    // but not the caller's list.
    RetryPlan<int> p;
    p.maxAttempts = maxAttempts;
    p.attempt = [&made, succeedAt](int n) {
        made.append(n);
        if (n == succeedAt) return makeReadyFuture(n);
        return makeFailedFuture<int>(
            std::make_exception_ptr(std::runtime_error("attempt " + std::to_string(n))));
    };
    return p;
}

std::string errorText(const Future<int>& f) {
    try {
        // Needs a future that holds an error; an exception not derived from std::exception would
        // pass through to the test.
        std::rethrow_exception(f.error());
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(Retry, StopsAtTheFirstSuccessOrAfterTheLastAttempt) {
    struct Case {
        int maxAttempts, succeedAt;
        QList<int> made;
        int value;          // 0: failed
        std::string error;  // the last attempt's
    };
    for (const Case& c : std::vector<Case>{{3, 1, {1}, 1, ""},
                                           {3, 3, {1, 2, 3}, 3, ""},
                                           {3, 0, {1, 2, 3}, 0, "attempt 3"},
                                           {1, 2, {1}, 0, "attempt 1"}}) {
        // The last case would succeed at attempt 2 but may make only one, so it ends with "attempt
        // 1".
        QList<int> made;
        const Future<int> f = settle(retry(plan(c.maxAttempts, c.succeedAt, made)));
        EXPECT_EQ(made, c.made);
        if (c.value) {
            EXPECT_EQ(f.value(), c.value);
        } else {
            ASSERT_TRUE(f.hasError());
            EXPECT_EQ(errorText(f), c.error);
        }
    }
}

TEST(Retry, AFinalOutcomeAndAnEndBetweenAttemptsStopTheLoop) {
    QList<int> made;
    RetryPlan<int> p = plan(5, 0, made);
    p.isFinal = [](const Future<int>&, int n) {
        return n == 2;
    };  // e.g. a refusal not worth repeating
    EXPECT_TRUE(settle(retry(p)).hasError());
    EXPECT_EQ(made, (QList<int>{1, 2}));

    made.clear();
    RetryPlan<int> q = plan(5, 0, made);
    QList<int> asked;
    q.beforeNext = [&asked](const Future<int>&, int next) {
        asked.append(next);
        // True for 2, false for 3: the third attempt is asked about but not made, and the error
        // stays that of attempt 2.
        return makeReadyFuture(next < 3);  // the health check fails before the third
    };
    EXPECT_EQ(errorText(settle(retry(q))), "attempt 2");
    EXPECT_EQ(made, (QList<int>{1, 2}));
    EXPECT_EQ(asked, (QList<int>{2, 3}));
}

TEST(Retry, PausesBetweenAttemptsAndEndsWhenItsContextGoes) {
    QList<int> made;
    RetryPlan<int> p = plan(3, 3, made);
    p.delay = 60ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(settle(retry(p)).value(), 3);
    // Three attempts have two pauses between them: 2 x 60 ms = 120 ms.
    EXPECT_GE(clock.elapsed(), 120);

    made.clear();
    auto context = std::make_unique<QObject>();
    RetryPlan<int> q = plan(3, 3, made);
    q.delay = 50ms;
    q.context = context.get();
    const Future<int> f = retry(q);
    context.reset();  // the screen that asked is gone before the second attempt
    settle(f);
    EXPECT_EQ(made, (QList<int>{1}));
    EXPECT_THROW(f.result(), FutureCancelled);
}
