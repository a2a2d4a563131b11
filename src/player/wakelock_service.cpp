/*
 * Decides when the display wake lock is held. The application state, the home-top flag and the
 * open video's address all lead to _sync(), which asks isWanted() and then acquires or releases.
 * No earlier answer is remembered, so each pass works from the current values.
 */
#include "player/wakelock_service.h"

#include "app/global_env.h"
#include "core/providers.h"

#include <QGuiApplication>

namespace korvane {

HomeTopVisibleNotifier::HomeTopVisibleNotifier(ProviderScope& scope) {
    auto recompute = [this, &scope] {
        set(scope.read(isRootTopProvider).value() &&
            scope.read(homeRankingVisibleProvider).value());
    };
    recompute();
    scope.read(isRootTopProvider).listen(this, [recompute](bool, bool) { recompute(); });
    scope.read(homeRankingVisibleProvider).listen(this, [recompute](bool, bool) { recompute(); });
}

// Returned by reference so that it can be replaced; that has to happen before wakelockProvider is
// first read, because a notifier keeps the lock it was built with.
WakeLockFactory& defaultWakeLockFactory() {
    static WakeLockFactory factory = [] {
        return std::make_unique<host::ScreenSaverWakeLock>(
            QStringLiteral("Korvane keeps the picture on screen"));
    };
    return factory;
}

WakelockNotifier::WakelockNotifier(ProviderScope& scope, std::unique_ptr<host::WakeLock> lock)
    : _scope(scope), _lock(std::move(lock)) {
    _connections.append(connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState s) { onApplicationStateChanged(s); }));
    _connections.append(
        scope.read(homeTopVisibleProvider).listen(this, [this](bool, bool) { _sync(); }));
    // Only the video's address counts, not the rest of what is open.
    _connections.append(
        scope.read(videoInfoProvider)
            .listen(this, [this](const VideoInfoState& prev, const VideoInfoState& next) {
                if (prev.videoUrl != next.videoUrl) _sync();
            }));
    _sync();
}

WakelockNotifier::~WakelockNotifier() {
    for (const auto& c : _connections) disconnect(c);
    if (_lock) _lock->release();
}

void WakelockNotifier::onApplicationStateChanged(Qt::ApplicationState state) {
    // ApplicationInactive still counts as foreground: a window that has merely lost focus may
    // still be in view.
    _appForeground = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
    _sync();
}

bool WakelockNotifier::isWanted() const {
    return _appForeground && (_scope.read(homeTopVisibleProvider).value() ||
                              !_scope.read(videoInfoProvider).value().videoUrl.isEmpty());
}

// acquire() can come again while the lock is held, for instance when one video address replaces
// another, so the lock has to accept repeats.
void WakelockNotifier::_sync() {
    if (!_lock) return;
    if (isWanted()) {
        _lock->acquire();
    } else {
        _lock->release();
    }
}

}  // namespace korvane
