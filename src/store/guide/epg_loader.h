#pragma once

// The guide loader: the tuner side of the guide update service. One fetch reads the guide
// events of one transport stream and wave in a time window from the tuner's server stream
// FuncGetVideoEPGInfoProp, on a pooled channel of its own per transport stream
// ("epgCollection_<tsId>").
//
// A stream that passes its deadline is opened again, at most three attempts in all, after
// 200 ms × 2^(attempt − 1) plus a jitter of up to 149 ms; only the last attempt's events
// count. Any other gRPC error ends the fetch at once with the events that arrived. Every
// failed attempt writes one "[EPG] timeout ..." or "[EPG] fail ..." log line.

#include "store/guide/epg_event_service.h"

#include <chrono>
#include <memory>

namespace korvane::store {

class EpgLoader final : public EpgFetcher {
  public:
    struct Options {
        std::chrono::milliseconds streamDeadline{60'000};  // for the whole stream
        int maxAttempts = 3;
        std::chrono::milliseconds backoffBase{200};
    };

    EpgLoader() = default;
    explicit EpgLoader(Options options) : _options(options) {}

    std::unique_ptr<EpgFetchHandle> fetch(const EpgFetchRequest& request,
                                          Callbacks callbacks) override;

    [[nodiscard]] const Options& options() const { return _options; }

    // "epgCollection_<tsId>".
    [[nodiscard]] static QString purposeFor(qint64 tsId);
    // The wait before attempt `attempt + 1` after a timed-out attempt `attempt` (1-based).
    [[nodiscard]] static std::chrono::milliseconds backoff(int attempt,
                                                           std::chrono::milliseconds base,
                                                           int jitterMs);

  private:
    Options _options;
};

}  // namespace korvane::store
