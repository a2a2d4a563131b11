#pragma once

#include "core/startup_error.h"

#include <QWidget>

namespace korvane {

// Shown in place of the whole app when start-up fails: a black page with a dark card that
// asks the user to contact support. When the cause is known it is said in plain words under
// those two lines, so the user can often mend it alone (free some space, close the other
// window). It has no buttons; the user can only close the window.
class BootstrapErrorApp final : public QWidget {
    Q_OBJECT
public:
    explicit BootstrapErrorApp(StartupCause cause = StartupCause::unknown, QWidget* parent = nullptr);
    [[nodiscard]] StartupCause cause() const { return _cause; }
    // The words for `cause`; empty for `unknown`.
    [[nodiscard]] static QString causeText(StartupCause cause);

private:
    StartupCause _cause;
};

}  // namespace korvane
