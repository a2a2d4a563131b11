/*
 * Repeats an asynchronous task without overlap: _run starts it, and its done callback either books
 * the next run or ends the loop. Starting, stopping and failing each raise _loop, so callbacks and
 * waits left from an earlier loop find a different number and do nothing.
 */
#include "home/feed_poller.h"

#include "core/logger.h"

#include <QPointer>

namespace korvane::home {

FeedPoller::FeedPoller(HomeClock& clock, QString name, QObject* parent)
    : PollingServiceBase(parent), _clock(clock), _name(std::move(name)) {}

void FeedPoller::startPolling(std::chrono::milliseconds interval, PollTask task,
                              std::function<void()> onAbort) {
    // While polling, a second start is ignored along with its interval and task.
    if (_polling) return;
    _polling = true;
    _interval = interval;
    _task = std::move(task);
    _onAbort = std::move(onAbort);
    _run(++_loop);
}

void FeedPoller::stopPolling() {
    _polling = false;
    ++_loop;
}

void FeedPoller::_run(quint64 loop) {
    if (!_polling || loop != _loop) return;
    ++_runs;
    const QDateTime start = _clock.now();
    QPointer<FeedPoller> self(this);
    auto done = [self, loop, start](std::optional<QString> error) {
        if (!self || loop != self->_loop || !self->_polling) return;
        if (error) {
            Logger::e(QStringLiteral("ポーリング中にエラーが発生しました: %1").arg(*error),
                      self->_name);
            // The loop is closed before the abort handler runs, so the handler can call
            // startPolling again.
            self->_polling = false;
            ++self->_loop;
            if (self->_onAbort) self->_onAbort();
            return;
        }
        const qint64 took = start.msecsTo(self->_clock.now());
        // With an interval of 10000 ms, a run of 3000 waits 7000 and a run of 12000 waits 0.
        const auto wait =
            std::chrono::milliseconds(std::max<qint64>(0, self->_interval.count() - took));
        self->_clock.after(wait, self, [self, loop] {
            if (self) self->_run(loop);
        });
    };
    try {
        _task(done);
    } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
    }
}

}  // namespace korvane::home
