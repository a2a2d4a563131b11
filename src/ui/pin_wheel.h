#pragma once

// The PIN wheel: the four-digit parental PIN entered with a remote control. Four vertical
// digit wheels side by side, each turned with Up and Down and confirmed with Right, OK
// (Select) or Enter; Left goes back one digit. Every size is in design units scaled by
// sizeRatio.
//
//   PinWheelInput       the wheels alone; reports (text, complete) on every change
//   PinWheelWidget      the wheels and a "決定" button, placed inline in a screen
//   showPinWheelDialog  the wheels and "決定" in a modal dialog "暗証番号を入力"
//
// The text is the run of confirmed digits from the first one on; the entry is complete when
// that run holds every digit. A digit is shown in the clear only while its wheel has the
// focus ("*" otherwise, "–" while unset). Key repeats and releases are never handled, so
// holding a key turns a digit once. Nothing here logs a digit.

#include "core/future.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QSpacerItem;

namespace korvane {
class FocusNode;
}

namespace korvane::ui {

class PinDigitWheel;

class PinWheelInput final : public QWidget {
    Q_OBJECT
  public:
    using Changed = std::function<void(const QString& text, bool complete)>;

    struct Options {
        // The owner's node for the wheels: it is attached to this widget, and focusing it
        // focuses the current digit. None: the widget is its own target.
        FocusNode* focusNode = nullptr;
        Changed onChanged;
        int digitCount = 4;
        // Takes the focus when the last digit is confirmed (the owner's "決定").
        FocusNode* afterLast = nullptr;
    };

    // Design units of one wheel.
    static constexpr double kItemHeight = 148.0 / 3.0;
    static constexpr int kVisibleItems = 3;
    static constexpr double kWheelWidth = 60;
    static constexpr double kFocusedBorder = 6;
    static constexpr double kBorder = 2;
    static constexpr double kBoxSpacing = 8;  // left and right, outside and inside a box
    static constexpr int kAnimationMs = 120;

    explicit PinWheelInput(Options options, QWidget* parent = nullptr);
    ~PinWheelInput() override;

    [[nodiscard]] int digitCount() const { return static_cast<int>(_digits.size()); }
    [[nodiscard]] int currentDigit() const { return _current; }
    [[nodiscard]] std::optional<int> digit(int index) const;
    [[nodiscard]] bool isConfirmed(int index) const;
    // The confirmed digits from the first on, up to the first unconfirmed one.
    [[nodiscard]] int confirmedCount() const;
    [[nodiscard]] QString currentText() const;
    [[nodiscard]] bool isComplete() const { return currentText().size() == digitCount(); }
    // What the selected row of a wheel shows: "–" unset, the digit while focused, else "*".
    [[nodiscard]] QString shownText(int index) const;
    [[nodiscard]] QWidget* digitWidget(int index) const;
    // The selected item of a wheel (0 to 9); it follows the digit and the pointer.
    [[nodiscard]] int wheelItem(int index) const;

    // Makes `index` (clamped) the current digit and gives it the focus.
    void focusDigit(int index);
    // Sizes the wheels for a scale (done on every show with the window's sizeRatio).
    void applyRatio(double ratio);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    friend class PinDigitWheel;

    bool _handleKeyEvent(QKeyEvent* e);
    void _changeDigit(int delta);
    void _confirmAndMoveNextOrExit();
    void _requestDigitFocus(int index);
    void _digitFocused(int index);
    void _wheelScrolled(int index, int steps);
    void _syncControllerTextAndNotify();

    Options _options;
    QPointer<FocusNode> _afterLast;
    std::vector<PinDigitWheel*> _wheels;
    std::vector<std::optional<int>> _digits;
    std::vector<bool> _confirmed;
    int _current = 0;
    bool _started = false;
};

// The wheels and a "決定" button in a centred row (an 80-unit space balances the button).
// "決定" submits the text while the entry is complete and does nothing otherwise; Down on it
// moves the focus to the node below.
class PinWheelWidget final : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        std::function<void(const QString& pin)> onSubmit;
        int digitCount = 4;
        // Down on "決定" goes there; none: Down goes on as usual.
        FocusNode* below = nullptr;
        // The node the wheels hold (the owner's main node); none: one of the widget's own.
        FocusNode* wheelsNode = nullptr;
    };

    explicit PinWheelWidget(Options options, QWidget* parent = nullptr);
    ~PinWheelWidget() override;

    [[nodiscard]] PinWheelInput* input() const { return _input; }
    [[nodiscard]] QAbstractButton* submitButton() const { return _submit; }
    [[nodiscard]] FocusNode* wheelsNode() const { return _wheelsNode; }
    [[nodiscard]] FocusNode* submitNode() const { return _submitNode; }
    // The last reported text and completeness.
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] bool isComplete() const { return _complete; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    Options _options;
    QPointer<FocusNode> _below;
    QSpacerItem* _balance = nullptr;
    FocusNode* _wheelsNode = nullptr;
    FocusNode* _submitNode = nullptr;
    PinWheelInput* _input = nullptr;
    QAbstractButton* _submit = nullptr;
    QString _text;
    bool _complete = false;
};

// Opens the PIN wheel in a modal dialog over the window of `context` ("暗証番号を入力"; a
// tap beside it does not close it) and answers the four-digit text once "決定" is pressed on
// a complete entry, or none when the dialog is closed without it (the Back key, Escape, or
// the window going away).
[[nodiscard]] Future<std::optional<QString>> showPinWheelDialog(QWidget* context);

}  // namespace korvane::ui
