/*
 * Fetches recording thumbnails from the tuner over gRPC streams and stores them as base64 text in
 * the recordings list. receive queues an id and schedules a pool task; the task takes the oldest
 * queued request, opens a stream and retries after a timeout. start has to supply the tuner's
 * address and the pool first. A generation number, raised by start, cancel and dispose, marks
 * earlier runs as stale, so their late replies are dropped. The lists are shared by all runs and
 * rely on everything running on one event loop.
 */
#include "store/recordings/video_item_thumbnail.h"

#include "core/logger.h"
#include "core/providers.h"
#include "store/store_providers.h"
#include "tuner/grpc_request.h"
#include "tuner/retry.h"

#include <QByteArray>
#include <QPointer>

#include <chrono>
#include <utility>

namespace korvane::store {

using namespace dovur::v1;

namespace {
const QString kCategory = QStringLiteral("video_item_thumb");
constexpr int kPoolLimit = 5;
constexpr int kMaxAttempts = 3;
constexpr std::chrono::milliseconds kCallTimeout{10'000};

// 200 ms doubled with every attempt made, and up to 150 ms of jitter.
std::chrono::milliseconds pauseAfter(int attempt) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The attempt count must be at least 1, or the shift would be negative. Attempt 1 gives 200 to
    // 349 ms, attempt 2 gives 400 to 549 ms.
    return std::chrono::milliseconds(200 * (1 << (attempt - 1)) + static_cast<int>(micros % 150));
}
}  // namespace

// What one request keeps across its attempts. Callbacks share it by pointer, so it can outlive the
// receiver.
struct RunState {
    qint64 generation = 0;
    // Finds this run's entries in the lists, even when the same id is requested again later.
    qint64 serial = 0;
    qint64 id = 0;
    int count = 1;
    int attempt = 0;
    bool timedOut = false;
    std::optional<DOVURClient> client;
    // Resolved on success, failure and cancel alike, so a waiter learns that the run ended, not
    // that a thumbnail came.
    Promise<void> done;
};

VideoItemThumbnailReceiver::VideoItemThumbnailReceiver(ProviderScope& scope) : _scope(scope) {}

VideoItemThumbnailReceiver::~VideoItemThumbnailReceiver() {
    // Comes first because QPointer guards are still set while this body runs; the raised
    // generation is what makes remaining callbacks stale.
    dispose();
    if (_pool) _pool->close();
    for (auto& a : _activeStreams) a.stream.cancel();
}

void VideoItemThumbnailReceiver::start(const QString& tunerUrl, int grpcPort) {
    // Lifts a cancel but not a dispose, which is final for receive.
    _isCancelled = false;
    ++_generation;
    _tunerUrl = tunerUrl;
    _grpcPort = grpcPort;
    if (_pool) _pool->close();
    _pool = std::make_unique<TaskPool>(kPoolLimit);
}

// The future follows a pool task, not this id. With 7 waiting, a second receive(7) adds no entry
// but still schedules a task, which takes whatever is first in the queue or completes at once when
// it is empty.
Future<void> VideoItemThumbnailReceiver::receive(qint64 contentId) {
    if (_isCancelled || _isDisposed) return makeReadyFuture();
    _enqueue(contentId);
    if (!_pool) return makeReadyFuture();
    QPointer<VideoItemThumbnailReceiver> self(this);
    return _pool->schedule([self]() -> Future<void> {
        if (!self) return makeReadyFuture();
        return self->_processRequest();
    });
}

// All list changes run on the event loop without a wait in between, so each is atomic
// against every other run; that is all the mutual exclusion the lists need.
void VideoItemThumbnailReceiver::_enqueue(qint64 id) {
    if (_isCancelled) return;
    for (const auto& r : _inFlight)
        if (r.id == id) return;
    for (auto& r : _pending) {
        if (r.id != id) continue;
        r.count = 1;  // replaces a request of another count in place
        return;
    }
    _pending.push_back({id, 1});
}

std::optional<VideoItemThumbnailReceiver::Request> VideoItemThumbnailReceiver::_dequeue() {
    if (_pending.isEmpty()) return std::nullopt;
    return _pending.takeFirst();
}

Future<void> VideoItemThumbnailReceiver::_processRequest() {
    // Checked again because a cancel may have come between scheduling and running.
    if (_isCancelled || !_tunerUrl || !_grpcPort) return makeReadyFuture();
    const auto request = _dequeue();
    if (!request || _isCancelled) return makeReadyFuture();
    auto run = std::make_shared<RunState>();
    run->generation = _generation;
    run->serial = ++_nextSerial;
    // Follows the dequeue without a wait, so an id is found in one list or the other and a
    // repeated receive is not queued twice.
    _inFlight.push_back({request->id, request->count, run->serial});
    run->id = request->id;
    run->count = request->count;
    run->client = getClientWithPort(*_tunerUrl, *_grpcPort, QStringLiteral("contents"));

    QPointer<VideoItemThumbnailReceiver> self(this);
    RetryPlan<void> plan;
    plan.maxAttempts = kMaxAttempts;
    // With the receiver gone, the ready future counts as a success and ends the retries.
    plan.attempt = [self, run](int) { return self ? self->_attempt(run) : makeReadyFuture(); };
    // Only a passed deadline is worth another attempt, and a run of a passed generation
    // (cancelled, another tuner, disposed) tries no more.
    plan.isFinal = [self, run](const Future<void>& outcome, int) {
        return outcome.hasValue() || !run->timedOut || !self || !self->_current(run->generation);
    };
    // The pause's timer belongs to the receiver: one destroyed meanwhile makes no more attempts.
    plan.beforeNext = [self, run](const Future<void>&, int) -> Future<bool> {
        if (!self) return makeReadyFuture(false);
        // The generation is compared after the pause, since a cancel or a new start may have
        // happened during it.
        return delayFuture(pauseAfter(run->attempt), self).then([self, run] {
            return self && self->_current(run->generation);
        });
    };
    // Both outcomes end here; a stream error was already logged in _attempt.
    retry(std::move(plan)).subscribe([self, run](const Future<void>&) {
        if (self)
            self->_finishRun(run);
        else
            run->done.resolve();
    });
    return run->done.future();
}

Future<void> VideoItemThumbnailReceiver::_attempt(const std::shared_ptr<RunState>& run) {
    ++run->attempt;
    CdsGetVideoItemThumbnailRequest req;
    req.set_contentidbegin(static_cast<std::uint32_t>(run->id));
    req.set_maxnum(run->count);
    Stream stream = run->client->funcCdsGetVideoItemThumbnailStream(
        req, CallOptions::withTimeout(kCallTimeout));
    // Kept together with its run so that cancel can stop the stream and also resolve the run's
    // promise.
    _activeStreams.push_back({run->serial, stream, run});

    QPointer<VideoItemThumbnailReceiver> self(this);
    Promise<void> ended;
    // The common end of a stream, for success and error. It drops the run's entry before settling
    // the future, so a following attempt finds no old entry under the same serial.
    auto settle = [self, run, ended](const std::exception_ptr& error) {
        if (self) {
            for (qsizetype i = 0; i < self->_activeStreams.size(); ++i) {
                if (self->_activeStreams[i].serial != run->serial) continue;
                self->_activeStreams[i].stream.cancel();
                self->_activeStreams.removeAt(i);
                break;
            }
        }
        if (error)
            ended.reject(error);
        else
            ended.resolve();
    };
    stream
        .onMessage([self, run](const CdsGetVideoItemThumbnailResponse& item) {
            // Each message is stored as it arrives, so thumbnails received before a timeout stay.
            if (self) self->_write(run->generation, item);
        })
        .onDone([settle] { settle(nullptr); })
        .onError([run, settle](const GrpcError& error) {
            Logger::e(error.text(), kCategory);
            // Set before settle, because the rejection leads to isFinal, which reads the flag.
            if (error.code() == grpc::StatusCode::DEADLINE_EXCEEDED) run->timedOut = true;
            settle(std::make_exception_ptr(error));
        });
    return ended.future();
}

// The entry goes before the promise resolves, so a waiter that asks for the same id again is not
// turned away as a duplicate. After a cancel the list may be empty already, which does no harm.
void VideoItemThumbnailReceiver::_finishRun(const std::shared_ptr<RunState>& run) {
    for (qsizetype i = 0; i < _inFlight.size(); ++i) {
        if (_inFlight[i].serial != run->serial) continue;
        _inFlight.removeAt(i);
        break;
    }
    run->done.resolve();
}

void VideoItemThumbnailReceiver::_write(qint64 generation,
                                        const CdsGetVideoItemThumbnailResponse& item) {
    if (!_current(generation)) return;
    auto& list = _scope.read(contentListProvider);
    const QVariantMap* found = list.entryWithKey(QVariant::fromValue(qint64(item.contentid())));
    // The recording may have left the list while its thumbnail was on the way.
    if (!found) return;
    QVariantMap map = *found;
    const QByteArray bytes(item.thumbnail().data(),
                           static_cast<qsizetype>(item.thumbnail().size()));
    // Base64 is plain ASCII, so Latin-1 loses nothing; it grows the data by a third, 30000 bytes
    // becoming 40000 characters.
    map.insert(QStringLiteral("thumbnail_base64"), QString::fromLatin1(bytes.toBase64()));
    list.updateEntry(map);
}

Future<void> VideoItemThumbnailReceiver::cancel() {
    // Flag and generation change before anything is closed, so code set off by the steps below
    // already sees the cancel.
    _isCancelled = true;
    ++_generation;
    if (_pool) {
        _pool->close();
        _pool.reset();
    }
    _pending.clear();
    _inFlight.clear();
    // A cancelled stream calls no handler any more, so its run ends here.
    const auto active = std::exchange(_activeStreams, {});
    // The list was emptied beforehand, so code run by a resolved promise cannot disturb this loop.
    // A run pausing between attempts has no stream here; it ends when its pause finds the
    // generation changed.
    for (auto a : active) {
        a.stream.cancel();
        a.run->done.resolve();
    }
    _tunerUrl.reset();
    _grpcPort.reset();
    return makeReadyFuture();
}

// Only marks the receiver. Open streams go on until cancel or the destructor stops them, but their
// replies are no longer written.
void VideoItemThumbnailReceiver::dispose() {
    _isDisposed = true;
    ++_generation;
}

}  // namespace korvane::store
