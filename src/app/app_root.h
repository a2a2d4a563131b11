#pragma once

#include <QWidget>

namespace korvane {

// The app root: the first-run setup while setup has not been done, otherwise the shell.
// Until those screens exist it shows a plain page with the title of the one it stands for.
class AppRoot final : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(bool skipSetup, QWidget* parent = nullptr);
    [[nodiscard]] bool skipSetup() const { return _skipSetup; }
    [[nodiscard]] QString pageTitle() const;

private:
    bool _skipSetup;
};

}  // namespace korvane
