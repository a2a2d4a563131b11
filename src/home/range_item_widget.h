#pragma once

#include "ui/interactive_button.h"

#include <functional>

namespace korvane::home {

// A tab-like range button (the playback ranking's DAY/WEEK/MONTH, the channel list's waves):
// its label centred over a bottom bar that marks the selected one.
class RangeItemWidget final : public ui::InteractiveButton {
    Q_OBJECT
  public:
    RangeItemWidget(int value, bool selected, const std::function<QString(int)>& label,
                    std::function<void(int)> onSelected, QWidget* parent = nullptr);
    [[nodiscard]] int value() const { return _value; }
    [[nodiscard]] bool selected() const { return _selected; }
    void setSelected(bool selected);

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    int _value;
    bool _selected;
};

}  // namespace korvane::home
