#pragma once

#include "core/state/provider_scope.h"

#include <QHash>

#include <functional>

namespace korvane::store {

// The recordings this app is deleting or has just deleted. The tuner announces each delete as
// a change of that recording; for these the notice is the echo of our own delete, which takes
// the recording out of the list by itself, so it needs no fetch.
class OwnContentDeletes final {
  public:
    static constexpr qint64 kEchoWindowMs = 60000;
    using Clock = std::function<qint64()>;  // ms since the epoch

    explicit OwnContentDeletes(Clock clock = {});

    // Before the destroy call: its notice may come before its answer.
    void begin(qint64 contentId);
    // The tuner destroyed it: its notice is expected for a while yet.
    void done(qint64 contentId);
    // The tuner kept it: a notice of it is news.
    void failed(qint64 contentId);
    // Whether a change notice of the recording is the echo of our own delete.
    [[nodiscard]] bool isEcho(qint64 contentId) const;

  private:
    [[nodiscard]] qint64 _now() const;
    Clock _clock;
    QHash<qint64, qint64> _until;  // content id -> end of its echo window
};

inline const Provider<OwnContentDeletes> ownContentDeletesProvider{
    "ownContentDeletesProvider",
    [](ProviderScope&) { return std::make_unique<OwnContentDeletes>(); }};

}  // namespace korvane::store
