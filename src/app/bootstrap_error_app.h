#pragma once

#include <QWidget>

namespace korvane {

// Shown in place of the whole app when start-up fails: a black page with a dark card that
// asks the user to contact support. It has no buttons; the user can only close the window.
class BootstrapErrorApp final : public QWidget {
    Q_OBJECT
public:
    explicit BootstrapErrorApp(QWidget* parent = nullptr);
};

}  // namespace korvane
