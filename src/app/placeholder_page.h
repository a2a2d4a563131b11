#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;

namespace korvane {

// The stand-in for a screen that is not built yet: the screen's title on the app's
// background, and optionally a few buttons for the actions the screen offers to the shell.
class PlaceholderPage : public QWidget {
    Q_OBJECT
  public:
    struct Action {
        QString label;
        std::function<void()> run;
    };

    explicit PlaceholderPage(const QString& title, std::vector<Action> actions = {},
                             QWidget* parent = nullptr);
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QPushButton* actionButton(int index) const;

  private:
    QString _title;
    std::vector<QPushButton*> _buttons;
};

}  // namespace korvane
