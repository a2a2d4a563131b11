#pragma once

// Keeps the display awake while the app is in the foreground and either a video is open or
// the home screen's top is in view (it is the top route and its ranking area shows).

#include "core/state/provider_scope.h"
#include "host/wake_lock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace korvane {

// True while the home screen is the top route and its ranking area is in view.
class HomeTopVisibleNotifier final : public StateNotifier<bool> {
  public:
    explicit HomeTopVisibleNotifier(ProviderScope& scope);
};
inline const Provider<HomeTopVisibleNotifier> homeTopVisibleProvider{
    "homeTopVisibleProvider",
    [](ProviderScope& scope) { return std::make_unique<HomeTopVisibleNotifier>(scope); }};

class WakelockNotifier final : public QObject {
    Q_OBJECT
  public:
    // `lock` is the platform's display wake lock.
    WakelockNotifier(ProviderScope& scope, std::unique_ptr<host::WakeLock> lock);
    ~WakelockNotifier() override;

    void onApplicationStateChanged(Qt::ApplicationState state);
    [[nodiscard]] bool isWanted() const;
    [[nodiscard]] const host::WakeLock& lock() const { return *_lock; }

  private:
    void _sync();

    ProviderScope& _scope;
    std::unique_ptr<host::WakeLock> _lock;
    bool _appForeground = true;
    QList<QMetaObject::Connection> _connections;
};

// The desktop's screen-saver inhibition; the composition root or a test may put another
// lock in its place.
using WakeLockFactory = std::function<std::unique_ptr<host::WakeLock>()>;
[[nodiscard]] WakeLockFactory& defaultWakeLockFactory();

// Made on first read; the home view reads it when it starts, so the lock is managed from
// then on for the life of the scope.
inline const Provider<WakelockNotifier> wakelockProvider{
    "wakelockProvider", [](ProviderScope& scope) {
        return std::make_unique<WakelockNotifier>(scope, defaultWakeLockFactory()());
    }};

}  // namespace korvane
