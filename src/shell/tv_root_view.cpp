/*
 * Runs the shell: a menu panel on the left, a navigator with the content pages on the right, and
 * the rules for focus, Back and the player between them. A tap sets the marks, pops the right pane
 * to its home page and opens the new page one event-loop turn later. Focus, hover, provider and
 * navigation changes meet in _refresh, which recomputes icons and colours from the stored state
 * and then lays everything out. Arrow keys, and Back on the TV, are caught by an application-wide
 * event filter. Queued steps check that the shell still exists.
 */
#include "shell/tv_root_view.h"

#include "app/app_providers.h"
#include "app/focus/directional_focus.h"
#include "app/global_env.h"
#include "app/my_app.h"
#include "app/navigation/root_nav_observer.h"
#include "app/navigation/root_navigator_key.h"
#include "app/themes.h"
#include "core/providers.h"
#include "shell/left_menu_tile.h"
#include "shell/svg_icon_cache.h"
#include "tuner/tuner_providers.h"
#include "ui/active_menu.h"
#include "ui/dialog_overlay.h"
#include "vendor/vendor_providers.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

constexpr int kPageAnimMs = 250;
constexpr int kDesktopLogoBox = 80;
constexpr int kPageButtonHeight = 49;

// Runs `f` on a later turn of the event loop, after the current handler has returned, and drops it
// if `context` is destroyed first. The shell uses it so that pages popped now can report their
// completion before the next step sets its own state.
template <class F>
void afterFrame(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// A picture from the assets, drawn to fill the widget.
class SvgPicture final : public QWidget {
  public:
    SvgPicture(QString path, QWidget* parent) : QWidget(parent), _path(std::move(path)) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    [[nodiscard]] const QString& path() const { return _path; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        paintAssetSvg(p, _path, QRectF(rect()));
    }

  private:
    QString _path;
};

// The compact desktop menu's page-change button; the second page shows it turned by half
// a turn.
class PageChangeButton final : public QAbstractButton {
  public:
    PageChangeButton(bool turned, QWidget* parent) : QAbstractButton(parent), _turned(turned) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover, true);
        setObjectName(turned ? QStringLiteral("pageUpButton") : QStringLiteral("pageDownButton"));
    }
    [[nodiscard]] bool hovered() const { return _hovered; }
    [[nodiscard]] QString iconPath() const {
        return _hovered ? QStringLiteral("assets/icons/pcmenu_change_hov.svg")
                        : QStringLiteral("assets/icons/pcmenu_change.svg");
    }
    [[nodiscard]] QSize sizeHint() const override { return QSize(56, kPageButtonHeight); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (_turned) {
            // Turns the picture about the centre of the button: the origin moves to the centre,
            // the half turn is applied, and the origin moves back.
            p.translate(width() / 2.0, height() / 2.0);
            p.rotate(180);
            p.translate(-width() / 2.0, -height() / 2.0);
        }
        paintAssetSvg(p, iconPath(), QRectF(rect()));
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        _hovered = false;
        update();
    }

  private:
    bool _turned;
    bool _hovered = false;
};

// The shadow beside the opened TV panel: black fading to transparent.
class SpillStrip final : public QWidget {
  public:
    explicit SpillStrip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setObjectName(QStringLiteral("spillStrip"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0, 0, 0, 255));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

// A black panel that reports the mouse entering and leaving it.
class BlackPanel final : public QWidget {
  public:
    // The panel itself just paints black; entering and leaving are noticed by the shell's event
    // filter, which the constructor installs on it.
    explicit BlackPanel(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }
};

}  // namespace

// ---- construction ---------------------------------------------------------------------

