#include "app/global_env.h"

#include "app/navigation/route_observer.h"

#include <optional>
#include <stdexcept>

namespace korvane {

namespace {

QSize& overheadSlot() {
    static QSize overhead(0, 0);
    return overhead;
}

}  // namespace

QSize windowFrameOverhead() { return overheadSlot(); }

void setWindowFrameOverhead(const QSize& overhead) { overheadSlot() = overhead; }

RouteObserver& routeObserver() {
    static RouteObserver observer(RouteObserver::Accepts::modalRoutes);
    return observer;
}

RouteObserver& pageRouteObserver() {
    static RouteObserver observer(RouteObserver::Accepts::pageRoutes);
    return observer;
}

QString strEnvNet() {
    (void)appEnv();  // the word is the same in every edition, but only once they are known
    return QStringLiteral("ネットワーク");
}

}  // namespace korvane
