/*
 * Creates the provider scope and the app view as a pair, and replaces both on a reset.
 * `hardResetAndShowSetup` only updates state and queues `_rebuild`, which retires the old pair and
 * then runs the same `_build` as the constructor.
 */
#include "app/app_root.h"

#include "app/my_app.h"
#include "app/navigation/root_navigator_key.h"
#include "app/placeholder_page.h"

#include <QVBoxLayout>

namespace korvane {

QWidget* PlaceholderAppRootDelegate::createHome(ProviderScope&) {
    return new PlaceholderPage(QStringLiteral("ホーム"));
}

QWidget* PlaceholderAppRootDelegate::createSetup(ProviderScope&) {
    return new PlaceholderPage(QStringLiteral("初期設定"));
}

AppRoot::AppRoot(bool skipSetup, QWidget* parent)
    : AppRoot(skipSetup, std::make_unique<PlaceholderAppRootDelegate>(), parent) {}

AppRoot::AppRoot(bool skipSetup, std::unique_ptr<AppRootDelegate> delegate, QWidget* parent)
    : QWidget(parent), _delegate(std::move(delegate)), _skipSetup(skipSetup) {
    setObjectName(QStringLiteral("AppRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _build();
}

// Without the explicit delete, the view would go as a child in QWidget's destructor, after the
// members, the scope among them, are gone.
AppRoot::~AppRoot() {
    // The screens go before the scope they read.
    delete _app.data();
    _scope.reset();
}

MyApp* AppRoot::app() const { return _app.data(); }

AppRoot* AppRoot::of(const QWidget* widget) {
    // Starts at `widget` itself, so an AppRoot finds itself, and null gives null.
    for (QWidget* w = const_cast<QWidget*>(widget); w != nullptr; w = w->parentWidget()) {
        if (auto* root = qobject_cast<AppRoot*>(w)) return root;
    }
    return nullptr;
}

void AppRoot::_build() {
    _scope = std::make_unique<ProviderScope>();
    _delegate->configureScope(*_scope);
    _app = new MyApp(*_scope, _skipSetup, _scopeCounter, _appCounter, *_delegate, this);
    layout()->addWidget(_app);
    _app->show();
}

void AppRoot::hardResetAndShowSetup() {
    ++_scopeCounter;
    ++_appCounter;
    _skipSetup = false;
    renewRootNavigatorKey();
    // Two resets in one turn raise each counter by 2 but queue a single rebuild, which reads the
    // latest values.
    if (_rebuildPending) return;
    _rebuildPending = true;
    // Not now: the caller is usually a widget of the app view that is about to go.
    QMetaObject::invokeMethod(this, &AppRoot::_rebuild, Qt::QueuedConnection);
}

void AppRoot::_rebuild() {
    _rebuildPending = false;
    MyApp* oldApp = _app.data();
    // Released, not reset: the old screens still need the scope until their deferred deletion.
    ProviderScope* oldScope = _scope.release();
    if (oldApp != nullptr) {
        layout()->removeWidget(oldApp);
        oldApp->hide();
        // The old scope outlives the old screens, then goes with them.
        connect(oldApp, &QObject::destroyed, [oldScope] { delete oldScope; });
        oldApp->deleteLater();
    } else {
        delete oldScope;
    }
    // The old view may still exist here, hidden and out of the layout, while the new one takes its
    // place.
    _build();
    emit appRebuilt();
}

}  // namespace korvane
