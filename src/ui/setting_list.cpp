/*
 * Stacks settings rows in one vertical column, scrolls it and keeps the focused row in sight. The
 * scroll area stretches a transparent content widget to its own width, and rows and spaces are
 * appended to that widget's layout. Spaces are also remembered with their design heights, so that
 * a new ratio can resize them. Scrolling by focus hangs on the application-wide focus signal, not
 * on events of the rows.
 */
#include "ui/setting_list.h"

#include "ui/ui_env.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane::ui {

SettingList::SettingList(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The remote scrolls by the focus: the TV edition shows no bar.
    setVerticalScrollBarPolicy(isTv() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    // The page's column shows through.
    setStyleSheet(QStringLiteral(
        "QScrollArea, #qt_scrollarea_viewport, #settingListContent { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #585A60; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("settingListContent"));
    _layout = new QVBoxLayout(_content);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    setWidget(_content);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { _onFocusChanged(now); });
}

// The content widget goes only in the base destructor, where a focus change could still call the
// lambda on a list already half destroyed.
SettingList::~SettingList() { disconnect(qApp, nullptr, this, nullptr); }

void SettingList::_append(QWidget* widget) { _layout->addWidget(widget); }

void SettingList::addSpace(int height) {
    auto* space = new QWidget(_content);
    space->setFixedHeight(qRound(height * _ratio));
    _layout->addWidget(space);
    // The unscaled height is kept so that rounding never adds up: 15 becomes 23 at ratio 1.5 and
    // is 15 again at 1.
    _spaces.push_back({space, height});
}

void SettingList::setRatio(double ratio) {
    if (_ratio == ratio) return;
    _ratio = ratio;
    for (const Space& s : _spaces) s.widget->setFixedHeight(qRound(s.height * ratio));
}

void SettingList::addStretch() { _layout->addStretch(1); }

void SettingList::_onFocusChanged(QWidget* now) {
    // The signal reports focus moves in the whole application, so those outside this list are
    // dropped.
    if (now == nullptr || !_content->isAncestorOf(now)) return;
    ensureWidgetVisible(now, 0, 0);
}

}  // namespace korvane::ui
