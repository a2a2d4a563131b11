#pragma once

#include <QAbstractButton>

namespace korvane::ui {

// Which keys press a button from a keyboard or a remote control (whose OK key arrives as
// Select). An auto-repeated key never presses.
enum class ActivationKeys {
    // Qt's own: Space presses on key down and clicks on release; Enter and Return go on to the
    // parent.
    standard,
    // Enter, Return and Select click at once; Space as in standard.
    enterClicks,
    // Enter, Return, Select and Space click at once.
    allClick,
    // Enter, Return, Select and Space show the pressed look for a moment, then click.
    allAnimate,
};

struct InteractiveButtonOptions {
    Qt::FocusPolicy focusPolicy = Qt::StrongFocus;
    ActivationKeys keys = ActivationKeys::standard;
    bool pointingCursor = true;
    // Up and Down go on to the parent: a menu moves the focus between its entries itself, where
    // a plain button would hand it to the next sibling.
    bool upDownToParent = false;
};

// What every button of the kit shares: it follows the pointer (hover) and the focus, tells its
// subclass and its listeners when either changes, and presses from the keys its options name.
// Mouse presses are QAbstractButton's: a press and release inside clicks, a release outside
// does not.
class InteractiveButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit InteractiveButton(InteractiveButtonOptions options, QWidget* parent = nullptr);

    [[nodiscard]] const InteractiveButtonOptions& interactionOptions() const { return _options; }
    [[nodiscard]] bool isHovered() const { return _hovered; }
    // The focus as the last focus event left it.
    [[nodiscard]] bool isFocused() const { return _focused; }

    // Enables the button with its focus policy, or disables it and takes it out of the focus
    // chain, so a button without an action is never a stop for the keyboard or the remote.
    void setActionable(bool actionable);

  signals:
    void hoverChanged(bool hovered);
    void focusChanged(bool hasFocus);

  protected:
    enum class InteractionChange { hover, focus };
    // Called when the pointer enters or leaves, or the focus comes or goes, after isHovered()
    // and isFocused() follow and before the signal; repaints by default.
    virtual void interactionChanged(InteractionChange change);

    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void _set(InteractionChange change, bool on);

    InteractiveButtonOptions _options;
    bool _hovered = false;
    bool _focused = false;
};

}  // namespace korvane::ui
