#pragma once

#include "core/state/provider_scope.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvane {

class MyApp;

// What the app root needs of the subsystems above the foundation: the first screens and the
// player overlay. The composition root gives one; each call makes a new widget.
class AppRootDelegate {
  public:
    virtual ~AppRootDelegate() = default;
    // Called on every new provider scope before anything reads it: installs the later
    // subsystems' implementations of the providers the foundation declares.
    virtual void configureScope(ProviderScope& scope) { (void)scope; }
    // The home after setup (the shell in the desktop and TV editions).
    [[nodiscard]] virtual QWidget* createHome(ProviderScope& scope) = 0;
    // The first page of the first-run setup.
    [[nodiscard]] virtual QWidget* createSetup(ProviderScope& scope) = 0;
    // The player overlay host, stacked above every route of the root navigator; null for
    // none. It fills the app view and must let events through where it draws nothing.
    [[nodiscard]] virtual QWidget* createPlayerOverlay(ProviderScope& scope) {
        (void)scope;
        return nullptr;
    }
};

// Plain pages for both first screens, until the real ones exist.
class PlaceholderAppRootDelegate final : public AppRootDelegate {
  public:
    QWidget* createHome(ProviderScope& scope) override;
    QWidget* createSetup(ProviderScope& scope) override;
};

// The top of the view tree: owns the provider scope and the app view, and throws both away
// in one step on an app reset so that the first-run setup starts afresh.
//
// Two counters only grow: the scope counter (the provider scope and the player overlay)
// and the app counter (the app view with its navigator). A reset raises both, forgets
// `skipSetup` and gives the root navigator a new key; the old app view and its scope are
// discarded on the next turn of the event loop (the scope after the widgets, so the
// screens can still read it while they go), which stops every timer, stream and poller
// the scope's services own.
class AppRoot final : public QWidget {
    Q_OBJECT
  public:
    // With plain placeholder pages as first screens.
    explicit AppRoot(bool skipSetup, QWidget* parent = nullptr);
    AppRoot(bool skipSetup, std::unique_ptr<AppRootDelegate> delegate, QWidget* parent = nullptr);
    ~AppRoot() override;

    // The app root above `widget`, or null.
    [[nodiscard]] static AppRoot* of(const QWidget* widget);

    [[nodiscard]] bool skipSetup() const { return _skipSetup; }
    [[nodiscard]] int scopeCounter() const { return _scopeCounter; }
    [[nodiscard]] int appCounter() const { return _appCounter; }
    [[nodiscard]] ProviderScope& scope() { return *_scope; }
    [[nodiscard]] MyApp* app() const;

    // The app reset: see the class comment. Safe to call from inside the app view (a
    // button of the settings page).
    void hardResetAndShowSetup();

  signals:
    // A new app view is in place after a reset.
    void appRebuilt();

  private:
    void _build();
    void _rebuild();

    std::unique_ptr<AppRootDelegate> _delegate;
    bool _skipSetup;
    int _scopeCounter = 0;
    int _appCounter = 0;
    std::unique_ptr<ProviderScope> _scope;
    QPointer<MyApp> _app;
    bool _rebuildPending = false;
};

}  // namespace korvane
