#pragma once

// The card of the empty-result view: it says nothing was found and offers the alternative
// keywords below it, or, once the user has tried too many of them, asks for another word.

#include <QWidget>

namespace korvane::ui {
class TextView;
}

namespace korvane::search {

class SuggestionCard final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDesktopMaxWidth = 294;

    // `tv`: the TV layout, whose width is not bounded and whose spacing follows `sizeRatio`.
    SuggestionCard(bool limitOver, bool tv, double sizeRatio = 1.0, QWidget* parent = nullptr);

    [[nodiscard]] bool limitOver() const { return _limitOver; }
    [[nodiscard]] QString message() const;
    [[nodiscard]] static QString messageFor(bool limitOver);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool _limitOver;
    bool _tv;
    ui::TextView* _text = nullptr;
};

}  // namespace korvane::search
