#pragma once

#include "core/future.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {

// One entry of the float menu.
struct MenuItemData {
    QString label;
    QString icon;  // asset path of a 35 x 35 picture
    std::function<Future<void>()> onTap;
    bool enabled = true;
};

// A floating action menu over its parent (the home feed of the edition without the shell): a
// round main button 32 above the bottom centre whose entries fan out upwards over a scrim
// when pressed, its plus turning into a cross. Runs of 150 ms; presses during a run are
// ignored; a layout change that moves the button while open closes the menu.
class HomeFloatMenu final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDurationMs = 150;
    static constexpr int kButton = 56;
    static constexpr int kStep = 70;

    HomeFloatMenu(QList<MenuItemData> items, std::function<void()> onNoAction, QWidget* parent);

    void open();
    void close(bool fireNoAction = false);
    void toggleMenu(bool menuOnly = false);

    [[nodiscard]] bool isOpen() const { return _isOpen; }
    [[nodiscard]] bool isShown() const { return _isShown; }
    [[nodiscard]] bool isRunning() const {
        return _controller.state() == QAbstractAnimation::Running;
    }
    // The controller's value, 0 closed to 1 open.
    [[nodiscard]] double value() const { return _t; }
    // The main button's outline width at the current value (30 at 0 to 2 at 1, ease-out cubic).
    [[nodiscard]] double mainButtonBorderWidth() const;
    [[nodiscard]] QRect mainButtonRect() const;
    [[nodiscard]] std::optional<QPoint> mainButtonOffset() const { return _mainButtonOffset; }
    // Entry `i`'s row and circle at the current value.
    [[nodiscard]] QRectF entryRect(int index) const;
    [[nodiscard]] QRectF entryCircleRect(int index) const;
    [[nodiscard]] int entryCount() const { return static_cast<int>(_items.size()); }
    // Moves the animation to `t` without running it (for pictures of the menu part-way).
    void setValueForTests(double t);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _handleMenuAction(const std::function<Future<void>()>& action);
    void _measure();
    void _updateMask();

    QList<MenuItemData> _items;
    std::function<void()> _onNoAction;
    QVariantAnimation _controller;
    double _t = 0;
    bool _isOpen = false;
    bool _isShown = false;
    std::optional<QPoint> _mainButtonOffset;
};

}  // namespace korvane::ui
