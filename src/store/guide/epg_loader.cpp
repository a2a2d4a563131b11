/*
 * Fetches guide events over a server stream, repeats the call when its deadline passes, and hands
 * the result to the caller's callbacks. EpgLoader::fetch creates a run and starts it; the retry
 * plan calls _attemptOnce, which gathers events in _batch, and the final outcome goes through
 * _deliverLater to _end. Completion and cancellation both finish in _end, where _ended lets only
 * the first one through. The run's state has no lock, so stream callbacks, timers and cancel()
 * must share one thread.
 */
#include "store/guide/epg_loader.h"

#include "core/logger.h"
#include "tuner/dovur_client.h"
#include "tuner/grpc_request.h"
#include "tuner/retry.h"

#include <QCoreApplication>
#include <QTimer>

namespace korvane::store {

using namespace dovur::v1;

namespace {

const QString kCategory = QStringLiteral("EPG");

// Rounds the seconds down, because a protobuf Timestamp needs nanos from 0 to 999,999,999 even
// before 1970. For -1 ms the seconds are -1 and the nanos 999,000,000; plain division would give 0
// seconds and negative nanos.
google::protobuf::Timestamp timestampOf(const QDateTime& t) {
    const qint64 ms = t.toMSecsSinceEpoch();
    google::protobuf::Timestamp ts;
    const qint64 seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    ts.set_seconds(seconds);
    ts.set_nanos(static_cast<qint32>((ms - seconds * 1000) * 1000000));
    return ts;
}

// Takes the microseconds within the current second modulo 150, so the result is 0 to 149.
int jitterNow() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return static_cast<int>((us % 1000000) % 150);
}

// One fetch from its first attempt to its callbacks. It must be owned by a shared_ptr, since
// start() and _end() take pointers to themselves.
class EpgFetchRun final : public EpgFetchHandle, public std::enable_shared_from_this<EpgFetchRun> {
  public:
    EpgFetchRun(const EpgFetchRequest& request, EpgFetcher::Callbacks callbacks,
                const EpgLoader::Options& options)
        : _request(request),
          _callbacks(std::move(callbacks)),
          _options(options),
          _purpose(EpgLoader::purposeFor(request.event.krtsid())) {
        _grpcRequest.set_krtsid(request.event.krtsid());
        _grpcRequest.set_wavetype(request.event.wavetype());
        *_grpcRequest.mutable_begin() = timestampOf(request.start);
        *_grpcRequest.mutable_end() = timestampOf(request.end);
    }

    void start() {
        // The plan and the stream callbacks hold the run weakly; a strong pointer in callbacks
        // that the run's own _stream keeps would form a cycle.
        std::weak_ptr<EpgFetchRun> weak = weak_from_this();
        RetryPlan<void> plan;
        plan.maxAttempts = _options.maxAttempts;
        plan.attempt = [weak](int n) {
            auto self = weak.lock();
            // A run that is gone yields a ready future, which isFinal takes as success, so no
            // further attempt is made.
            return self ? self->_attemptOnce(n) : makeReadyFuture();
        };
        // Only a passed deadline is worth another attempt.
        plan.isFinal = [](const Future<void>& outcome, int) {
            return outcome.hasValue() ||
                   grpcStatusOf(outcome.error()) != grpc::StatusCode::DEADLINE_EXCEEDED;
        };
        // Decides whether to go on, and waits first. _attempt still holds the number of the
        // attempt that just failed, which is what backoff expects.
        plan.beforeNext = [weak](const Future<void>&, int) -> Future<bool> {
            auto self = weak.lock();
            if (!self || self->_ended) return makeReadyFuture(false);
            return delayFuture(
                       EpgLoader::backoff(self->_attempt, self->_options.backoffBase, jitterNow()))
                .then([weak] {
                    // Checked again because cancel() may have come during the wait.
                    auto again = weak.lock();
                    return again && !again->_ended;
                });
        };
        retry(std::move(plan)).subscribe([weak](const Future<void>& outcome) {
            auto self = weak.lock();
            if (!self || self->_ended) return;
            std::optional<QString> error;
            // An error does not discard the batch: the events of the last attempt are delivered
            // together with the error text.
            if (outcome.hasError()) error = errorText(outcome.error());
            self->_deliverLater(error);
        });
    }

    void cancel() override {
        if (_ended) return;
        _stream.cancel();
        // Passes no events, so what had arrived is dropped, and finished receives "cancelled". The
        // callbacks run later from the event loop, not inside cancel().
        _end({}, QStringLiteral("cancelled"));
    }

