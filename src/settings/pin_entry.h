#pragma once

// One PIN entry of the parental lock's controls. On the desktop it is the PIN text field;
// on the TV edition a bordered button showing "----" (nothing entered) or "****" that opens
// the PIN wheel dialog, whose answer becomes the entry's text (a dialog closed without one
// changes nothing). Either way every change of the text is reported, and so is the focus.

#include "core/future.h"
#include "ui/text_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {
class CommonButton;
class PINInput;
}  // namespace korvane::ui

namespace korvane::settings {

class PinEntry final : public QWidget {
    Q_OBJECT
  public:
    using AskPin = std::function<Future<std::optional<QString>>(QWidget* context)>;

    // `ask` opens the TV's wheel dialog (showPinWheelDialog when empty).
    PinEntry(std::function<void(const QString&)> onChanged, std::function<void()> onFocusChanged,
             AskPin ask = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] bool entryHasFocus() const;
    void dropFocus();
    void focusEntry();
    // The desktop field, or null on the TV edition.
    [[nodiscard]] ui::PINInput* field() const { return _field; }
    // The TV button, or null on the desktop.
    [[nodiscard]] ui::CommonButton* button() const { return _button; }
    // The TV button's label: "----" or "****".
    [[nodiscard]] QString buttonLabel() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _ask();

    std::function<void(const QString&)> _onChanged;
    std::function<void()> _onFocusChanged;
    AskPin _askPin;
    ui::PINInput* _field = nullptr;
    ui::CommonButton* _button = nullptr;
    QString _tvText;
};

// The looks of the lock's texts at the page's scale `r`: the block's title, its explanation
// (grey) and the error line (the theme's error colour).
[[nodiscard]] ui::TextLook pinTitleLook(const QWidget* widget, double r);
[[nodiscard]] ui::TextLook pinNoteLook(const QWidget* widget, double r);
[[nodiscard]] ui::TextLook pinErrorLook(const QWidget* widget, double r);

// The error line the controls show under a wrong entry.
inline const QString kPinEntryError = QStringLiteral("暗証番号の入力が正しくありません。");

}  // namespace korvane::settings
