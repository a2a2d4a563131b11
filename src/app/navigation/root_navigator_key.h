#pragma once

#include "app/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

// A handle through which any part reaches one navigator without holding the widget: the
// app view attaches its root navigator to the current key; the app reset replaces the key,
// so a part still holding the old one finds no navigator instead of a discarded one.
class NavigatorKey final {
  public:
    explicit NavigatorKey(quint64 generation) : _generation(generation) {}
    [[nodiscard]] Navigator* currentState() const { return _navigator.data(); }
    void attach(Navigator* navigator) { _navigator = navigator; }
    [[nodiscard]] quint64 generation() const { return _generation; }

  private:
    QPointer<Navigator> _navigator;
    quint64 _generation;
};

// The root navigator's key.
[[nodiscard]] NavigatorKey& rootNavigatorKey();
// Makes a new root navigator key (the app reset); the old one is forgotten.
void renewRootNavigatorKey();

// The app's messenger for snack bars and toasts: the widget they are shown over. Created
// once for the process; the app view attaches its overlay layer.
class MessengerKey final {
  public:
    [[nodiscard]] QWidget* currentState() const { return _host.data(); }
    void attach(QWidget* host) { _host = host; }

  private:
    QPointer<QWidget> _host;
};
[[nodiscard]] MessengerKey& scaffoldMessengerKey();

}  // namespace korvane
