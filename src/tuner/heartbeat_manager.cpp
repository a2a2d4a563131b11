/*
 * Keeps one viewing session alive by sending timed GET requests and reports when a whole beat
 * fails. Starting a session cancels the previous one, builds the address, optionally maps it, and
 * sends a first beat; the repeating timer starts only once that beat ends, whether it succeeded or
 * not. The session id and a generation counter are shared by the callbacks, which compare both to
 * recognise answers that belong to a cancelled session.
 */
#include "tuner/heartbeat_manager.h"

#include "core/logger.h"

#include <QNetworkReply>
#include <QUrlQuery>

namespace korvane {

HeartbeatManager::HeartbeatManager(HeartbeatReporter reporter, ReverseProxyMapper mapper,
                                   QObject* parent)
    : QObject(parent), _reporter(std::move(reporter)), _mapper(std::move(mapper)) {
    _timer.setInterval(kIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (!_sessionId) return;
        // The flag covers all attempts of a beat: three timeouts of 3 s take about 9 s, and ticks
        // in between are dropped.
        if (_inFlight) return;  // the previous beat still waits for the tuner
        _beat(_mappedAddress, *_sessionId, {});
    });
}

HeartbeatManager::~HeartbeatManager() { _cancel(); }

void HeartbeatManager::setTimingForTests(int intervalMs, int attemptLimitMs) {
    _timer.setInterval(intervalMs);
    _attemptLimitMs = attemptLimitMs;
}

QUrl HeartbeatManager::heartbeatAddress(const QString& tunerAddress, const QString& sessionId) {
    const QUrl tuner(tunerAddress);
    QUrl url;
    // The tuner's web endpoints are plain http; an address without a scheme means that.
    url.setScheme(tuner.scheme().isEmpty() ? QStringLiteral("http") : tuner.scheme());
    url.setHost(tuner.host());
    // 8000 applies only when the address names no port.
    url.setPort(tuner.port(8000));
    url.setPath(QStringLiteral("/heartbeat"));
    QUrlQuery q;
    // Encoding first keeps reserved characters inside the value: "a+b&c" is sent as "a%2Bb%26c".
    q.addQueryItem(QStringLiteral("session_id"),
                   QString::fromLatin1(QUrl::toPercentEncoding(sessionId)));
    url.setQuery(q);
    return url;
}

void HeartbeatManager::startSession(const QString& sessionId, const QString& tunerAddress,
                                    std::function<void()> started) {
    // The timer runs only after the first beat, so a repeated call before then restarts the
    // session. Once it runs, a different `tunerAddress` for the same id is ignored.
    if (_sessionId == sessionId && _timer.isActive()) {
        if (started) started();
        return;
    }
    _cancel();
    _sessionId = sessionId;
    const quint64 generation = ++_generation;
    const QString direct = heartbeatAddress(tunerAddress, sessionId).toString(QUrl::FullyEncoded);
    auto go = [this, generation, sessionId, started = std::move(started)](QString mapped) {
        // The id alone cannot tell a session from its own restart, hence the generation check. A
        // late mapper answer ends here without running `started`.
        if (generation != _generation || _sessionId != sessionId) return;
        _mappedAddress = mapped.isEmpty() ? QString() : mapped;
        _beat(_mappedAddress, sessionId, [this, generation, sessionId, started] {
            if (generation == _generation && _sessionId == sessionId) _timer.start();
            if (started) started();
        });
    };
    if (_mapper) {
        // The mapper may answer after this object is destroyed, and `go` holds a raw `this`, so
        // the guard must be tested first.
        QPointer<HeartbeatManager> self(this);
        _mapper(direct, [self, direct, go](QString mapped) {
            if (self) go(mapped.isEmpty() ? direct : mapped);
        });
    } else {
        go(direct);
    }
}

void HeartbeatManager::stopSession() { _cancel(); }

void HeartbeatManager::_cancel() {
    _timer.stop();
    _sessionId.reset();
    // A running request is not aborted; the new generation makes its answer count for nothing.
    ++_generation;
}

void HeartbeatManager::_beat(const QString& address, const QString& sessionId,
                             std::function<void()> done) {
    if (_sessionId != sessionId) {
        if (done) done();
        return;
    }
    _inFlight = true;
    _attempt(address, sessionId, 1, std::move(done));
}

void HeartbeatManager::_attempt(const QString& address, const QString& sessionId, int attempt,
                                std::function<void()> done) {
    auto finish = [this, done](void) {
        _inFlight = false;
        if (done) done();
    };
    if (_sessionId != sessionId) {
        finish();
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(_attemptLimitMs);
    QNetworkReply* reply = _nam.get(request);
    const quint64 generation = _generation;
    connect(reply, &QNetworkReply::finished, this, [=, this] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (generation != _generation || _sessionId != sessionId) {
            finish();
            return;
        }
        // Other success codes, such as 204, also count as a failed attempt.
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            emit beatFinished(sessionId, true);
            finish();
            return;
        }
        // The next attempt follows at once, without a pause, and `_inFlight` stays set.
        if (attempt < kAttempts) {
            _attempt(address, sessionId, attempt + 1, done);
            return;
        }
        emit beatFinished(sessionId, false);
        _onFailed();
        emit sessionLost(sessionId);
        finish();
    });
}

void HeartbeatManager::_onFailed() {
    Logger::e(QStringLiteral("heart beat session retry over"), QStringLiteral("heart_beat"));
    // Live playback is checked first, so it also suppresses the mini player's error. An empty
    // callback counts as "no".
    if (_reporter.isLive && _reporter.isLive()) return;
    if (_reporter.overlayIsMiniPlayer && _reporter.overlayIsMiniPlayer()) {
        if (_reporter.setOverlayHeartbeatError) _reporter.setOverlayHeartbeatError();
        return;
    }
    if (_reporter.notifyTunerState) _reporter.notifyTunerState(kHeartbeatFailCode, true);
}

}  // namespace korvane
