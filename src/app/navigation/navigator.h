#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedLayout;

namespace korvane {

class Navigator;

struct RouteSettings {
    QString name;
    QVariant arguments;
};

// How a pushed page comes in. Pops are immediate.
enum class RouteTransition { slide, fade, none };
// Page routes cover the page below; popup routes (dialogs, menus) are drawn over it.
enum class RouteKind { page, popup };

// One page on a navigator's stack. The navigator owns the route and its page; both are
// deleted after the route has been popped or removed.
class Route final : public QObject {
    Q_OBJECT
  public:
    [[nodiscard]] QWidget* page() const { return _page; }
    [[nodiscard]] const RouteSettings& settings() const { return _settings; }
    [[nodiscard]] RouteKind kind() const { return _kind; }
    [[nodiscard]] Navigator* navigator() const { return _navigator; }
    // Still on the stack.
    [[nodiscard]] bool isActive() const { return _active; }
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isFirst() const;

    // A route with a pop handler refuses to be popped by maybePop (the Back action): the
    // handler runs instead. Explicit pops still remove it.
    void setPopHandler(std::function<void()> onRefusedPop) {
        _onRefusedPop = std::move(onRefusedPop);
    }
    [[nodiscard]] bool refusesPop() const { return static_cast<bool>(_onRefusedPop); }

    // Runs `done` with the pop result once the route has left the stack, on the next turn of
    // the event loop, while `context` lives.
    void whenPopped(const QObject* context, std::function<void(const QVariant&)> done);

  signals:
    // Emitted at once when the route leaves the stack (popped or removed).
    void popped(const QVariant& result);

  private:
    friend class Navigator;
    Route(Navigator* navigator, QWidget* page, RouteSettings settings, RouteKind kind);
    void _finish(const QVariant& result);

    QPointer<Navigator> _navigator;
    QPointer<QWidget> _page;
    RouteSettings _settings;
    RouteKind _kind;
    bool _active = true;
    std::function<void()> _onRefusedPop;
    struct Completion {
        QPointer<const QObject> context;
        std::function<void(const QVariant&)> done;
    };
    std::vector<Completion> _completions;
};

// Told about the changes of one navigator's stack.
class NavigatorObserver {
  public:
    NavigatorObserver() = default;
    NavigatorObserver(const NavigatorObserver&) = delete;
    NavigatorObserver& operator=(const NavigatorObserver&) = delete;
    virtual ~NavigatorObserver();

    virtual void didPush(Route* route, Route* previousRoute) { (void)route, (void)previousRoute; }
    virtual void didPop(Route* route, Route* previousRoute) { (void)route, (void)previousRoute; }
    virtual void didRemove(Route* route, Route* previousRoute) { (void)route, (void)previousRoute; }

    // The navigator this observer is attached to, or null.
    [[nodiscard]] Navigator* navigator() const { return _navigator; }

  private:
    friend class Navigator;
    QPointer<Navigator> _navigator;
};

// A stack of pages shown one at a time. The first route cannot be popped.
//
// Focus follows the stack: a push moves focus into the new page when it was on the page
// below, and a pop gives it back to the widget that last had it on the page that comes to
// the top.
class Navigator final : public QWidget {
    Q_OBJECT
  public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    Route* push(QWidget* page, RouteSettings settings = {},
                RouteTransition transition = RouteTransition::slide,
                RouteKind kind = RouteKind::page);
    // Pushes `page`, then removes the routes below it until `keep` holds for one.
    Route* pushAndRemoveUntil(QWidget* page, const std::function<bool(Route*)>& keep,
                              RouteSettings settings = {},
                              RouteTransition transition = RouteTransition::slide);
    // Pops the top route unless it is the only one; returns whether it did.
    bool pop(const QVariant& result = {});
    // The Back action: a top route with a pop handler runs it; otherwise pops when it can.
    // Returns whether anything happened.
    bool maybePop(const QVariant& result = {});
    // Pops until `predicate` holds for the top route or only the first is left.
    void popUntil(const std::function<bool(Route*)>& predicate);
    void popToFirst();
    [[nodiscard]] bool canPop() const { return _routes.size() > 1; }

    [[nodiscard]] QList<Route*> routes() const;
    [[nodiscard]] Route* top() const { return _routes.isEmpty() ? nullptr : _routes.last(); }
    [[nodiscard]] Route* routeOf(const QWidget* widget) const;
    // The page of the top route.
    [[nodiscard]] QWidget* currentPage() const;

    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    // The nearest navigator at or above `widget`.
    [[nodiscard]] static Navigator* of(const QWidget* widget);
    // Page transitions can be switched off (tests, screenshots).
    static void setAnimationsEnabled(bool enabled);
    [[nodiscard]] static bool animationsEnabled();

  signals:
    void stackChanged();

  private:
    void _show(Route* route, RouteTransition transition);
    void _retire(Route* route, const QVariant& result);
    void _popTop(const QVariant& result);

    QStackedLayout* _stack;
    QList<Route*> _routes;
    QList<NavigatorObserver*> _observers;
    bool _inDestructor = false;
};

}  // namespace korvane
