#pragma once

// Entry of the current PIN: the host is told whether the entry is the kept PIN, false on
// every incomplete or wrong entry. The error line shows after a wrong complete entry and
// goes with the next change.

#include "settings/pin_entry.h"

#include <QWidget>

#include <functional>

namespace korvane::ui {
class TextView;
}

namespace korvane::settings {

class PINConfirm final : public QWidget {
    Q_OBJECT
  public:
    struct Options {
        // Whether a complete entry is the kept PIN (ParentalLockHelper::confirmPIN when empty).
        std::function<Future<bool>(const QString& entered)> check;
        QString title = QStringLiteral("暗証番号の入力");
        QString note = QStringLiteral("※暗証番号を忘れた場合は、アプリの初期化が必要になります。");
        int pinLength = 4;
        std::function<void(bool confirmed)> onConfirmed;
        // 1 while the entry has the focus, 0 otherwise.
        std::function<void(int)> onFocusChanged;
        PinEntry::AskPin ask;
    };

    explicit PINConfirm(Options options, QWidget* parent = nullptr);

    [[nodiscard]] bool errorShown() const { return _error; }
    [[nodiscard]] PinEntry* entry() const { return _entry; }
    // The number of checks answered (tests wait on it).
    [[nodiscard]] int answered() const { return _answered; }
    void dropFocus();
    void setRatio(double r);

  private:
    void _onPINInputChanged(const QString& text);
    void _handleFocusChanged();
    void _report(bool confirmed);

    Options _options;
    PinEntry* _entry = nullptr;
    ui::TextView* _title = nullptr;
    ui::TextView* _errorLine = nullptr;
    ui::TextView* _note = nullptr;
    bool _error = false;
    int _lastFocus = -1;
    // Each change takes a number; the answer of a check for an older entry is dropped.
    int _turn = 0;
    int _answered = 0;
};

}  // namespace korvane::settings
