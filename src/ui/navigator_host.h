#pragma once

class QWidget;

namespace korvane::ui {

// What the kit needs of a navigator (a stack of pages): the shell's navigators implement it
// beside QWidget, and the kit finds the nearest one by walking up from a widget.
class NavigatorHost {
  public:
    virtual ~NavigatorHost() = default;
    [[nodiscard]] virtual bool canPop() const = 0;
    virtual void pop() = 0;
    // The root navigator holds the whole shell; nested ones sit in its right-hand pane.
    [[nodiscard]] virtual bool isRootNavigator() const = 0;
};

// The navigator that holds `widget`, or null.
[[nodiscard]] NavigatorHost* nearestNavigator(const QWidget* widget);

}  // namespace korvane::ui
