#include "app/global_env.h"

#include "app/navigation/route_observer.h"

#include <optional>
#include <stdexcept>

namespace korvane {

namespace {

std::optional<AppEnv>& envSlot() {
    static std::optional<AppEnv> env;
    return env;
}

QSize& overheadSlot() {
    static QSize overhead(0, 0);
    return overhead;
}

}  // namespace

const AppEnv& appEnv() {
    if (!envSlot()) throw std::logic_error("appEnv is not initialised");
    return *envSlot();
}

void setAppEnv(const AppEnv& env) {
    if (envSlot()) throw std::logic_error("appEnv is already initialised");
    envSlot() = env;
}

bool appEnvIsSet() { return envSlot().has_value(); }

void resetAppEnvForTests() { envSlot().reset(); }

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
