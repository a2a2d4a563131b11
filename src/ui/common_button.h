#pragma once

#include "app/global_env.h"
#include "app/themes.h"
#include "ui/interactive_button.h"
#include "ui/text_look.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

namespace korvane::ui {

class TextView;

// The semantic state of a button.
enum class CommonButtonState { cancel, prior, normal, alert, control, dazovare };

struct CommonButtonOptions {
    std::optional<CommonButtonState> state;  // none: normal on the TV edition, prior elsewhere
    bool isValid = true;
    bool outlined = false;
    bool forcedOutlined = false;
    // A text button: neither fill nor border at rest; hover and focus as in its state.
    bool textOnly = false;
    bool autoFocus = false;
    std::optional<bool> inFocusing;  // forces the focused look
    std::optional<QColor> customBgColor;
    std::optional<QColor> customTextColor;
    QWidget* customChild = nullptr;            // replaces the label text; the button takes it over
    std::optional<double> constraintMaxWidth;  // design pixels, scaled by sizeRatio
    // The label is one of the app's own fixed strings: drawn with fixedTextFont.
    bool fixedLabel = false;
};

// What a button looks like in one interaction state. A transparent border means none.
struct ButtonColors {
    QColor background;
    QColor text;
    QColor border;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

struct ButtonInteraction {
    bool hovered = false;
    bool focused = false;
};

// The colour rules of commonButton for the given edition flags, pure so they can be checked
// per state.
[[nodiscard]] ButtonColors resolveCommonButtonColors(const ThemeData& theme,
                                                     const CommonButtonOptions& options,
                                                     ButtonInteraction interaction,
                                                     const AppEnv& env);
// The effective state and outline flag after the edition defaults.
[[nodiscard]] CommonButtonState effectiveButtonState(const CommonButtonOptions& options,
                                                     const AppEnv& env);
[[nodiscard]] bool effectiveOutlined(const CommonButtonOptions& options, const AppEnv& env);

// The look of a button's label as CommonButton draws it with `options` in `theme`, in the colour
// of `interaction`; `sizeRatio` scales the TV edition's label.
[[nodiscard]] TextLook commonButtonLabelLook(const ThemeData& theme,
                                             const CommonButtonOptions& options,
                                             ButtonInteraction interaction, const AppEnv& env,
                                             double sizeRatio);

// The width a sizedCommonButton asks of commonButton before scaling: fixWidth (or 480 with
// either edition flag, 354 without), or screen width - 48 when the screen is not wider than
// that plus 30.
[[nodiscard]] double sizedButtonDesignWidth(double screenWidth, std::optional<double> fixWidth,
                                            const AppEnv& env);

// The outlined action button of every screen: exactly W x H (never more than its parent
// offers), drawn in one of the semantic states. Enter, Return and Space press it.
class CommonButton final : public InteractiveButton {
    Q_OBJECT
  public:
    CommonButton(const QString& label, std::function<void()> onPressed, CommonButtonOptions options,
                 QWidget* parent = nullptr);

    // Shows the button enabled or disabled (`isValid`), as the page's state changes.
    void setValid(bool valid);
    // Replaces the label text (not a custom child).
    void setLabel(const QString& label);
    // Changes how the button is drawn, for a button whose role changes with its page's state.
    void setLook(std::optional<CommonButtonState> state, bool outlined, bool textOnly = false);

    // A width that follows the window: used by sizedCommonButton.
    void setSizedWidth(std::optional<double> fixWidth);

    [[nodiscard]] const CommonButtonOptions& options() const { return _options; }
    [[nodiscard]] CommonButtonState state() const;
    [[nodiscard]] ButtonColors currentColors() const;
    // The design size after scaling (before any squeeze by the parent).
    [[nodiscard]] QSize designSize() const;
    [[nodiscard]] TextView* labelView() const { return _labelView; }
    // The solid colour the page paints under the button, if any: with a fill that lets it
    // show through, the label then knows what it stands on (TextView::setBackdrop).
    void setPageBackdrop(std::optional<QColor> color);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

  private:
    std::optional<QColor> _pageBackdrop;
    void _applyMetrics();
    void _refreshColors();
    bool _keyboardFocus = false;  // the focus came by the keyboard or the program, not a click

    CommonButtonOptions _options;
    std::function<void()> _onPressed;
    std::optional<std::optional<double>> _sizedWidth;  // set: sized by the screen
    TextView* _labelView = nullptr;
    QPointer<QWidget> _watchedWindow;
};

// An outlined button: see CommonButton.
[[nodiscard]] CommonButton* commonButton(QWidget* parent, const QString& label,
                                         std::function<void()> onPressed,
                                         CommonButtonOptions options = {});

struct SizedCommonButtonOptions {
    std::optional<CommonButtonState> state;
    bool isValid = true;
    std::optional<bool> outlined;  // none: the TV flag
    bool forcedOutlined = false;
    bool textOnly = false;
    bool autoFocus = false;
    std::optional<QColor> customBgColor;
    QWidget* customChild = nullptr;
    std::optional<double> fixWidth;
    bool fixedLabel = false;
};

// What sizedCommonButton makes of its options, and what commonButtonInSetup gives it.
[[nodiscard]] CommonButtonOptions commonButtonOptions(const SizedCommonButtonOptions& options);
[[nodiscard]] SizedCommonButtonOptions setupButtonOptions(
    std::optional<CommonButtonState> state = {}, bool isValid = true, bool autoFocus = false);

// commonButton whose width is worked out from the window (see sizedButtonDesignWidth); a
// layout centres it in its cell.
[[nodiscard]] CommonButton* sizedCommonButton(QWidget* parent, const QString& label,
                                              std::function<void()> onPressed,
                                              SizedCommonButtonOptions options = {});

// The setup pages' button: sizedCommonButton with these arguments only. Its label is one of the
// app's own fixed strings (fixedLabel).
[[nodiscard]] CommonButton* commonButtonInSetup(QWidget* parent, const QString& label,
                                                std::function<void()> onPressed,
                                                std::optional<CommonButtonState> state = {},
                                                bool isValid = true, bool autoFocus = false);

// The small pill-shaped button (minimum 120 x 36, primary border and text).
class CommonButtonMini1 final : public InteractiveButton {
    Q_OBJECT
  public:
    CommonButtonMini1(const QString& label, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    [[nodiscard]] QFont _font() const;
};

[[nodiscard]] CommonButtonMini1* commonButtonMini1(QWidget* parent, const QString& label,
                                                   std::function<void()> onPressed);

// The TV edition's action-button style.
struct CommonTvButtonStyle {
    std::optional<QColor> customDefaultColor;
    std::optional<QSizeF> customSize;  // design size, 308 x 68 when none
    bool withBorder = false;
};

[[nodiscard]] CommonTvButtonStyle commonTvButtonStyle(std::optional<QColor> customDefaultColor = {},
                                                      std::optional<QSizeF> customSize = {},
                                                      bool withBorder = false);

// A text button drawn in CommonTvButtonStyle.
class TvStyledButton final : public InteractiveButton {
    Q_OBJECT
  public:
    TvStyledButton(const QString& label, CommonTvButtonStyle style, std::function<void()> onPressed,
                   QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] ButtonColors currentColors() const;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    CommonTvButtonStyle _style;
};

// The back button of page headers: an iOS-style back arrow in a 40 x 40 circle. Without an
// action it pops the nearest navigator when that can pop.
class CommonBackButton final : public InteractiveButton {
    Q_OBJECT
  public:
    explicit CommonBackButton(std::function<void()> onPressed = {}, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {40, 40}; }

  protected:
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace korvane::ui
