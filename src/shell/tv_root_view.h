#pragma once

#include "app/focus/focus_node.h"
#include "app/navigation/navigator.h"
#include "core/state/provider_scope.h"
#include "shell/shell_screens.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QVariantAnimation;

namespace korvane {

class LeftMenuTile;
class RootNavObserver;

// How the shell opens a page (see TvRootView::goHomeAndNavigate).
struct ShellNavigateOptions {
    RouteSettings settings;
    bool toEpgGuide = false;  // the page is the programme guide, with its Back rules
    bool toRightView = true;  // false: on the root navigator, above the whole shell
};

// The shell of the desktop and TV editions: the left menu and, to its right, a navigator
// (the right pane) whose first page is the home view. Menu entries open their screens in
// the right pane, so the menu stays visible, or (settings) on the root navigator above the
// whole shell.
//
// Keyboard and remote: the menu and the pane are two focus zones. Arrow Right in the menu
// goes to the pane (back to where focus was); Arrow Left in the pane goes to the menu when
// nothing lies to the left of the focused element within its page and the row around it is
// scrolled to its start. Moves inside a zone follow the widgets' geometry.
//
// Back (a refused pop of the shell's route on the root navigator, and in the TV edition
// Escape or Backspace): closes an open pop-up menu first, then handles the guide's rules,
// then pops the right pane.
class TvRootView final : public QWidget {
    Q_OBJECT
  public:
    using PageBuilder = std::function<QWidget*()>;

    using NavigateOptions = ShellNavigateOptions;

    enum class Zone { none, left, right };
    // The icon state of an entry.
    enum class LeftMenuState {
        notFocusNotSelectedMini,
        notFocusNotSelected,
        notFocusSelected,
        focusSelected,
        focusNotSelected
    };

    // The desktop menu switches to its two-page form below this window height.
    static constexpr int kCompactBelowHeight = 472;
    static constexpr int kDesktopMenuWidth = 56;
    static constexpr int kEntryCount = 7;
    static constexpr int kGuideIndex = 4;

    TvRootView(ProviderScope& scope, ShellScreens& screens, PageBuilder homeBuilder,
               QWidget* parent = nullptr);
    ~TvRootView() override;

    // The shell above `widget`, or null.
    [[nodiscard]] static TvRootView* of(const QWidget* widget);

    // Pops the right pane to its first page and focuses it; ホーム is marked.
    void goHome();
    // Pops the right pane to its first page and, after the frame, pushes the page there (or
    // on the root navigator). Ignored while a previous call is under way.
    void goHomeAndNavigate(PageBuilder builder, NavigateOptions options = {});
    // Moves focus to the menu unless (not forced) the pane should keep the Arrow Left.
    bool mayMoveLeft(bool forced = false);
    void requestFocusToRight();
    // The Back handling.
    void onPopInvoked();

    [[nodiscard]] Navigator* rightNavigator() const { return _rightNav; }
    [[nodiscard]] QWidget* leftPanel() const { return _leftPanel; }
    [[nodiscard]] QWidget* rightPane() const { return _rightPane; }
    [[nodiscard]] LeftMenuTile* menuTile(int index) const;
    [[nodiscard]] LeftMenuTile* bell() const { return _bell; }
    [[nodiscard]] QAbstractButton* pageChangeButton(int page) const;
    [[nodiscard]] QWidget* logo() const { return _logo; }
    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] bool isBellSelected() const { return _isBellSelected; }
    [[nodiscard]] bool isCompactMenu() const { return _compact; }
    [[nodiscard]] int compactPage() const { return _compactPage; }
    [[nodiscard]] bool isLeftExpanded() const;
    [[nodiscard]] bool isSpillShown() const { return _isSpillShown; }
    [[nodiscard]] Zone zone() const { return _zone; }
    [[nodiscard]] bool toEpgGuide() const { return _toEpgGuide; }
    [[nodiscard]] bool isNavigating() const { return _isNavigating; }
    [[nodiscard]] bool isTvLayout() const { return _tv; }
    // The entries shown in this edition's menu, top to bottom, with the bell as "お知らせ".
    [[nodiscard]] QStringList menuOrder() const;
    // The enable rule of an entry for the current connection state.
    [[nodiscard]] bool isItemValid(int index) const;
    [[nodiscard]] FocusNode& epgWaveNode() { return *_epgWaveNode; }
    [[nodiscard]] FocusNode& epgDateNode() { return *_epgDateNode; }

