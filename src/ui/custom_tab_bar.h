#pragma once

#include "app/themes.h"
#include "ui/interactive_button.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

namespace korvane::ui {

// The selected tab of a tab bar; the bar and the pages it switches both follow it.
class TabController final : public QObject {
    Q_OBJECT
  public:
    explicit TabController(int length, int initialIndex = 0, QObject* parent = nullptr);
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] int length() const { return _length; }
    // Moves to `index` (ignored outside 0..length-1).
    void animateTo(int index);

  signals:
    void indexChanged(int index);

  private:
    int _length;
    int _index;
};

class CustomTabBar;

// One tab of CustomTabBar.
class TabBarButton final : public InteractiveButton {
    Q_OBJECT
  public:
    TabBarButton(CustomTabBar* bar, int index);
    [[nodiscard]] QColor currentBackground() const;
    [[nodiscard]] QColor labelColor() const;
    [[nodiscard]] double opacity() const;
    [[nodiscard]] bool hasUnreadMark() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void interactionChanged(InteractionChange change) override;

  private:
    CustomTabBar* _bar;
    int _index;
};

// Equal-width tabs with a per-tab enabled flag, an optional new-item mark per tab, an
// underline under the selected tab, and hover and focus looks for mouse and remote control.
class CustomTabBar final : public QWidget {
    Q_OBJECT
  public:
    CustomTabBar(TabController* controller, QStringList labels, std::vector<bool> enables,
                 const ThemeData& theme, std::optional<std::vector<bool>> unreads = {},
                 QWidget* parent = nullptr);

    void setController(TabController* controller);
    [[nodiscard]] TabController* controller() const { return _controller; }
    [[nodiscard]] int focusedIndex() const { return _focusedIndex; }
    [[nodiscard]] int hoveredIndex() const { return _hoveredIndex; }
    [[nodiscard]] int count() const { return static_cast<int>(_labels.size()); }
    [[nodiscard]] TabBarButton* tab(int index) const { return _tabs.value(index); }
    [[nodiscard]] const QString& label(int index) const { return _labels[index]; }
    [[nodiscard]] bool isTabEnabled(int index) const;
    [[nodiscard]] bool isUnread(int index) const;
    [[nodiscard]] const ThemeData& theme() const { return _theme; }
    // The underline's current colour under tab `index` (it fades over 150 ms).
    [[nodiscard]] QColor underlineColor(int index) const;
    [[nodiscard]] int tabHeight() const;
    [[nodiscard]] int underlineHeight() const;
    [[nodiscard]] QSize sizeHint() const override;

    // Selecting: tab `index` again checks its enabled flag (unless disabled tabs are dimmed
    // only).
    void selectTab(int index);

    // A disabled tab drawn at 0.4 and still selectable (by default it is drawn at 0.5 and
    // ignores presses and keys).
    void setDisabledSelectable(bool selectable);
    // New enabled flags, one per tab.
    void setTabEnables(std::vector<bool> enables);
    [[nodiscard]] bool disabledSelectable() const { return _disabledSelectable; }
    // A smaller text after each label (counts); empty entries draw nothing.
    void setSuffixes(QStringList suffixes);
    [[nodiscard]] QString suffix(int index) const { return _suffixes.value(index); }
    // Fixed tab widths, the row centred in the bar; none: equal shares of the bar.
    void setTabWidths(std::optional<std::vector<int>> widths);
    [[nodiscard]] QRect tabRect(int index) const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    friend class TabBarButton;
    void _setFocused(int index, bool hasFocus);
    void _setHovered(int index, bool inside);
    void _selectionChanged();

    QPointer<TabController> _controller;
    QStringList _labels;
    std::vector<bool> _enables;
    const ThemeData& _theme;
    std::optional<std::vector<bool>> _unreads;
    bool _disabledSelectable = false;
    QStringList _suffixes;
    std::optional<std::vector<int>> _widths;
    QList<TabBarButton*> _tabs;
    QList<QVariantAnimation*> _bgAnims;
    QList<QVariantAnimation*> _lineAnims;
    int _focusedIndex = -1;
    int _hoveredIndex = -1;
};

}  // namespace korvane::ui