TvRootView::TvRootView(ProviderScope& scope, ShellScreens& screens, PageBuilder homeBuilder,
                       QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _screens(screens),
      _homeBuilder(std::move(homeBuilder)),
      _tv(appEnvIsSet() && appEnv().isTv && !appEnv().isDesktop),
      _desktop(!appEnvIsSet() || appEnv().isDesktop),
      _epgWaveNode(std::make_unique<FocusNode>(QStringLiteral("EPG-wave"))),
      _epgDateNode(std::make_unique<FocusNode>(QStringLiteral("EPG-date"))) {
    setObjectName(QStringLiteral("TvRootView"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The right pane: its navigator's first page is the home view.
    _rightPane = new QWidget(this);
    _rightPane->setObjectName(QStringLiteral("rightScope"));
    focus::setFocusScope(_rightPane);
    _rightNav = new Navigator(_rightPane);
    _rightNav->setObjectName(QStringLiteral("rightNavigator"));
    ProviderScope* s = &_scope;
    _rightNavObserver =
        new RootNavObserver([s](bool top) { s->read(isRootTopProvider).set(top); }, this);
    // Attached before the home page is pushed, so the observer is in place for that push too.
    _rightNav->addObserver(_rightNavObserver);
    QWidget* home = _homeBuilder ? _homeBuilder() : _screens.homeView(_scope);
    _rightNav->push(home, RouteSettings{QStringLiteral("/"), {}}, RouteTransition::none);

    // _tv and _desktop are not opposites. Without an environment the shell is the desktop one, and
    // a device flagged as both counts as desktop. With neither flag set the tiles and layout are
    // those of the TV, but no strip is made, which is why later code tests _spill for null.
    if (_tv) {
        _spill = new SpillStrip(this);
        _spill->hide();
    }

    // The left panel, drawn above the pane.
    _leftPanel = new BlackPanel(this);
    _leftPanel->setObjectName(QStringLiteral("leftScope"));
    focus::setFocusScope(_leftPanel);
    _leftPanel->installEventFilter(this);
    _leftPanel->setAttribute(Qt::WA_Hover, true);

    const auto items = _menuItems();
    const LeftMenuTile::Look look = _desktop ? LeftMenuTile::Look::desktop : LeftMenuTile::Look::tv;
    // _leftNodes and _menuItems() run in parallel: tile i belongs to item i in taps, drawing and
    // layout. An entry the desktop does not show still gets a hidden tile, so the indexes stay
    // aligned.
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        auto* tile = new LeftMenuTile(look, i, items[static_cast<size_t>(i)].label, _leftPanel);
        tile->setObjectName(QStringLiteral("leftItem_%1").arg(i));
        connect(tile, &QAbstractButton::clicked, this, [this, i] { _onTileTapped(i); });
        // When the mouse goes from one tile to the next, the old tile's leave may arrive after the
        // new tile's enter. Clearing the index just when it is still this tile's own keeps the new
        // mark.
        connect(tile, &LeftMenuTile::hoverChanged, this, [this, i](bool hovered) {
            if (hovered) {
                _hoveredIndex = i;
            } else if (_hoveredIndex == i) {
                _hoveredIndex = -1;
            }
            _refresh();
        });
        connect(tile, &LeftMenuTile::focusChanged, this, [this] { _refresh(); });
        if (_desktop && !items[static_cast<size_t>(i)].showOnDesktop()) tile->hide();
        _leftNodes.push_back(tile);
    }
    // The bell carries index -1 and stays out of _leftNodes, so it has its own hover and selection
    // flags and is never remembered as the last menu entry.
    _bell = new LeftMenuTile(look, -1, QStringLiteral("お知らせ"), _leftPanel);
    _bell->setObjectName(_desktop ? QStringLiteral("notificationBellButton")
                                  : QStringLiteral("notificationBell"));
    connect(_bell, &QAbstractButton::clicked, this, [this] { _onBellTapped(); });
    connect(_bell, &LeftMenuTile::hoverChanged, this, [this](bool hovered) {
        _isBellHovered = hovered;
        _refresh();
    });
    connect(_bell, &LeftMenuTile::focusChanged, this, [this] { _refresh(); });

    if (_desktop) {
        _logo = new SvgPicture(QStringLiteral("assets/icons/pc_ic_zel.svg"), _leftPanel);
        _logo->setObjectName(QStringLiteral("logo"));
        _pageDown = new PageChangeButton(false, _leftPanel);
        _pageUp = new PageChangeButton(true, _leftPanel);
        connect(_pageDown, &QAbstractButton::clicked, this, [this] { _setCompactPage(1, true); });
        connect(_pageUp, &QAbstractButton::clicked, this, [this] { _setCompactPage(0, true); });
        _pageAnim = new QVariantAnimation(this);
        _pageAnim->setDuration(kPageAnimMs);
        _pageAnim->setEasingCurve(QEasingCurve::InOutCubic);
        // An animation step moves the offset and places the panel's children again, without the
        // icon and colour work of _refresh.
        connect(_pageAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _pageOffset = v.toDouble();
            _layoutLeftPanel();
        });
    } else {
        _logo = new SvgPicture(QStringLiteral("assets/images/Zel_lpanel.svg"), _leftPanel);
        _logo->setObjectName(QStringLiteral("logo"));
        _subtitle = new SvgPicture(QStringLiteral("assets/images/subtitle.svg"), _leftPanel);
        _subtitle->setObjectName(QStringLiteral("subtitle"));
    }

    // Zones follow every focus change.
    connect(qApp, &QApplication::focusChanged, this, &TvRootView::_onFocusChanged);
    // Arrow keys, and Escape in the TV edition, before the focused widget sees them.
    qApp->installEventFilter(this);

    // Subscriptions.
    _subscriptions = {
        _scope.read(videoInfoProvider)
            .listen(this, [this](const VideoInfoState&) { _onVideoInfo(); }),
        _scope.read(tvHandoffToLeftTriggerProvider)
            .listen(this, [this](int) { mayMoveLeft(true); }),
        _scope.read(pendingRightRouteProvider)
            .listen(this, [this](PendingRightRoute r) { _onPendingRightRoute(r); }),
        _scope.read(krConnectionStateProvider)
            .listen(this, [this](KrConnectionState) { _refresh(); }),
        _scope.read(notificationsProvider)
            .listen(this, [this](const NotificationsState&) { _refresh(); }),
        _scope.read(themeIndexProvider).listen(this, [this](int) { _refresh(); }),
    };
    _isConnected = isConnected(_scope.read(krConnectionStateProvider).value());
    _installKitHooks();

    _refresh();
}

// The kit's menus keep the one open menu's close action here, in the scope's provider, so the
// shell's Back closes the menu before it pops a page.
class TvRootView::ProviderMenuSlot final : public ui::ActiveMenuSlot {
  public:
    explicit ProviderMenuSlot(ProviderScope& scope) : _scope(scope) {}
    [[nodiscard]] ui::MenuCloser current() const override {
        // The provider decides whether a menu counts as open. onPopInvoked clears it directly, and
        // from then on the closer still stored here must not be reported.
        if (_scope.isDisposed() || !_scope.read(tvActiveMenuCloserProvider).value()) return {};
        return _closer;
    }
    void set(ui::MenuCloser closer) override {
        _closer = std::move(closer);
        // Menus can outlive the scope's providers; then the closer is kept here and the provider
        // is not touched.
        if (_scope.isDisposed()) return;
        _scope.read(tvActiveMenuCloserProvider)
            .set(_closer ? _closer.close : std::function<void()>());
    }

  private:
    ProviderScope& _scope;
    ui::MenuCloser _closer;
};

// The slot and the handoff handler are global to the kit, so the shell built last receives them.
// The destructor takes them back, because the slot is owned by this shell.
void TvRootView::_installKitHooks() {
    _menuSlot = std::make_unique<ProviderMenuSlot>(_scope);
    ui::setActiveMenuSlot(_menuSlot.get());
    QPointer<TvRootView> self(this);
    ui::setHandoffToLeftHandler([self] {
        if (!self || self->_scope.isDisposed()) return;
        auto& trigger = self->_scope.read(tvHandoffToLeftTriggerProvider);
        // The value is a counter whose number means nothing: going from 4 to 5 makes a change that
        // wakes the listener, which calls mayMoveLeft(true). Setting a constant would not mark a
        // second request as new.
        trigger.set(trigger.value() + 1);
    });
}

TvRootView::~TvRootView() {
    // Nothing may reach this half-destroyed shell: the pages that go below may still write
    // providers or move focus.
    if (&ui::activeMenuSlot() == _menuSlot.get()) {
        // Reached while the installed slot is still this shell's; hooks that a newer shell has put
        // in place stay.
        ui::setActiveMenuSlot(nullptr);
        ui::setHandoffToLeftHandler({});
    }
    qApp->removeEventFilter(this);
    _leftPanel->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, &TvRootView::_onFocusChanged);
    for (const auto& c : _subscriptions) disconnect(c);
    // The tiles are children and are deleted later by QWidget's destructor. A hover or focus
    // signal sent then would run a lambda on members that are already gone.
    for (LeftMenuTile* tile : _leftNodes) disconnect(tile, nullptr, this, nullptr);
    disconnect(_bell, nullptr, this, nullptr);
    // Detached first, so that tearing down the navigator does not write isRootTopProvider.
    if (_rightNav != nullptr) _rightNav->removeObserver(_rightNavObserver);
    // Deleted by hand because members go before QWidget deletes its children: the guide page may
    // be attached to _epgWaveNode and _epgDateNode, which must still exist while the page is
    // destroyed.
    delete _rightPane;
    _rightPane = nullptr;
    _rightNav = nullptr;
}

