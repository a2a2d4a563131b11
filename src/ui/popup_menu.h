#pragma once

#include "app/themes.h"
#include "ui/interactive_button.h"
#include "ui/menu_anchor.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvane::ui {

// The per-item actions cards offer, with their labels and icons.
enum class PopupMenuOption {
    like,
    unlike,
    showProgramDetails,
    showProgramDetailsWithError,
    playFromStart,
    highlightPlay,
    protectContents,
    unprotectContents,
    deleteContents,
    startRecording,
    startRecordingDisable,
    stopRecording,
    createReservation,
    editReservation,
    checkOverlapped,
    deleteReservation,
    showLive,
    showContent,
};

// The option's text (a LabeledOption: every option type of a menu gives one through
// `optionLabel`).
[[nodiscard]] QString optionLabel(PopupMenuOption option);
// The option's SVG asset path ("assets/icons/…"); empty for none.
[[nodiscard]] QString getPopupMenuIconPath(PopupMenuOption option);
// Every option, in declaration order.
[[nodiscard]] const std::vector<PopupMenuOption>& allPopupMenuOptions();

// The data of one menu entry.
template <typename Option>
struct PopupMenuItemData {
    Option option;
    QString iconPath;
    bool divider = false;  // a rule under the entry (all but the last)
    bool submenu = false;  // a chevron at the end
    std::optional<QColor> color;
    bool enabled = true;
};

// An entry with the option and icon given and the other fields at their defaults.
template <typename Option>
[[nodiscard]] PopupMenuItemData<Option> popupMenuItemData(Option option, const QString& iconPath,
                                                          bool divider = false) {
    PopupMenuItemData<Option> d{};
    d.option = option;
    d.iconPath = iconPath;
    d.divider = divider;
    return d;
}

template <typename Option>
[[nodiscard]] PopupMenuItemView toItemView(const PopupMenuItemData<Option>& d) {
    return {optionLabel(d.option), d.iconPath, d.divider, d.submenu, d.enabled};
}

// One entry of the three-dot button's menu: 52 high, icon 20 x 20, label 16; hovering lights
// it; a disabled entry is dimmed to 60 % and cannot be chosen.
class PopupMenuEntry final : public InteractiveButton {
    Q_OBJECT
  public:
    PopupMenuEntry(int value, const PopupMenuItemView& item, const ThemeData& theme,
                   std::optional<QColor> color, std::optional<int> itemWidth,
                   std::optional<int> labelPadding, std::optional<QMargins> padding,
                   QWidget* parent = nullptr);
    [[nodiscard]] int value() const { return _value; }
    [[nodiscard]] QColor currentColor() const;
    [[nodiscard]] QColor currentBackground() const;
    [[nodiscard]] double contentOpacity() const { return _enabledItem ? 1.0 : 0.6; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    int _value;
    PopupMenuItemView _item;
    QColor _white;
    std::optional<QColor> _color;
    std::optional<int> _width;
    int _gap;
    QMargins _padding;
    bool _enabledItem;
};

template <typename Option>
[[nodiscard]] PopupMenuEntry* createPopupMenuItem(const PopupMenuItemData<Option>& data,
                                                  const ThemeData& theme,
                                                  std::optional<int> itemWidth = {},
                                                  std::optional<int> labbelPadding = {},
                                                  std::optional<QMargins> padding = {}) {
    return new PopupMenuEntry(static_cast<int>(data.option), toItemView(data), theme, data.color,
                              itemWidth, labbelPadding, padding);
}

// The three-dot button (30 x 80) that opens a pop-up menu of the entries its builder makes
// (built afresh on each opening) and runs the action with the chosen entry's value.
class PopupMenuButton final : public InteractiveButton {
    Q_OBJECT
  public:
    PopupMenuButton(std::function<QList<PopupMenuEntry*>()> itemBuilder,
                    std::function<void(int)> onSelected, QWidget* parent = nullptr);
    ~PopupMenuButton() override;
    [[nodiscard]] MenuController* controller() const { return _controller; }
    [[nodiscard]] QSize sizeHint() const override { return {30, 80}; }

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    void _open();
    std::function<QList<PopupMenuEntry*>()> _builder;
    std::function<void(int)> _onSelected;
    MenuController* _controller;
};

template <typename Option>
[[nodiscard]] PopupMenuButton* cmnPopupMenuButton(
    QWidget* context, std::function<QList<PopupMenuEntry*>()> itemBuilder,
    std::function<void(Option)> onSelected) {
    return new PopupMenuButton(
        std::move(itemBuilder),
        [fn = std::move(onSelected)](int v) {
            if (fn) fn(static_cast<Option>(v));
        },
        context);
}

// One row of an action menu (`width`, 182 when none, never wider than the window; 42 high).
// It lights while focused or hovered; its content comes from `builder(highlighted)`, built
// again whenever that changes. Without an action the row is disabled.
class ActionMenuItem final : public InteractiveButton {
    Q_OBJECT
  public:
    struct Params {
        QSize screenSize;
        const ThemeData* theme = nullptr;
        bool autofocus = false;
        std::optional<int> width;
        std::function<void()> onPressed;
        std::function<QWidget*(bool highlighted)> builder;
        std::optional<QColor> accentColor;
        bool useAccent = true;
    };
    explicit ActionMenuItem(Params params, QWidget* parent = nullptr);

    [[nodiscard]] bool isFocusedRow() const { return isFocused(); }
    [[nodiscard]] bool autofocusRow() const { return _p.autofocus; }
    [[nodiscard]] QColor currentBackground() const;
    [[nodiscard]] QColor currentText() const;
    [[nodiscard]] QColor currentIcon() const;
    [[nodiscard]] QWidget* content() const { return _content; }
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _rebuild();
    void _scheduleRebuild();
    [[nodiscard]] bool _highlighted() const { return isFocused() || isHovered(); }
    Params _p;
    bool _rebuildQueued = false;
    std::optional<bool> _builtFor;
    QWidget* _content = nullptr;
};

// The themed anchor of an action menu: the rows in a panel at most a third of the window high,
// opened without animation at the anchor the builder makes.
QWidget* actionMenu(const QList<QWidget*>& rows, const MenuAnchorBuilder& anchorBuilder,
                    QWidget* context, MenuController* controller, std::function<void()> onClose,
                    std::function<void()> onOpen);

// An action menu anchored to a card. Only one is open app-wide: opening one closes the other.
class PopActionMenu final : public QWidget {
    Q_OBJECT
  public:
    using AnchorBuilder = std::function<QWidget*(QWidget* context, MenuController* controller)>;
    PopActionMenu(QList<QWidget*> menuItems, AnchorBuilder builder, QWidget* parent = nullptr);
    ~PopActionMenu() override;

    [[nodiscard]] MenuController* controller() const { return _controller; }
    [[nodiscard]] bool isOpen() const { return _isOpen; }
    [[nodiscard]] QWidget* anchor() const { return _anchor; }
    // Closes the menu when it is open.
    void menuClose();

  private:
    MenuController* _controller;
    QWidget* _anchor = nullptr;
    bool _isOpen = false;
};

}  // namespace korvane::ui
