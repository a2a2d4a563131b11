#pragma once

// The points account: the user's id in the points programme (plain text, copied by the icon
// with a toast or by the row with a snack bar), and the unlink from the companion app, which
// signs the points user out after a confirmation and leads back to the introduction. On the
// TV the id row takes the focus, with at most five tries.

#include "points/points_page.h"

class QLabel;
class QAbstractButton;

namespace korvane::points {

class FocusableListRow;

class AccountInfoPage final : public PointsPage {
    Q_OBJECT
  public:
    static constexpr int kMaxFocusTries = 5;
    static inline const QString kUnlinkFailed =
        QStringLiteral("連携の解除に失敗しました。しばらくしてから再度お試しください。");

    explicit AccountInfoPage(PointsEnvPtr env, QWidget* parent = nullptr);

    [[nodiscard]] const QString& userId() const { return _uid; }
    [[nodiscard]] QLabel* userIdLabel() const { return _uidLabel; }
    [[nodiscard]] QAbstractButton* copyButton() const { return _copy; }
    [[nodiscard]] FocusableListRow* userIdRow() const { return _uidRow; }
    [[nodiscard]] FocusableListRow* unlinkRow() const { return _unlinkRow; }
    [[nodiscard]] int focusTries() const { return _tries; }

    // Asks for the confirmation, then signs out.
    void unlink();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void _load();
    void _setUid(const QString& uid);
    void _copyBy(bool snackBar);
    void _ensureInitialFocus();
    void _signOut();

    QString _uid;
    QLabel* _uidLabel = nullptr;
    QAbstractButton* _copy = nullptr;
    FocusableListRow* _uidRow = nullptr;
    FocusableListRow* _unlinkRow = nullptr;
    int _tries = 0;
};

}  // namespace korvane::points