// Walks up from the widget itself to the nearest shell; null for a null widget or one outside a
// shell, such as a page on the root navigator.
TvRootView* TvRootView::of(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w != nullptr; w = w->parentWidget()) {
        if (auto* shell = qobject_cast<TvRootView*>(w)) return shell;
    }
    return nullptr;
}

// Builds the entries anew on each call, so nothing may hold on to one item between calls. The
// order is a contract: home must stay entry 0, since goHome and the pop handlers mark index 0, and
// the bell is placed after kGuideIndex.
std::vector<TvRootView::MenuItem> TvRootView::_menuItems() {
    PlayCallback play = _playCallback();
    std::vector<MenuItem> items;
    items.push_back({QStringLiteral("ホーム"), QStringLiteral("home"), QStringLiteral("pc_ic_home"),
                     false, true, false, false, [this] { goHome(); }});
    items.push_back({QStringLiteral("検索"), QStringLiteral("search"),
                     QStringLiteral("pc_ic_search"), false, false, false, true, [this, play] {
                         // The address and the connection state are taken at the tap; the page is
                         // built a turn later and still gets these values.
                         const QString base = _baseAddress();
                         const bool connected = _isConnected;
                         goHomeAndNavigate([this, base, connected, play] {
                             return _screens.searchScreen(_scope, base, connected, play);
                         });
                     }});
    items.push_back({QStringLiteral("録画"), QStringLiteral("content"),
                     QStringLiteral("pc_ic_content"), false, false, false, false, [this, play] {
                         const QString base = _baseAddress();
                         goHomeAndNavigate([this, base, play] {
                             return _screens.contentListView(_scope, base, play);
                         });
                     }});
    items.push_back({QStringLiteral("予約"), QStringLiteral("reserve"),
                     QStringLiteral("pc_ic_reserve"), false, false, false, false, [this] {
                         const QString base = _baseAddress();
                         goHomeAndNavigate(
                             [this, base] { return _screens.reserveListView(_scope, base); });
                     }});
    items.push_back(
        {QStringLiteral("番組表"), QStringLiteral("epg"), QString(), false, false, false, false,
         [this] {
             NavigateOptions options;
             options.toEpgGuide = true;
             goHomeAndNavigate(
                 [this] { return _screens.programGuideView(_scope, *_epgWaveNode, *_epgDateNode); },
                 options);
         }});
    items.push_back({QStringLiteral("ポイ活"), QStringLiteral("point"), QStringLiteral("pc_ic_poi"),
                     true, false, true, true, [this] {
                         QPointer<TvRootView> self(this);
                         // The introduction's start button: the registration steps cover the
                         // whole window.
                         auto onStart = [self] {
                             if (!self) return;
                             // The introduction is popped first and the registration step is
                             // pushed a turn later, so the pane is back on its home page beneath
                             // it. The shell may go away between the two, hence the second test of
                             // `self`.
                             self->_rightNav->popToFirst();
                             afterFrame(self.data(), [self] {
                                 if (!self) return;
                                 if (Navigator* root = rootNavigatorKey().currentState()) {
                                     root->push(self->_screens.setupStep1(self->_scope));
                                 }
                             });
                         };
                         goHomeAndNavigate([this, onStart] {
                             return _screens.dazovareSettingScreen(_scope, onStart);
                         });
                     }});
    items.push_back({QStringLiteral("設定"), QStringLiteral("setting"),
                     QStringLiteral("pc_ic_setting"), true, true, false, false, [this] {
                         NavigateOptions options;
                         options.settings.name = QStringLiteral("/setup_root");
                         // Sends the settings to the root navigator, where they cover the menu as
                         // well as the pane.
                         options.toRightView = false;
                         goHomeAndNavigate([this] { return _screens.overallSettingView(_scope); },
                                           options);
                     }});
    return items;
}

// ---- enable rule and taps -------------------------------------------------------------

bool TvRootView::_isItemValid(const MenuItem& item, bool connected, bool offline, bool desktop) {
    // Offline is tested first and overrides the edition flags. For example, an item with
    // enabledOffline false and enabledUnconnectedDesktop true is enabled on an unconnected desktop
    // but not on an offline one; once connected, each item is enabled.
    if (offline) return item.enabledOffline;
    if (connected) return true;
    return item.enabledOffline ||
           (desktop ? item.enabledUnconnectedDesktop : item.enabledUnconnectedTv);
}

// An index outside the list is answered with false, so -1 may be passed. The cast is needed
// because building the items creates callbacks that act on the shell; none of them runs here.
bool TvRootView::isItemValid(int index) const {
    const auto items = const_cast<TvRootView*>(this)->_menuItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return false;
    const KrConnectionState state = _scope.read(krConnectionStateProvider).value();
    return _isItemValid(items[static_cast<size_t>(index)], isConnected(state),
                        state == KrConnectionState::offline, _desktop);
}

void TvRootView::_onTileTapped(int index) {
    if (!isItemValid(index)) return;
    // The marks are set before onTap because goHomeAndNavigate remembers them at its start and
    // puts them back after the old pages have cleared them.
    _selectedIndex = index;
    _isBellSelected = false;
    _refresh();
    auto items = _menuItems();
    items[static_cast<size_t>(index)].onTap();
}

void TvRootView::_onBellTapped() {
    // Menu entry and bell share one selection, so marking the bell clears the index. The bell has
    // no enable test and opens its list in each connection state.
    _isBellSelected = true;
    _selectedIndex = -1;
    _refresh();
    goHomeAndNavigate([this] { return _screens.notificationListView(_scope); });
}

// Gives the labels in the order in which _layoutLeftPanel places the tiles: on the desktop the top
// group, the bell, then the bottom group; on the TV the bell directly after the guide. Both places
// must change together.
QStringList TvRootView::menuOrder() const {
    QStringList out;
    const auto items = const_cast<TvRootView*>(this)->_menuItems();
    if (_desktop) {
        for (const MenuItem& item : items) {
            if (item.showOnDesktop() && !item.inBottomGroup) out << item.label;
        }
        out << QStringLiteral("お知らせ");
        for (const MenuItem& item : items) {
            if (item.showOnDesktop() && item.inBottomGroup) out << item.label;
        }
    } else {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            out << items[static_cast<size_t>(i)].label;
            if (i == kGuideIndex) out << QStringLiteral("お知らせ");
        }
    }
    return out;
}

