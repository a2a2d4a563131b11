#pragma once

#include "app/navigation/navigator.h"

#include <QHash>
#include <QList>

#include <functional>

namespace korvane {

// A screen that wants to know when its route is covered and uncovered.
class RouteAware {
  public:
    virtual ~RouteAware() = default;
    // The route was pushed (told at subscription).
    virtual void didPush() {}
    // The route above was popped: this one is on top again.
    virtual void didPopNext() {}
    // A route was pushed over this one.
    virtual void didPushNext() {}
    // This route was popped.
    virtual void didPop() {}
};

// Tells subscribed screens about their route, for the routes of one kind: all routes
// (modal routes: pages and popups) or page routes only.
class RouteObserver final : public NavigatorObserver {
  public:
    enum class Accepts { modalRoutes, pageRoutes };
    explicit RouteObserver(Accepts accepts) : _accepts(accepts) {}

    // Subscribes `aware` to `route` and tells it didPush at once. A subscriber must
    // unsubscribe before it goes away.
    void subscribe(RouteAware* aware, Route* route);
    void unsubscribe(RouteAware* aware);
    [[nodiscard]] int subscriberCount() const;

    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route* route, Route* previousRoute) override;
    void didRemove(Route* route, Route* previousRoute) override;

  private:
    [[nodiscard]] bool _accepted(const Route* route) const;
    void _forget(Route* route);

    Accepts _accepts;
    struct Subscription {
        QList<RouteAware*> aware;
        QMetaObject::Connection onDestroyed;
    };
    QHash<Route*, Subscription> _subscribers;
};

}  // namespace korvane
