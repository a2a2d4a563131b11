#pragma once

// The process-wide cache of the points user's id as the backend names it. Callers that ask
// while a lookup runs share it. An empty answer (what a failed lookup gives) is not kept, and
// any change of the signed-in user (another user, a sign-out, an app reset, a refused
// refresh) forgets the id, so no page shows the previous user's id.

#include "core/future.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvane::points {

class UidRepository final : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] static UidRepository& instance();

    // The cached id, else the running lookup, else a new lookup; "" when it fails.
    [[nodiscard]] Future<QString> getUid();
    void clear();
    [[nodiscard]] const std::optional<QString>& cached() const { return _cached; }
    [[nodiscard]] bool isLookingUp() const { return _running.has_value(); }

    // Forgets the instance (tests: the cloud apps are made anew per case).
    static void resetForTests();

  private:
    UidRepository();
    std::optional<QString> _cached;
    std::optional<Future<QString>> _running;
    quint64 _generation = 0;  // bumped by clear(): a lookup from before it is not kept
};

}  // namespace korvane::points
