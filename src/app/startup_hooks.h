#pragma once

#include <QString>

class QWidget;

namespace korvane {

// What start-up asks of the subsystems above the foundation. The composition root fills it;
// a step whose subsystem does not exist yet keeps the default, which does nothing.
// A hook that throws ends start-up with the fallback screen, except where its step says
// that its errors are swallowed.
class StartupHooks {
  public:
    virtual ~StartupHooks() = default;
    // Opens the local database, recovering it when its files are unreadable.
    virtual void openDatabase() {}
    // The open in two steps, so that it may run while the launch frame is drawn: start-up
    // starts it where it would open the database and awaits it before the first step that
    // needs it; a failure of the open is thrown by the await. By default the start opens the
    // database in place and the await has nothing to wait for.
    virtual void startOpeningDatabase() { openDatabase(); }
    virtual void awaitDatabase() {}
    // Told as soon as the preferences say which root comes, before the launch frame: what the
    // first screen will show can be readied meanwhile.
    virtual void prepareFirstScreen(bool skipSetup) { (void)skipSetup; }
    // Registers the licence texts of the native libraries.
    virtual void addCustomLicenses() {}
    // Initialises the default cloud app with the build's options.
    virtual void initCloudApp() {}
    // Asks the host to clear the cloud sign-in's shared key group; errors are ignored.
    virtual void clearFirebaseAuthAccessGroup() {}
    // Sets up the in-app notices service; catches its own errors.
    virtual void initNotifications() {}
    // Sends the telemetry event "activate" without waiting for it.
    virtual void sendActivateTelemetry() {}
    // The app root: the first-run setup or the shell.
    [[nodiscard]] virtual QWidget* createAppRoot(bool skipSetup) = 0;
};

}  // namespace korvane