    // "assets/icons/<name>_<sc|us>[_hov].svg"
    [[nodiscard]] static QString pcIconPath(const QString& name, bool hovered, bool selected);
    // "assets/icons/ic_<base>_<state suffix>"
    [[nodiscard]] static QString tvIconPath(const QString& base, LeftMenuState state);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    class ProviderMenuSlot;
    void _installKitHooks();
    std::unique_ptr<ProviderMenuSlot> _menuSlot;
    struct MenuItem {
        QString label;
        QString tvBase;
        QString pcIconName;  // empty: not in the desktop menu
        bool inBottomGroup = false;
        bool enabledOffline = false;
        bool enabledUnconnectedTv = false;
        bool enabledUnconnectedDesktop = false;
        std::function<void()> onTap;
        [[nodiscard]] bool showOnDesktop() const { return !pcIconName.isEmpty(); }
    };
    [[nodiscard]] std::vector<MenuItem> _menuItems();
    [[nodiscard]] static bool _isItemValid(const MenuItem& item, bool connected, bool offline,
                                           bool desktop);

    void _onTileTapped(int index);
    void _onBellTapped();
    void _openVideoPlayerOnRootNavigator(const OpenPlayerRequest& request);
    [[nodiscard]] PlayCallback _playCallback();
    [[nodiscard]] QString _baseAddress() const;
    void _onFocusChanged(QWidget* old, QWidget* now);
    bool _onEscKeyEvent(QKeyEvent* e, QWidget* focus);
    bool _onArrowKey(QKeyEvent* e, QWidget* focus);
    [[nodiscard]] bool _focusedScrollableAtLeadingEdge() const;
    [[nodiscard]] bool _hasLeftNeighbourWithinRight(QWidget* focused) const;
    [[nodiscard]] bool _isNodeAlive(const QWidget* w) const;
    void _onPendingRightRoute(PendingRightRoute route);
    void _onVideoInfo();
    void _attachPopScope();
    void _setCompactPage(int page, bool animate);
    void _refresh();
    void _layoutChildren();
    void _layoutLeftPanel();
    [[nodiscard]] double _scale() const;
    [[nodiscard]] LeftMenuState _stateFor(bool expanded, bool focused, bool selected) const;

    ProviderScope& _scope;
    ShellScreens& _screens;
    PageBuilder _homeBuilder;
    bool _tv;
    bool _desktop;

    QWidget* _rightPane = nullptr;
    Navigator* _rightNav = nullptr;
    RootNavObserver* _rightNavObserver = nullptr;
    QWidget* _leftPanel = nullptr;
    QWidget* _spill = nullptr;
    QWidget* _logo = nullptr;
    QWidget* _subtitle = nullptr;
    std::vector<LeftMenuTile*> _leftNodes;
    LeftMenuTile* _bell = nullptr;
    QAbstractButton* _pageDown = nullptr;
    QAbstractButton* _pageUp = nullptr;
    std::unique_ptr<FocusNode> _epgWaveNode;
    std::unique_ptr<FocusNode> _epgDateNode;
    QPointer<Route> _shellRoute;
    QPointer<Route> _playerRoute;

    int _selectedIndex = 0;
    bool _isBellSelected = false;
    int _hoveredIndex = -1;
    bool _isLeftPanelHovered = false;
    bool _isBellHovered = false;
    bool _toEpgGuide = false;
    bool _isNavigating = false;
    bool _isConnected = false;
    bool _compact = false;
    int _compactPage = 0;
    double _pageOffset = 0;  // 0 .. 1 of a page
    QVariantAnimation* _pageAnim = nullptr;

    QPointer<QWidget> _lastLeftNode;
    QPointer<QWidget> _savedRightNode;
    QPointer<QWidget> _rightRootNode;
    bool _leftHadFocus = false;
    Zone _zone = Zone::none;
    bool _isSpillShown = false;
    bool _shownOnce = false;
    std::vector<QMetaObject::Connection> _subscriptions;
};

}  // namespace korvane
