/*
 * Drives a polling loop on the event loop with a one-shot timer. _runOnce calls the task, whose
 * answer is queued to _runFinished; that either ends the loop or arms the timer for the next
 * _runOnce. Every ending goes through _endLoop, which resets the flags and emits loopEnded. A loop
 * number travels with each run, so an answer from an earlier loop is ignored.
 */
#include "tuner/polling_service.h"

#include "core/logger.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <memory>

namespace korvane {

namespace {
const QString kCategory = QStringLiteral("Polling");

QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace

PollTask syncPollTask(std::function<void()> task) {
    return [task = std::move(task)](PollDone done) {
        try {
            task();
        } catch (...) {
            done(describe(std::current_exception()));
            return;
        }
        // Called outside the try, so an exception thrown by `done` itself is not reported as a
        // failure of the task.
        done(std::nullopt);
    };
}

PollingService::PollingService(QString name, QObject* parent)
    : PollingServiceBase(parent), _name(std::move(name)) {
    // The timer is armed again only after a run has finished, which keeps runs from overlapping.
    _wait.setSingleShot(true);
    _wait.setTimerType(Qt::PreciseTimer);
    connect(&_wait, &QTimer::timeout, this, &PollingService::_runOnce);
}

PollingService::~PollingService() {
    // A run still in flight finds the service gone and is dropped.
    _wait.stop();
}

void PollingService::startPolling(std::chrono::milliseconds interval, PollTask task,
                                  std::function<void()> onAbort) {
    if (_polling) return;
    _polling = true;
    _stopRequested = false;
    // Both start and end step the number: the first loop is 1, its end makes it 2, the next loop
    // is 3. A late answer carrying 1 then no longer matches.
    ++_loop;
    _interval = interval;
    _task = std::move(task);
    _onAbort = std::move(onAbort);
    // The first run is made inside this call, so the fields above must be set before it.
    _runOnce();
}

void PollingService::stopPolling() {
    if (!_polling || _stopRequested) return;
    _stopRequested = true;
    // During a run only the flag is set, and _runFinished ends the loop. Ending it here could
    // destroy _task while it is executing.
    if (!_running) {
        // Waiting: wake the loop, which ends at once.
        _wait.stop();
        _endLoop();
    }
}

void PollingService::_runOnce() {
    if (!_polling) return;
    if (_stopRequested) {
        _endLoop();
        return;
    }
    _running = true;
    _runStart.start();
    const quint64 loop = _loop;
    QPointer<PollingService> self(this);
    // Shared, because copies of `done` must all see the same flag.
    auto finished = std::make_shared<bool>(false);
    PollDone done = [self, loop, finished](std::optional<QString> error) {
        if (*finished) return;  // a task that answers twice is heard once
        *finished = true;
        if (!self) return;
        // Always continue on a fresh turn of the loop, so a task that answers at once does
        // not grow the stack.
        QMetaObject::invokeMethod(
            self.data(),
            [self, loop, error] {
                if (self) self->_runFinished(loop, error);
            },
            Qt::QueuedConnection);
    };
    try {
        _task(done);
    } catch (...) {
        // If the task had already answered before it threw, this second answer is ignored.
        done(describe(std::current_exception()));
    }
}

void PollingService::_runFinished(quint64 loop, std::optional<QString> error) {
    if (loop != _loop || !_polling) return;
    _running = false;
    if (error) {
        const QString line = QStringLiteral("ポーリング中にエラーが発生しました: ") + *error;
        if (_onAbort) {
            qDebug().noquote() << line;
            // _endLoop clears both the flag and the callback, so they are saved first. Calling
            // onAbort after it lets the owner start a new loop from there; a loop already asked to
            // stop ends without onAbort.
            const bool stopping = _stopRequested;
            auto onAbort = _onAbort;
            _endLoop();
            if (!stopping) onAbort();
            return;
        }
        Logger::e(_name.isEmpty() ? line : QStringLiteral("%1 (%2)").arg(line, _name), kCategory);
    }
    if (_stopRequested) {
        _endLoop();
        return;
    }
    // With an interval of 1000 ms, a run of 300 ms is followed by a wait of 700 ms; one of 1400 ms
    // leaves -400, which becomes 0.
    const auto took = std::chrono::milliseconds(_runStart.elapsed());
    const auto remaining = _interval - took;
    _wait.start(remaining.count() > 0 ? remaining : std::chrono::milliseconds(0));
}

void PollingService::_endLoop() {
    _wait.stop();
    _polling = false;
    _running = false;
    _stopRequested = false;
    ++_loop;
    _task = nullptr;
    _onAbort = nullptr;
    // Emitted last, so a slot sees the loop as ended and may start another.
    emit loopEnded();
}

}  // namespace korvane
