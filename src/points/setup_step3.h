#pragma once

// Registration, step 3: the code from the companion points app signs the user in; from the
// menu this page then registers the first connected tuner itself and opens step 4, from the
// end of setup it waits for the points screen's registration of the set-up tuner. A refused
// code, or a reply that cannot be read, is a failed sign-in the user can correct.

#include "points/points_page.h"

#include <optional>

class QLineEdit;
class QAbstractButton;

namespace korvane::ui {
class CommonButton;
}

namespace korvane::points {

class SetupStep3 final : public PointsPage {
    Q_OBJECT
  public:
    static inline const QString kFailedText = QStringLiteral("サインインに失敗しました。");
    static inline const QString kHint = QStringLiteral("登録コードを入力します");

    SetupStep3(PointsEnvPtr env, bool fromSetup, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* codeField() const { return _field; }
    // The TV's input button (null on the desktop).
    [[nodiscard]] QAbstractButton* tvInputButton() const { return _tvInput; }
    [[nodiscard]] ui::CommonButton* linkButton() const { return _link; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] bool isFailed() const { return _failed; }
    [[nodiscard]] bool isLinked() const { return _linked; }
    [[nodiscard]] bool isLoading() const { return _busy || (_fromSetup && _mark == false); }
    [[nodiscard]] bool failureShown() const;

    // "連携する".
    void signIn();
    // The TV input button: the edition's text entry over the code.
    void openTvInput();

  private:
    void _refresh();
    void _onRegistResult();
    // Still on its navigator's stack (not popped or leaving).
    [[nodiscard]] bool _isShown() const;

    bool _fromSetup;
    bool _busy = false;
    bool _failed = false;
    bool _linked = false;
    std::optional<bool> _mark;
    QLineEdit* _field = nullptr;
    QAbstractButton* _tvInput = nullptr;
    ui::CommonButton* _link = nullptr;
    QWidget* _failure = nullptr;
};

}  // namespace korvane::points
