/*
 * Keeps a list of routes, bottom first, in step with a QStackedLayout and tells observers about
 * changes. A push appends a route, shows its page and may animate it. A pop or removal takes the
 * route off the list, calls the observers, then uses _retire and _finish to hide the page, mark
 * the route inactive and deliver the result. The list changes before observers are called, so they
 * read the new stack. Pages and routes are freed with deleteLater, so a page can pop itself from
 * its own event handler.
 */
#include "app/navigation/navigator.h"

#include "app/focus/directional_focus.h"
#include "core/logger.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace korvane {

namespace {
// Shared by all navigators in the process.
bool gAnimations = true;
constexpr int kSlideMs = 220;
constexpr int kFadeMs = 120;
// push() finds a running transition by this name among the page's direct children, so each
// animation made in _show must carry it.
const QString kTransitionName = QStringLiteral("navigatorTransition");
}  // namespace

// ---- Route ----------------------------------------------------------------------------

Route::Route(Navigator* navigator, QWidget* page, RouteSettings settings, RouteKind kind)
    : QObject(navigator),
      _navigator(navigator),
      _page(page),
      _settings(std::move(settings)),
      _kind(kind) {}

bool Route::isCurrent() const { return _active && _navigator && _navigator->top() == this; }

bool Route::isFirst() const {
    return _active && _navigator && !_navigator->routes().isEmpty() &&
           _navigator->routes().first() == this;
}

// Register while the route is still on the stack: _finish goes through the list once. With a null
// context, `done` is not run.
void Route::whenPopped(const QObject* context, std::function<void(const QVariant&)> done) {
    _completions.push_back(Completion{context, std::move(done)});
}

// Marks the route inactive before emitting, so slots on popped() already see isActive() as false.
// The signal is synchronous, while the completions are queued.
void Route::_finish(const QVariant& result) {
    _active = false;
    emit popped(result);
    // Completions run on the next turn of the loop, in the order the routes left.
    for (Completion& c : _completions) {
        if (!c.context) continue;
        QMetaObject::invokeMethod(
            const_cast<QObject*>(c.context.data()),
            [ctx = c.context, done = std::move(c.done), result] {
                // Checked again because the context may have been destroyed between queuing and
                // delivery.
                if (ctx) done(result);
            },
            Qt::QueuedConnection);
    }
    _completions.clear();
}

// ---- NavigatorObserver ----------------------------------------------------------------

NavigatorObserver::~NavigatorObserver() {
    if (_navigator) _navigator->removeObserver(this);
}

// ---- Navigator ------------------------------------------------------------------------

Navigator::Navigator(QWidget* parent) : QWidget(parent), _stack(new QStackedLayout(this)) {
    _stack->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
}

// Pages are child widgets and die in the QWidget destructor, after _routes is gone. Disconnecting
// first keeps their destroyed signal from running the handler set in push(). Clearing the
// observers' back pointers keeps them from calling into a dead navigator.
Navigator::~Navigator() {
    _inDestructor = true;
    for (Route* r : std::as_const(_routes)) {
        if (r->page() != nullptr) QObject::disconnect(r->page(), &QObject::destroyed, r, nullptr);
    }
    for (NavigatorObserver* o : std::as_const(_observers)) o->_navigator.clear();
    _observers.clear();
}

void Navigator::setAnimationsEnabled(bool enabled) { gAnimations = enabled; }
bool Navigator::animationsEnabled() { return gAnimations; }

QList<Route*> Navigator::routes() const { return _routes; }

QWidget* Navigator::currentPage() const { return top() != nullptr ? top()->page() : nullptr; }

// isAncestorOf stops at window boundaries, so a widget inside a separate top-level window opened
// from a page yields null.
Route* Navigator::routeOf(const QWidget* widget) const {
    for (Route* r : _routes) {
        if (r->page() != nullptr && (r->page() == widget || r->page()->isAncestorOf(widget)))
            return r;
    }
    return nullptr;
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget != nullptr ? const_cast<QWidget*>(widget) : nullptr; w != nullptr;
         w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    }
    return nullptr;
}

void Navigator::addObserver(NavigatorObserver* observer) {
    if (observer->_navigator == this) return;
    // An observer belongs to one navigator at a time; adding it here takes it off its former one.
    if (observer->_navigator) observer->_navigator->removeObserver(observer);
    observer->_navigator = this;
    _observers.append(observer);
}

void Navigator::removeObserver(NavigatorObserver* observer) {
    _observers.removeAll(observer);
    if (observer->_navigator == this) observer->_navigator.clear();
}