// The first connected device serves the pages; with no device the address is empty and the pages
// are opened all the same.
QString TvRootView::_baseAddress() const {
    const auto& devices = _scope.read(connectedDevicesProvider).value();
    return devices.isEmpty() ? QString() : krWebUrlWithPort(devices.first());
}

PlayCallback TvRootView::_playCallback() {
    // Pages keep this callback and may call it after the shell is gone; then it does nothing.
    QPointer<TvRootView> self(this);
    return [self](const PlayRequest& r) {
        if (self) self->_openVideoPlayerOnRootNavigator(toOpenPlayerRequest(r));
    };
}

void TvRootView::_openVideoPlayerOnRootNavigator(const OpenPlayerRequest& request) {
    const VideoInfoState& info = _scope.read(videoInfoProvider).value();
    // The test looks at what is open now: if that is live, an equal URL still goes on to
    // openVideoPlayer.
    if (request.url == info.videoUrl && !info.isLive) return;  // that recording is already open
    _screens.openVideoPlayer(_scope, request);
    _refresh();
}

// ---- navigation -----------------------------------------------------------------------

void TvRootView::goHome() {
    // The focus is moved a turn later, when the popped pages have finished and the home page is
    // the one shown; earlier, the search could still find a widget of a page on its way out.
    _rightNav->popToFirst();
    QPointer<TvRootView> self(this);
    afterFrame(this, [self] {
        if (!self) return;
        self->requestFocusToRight();
        self->_selectedIndex = 0;
        self->_refresh();
    });
}

// Replaces whatever is open over the home page with one new page. The work comes in two halves:
// pop now, then build and push on a later turn. The builder is called in the second half, so a
// page is not created until the old ones have been popped.
void TvRootView::goHomeAndNavigate(PageBuilder builder, NavigateOptions options) {
    // Covers the gap between the halves: a second tap in that time opens nothing, and the marks it
    // set are overwritten by the ones remembered here.
    if (_isNavigating) return;
    _isNavigating = true;
    const int rememberedIndex = _selectedIndex;
    const bool rememberedBell = _isBellSelected;
    _rightNav->popToFirst();
    _toEpgGuide = options.toEpgGuide;
    // Set already now, and again in the queued half, because the completion of a popped page
    // resets it to false.
    _scope.read(tvEpgTopProvider).set(options.toEpgGuide);
    QPointer<TvRootView> self(this);
    // The pages popped above tell their completions first (they reset the marks); then the
    // marks of this navigation are put back.
    afterFrame(this, [self, builder = std::move(builder), options, rememberedIndex,
                      rememberedBell] {
        if (!self) return;
        TvRootView& shell = *self;
        // If the search page was open and the recordings entry is tapped, the mark goes to 2, the
        // search page's completion sets it to 0, and this puts 2 back.
        if (shell._selectedIndex != rememberedIndex || shell._isBellSelected != rememberedBell) {
            shell._selectedIndex = rememberedIndex;
            shell._isBellSelected = rememberedBell;
        }
        // A popped page's completion also cleared the guide flags: the guide opened from any
        // page follows the guide's Back rules.
        shell._toEpgGuide = options.toEpgGuide;
        shell._scope.read(tvEpgTopProvider).set(options.toEpgGuide);
        shell._refresh();
        if (options.toRightView) {
            Route* route =
                shell._rightNav->push(builder(), options.settings, RouteTransition::slide);
            // Runs however the page is left, so the guide rules end with the guide and the mark
            // returns to the home entry.
            route->whenPopped(&shell, [self](const QVariant&) {
                if (!self) return;
                self->_toEpgGuide = false;
                self->_scope.read(tvEpgTopProvider).set(false);
                self->_selectedIndex = 0;
                self->_isBellSelected = false;
                self->_refresh();
            });
        } else if (Navigator* root = rootNavigatorKey().currentState()) {
            // These pages lie over the whole shell, so the guide flags have no part in their
            // completion. Without a root navigator the builder is not called and nothing opens.
            Route* route = root->push(builder(), options.settings, RouteTransition::slide);
            route->whenPopped(&shell, [self](const QVariant&) {
                if (!self) return;
                self->_selectedIndex = 0;
                self->_refresh();
            });
        }
        // Released last, so a navigation requested while the page is being built or pushed is
        // still refused.
        shell._isNavigating = false;
    });
}

void TvRootView::_onPendingRightRoute(PendingRightRoute route) {
    // Setting the provider back to none below may bring the listener here again; this test ends
    // that round.
    if (route != PendingRightRoute::dazovareAfterSetup) return;
    _rightNav->popToFirst();
    QPointer<TvRootView> self(this);
    afterFrame(this, [self] {
        if (!self) return;
        // An empty start callback leaves the introduction with its own start. No completion is
        // attached to this route, so the mark is corrected by onPopInvoked when Back reaches the
        // home page.
        self->_rightNav->push(self->_screens.dazovareSettingScreen(self->_scope, {}));
        self->_scope.read(pendingRightRouteProvider).set(PendingRightRoute::none);
    });
}

void TvRootView::_onVideoInfo() {
    // Opening the player as a page belongs to the TV layout; on the desktop a change of what plays
    // opens no route here.
    if (_desktop) return;
    const VideoInfoState& info = _scope.read(videoInfoProvider).value();
    // One player page at a time: later changes of what plays go to the open page.
    if (info.videoUrl.isEmpty() || _playerRoute) return;
    Navigator* root = rootNavigatorKey().currentState();
    if (root == nullptr) return;
    // Kept so that the focus can return to the same element when the player closes.
    _savedRightNode = QApplication::focusWidget();
    auto& epgTop = _scope.read(tvEpgTopProvider);
    // The player lies over the guide if that was on top, so the flag is lowered now and raised
    // again when the player's route is popped.
    const bool rememberedEpgTop = epgTop.value();
    epgTop.set(false);
    QPointer<TvRootView> self(this);
    // Clearing the URL is what marks the player as closed: Back works in the shell again, and the
    // listener returns early on the empty URL. It changes a copy and sets it once.
    auto resetVideoInfo = [self] {
        if (!self) return;
        auto& infoState = self->_scope.read(videoInfoProvider);
        VideoInfoState next = infoState.value();
        next.isFullscreen = false;
        next.videoUrl.clear();
        next.isHighlightPlayback = false;
        infoState.set(std::move(next));
    };
    QWidget* page = _screens.videoPlayerScreen(_scope, [self, resetVideoInfo] {
        resetVideoInfo();
        if (self) self->_refresh();
    });
    page->setObjectName(QStringLiteral("video-player"));
    _playerRoute =
        root->push(page, RouteSettings{QStringLiteral("/video-player"), {}}, RouteTransition::fade);
    // Closing by the page's own button resets the state through the callback and then again here;
    // a pop by another way comes through here alone. The second reset writes the same values.
    _playerRoute->whenPopped(this, [self, rememberedEpgTop, resetVideoInfo](const QVariant&) {
        if (!self) return;
        if (rememberedEpgTop) self->_scope.read(tvEpgTopProvider).set(true);
        resetVideoInfo();
        self->_refresh();
        afterFrame(self.data(), [self] {
            if (!self) return;
            // The remembered element may have been deleted, hidden or disabled during playback;
            // then the focus is left where it is.
            if (self->_isNodeAlive(self->_savedRightNode))
                self->_savedRightNode->setFocus(Qt::OtherFocusReason);
        });
    });
}

