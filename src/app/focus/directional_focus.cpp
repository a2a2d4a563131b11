/*
 * Moves the focus by comparing widget rectangles inside one scope. moveFocus() finds the scope,
 * picks a target through findInDirection() or firstInReadingOrder(), focuses it and scrolls it
 * into view. Both pickers draw from candidates() and measure with rectIn(), so the same tests
 * leave a widget out of both. Scope and skip marks are dynamic properties, so they live and die
 * with their widget and nothing is stored here.
 */
#include "app/focus/directional_focus.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane::focus {

namespace {
const char* const kScope = "korvane.focusScope";
const char* const kSkip = "korvane.skipTraversal";

bool insideSkipped(const QWidget* w, const QWidget* scope) {
    // Starts at `w` and stops below `scope`: a scope that is itself marked is passed over from
    // outside, yet moves inside it still work.
    for (const QWidget* p = w; p != nullptr && p != scope; p = p->parentWidget()) {
        if (skipsTraversal(p)) return true;
    }
    return false;
}
}  // namespace

void setFocusScope(QWidget* widget, bool isScope) { widget->setProperty(kScope, isScope); }

bool isFocusScope(const QWidget* widget) { return widget->property(kScope).toBool(); }

QWidget* nearestScope(QWidget* widget, QWidget* outermost) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w == outermost || isFocusScope(w)) return w;
        // A window ends the search, so a dialog never gets a scope from the window that is its
        // parent.
        if (w->isWindow()) return w;
    }
    return outermost;
}

void setSkipTraversal(QWidget* widget, bool skip) { widget->setProperty(kSkip, skip); }

bool skipsTraversal(const QWidget* widget) { return widget->property(kSkip).toBool(); }

bool canTakeFocus(const QWidget* w) {
    // isVisible() and isEnabled() also depend on the ancestors, so a hidden page yields nothing.
    // ClickFocus alone fails the mask. With a proxy, Qt would pass the focus on, so the widget is
    // no target itself.
    return w != nullptr && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr;
}

QList<QWidget*> candidates(QWidget* scope) {
    QList<QWidget*> out;
    if (scope == nullptr) return out;
    // The search is recursive and does not stop at inner scopes, so a move in an outer scope can
    // land inside one.
    const auto all = scope->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!canTakeFocus(w) || insideSkipped(w, scope)) continue;
        // A plain scroll area is a frame around its content, not a place to land on.
        if (qobject_cast<QScrollArea*>(w) != nullptr) continue;
        out << w;
    }
    return out;
}

QRect rectIn(const QWidget* widget, const QWidget* reference) {
    if (widget == reference) return QRect(QPoint(0, 0), widget->size());
    // Both corners are mapped to the window, so neither widget has to contain the other, but they
    // must share that window. Content scrolled out above the reference gives a negative y.
    const QPoint topLeft = widget->mapTo(reference->window(), QPoint(0, 0)) -
                           reference->mapTo(reference->window(), QPoint(0, 0));
    return QRect(topLeft, widget->size());
}

QWidget* findInDirection(QWidget* scope, const QWidget* from, Direction direction) {
    if (scope == nullptr || from == nullptr) return nullptr;
    const QRect f = rectIn(from, scope);
    const bool horizontal = direction == Direction::left || direction == Direction::right;
    QWidget* bestBand = nullptr;
    double bestBandScore = std::numeric_limits<double>::max();
    QWidget* bestOther = nullptr;
    double bestOtherScore = std::numeric_limits<double>::max();
    for (QWidget* c : candidates(scope)) {
        if (c == from || c->isAncestorOf(from) || from->isAncestorOf(c)) continue;
        const QRect r = rectIn(c, scope);
        const QPointF cc = QRectF(r).center();
        const QPointF fc = QRectF(f).center();
        bool beyond = false;
        double gap = 0;  // distance between the facing edges along the direction
        switch (direction) {
            case Direction::left:
                beyond = cc.x() <= f.left();
                gap = f.left() - (r.right() + 1);
                break;
            case Direction::right:
                // QRect::right() is the last column, hence the + 1: a `from` at x 100 and 50 wide
                // ends at 150, and a candidate at x 160 and 40 wide has its centre at 180 and a
                // gap of 10.
                beyond = cc.x() >= f.right() + 1;
                gap = r.left() - (f.right() + 1);
                break;
            case Direction::up:
                beyond = cc.y() <= f.top();
                gap = f.top() - (r.bottom() + 1);
                break;
            case Direction::down:
                beyond = cc.y() >= f.bottom() + 1;
                gap = r.top() - (f.bottom() + 1);
                break;
        }
        if (!beyond) continue;
        const bool inBand = horizontal ? (r.top() <= f.bottom() && r.bottom() >= f.top())
                                       : (r.left() <= f.right() && r.right() >= f.left());
        const double along = horizontal ? std::abs(cc.x() - fc.x()) : std::abs(cc.y() - fc.y());
        const double across = horizontal ? std::abs(cc.y() - fc.y()) : std::abs(cc.x() - fc.x());
        if (inBand) {
            // The gap decides and the offset mostly breaks ties: gap 10 with offset 30 scores
            // 10030 and beats gap 12 with offset 0, at 12000. Overlapping edges count as gap 0.
            const double score = std::max(0.0, gap) * 1000.0 + across;
            if (score < bestBandScore) {
                bestBandScore = score;
                bestBand = c;
            }
        } else {
            // 300 along and 40 across score about 310 and beat 100 along and 150 across, at about
            // 316.
            const double score = std::hypot(along, across * 2.0);
            if (score < bestOtherScore) {
                bestOtherScore = score;
                bestOther = c;
            }
        }
    }
    // A candidate in the band wins however far away it is; on equal scores the one found first
    // stays.
    return bestBand != nullptr ? bestBand : bestOther;
}

