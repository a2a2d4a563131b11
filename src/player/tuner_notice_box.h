#pragma once

// The box in the middle of the player that shows the most important notice of the screen's
// list: its texts and, by notice, a PIN entry for the parental lock, a button to the cloud
// storage plan, and a close (or cancel) button.

#include "tuner/tuner_state_notifier.h"
#include "ui/common_button.h"
#include "ui/pin_input.h"
#include "ui/pin_wheel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace korvane {

class FocusNode;

class TunerNoticeBox final : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::int64_t kParentalCode = 0x8002F023;
    static constexpr std::int64_t kNoPlayTimeCode = 0x90000000;
    static constexpr std::int64_t kStartFailedCode = 0x9000FFFF;

    struct Hooks {
        // Checks a complete 4-digit PIN; answers on the event loop.
        std::function<void(const QString& pin, std::function<void(bool)> done)> confirmPin;
        // The PIN was right: the parental notice ends.
        std::function<void()> onPinConfirmed;
        // The close (or cancel) button for this notice.
        std::function<void(const TunerStateValue& notice)> onClose;
        // "プランの変更".
        std::function<void()> onChangePlan;
    };

    TunerNoticeBox(Hooks hooks, bool tvLike, QWidget* parent = nullptr);

    // Shows a notice (a code of 0 or an empty title: nothing to show; the box hides).
    void setNotice(const TunerStateValue& notice);
    void setInSystemPip(bool pip);
    [[nodiscard]] static bool shows(const TunerStateValue& notice);
    [[nodiscard]] const TunerStateValue& notice() const { return _notice; }

    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString secondLine() const;
    [[nodiscard]] bool pinError() const { return _pinError; }
    // The PIN entry: the text field, or on the TV-like box the PIN wheel.
    [[nodiscard]] ui::PINInput* pinInput() const { return _pin; }
    [[nodiscard]] ui::PinWheelWidget* pinWheel() const { return _wheel; }
    [[nodiscard]] ui::CommonButton* closeButton() const { return _close; }
    [[nodiscard]] ui::CommonButton* planButton() const { return _plan; }
    // The widget that takes the focus when the box shows ("_tunerStateMessageButtonNode").
    [[nodiscard]] QWidget* focusTarget() const;
    // Whether the focus is on that widget or inside it (the PIN wheel's "決定" is).
    [[nodiscard]] bool focusTargetHasFocus() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    // Back (the Back key, Escape, a Backspace the PIN field did not take, the mouse's back
    // button) does what the close (or cancel) button does.
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void _rebuild();
    bool _closeByBack();
    void _onPinChanged(const QString& text);

    Hooks _hooks;
    bool _tvLike;
    bool _pip = false;
    bool _pinError = false;
    TunerStateValue _notice;
    QVBoxLayout* _layout = nullptr;
    QPointer<QLabel> _title;
    QPointer<QLabel> _detail;
    QPointer<ui::PINInput> _pin;
    QPointer<ui::PinWheelWidget> _wheel;
    FocusNode* _mainNode = nullptr;
    FocusNode* _closeNode = nullptr;
    QPointer<QLabel> _pinMessage;
    QPointer<ui::CommonButton> _plan;
    QPointer<ui::CommonButton> _close;
};

}  // namespace korvane
