// Tuner calls against the simulated tuner (run as its own process, so that the figures
// are the client's alone):
//   1. one unary call at a time through the request wrapper (pool, stub, futures, the hop
//      to the event loop, the default-reply guard) beside the raw generated stub with the
//      same call; the ratio is the wrapper's overhead, quoted with the load average;
//   2. 1,000 concurrent wrapper calls through one pooled channel, beside 1,000 concurrent
//      raw calls: throughput and the growth of the peak resident memory.

#include "dovur/v1/dovur.grpc.pb.h"
#include "tuner/grpc_client_manager_pool.h"
#include "tuner/grpc_request.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace korvane;

namespace {

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty()
               ? 0.0
               : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One raw call with the generated stub's callback API, waited for on this thread by
// spinning (as the wrapper's caller spins the event loop), so neither pays a thread wake-up.
double rawCallUs(dovur::v1::DOVUR::Stub& stub) {
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    dovur::v1::XKrcGetDeviceInfoRequest req;
    dovur::v1::XKrcGetDeviceInfo resp;
    std::atomic<bool> done{false};
    QElapsedTimer t;
    t.start();
    stub.async()->FuncXKrcGetDeviceInfo(&ctx, &req, &resp, [&](grpc::Status) { done = true; });
    while (!done) {
    }
    return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}

// The one-minute load average: the machine may be shared, and the ratio is only as good as
// the quiet it was measured in.
double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

template <class T>
void spinUntil(const Future<T>& f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The raw stub whose answer is handed to the event loop, as every answer the app uses must
// be: what no wrapper can save, the second baseline.
double rawOnLoopCallUs(dovur::v1::DOVUR::Stub& stub) {
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    dovur::v1::XKrcGetDeviceInfoRequest req;
    dovur::v1::XKrcGetDeviceInfo resp;
    bool done = false;
    QElapsedTimer t;
    t.start();
    stub.async()->FuncXKrcGetDeviceInfo(&ctx, &req, &resp,
                                        [&](grpc::Status) { postToLoop([&] { done = true; }); });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}

// The client stub alone (a generic stub, its own encoding and decoding, the hop, the
// future), without the wrapper's pool lookup and default-reply guard.
double clientCallUs(const DOVURClient& client) {
    QElapsedTimer t;
    t.start();
    auto f = client.funcXKrcGetDeviceInfo(dovur::v1::XKrcGetDeviceInfoRequest(),
                                          CallOptions::withTimeout(std::chrono::seconds(5)));
    spinUntil(f);
    return static_cast<double>(t.nsecsElapsed()) / 1000.0;
}

double wrapperCallUs(const QString& address, const StateReaderPtr& ref) {
    QElapsedTimer t;
    t.start();
    auto f = callXKrcGetDeviceInfo(address, ref, UiContext());
    spinUntil(f);
    const double us = static_cast<double>(t.nsecsElapsed()) / 1000.0;
    if (f.value().resultcode() != 0) std::fprintf(stderr, "wrapper call failed\n");
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QProcess sim;
    sim.start(QStringLiteral(KORVANE_SIM_BINARY),
              {QStringLiteral("--ports"), QStringLiteral("0,0,0,0,0")});
    if (!sim.waitForStarted() || !sim.waitForReadyRead(15000)) {
        std::fprintf(stderr, "the simulated tuner did not start\n");
        return 1;
    }
    const QJsonObject ready = QJsonDocument::fromJson(sim.readLine()).object();
    const int port = ready[QStringLiteral("general")].toInt();
    auto reader = std::make_shared<BasicStateReader>();
    GrpcPorts ports = reader->grpcPorts();
    ports.general = port;
    reader->setGrpcPorts(ports);
    const QString address = QStringLiteral("http://127.0.0.1:8000");

    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(port),
                                       grpc::InsecureChannelCredentials());
    dovur::v1::DOVUR::Stub stub(channel);

    // Warm both paths up (connections, allocations, caches).
    const DOVURClient client = getClient(address, reader);
    // The raw stub over the pool's own channel, its answer handed to the loop: what the
    // channel's arguments cost apart from the client stub's code.
    dovur::v1::DOVUR::Stub pooledStub(client.channel()->channel());
    for (int i = 0; i < 200; ++i) {
        rawCallUs(stub);
        rawOnLoopCallUs(stub);
        rawOnLoopCallUs(pooledStub);
        clientCallUs(client);
        wrapperCallUs(address, reader);
    }

    std::vector<double> raw, rawOnLoop, pooledOnLoop, clientOnly, wrapped;
    constexpr int kRounds = 10, kPerRound = 300;
    const double loadBefore = loadAverage();
    // One call of each kind in turn, in a new order each round: a shared machine's load
    // changes by the second, and each kind meets the same changes. The order is shuffled
    // (with a fixed seed) rather than rotated, so that no kind always follows the same other
    // kind: what a call leaves behind on gRPC's threads (its teardown) lands on whichever
    // call comes next.
    std::mt19937 shuffler(58);
    std::array<int, 5> order{0, 1, 2, 3, 4};
    for (int i = 0; i < kRounds * kPerRound; ++i) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const int kind : order) {
            switch (kind) {
                case 0:
                    raw.push_back(rawCallUs(stub));
                    break;
                case 1:
                    rawOnLoop.push_back(rawOnLoopCallUs(stub));
                    break;
                case 4:
                    pooledOnLoop.push_back(rawOnLoopCallUs(pooledStub));
                    break;
                case 2:
                    clientOnly.push_back(clientCallUs(client));
                    break;
                default:
                    wrapped.push_back(wrapperCallUs(address, reader));
                    break;
            }
        }
    }
    const double rawMedian = median(raw), wrappedMedian = median(wrapped);
    std::printf(
        "unary call (FuncXKrcGetDeviceInfo), %d calls each, interleaved call by call in shuffled "
        "order\n",
        kRounds * kPerRound);
    std::printf("  raw generated stub:  median %7.1f us   p90 %7.1f us\n", rawMedian,
                percentile(raw, 0.9));
    std::printf("  raw stub, answer handed to the loop:  median %7.1f us   p90 %7.1f us\n",
                median(rawOnLoop), percentile(rawOnLoop, 0.9));
    std::printf(
        "  raw stub on the pool's channel, answer handed to the loop:  median %7.1f us   "
        "p90 %7.1f us\n",
        median(pooledOnLoop), percentile(pooledOnLoop, 0.9));
    std::printf("  client stub alone:   median %7.1f us   p90 %7.1f us\n", median(clientOnly),
                percentile(clientOnly, 0.9));
    std::printf("  request wrapper:     median %7.1f us   p90 %7.1f us\n", wrappedMedian,
                percentile(wrapped, 0.9));
    std::printf("  overhead ratio wrapper / raw: %.3f   (load average %.1f before, %.1f after)\n",
                rawMedian > 0 ? wrappedMedian / rawMedian : 0.0, loadBefore, loadAverage());
    std::printf("  ratio wrapper / raw with its answer handed to the loop: %.3f\n",
                median(rawOnLoop) > 0 ? wrappedMedian / median(rawOnLoop) : 0.0);
    std::printf("  ratio client stub / raw on the pool's channel, answer on the loop: %.3f\n",
                median(pooledOnLoop) > 0 ? median(clientOnly) / median(pooledOnLoop) : 0.0);

    // Where the wrapper's time goes, each piece alone (median of 3,000): finding the pooled
    // client for the address (remembered by the pool, and the full lookup the pool does for
    // a new address), one hop from another thread to the event loop (as the reply's), one
    // continuation of a settled future (posted: what the default-reply guard cost before),
    // and the same continuation when the reply's hop settles the future in its own turn
    // (what the guard costs now).
    {
        std::vector<double> client, lookup, hop, continuation, inTurn;
        for (int i = 0; i < kRounds * kPerRound; ++i) {
            QElapsedTimer t;
            t.start();
            const DOVURClient c = getClient(address, reader);
            client.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
            (void)c;

            t.restart();
            const auto m = GrpcClientManagerPool::instance().getOrCreateManager(
                GrpcClientManagerPool::hostOfAddress(address), reader->grpcPorts().general,
                QStringLiteral("default"));
            lookup.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
            (void)m;

            {
                // From just before the other thread posts to the moment the loop runs it.
                std::atomic<bool> arrived{false};
                std::atomic<qint64> postedAt{0};
                std::thread poster([&] {
                    postedAt = QDateTime::currentMSecsSinceEpoch();  // keeps the thread warm
                    const auto at = std::chrono::steady_clock::now();
                    postedAt =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch())
                            .count();
                    postToLoop([&] { arrived = true; });
                });
                while (!arrived) QCoreApplication::processEvents(QEventLoop::AllEvents);
                const auto ran = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
                poster.join();
                hop.push_back(static_cast<double>(ran - postedAt) / 1000.0);
            }

            Promise<int> p;
            QElapsedTimer k;
            k.start();
            auto next = p.future().onError([](std::exception_ptr) { return 0; });
            p.resolve(1);
            spinUntil(next);
            continuation.push_back(static_cast<double>(k.nsecsElapsed()) / 1000.0);

            // From the posted settle to the guard's result: the post itself is timed in the
            // hop above, so only what follows it counts here.
            Promise<int> q;
            auto guarded = q.future().onError([](std::exception_ptr) { return 0; });
            QElapsedTimer g;
            postToLoop([&] {
                g.start();
                q.resolveInThisTurn(1);
            });
            spinUntil(guarded);
            inTurn.push_back(static_cast<double>(g.nsecsElapsed()) / 1000.0);
        }
        std::printf(
            "  pieces: pooled client %.1f us (full lookup %.1f us), thread hop to the loop "
            "%.1f us (from the post), guard's continuation posted %.1f us, in the reply's "
            "turn %.1f us\n",
            median(client), median(lookup), median(hop), median(continuation), median(inTurn));
    }

    constexpr int kConcurrent = 1000;
    // 1,000 wrapper calls in flight at once through the pool.
    const long rssBefore = peakRssKb();
    QElapsedTimer clock;
    clock.start();
    std::vector<Future<dovur::v1::XKrcGetDeviceInfo>> calls;
    calls.reserve(kConcurrent);
    for (int i = 0; i < kConcurrent; ++i)
        calls.push_back(callXKrcGetDeviceInfo(address, reader, UiContext()));
    auto all = whenAllSettled(calls);
    spinUntil(all);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    int failed = 0;
    for (const auto& c : calls) failed += c.value().resultcode() != 0;
    const long rssAfter = peakRssKb();

    // Baseline: 1,000 raw calls in flight at once on one channel (after the wrappers, so
    // that their peak memory is measured from the quieter start).
    const long rssBeforeRaw = peakRssKb();
    QElapsedTimer rawClock;
    rawClock.start();
    {
        struct Call {
            grpc::ClientContext ctx;
            dovur::v1::XKrcGetDeviceInfoRequest req;
            dovur::v1::XKrcGetDeviceInfo resp;
        };
        std::vector<std::unique_ptr<Call>> calls(kConcurrent);
        std::atomic<int> left{kConcurrent};
        std::mutex m;
        std::condition_variable cv;
        for (auto& c : calls) {
            c = std::make_unique<Call>();
            c->ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
            stub.async()->FuncXKrcGetDeviceInfo(&c->ctx, &c->req, &c->resp, [&](grpc::Status) {
                if (--left == 0) {
                    std::lock_guard lock(m);
                    cv.notify_one();
                }
            });
        }
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return left == 0; });
    }
    const double rawSeconds = static_cast<double>(rawClock.nsecsElapsed()) / 1e9;
    const long rssAfterRaw = peakRssKb();

    std::printf("\n%d concurrent calls on one channel\n", kConcurrent);
    std::printf(
        "  request wrappers:    %6.3f s  %8.0f calls/s  peak RSS %ld -> %ld KiB (+%ld)  failed "
        "%d\n",
        seconds, kConcurrent / seconds, rssBefore, rssAfter, rssAfter - rssBefore, failed);
    std::printf("  raw generated stub:  %6.3f s  %8.0f calls/s  peak RSS %ld -> %ld KiB\n",
                rawSeconds, kConcurrent / rawSeconds, rssBeforeRaw, rssAfterRaw);
    std::printf("  throughput ratio wrapper / raw: %.2f\n",
                rawSeconds > 0 ? rawSeconds / seconds : 0.0);

    bool down = false;
    GrpcClientManagerPool::instance().shutdownAll().subscribe(
        [&](const Future<void>&) { down = true; });
    while (!down) QCoreApplication::processEvents(QEventLoop::AllEvents);
    sim.terminate();
    sim.waitForFinished(5000);
    return failed == 0 ? 0 : 1;
}
