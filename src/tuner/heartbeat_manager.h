#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace korvane {

// Where a lost viewing session is reported, and what the heartbeat needs to know about the
// player to decide that. The player and the overlay host fill it; every member may be left
// empty, and then that report is not made.
struct HeartbeatReporter {
    std::function<bool()> isLive;               // a live channel is playing
    std::function<bool()> overlayIsMiniPlayer;  // the overlay shows the mini player
    std::function<void()> setOverlayHeartbeatError;
    std::function<void(std::int64_t code, bool occurred)> notifyTunerState;
};

// Maps an address through the host's local HLS proxy ("reverseProxyUrl"); answers the
// address itself when it cannot.
using ReverseProxyMapper =
    std::function<void(const QString& url, std::function<void(QString)> done)>;

// Tells the tuner every 3 s that a viewing session is still in use: a GET of
// "<scheme>://<host>:<port>/heartbeat?session_id=<id>". Each beat tries up to three times,
// each attempt limited to 3 s; when all fail, the lost session is reported (except during
// live playback, where it is only logged). A tick is skipped while the previous beat is
// still running, so a hung tuner never piles up requests.
class HeartbeatManager final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 3000;
    static constexpr int kAttemptLimitMs = 3000;
    static constexpr int kAttempts = 3;
    static constexpr std::int64_t kHeartbeatFailCode = 0x90000006;

    explicit HeartbeatManager(HeartbeatReporter reporter, ReverseProxyMapper mapper = {},
                              QObject* parent = nullptr);
    ~HeartbeatManager() override;

    // Starts the heartbeat of `sessionId` against `tunerAddress`; `started` runs after the
    // first beat (or at once when that session's heartbeat already runs).
    void startSession(const QString& sessionId, const QString& tunerAddress,
                      std::function<void()> started = {});
    void stopSession();

    [[nodiscard]] std::optional<QString> currentSessionId() const { return _sessionId; }
    [[nodiscard]] bool isBeating() const { return _timer.isActive(); }
    [[nodiscard]] static QUrl heartbeatAddress(const QString& tunerAddress,
                                               const QString& sessionId);

    // The interval and the attempt limit are shortened by tests.
    void setTimingForTests(int intervalMs, int attemptLimitMs);

  signals:
    void beatFinished(const QString& sessionId, bool ok);
    void sessionLost(const QString& sessionId);

  private:
    void _cancel();
    void _beat(const QString& address, const QString& sessionId, std::function<void()> done);
    void _attempt(const QString& address, const QString& sessionId, int attempt,
                  std::function<void()> done);
    void _onFailed();

    HeartbeatReporter _reporter;
    ReverseProxyMapper _mapper;
    QNetworkAccessManager _nam;
    QTimer _timer;
    std::optional<QString> _sessionId;
    QString _mappedAddress;
    bool _inFlight = false;
    int _attemptLimitMs = kAttemptLimitMs;
    quint64 _generation = 0;
};

}  // namespace korvane
