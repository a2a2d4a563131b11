#pragma once

#include <QPointer>
#include <QWidget>

namespace korvane {

class AppRootDelegate;
class Navigator;
class ProviderScope;
class RootNavObserver;
struct ThemeData;

// The app view: the root navigator with its keys and observers, the theme, the first screen
// (the home after setup, or the first-run setup) and, above every route, the player overlay
// host.
//
// Back comes from the mouse's back button, the keyboard's Back key, and Escape or Backspace
// that no widget took: it asks the root navigator to pop (a route that refuses runs its own
// Back handling instead).
class MyApp final : public QWidget {
    Q_OBJECT
  public:
    MyApp(ProviderScope& scope, bool skipSetup, int scopeCounter, int appCounter,
          AppRootDelegate& delegate, QWidget* parent = nullptr);
    ~MyApp() override;

    [[nodiscard]] Navigator* navigator() const { return _navigator; }
    [[nodiscard]] QWidget* playerOverlay() const { return _overlay; }
    [[nodiscard]] int scopeCounter() const { return _scopeCounter; }
    [[nodiscard]] int appCounter() const { return _appCounter; }
    [[nodiscard]] bool skipSetup() const { return _skipSetup; }

    // The Back action.
    void back();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    void _applyTheme(int index);

    ProviderScope& _scope;
    bool _skipSetup;
    int _scopeCounter;
    int _appCounter;
    Navigator* _navigator = nullptr;
    RootNavObserver* _rootObserver = nullptr;
    QPointer<QWidget> _overlay;
};

// The theme in use for `widget`: the app view's selection, or the default theme outside one.
[[nodiscard]] const ThemeData& currentTheme(const QObject* widget);

}  // namespace korvane
