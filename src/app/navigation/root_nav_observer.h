#pragma once

#include "app/navigation/navigator.h"

#include <QObject>

#include <functional>
#include <optional>

namespace korvane {

// Reports whether its navigator shows its first page (it cannot pop), each time that
// changes: once after the next turn of the event loop, then after every push and pop.
class RootNavObserver final : public QObject, public NavigatorObserver {
    Q_OBJECT
  public:
    explicit RootNavObserver(std::function<void(bool)> callback, QObject* parent = nullptr);

    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route* route, Route* previousRoute) override;
    void didRemove(Route* route, Route* previousRoute) override;

    [[nodiscard]] std::optional<bool> lastReported() const { return _last; }

  private:
    void _report();

    std::function<void(bool)> _callback;
    std::optional<bool> _last;
};

}  // namespace korvane