// Takes over Back for the route that holds the shell, so that it goes to onPopInvoked. This works
// only once the shell sits inside a navigator, so it is tried at each show until it succeeds; a
// shell shown without one simply has no handler.
void TvRootView::_attachPopScope() {
    if (_shellRoute) return;
    Navigator* root = Navigator::of(parentWidget());
    if (root == nullptr) return;
    Route* route = root->routeOf(this);
    if (route == nullptr) return;
    _shellRoute = route;
    QPointer<TvRootView> self(this);
    route->setPopHandler([self] {
        if (self) self->onPopInvoked();
    });
}

void TvRootView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _attachPopScope();
    _layoutChildren();
    if (_shownOnce) return;
    _shownOnce = true;
    // Qt hands a new window's focus to the first entry of its tab chain, which would be the
    // menu (and would open the TV panel); the app starts in the pane instead.
    QPointer<TvRootView> self(this);
    afterFrame(this, [self] {
        if (!self) return;
        QWidget* f = QApplication::focusWidget();
        // Focus that a page has already claimed is kept; just an empty focus or one in the menu is
        // moved.
        if (f != nullptr && !self->_leftPanel->isAncestorOf(f)) return;
        self->requestFocusToRight();
        f = QApplication::focusWidget();
        // requestFocusToRight finds nothing on a page without a focusable element; then the page
        // itself is asked, which keeps the focus out of the menu.
        if ((f == nullptr || self->_leftPanel->isAncestorOf(f)) &&
            self->_rightNav->currentPage() != nullptr) {
            self->_rightNav->currentPage()->setFocus(Qt::OtherFocusReason);
        }
    });
}

// ---- Back -----------------------------------------------------------------------------

void TvRootView::onPopInvoked() {
    // One Back does one thing, in this order: close the open menu, close a page over the guide,
    // move to the guide's wave selector, pop the page. On the home page with no menu open it does
    // nothing.
    auto& closer = _scope.read(tvActiveMenuCloserProvider);
    if (closer.value()) {
        // Called through a copy: closing the menu may clear the provider through the menu slot,
        // which would destroy the function while it is running.
        auto close = closer.value();
        close();
        closer.set({});
        return;
    }
    if (_rightNav == nullptr || !_rightNav->canPop()) return;
    // With a detail page over the guide, the first Back closes that page, the second moves the
    // focus to the wave selector if neither selector has it, and the third leaves the guide.
    if (_toEpgGuide) {
        auto& epgTop = _scope.read(tvEpgTopProvider);
        if (!epgTop.value()) {
            // A page is open over the guide: close it, the guide is on top again.
            epgTop.set(true);
            _rightNav->pop();
            return;
        }
        if (!_epgWaveNode->hasFocus() && !_epgDateNode->hasFocus()) {
            _epgWaveNode->requestFocus();
            return;
        }
    }
    _rightNav->pop();
    // Also covers pages pushed without a completion handler of their own.
    if (!_rightNav->canPop()) {
        _selectedIndex = 0;
        _refresh();
    }
}

// Returns true when the key is used up here. False lets it travel on to the focused widget, so the
// tests below decide who owns Back; Backspace counts as Back like Escape.
bool TvRootView::_onEscKeyEvent(QKeyEvent* e, QWidget* focus) {
    if (e->key() != Qt::Key_Escape && e->key() != Qt::Key_Backspace) return false;
    // Backspace deletes text in a field; it is no Back there.
    if (e->key() == Qt::Key_Backspace && focus::isTextEditing(focus)) return false;
    // A dialog takes Back first: it closes, or a barrier keeps it; the page under it stays.
    if (ui::topDialog(this) != nullptr) return false;
    // While something is open for playback, Back belongs to the player.
    if (!_scope.read(videoInfoProvider).value().videoUrl.isEmpty()) return false;
    if (_scope.read(tvActiveMenuCloserProvider).value()) {
        onPopInvoked();  // closes the open menu
        return true;
    }
    // On the home page there is nothing to pop, and the key is passed on.
    if (_rightNav == nullptr || !_rightNav->canPop()) return false;
    onPopInvoked();
    return true;
}

// ---- focus zones ----------------------------------------------------------------------

bool TvRootView::isLeftExpanded() const { return _tv ? _leftHadFocus : _isLeftPanelHovered; }

// Derives the zone from the widget that has the focus now. _zone still holds the previous zone
// until the assignment near the end, and the test for a move from right to left relies on that
// order.
void TvRootView::_onFocusChanged(QWidget*, QWidget* now) {
    const bool left = now != nullptr && _leftPanel->isAncestorOf(now);
    if (left) {
        // The bell is not in this list, so focusing it leaves the remembered entry as it was.
        for (LeftMenuTile* tile : _leftNodes) {
            if (tile == now) _lastLeftNode = tile;
        }
        if (_compact) {
            // Keep the focused entry on the page that is shown.
            const bool onSecondPage =
                now == _bell || now->y() >= _leftPanel->height() * (1 - _pageOffset) - 1;
            if (onSecondPage != (_compactPage == 1)) _setCompactPage(onSecondPage ? 1 : 0, true);
        }
    }
    bool changed = false;
    if (left != _leftHadFocus) {
        _leftHadFocus = left;
        changed = true;
    }
    if (left && !_isSpillShown) {
        _isSpillShown = true;
        changed = true;
    }
    // Focus that comes from the pane should land on the remembered entry. A tile that has just
    // taken it is already that entry, so the queued step moves the focus only if something else in
    // the panel, such as the bell, received it, and not if the focus has left again.
    if (left && _zone == Zone::right) {
        _isSpillShown = true;
        QPointer<TvRootView> self(this);
        afterFrame(this, [self] {
            if (!self) return;
            QWidget* target = self->_lastLeftNode && self->_lastLeftNode->isVisible()
                                  ? self->_lastLeftNode.data()
                                  : (self->_leftNodes.empty() ? nullptr : self->_leftNodes.front());
            if (target != nullptr && QApplication::focusWidget() != target &&
                self->_leftPanel->isAncestorOf(QApplication::focusWidget())) {
                target->setFocus(Qt::OtherFocusReason);
            }
        });
    } else if (!left && _isSpillShown) {
        _isSpillShown = false;
        changed = true;
    }
    // Focus in neither half, such as on a root page or nowhere, counts as no zone, so a later
    // entry into the menu from there is not redirected.
    _zone = left ? Zone::left
                 : (now != nullptr && _rightPane->isAncestorOf(now) ? Zone::right : Zone::none);
    if (changed) _refresh();
}