Route* Navigator::push(QWidget* page, RouteSettings settings, RouteTransition transition,
                       RouteKind kind) {
    Route* previous = top();
    auto* route = new Route(this, page, std::move(settings), kind);
    focus::setFocusScope(page);
    _stack->addWidget(page);
    _routes.append(route);
    // The route is the connection's context, so the handler goes away with it. For a page freed
    // after _retire the route is already inactive and the handler returns early.
    connect(page, &QObject::destroyed, route, [this, route] {
        // A page deleted from outside leaves the stack like a removed route.
        if (_inDestructor || !route->isActive()) return;
        const qsizetype i = _routes.indexOf(route);
        // Read before the removal, while the index still fits: removing the route at index 2
        // reports the one at index 1, and removing the bottom route reports null.
        Route* below = i > 0 ? _routes[i - 1] : nullptr;
        _routes.removeAll(route);
        for (NavigatorObserver* o : QList<NavigatorObserver*>(_observers))
            o->didRemove(route, below);
        route->_finish(QVariant());
        route->deleteLater();
        if (top() != nullptr && top()->page() != nullptr) _stack->setCurrentWidget(top()->page());
        emit stackChanged();
    });
    // The first page has nothing to come in over, so its transition is dropped.
    _show(route, previous == nullptr ? RouteTransition::none : transition);
    for (NavigatorObserver* o : QList<NavigatorObserver*>(_observers)) o->didPush(route, previous);
    emit stackChanged();
    // The log's trail of pages: a page counts as shown once its transition has ended, or
    // without one once its own first turn (where it takes the focus) is done.
    auto shown = [line = QStringLiteral("[Navigator] shown %1 %2")
                             .arg(QString::fromLatin1(page->metaObject()->className()),
                                  route->settings().name)] {
        Logger::trace(line, QStringLiteral("Navigator"));
    };
    // With a transition the trace waits for its end. The page is the context in both branches, so
    // a page deleted earlier logs nothing.
    if (auto* transition =
            page->findChild<QAbstractAnimation*>(kTransitionName, Qt::FindDirectChildrenOnly)) {
        connect(transition, &QAbstractAnimation::finished, page, shown);
    } else {
        QTimer::singleShot(0, page, shown);
    }
    return route;
}

// Makes the page current at once; the animation only changes how it is drawn or placed. A
// navigator that is not visible skips it.
void Navigator::_show(Route* route, RouteTransition transition) {
    QWidget* page = route->page();
    _stack->setCurrentWidget(page);
    if (!gAnimations || transition == RouteTransition::none || !isVisible()) return;
    if (transition == RouteTransition::slide) {
        auto* anim = new QVariantAnimation(page);
        anim->setObjectName(kTransitionName);
        anim->setDuration(kSlideMs);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        // The page starts a quarter of the width to the right: 800 gives 200 px, moving to 0. The
        // minimum of 1 keeps a distance to animate when the width is below 4.
        anim->setStartValue(std::max(1, width() / 4));
        anim->setEndValue(0);
        QPointer<QWidget> guard(page);
        connect(anim, &QVariantAnimation::valueChanged, page, [guard](const QVariant& v) {
            if (guard) guard->move(v.toInt(), 0);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (transition == RouteTransition::fade) {
        auto* effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
        auto* anim = new QVariantAnimation(page);
        anim->setObjectName(kTransitionName);
        anim->setDuration(kFadeMs);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, effect,
                [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
        QPointer<QWidget> guard(page);
        // Passing null deletes the effect, so the page is painted directly again once it is
        // opaque.
        connect(anim, &QVariantAnimation::finished, page, [guard] {
            if (guard) guard->setGraphicsEffect(nullptr);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Expects a route already taken off _routes. The page is only scheduled for deletion, so slots on
// popped() can still reach it.
void Navigator::_retire(Route* route, const QVariant& result) {
    QWidget* page = route->page();
    if (page != nullptr) {
        _stack->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    route->_finish(result);
    route->deleteLater();
}

// Callers check canPop() first, since takeLast needs a non-empty list, and emit stackChanged
// themselves, so a series of pops can signal once.
void Navigator::_popTop(const QVariant& result) {
    Route* route = _routes.takeLast();
    Route* revealed = top();
    // Showing the page below first hands focus back to what had it there.
    if (revealed != nullptr && revealed->page() != nullptr)
        _stack->setCurrentWidget(revealed->page());
    for (NavigatorObserver* o : QList<NavigatorObserver*>(_observers)) o->didPop(route, revealed);
    _retire(route, result);
}

bool Navigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    _popTop(result);
    emit stackChanged();
    return true;
}

// Returns true when a handler ran, even if the route stays. False means the stack was empty or
// held only its first route.
bool Navigator::maybePop(const QVariant& result) {
    Route* t = top();
    if (t == nullptr) return false;
    if (t->refusesPop()) {
        auto handler = t->_onRefusedPop;  // the handler may change the stack
        handler();
        return true;
    }
    return pop(result);
}

void Navigator::popUntil(const std::function<bool(Route*)>& predicate) {
    bool changed = false;
    while (canPop() && !predicate(top())) {
        _popTop(QVariant());
        changed = true;
    }
    if (changed) emit stackChanged();
}

void Navigator::popToFirst() {
    // The predicate never holds, so the canPop() check in popUntil ends the loop with one route
    // left.
    popUntil([](Route*) { return false; });
}

// Pushing first keeps the stack from ever being empty and the pages below from showing. With A, B,
// C and a `keep` that holds for A, pushing D removes C, then B, leaving A, D. If `keep` never
// holds, the new route becomes the first. Pop handlers are not consulted.
Route* Navigator::pushAndRemoveUntil(QWidget* page, const std::function<bool(Route*)>& keep,
                                     RouteSettings settings, RouteTransition transition) {
    Route* route = push(page, std::move(settings), transition);
    while (_routes.size() > 1) {
        Route* below = _routes[_routes.size() - 2];
        if (keep(below)) break;
        _routes.removeAt(_routes.size() - 2);
        // Looked up after the removal, so this is the route that was directly under the removed
        // one, or null when none is left.
        Route* further = _routes.size() > 1 ? _routes[_routes.size() - 2] : nullptr;
        for (NavigatorObserver* o : QList<NavigatorObserver*>(_observers))
            o->didRemove(below, further);
        _retire(below, QVariant());
    }
    emit stackChanged();
    return route;
}

}  // namespace korvane
