// Futures on the event loop and the three helpers built on them: the task pool, the
// semaphore and the dynamic task waiter.

#include "core/future.h"
#include "tuner/dynamic_task_waiter.h"
#include "tuner/simple_semaphore.h"
#include "tuner/task_pool.h"
#include "tuner_test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace korvane;
using korvane::test::await;
using korvane::test::awaitVoid;
using korvane::test::settle;
using korvane::test::waitUntil;

namespace {

TEST(FutureTest, ContinuationsRunLaterOnTheLoopInOrder) {
    std::vector<int> order;
    Promise<int> p;
    Future<int> doubled = p.future().then([&](int v) {
        order.push_back(2);
        return v * 2;
    });
    p.resolve(21);
    order.push_back(1);  // the continuation has not run inside resolve
    EXPECT_EQ(await(doubled), 42);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Attached to a finished future: still later, never inline.
    bool ran = false;
    auto later = makeReadyFuture(5).then([&](int) { ran = true; });
    EXPECT_FALSE(ran);
    awaitVoid(later);
    EXPECT_TRUE(ran);
}

TEST(FutureTest, ErrorsPassThroughThenAndAreRecoveredByOnError) {
    Promise<int> p;
    bool thenRan = false;
    auto chain = p.future()
                     .then([&](int v) {
                         thenRan = true;
                         return v;
                     })
                     .onError([](std::exception_ptr e) {
                         try {
                             std::rethrow_exception(e);
                         } catch (const std::runtime_error& x) {
                             return static_cast<int>(std::string(x.what()).size());
                         }
                     });
    p.rejectWith(std::runtime_error("four"));
    EXPECT_EQ(await(chain), 4);
    EXPECT_FALSE(thenRan);

    // What a continuation throws becomes the error; a returned future is flattened.
    auto thrown = makeReadyFuture(1).then([](int) -> int { throw std::logic_error("no"); });
    ASSERT_TRUE(settle(thrown));
    EXPECT_TRUE(thrown.hasError());
    auto flat = makeReadyFuture(2).then([](int v) { return makeReadyFuture(v + 1); });
    EXPECT_EQ(await(flat), 3);
}

TEST(FutureTest, AGuardedContinuationIsSkippedOnceItsReceiverIsGone) {
    auto* receiver = new QObject;
    Promise<int> p;
    bool ran = false;
    auto f = p.future().then(receiver, [&](int) { ran = true; });
    delete receiver;
    p.resolve(1);
    ASSERT_TRUE(settle(f));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(f.hasError());
}

// How each way of settling orders the continuations, when the settle is the work of a
// posted function (as the stub's reply hand-over is): two continuations waiting on the
// promise, one chained above the first, and one attached right after the settle.
TEST(FutureTest, ASettleInThisTurnRunsOnlyTheFirstWaitingContinuationInPlace) {
    enum class How { resolve, reject, resolveInThisTurn, rejectInThisTurn };
    struct Case {
        const char* name;
        How how;
        std::vector<std::string> order;
    };
    const std::vector<std::string> plain{"settled", "attached", "first",
                                         "second",  "late",     "above first"};
    // The first runs in place; the second was posted before it ran, so it still comes
    // before what the first settles; what is attached later is posted as always.
    const std::vector<std::string> inPlace{"first",  "settled",     "attached",
                                           "second", "above first", "late"};
    const std::vector<Case> cases{
        {"resolve", How::resolve, plain},
        {"reject", How::reject, plain},
        {"resolveInThisTurn", How::resolveInThisTurn, inPlace},
        {"rejectInThisTurn", How::rejectInThisTurn, inPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        auto note = [&order](const char* what) {
            return [&order, what] { order.push_back(what); };
        };
        Promise<int> p;
        Future<int> first = p.future().finally(note("first"));
        Future<int> second = p.future().finally(note("second"));
        Future<int> above = first.finally(note("above first"));
        Future<int> late;
        postToLoop([&] {
            const auto error = std::make_exception_ptr(std::runtime_error("failed"));
            switch (c.how) {
                case How::resolve:
                    p.resolve(1);
                    break;
                case How::reject:
                    p.reject(error);
                    break;
                case How::resolveInThisTurn:
                    p.resolveInThisTurn(1);
                    break;
                case How::rejectInThisTurn:
                    p.rejectInThisTurn(error);
                    break;
            }
            order.push_back("settled");
            late = p.future().finally(note("late"));
            order.push_back("attached");
        });
        ASSERT_TRUE(waitUntil([&] { return order.size() == c.order.size(); }));
        EXPECT_EQ(order, c.order);
        // The outcome passes through unchanged either way.
        const bool failed = c.how == How::reject || c.how == How::rejectInThisTurn;
        for (const Future<int>& f : {first, second, above, late}) {
            ASSERT_TRUE(f.isFinished());
            EXPECT_EQ(f.hasError(), failed);
        }
    }
}

TEST(FutureTest, ASettleInThisTurnInsideAContinuationRunningInPlaceIsPosted) {
    std::vector<std::string> order;
    Promise<int> outer, inner, next;
    auto a = outer.future().then([&](int) {
        order.push_back("outer's continuation");
        inner.resolveInThisTurn(2);  // nested: posted, the stack does not deepen
        order.push_back("inner settled");
    });
    auto b = inner.future().then([&](int) { order.push_back("inner's continuation"); });
    auto c = next.future().then([&](int) { order.push_back("next's continuation"); });
    postToLoop([&] { outer.resolveInThisTurn(1); });
    awaitVoid(b);
    // Once the nested run is over, a settle in a later turn runs in place again.
    postToLoop([&] {
        next.resolveInThisTurn(3);
        order.push_back("next settled");
    });
    awaitVoid(c);
    EXPECT_EQ(order, (std::vector<std::string>{"outer's continuation", "inner settled",
                                               "inner's continuation", "next's continuation",
                                               "next settled"}));
    EXPECT_TRUE(a.hasValue());
}

TEST(FutureTest, AContinuationRunInPlaceStillHonoursItsGuard) {
    // Gone before the reply: the continuation does not run and its future is cancelled.
    {
        auto* receiver = new QObject;
        Promise<int> p;
        bool ran = false;
        auto f = p.future().then(receiver, [&](int) { ran = true; });
        delete receiver;
        postToLoop([&] { p.resolveInThisTurn(1); });
        ASSERT_TRUE(settle(f));
        EXPECT_FALSE(ran);
        EXPECT_THROW(f.result(), FutureCancelled);
    }
    // Alive: it runs in place and may use its receiver. A receiver the first continuation
    // destroys is gone for the posted second one.
    {
        auto* receiver = new QObject;
        receiver->setObjectName(QStringLiteral("alive"));
        Promise<int> p;
        QString seen;
        auto f = p.future().then(receiver, [&, receiver](int) {
            seen = receiver->objectName();
            delete receiver;
        });
        bool secondRan = false;
        auto g = p.future().then(receiver, [&](int) { secondRan = true; });
        postToLoop([&] {
            p.resolveInThisTurn(1);
            EXPECT_EQ(seen, QStringLiteral("alive"));  // ran in place
        });
        ASSERT_TRUE(settle(g));
        EXPECT_TRUE(f.hasValue());
        EXPECT_FALSE(secondRan);
        EXPECT_THROW(g.result(), FutureCancelled);
    }
}

TEST(FutureTest, ALongChainOfFinishedFuturesDoesNotDeepenTheStack) {
    Future<int> f = makeReadyFuture(0);
    for (int i = 0; i < 20000; ++i) f = f.then([](int v) { return v + 1; });
    EXPECT_EQ(await(f, std::chrono::seconds(30)), 20000);
}

// A task that finishes when the test says so.
struct Gate {
    std::vector<Promise<void>> open;
    std::vector<int> started;
    TaskPool::Task task(int id) {
        return [this, id] {
            started.push_back(id);
            open.emplace_back();
            return open.back().future();
        };
    }
};

TEST(TaskPoolTest, RunsAtMostTheLimitAndStartsQueuedTasksInOrder) {
    TaskPool pool(2);
    Gate gate;
    std::vector<Future<void>> done;
    for (int i = 1; i <= 5; ++i) done.push_back(pool.schedule(gate.task(i)));
    EXPECT_EQ(gate.started, (std::vector<int>{1, 2}));
    EXPECT_EQ(pool.running(), 2);
    EXPECT_EQ(pool.queued(), 3);
    gate.open[0].resolve();
    ASSERT_TRUE(test::waitUntil([&] { return gate.started.size() == 3; }));
    EXPECT_EQ(gate.started.back(), 3);
    EXPECT_EQ(pool.running(), 2);
    gate.open[1].resolve();
    gate.open[2].resolve();
    ASSERT_TRUE(test::waitUntil([&] { return gate.started.size() == 5; }));
    EXPECT_EQ(gate.started, (std::vector<int>{1, 2, 3, 4, 5}));
    gate.open[3].resolve();
    gate.open[4].resolve();
    awaitVoid(whenAllSettled(done));
    for (const auto& f : done) EXPECT_TRUE(f.hasValue());
    EXPECT_EQ(pool.running(), 0);
}

TEST(TaskPoolTest, AFailingTaskFailsOnlyItsOwnFuture) {
    TaskPool pool(1);
    bool secondRan = false;
    auto first = pool.schedule([]() -> Future<void> { throw std::runtime_error("task failed"); });
    auto second = pool.schedule([&] {
        secondRan = true;
        return makeReadyFuture();
    });
    ASSERT_TRUE(settle(first));
    EXPECT_TRUE(first.hasError());
    awaitVoid(second);
    EXPECT_TRUE(second.hasValue());
    EXPECT_TRUE(secondRan);
}

TEST(TaskPoolTest, CloseDropsTheQueueAndLaterTasks) {
    TaskPool pool(1);
    Gate gate;
    auto running = pool.schedule(gate.task(1));
    auto queued = pool.schedule(gate.task(2));
    pool.close();
    ASSERT_TRUE(settle(queued));
    EXPECT_TRUE(queued.hasValue());
    auto after = pool.schedule(gate.task(3));
    EXPECT_TRUE(after.isFinished());
    gate.open[0].resolve();
    awaitVoid(running);
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(gate.started, (std::vector<int>{1}));
    EXPECT_TRUE(pool.isClosed());
}

TEST(SimpleSemaphoreTest, WaitersAreServedInTheOrderTheyAsked) {
    SimpleSemaphore sem(1);
    std::vector<int> served;
    auto first = sem.acquire();
    EXPECT_TRUE(first.isFinished());
    auto second = sem.acquire().then([&] { served.push_back(2); });
    auto third = sem.acquire().then([&] { served.push_back(3); });
    auto fourth = sem.acquire().then([&] { served.push_back(4); });
    test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(sem.waiting(), 3);
    sem.release();
    awaitVoid(second);
    EXPECT_EQ(served, (std::vector<int>{2}));
    EXPECT_EQ(sem.taken(), 1);
    sem.release();
    sem.release();
    awaitVoid(fourth);
    EXPECT_EQ(served, (std::vector<int>{2, 3, 4}));
    sem.release();
    EXPECT_EQ(sem.taken(), 0);
}

TEST(DynamicTaskWaiterTest, WaitEndsWhenTheLastTaskOfTheBatchFinishes) {
    DynamicTaskWaiter waiter;
    EXPECT_TRUE(waiter.waitAll().isFinished());
    waiter.onTaskStart();
    waiter.onTaskStart();
    auto wait = waiter.waitAll();
    waiter.onTaskFinish();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(wait.isFinished());
    waiter.onTaskStart();  // joins the same batch
    waiter.onTaskFinish();
    EXPECT_FALSE(wait.isFinished());
    waiter.onTaskFinish();
    awaitVoid(wait);
    EXPECT_EQ(waiter.inFlight(), 0);
    // A finish without a start completes and resets.
    waiter.onTaskFinish();
    EXPECT_EQ(waiter.inFlight(), 0);
    EXPECT_TRUE(waiter.waitAll().isFinished());
}

}  // namespace