  private:
    // One call of the stream; what an earlier attempt received is replaced by this one's.
    Future<void> _attemptOnce(int n) {
        _attempt = n;
        // Without this, a repeated attempt would deliver the events of the timed-out one a second
        // time.
        _batch.clear();
        const DOVURClient client = getClientWithPort(_request.url, _request.port, _purpose);
        // Each attempt gets the full deadline anew. With the default options, three timeouts take
        // about 180 s, plus waits of 600 to 898 ms in total.
        _stream = client.funcGetVideoEPGInfoProp(_grpcRequest,
                                                 CallOptions::withTimeout(_options.streamDeadline));
        std::weak_ptr<EpgFetchRun> weak = weak_from_this();
        Promise<void> ended;
        _stream.onMessage([weak](GetVideoEPGInfoResponse& reply) {
            // Moved, not copied: a day of a transport stream's guide with its descriptions
            // would otherwise be copied event by event on the loop.
            if (auto self = weak.lock()) {
                for (VideoEPGInfo& e : *reply.mutable_epginfo())
                    self->_batch.push_back(std::move(e));
            }
        });
        _stream.onDone([weak, ended] {
            auto self = weak.lock();
            // After a cancel the promise stays unsettled; _end has already arranged the final
            // callback.
            if (!self || self->_ended) return;
            self->_stream.cancel();
            ended.resolve();
        });
        _stream.onError([weak, ended](const GrpcError& error) {
            auto self = weak.lock();
            if (!self || self->_ended) return;
            self->_stream.cancel();
            const bool timedOut = error.code() == grpc::StatusCode::DEADLINE_EXCEEDED;
            // Logged per attempt, so a fetch that succeeds on its second try still leaves one
            // timeout line.
            Logger::e(self->_failureLine(timedOut ? "timeout" : "fail", error), kCategory);
            ended.rejectWith(error);
        });
        return ended.future();
    }

    QString _failureLine(const char* kind, const GrpcError& error) const {
        return QStringLiteral("[EPG] %1 %2:%3, %4, [%5-%6] [%7] cause:[%8]")
            .arg(QString::fromLatin1(kind), _request.url, QString::number(_request.port), _purpose,
                 _request.start.toString(Qt::ISODate), _request.end.toString(Qt::ISODate),
                 QString::number(_attempt), error.text());
    }

    // Hands over what the attempt received, once back on the event loop.
    void _deliverLater(std::optional<QString> error) {
        // If cancel() runs before this timer fires, _end finds _ended set and the outcome given
        // here is ignored.
        std::weak_ptr<EpgFetchRun> weak = weak_from_this();
        QTimer::singleShot(0, QCoreApplication::instance(), [weak, error] {
            if (auto self = weak.lock()) self->_end(std::move(self->_batch), error);
        });
    }

    // The single exit of a run. Events come first and are skipped when empty; finished follows in
    // the same turn, with the error or without one.
    void _end(std::vector<VideoEPGInfo> events, std::optional<QString> error) {
        if (_ended) return;
        _ended = true;
        // The callbacks may outlive this run; they are moved out before calling them.
        auto callbacks = std::move(_callbacks);
        // Held by the timer's lambda, so the run lives until its callbacks have returned.
        auto self = shared_from_this();
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [self, callbacks, events = std::move(events), error]() mutable {
                               if (!events.empty() && callbacks.events)
                                   callbacks.events(std::move(events));
                               if (callbacks.finished) callbacks.finished(error);
                           });
    }

    EpgFetchRequest _request;
    EpgFetcher::Callbacks _callbacks;
    EpgLoader::Options _options;
    QString _purpose;
    GetVideoEPGInfoRequest _grpcRequest;
    // The current attempt's stream; each attempt replaces it, so cancel() reaches the latest one.
    ResponseStream<GetVideoEPGInfoResponse> _stream;
    std::vector<VideoEPGInfo> _batch;
    int _attempt = 0;
    bool _ended = false;
};

// The handle the service holds; dropping it leaves the run to finish on its own.
class EpgFetchHandleImpl final : public EpgFetchHandle {
  public:
    explicit EpgFetchHandleImpl(std::shared_ptr<EpgFetchRun> run) : _run(std::move(run)) {}
    void cancel() override {
        if (_run) _run->cancel();
    }

  private:
    std::shared_ptr<EpgFetchRun> _run;
};

}  // namespace

QString EpgLoader::purposeFor(qint64 tsId) {
    return QStringLiteral("epgCollection_") + QString::number(tsId);
}

std::chrono::milliseconds EpgLoader::backoff(int attempt, std::chrono::milliseconds base,
                                             int jitterMs) {
    // Doubles per attempt: with a base of 200 ms and a jitter of 50, attempt 1 gives 250 ms and
    // attempt 2 gives 450 ms. The max() keeps an attempt of 0 from shifting by a negative count.
    return base * (1 << std::max(0, attempt - 1)) + std::chrono::milliseconds(jitterMs);
}

std::unique_ptr<EpgFetchHandle> EpgLoader::fetch(const EpgFetchRequest& request,
                                                 Callbacks callbacks) {
    auto run = std::make_shared<EpgFetchRun>(request, std::move(callbacks), _options);
    // Separate from the constructor because weak_from_this() is empty until make_shared has
    // returned.
    run->start();
    return std::make_unique<EpgFetchHandleImpl>(run);
}

}  // namespace korvane::store