QWidget* firstInReadingOrder(QWidget* scope) {
    QList<QWidget*> list = candidates(scope);
    if (list.isEmpty()) return nullptr;
    std::stable_sort(list.begin(), list.end(), [scope](QWidget* a, QWidget* b) {
        const QRect ra = rectIn(a, scope);
        const QRect rb = rectIn(b, scope);
        // Same row when they overlap vertically.
        const bool sameRow = ra.top() <= rb.bottom() && rb.top() <= ra.bottom();
        if (!sameRow) return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    return list.first();
}

void ensureVisible(QWidget* widget) {
    // Goes from the innermost area outwards, so each outer area measures the widget where the
    // inner ones have put it.
    for (QWidget* p = widget->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            if (area->widget() != nullptr && area->widget()->isAncestorOf(widget)) {
                area->ensureWidgetVisible(widget);
            }
        }
    }
}

bool scrollToward(QWidget* widget, Direction direction, const QWidget* stopAt) {
    const bool horizontal = direction == Direction::left || direction == Direction::right;
    const bool backward = direction == Direction::left || direction == Direction::up;
    for (QWidget* p = widget != nullptr ? widget->parentWidget() : nullptr; p != nullptr;
         p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            QScrollBar* bar = horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
            if (bar != nullptr && bar->maximum() > bar->minimum()) {
                const int before = bar->value();
                // With a single step of 20 and a page step of 800 this is max(60, 200) = 200.
                // setValue() keeps to the range, so an unchanged value means the bar is at its end
                // and the next area out is tried.
                const int step = std::max(bar->singleStep() * 3, bar->pageStep() / 4);
                bar->setValue(backward ? before - step : before + step);
                if (bar->value() != before) return true;
            }
        }
        // Tested after the area, so `stopAt` itself may still scroll.
        if (p == stopAt) break;
    }
    return false;
}

bool moveFocus(QWidget* from, Direction direction, QWidget* outermost) {
    if (from == nullptr) return false;
    QWidget* scope = nearestScope(from, outermost);
    // Focus on the scope itself (a page with nothing focused in it) enters at its start.
    QWidget* target =
        from == scope ? firstInReadingOrder(scope) : findInDirection(scope, from, direction);
    if (target == nullptr) return false;
    target->setFocus(direction == Direction::left || direction == Direction::up
                         ? Qt::BacktabFocusReason
                         : Qt::TabFocusReason);
    ensureVisible(target);
    return true;
}

bool isTextEditing(const QWidget* w) {
    if (w == nullptr) return false;
    // A read-only field does not count, so arrows can leave it; a spin box below counts either
    // way.
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(w) != nullptr) return true;
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

// Expects an arrow key, since anything but Up and Down is taken as horizontal. Spin boxes are not
// tested here; isTextEditing() answers for them.
bool usesArrowKey(const QWidget* w, int key) {
    if (w == nullptr) return false;
    if (key == Qt::Key_Left && w->property(kHandlesLeftKeyProperty).toBool()) return true;
    if ((key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) &&
        w->property(kHandlesArrowKeysProperty).toBool())
        return true;
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    if (auto* slider = qobject_cast<const QAbstractSlider*>(w)) {
        // True along the slider's own axis: a horizontal one uses Left and Right and leaves Up and
        // Down to move the focus.
        return (slider->orientation() == Qt::Vertical) == vertical;
    }
    if (qobject_cast<const QComboBox*>(w) != nullptr) return vertical;
    if (qobject_cast<const QAbstractItemView*>(w) != nullptr) return vertical;
    return false;
}

QAbstractScrollArea* nearestScrollArea(const QWidget* widget, const QWidget* stopAt) {
    // Starts at the parent, so a scroll area passed as `widget` finds the one around it, not
    // itself.
    for (QWidget* p = widget != nullptr ? widget->parentWidget() : nullptr; p != nullptr;
         p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
        if (p == stopAt) break;
    }
    return nullptr;
}

}  // namespace korvane::focus
