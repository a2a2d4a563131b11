/*
 * Builds the app's root widget around one navigator and passes resizes and Back input on to it.
 * The constructor attaches the provider scope, then the observers and the global keys, and only
 * then pushes the first screen, so the observers see that push too. Theme changes arrive through a
 * watch on the provider and end up in the palette, which child widgets inherit. The scope is held
 * by reference and must outlive the view.
 */
#include "app/my_app.h"

#include "app/app_root.h"
#include "app/global_env.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_nav_observer.h"
#include "app/navigation/root_navigator_key.h"
#include "app/navigation/route_observer.h"
#include "app/themes.h"
#include "core/providers.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korvane {

MyApp::MyApp(ProviderScope& scope, bool skipSetup, int scopeCounter, int appCounter,
             AppRootDelegate& delegate, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _skipSetup(skipSetup),
      _scopeCounter(scopeCounter),
      _appCounter(appCounter) {
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Korvane"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The app's screens find the scope through their parents.
    scope.attachTo(this);

    QFont font;
    font.setFamilies(themeFontFamilies({QStringLiteral("NormalFont"), QStringLiteral("ARIBFont")}));
    font.setPixelSize(14);
    setFont(font);

    scope.read(themeIndexProvider).watch(this, [this](int index) { _applyTheme(index); });

    _navigator = new Navigator(this);
    _navigator->setObjectName(QStringLiteral("rootNavigator"));
    _navigator->addObserver(&routeObserver());
    _navigator->addObserver(&pageRouteObserver());
    ProviderScope* s = &scope;
    // Reports for the first time during the push below: a single route cannot pop, so
    // isRootTopProvider is set to true before the constructor returns.
    _rootObserver =
        new RootNavObserver([s](bool top) { s->read(isRootTopProvider).set(top); }, this);
    _navigator->addObserver(_rootObserver);
    rootNavigatorKey().attach(_navigator);
    scaffoldMessengerKey().attach(this);

    QWidget* first = skipSetup ? delegate.createHome(scope) : delegate.createSetup(scope);
    _navigator->push(first,
                     RouteSettings{skipSetup ? QStringLiteral("/") : QStringLiteral("/setup"), {}},
                     RouteTransition::none);

    // The TV edition has no overlay host: its shell shows the player as a page.
    if (!appEnvIsSet() || !appEnv().isTv) {
        // The delegate may return null, which leaves the view without an overlay. setParent hides
        // a widget, so show() has to come after it.
        _overlay = delegate.createPlayerOverlay(scope);
        if (_overlay) {
            _overlay->setParent(this);
            _overlay->setObjectName(QStringLiteral("playerOverlay"));
            _overlay->raise();
            _overlay->show();
        }
    }
}

MyApp::~MyApp() {
    // The overlay and the navigator's pages go while the observers still know them.
    delete _overlay.data();
    if (_navigator != nullptr) {
        _navigator->removeObserver(&routeObserver());
        _navigator->removeObserver(&pageRouteObserver());
        _navigator->removeObserver(_rootObserver);
    }
    // Deleted here instead of being left to QWidget's child cleanup, so page destructors run while
    // this object is still a whole MyApp.
    delete _navigator;
    _navigator = nullptr;
}

void MyApp::_applyTheme(int index) {
    const ThemeData& theme = themeAt(index);
    setPalette(theme.palette());
    update();
}

void MyApp::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // No layout manages these two children; both get the full area here, so the overlay covers the
    // navigator exactly.
    if (_navigator != nullptr) _navigator->setGeometry(rect());
    if (_overlay) _overlay->setGeometry(rect());
}

void MyApp::back() {
    if (_navigator != nullptr) _navigator->maybePop();
}

void MyApp::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        // Qt hands an ignored key press to the parent widget, so a text field that accepts
        // Backspace keeps it from arriving here.
        case Qt::Key_Back:
        case Qt::Key_Escape:
        case Qt::Key_Backspace:
            back();
            e->accept();
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

void MyApp::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::BackButton) {
        back();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

const ThemeData& currentTheme(const QObject* widget) {
    if (ProviderScope* scope = ProviderScope::of(widget))
        return themeAt(scope->read(themeIndexProvider).value());
    return defaultTheme();
}

}  // namespace korvane