// The test before giving focus back to a remembered widget: it must still exist, be enabled, and
// be visible within the right pane. A widget on a covered, hidden page fails it.
bool TvRootView::_isNodeAlive(const QWidget* w) const {
    return w != nullptr && w->isVisible() && w->isEnabled() && _rightPane->isAncestorOf(w);
}

bool TvRootView::_hasLeftNeighbourWithinRight(QWidget* focused) const {
    // The search is limited to the focus scope around the element, and a hit outside the pane does
    // not count as a neighbour.
    QWidget* scope = focus::nearestScope(focused, _rightPane);
    QWidget* target = focus::findInDirection(scope, focused, focus::Direction::left);
    return target != nullptr && _rightPane->isAncestorOf(target);
}

// Tells whether Left may leave the pane. No when there is an element to the left, or when the
// surrounding area can still scroll left: with a range of 0 to 800, a value of 120 gives false and
// 0 gives true. No focus or no scroll area gives true.
bool TvRootView::_focusedScrollableAtLeadingEdge() const {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) return true;
    if (_hasLeftNeighbourWithinRight(focused)) return false;
    QAbstractScrollArea* area = focus::nearestScrollArea(focused, _rightPane);
    if (area == nullptr) return true;
    const QScrollBar* bar = area->horizontalScrollBar();
    if (bar == nullptr || bar->maximum() <= bar->minimum()) return true;  // scrolls vertically
    return bar->value() <= bar->minimum() + 0.5;
}

// Moves the focus from the pane into the menu and remembers where it came from. `forced`, used by
// the handoff trigger, skips the edge test.
bool TvRootView::mayMoveLeft(bool forced) {
    if (!forced && !_focusedScrollableAtLeadingEdge()) return false;
    _savedRightNode = QApplication::focusWidget();
    // The home page's element is stored separately, because _savedRightNode may belong to a page
    // that is popped later; requestFocusToRight then falls back to this one.
    if (_rightNav == nullptr || !_rightNav->canPop()) _rightRootNode = _savedRightNode;
    QWidget* target = _lastLeftNode && _lastLeftNode->isVisible()
                          ? _lastLeftNode.data()
                          : (_leftNodes.empty() ? nullptr : _leftNodes.front());
    if (target != nullptr) target->setFocus(Qt::BacktabFocusReason);
    // True even if there was no tile to focus, so the key is not handled a second time as a move
    // within the page.
    return true;
}

// Tries, in order, the element the focus left, the one remembered on the home page, the landing
// node, and the first element of the page shown. Each remembered one must pass _isNodeAlive. If
// none is found, the focus does not change.
void TvRootView::requestFocusToRight() {
    QWidget* node = nullptr;
    if (_isNodeAlive(_savedRightNode)) {
        node = _savedRightNode;
    } else if (_isNodeAlive(_rightRootNode)) {
        node = _rightRootNode;
    } else {
        FocusNode& landing = _scope.read(tvLandingFocusNodeProvider);
        if (landing.hasContext() && _isNodeAlive(landing.widget())) {
            node = landing.widget();
        } else if (_rightNav->currentPage() != nullptr) {
            // Nothing remembered: the first element of the page that is shown.
            node = focus::firstInReadingOrder(_rightNav->currentPage());
        }
    }
    if (node != nullptr) {
        node->setFocus(Qt::TabFocusReason);
        focus::ensureVisible(node);
    }
}

// Returns true when the key must not reach the focused widget. In the menu the four arrows are
// used up whether or not the focus moves; in the pane, Left may cross over to the menu before the
// page is searched.
bool TvRootView::_onArrowKey(QKeyEvent* e, QWidget* focused) {
    focus::Direction dir;
    switch (e->key()) {
        case Qt::Key_Left:
            dir = focus::Direction::left;
            break;
        case Qt::Key_Right:
            dir = focus::Direction::right;
            break;
        case Qt::Key_Up:
            dir = focus::Direction::up;
            break;
        case Qt::Key_Down:
            dir = focus::Direction::down;
            break;
        default:
            return false;
    }
    // Shift and the keypad flag are not in this mask, so arrows that carry them still move the
    // focus.
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
    if (_leftPanel->isAncestorOf(focused)) {
        if (dir == focus::Direction::right) {
            // Right leaves the menu from any entry, without looking for a neighbour inside the
            // panel.
            requestFocusToRight();
            return true;
        }
        if (dir == focus::Direction::up || dir == focus::Direction::down)
            focus::moveFocus(focused, dir, _leftPanel);
        // Qt's buttons would otherwise walk the tab chain on arrows, across the zones.
        return true;
    }
    if (!_rightPane->isAncestorOf(focused)) return false;
    // Text fields move their cursor with arrows, and some widgets have a use of their own for
    // them; these must come before the move between zones.
    if (focus::isTextEditing(focused) || focus::usesArrowKey(focused, e->key())) return false;
    if (dir == focus::Direction::left && mayMoveLeft(false)) return true;
    QWidget* page = _rightNav->currentPage();
    // An element outside the page being shown is left to Qt, since the searches below are bounded
    // by that page.
    if (page == nullptr || !(page == focused || page->isAncestorOf(focused))) return false;
    if (focus::moveFocus(focused, dir, page)) return true;
    // Nothing further that way within the page: the row or list around the focused element
    // moves its content instead.
    focus::scrollToward(focused, dir, page);
    return true;
}

