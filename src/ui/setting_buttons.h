#pragma once

#include "ui/interactive_button.h"

#include <QColor>
#include <QString>

#include <functional>

namespace korvane::ui {

// The colours of the settings rows' button style in one interaction state.
struct SettingButtonColors {
    QColor background;  // transparent when the row has no filled background
    QColor foreground;
    friend bool operator==(const SettingButtonColors&, const SettingButtonColors&) = default;
};
[[nodiscard]] SettingButtonColors settingButtonColors(bool focused, bool hovered,
                                                      bool enableButtonColor = true);

// A settings row with an on/off switch: the label (and a description under it) at the left,
// the switch at the right. A press on the row, or on its switch, asks for the opposite of
// the value through the change callback; the page stores it and sets the new value back.
// The row is the only focus stop: the switch is drawn by the row and takes no focus.
// A disabled row, or one without a change callback, does not react.
class SettingToggleButton final : public InteractiveButton {
    Q_OBJECT
  public:
    struct Options {
        QString description;
        bool bottomBorder = true;
        bool filledBackground = true;
        bool autoFocus = false;
    };

    SettingToggleButton(const QString& label, bool value, std::function<void(bool)> onChanged,
                        Options options, QWidget* parent = nullptr);
    SettingToggleButton(const QString& label, bool value, std::function<void(bool)> onChanged,
                        QWidget* parent = nullptr)
        : SettingToggleButton(label, value, std::move(onChanged), Options{}, parent) {}

    [[nodiscard]] bool value() const { return _value; }
    void setValue(bool value);
    [[nodiscard]] QString label() const { return _label; }
    void setRowEnabled(bool enabled);
    [[nodiscard]] bool rowEnabled() const { return _enabled; }
    // Where the switch is drawn, in the row's coordinates.
    [[nodiscard]] QRect switchRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _press();
    [[nodiscard]] double _ratio() const;

    QString _label;
    bool _value;
    std::function<void(bool)> _onChanged;
    Options _options;
    bool _enabled = true;
};

}  // namespace korvane::ui
