#pragma once

#include <QScrollArea>

#include <vector>

class QVBoxLayout;

namespace korvane::ui {

// The scrolling list of a settings page: rows, spaces and texts from top to bottom, each the
// full width of the page's column. The list scrolls vertically only, by the wheel and by
// the focus: a row that takes the focus (the remote's arrows, Tab) is scrolled into view.
class SettingList final : public QScrollArea {
    Q_OBJECT
  public:
    explicit SettingList(QWidget* parent = nullptr);
    ~SettingList() override;

    // Appends `widget` (the list takes it over) and returns it.
    template <class W>
    W* add(W* widget) {
        _append(widget);
        return widget;
    }
    // An empty space `height` design pixels high, scaled by the list's ratio.
    void addSpace(int height);
    void addStretch();
    // The scale of the spaces (the page's ratio); the settings page frame sets it.
    void setRatio(double ratio);
    [[nodiscard]] double ratio() const { return _ratio; }
    [[nodiscard]] QVBoxLayout* column() const { return _layout; }

  private:
    void _append(QWidget* widget);
    void _onFocusChanged(QWidget* now);

    QWidget* _content = nullptr;
    QVBoxLayout* _layout = nullptr;
    double _ratio = 1;
    struct Space {
        QWidget* widget;
        int height;
    };
    std::vector<Space> _spaces;
};

}  // namespace korvane::ui
