#pragma once

// The row family of the settings lists. Every row is one full-width button: a label at the
// left and, at the right, what suits its kind: a value text and a chevron (a row that opens
// a page or runs an action), a switch (an on/off setting) or a check mark (one choice of a
// list). The rows keep no setting of their own: the page that builds a row owns its
// callbacks and sets new values on it (setValueText, setValue, setChecked, setRowEnabled).
//
// Whether a press does anything is decided by one member, onPressedInternal: a row whose
// handler is empty does not react, takes no focus and is left out of the focus chain.
//
//   SettingColumnButton                      the base: label, value text, chevron
//   ├─ SettingNextViewButton                 opens a page (or runs a tap callback)
//   │  └─ SettingMultiLineTitleNextViewButton   with a second line under the label
//   ├─ SettingToggleButton                   an on/off switch
//   └─ SettingCheckButton                    a check mark
//
// A row of another kind derives from SettingColumnButton and overrides rowItems or
// buttonLabel (what it draws), heightOverride (its height) and onPressedInternal (its
// press), then calls refreshPressable() at the end of its constructor.

#include "app/navigation/navigator.h"
#include "ui/interactive_button.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QPainter;

namespace korvane::ui {

// The colours of the settings rows' button style in one interaction state.
struct SettingButtonColors {
    QColor background;  // transparent when the row has no filled background
    QColor foreground;
    friend bool operator==(const SettingButtonColors&, const SettingButtonColors&) = default;
};
[[nodiscard]] SettingButtonColors settingButtonColors(bool focused, bool hovered,
                                                      bool enableButtonColor = true);

// The button style of the settings rows, also used by the rows of the tuner pages: no
// border, no padding, square corners, bold text, the colours of settingButtonColors by
// state, and the press overlay (cmnColorAtvButtonAFocusedFill) while pressed.
struct SettingButtonStyle {
    bool enableButtonColor = true;
    QColor pressOverlay;
    QFont::Weight fontWeight = QFont::Bold;

    [[nodiscard]] SettingButtonColors colors(bool focused, bool hovered) const {
        return settingButtonColors(focused, hovered, enableButtonColor);
    }
    // Fills `area` as the button does in that state.
    void paintBackground(QPainter& painter, const QRect& area, bool focused, bool hovered,
                         bool pressed) const;
};
[[nodiscard]] SettingButtonStyle settingButtonStyle(bool enableButtonColor = true);

// What every row is given besides its label.
struct SettingRowOptions {
    QString valueText;                     // at the right of the label; empty shows nothing
    std::optional<QColor> valueTextColor;  // while enabled; none: the default label colour
    bool bottomBorder = true;              // a one-pixel line of #43454A under the row
    std::optional<QColor> labelColor;      // while enabled; none: the default label colour
    QString caption;                       // one small line above the label; empty: none
    bool enabled = true;                   // a disabled row is drawn grey and does not react
    bool filledBackground = true;          // settingButtonStyle's enableButtonColor
    // Takes the focus when first shown, unless something on its page has it already (so
    // of several autofocus rows the first one wins). The pages pass the TV flag.
    bool autoFocus = false;
};

// The base of the family. Height 64 on the desktop and 98 × ratio on the TV edition (unless
// heightOverride gives one), a side padding of 16 × ratio (32 × ratio on TV).
//
// Text colours: the default label colour is the highlight white while the row is focused
// outside the TV edition (the TV edition never draws texts in it), #ECEDEE otherwise; a
// disabled row draws its texts in #7A7882 (#57565D on TV).
class SettingColumnButton : public InteractiveButton {
    Q_OBJECT
  public:
    SettingColumnButton(const QString& label, SettingRowOptions options, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return _label; }
    void setLabel(const QString& label);
    [[nodiscard]] const SettingRowOptions& rowOptions() const { return _options; }
    void setValueText(const QString& text, std::optional<QColor> color = std::nullopt);
    [[nodiscard]] const QString& valueText() const { return _options.valueText; }
    [[nodiscard]] std::optional<QColor> valueTextColor() const { return _options.valueTextColor; }
    void setRowEnabled(bool enabled);
    [[nodiscard]] bool rowEnabled() const { return _options.enabled; }

    // Whether a press does anything now.
    [[nodiscard]] bool isPressable();
    // A press, as by the mouse or the remote's OK: runs the handler when there is one.
    void press();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    // The row's content, left to right, in `content` (the row less its side padding and its
    // border). The base draws the value text and the chevron at the right and buttonLabel
    // in the width that is left.
    virtual void rowItems(QPainter& painter, const QRect& content, bool focused) const;
    // The label block: the caption (when set) above the label, each on one line.
    virtual void buttonLabel(QPainter& painter, const QRect& area, bool focused) const;
    // A row height of its own, or none (the family's height).
    [[nodiscard]] virtual std::optional<int> heightOverride() const { return std::nullopt; }
    // The press handler, or an empty one, which makes the row inert.
    [[nodiscard]] virtual std::function<void()> onPressedInternal() = 0;
    // Follows onPressedInternal with the row's focus policy and enabled state; call after
    // anything it reads has changed (the setters of the family do).
    void refreshPressable();

