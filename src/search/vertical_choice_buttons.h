#pragma once

// A column of pill-shaped buttons, one per choice, as wide as the column: the alternative
// keywords of the empty-result view. A tap (or OK on a focused one) hands the choice's text
// to the callback; a focused button shows inverted colours.

#include "ui/interactive_button.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvane::search {

class ChoicePillButton final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    static constexpr int kHeight = 44;
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kFontSize = 14;

    explicit ChoicePillButton(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class VerticalChoiceButtons final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGap = 12;

    VerticalChoiceButtons(const QStringList& choices, std::function<void(const QString&)> onChoice,
                          QWidget* parent = nullptr);

    [[nodiscard]] const QStringList& choices() const { return _choices; }
    [[nodiscard]] const std::vector<ChoicePillButton*>& buttons() const { return _buttons; }

  private:
    QStringList _choices;
    std::vector<ChoicePillButton*> _buttons;
};

}  // namespace korvane::search
