#pragma once

// The bar under the library's list (and its group page's) in selection mode: the select-all
// check box with "すべてを選択", the count and estimated size of the selection, and the
// protect (or unprotect) and delete buttons, each enabled only with an action.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace korvane::ui {
class CommonButton;
}

namespace korvane::library {

class SelectionControlBar final : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        bool isAllSelected = false;
        std::function<void(bool)> onSelectAllChanged;
        QString countText;
        QString sizeText;
        std::function<void()> onDelete;   // none: the delete button is off
        std::function<void()> onProtect;  // none: the protect button is off
        QString protectLabel = QStringLiteral("保護する");
    };
    explicit SelectionControlBar(QWidget* parent = nullptr);

    void setParams(Params params);
    [[nodiscard]] const Params& params() const { return _params; }

    // What a person sees and presses (tests).
    [[nodiscard]] QWidget* checkBox() const { return _check; }
    [[nodiscard]] ui::CommonButton* protectButton() const { return _protect; }
    [[nodiscard]] ui::CommonButton* deleteButton() const { return _delete; }
    [[nodiscard]] QString figuresText() const;

    // As wide as the common buttons at their design width: the buttons themselves stretch
    // to whatever their halves are given.
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Params _params;
    QWidget* _check;
    QLabel* _figures;
    ui::CommonButton* _protect;
    ui::CommonButton* _delete;
};

}  // namespace korvane::library
