#pragma once

#include "connection/lan_settings.h"
#include "connection/tv_common.h"

#include <QList>
#include <QObject>

#include <functional>

namespace korvane {

// Looks for TV editions waiting for a hand-off: an SSDP search for
// "urn:dovrel-jp:app:VelkamoTV:1" on the first private address of every selected
// interface, all at once, in three passes of three sends. Each TV is listed once (per
// answering address and USN, or LOCATION without USN), in answer order. Answers from
// addresses outside the LAN are dropped: the tuner's connection data would be sent there.
class SsdpDiscoveryClient final : public QObject {
    Q_OBJECT
  public:
    struct Timing {
        int passes = 3;
        int sendsPerPass = 3;
        int sendPauseMs = 60;  // after each send, plus a random 0..89 ms
        int sendPauseJitterMs = 90;
        int listenMs = 1400;  // after each pass's sends
        int backoffMs = 400;  // after pass n (not the last): this × 2^n plus 0..119 ms
        int backoffJitterMs = 120;
    };

    explicit SsdpDiscoveryClient(LanSettings settings, QObject* parent = nullptr);
    ~SsdpDiscoveryClient() override;

    void setTiming(const Timing& timing) { _timing = timing; }

    // One search (about 6 to 7 s with the standard timing); never fails: errors end only
    // their interface's search and are logged. No private interface: an empty list.
    void discover(std::function<void(const QList<TvCandidate>&)> done);

    // Reads one answer; none when it is not a TV edition's answer.
    [[nodiscard]] static std::optional<TvCandidate> parseAnswer(const QByteArray& datagram,
                                                                const QHostAddress& sender,
                                                                QString* seenKey);

  private:
    class Run;
    LanSettings _settings;
    Timing _timing;
};

}  // namespace korvane
