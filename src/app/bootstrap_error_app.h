#pragma once

#include "core/startup_error.h"

#include <QWidget>

namespace korvane {

// Shown in place of the whole app when start-up fails: a black page with a dark card that
// asks the user to contact support. When the cause is known it is said in plain words under
// those two lines, so the user can often mend it alone (free some space). A failure's
// card has no buttons; the user can only close the window.
//
// A second start on the data folder of a running instance is no failure: the same page then
// says that the app is already running and points to its window (which has been asked to
// come forward), without the request to call support. That instance has nothing more to do:
// the card offers "閉じる" and asks to be closed by itself `closeAfter` later.
class BootstrapErrorApp final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAlreadyRunningCloseAfterMs = 5000;

    explicit BootstrapErrorApp(StartupCause cause = StartupCause::unknown,
                               QWidget* parent = nullptr,
                               int closeAfterMs = kAlreadyRunningCloseAfterMs);
    [[nodiscard]] StartupCause cause() const { return _cause; }
    // The two lines of the card.
    [[nodiscard]] static QString titleText(StartupCause cause);
    [[nodiscard]] static QString detailText(StartupCause cause);
    // The words for `cause` under them; empty for `unknown` and for an instance already
    // running.
    [[nodiscard]] static QString causeText(StartupCause cause);

  signals:
    // "閉じる" was pressed, or the already-running card's time is up.
    void closeRequested();

  private:
    StartupCause _cause;
};

}  // namespace korvane
