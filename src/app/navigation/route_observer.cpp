/*
 * Keeps a table from route to subscribed screens and turns the navigator's push, pop and remove
 * calls into calls on those screens. The covering and uncovering notices go out only when both
 * routes are accepted, so a push with no previous route tells nobody. A table entry ends when its
 * route is popped, removed or destroyed, or when its last screen unsubscribes.
 */
#include "app/navigation/route_observer.h"

namespace korvane {

bool RouteObserver::_accepted(const Route* route) const {
    if (route == nullptr) return false;
    return _accepts == Accepts::modalRoutes || route->kind() == RouteKind::page;
}

void RouteObserver::subscribe(RouteAware* aware, Route* route) {
    if (!_accepted(route) || aware == nullptr) return;
    Subscription& sub = _subscribers[route];
    if (sub.aware.contains(aware)) return;
    // One connection serves all screens of a route; its handle is kept so that dropping the entry
    // can cut it.
    if (!sub.onDestroyed) {
        sub.onDestroyed = QObject::connect(route, &QObject::destroyed,
                                           [this, route] { _subscribers.remove(route); });
    }
    sub.aware.append(aware);
    aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware* aware) {
    // The whole table is walked because one screen may be subscribed to several routes.
    for (auto it = _subscribers.begin(); it != _subscribers.end();) {
        it.value().aware.removeAll(aware);
        if (it.value().aware.isEmpty()) {
            QObject::disconnect(it.value().onDestroyed);
            it = _subscribers.erase(it);
        } else {
            ++it;
        }
    }
}

int RouteObserver::subscriberCount() const {
    int n = 0;
    for (const Subscription& sub : _subscribers) n += static_cast<int>(sub.aware.size());
    return n;
}

void RouteObserver::didPush(Route* route, Route* previousRoute) {
    if (_accepted(route) && _accepted(previousRoute)) {
        // The loop runs over a copy, so a screen may subscribe or unsubscribe inside its notice.
        for (RouteAware* a : QList<RouteAware*>(_subscribers.value(previousRoute).aware))
            a->didPushNext();
    }
}

void RouteObserver::didPop(Route* route, Route* previousRoute) {
    if (_accepted(route) && _accepted(previousRoute)) {
        for (RouteAware* a : QList<RouteAware*>(_subscribers.value(previousRoute).aware))
            a->didPopNext();
    }
    for (RouteAware* a : QList<RouteAware*>(_subscribers.value(route).aware)) a->didPop();
    _forget(route);
}

void RouteObserver::didRemove(Route* route, Route* previousRoute) {
    (void)previousRoute;
    for (RouteAware* a : QList<RouteAware*>(_subscribers.value(route).aware)) a->didPop();
    _forget(route);
}

void RouteObserver::_forget(Route* route) {
    auto it = _subscribers.find(route);
    if (it == _subscribers.end()) return;
    QObject::disconnect(it.value().onDestroyed);
    _subscribers.erase(it);
}

}  // namespace korvane
