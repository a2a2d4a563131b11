/*
 * Turns stack changes into a boolean callback, with every observer hook and one queued call from
 * the constructor ending in _report.
 */
#include "app/navigation/root_nav_observer.h"

namespace korvane {

RootNavObserver::RootNavObserver(std::function<void(bool)> callback, QObject* parent)
    : QObject(parent), _callback(std::move(callback)) {
    QMetaObject::invokeMethod(this, &RootNavObserver::_report, Qt::QueuedConnection);
}

void RootNavObserver::didPush(Route*, Route*) { _report(); }
void RootNavObserver::didPop(Route*, Route*) { _report(); }
void RootNavObserver::didRemove(Route*, Route*) { _report(); }

// Stack sizes 1, 2, 3, 1 report true, false, nothing, true. The unset _last differs from both
// values, so the first call gets through.
void RootNavObserver::_report() {
    Navigator* nav = navigator();
    if (nav == nullptr) return;
    const bool rootOnTop = !nav->canPop();
    if (_last == rootOnTop) return;
    _last = rootOnTop;
    if (_callback) _callback(rootOnTop);
}

}  // namespace korvane
