#pragma once

#include "ui/interactive_button.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPropertyAnimation;

namespace korvane::ui {

// Where one step of the arrow buttons goes: 0.8 of the viewport without an item extent;
// with one, by as many whole items as fit in the view, landing on an item's start. Clamped
// to [0, maxExtent].
[[nodiscard]] double scrollStepTarget(double offset, double viewport, double maxExtent,
                                      std::optional<double> itemExtent, bool right);

class HorizontalScrollButtons;

// One arrow button over an end of the row.
class ScrollArrowButton final : public InteractiveButton {
    Q_OBJECT
  public:
    ScrollArrowButton(HorizontalScrollButtons* owner, bool right);
    [[nodiscard]] bool isRight() const { return _right; }
    [[nodiscard]] double opacity() const;
    [[nodiscard]] double chevronScale() const;
    [[nodiscard]] double targetOpacity() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    friend class HorizontalScrollButtons;
    void _retarget();
    HorizontalScrollButtons* _owner;
    bool _right;
    QVariantAnimation _fade;
    QVariantAnimation _scale;
};

// Wraps a horizontally scrolling row. On the desktop edition it lays a left (46 wide) and a
// right (56 wide) arrow button over the row's ends; they show while the mouse is over the row
// and that direction can scroll, and page the row by 0.8 of its width or by whole items.
// Elsewhere it is just the row.
class HorizontalScrollButtons final : public QWidget {
    Q_OBJECT
  public:
    HorizontalScrollButtons(QAbstractScrollArea* child, std::optional<double> itemExtent = {},
                            std::optional<QColor> shadeColor = {}, QWidget* parent = nullptr);

    [[nodiscard]] QAbstractScrollArea* child() const { return _child; }
    [[nodiscard]] bool hasButtons() const { return _left != nullptr; }
    [[nodiscard]] ScrollArrowButton* leftButton() const { return _left; }
    [[nodiscard]] ScrollArrowButton* rightButton() const { return _right; }
    [[nodiscard]] bool areaHovered() const { return _areaHovered; }
    [[nodiscard]] bool canScrollLeft() const;
    [[nodiscard]] bool canScrollRight() const;
    [[nodiscard]] QColor shadeColor() const { return _shade; }
    // A step as a tap on a button makes it (animated over 300 ms).
    void step(bool right);
    // Where an animated step is heading, or the current offset.
    [[nodiscard]] int scrollTarget() const;

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    void _refresh();
    QPointer<QAbstractScrollArea> _child;
    std::optional<double> _itemExtent;
    QColor _shade;
    ScrollArrowButton* _left = nullptr;
    ScrollArrowButton* _right = nullptr;
    QPropertyAnimation* _anim = nullptr;
    bool _areaHovered = false;
};

}  // namespace korvane::ui