// Serves two installations: on the panel it follows hover and size and lets each event continue;
// on the application it sees events for all objects, so it sorts out key presses first and then
// those for this window.
bool TvRootView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _leftPanel) {
        if (e->type() == QEvent::Enter || e->type() == QEvent::HoverEnter) {
            // One entry of the mouse can arrive both as Enter and as HoverEnter; the flag limits
            // it to one refresh.
            if (!_isLeftPanelHovered) {
                _isLeftPanelHovered = true;
                _refresh();
            }
        } else if (e->type() == QEvent::Leave || e->type() == QEvent::HoverLeave) {
            if (_isLeftPanelHovered) {
                _isLeftPanelHovered = false;
                _hoveredIndex = -1;
                _refresh();
            }
        } else if (e->type() == QEvent::Resize) {
            // Tiles are placed by hand, so a new panel size needs a new placement.
            _layoutLeftPanel();
        }
        return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // A hidden shell or another window's keys are not the shell's business.
    if (target == nullptr || !isVisible() || target->window() != window()) return false;
    QWidget* focused = QApplication::focusWidget();
    // Only the delivery to the focused widget; its propagation to the parents is not looked at.
    if (focused != nullptr ? target != focused : target != window()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    if (_tv && (ke->key() == Qt::Key_Escape || ke->key() == Qt::Key_Backspace))
        return _onEscKeyEvent(ke, focused);
    // A page on the root navigator, such as the player, is not inside the shell, so its arrow keys
    // pass untouched.
    if (focused == nullptr || !isAncestorOf(focused)) return false;
    return _onArrowKey(ke, focused);
}

// ---- drawing state --------------------------------------------------------------------

QString TvRootView::pcIconPath(const QString& name, bool hovered, bool selected) {
    // For example, pc_ic_home gives pc_ic_home_us.svg at rest and pc_ic_home_sc_hov.svg when
    // selected and hovered.
    return QStringLiteral("assets/icons/") + name +
           (selected ? QStringLiteral("_sc") : QStringLiteral("_us")) +
           (hovered ? QStringLiteral("_hov") : QString()) + QStringLiteral(".svg");
}

// For example, home gives ic_home_ff_sf_mini.svg in the closed panel and ic_home_ft_sf.svg when
// focused but not selected in the open one. The file names of the assets must follow this pattern.
QString TvRootView::tvIconPath(const QString& base, LeftMenuState state) {
    QString suffix;
    switch (state) {
        case LeftMenuState::notFocusNotSelectedMini:
            suffix = QStringLiteral("ff_sf_mini.svg");
            break;
        case LeftMenuState::notFocusNotSelected:
            suffix = QStringLiteral("ff_sf.svg");
            break;
        case LeftMenuState::notFocusSelected:
            suffix = QStringLiteral("ff_st.svg");
            break;
        case LeftMenuState::focusSelected:
            suffix = QStringLiteral("ft_st.svg");
            break;
        case LeftMenuState::focusNotSelected:
            suffix = QStringLiteral("ft_sf.svg");
            break;
    }
    return QStringLiteral("assets/icons/ic_") + base + QLatin1Char('_') + suffix;
}

TvRootView::LeftMenuState TvRootView::_stateFor(bool expanded, bool focused, bool selected) const {
    // Focus makes a difference only while the panel is open. Closed, a selected entry uses the
    // same picture as an open one that is selected without focus, and the others use the mini
    // picture.
    if (expanded) {
        if (focused && selected) return LeftMenuState::focusSelected;
        if (focused) return LeftMenuState::focusNotSelected;
        if (selected) return LeftMenuState::notFocusSelected;
        return LeftMenuState::notFocusNotSelected;
    }
    return selected ? LeftMenuState::notFocusSelected : LeftMenuState::notFocusNotSelectedMini;
}

LeftMenuTile* TvRootView::menuTile(int index) const {
    if (index < 0 || index >= static_cast<int>(_leftNodes.size())) return nullptr;
    return _leftNodes[static_cast<size_t>(index)];
}

QAbstractButton* TvRootView::pageChangeButton(int page) const {
    return page == 0 ? _pageDown : _pageUp;
}

double TvRootView::_scale() const {
    // Taken from the window, not from the shell's own width: 1920 gives 1 and 1280 about 0.667.
    // The floor of 0.1 applies to windows narrower than 192 and keeps the sizes above zero.
    const int w = window() != nullptr ? window()->width() : width();
    return std::max(0.1, w / 1920.0);
}

// Brings the whole menu in line with the current state, so a handler changes its fields and then
// calls this instead of touching tiles. It may be called often: the tiles return early when icon,
// enabled state or expansion has not changed.
void TvRootView::_refresh() {
    const KrConnectionState state = _scope.read(krConnectionStateProvider).value();
    _isConnected = isConnected(state);
    const bool offline = state == KrConnectionState::offline;
    const ThemeData& theme = currentTheme(this);
    const QColor primary = theme.colorScheme.primary;
    const bool expanded = isLeftExpanded();
    const auto items = _menuItems();
    for (int i = 0; i < static_cast<int>(_leftNodes.size()); ++i) {
        LeftMenuTile* tile = _leftNodes[static_cast<size_t>(i)];
        const MenuItem& item = items[static_cast<size_t>(i)];
        const bool selected = _selectedIndex == i;
        tile->setPrimaryColor(primary);
        tile->setLabelColors(theme.colorScheme.surface, MyAppTheme::colorBTWhite(theme));
        tile->setItemEnabled(_isItemValid(item, _isConnected, offline, _desktop));
        tile->setExpanded(_tv && expanded);
        if (_desktop && item.showOnDesktop()) {
            tile->setIconPath(pcIconPath(item.pcIconName, tile->isHovered(), selected));
        } else {
            // Reached on the TV and for entries the desktop hides; the latter keep a valid picture
            // although it is not seen.
            const bool focused = _desktop ? tile->isHovered() : tile->hasFocus();
            tile->setIconPath(tvIconPath(item.tvBase, _stateFor(expanded, focused, selected)));
        }
    }
    const bool unread = _scope.read(notificationsProvider).value().unreadCount() >= 1;
    _bell->setPrimaryColor(primary);
    _bell->setLabelColors(theme.colorScheme.surface, MyAppTheme::colorBTWhite(theme));
    _bell->setExpanded(_tv && expanded);
    if (_desktop) {
        _bell->setIconPath(pcIconPath(
            unread ? QStringLiteral("pc_ic_notif_unread") : QStringLiteral("pc_ic_notif"),
            _isBellHovered, _isBellSelected));
    } else {
        _bell->setIconPath(
            tvIconPath(unread ? QStringLiteral("notif_unread") : QStringLiteral("notif"),
                       _stateFor(expanded, _bell->hasFocus(), _isBellSelected)));
    }
    if (_spill != nullptr) _spill->setVisible(_isSpillShown);
    // Last, because opening or closing the panel changes its width and the tiles' sizes.
    _layoutChildren();
}

// ---- layout ---------------------------------------------------------------------------

void TvRootView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _layoutChildren();
}