    // The pieces the members draw with.
    [[nodiscard]] double ratio() const;
    [[nodiscard]] int sidePadding() const;
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] QFont smallFont() const;
    [[nodiscard]] QColor defaultLabelColor(bool focused) const;
    [[nodiscard]] static QColor disabledTextColor();
    // The label in its colour by state (the given colour, else the default one; grey while
    // disabled).
    [[nodiscard]] QColor stateLabelColor(bool focused) const;
    // Draws the value text (when not empty) in `color` at the right of `area`, followed by
    // the chevron when `chevron` is set; returns what is left at the left, less a gap.
    QRect paintValue(QPainter& painter, const QRect& area, const QColor& color, bool chevron,
                     const std::optional<QColor>& chevronColor) const;
    // Draws `text` on one line, cut with an ellipsis.
    static void paintLine(QPainter& painter, const QRect& area, const QString& text,
                          const QFont& font, const QColor& color,
                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

  private:
    void _autoFocus();

    QString _label;
    SettingRowOptions _options;
    bool _autoFocusAsked = false;
};

// What a next-view row opens.
struct SettingNextView {
    // Builds the page to open; when empty, onTap runs instead.
    std::function<QWidget*()> pageBuilder;
    // The page's route; none: the route name "/setup_root".
    std::optional<RouteSettings> routeSettings;
    std::function<void()> onTap;
    // Runs before the page is pushed.
    std::function<void()> beforeOpen;
    // Runs when the opened page's route is popped, unless onResult is given.
    std::function<void()> onReturn;
    // Runs with the value the opened page returned (its route's pop result).
    std::function<void(const QVariant& result)> onResult;
};

// A row that opens a page (pushed with a slide-in page route on the nearest navigator) or
// runs its tap callback. It reacts only while enabled and while it has a page builder or a
// tap callback; the press does not wait for the page.
class SettingNextViewButton : public SettingColumnButton {
    Q_OBJECT
  public:
    SettingNextViewButton(const QString& label, SettingNextView next,
                          SettingRowOptions options = {}, QWidget* parent = nullptr);

    void setNextView(SettingNextView next);
    [[nodiscard]] const SettingNextView& nextView() const { return _next; }
    // The name the page is pushed under when the row gives none.
    static inline const QString kDefaultRouteName = QStringLiteral("/setup_root");

  protected:
    [[nodiscard]] std::function<void()> onPressedInternal() override;

  private:
    void _open();
    SettingNextView _next;
};

// A next-view row with a second line under the label: the label in #ECEDEE, a gap of 4,
// the description in #A2A4AA; neither follows focus or the enabled flag.
class SettingMultiLineTitleNextViewButton final : public SettingNextViewButton {
    Q_OBJECT
  public:
    SettingMultiLineTitleNextViewButton(const QString& label, const QString& description,
                                        SettingNextView next, SettingRowOptions options = {},
                                        QWidget* parent = nullptr);
    [[nodiscard]] const QString& description() const { return _description; }

  protected:
    void buttonLabel(QPainter& painter, const QRect& area, bool focused) const override;

  private:
    QString _description;
};

// A settings row with an on/off switch: the label (and a description under it) at the left,
// the switch at the right. A press on the row, or on its switch, asks for the opposite of
// the value through the change callback; the page stores it and sets the new value back.
// The row is the only focus stop: the switch is drawn by the row and takes no focus.
// A disabled row, or one without a change callback, does not react.
class SettingToggleButton final : public SettingColumnButton {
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
    // Where the switch is drawn, in the row's coordinates.
    [[nodiscard]] QRect switchRect() const;

  protected:
    void rowItems(QPainter& painter, const QRect& content, bool focused) const override;
    [[nodiscard]] std::function<void()> onPressedInternal() override;

  private:
    bool _value;
    std::function<void(bool)> _onChanged;
    QString _description;
};

// What a check row shows besides its label.
struct SettingCheck {
    bool checked = false;
    // Decides the label colour: #ECEDEE when available, #7A7882 when not.
    bool available = true;
    std::function<void()> onTap;
    std::optional<QColor> checkColor;        // none: #A2A4AA
    QString description;                     // under the label; empty shows nothing
    std::optional<QColor> descriptionColor;  // none: the label's colour
};

// One choice of a list: the label (with a description under it) at the left, the value
// text and a check mark at the right. An unchecked row keeps the mark's place, so the
// labels of a list stay aligned. It reacts whenever it has a tap callback: its enabled flag
// is not consulted (a page makes a choice inert by giving it no callback), and focus does
// not change its colours.
class SettingCheckButton final : public SettingColumnButton {
    Q_OBJECT
  public:
    SettingCheckButton(const QString& label, SettingCheck check, SettingRowOptions options = {},
                       QWidget* parent = nullptr);

    [[nodiscard]] bool isChecked() const { return _check.checked; }
    void setChecked(bool checked);
    void setAvailable(bool available);
    void setOnTap(std::function<void()> onTap);
    // Where the check mark is drawn (also when it is invisible), in the row's coordinates.
    [[nodiscard]] QRect checkRect() const;

  protected:
    void rowItems(QPainter& painter, const QRect& content, bool focused) const override;
    [[nodiscard]] std::function<void()> onPressedInternal() override;

  private:
    SettingCheck _check;
};

}  // namespace korvane::ui
