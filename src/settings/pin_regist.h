#pragma once

// Entry of a new PIN and of the same PIN once more. The host is told the new PIN only while
// both entries are complete and equal, and none after any edit that breaks that, so it
// always holds either a valid new PIN or none. A wrong pair of complete entries shows the
// error line; an incomplete entry never does.

#include "settings/pin_entry.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {
class TextView;
}

namespace korvane::settings {

class PINRegist final : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        QString title;
        QString description = QStringLiteral(
            "暗証番号を登録してください。\nこの番号は、年齢制限の解除や制限対象の番組を視聴する"
            "際に必要です。");
        int pinLength = 4;
        std::function<void(const std::optional<QString>& pin)> onPinChanged;
        // 1 while the first entry has the focus, 2 while the second has it, 0 otherwise.
        std::function<void(int)> onFocusChanged;
        PinEntry::AskPin ask;
    };

    explicit PINRegist(Options options, QWidget* parent = nullptr);

    // Both entries complete and equal.
    [[nodiscard]] bool checkPIN(const QString& first, const QString& second) const;
    // Both entries complete and different.
    [[nodiscard]] bool calcPINError(const QString& first, const QString& second) const;

    [[nodiscard]] bool errorShown() const { return _error; }
    [[nodiscard]] PinEntry* first() const { return _first; }
    [[nodiscard]] PinEntry* second() const { return _second; }
    void dropFocus();
    void setRatio(double r);

  private:
    void onPinInputChanged(const QString& text);
    void onPinConfirmChaned(const QString& text);
    void _handleFocusChanged();
    void _rebuild();

    Options _options;
    PinEntry* _first = nullptr;
    PinEntry* _second = nullptr;
    ui::TextView* _title = nullptr;
    ui::TextView* _description = nullptr;
    ui::TextView* _again = nullptr;
    ui::TextView* _errorLine = nullptr;
    bool _error = false;
    int _lastFocus = -1;
};

}  // namespace korvane::settings