// Places the two halves by hand; there is no layout object. It runs on resize, on show and at the
// end of _refresh, so it must give the same result when nothing has changed.
void TvRootView::_layoutChildren() {
    const int w = width();
    const int h = height();
    if (_desktop) {
        const int windowHeight = window() != nullptr ? window()->height() : h;
        const bool compact = windowHeight < kCompactBelowHeight;
        if (compact != _compact) {
            _compact = compact;
            if (!compact) {
                // Leaving the compact form forgets the second page, so the next switch to compact
                // starts on the first.
                _compactPage = 0;
                _pageOffset = 0;
                if (_pageAnim != nullptr) _pageAnim->stop();
            }
        }
        _rightPane->setGeometry(kDesktopMenuWidth, 0, std::max(0, w - kDesktopMenuWidth), h);
        _leftPanel->setGeometry(0, 0, kDesktopMenuWidth, h);
    } else {
        const double s = _scale();
        const int closed = qRound(148 * s);
        const int open = qRound(296 * s);
        // The pane starts at the closed width even while the panel is open, so opening covers
        // content and does not move it. At 1920 the pane is 148 to 1920, the open panel 0 to 296
        // and the strip 296 to 448.
        _rightPane->setGeometry(closed, 0, std::max(0, w - closed), h);
        _leftPanel->setGeometry(0, 0, isLeftExpanded() ? open : closed, h);
        if (_spill != nullptr) {
            _spill->setGeometry(open, 0, qRound(152 * s), h);
            _spill->raise();
        }
    }
    _rightNav->setGeometry(0, 0, _rightPane->width(), _rightPane->height());
    // Raised after the strip, so the panel stays on top of both the strip and the pane.
    _leftPanel->raise();
    // Called directly because the panel's resize event does not come when just the page offset,
    // the expansion or the tile set-up has changed but the size has not.
    _layoutLeftPanel();
}

void TvRootView::_layoutLeftPanel() {
    const int h = _leftPanel->height();
    if (_desktop) {
        std::vector<LeftMenuTile*> top;
        std::vector<LeftMenuTile*> bottom;
        const auto items = _menuItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].showOnDesktop()) continue;
            (items[i].inBottomGroup ? bottom : top).push_back(_leftNodes[i]);
        }
        const int tile = 56;
        if (!_compact) {
            _logo->show();
            _pageDown->hide();
            _pageUp->hide();
            // The logo is centred in its 80 high box, 12 from the top; the first tile follows at
            // 80 and the next at 136.
            _logo->setGeometry(0, (kDesktopLogoBox - 56) / 2, 56, 56);
            int y = kDesktopLogoBox;
            for (LeftMenuTile* t : top) {
                t->setGeometry(0, y, tile, tile);
                y += tile;
            }
            // The bottom group is measured from the lower edge. With a height of 720 and two tiles
            // it starts at 608, and the bell sits directly above at 552.
            int b = h - tile * static_cast<int>(bottom.size());
            for (LeftMenuTile* t : bottom) {
                t->setGeometry(0, b, tile, tile);
                b += tile;
            }
            _bell->setGeometry(0, h - tile * static_cast<int>(bottom.size()) - tile, tile, tile);
            return;
        }
        // Two pages stacked; the offset slides between them.
        _logo->hide();
        _pageDown->show();
        _pageUp->show();
        // Both pages are as high as the panel and move up together. At height 500 and offset 0 the
        // second page begins at 500, out of sight; at offset 0.5 it begins at 250, and at offset 1
        // at 0.
        const int shift = qRound(_pageOffset * h);
        int y = 8 - shift;
        for (LeftMenuTile* t : top) {
            t->setGeometry(0, y, tile, tile);
            y += tile;
        }
        // This button ends the first page and the other one begins the second. At height 500 they
        // stand at 451 and 500, and after the slide at -49 and 0.
        _pageDown->setGeometry(0, h - kPageButtonHeight - shift, 56, kPageButtonHeight);
        const int page1 = h - shift;
        _pageUp->setGeometry(0, page1, 56, kPageButtonHeight);
        int b = page1 + h - tile * static_cast<int>(bottom.size());
        for (LeftMenuTile* t : bottom) {
            t->setGeometry(0, b, tile, tile);
            b += tile;
        }
        _bell->setGeometry(0, page1 + h - tile * static_cast<int>(bottom.size()) - tile, tile,
                           tile);
        return;
    }
    // TV panel.
    const double s = _scale();
    const bool open = isLeftExpanded();
    const int logoTop = qRound(26 * s);
    const int rowHeight = qRound(148 * s);
    _logo->setGeometry(qRound(26 * s), logoTop + (rowHeight - qRound(50 * s)) / 2, qRound(96 * s),
                       qRound(50 * s));
    _subtitle->setVisible(open);
    _subtitle->setGeometry(qRound((26 + 236 - 104) * s), logoTop + (rowHeight - qRound(13 * s)) / 2,
                           qRound(104 * s), qRound(13 * s));
    // At scale 1 the first tile starts at 26 + 148 + 65 = 239, and the following ones at steps of
    // 82 + 18 = 100.
    int y = logoTop + rowHeight + qRound(65 * s);
    const int gap = qRound(18 * s);
    const int tileW = qRound((open ? 296 : 148) * s);
    const int tileH = qRound(82 * s);
    for (size_t i = 0; i < _leftNodes.size(); ++i) {
        _leftNodes[i]->setScale(s);
        _leftNodes[i]->setGeometry(0, y, tileW, tileH);
        y += tileH;
        // The bell takes a full step after the guide, so at scale 1 the tile behind it stands 200
        // below the guide and not 100.
        if (static_cast<int>(i) == kGuideIndex) {
            y += gap;
            _bell->setScale(s);
            _bell->setGeometry(0, y, tileW, tileH);
            y += tileH;
        }
        y += gap;
    }
}

void TvRootView::_setCompactPage(int page, bool animate) {
    // Outside the compact form there are no pages, and on the TV there is no animation object.
    if (!_compact || _pageAnim == nullptr) return;
    // A request for the page already shown is dropped, but during a slide it goes on, so that a
    // call without animation can still jump to the end.
    if (page == _compactPage && _pageAnim->state() != QAbstractAnimation::Running) return;
    _compactPage = page;
    _pageAnim->stop();
    if (!animate || !Navigator::animationsEnabled()) {
        _pageOffset = page;
        _layoutLeftPanel();
        return;
    }
    // Begins at the offset reached so far, so turning back in the middle of a slide does not jump.
    _pageAnim->setStartValue(_pageOffset);
    _pageAnim->setEndValue(static_cast<double>(page));
    _pageAnim->start();
}

}  // namespace korvane
