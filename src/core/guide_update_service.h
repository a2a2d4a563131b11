#pragma once

#include <QString>

namespace korvane {

// What the connection supervisor needs of the guide update service: stop its jobs, point it
// at another tuner's guide address, and take events again. The data store implements it
// (store::EpgEventService); the supervisor is below the store and sees only this.
class GuideUpdateService {
  public:
    virtual ~GuideUpdateService() = default;
    // Drops every queued and open job; their data is never written.
    virtual void stop() = 0;
    // "<scheme>://<host>:<guide port>" of the tuner whose events come next.
    virtual void configure(const QString& url) = 0;
    // After `stop` the service takes events at once; kept for the supervisor's order.
    virtual bool start() = 0;
};

}  // namespace korvane
