#pragma once

// The focusable row of the points lists (the history's rows, the account page's rows): a
// square panel that lights up while it has the focus, with 48 above the first row and 112
// below the last (times the TV scale). A row without an action does nothing when pressed.

#include "ui/interactive_button.h"

#include <functional>

class QHBoxLayout;

namespace korvane::points {

class FocusableListRow final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    FocusableListRow(int height, bool isFirst, bool isLast, double r, QWidget* parent = nullptr);

    // The row's content goes here.
    [[nodiscard]] QHBoxLayout* row() const { return _row; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    [[nodiscard]] bool hasTap() const { return static_cast<bool>(_onTap); }
    [[nodiscard]] int topMargin() const { return _top; }
    [[nodiscard]] int bottomMargin() const { return _bottom; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    QHBoxLayout* _row = nullptr;
    std::function<void()> _onTap;
    int _height;
    int _top;
    int _bottom;
};

}  // namespace korvane::points
